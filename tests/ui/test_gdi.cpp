// Drawing: what the recording DC writes down, and the pixels the real DC draws at
// points inside its figures (pens, hatches, odd-even fills, stretch blits, DIBs,
// raster operations, clipping), also through a window's OnPaint.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "UiTestSupport.h"

namespace {

// Checks drawing in two ways: a recording DC turns each call and the state it used into a line of
// text, and real DCs draw into memory whose pixels are read back. The pixel cases share a white
// bitmap with a memory DC on it and sample points inside and beside each figure. Further cases
// cover region hit tests, a window painting through its OnPaint, icons, and copying a bitmap out
// to rows of bytes.
TEST(RecordingDC, PrimitivesWithTheirState) {
    struct Case {
        const char *what;
        std::function<void(CDC &)> draw;
        std::vector<const char *> expect;
    };
    const POINT tri[] = {{1, 1}, {5, 1}, {5, 5}};
    const Case cases[] = {
        {"hatched polygon over a transparent background",
         [&](CDC &dc) {
             // Pen and brush end with this lambda. The recorded line is finished text by then, so
             // it can be compared later.
             CPen pen(PS_SOLID, 3, RGB(255, 0, 0));
             CBrush hatch(HS_FDIAGONAL, RGB(0, 255, 0));
             dc.SelectObject(&pen);
             dc.SelectObject(&hatch);
             dc.SetBkMode(TRANSPARENT);
             dc.Polygon(tri, 3);
         },
         {"Polygon pen(solid,3,rgb(255,0,0)) brush(hatch 2,rgb(0,255,0),transparent) 1,1 5,1 5,5"}},
        {"stock objects and winding fill",
         [&](CDC &dc) {
             dc.SelectStockObject(NULL_BRUSH);
             dc.SelectStockObject(NULL_PEN);
             dc.Rectangle(0, 0, 10, 10);
             dc.SelectStockObject(BLACK_PEN);
             // The fill mode shows up in the record only when it is winding; the polygon of the
             // first case, in the default mode, has no such word.
             dc.SetPolyFillMode(WINDING);
             dc.Polygon(tri, 3);
         },
         {"Rectangle pen(null,0,rgb(0,0,0)) brush(null) 0,0,10,10",
          "Polygon pen(solid,1,rgb(0,0,0)) brush(null) winding 1,1 5,1 5,5"}},
        {"save and restore",
         [&](CDC &dc) {
             CPen blue(PS_SOLID, 2, RGB(0, 0, 255)), red(PS_SOLID, 1, RGB(255, 0, 0));
             CPen *before = dc.SelectObject(&blue);
             int saved = dc.SaveDC();
             dc.SelectObject(&red);
             dc.SetROP2(R2_MERGEPENNOT);
             dc.MoveTo(0, 0);
             dc.LineTo(3, 4);
             // Brings back the blue pen and drops the raster operation, but the current position
             // stays where the last line ended, so the next line starts at 3,4.
             dc.RestoreDC(saved);
             dc.LineTo(6, 8);
             // The pen returned by the first SelectObject is the DC's initial one: solid, black
             // and 1 wide.
             dc.SelectObject(before);
             dc.LineTo(0, 0);
         },
         {"LineTo pen(solid,1,rgb(255,0,0)) rop 14 0,0 3,4", "LineTo pen(solid,2,rgb(0,0,255)) 3,4 6,8",
          "LineTo pen(solid,1,rgb(0,0,0)) 6,8 0,0"}},
        {"text, fills and blits",
         [&](CDC &dc) {
             dc.SetTextColor(RGB(1, 2, 3));
             // No background was set, so the record shows the defaults, opaque and white.
             dc.TextOut(2, 3, "abc");
             RECT r{0, 0, 4, 4};
             dc.FillSolidRect(&r, RGB(9, 8, 7));
             CBrush glass;
             glass.CreateTranslucentBrush(RGB(255, 0, 0), 128);
             dc.FillRect(&r, &glass);
             CRecordingDC other;
             dc.StretchBlt(0, 0, 20, 10, &other, 1, 2, 10, 5, SRCCOPY);
         },
         {"TextOut 2,3 \"abc\" rgb(1,2,3) opaque rgb(255,255,255)", "FillSolidRect rgb(9,8,7) 0,0,4,4",
          "FillRect brush(solid,rgb(255,0,0),alpha 128) 0,0,4,4", "StretchBlt 0,0,20,10 from 1,2,10,5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CRecordingDC dc;
        c.draw(dc);
        // Both sides are turned into std::string so that the text is compared; const char pointers
        // would compare addresses.
        std::vector<std::string> got;
        for (const CString &line : dc.Ops()) got.emplace_back(line.GetString());
        EXPECT_EQ(got, std::vector<std::string>(c.expect.begin(), c.expect.end()));
    }
    CRecordingDC dc;
    // The width of 28 is 4 x 7: é counts as one character although it takes two bytes in UTF-8.
    EXPECT_EQ(dc.GetTextExtent("abcé"), CSize(28, 13));
}

// A white raster with a memory DC on it.
struct Canvas {
    // Declared before dc and so destroyed after it; the bitmap outlives the DC it is selected
    // into.
    CBitmap bitmap;
    CDC dc;
    explicit Canvas(int w = 64, int h = 64) {
        // A constructor cannot use the ASSERT macros, which return from the function, so a failure
        // here is only noted.
        EXPECT_TRUE(bitmap.CreateRaster(w, h));
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
        RECT all{0, 0, w, h};
        dc.FillSolidRect(&all, RGB(255, 255, 255));
    }
    COLORREF at(int x, int y) const { return dc.GetPixel(x, y); }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

TEST(RealDC, PensThinAndWide) {
    Canvas c;
    CPen wide(PS_SOLID, 3, kRed), thin(PS_SOLID, 1, kBlue);
    c.dc.SelectObject(&wide);
    c.dc.MoveTo(5, 10);
    c.dc.LineTo(50, 10);
    c.dc.SelectObject(&thin);
    c.dc.MoveTo(5, 30);
    c.dc.LineTo(50, 30);
    // A pen 3 wide covers the row of the line and one row on each side: 9, 10 and 11.
    for (int y : {9, 10, 11}) EXPECT_EQ(c.at(20, y), kRed) << y;
    for (int y : {7, 13}) EXPECT_EQ(c.at(20, y), kWhite) << y;
    EXPECT_EQ(c.at(20, 30), kBlue);
    EXPECT_EQ(c.at(20, 29), kWhite);
    EXPECT_EQ(c.at(20, 31), kWhite);
    // Round caps: a wide line reaches past its end point straight out, not at the corners.
    CPen nine(PS_SOLID, 9, kGreen);
    c.dc.SelectObject(&nine);
    c.dc.MoveTo(20, 45);
    c.dc.LineTo(50, 45);
    // The cap is a half circle of radius 4.5 around the end point (50,45). The point (53,45) is 3
    // away and drawn; (53,41) is 3 across and 4 up, a distance of 5, and stays white.
    EXPECT_EQ(c.at(53, 45), kGreen);
    EXPECT_EQ(c.at(53, 41), kWhite);
    EXPECT_EQ(c.at(52, 30), kWhite);  // the thin line ends at its point
}

// Hatch lines: in each 8-row band of a horizontal hatch exactly one row is drawn;
// transparent keeps what was below, opaque paints the background colour.
TEST(RealDC, HatchesOverTransparentAndOpaqueBackgrounds) {
    for (int mode : {TRANSPARENT, OPAQUE}) {
        SCOPED_TRACE(mode == TRANSPARENT ? "transparent" : "opaque");
        Canvas c;
        RECT all{0, 0, 64, 64};
        c.dc.FillSolidRect(&all, kBlue);
        CBrush hatch(HS_HORIZONTAL, kGreen);
        c.dc.SelectObject(&hatch);
        c.dc.SelectStockObject(NULL_PEN);
        c.dc.SetBkMode(mode);
        c.dc.SetBkColor(kWhite);
        // The right and bottom edges of a rectangle are left out, so 65 makes the fill reach the
        // last pixel of the 64-pixel raster.
        c.dc.Rectangle(0, 0, 65, 65);
        int green = 0;
        // Eight rows in sequence hold one hatch line wherever the pattern starts, so the test
        // counts lines and does not expect a certain row.
        for (int y = 16; y < 24; ++y) green += c.at(30, y) == kGreen ? 1 : 0;
        EXPECT_EQ(green, 1);
        // Picks a row without a line: if 16 is drawn, 17 cannot be.
        int gap = c.at(30, 16) == kGreen ? 17 : 16;
        EXPECT_EQ(c.at(30, gap), mode == TRANSPARENT ? kBlue : kWhite);
    }
    // Direction of the diagonal hatches: HS_FDIAGONAL runs downward (\), HS_BDIAGONAL upward (/).
    for (int style : {HS_FDIAGONAL, HS_BDIAGONAL}) {
        SCOPED_TRACE(style);
        Canvas c;
        CBrush hatch(style, kGreen);
        RECT all{0, 0, 64, 64};
        c.dc.FillRect(&all, &hatch);
        // Searches to the right for a hatch line, since the pattern's offset is not assumed; the
        // limit of 40 ends the search if there is none.
        int x = 20, y = 20;
        while (c.at(x, y) != kGreen && x < 40) ++x;
        ASSERT_EQ(c.at(x, y), kGreen);
        // y grows downward, so the downward hatch continues at (x + 1, y + 1) and the upward one
        // at (x + 1, y - 1). The opposite neighbour must stay empty.
        int dy = style == HS_FDIAGONAL ? 1 : -1;
        EXPECT_EQ(c.at(x + 1, y + dy), kGreen);
        EXPECT_NE(c.at(x + 1, y - dy), kGreen);
    }
}

TEST(RealDC, PolygonFillsOddEvenUnlessWinding) {
    // A five-pointed star drawn in one stroke: its centre is covered twice.
    const POINT star[] = {{32, 2}, {50, 60}, {2, 22}, {62, 22}, {14, 60}};
    for (int mode : {ALTERNATE, WINDING}) {
        Canvas c;
        CBrush fill(kRed);
        c.dc.SelectObject(&fill);
        c.dc.SelectStockObject(NULL_PEN);
        c.dc.SetPolyFillMode(mode);
        c.dc.Polygon(star, 5);
        // The outline goes round the centre twice. Two is even, so the alternate mode leaves it
        // white; it is not zero, so winding fills it. A tip is enclosed once and is red in both
        // modes.
        EXPECT_EQ(c.at(32, 34), mode == WINDING ? kRed : kWhite) << mode;
        EXPECT_EQ(c.at(32, 10), kRed);  // inside one point
        EXPECT_EQ(c.at(2, 60), kWhite);
    }
}

TEST(RealDC, StretchBlitNearestWithOutsideInBackground) {
    Canvas source(4, 4);
    for (int y = 0; y < 4; ++y) {
        // The colour holds the pixel's own position, x in red and y in green, so a sampled colour
        // tells which source pixel was taken.
        for (int x = 0; x < 4; ++x) source.dc.SetPixel(x, y, RGB(x * 60, y * 60, 7));
    }
    Canvas dest(16, 16);
    dest.dc.SetBkColor(RGB(255, 0, 255));
    // Doubles the size: destination columns 0 and 1 come from source column 0, column 2 from 1,
    // and column 7 from 3.
    ASSERT_TRUE(dest.dc.StretchBlt(0, 0, 8, 8, &source.dc, 0, 0, 4, 4, SRCCOPY));
    EXPECT_EQ(dest.at(0, 0), RGB(0, 0, 7));
    EXPECT_EQ(dest.at(1, 1), RGB(0, 0, 7));
    EXPECT_EQ(dest.at(2, 0), RGB(60, 0, 7));
    EXPECT_EQ(dest.at(7, 7), RGB(180, 180, 7));
    EXPECT_EQ(dest.at(8, 8), kWhite);  // outside the destination rectangle
    // Source columns -2 and -1 lie outside the raster.
    ASSERT_TRUE(dest.dc.StretchBlt(0, 10, 6, 1, &source.dc, -2, 0, 6, 1, SRCCOPY));
    // The copy is unscaled and starts at source x = -2. Destination columns 0 and 1 get the
    // background colour, and columns 2 to 5 get source columns 0 to 3.
    EXPECT_EQ(dest.at(0, 10), RGB(255, 0, 255));
    EXPECT_EQ(dest.at(1, 10), RGB(255, 0, 255));
    EXPECT_EQ(dest.at(2, 10), RGB(0, 0, 7));
    EXPECT_EQ(dest.at(5, 10), RGB(180, 0, 7));
    // A plain copy.
    ASSERT_TRUE(dest.dc.BitBlt(12, 12, 2, 2, &source.dc, 2, 2, SRCCOPY));
    EXPECT_EQ(dest.at(13, 13), RGB(180, 180, 7));
}

TEST(RealDC, DeviceIndependentBitmapsBgr24AndGrey8) {
    // Rows of 2 pixels, 8 bytes apart; memory row 0 is the bottom row of a bottom-up DIB.
    const BYTE bgr[16] = {0, 0, 255, 0, 255, 0, 0, 0,  // red, green
                          255, 0, 0, 255, 255, 255, 0, 0};  // blue, white
    BITMAPINFO info{};
    // A positive height means bottom-up. Two pixels of three bytes make 6, padded to 8 because DIB
    // rows are multiples of four bytes.
    info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    Canvas c(8, 8);
    EXPECT_EQ(c.dc.StretchDIBits(0, 0, 2, 2, 0, 0, 2, 2, bgr, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.at(0, 0), kBlue);
    EXPECT_EQ(c.at(1, 1), kGreen);
    // A negative destination height flips the rows: memory row 0 on top.
    EXPECT_EQ(c.dc.StretchDIBits(4, 0 + 2 - 1, 2, -2, 0, 0, 2, 2, bgr, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    // A start at y = 1 with height -2 covers rows 1 and 0, so the picture is upside down compared
    // with the one above.
    EXPECT_EQ(c.at(4, 0), kRed);
    EXPECT_EQ(c.at(5, 0), kGreen);
    EXPECT_EQ(c.at(4, 1), kBlue);
    // 8-bit grey through its colour table, stretched 2x.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colors[256];
    } grey{};
    // The negative height means top-down. The colour table has to follow the header directly,
    // which the layout of this struct provides; 256 is the number of its entries.
    grey.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 1, -1, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i) grey.colors[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    const BYTE pixel[4] = {77, 0, 0, 0};
    // The result counts source rows, so one row stretched over two still gives 1.
    EXPECT_EQ(c.dc.StretchDIBits(0, 4, 2, 2, 0, 0, 1, 1, pixel, reinterpret_cast<BITMAPINFO *>(&grey), DIB_RGB_COLORS,
                                 SRCCOPY),
              1);
    EXPECT_EQ(c.at(1, 5), RGB(77, 77, 77));
}

TEST(RealDC, DeviceIndependentBitmapRowsDrawnInTheirMemoryOrder) {
    // 3 x 4 pixels of 24 bits (rows of 12 bytes) and of 32 bits; pixel (x, memory row r) = rgb(10x, 20r, 7).
    BYTE rows24[4 * 12] = {}, rows32[4 * 12] = {};
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 3; ++x) {
            // The same row step serves both formats: 3 x 4 bytes is 12, and 3 x 3 = 9 is padded to
            // 12.
            BYTE *a = rows24 + r * 12 + 3 * x, *b = rows32 + r * 12 + 4 * x;
            a[0] = b[0] = 7, a[1] = b[1] = BYTE(20 * r), a[2] = b[2] = BYTE(10 * x);
        }
    }
    struct Case {
        const char *what;
        int bits, height;  // header height: positive bottom-up, negative top-down
        // With a negative hDest, yDest names the last row covered: 3 with -4 covers rows 3 to 0.
        // In both partial cases ySrc = 1 starts at memory row 1.
        int yDest, hDest, ySrc, hSrc;
        int firstRow;  // memory row shown on destination row 0
        int rowStep;   // +1 or -1 from one destination row to the next
    } cases[] = {
        {"bottom-up flipped", 24, 4, 3, -4, 0, 4, 0, 1},
        {"bottom-up flipped, part", 24, 4, 1, -2, 1, 2, 1, 1},
        {"bottom-up upright", 24, 4, 0, 4, 0, 4, 3, -1},
        {"top-down upright", 24, -4, 0, 4, 0, 4, 0, 1},
        {"top-down upright, part", 24, -4, 0, 3, 1, 3, 1, 1},
        {"32 bits flipped", 32, 4, 3, -4, 0, 4, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, c.height, 1, WORD(c.bits), BI_RGB, 0, 0, 0, 0, 0};
        Canvas canvas(8, 8);
        ASSERT_EQ(canvas.dc.StretchDIBits(2, 2 + c.yDest, 3, c.hDest, 0, c.ySrc, 3, c.hSrc,
                                          c.bits == 24 ? rows24 : rows32, &info, DIB_RGB_COLORS, SRCCOPY),
                  c.hSrc);
        // Walks down the destination and works out the expected memory row. For the upright
        // bottom-up case that is 3, 2, 1, 0.
        for (int k = 0; k < std::abs(c.hDest); ++k)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(canvas.at(2 + x, 2 + k), RGB(BYTE(10 * x), BYTE(20 * (c.firstRow + k * c.rowStep)), 7))
                    << x << "," << k;
        // The pixels left of and below the picture must stay white, which shows that nothing was
        // drawn outside the rectangle.
        EXPECT_EQ(canvas.at(1, 2), kWhite);
        EXPECT_EQ(canvas.at(2, 2 + std::abs(c.hDest)), kWhite);
    }
}

TEST(RealDC, RasterOperationClipAndTranslucency) {
    Canvas c;
    RECT left{0, 0, 32, 64};
    c.dc.FillSolidRect(&left, RGB(0, 0, 0));
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    c.dc.SelectObject(&black);
    c.dc.SetROP2(R2_MERGEPENNOT);  // pen OR (NOT destination)
    c.dc.MoveTo(0, 10);
    c.dc.LineTo(63, 10);
    // The pen is black, so only the inverted destination is left: the black half turns white and
    // the white half black.
    EXPECT_EQ(c.at(10, 10), kWhite);
    EXPECT_EQ(c.at(50, 10), RGB(0, 0, 0));
    c.dc.SetROP2(R2_COPYPEN);

    CRgn clip;
    // The right and bottom bounds are exclusive: column 49 belongs to the region and column 50
    // does not.
    clip.CreateRectRgn(40, 40, 50, 50);
    c.dc.SelectClipRgn(&clip);
    RECT all{0, 0, 64, 64};
    c.dc.FillSolidRect(&all, kGreen);
    EXPECT_EQ(c.at(45, 45), kGreen);
    EXPECT_EQ(c.at(39, 45), kWhite);
    EXPECT_EQ(c.at(50, 45), kWhite);
    // Removes the clip; otherwise the fill from 52 to 60 below would lie wholly outside it and
    // draw nothing.
    c.dc.SelectClipRgn(nullptr);

    CBrush glass;
    glass.CreateTranslucentBrush(kRed, 128);
    RECT part{52, 52, 60, 60};
    c.dc.FillRect(&part, &glass);
    COLORREF mixed = c.at(55, 55);
    EXPECT_EQ(GetRValue(mixed), 255);
    // Half-transparent red over white leaves 255 x 127 / 255 = 127 of green and blue. The margin
    // of 2 allows for rounding.
    EXPECT_NEAR(GetGValue(mixed), 127, 2);
    EXPECT_NEAR(GetBValue(mixed), 127, 2);
}

// Every alpha over a spread of colours and spans of 0..40 pixels at unaligned
// starts: each channel is x = s * a + d * (255 - a), then (x + 128 + (x >> 8)) >> 8;
// the pixels beside the span stay as they were.
TEST(RealDC, TranslucentFillMatchesTheBlendPerPixel) {
    // Four spans for each of 256 alpha values, each on a row of its own, so no fill lies over an
    // earlier one.
    constexpr int kWidth = 48, kSpans = 4, kRows = 256 * kSpans;
    Canvas c(kWidth, kRows);
    uint32_t seed = 7;
    const int edges[] = {0, 1, 127, 128, 254, 255};
    auto channel = [&seed, &edges] {
        // A fixed seed and unsigned arithmetic that wraps give the same colours on each run, so a
        // failure can be repeated.
        seed = seed * 1103515245u + 12345u;
        int pick = static_cast<int>((seed >> 16) % 12);
        // Picks 0 to 5 out of 12 take an edge value, so about half of the channels lie at or near
        // a limit of the range or its middle.
        return pick < 6 ? edges[pick] : static_cast<int>((seed >> 8) & 0xFF);
    };
    auto colour = [&channel] {
        // Red and green are drawn in separate steps because C++ does not fix the order in which
        // function arguments are evaluated.
        int r = channel(), g = channel();
        return RGB(r, g, channel());
    };
    auto mix = [](int s, int d, int a) {
        int x = s * a + d * (255 - a);
        // Divides by 255 with rounding and without a division. For s = 255, d = 0, a = 128: x is
        // 32640, and (32640 + 128 + 127) >> 8 gives 128.
        return (x + 128 + (x >> 8)) >> 8;
    };
    // Keeps the ground as it was set, since the fills overwrite the canvas.
    std::vector<COLORREF> below(static_cast<size_t>(kWidth) * kRows);
    for (int y = 0, i = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x, ++i) c.dc.SetPixel(x, y, below[static_cast<size_t>(i)] = colour());
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int k = 0; k < kSpans; ++k) {
            // Length is at most 40 and start at most 7, so a span ends before the row of 48 does.
            // For alpha 100 and k = 2 the row is 402, the length 228 % 41 = 23 and the start 502 %
            // 8 = 6.
            int y = alpha * kSpans + k, length = (alpha + 64 * k) % 41, start = (5 * alpha + k) % 8;
            COLORREF fill = colour();
            CBrush glass;
            glass.CreateTranslucentBrush(fill, static_cast<BYTE>(alpha));
            RECT span{start, y, start + length, y + 1};
            c.dc.FillRect(&span, &glass);
            for (int x = 0; x < kWidth; ++x) {
                COLORREF d = below[static_cast<size_t>(y * kWidth + x)], want = d;
                // With length 0 no x passes this test, and the whole row must be unchanged.
                if (x >= start && x < start + length)
                    want = RGB(mix(GetRValue(fill), GetRValue(d), alpha), mix(GetGValue(fill), GetGValue(d), alpha),
                               mix(GetBValue(fill), GetBValue(d), alpha));
                ASSERT_EQ(c.at(x, y), want) << "alpha " << alpha << " length " << length << " x " << x;
            }
        }
    }
}

TEST(Regions, HitTestsOfEllipsesAndPolygons) {
    CRgn handle;
    handle.CreateEllipticRgn(100 - 6, 50 - 6, 100 + 6, 50 + 6);
    EXPECT_TRUE(handle.PtInRegion(100, 50));
    EXPECT_TRUE(handle.PtInRegion(105, 50));
    EXPECT_FALSE(handle.PtInRegion(107, 50));
    // The circle has radius 6 around (100,50). This point lies inside its bounding box but about
    // 7.07 from the centre.
    EXPECT_FALSE(handle.PtInRegion(105, 55));
    const POINT square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    CRgn poly;
    poly.CreatePolygonRgn(square, 4, ALTERNATE);
    EXPECT_TRUE(poly.PtInRegion(5, 5));
    EXPECT_FALSE(poly.PtInRegion(15, 5));
    CRect box;
    poly.GetRgnBox(&box);
    EXPECT_EQ(box, CRect(0, 0, 10, 10));
    CRgn both;
    // CombineRgn needs a target region that already exists, and an empty one is enough.
    both.CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(both.CombineRgn(&handle, &poly, RGN_OR), COMPLEXREGION);
    EXPECT_TRUE(both.PtInRegion(5, 5) && both.PtInRegion(100, 50));
}

// A view that paints through CPaintDC, as the picture views do.
class View : public CStatic {
public:
    int paints = 0;
    void OnPaint() override {
        ++paints;
        CPaintDC dc(this);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(&r, kRed);
        CPen pen(PS_SOLID, 3, kBlue);
        dc.SelectObject(&pen);
        // Without a brush only the outline is drawn, so the inside of the rectangle keeps the red
        // ground.
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(10, 10, 30, 30);
    }
};

TEST(RealDC, WindowPaintsThroughItsHandler) {
    UiNoteDialog dialog;
    ASSERT_TRUE(dialog.Create(uiTestSampleTemplate()));
    View view;
    // Puts the View object in place of the control made by the layout table, so that painting
    // reaches its OnPaint.
    ASSERT_TRUE(view.SubclassDlgItem(IDC_T_PICTURE, &dialog));
    view.MoveWindow(0, 0, 64, 48);
    dialog.ShowWindow(SW_SHOW);
    // Painting happens while events are handled, so the pixels are read only after some pumping.
    UiPumpFor(30);
    EXPECT_EQ(UiWindowPixel(&view, 3, 3), kRed);
    EXPECT_EQ(UiWindowPixel(&view, 10, 20), kBlue);
    EXPECT_EQ(UiWindowPixel(&view, 20, 20), kRed);
    EXPECT_GT(view.paints, 0);
    // An icon drawn with the DC, then drawn into a raster.
    HICON icon = UiCreateIcon(16, 16, [](CDC &dc) {
        // Only the middle 8 x 8 pixels are painted; the rest of the icon stays transparent and
        // shows the canvas behind it.
        RECT r{4, 4, 12, 12};
        dc.FillSolidRect(&r, kGreen);
    });
    ASSERT_NE(icon, nullptr);
    Canvas c(32, 32);
    c.dc.DrawIcon(0, 0, icon);
    EXPECT_EQ(c.at(8, 8), kGreen);
    EXPECT_EQ(c.at(1, 1), kWhite);  // transparent ground
    UiRegisterIcon(252, icon);
    EXPECT_EQ(UiLoadIcon(252), icon);
    EXPECT_NE(UiLoadIcon(IDI_WARNING), nullptr);
    EXPECT_EQ(UiLoadIcon(4711), nullptr);
    // A registered icon lives with the process; one made and not registered can be freed.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_EQ(UiLoadIcon(252), icon);
    // A null paint function still gives an icon that can be freed, while a null handle is refused
    // on the next line.
    EXPECT_TRUE(DestroyIcon(UiCreateIcon(8, 8, nullptr)));
    EXPECT_FALSE(DestroyIcon(nullptr));
}

TEST(RealDC, BitmapCopyToBgrRows) {
    Canvas c(3, 2);
    c.dc.SetPixel(2, 1, RGB(10, 20, 30));
    BYTE rows[2 * 12] = {};
    ASSERT_TRUE(c.bitmap.CopyToBgr24(rows, 3, 2, 12));
    // Pixel (2,1) is at one row of 12 bytes plus two pixels of 3 bytes. Its bytes come out as
    // blue, green, red: 30, 20, 10.
    EXPECT_EQ(rows[12 + 6], 30);
    EXPECT_EQ(rows[12 + 7], 20);
    EXPECT_EQ(rows[12 + 8], 10);
    // A width of 4 does not match the bitmap's 3, so the copy is refused.
    EXPECT_FALSE(c.bitmap.CopyToBgr24(rows, 4, 2, 12));
}

}  // namespace
