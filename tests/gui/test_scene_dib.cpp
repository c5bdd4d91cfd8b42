// Bitmaps: strides and colour tables, the conversion of core images into 24-bit rows (and what is
// refused without touching the pixels), drawing with row 0 on top, BMP files and what a damaged file
// gets, the colour converter and the file bitmap holder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "SceneTestSupport.h"
#include "scene/Dib.h"
#include "scene/SceneExceptions.h"

using namespace scenetest;

namespace {

// B, G, R of pixel x of buffer row y.
COLORREF dibPixel(const CDib &dib, int x, int y) {
    // Valid for 24-bit bitmaps only, and x and y are not checked. For a 5 pixel wide bitmap the
    // stride is 16, so pixel (4, 2) starts at 2 * 16 + 3 * 4 = 44. The bytes lie blue first while
    // RGB takes red first, hence p[2] to p[0].
    const BYTE *p = dib.GetBits() + static_cast<ptrdiff_t>(y) * dib.GetStride() + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

// The process id keeps test processes running side by side apart. Within one process the same name
// gives the same path, so each test uses a name of its own and removes the file.
std::string temp_path(const char *name) {
    return (std::filesystem::temp_directory_path() / ("qv_scene_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Rows are padded to whole groups of 4 bytes. 5 pixels of 24 bits are 15 bytes, so the stride is
// 16 and three rows take 48; 33 pixels of 1 bit need 5 bytes and get 8. Depths up to 8 bits have a
// table of 2 to the power of bits entries, deeper ones have none.
TEST(SceneDib, StridesColourTablesAndSizes) {
    struct Case {
        int width, height, bits;
        int stride, colors, imageSize;
    } cases[] = {
        {5, 3, 24, 16, 0, 48}, {4, 3, 24, 12, 0, 36}, {5, 2, 8, 8, 256, 16}, {33, 1, 1, 8, 2, 8}, {3, 2, 4, 4, 16, 8},
        {7, 1, 32, 28, 0, 28}, {3, 1, 16, 8, 0, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
        CDib dib(c.width, c.height, c.bits, true);
        ASSERT_NE(dib.GetInfo(), nullptr);
        EXPECT_EQ(dib.GetStride(), c.stride);
        EXPECT_EQ(dib.GetColorCount(), c.colors);
        EXPECT_EQ(dib.GetImageSize(), c.imageSize);
        EXPECT_EQ(dib.GetSize(), CSize(c.width, c.height));
        EXPECT_EQ(dib.GetInfo()->bmiHeader.biSize, 40u);
        EXPECT_GT(dib.GetInfo()->bmiHeader.biHeight, 0);  // bottom-up
        // A new bitmap's table maps each index to the grey of the same value, whatever the depth:
        // a 1-bit bitmap gets the greys 0 and 1, not black and white.
        for (int i = 0; i < c.colors; ++i) {
            const RGBQUAD &q = dib.GetPalette()[i];
            ASSERT_TRUE(q.rgbBlue == i && q.rgbGreen == i && q.rgbRed == i && q.rgbReserved == 0) << i;
        }
    }
    // A depth that is not supported, or a zero width, leaves an object without a header instead of
    // throwing, so callers have to check GetInfo.
    for (int bits : {0, 2, 12, 48}) EXPECT_EQ(CDib(4, 4, bits, true).GetInfo(), nullptr) << bits;
    EXPECT_EQ(CDib(0, 4, 24, true).GetInfo(), nullptr);
    EXPECT_EQ(CDib().GetSize(), CSize(0, 0));
}

// The source is twice as wide and high as the bitmap. The fill pattern 0x5A shows that the refusal
// comes before the first byte is written, with either setting of the strict flag.
TEST(SceneDib, LargerPicturesAreRefusedByStrictAndLooseBitmapsAlike) {
    Picture large(640, 480, QV_COLOR_MODEL_BGR);
    ASSERT_TRUE(large.ok());
    fillGradient(large.get());
    for (bool strict : {true, false}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        CDib dib(320, 240, 24, strict);
        dib.FillBits(0x5A);
        EXPECT_FALSE(dib.SetImage(large.get()));
        for (int i = 0; i < dib.GetImageSize(); ++i) ASSERT_EQ(dib.GetBits()[i], 0x5A) << i;
    }
}

TEST(SceneDib, ConversionsIntoBgrRows) {
    // Grey: equal bytes.
    Picture grey(3, 2, QV_COLOR_MODEL_GREY);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) grey->data[y * grey->size.stride + x] = static_cast<unsigned char>(10 * x + 100 * y);
    // Larger than the grey and RGB pictures, so this also shows that a smaller picture is
    // accepted.
    CDib dib(4, 4, 24, true);
    ASSERT_TRUE(dib.SetImage(grey.get()));
    // The source value is 10 * 2 + 100 * 1 = 120, repeated in all three channels.
    EXPECT_EQ(dibPixel(dib, 2, 1), RGB(120, 120, 120));
    EXPECT_EQ(dibPixel(dib, 0, 0), RGB(0, 0, 0));
    // RGB bytes come out in blue-green-red order; row 0 at the buffer's start.
    Picture rgb(2, 2, QV_COLOR_MODEL_RGB);
    unsigned char *p = rgb->data + rgb->size.stride;  // row 1
    // Marks the first pixel of row 1 in a two-row picture. If rows were flipped or channels left
    // in place, the check at (0, 1) would read something else.
    p[0] = 1, p[1] = 2, p[2] = 3;
    ASSERT_TRUE(dib.SetImage(rgb.get()));
    EXPECT_EQ(dibPixel(dib, 0, 1), RGB(1, 2, 3));
    // 4:2:0 in two-row bands.
    Picture planar(4, 4, QV_COLOR_MODEL_YUV420);
    // With both colour parts at their neutral 128, the result is plain grey of the same
    // brightness. All four rows are checked because they come from two separate bands.
    ASSERT_EQ(qv_image_set_to_color_const(planar.get(), 128, 128, 128), QV_OK);
    ASSERT_TRUE(dib.SetImage(planar.get()));
    for (int y = 0; y < 4; ++y) {
        const COLORREF c = dibPixel(dib, 3, y);
        EXPECT_NEAR(GetRValue(c), 128, 1) << y;
        EXPECT_NEAR(GetGValue(c), 128, 1) << y;
        EXPECT_NEAR(GetBValue(c), 128, 1) << y;
    }
    // Refused without touching a pixel: odd 4:2:0 sizes (the row converter would read past the planes),
    // a model the converter cannot turn into rows, a picture without pixels, an 8-bit bitmap.
    Picture oddWidth(5, 4, QV_COLOR_MODEL_YUV420), oddHeight(4, 3, QV_COLOR_MODEL_YUV420);
    Picture irg(2, 2, QV_COLOR_MODEL_IRG);
    QV_Image none{};
    // A known value in every byte, so that the loop at the end can tell whether any refused
    // picture changed the pixels.
    dib.FillBits(7);
    CDib eight(4, 4, 8, true);
    // The cast on the null pointer is needed: all entries of the braced list must have one type.
    for (QV_Image *refused : {oddWidth.get(), oddHeight.get(), irg.get(), &none, static_cast<QV_Image *>(nullptr)}) {
        EXPECT_FALSE(dib.SetImage(refused));
        EXPECT_FALSE(eight.SetImage(refused));
    }
    // The 24-bit bitmap accepted this same picture above, so here the refusal is due to the depth
    // of the target.
    EXPECT_FALSE(eight.SetImage(grey.get()));
    for (int i = 0; i < dib.GetImageSize(); ++i) ASSERT_EQ(dib.GetBits()[i], 7) << i;
}

TEST(SceneDib, DrawnWithRowZeroOnTopAndNothingAfterFree) {
    Picture picture(4, 3, QV_COLOR_MODEL_BGR);
    fillGradient(picture.get());
    CDib dib(4, 3, 24, true);
    ASSERT_TRUE(dib.SetImage(picture.get()));
    CBitmap raster;
    ASSERT_TRUE(raster.CreateRaster(8, 6));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    ASSERT_TRUE(dib.Draw(&dc, 0, 0, 8, 6));  // doubled
    dc.DeleteDC();
    // Doubling means that each source pixel covers a 2 by 2 block: raster pixel (5, 3) must show
    // source pixel (2, 1).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(raster.GetPixel(x, y), gradient(x / 2, y / 2)) << x << "," << y;
    CRecordingDC recording;
    ASSERT_TRUE(dib.Draw(&recording, 10, 20, 4, 3));
    // Buffer row 0 is the top row although the header says bottom-up, so the drawing is turned
    // over by a negative height. It starts at the last target row, 20 + 3 - 1 = 22, and runs 3
    // rows upwards.
    EXPECT_EQ(recorded(recording),
              std::vector<std::string>{"StretchDIBits 10,22,4,-3 from 0,0,4,3 bits 24 size 4x3"});
    // After Free the object can still be called: it reports size 0 by 0 and refuses both drawing
    // and a new picture.
    dib.Free();
    EXPECT_EQ(dib.GetInfo(), nullptr);
    EXPECT_EQ(dib.GetSize(), CSize(0, 0));
    EXPECT_FALSE(dib.Draw(&recording, 0, 0, 4, 3));
    EXPECT_FALSE(dib.SetImage(picture.get()));
    EXPECT_FALSE(dib.Draw(nullptr, 0, 0, 1, 1));
    // A borrowed buffer stays the caller's.
    BYTE mine[16] = {};
    CDib eight(4, 4, 8, true);
    // The caller's array must hold the whole image, here 4 rows of 4 bytes, and must outlive its
    // use by the bitmap; FillBits writes straight into it.
    eight.SetBits(mine);
    eight.FillBits(3);
    EXPECT_EQ(mine[15], 3);
}

TEST(SceneDib, BmpFilesRoundTrip) {
    Picture picture(5, 3, QV_COLOR_MODEL_BGR);
    fillGradient(picture.get());
    CDib dib(5, 3, 24, true);
    ASSERT_TRUE(dib.SetImage(picture.get()));
    std::string bytes;
    ASSERT_TRUE(dib.Write(&bytes));
    // File header, info block of 44 bytes (no colours), 48 bytes of pixels.
    ASSERT_EQ(bytes.size(), 58u + 48u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    // Lowest byte of the file size, 58 + 48 = 106. The check after it reads the offset of the
    // pixels, 14 bytes of file header plus 44.
    EXPECT_EQ(static_cast<unsigned char>(bytes[2]), 106);
    EXPECT_EQ(static_cast<unsigned char>(bytes[10]), 58);
    CDib back;
    UiScriptedBoxes boxes;
    ASSERT_TRUE(back.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(back.GetSize(), CSize(5, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(dibPixel(back, x, y), gradient(x, y));
    // An 8-bit bitmap keeps its table.
    CDib eight(3, 2, 8, true);
    eight.FillBits(200);
    ASSERT_TRUE(eight.Write(&bytes));
    // The table adds 256 entries of 4 bytes, and the pixels are two rows of 3 bytes padded to 4.
    EXPECT_EQ(bytes.size(), 58u + 1024u + 8u);
    // Reads into an object that already holds a 24-bit picture, so the old header and pixels have
    // to be replaced.
    ASSERT_TRUE(back.Read(bytes.data(), bytes.size()));
    EXPECT_EQ(back.GetColorCount(), 256);
    EXPECT_EQ(back.GetPalette()[200].rgbGreen, 200);
    // With a stride of 4, byte 4 is the first pixel of the second row.
    EXPECT_EQ(back.GetBits()[4], 200);
    // Files, plain and kept in memory as the file's copy.
    const std::string path = temp_path("dib.bmp");
    ASSERT_TRUE(dib.Write(path.c_str()));
    CDib mapped;
    ASSERT_TRUE(mapped.OpenMapped(path.c_str(), true));
    EXPECT_EQ(dibPixel(mapped, 4, 2), gradient(4, 2));
    // Saved over the same file it was opened from; the check that follows shows that the picture
    // in memory survives this.
    ASSERT_TRUE(mapped.SaveMapped(path.c_str()));
    EXPECT_EQ(dibPixel(mapped, 1, 1), gradient(1, 1));
    std::filesystem::remove(path);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST(SceneDib, DamagedBmpFilesAreRefusedWithTheirMessage) {
    CDib good(5, 3, 24, true);
    good.FillBits(9);
    std::string bytes;
    ASSERT_TRUE(good.Write(&bytes));
    // Takes the string by value, so each case patches a copy and the good file stays as it was.
    // Numbers in a BMP file are stored lowest byte first.
    auto set32 = [](std::string s, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    auto set16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = static_cast<char>(v & 0xFF), s[at + 1] = static_cast<char>(v >> 8);
        return s;
    };
    // Two messages are told apart. The read error stands for data that ends too early, such as a
    // pixel offset of 5000 in a file of 106 bytes. The invalid message stands for fields that
    // contradict each other, such as an image size of 10 where the rows need 48.
    const std::string read = qv_get_gui_common_message(QV_CM_READ_ERROR, 0);
    const std::string invalid = qv_get_gui_common_message(QV_CM_INVALID_BITMAP, 0);
    // The patched positions are 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes,
    // 28 bit count, 30 compression, 34 image size and 46 colour count. The huge values guard the
    // arithmetic: 0x40000000 colours of 4 bytes each come to 0 in 32 bits and would look like an
    // empty table.
    struct Case {
        const char *what;
        std::string bytes;
        const std::string &message;
    } cases[] = {
        {"shorter than the file header", bytes.substr(0, 13), read},
        {"not BM", "XY" + bytes.substr(2), invalid},
        {"header cut", bytes.substr(0, 40), read},
        {"pixels cut", bytes.substr(0, bytes.size() - 1), read},
        {"offset past the end", set32(bytes, 10, 5000), read},
        {"offset inside the header", set32(bytes, 10, 20), invalid},
        {"header size past the offset", set32(bytes, 14, 60), invalid},
        {"header size too small", set32(bytes, 14, 12), invalid},
        {"zero width", set32(bytes, 18, 0), invalid},
        {"huge width", set32(bytes, 18, 0x7FFFFFFF), invalid},
        {"zero height", set32(bytes, 22, 0), invalid},
        {"two planes", set16(bytes, 26, 2), invalid},
        {"bit count 7", set16(bytes, 28, 7), invalid},
        {"compressed", set32(bytes, 30, 1), invalid},
        {"image size below the rows", set32(bytes, 34, 10), invalid},
        {"image size past the file", set32(bytes, 34, 100000), read},
        {"colour count past the table", set32(bytes, 46, 200), invalid},
        {"colour count above 256", set32(bytes, 46, 0x40000000), invalid},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh bitmap with known size and content for each case, so that a partly applied read
        // would be noticed.
        CDib dib(2, 2, 24, true);
        dib.FillBits(1);
        UiScriptedBoxes boxes;
        EXPECT_FALSE(dib.Read(c.bytes.data(), c.bytes.size()));
        // Exactly one box per failure; the ASSERT also protects the access to the first call
        // below.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text.str(), c.message);
        // The bitmap is left as it was.
        EXPECT_EQ(dib.GetSize(), CSize(2, 2));
        EXPECT_EQ(dib.GetBits()[0], 1);
    }
    UiScriptedBoxes boxes;
    CDib dib;
    // Each of the three failures shows a box of its own, and the boxes are compared below in the
    // order of these calls. The first writer holds no bitmap, the second does; both end in the
    // write error.
    EXPECT_FALSE(dib.OpenMapped("/nonexistent/qv/x.bmp", false));
    EXPECT_FALSE(dib.Write("/nonexistent/qv/x.bmp"));
    EXPECT_FALSE(good.SaveMapped("/nonexistent/qv/x.bmp"));
    ASSERT_EQ(boxes.Count(), 3u);
    EXPECT_STREQ(boxes.Calls()[0].text, qv_get_gui_common_message(QV_CM_EMPTY_BITMAP, 0));
    EXPECT_STREQ(boxes.Calls()[1].text, qv_get_gui_common_message(QV_CM_WRITE_ERROR, 0));
    EXPECT_STREQ(boxes.Calls()[2].text, qv_get_gui_common_message(QV_CM_WRITE_ERROR, 0));
    // Palettes, sections, device bitmaps and compression are not on this platform.
    EXPECT_FALSE(good.Compress(nullptr, true));
    EXPECT_FALSE(good.CreateSection(nullptr));
    EXPECT_FALSE(good.CreateDDB(nullptr));
    EXPECT_FALSE(good.RealizePalette(nullptr, false));
}

TEST(SceneDib, ColourConverterAndFileBitmapHolder) {
    CDither dither;
    // The values follow the full-range formulas, with 128 as neutral colour. For 76, 85, 255, red
    // is 76 + 1.402 * 127, about 254, while green and blue come out near 0.
    struct Case {
        BYTE y, cb, cr;
        BYTE r, g, b;
    } colours[] = {{128, 128, 128, 128, 128, 128}, {76, 85, 255, 254, 0, 0}, {0, 128, 128, 0, 0, 0},
                   {255, 128, 128, 255, 255, 255}, {29, 255, 107, 0, 0, 254}};
    for (const Case &c : colours) {
        SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.cb) << "," << int(c.cr));
        // The smallest 4:2:0 picture: four brightness values share one cb and one cr, and the
        // result is two rows of 6 bytes.
        BYTE y[4] = {c.y, c.y, c.y, c.y}, cb[1] = {c.cb}, cr[1] = {c.cr}, rgb[12] = {};
        ASSERT_TRUE(dither.Yuv420ToRgb24(y, cb, cr, 2, 2, 2, 1, rgb, 6));
        // The last pixel, at 6 + 3 = 9, is checked. The converter writes red first, unlike the
        // rows of CDib, which start with blue.
        EXPECT_NEAR(rgb[9], c.r, 1);
        EXPECT_NEAR(rgb[10], c.g, 1);
        EXPECT_NEAR(rgb[11], c.b, 1);
        BYTE y2[4], cb2[1], cr2[1];
        // Converting back rounds a second time, hence the wider tolerance of 2.
        ASSERT_TRUE(dither.Rgb24ToYuv420(rgb, 2, 2, 6, y2, cb2, cr2, 2, 1));
        EXPECT_NEAR(y2[3], c.y, 2);
        EXPECT_NEAR(cb2[0], c.cb, 2);
        EXPECT_NEAR(cr2[0], c.cr, 2);
        // Both formats pack two pixels into 4 bytes with shared colour; they differ only in
        // whether brightness or colour comes first.
        const BYTE yuy2[4] = {c.y, c.cb, c.y, c.cr}, uyvy[4] = {c.cb, c.y, c.cr, c.y};
        BYTE fromYuy2[6], fromUyvy[6];
        ASSERT_TRUE(dither.Yuy2ToRgb24(yuy2, 2, 1, 4, fromYuy2, 6));
        ASSERT_TRUE(dither.UyvyToRgb24(uyvy, 2, 1, 4, fromUyvy, 6));
        // Must match the first row of the planar result exactly, not just nearly. The length is
        // given because black pixels are zero bytes, which would end a C string.
        EXPECT_EQ(std::string(reinterpret_cast<char *>(fromYuy2), 6), std::string(reinterpret_cast<char *>(rgb), 6));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(fromUyvy), 6), std::string(reinterpret_cast<char *>(rgb), 6));
    }
    BYTE buffer[12] = {};
    EXPECT_FALSE(dither.Yuv420ToRgb24(buffer, buffer, buffer, 3, 2, 3, 1, buffer, 9));  // odd width
    EXPECT_FALSE(dither.Yuy2ToRgb24(nullptr, 2, 1, 4, buffer, 6));

    const std::string path = temp_path("holder.bmp");
    CDib dib(3, 2, 24, true);
    ASSERT_TRUE(dib.Write(path.c_str()));
    CBitmapContainer holder(path.c_str());
    EXPECT_EQ(holder.GetSize(), CSize(3, 2));
    std::FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The text starts with the right two letters and its 16 bytes are longer than the 14-byte file
    // header, so it gets past those checks and fails on what follows.
    std::fputs("BMno bitmap here", f);
    std::fclose(f);
    UiScriptedBoxes boxes;
    try {
        CBitmapContainer broken(path.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const nsWndBitmapException::CWndBitmapException &e) {
        EXPECT_STREQ(e.GetMessage(), qv_get_gui_common_message(QV_CM_BITMAP_HANDLE, 0));
    }
    std::filesystem::remove(path);
    // With the file removed, the constructor reports a different message from the one for a file
    // that is there but unusable, so callers can tell the two apart.
    try {
        CBitmapContainer missing(path.c_str());
        ADD_FAILURE() << "no exception";
    } catch (const nsException::CExceptionEx &e) {
        EXPECT_STREQ(e.what(), qv_get_gui_common_message(QV_CM_BITMAP_FILE, 0));
    }
    // The holder reports through exceptions alone; neither failure may open a message box.
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
