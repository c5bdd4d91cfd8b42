// The image record: initialisation, buffer reuse, planes, sub-images, colour models, accessors,
// source tags.
#include <gtest/gtest.h>

#include <cstring>

#include "ImageTestSupport.h"
#include "LogCapture.h"
#include "domain/Image.h"
#include "domain/ImageFunc.h"
#include "domain/ImageSource.h"

using imgtest::Image;

namespace {

QV_ImageSize size_of(int width, int height, int nchannels) {
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, nchannels);
    return size;
}

}  // namespace

// The first plane has full size at one byte per pixel, and the two chroma planes have half the
// width and height, rounded down. For 640x480 that is 307200 + 2 * 76800 = 460800 bytes, with the
// planes starting at 0, 307200 and 384000. The odd size 641x481 still has 320x240 chroma planes,
// 461921 bytes in all.
TEST(ImageRecord, PlanarLayoutOfModel7) {
    struct Case {
        int width, height;
        int bytes, chromaWidth, chromaHeight, chromaStride;
        ptrdiff_t plane1, plane2;
    } cases[] = {
        {640, 480, 460800, 320, 240, 320, 307200, 384000},
        {641, 481, 641 * 481 + 2 * 320 * 240, 320, 240, 320, 641 * 481, 641 * 481 + 320 * 240},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        Image img;
        QV_ImageSize size = size_of(c.width, c.height, 3);
        ASSERT_EQ(qv_image_init_real(&img, &size, QV_COLOR_MODEL_YUV420, nullptr, 1), QV_OK);
        EXPECT_EQ(img->allocatedBytes, c.bytes);
        EXPECT_EQ(qv_image_get_data_size(&img), c.bytes);
        EXPECT_EQ(qv_image_get_stride(&img), c.width);
        EXPECT_EQ(qv_image_get_num_planes(&img), 3);
        EXPECT_TRUE(qv_image_is_planar(&img));
        EXPECT_EQ(img->planes[0].data, img->data);
        EXPECT_EQ(img->planes[1].data - img->data, c.plane1);
        EXPECT_EQ(img->planes[2].data - img->data, c.plane2);
        for (int p = 1; p < 3; ++p) {
            EXPECT_EQ(img->planes[p].width, c.chromaWidth);
            EXPECT_EQ(img->planes[p].height, c.chromaHeight);
            EXPECT_EQ(img->planes[p].stride, c.chromaStride);
        }
        EXPECT_EQ(qv_image_get_plane_size(&img, 2), c.chromaStride * c.chromaHeight);
        EXPECT_EQ(qv_image_plane_pixel(&img, 1, 3, 2), img->planes[1].data + 3 + 2 * c.chromaStride);
        // The expected value is the plain formula width * height * 3 / 2, so for odd sizes it
        // differs from the allocation: 641x481 gives 462481 here against 461921 bytes allocated.
        EXPECT_EQ(qv_image_size_bytes(&img->size, QV_COLOR_MODEL_YUV420), int64_t{c.width} * c.height * 3 / 2);
    }
}

// The buffer is kept when the new size fits into the bytes already allocated and replaced when it
// does not: 320x240 needs 230400 of the 921600 bytes, 1280x960 needs 3686400. The stored JPEG
// survives both.
TEST(ImageRecord, ReinitialisationReusesOrReplacesTheBuffer) {
    struct Case {
        const char *name;
        int width, height;
        bool sameBuffer;
    } cases[] = {
        {"smaller", 320, 240, true},
        {"same size", 640, 480, true},
        {"larger", 1280, 960, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Image img(640, 480, QV_COLOR_MODEL_RGB);
        QV_JpegImage *jpeg = nullptr;
        ASSERT_EQ(qv_image_alloc_jpeg(&img, 100, 1, &jpeg), QV_OK);
        jpeg->bytes = 50;
        unsigned char *before = img->data;
        QV_ImageSize size = size_of(c.width, c.height, 3);
        ASSERT_EQ(qv_image_init_real(&img, &size, QV_COLOR_MODEL_RGB, nullptr, 0), QV_OK);
        EXPECT_EQ(img->data == before, c.sameBuffer);
        EXPECT_GE(img->allocatedBytes, c.width * c.height * 3);
        EXPECT_TRUE(img->ownsData);
        EXPECT_EQ(qv_image_get_stride(&img), c.width * 3);
        // The stored JPEGs stay until a pixel write.
        EXPECT_EQ(img->jpegs[0].bytes, 50);
        if (c.sameBuffer) {
            // allocatedBytes is the capacity, not the current size, so it stays 921600 after
            // shrinking to 320x240.
            EXPECT_EQ(img->allocatedBytes, 640 * 480 * 3);
        }
    }
}

// An empty size is a valid request: it returns QV_OK and drops the 64x64 buffer. The refused sizes
// that follow leave the record empty, with null data and width 0.
TEST(ImageRecord, EmptyInvalidAndHugeSizes) {
    LogCapture log;
    Image img(64, 64, QV_COLOR_MODEL_RGB);
    QV_ImageSize empty = size_of(0, 0, 3);
    EXPECT_EQ(qv_image_init_real(&img, &empty, QV_COLOR_MODEL_RGB, nullptr, 0), QV_OK);
    EXPECT_EQ(img->data, nullptr);
    EXPECT_FALSE(img->ownsData);
    EXPECT_FALSE(qv_image_has_content(&img));

    // 70000 * 70000 * 3 is 14700000000 bytes, more than a 32-bit int can count, so it must be
    // refused before the product is used as a size. The other two have a negative width or height.
    const QV_ImageSize refused[] = {{70000, 70000, 3, 0}, {-5, 10, 3, -15}, {10, -5, 3, 30}};
    for (size_t i = 0; i < std::size(refused); ++i) {
        QV_ImageSize size = refused[i];
        EXPECT_EQ(qv_image_init_real(&img, &size, QV_COLOR_MODEL_RGB, nullptr, 0), QV_BAD_PARAMETER) << i;
        EXPECT_EQ(img->data, nullptr);
        EXPECT_EQ(qv_image_get_width(&img), 0);
    }
    // A view whose rows would overlap.
    std::vector<unsigned char> block(120);
    // A row of 10 RGB pixels takes 30 bytes, but a stride of 20 would start the next row 10 bytes
    // before this one ends.
    QV_ImageSize overlapping = {10, 4, 3, 20};
    EXPECT_EQ(qv_image_init_real(&img, &overlapping, QV_COLOR_MODEL_RGB, block.data(), 0), QV_BAD_PARAMETER);
    EXPECT_EQ(img->data, nullptr);
    EXPECT_TRUE(log.contains("qv_image_init: invalid image size"));
    EXPECT_EQ(qv_image_init_real(nullptr, &empty, 1, nullptr, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_init: pImg is NULL"));
}

TEST(ImageRecord, ViewsOfMemoryAreNeverOwned) {
    std::vector<unsigned char> block(640 * 480 * 3);
    QV_ImageSize src = size_of(640, 480, 3);
    {
        Image view;
        ASSERT_EQ(qv_image_init_real(&view, &src, QV_COLOR_MODEL_BGR, block.data(), 0), QV_OK);
        EXPECT_EQ(view->data, block.data());
        EXPECT_FALSE(view->ownsData);
        // The data size counts bytes the image has allocated itself, so it is 0 for a view; the
        // pixel bytes, 921600 here, are counted although the memory belongs to the vector.
        EXPECT_EQ(qv_image_get_data_size(&view), 0);
        EXPECT_EQ(qv_image_get_pixel_bytes(&view), 640 * 480 * 3);
    }
    Image sub;
    QV_ImageSize size = {100, 50, 3, 1920};
    ASSERT_EQ(qv_image_init_subimage(&sub, &size, QV_COLOR_MODEL_BGR, block.data(), 10, 20, &src), QV_OK);
    // Row 20 of the source starts at 20 * 1920, and column 10 adds 10 * 3 bytes. The view keeps
    // the source's stride of 1920 rather than 100 * 3, or its second row would start inside the
    // first row of the source.
    EXPECT_EQ(sub->data - block.data(), 20 * 1920 + 30);
    EXPECT_EQ(qv_image_get_stride(&sub), 1920);
    EXPECT_EQ(qv_image_pixel(&sub, 1, 1) - block.data(), 21 * 1920 + 33);
    EXPECT_FALSE(sub->ownsData);

    // Planar: each plane starts at its own offset of the rectangle.
    std::vector<unsigned char> planar(640 * 480 * 3 / 2);
    QV_ImageSize planarSrc = {640, 480, 3, 640};
    QV_ImageSize planarSize = {100, 50, 3, 640};
    ASSERT_EQ(qv_image_init_subimage(&sub, &planarSize, QV_COLOR_MODEL_YUV420, planar.data(), 10, 20, &planarSrc),
              QV_OK);
    EXPECT_EQ(sub->planes[0].data - planar.data(), 20 * 640 + 10);
    // The chroma planes have half the resolution, so the rectangle's corner (10, 20) becomes (5,
    // 10) in them: plane 1 starts at 307200 + 10 * 320 + 5 = 310405. The second chroma plane has
    // the same shift from its own start at 384000.
    EXPECT_EQ(sub->planes[1].data - planar.data(), 307200 + 10 * 320 + 5);
    EXPECT_EQ(sub->planes[2].data - planar.data(), 384000 + 10 * 320 + 5);
    EXPECT_EQ(sub->planes[1].stride, 320);
    EXPECT_EQ(sub->planes[1].width, 50);

    // A record that was never initialised can be made a view (its contents are not trusted).
    QV_Image raw;
    memset(&raw, 0xAB, sizeof raw);
    ASSERT_EQ(qv_image_init_subimage(&raw, &size, QV_COLOR_MODEL_BGR, block.data(), 0, 0, &src), QV_OK);
    EXPECT_EQ(raw.data, block.data());
    EXPECT_EQ(raw.jpegs, nullptr);
    // raw is a plain record without the Image wrapper, so the test finishes it by hand. The pixels
    // still belong to the vector, which is used again below.
    qv_image_finish(&raw);

    LogCapture log;
    EXPECT_EQ(qv_image_init_subimage(&sub, &size, QV_COLOR_MODEL_BGR, block.data(), 600, 20, &src), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_init_subimage: rectangle outside the source image"));
    EXPECT_EQ(qv_image_init_subimage(&sub, &size, QV_COLOR_MODEL_BGR, nullptr, 0, 0, &src), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_init_subimage: pMemory is NULL"));
}

// A new model must match the image in both channels and planes. RGB to YUV420 fails although both
// have 3 channels, because only the latter is split into three planes. A refused change leaves the
// old model in place.
TEST(ImageRecord, ColourModelChangesFollowChannelsAndPlanes) {
    struct Case {
        QV_ImageColorModel from, to;
        QV_Status status;
        const char *message;
    } cases[] = {
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_BGR, QV_OK, nullptr},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_YCBCR, QV_OK, nullptr},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_GREY, QV_BAD_PARAMETER, "New color model not compatible with num. color channels"},
        {QV_COLOR_MODEL_RGB, QV_COLOR_MODEL_YUV420, QV_BAD_PARAMETER, "New color model not compatible with num. planes"},
        {QV_COLOR_MODEL_YUV420, QV_COLOR_MODEL_RGB, QV_BAD_PARAMETER, "New color model not compatible with num. planes"},
        {QV_COLOR_MODEL_GREY, 9, QV_BAD_PARAMETER, "New color model not compatible with num. color channels"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        LogCapture log;
        Image img(8, 8, c.from);
        EXPECT_EQ(qv_image_set_colormodel(&img, c.to), c.status);
        EXPECT_EQ(qv_image_get_colormodel(&img), c.status == QV_OK ? c.to : c.from);
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message));
        }
    }
}

TEST(ImageRecord, AccessorsNameThemselvesOnBadInput) {
    LogCapture log;
    Image img(4, 3, QV_COLOR_MODEL_RGB);
    EXPECT_EQ(qv_image_pixel_check(&img, 4, 0), nullptr);
    EXPECT_EQ(qv_image_pixel_check(&img, 0, -1), nullptr);
    // Pixel (3, 2) is the last one of this 4x3 image: a row takes 4 * 3 = 12 bytes, so it lies at
    // 2 * 12 + 3 * 3 = 33. The bad positions above give null without a log line, unlike the
    // failing accessors further down.
    EXPECT_EQ(qv_image_pixel_check(&img, 3, 2), img->data + 2 * 12 + 9);
    EXPECT_EQ(qv_image_row_end(&img, 1), img->data + 24);
    EXPECT_EQ(qv_image_next_pixel(&img, img->data), img->data + 3);
    EXPECT_TRUE(log.lines().empty());

    Image empty;
    const QV_Image *none = nullptr;
    EXPECT_EQ(qv_image_pixel_const(none, 0, 0), nullptr);
    EXPECT_EQ(qv_image_pixel(&empty, 0, 0), nullptr);
    EXPECT_EQ(qv_image_row_begin(nullptr, 0), nullptr);
    EXPECT_EQ(qv_image_plane_pixel(&img, 3, 0, 0), nullptr);
    // Plane 3 is an impossible number, while plane 1 is possible but unused in an interleaved
    // image; the two cases have different messages.
    EXPECT_EQ(qv_image_plane_pixel(&img, 1, 0, 0), nullptr);
    EXPECT_EQ(qv_image_get_plane_size(&img, 0), 0);
    EXPECT_EQ(qv_image_get_num_planes(nullptr), 0);
    for (const char *text : {"qv_image_pixel_const: pImg is NULL", "qv_image_pixel: pImg->pData is NULL",
                             "qv_image_row_begin: pImg is NULL", "qv_image_plane_pixel: plane is out of range",
                             "qv_image_plane_pixel: plane is NULL", "qv_image_get_plane_size: invalid plane",
                             "qv_image_get_num_planes: pImg is NULL"})
        EXPECT_TRUE(log.contains(text)) << text;
}

TEST(ImageRecord, SourceTagBelongsToTheImage) {
    Image img(4, 4, QV_COLOR_MODEL_GREY);
    QV_ImageSource *tag = qv_image_source_create(1);
    qv_image_source_set_value(tag, 77);
    ASSERT_EQ(qv_image_set_image_source(&img, tag), QV_OK);
    // The caller still owns its tag after setting it and frees it here; the image goes on reading
    // 77 from its own.
    qv_image_source_free(&tag);
    EXPECT_EQ(qv_image_source_get_value(qv_image_get_image_source(&img)), 77);
    // Re-initialisation releases the tag (leak checkers would see it otherwise).
    QV_ImageSize size = size_of(2, 2, 1);
    ASSERT_EQ(qv_image_init_real(&img, &size, QV_COLOR_MODEL_GREY, nullptr, 0), QV_OK);
    EXPECT_EQ(qv_image_get_image_source(&img), nullptr);

    LogCapture log;
    EXPECT_EQ(qv_image_set_image_source(&img, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_image_set_image_source: pImgSrc is NULL"));
}

// Assigning copies and does not share. A differing type or a null target brings in a new tag, so
// other pointers to the old one must not be used afterwards; with equal types the value is written
// into the existing tag, whose address stays the same.
TEST(ImageSource, AssignReplacesOnTypeChangeAndCopiesValuesOtherwise) {
    QV_ImageSource *dst = qv_image_source_create(0);
    QV_ImageSource *five = qv_image_source_create(1);
    QV_ImageSource *nine = qv_image_source_create(1);
    qv_image_source_set_value(five, 5);
    qv_image_source_set_value(nine, 9);

    qv_image_source_assign(&dst, five);
    ASSERT_NE(dst, nullptr);
    EXPECT_NE(dst, five);
    EXPECT_EQ(qv_image_source_get_type(dst), 1);
    EXPECT_EQ(qv_image_source_get_value(dst), 5);
    QV_ImageSource *kept = dst;
    qv_image_source_assign(&dst, nine);
    EXPECT_EQ(dst, kept);
    EXPECT_EQ(qv_image_source_get_value(dst), 9);

    QV_ImageSource *none = nullptr;
    qv_image_source_assign(&none, nine);
    EXPECT_EQ(qv_image_source_get_value(none), 9);
    qv_image_source_assign(&none, nullptr);
    EXPECT_NE(none, nullptr);

    QV_ImageSource *plain = qv_image_source_create(2);
    EXPECT_EQ(qv_image_source_set_value(plain, 3), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_source_get_value(plain), 0);
    EXPECT_EQ(qv_image_source_get_type(nullptr), 1);
    EXPECT_EQ(qv_image_source_set_type(nullptr, 2), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_source_copy(nullptr), nullptr);

    // kept is not in this list because it points to the same tag as dst; freeing both would
    // release the tag twice.
    for (QV_ImageSource **tag : {&dst, &five, &nine, &none, &plain}) {
        qv_image_source_free(tag);
        EXPECT_EQ(*tag, nullptr);
    }
}

// A JPEG at scale 2 does not count as content even with bytes in it; one at scale 1 does, until it
// is invalidated. Pixels count on their own, as the 1x1 image shows after the JPEGs are gone.
TEST(ImageRecord, ContentIsPixelsOrAStoredFullScaleJpeg) {
    Image img;
    EXPECT_FALSE(qv_image_has_content(&img));
    QV_JpegImage *half = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&img, 16, 2, &half), QV_OK);
    half->bytes = 16;
    EXPECT_FALSE(qv_image_has_content(&img));
    QV_JpegImage *full = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&img, 16, 1, &full), QV_OK);
    full->bytes = 16;
    EXPECT_TRUE(qv_image_has_content(&img));
    qv_image_invalidate_jpegs(&img);
    EXPECT_FALSE(qv_image_has_content(&img));
    ASSERT_EQ(img.reset(1, 1, QV_COLOR_MODEL_GREY), QV_OK);
    EXPECT_TRUE(qv_image_has_content(&img));
    qv_image_finish(&img);
    EXPECT_EQ(img->jpegs, nullptr);
    EXPECT_EQ(img->data, nullptr);
    EXPECT_EQ(qv_image_get_height(&img), 0);
}
