// Copies and reshaping, moves, fills, colour conversion, downsampling and the JPEG store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ImageTestSupport.h"
#include "LogCapture.h"
#include "domain/ImageFunc.h"
#include "runtime/QVMalloc.h"

using imgtest::Image;

namespace {

// A view of the rectangle (x, y, w, h) of a packed image.
void view_of(QV_Image *view, QV_Image *src, int x, int y, int w, int h) {
    // The view keeps the parent's stride, so stepping one row skips the parent's remaining pixels.
    // A failed ASSERT in here leaves only this helper, and the calling test goes on.
    QV_ImageSize size = {w, h, src->size.nchannels, src->size.stride};
    ASSERT_EQ(qv_image_init_subimage(view, &size, src->colorModel, src->data, x, y, &src->size), QV_OK);
}

// Fills every plane of a planar image with a pattern of its own.
void fill_planes(QV_Image *img) {
    // The sizes come from each plane, as chroma planes are smaller than the first. The term p * 50
    // tells planes apart at equal coordinates, and the cast wraps the sum modulo 256.
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < img->planes[p].height; ++y)
            for (int x = 0; x < img->planes[p].width; ++x)
                *qv_image_plane_pixel(img, p, x, y) = static_cast<unsigned char>(x * 3 + y * 7 + p * 50);
}

// Applied to the exact formulas, so that a converter which saturates is compared with a saturated
// value and not with one outside a byte.
double clamp255(double v) {
    return std::min(255.0, std::max(0.0, v));
}

}  // namespace

TEST(ImageCopy, ReshapesTheDestinationOnlyWhenItsLayoutDiffers) {
    Image src(640, 480, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&src);
    // The row length in bytes decides, not the model or the total size. Grey 1920 x 480 has the
    // same rows as RGB 640 x 480, so its buffer stays, while RGB 480 x 640 has just as many bytes
    // but rows of 1440.
    struct Case {
        const char *name;
        int width, height;
        QV_ImageColorModel model;
        bool keepsBuffer;
    } cases[] = {
        {"grey of the same row length", 1920, 480, QV_COLOR_MODEL_GREY, true},
        {"RGB of the same geometry", 640, 480, QV_COLOR_MODEL_RGB, true},
        {"RGB of another row length", 480, 640, QV_COLOR_MODEL_RGB, false},
        {"smaller RGB", 100, 100, QV_COLOR_MODEL_RGB, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Image dst(c.width, c.height, c.model);
        unsigned char *before = dst->data;
        ASSERT_EQ(qv_image_copy(&dst, &src), QV_OK);
        // Nothing is asserted about the pointer in the other cases, since a new allocation may
        // happen to return the address that was just freed.
        if (c.keepsBuffer) {
            EXPECT_EQ(dst->data, before);
        }
        EXPECT_EQ(qv_image_get_width(&dst), 640);
        EXPECT_EQ(qv_image_get_height(&dst), 480);
        EXPECT_EQ(qv_image_get_nchannels(&dst), 3);
        EXPECT_EQ(qv_image_get_stride(&dst), 1920);
        EXPECT_EQ(qv_image_get_colormodel(&dst), QV_COLOR_MODEL_RGB);
        EXPECT_EQ(imgtest::pixels_of(&dst), imgtest::pixels_of(&src));
    }

    // An empty source empties the size and keeps the buffer.
    Image empty;
    Image dst(100, 100, QV_COLOR_MODEL_RGB);
    ASSERT_EQ(qv_image_copy(&dst, &empty), QV_OK);
    EXPECT_EQ(qv_image_get_width(&dst), 0);
    EXPECT_EQ(qv_image_get_stride(&dst), 0);
    EXPECT_NE(dst->data, nullptr);
    // The allocated size stays at 100 * 100 * 3 = 30000 although the width and stride are now 0,
    // so the geometry alone does not tell how much memory the image holds.
    EXPECT_EQ(dst->allocatedBytes, 30000);
}

TEST(ImageCopy, StridedViewsCopyRowByRow) {
    Image big(50, 40, QV_COLOR_MODEL_BGR);
    imgtest::fill_scene(&big);
    Image view;
    view_of(&view, &big, 7, 5, 20, 11);
    Image copy;
    ASSERT_EQ(qv_image_copy(&copy, &view), QV_OK);
    // The copy is packed: its rows are 20 * 3 = 60 bytes long and do not take over the 150 of the
    // parent's block.
    ASSERT_EQ(qv_image_get_stride(&copy), 60);
    for (int y = 0; y < 11; ++y)
        ASSERT_EQ(memcmp(qv_image_row_begin(&copy, y), qv_image_pixel(&big, 7, y + 5), 60), 0) << y;

    // Into a view: only the rectangle of the target block changes.
    Image target(50, 40, QV_COLOR_MODEL_BGR);
    ASSERT_EQ(qv_image_set_to_color_const(&target, 1, 2, 3), QV_OK);
    Image window;
    // The window ends exactly at the last column and row (30 + 20 = 50, 29 + 11 = 40), so a write
    // one row or pixel too far would leave the target block.
    view_of(&window, &target, 30, 29, 20, 11);
    ASSERT_EQ(qv_image_copy(&window, &copy), QV_OK);
    // The layout of the view differs in stride from the source, yet its data pointer must stay: a
    // new buffer would detach it from the target.
    EXPECT_EQ(window->data, qv_image_pixel(&target, 30, 29));
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) {
            const bool inside = x >= 30 && y >= 29;
            const unsigned char *p = qv_image_pixel(&target, x, y);
            // Maps a target pixel back through both views: x - 30 + 7 = x - 23 and y - 29 + 5 = y
            // - 24. Outside the window these coordinates could be negative, so no pointer is
            // formed there.
            const unsigned char *expect = inside ? qv_image_pixel(&big, x - 23, y - 24) : nullptr;
            const unsigned char fill[3] = {1, 2, 3};
            ASSERT_EQ(memcmp(p, inside ? expect : fill, 3), 0) << x << "," << y;
        }
}

TEST(ImageCopy, PlanarSubImagesCopyPlaneByPlane) {
    Image whole(64, 32, QV_COLOR_MODEL_YUV420);
    fill_planes(&whole);
    // A full-width band: its planes are not contiguous in the source block.
    Image band;
    // For a planar image the stride is that of the first plane, 64 bytes, and not 3 * 64.
    QV_ImageSize size = {64, 16, 3, 64};
    ASSERT_EQ(qv_image_init_subimage(&band, &size, QV_COLOR_MODEL_YUV420, whole->data, 0, 8, &whole->size), QV_OK);
    // The general copy and both planar variants must give the same result, each into a fresh
    // image.
    for (auto copyFn : {qv_image_copy, qv_image_copy_planar, qv_image_copy_planar_rows}) {
        Image copy;
        ASSERT_EQ(copyFn(&copy, &band), QV_OK);
        ASSERT_EQ(qv_image_get_num_planes(&copy), 3);
        for (int p = 0; p < 3; ++p) {
            // Chroma has half the resolution both ways, so the band of 16 rows from row 8 becomes
            // 8 rows of 32 bytes from row 4 in planes 1 and 2.
            const int rows = p == 0 ? 16 : 8;
            const int cols = p == 0 ? 64 : 32;
            const int first = p == 0 ? 8 : 4;
            for (int y = 0; y < rows; ++y)
                ASSERT_EQ(memcmp(qv_image_plane_row_begin(&copy, p, y), qv_image_plane_row_begin(&whole, p, y + first), cols),
                          0)
                    << p << "," << y;
        }
    }
    LogCapture log;
    Image packed;
    EXPECT_EQ(qv_image_copy_interleave(&packed, &whole), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_copy_interleave: Wrong image format"));
}

TEST(ImageCopy, TagAndStoredJpegsFollowTheCopy) {
    Image src(8, 8, QV_COLOR_MODEL_RGB);
    QV_ImageSource *tag = qv_image_source_create(1);
    qv_image_source_set_value(tag, 42);
    qv_image_set_image_source(&src, tag);
    // The creator's handle is released before the copy, yet the value 42 is read through dst
    // later. The image therefore has to keep the tag alive on its own.
    qv_image_source_free(&tag);
    QV_JpegImage *jpeg = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&src, 10, 2, &jpeg), QV_OK);
    memcpy(jpeg->data, "0123456789", 10);
    jpeg->bytes = 10;

    Image dst(8, 8, QV_COLOR_MODEL_RGB);
    // The target holds a scale-1 JPEG that the source lacks. The copy has to empty that record
    // too, or it would describe a picture the target no longer holds.
    QV_JpegImage *stale = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&dst, 4, 1, &stale), QV_OK);
    stale->bytes = 4;
    ASSERT_EQ(qv_image_copy(&dst, &src), QV_OK);
    EXPECT_EQ(qv_image_source_get_value(qv_image_get_image_source(&dst)), 42);
    EXPECT_EQ(dst->jpegs[0].bytes, 0);
    ASSERT_EQ(dst->jpegs[1].bytes, 10);
    EXPECT_EQ(memcmp(dst->jpegs[1].data, "0123456789", 10), 0);
    EXPECT_EQ(dst->jpegs[1].scale, 2);
    // Record 0 has no bytes, so the search passes over it and returns the scale-2 record.
    EXPECT_EQ(qv_image_first_jpeg(&dst), &dst->jpegs[1]);
}

TEST(ImageMove, SwapTransferAndCopyOrSwap) {
    Image a(4, 4, QV_COLOR_MODEL_RGB);
    Image b(2, 2, QV_COLOR_MODEL_GREY);
    unsigned char *aData = a->data;
    unsigned char *bData = b->data;
    ASSERT_EQ(qv_image_swap(&a, &b), QV_OK);
    EXPECT_EQ(a->data, bData);
    EXPECT_EQ(qv_image_get_width(&a), 2);
    // When both images own their data the call exchanges them, so each buffer pointer returns to
    // the image it came from without any pixel being copied.
    ASSERT_EQ(qv_image_copy_or_swap(&a, &b), QV_OK);  // both own: exchanged back
    EXPECT_EQ(a->data, aData);

    // Transfer: dst takes everything, src keeps its geometry but owns nothing.
    Image dst(3, 3, QV_COLOR_MODEL_RGB);
    QV_JpegImage *jpeg = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&a, 8, 1, &jpeg), QV_OK);
    ASSERT_EQ(qv_image_transfer_data(&dst, &a), QV_OK);
    EXPECT_EQ(dst->data, aData);
    EXPECT_TRUE(dst->ownsData);
    EXPECT_EQ(dst->jpegs[0].data, jpeg->data);
    // Ownership must leave the source together with the buffer; if both images claimed it, the
    // same memory would be freed twice.
    EXPECT_FALSE(a->ownsData);
    EXPECT_EQ(a->jpegs, nullptr);
    EXPECT_EQ(qv_image_get_width(&a), 4);

    // A view is copied, not swapped.
    std::vector<unsigned char> block(2 * 2 * 3, 9);
    Image view;
    QV_ImageSize size;
    qv_image_size_init(&size, 2, 2, 3);
    ASSERT_EQ(qv_image_init_real(&view, &size, QV_COLOR_MODEL_RGB, block.data(), 1), QV_OK);
    ASSERT_EQ(qv_image_copy_or_swap(&b, &view), QV_OK);
    EXPECT_EQ(view->data, block.data());
    EXPECT_NE(b->data, block.data());
    EXPECT_EQ(imgtest::pixels_of(&b), block);

    LogCapture log;
    // Here the message is a warning and not a refusal: the transfer from a view still returns
    // QV_OK.
    ASSERT_EQ(qv_image_transfer_data(&b, &view), QV_OK);
    EXPECT_TRUE(log.contains("qv_image_transfer_data: image data not owned by pSrc"));
    EXPECT_EQ(qv_image_swap(nullptr, &b), QV_BAD_PARAMETER);
}

TEST(ImageFill, FillsCheckTheChannelCountAndForgetJpegs) {
    LogCapture log;
    Image rgb(3, 2, QV_COLOR_MODEL_RGB);
    QV_JpegImage *jpeg = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&rgb, 8, 1, &jpeg), QV_OK);
    jpeg->bytes = 8;
    ASSERT_EQ(qv_image_set_to_color_const(&rgb, 10, 20, 30), QV_OK);
    EXPECT_EQ(jpeg->bytes, 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(qv_image_pixel(&rgb, x, 1)[2], 30);
    // The mean (10 + 20 + 30) / 3 is 20, where the usual luma weights would give about 18. The
    // image keeps three channels, all 3 * 2 * 3 = 18 bytes being 20, so the grey fill after it is
    // still refused.
    ASSERT_EQ(qv_image_make_grey(&rgb), QV_OK);
    EXPECT_EQ(imgtest::pixels_of(&rgb), std::vector<unsigned char>(18, 20));
    EXPECT_EQ(qv_image_set_to_grey_const(&rgb, 5), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Wrong image format: grayscale required"));

    Image four;
    QV_ImageSize size;
    qv_image_size_init(&size, 2, 2, 4);
    ASSERT_EQ(qv_image_init_real(&four, &size, 0, nullptr, 0), QV_OK);
    EXPECT_EQ(qv_image_set_to_color_const(&four, 10, 20, 30), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Wrong image format: color required"));
    EXPECT_EQ(qv_image_make_grey(&four), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Wrong image format: only 3-band color images supported"));

    Image grey(5, 1, QV_COLOR_MODEL_GREY);
    ASSERT_EQ(qv_image_set_to_grey_const(&grey, 77), QV_OK);
    EXPECT_EQ(imgtest::pixels_of(&grey), std::vector<unsigned char>(5, 77));

    Image planar(4, 4, QV_COLOR_MODEL_YUV420);
    // The three values go to the planes as they are, one each, with no colour conversion in
    // between.
    ASSERT_EQ(qv_image_set_to_color_const(&planar, 1, 2, 3), QV_OK);
    EXPECT_EQ(*qv_image_plane_pixel(&planar, 0, 3, 3), 1);
    EXPECT_EQ(*qv_image_plane_pixel(&planar, 1, 1, 1), 2);
    EXPECT_EQ(*qv_image_plane_pixel(&planar, 2, 1, 1), 3);
}

TEST(ColourConversion, RowConversionsBetweenModels) {
    // Expected bytes are in the order of the target model. YCbCr (76, 84, 255) is nearly pure red:
    // the exact red is 76 + 1.402 * 127 = 254.05, the exact green 0.45 and the blue falls below 0.
    // The tables give 253, 1 and 0, stored as 0, 1, 253 in BGR.
    struct Case {
        QV_ImageColorModel from, to;
        std::vector<unsigned char> in, out;
    } cases[] = {
        {QV_COLOR_MODEL_BGR, QV_COLOR_MODEL_RGB, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_IRG, {0, 0, 0}, {0, 85, 85}},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_IRG, {255, 0, 0}, {85, 253, 0}},
        {QV_COLOR_MODEL_BGR, QV_COLOR_MODEL_IRG, {0, 0, 255}, {85, 253, 0}},
        {QV_COLOR_MODEL_GREY, QV_COLOR_MODEL_BGR, {7, 200}, {7, 7, 7, 200, 200, 200}},
        {QV_COLOR_MODEL_YCBCR, QV_COLOR_MODEL_RGB, {128, 128, 128, 255, 128, 128}, {127, 128, 127, 254, 255, 254}},
        {QV_COLOR_MODEL_YCBCR, QV_COLOR_MODEL_BGR, {76, 84, 255}, {0, 1, 253}},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_RGB, {9, 8, 7}, {9, 8, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        // 0xEE occurs in none of the expected rows, so a byte the converter leaves unwritten makes
        // the comparison fail.
        std::vector<unsigned char> out(c.out.size(), 0xEE);
        const int pixels = static_cast<int>(c.in.size()) / qv_colormodel_num_channels(c.from);
        ASSERT_EQ(qv_image_convert_row(out.data(), c.to, c.in.data(), c.from, pixels, static_cast<int>(c.in.size())),
                  QV_OK);
        EXPECT_EQ(out, c.out);
    }

    LogCapture log;
    unsigned char px[3] = {};
    EXPECT_EQ(qv_image_convert_row(px, QV_COLOR_MODEL_GREY, px, QV_COLOR_MODEL_RGB, 1, 3), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Unimplemented color conversion"));
    // A count of zero pixels is an error and not an empty success.
    EXPECT_EQ(qv_image_convert_row(px, QV_COLOR_MODEL_RGB, px, QV_COLOR_MODEL_BGR, 0, 3), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Invalid size parameter in color conversion"));
    EXPECT_EQ(qv_image_convert_row(nullptr, QV_COLOR_MODEL_RGB, px, QV_COLOR_MODEL_BGR, 1, 3), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("NULL image pointer in color conversion"));
}

// Every (Y, Cb, Cr) against the floating-point formulas: the tables truncate each product and round
// the constant terms, so R and B come out at most 1.55 below, and G between 0.47 below and 1.55 above.
TEST(ColourConversion, YcbcrToRgbOverTheWholeCube) {
    std::vector<unsigned char> in(256 * 3);
    std::vector<unsigned char> out(256 * 3);
    // Each channel keeps its worst error below and above the exact value. Both start at 0, so a
    // high that is still 0 at the end means the channel never came out too large.
    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    for (int cb = 0; cb < 256; ++cb)
        for (int cr = 0; cr < 256; ++cr) {
            // One row holds all 256 values of Y for a fixed chroma pair, so 65,536 calls cover all
            // 16,777,216 combinations.
            for (int y = 0; y < 256; ++y) {
                in[3 * y] = static_cast<unsigned char>(y);
                in[3 * y + 1] = static_cast<unsigned char>(cb);
                in[3 * y + 2] = static_cast<unsigned char>(cr);
            }
            ASSERT_EQ(qv_image_convert_row(out.data(), QV_COLOR_MODEL_RGB, in.data(), QV_COLOR_MODEL_YCBCR, 256, 768),
                      QV_OK);
            for (int y = 0; y < 256; ++y) {
                const double exact[3] = {clamp255(y + 1.402 * (cr - 128)),
                                         clamp255(y - 0.34414 * (cb - 128) - 0.71414 * (cr - 128)),
                                         clamp255(y + 1.772 * (cb - 128))};
                for (int c = 0; c < 3; ++c) {
                    const double d = out[3 * y + c] - exact[c];
                    low[c] = std::min(low[c], d);
                    high[c] = std::max(high[c], d);
                }
            }
        }
    // The limits are checked once on the extremes, which avoids an assertion per byte. Neutral
    // chroma shows the bias: Y = 128 gives red 127, an error of -1.
    EXPECT_GT(low[0], -1.55);
    EXPECT_LE(high[0], 0.0);
    EXPECT_GT(low[1], -0.47);
    EXPECT_LT(high[1], 1.55);
    EXPECT_GT(low[2], -1.19);
    EXPECT_LE(high[2], 0.0);
}

// Every (R, G, B): Y is the sum of three truncated products (up to 3 below); Cb and Cr are built on that Y
// and truncated once more, so they lie within 1 below and 1 + 3k above (k = 0.564, 0.713).
TEST(ColourConversion, RgbToYcbcrOverTheWholeCube) {
    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b) {
                int yi, cbi, cri;
                qv_rgb_to_ycbcr(r, g, b, &yi, &cbi, &cri);
                const double y = 0.299 * r + 0.587 * g + 0.114 * b;
                // Chroma is a scaled distance from the exact y, so an error in Y moves it the
                // other way: a Y that is too low makes Cb and Cr too high. Y needs no clamp, as
                // its weights add up to 1.
                const double exact[3] = {y, clamp255(128 + 0.564 * (b - y)), clamp255(128 + 0.713 * (r - y))};
                const int got[3] = {yi, cbi, cri};
                for (int c = 0; c < 3; ++c) {
                    const double d = got[c] - exact[c];
                    low[c] = std::min(low[c], d);
                    high[c] = std::max(high[c], d);
                }
            }
    // Each truncated product loses less than 1, so three lose less than 3. For (1, 1, 1) all three
    // products fall to 0, and Y is 0 where the exact value is 1.
    EXPECT_GT(low[0], -3.0);
    EXPECT_LE(high[0], 0.0);
    // These are the factors of Cb and Cr; Y has none and the loop skips it. The upper limits come
    // to 1 + 3 * 0.564 = 2.692 for Cb and 1 + 3 * 0.713 = 3.139 for Cr.
    const double k[3] = {0.0, 0.564, 0.713};
    for (int c = 1; c < 3; ++c) {
        EXPECT_GT(low[c], -1.0) << c;
        EXPECT_LT(high[c], 1.0 + 3.0 * k[c]) << c;
    }
}

TEST(ColourConversion, PlanarRowsWorkOnTwoByTwoBlocks) {
    // Packed to planar: every Y from its pixel, chroma the mean of the block's four.
    const int width = 6;
    unsigned char rgb[2][width * 3];
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < width * 3; ++i) rgb[row][i] = static_cast<unsigned char>(imgtest::scene_value(i, row * 11, i % 3));
    unsigned char y[2][width];
    unsigned char cb[width / 2];
    unsigned char cr[width / 2];
    // One call handles two rows. The two models at the end, target before source, set the
    // direction; the pointers keep their places, so the packed rows are the input here and the
    // output in the reverse call below.
    ASSERT_EQ(qv_image_convert_rows_yuv420(&y[0][0], cb, cr, &rgb[0][0], width, width, width * 3, QV_COLOR_MODEL_YUV420,
                                           QV_COLOR_MODEL_RGB),
              QV_OK);
    for (int bx = 0; bx < width / 2; ++bx) {
        int sums[2] = {0, 0};
        for (int row = 0; row < 2; ++row)
            for (int col = 0; col < 2; ++col) {
                const unsigned char *p = &rgb[row][3 * (2 * bx + col)];
                int yy, pb, pr;
                // The single-pixel function provides the expected values, so its truncation is
                // already included and the results can be compared exactly.
                qv_rgb_to_ycbcr(p[0], p[1], p[2], &yy, &pb, &pr);
                EXPECT_EQ(y[row][2 * bx + col], yy);
                sums[0] += pb;
                sums[1] += pr;
            }
        // The shift rounds the mean down: a chroma sum of 511 gives 127.
        EXPECT_EQ(cb[bx], sums[0] >> 2);
        EXPECT_EQ(cr[bx], sums[1] >> 2);
    }
    // Planar to packed BGR: each pixel from its own Y and its block's chroma.
    unsigned char bgr[2][width * 3];
    ASSERT_EQ(qv_image_convert_rows_yuv420(&y[0][0], cb, cr, &bgr[0][0], width, width, width * 3, QV_COLOR_MODEL_BGR,
                                           QV_COLOR_MODEL_YUV420),
              QV_OK);
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x < width; ++x) {
            // Two neighbouring columns and both rows share one chroma pair: columns 2 and 3 read
            // entry 1.
            const unsigned char ycc[3] = {y[row][x], cb[x / 2], cr[x / 2]};
            unsigned char expect[3];
            qv_image_convert_row(expect, QV_COLOR_MODEL_BGR, ycc, QV_COLOR_MODEL_YCBCR, 1, 3);
            EXPECT_EQ(memcmp(&bgr[row][3 * x], expect, 3), 0) << row << "," << x;
        }

    LogCapture log;
    // An odd width cannot be split into blocks of two columns and is refused. The next call uses a
    // valid width of 4, so there only the target model can be the cause.
    EXPECT_EQ(qv_image_convert_rows_yuv420(&y[0][0], cb, cr, &bgr[0][0], 5, width, width * 3, QV_COLOR_MODEL_BGR,
                                           QV_COLOR_MODEL_YUV420),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Invalid size parameter in color conversion"));
    EXPECT_EQ(qv_image_convert_rows_yuv420(&y[0][0], cb, cr, &bgr[0][0], 4, width, width * 3, QV_COLOR_MODEL_YCBCR,
                                           QV_COLOR_MODEL_YUV420),
              QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Invalid image format"));
}

TEST(ColourConversion, CopyToRgbFromEveryConvertibleModel) {
    Image rgb(16, 8, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&rgb);
    const std::vector<unsigned char> reference = imgtest::pixels_of(&rgb);
    // BGR, grey, YCbCr and planar images made from the same picture.
    Image bgr(16, 8, QV_COLOR_MODEL_BGR);
    Image ycc(16, 8, QV_COLOR_MODEL_YCBCR);
    Image grey(16, 8, QV_COLOR_MODEL_GREY);
    Image planar(16, 8, QV_COLOR_MODEL_YUV420);
    for (int yy = 0; yy < 8; ++yy) {
        const unsigned char *p = qv_image_row_begin(&rgb, yy);
        qv_image_convert_row(qv_image_row_begin(&bgr, yy), QV_COLOR_MODEL_BGR, p, QV_COLOR_MODEL_RGB, 16, 48);
        for (int x = 0; x < 16; ++x) {
            int l, pb, pr;
            qv_rgb_to_ycbcr(p[3 * x], p[3 * x + 1], p[3 * x + 2], &l, &pb, &pr);
            unsigned char *q = qv_image_pixel(&ycc, x, yy);
            q[0] = static_cast<unsigned char>(l);
            q[1] = static_cast<unsigned char>(pb);
            q[2] = static_cast<unsigned char>(pr);
            *qv_image_pixel(&grey, x, yy) = static_cast<unsigned char>(l);
        }
    }
    // Steps by two rows, as each call fills two rows of the first plane and one row, yy / 2, of
    // each chroma plane.
    for (int yy = 0; yy < 8; yy += 2)
        ASSERT_EQ(qv_image_convert_rows_yuv420(qv_image_plane_row_begin(&planar, 0, yy),
                                               qv_image_plane_row_begin(&planar, 1, yy / 2),
                                               qv_image_plane_row_begin(&planar, 2, yy / 2), qv_image_row_begin(&rgb, yy),
                                               16, 16, 48, QV_COLOR_MODEL_YUV420, QV_COLOR_MODEL_RGB),
                  QV_OK);
    struct Case {
        const char *name;
        QV_Image *src;
        // The lower limit follows what each model loses. BGR only reorders bytes and RGB is a
        // plain copy, YCbCr suffers from truncation, and planar also shares one chroma pair among
        // four pixels.
        double minPsnr;
    } cases[] = {{"BGR", &bgr, 99}, {"YCbCr", &ycc, 40}, {"planar", &planar, 25}, {"RGB", &rgb, 99}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the wrong size and model, so the conversion has to reshape its target.
        Image out(3, 3, QV_COLOR_MODEL_GREY);
        ASSERT_EQ(qv_image_copy_to_rgb(&out, c.src), QV_OK);
        EXPECT_EQ(qv_image_get_colormodel(&out), QV_COLOR_MODEL_RGB);
        EXPECT_EQ(qv_image_get_nchannels(&out), 3);
        EXPECT_GE(imgtest::psnr(imgtest::pixels_of(&out), reference), c.minPsnr);
    }
    // Grey is compared with its own source and not with the RGB reference, because the colour is
    // gone: the value is repeated in the channels.
    Image fromGrey;
    ASSERT_EQ(qv_image_copy_to_rgb(&fromGrey, &grey), QV_OK);
    EXPECT_EQ(qv_image_pixel(&fromGrey, 5, 5)[0], *qv_image_pixel(&grey, 5, 5));
    EXPECT_EQ(qv_image_pixel(&fromGrey, 5, 5)[2], *qv_image_pixel(&grey, 5, 5));

    LogCapture log;
    Image two(4, 4, QV_COLOR_MODEL_TWO_CHANNEL);
    Image irg(4, 4, QV_COLOR_MODEL_IRG);
    Image out;
    EXPECT_EQ(qv_image_copy_to_rgb(&out, &two), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_copy_to_rgb(&out, &irg), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Color conversion: mismatched color models"));
    // The width of 5 leaves a column without a full 2 x 2 block, so this planar image is refused
    // although its model is convertible.
    Image odd(5, 4, QV_COLOR_MODEL_YUV420);
    EXPECT_EQ(qv_image_copy_to_rgb(&out, &odd), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_copy_to_rgb(nullptr, &odd), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("NULL parameter to color conversion image copy"));
}

TEST(Downsample, DecimationAgainstAPlainLoop) {
    Image five(5, 5, QV_COLOR_MODEL_RGB);
    imgtest::fill_scene(&five);
    Image two;
    ASSERT_EQ(qv_image_downsample_copy(&two, &five, 2), QV_OK);
    ASSERT_EQ(qv_image_get_width(&two), 2);
    ASSERT_EQ(qv_image_get_height(&two), 2);
    // The size is rounded down, 5 / 2 = 2, so the last column and row of the source are dropped.
    // Each target pixel is the top left one of its 2 x 2 block, not a mean.
    const int corners[4][2] = {{0, 0}, {2, 0}, {0, 2}, {2, 2}};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(memcmp(qv_image_pixel(&two, i % 2, i / 2), qv_image_pixel(&five, corners[i][0], corners[i][1]), 3), 0);

    for (QV_ImageColorModel model : {QV_COLOR_MODEL_GREY, QV_COLOR_MODEL_BGR, QV_COLOR_MODEL_TWO_CHANNEL})
        for (int scale : {1, 2, 4, 8}) {
            SCOPED_TRACE(testing::Message() << "model " << model << " scale " << scale);
            Image src(67, 35, model);
            imgtest::fill_scene(&src);
            Image dst(1, 1, QV_COLOR_MODEL_GREY);
            ASSERT_EQ(qv_image_downsample_copy(&dst, &src, scale), QV_OK);
            ASSERT_EQ(qv_image_get_width(&dst), 67 / scale);
            ASSERT_EQ(qv_image_get_height(&dst), 35 / scale);
            EXPECT_EQ(qv_image_get_colormodel(&dst), model);
            // Pixels beyond the last whole block are never used: at scale 8 the target is 8 x 4,
            // and its last pixel comes from column 56 and row 24.
            for (int y = 0; y < 35 / scale; ++y)
                for (int x = 0; x < 67 / scale; ++x)
                    ASSERT_EQ(memcmp(qv_image_pixel(&dst, x, y), qv_image_pixel(&src, x * scale, y * scale),
                                     src->size.nchannels),
                              0);
        }

    Image planar(64, 32, QV_COLOR_MODEL_YUV420);
    fill_planes(&planar);
    Image quarter;
    ASSERT_EQ(qv_image_downsample_copy(&quarter, &planar, 4), QV_OK);
    ASSERT_EQ(qv_image_get_num_planes(&quarter), 3);
    // Every plane is thinned out by itself with the same factor. The chroma planes shrink from 32
    // x 16 to 8 x 4, and their last pixel comes from (28, 12).
    for (int p = 0; p < 3; ++p)
        for (int y = 0; y < quarter->planes[p].height; ++y)
            for (int x = 0; x < quarter->planes[p].width; ++x)
                ASSERT_EQ(*qv_image_plane_pixel(&quarter, p, x, y), *qv_image_plane_pixel(&planar, p, 4 * x, 4 * y));

    LogCapture log;
    EXPECT_EQ(qv_image_downsample_copy(&quarter, &planar, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_downsample_copy(nullptr, &planar, 2), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_downsample_copy: NULL parameter"));
}

TEST(Downsample, GaussianKernelWithShortenedBorders) {
    // Two rows of 8 grey pixels with an impulse at x = 4, seen from the centres 0, 2, 4 and 6.
    Image row(8, 2, QV_COLOR_MODEL_GREY);
    ASSERT_EQ(qv_image_set_to_grey_const(&row, 0), QV_OK);
    *qv_image_pixel(&row, 4, 0) = 200;
    *qv_image_pixel(&row, 4, 1) = 200;
    Image half;
    ASSERT_EQ(qv_image_downsample_copy_gaussian(&half, &row, 2), QV_OK);
    ASSERT_EQ(qv_image_get_width(&half), 4);
    ASSERT_EQ(qv_image_get_height(&half), 1);
    // Centre 2 has the impulse under its outer tap (13 / 256), centre 4 under its middle one (102 / 256),
    // centre 6 under its outer tap with one tap off the image (13 / 243); two equal rows leave it so.
    const int expected[4] = {0, 13 * 200 / 256, 102 * 200 / 256, 13 * 200 / 243};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(*qv_image_pixel(&half, x, 0), expected[x]) << x;

    // A flat picture stays flat at every border.
    Image flat(9, 7, QV_COLOR_MODEL_RGB);
    // Shows that a shortened kernel is divided by its own weight. Dividing by 256 with an outer
    // tap missing would darken 250 to about 237 at the border.
    ASSERT_EQ(qv_image_set_to_color_const(&flat, 90, 180, 250), QV_OK);
    ASSERT_EQ(qv_image_downsample_copy_gaussian(&half, &flat, 2), QV_OK);
    ASSERT_EQ(qv_image_get_width(&half), 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            const unsigned char *p = qv_image_pixel(&half, x, y);
            EXPECT_EQ(p[0], 90);
            EXPECT_EQ(p[1], 180);
            EXPECT_EQ(p[2], 250);
        }

    LogCapture log;
    EXPECT_EQ(qv_image_downsample_copy_gaussian(&half, &flat, 4), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_downsample_copy_gaussian: sorry, downscale must be 2"));
    Image planar(4, 4, QV_COLOR_MODEL_YUV420);
    EXPECT_EQ(qv_image_downsample_copy_gaussian(&half, &planar, 2), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_downsample_copy_gaussian: only works for packed images"));
}

TEST(JpegStore, RecordsPerScale) {
    // The index is the power of two of the scale, for 1 to 8 only. Anything else gives -1, which
    // callers must not use as an array index.
    const int expected[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {3, -1}, {0, -1}, {16, -1}};
    {
        LogCapture log;
        for (const auto &e : expected) EXPECT_EQ(qv_image_scale_to_index(e[0]), e[1]) << e[0];
        EXPECT_TRUE(log.contains("qv_image_scale_to_index: Invalid scale 3"));
    }
    Image img(100, 60, QV_COLOR_MODEL_RGB);
    QV_JpegImage *rec = nullptr;
    {
        LogCapture log;
        EXPECT_EQ(qv_image_alloc_jpeg(&img, 10, 3, &rec), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("qv_image_alloc_jpeg: Invalid scale"));
        EXPECT_EQ(qv_image_alloc_jpeg(nullptr, 10, 1, &rec), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("qv_image_alloc_jpeg: pImg is null"));
    }
    ASSERT_EQ(qv_image_alloc_jpeg(&img, 64, 4, &rec), QV_OK);
    EXPECT_EQ(rec, &img->jpegs[2]);
    EXPECT_EQ(rec->width, 25);
    EXPECT_EQ(rec->height, 15);
    EXPECT_EQ(rec->nchannels, 3);
    // The width and height are those of the reduced picture, 100 / 4 and 60 / 4, but the stride
    // stays that of the full image, 300, and not 25 * 3 = 75.
    EXPECT_EQ(rec->stride, 300);
    EXPECT_EQ(rec->allocated, 64);
    unsigned char *buffer = rec->data;
    // A smaller request must not shrink the record: the old 64 bytes are enough for 32, so the
    // same buffer is handed out again.
    ASSERT_EQ(qv_image_alloc_jpeg(&img, 32, 4, &rec), QV_OK);  // large enough: kept
    EXPECT_EQ(rec->data, buffer);
    ASSERT_EQ(qv_image_alloc_jpeg(&img, 128, 4, &rec), QV_OK);  // too small: replaced
    EXPECT_EQ(rec->allocated, 128);

    // The caller's JPEG goes into the scale-1 record, the record's old buffer back to the caller.
    Image fresh;
    // The buffer comes from qv_malloc because the image takes it over, so the test does not free
    // it afterwards.
    void *data = qv_malloc(40);
    int allocated = 40;
    int bytes = 33;
    ASSERT_EQ(qv_image_take_jpeg_buffer(&fresh, &data, &allocated, &bytes), QV_OK);
    ASSERT_NE(fresh->jpegs, nullptr);
    EXPECT_EQ(fresh->jpegs[0].bytes, 33);
    EXPECT_EQ(fresh->jpegs[0].allocated, 40);
    // The new image had no JPEG buffer to give back, so the caller is left with a null pointer and
    // a byte count of 0.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0);
    // The image has no pixels, so a stored JPEG alone is enough to count as content.
    EXPECT_TRUE(qv_image_has_content(&fresh));

    // rec still points to the scale-4 record of img. Marking it as filled shows that the swap does
    // not carry it over: only the scale-1 record with its 33 bytes changes sides.
    rec->bytes = 5;
    ASSERT_EQ(qv_image_swap_jpegs(&fresh, &img), QV_OK);
    EXPECT_EQ(fresh->jpegs[2].bytes, 0);  // scales 2, 4 and 8 of the first are forgotten
    EXPECT_EQ(img->jpegs[0].bytes, 33);
}
