// Drawing into images: font, text, rectangles, crosses, lines, trajectories, ellipses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>

#include "ImageTestSupport.h"
#include "LogCapture.h"
#include "domain/ImageDraw.h"

using imgtest::Image;

namespace {

// Pixels of a grey image that differ from 0.
std::set<std::pair<int, int>> marked(QV_Image *img) {
    // Only the first byte of a pixel is tested, so a draw whose first colour component is 0 would
    // leave no mark here. The pairs are (x, y) and sort by column first.
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < img->size.height; ++y)
        for (int x = 0; x < img->size.width; ++x)
            if (*qv_image_pixel(img, x, y) != 0) out.insert({x, y});
    return out;
}

// Gives marked() its zero background. Call it again before each draw that is judged alone, or the
// earlier pixels stay in the set.
void blank(Image &img, int width, int height) {
    img.reset(width, height, QV_COLOR_MODEL_GREY);
    qv_image_set_to_grey_const(&img, 0);
}

// Floods from the start over marked pixels, stepping to the eight neighbours, and reports whether
// the end was reached. The start itself is not looked up in points, so from == to gives true even
// on an empty set.
bool eight_connected(const std::set<std::pair<int, int>> &points, std::pair<int, int> from, std::pair<int, int> to) {
    std::set<std::pair<int, int>> seen = {from};
    std::vector<std::pair<int, int>> todo = {from};
    while (!todo.empty()) {
        auto p = todo.back();
        todo.pop_back();
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                std::pair<int, int> q = {p.first + dx, p.second + dy};
                // The lookup in points comes first, so unmarked neighbours never enter seen. The
                // insert succeeds once per pixel, which keeps the walk from going round a closed
                // curve for ever.
                if (points.count(q) && seen.insert(q).second) todo.push_back(q);
            }
    }
    return seen.count(to) > 0;
}

}  // namespace

TEST(ImageDraw, FontCoversPrintableAscii) {
    for (int ch = 32; ch <= 126; ++ch) {
        const unsigned char *glyph = qv_font_glyph(ch);
        ASSERT_NE(glyph, nullptr) << ch;
        const int width = qv_font_glyph_width(ch);
        EXPECT_GT(width, 0);
        EXPECT_LE(width, QV_FONT_GLYPH_WIDTH);
        int bits = 0;
        for (int row = 0; row < QV_FONT_GLYPH_HEIGHT; ++row) {
            // A glyph row is two bytes, high byte first, with the leftmost column in bit 15. For a
            // width of 10, 0xFFFF >> 10 is 0x003F, so the six lowest bits must be clear.
            const unsigned v = (glyph[2 * row] << 8) | glyph[2 * row + 1];
            EXPECT_EQ(v & (0xFFFFu >> width), 0u) << "glyph " << ch << " passes its width";
            bits += __builtin_popcount(v);
        }
        // Works both ways: the space must be empty, and every other printable character must have
        // at least one bit set.
        EXPECT_EQ(bits == 0, ch == ' ') << ch;
    }
    EXPECT_EQ(qv_font_glyph(31), nullptr);
    EXPECT_EQ(qv_font_glyph(127), nullptr);
}

TEST(ImageDraw, CharactersLandWhereTheirGlyphSays) {
    Image img;
    blank(img, 40, 20);
    ASSERT_EQ(qv_image_draw_char(&img, 'A', 3, 2, 255, 0, 0, 0, 0), QV_OK);
    const unsigned char *glyph = qv_font_glyph('A');
    std::set<std::pair<int, int>> expected;
    for (int row = 0; row < QV_FONT_GLYPH_HEIGHT; ++row)
        for (int col = 0; col < QV_FONT_GLYPH_WIDTH; ++col)
            if (((glyph[2 * row] << 8) | glyph[2 * row + 1]) & (0x8000 >> col)) expected.insert({3 + col, 2 + row});
    EXPECT_EQ(marked(&img), expected);
    // The set starts with the topmost pixel of the leftmost marked column. Its value 255 shows
    // that a grey image takes the first of the three colour components.
    EXPECT_EQ(*qv_image_pixel(&img, expected.begin()->first, expected.begin()->second), 255);

    // The bounds are strict: a glyph whose x + width equals 40 is already refused. A limit of 0
    // adds no bound of its own, as the accepted draw above passes 0 for both.
    struct Refusal {
        int ch, x, y, xLimit, yLimit;
    } refused[] = {
        {'A', -1, 0, 0, 0},                              // left of the image
        {'A', 40 - qv_font_glyph_width('A'), 0, 0, 0},  // reaches the right edge
        {'A', 0, 6, 0, 0},                               // reaches the bottom
        {'A', 0, 0, qv_font_glyph_width('A'), 0},        // reaches xLimit
        {'A', 0, 0, 0, 14},                              // reaches yLimit
        {200, 0, 0, 0, 0},                               // no glyph
    };
    // The image is cleared for every case, so a refusal that had already drawn part of the glyph
    // would show up.
    for (const Refusal &r : refused) {
        blank(img, 40, 20);
        EXPECT_EQ(qv_image_draw_char(&img, r.ch, r.x, r.y, 9, 9, 9, r.xLimit, r.yLimit), QV_BAD_PARAMETER) << r.x << "," << r.y;
        EXPECT_TRUE(marked(&img).empty());
    }
    EXPECT_EQ(qv_image_draw_char(&img, '\n', 0, 0, 9, 9, 9, 0, 0), QV_OK);  // control characters draw nothing
    EXPECT_TRUE(marked(&img).empty());
}

TEST(ImageDraw, StringsAdvanceAndStopAtTheFirstRefusal) {
    Image img;
    blank(img, 30, 16);
    ASSERT_EQ(qv_image_draw_string(&img, "i", 0, 0, 1, 1, 1, 0, 0), QV_OK);
    const auto one = marked(&img);
    ASSERT_FALSE(one.empty());
    // Glyph i is followed at x + width + 1; in 30 columns the fourth would reach the edge.
    const int advance = qv_font_glyph_width('i') + 1;
    // These two guards tie the test to the font: they hold for a width of 7 to 9. With 7 the
    // advance is 8, so the third glyph starts at 16 and ends before 23, while the fourth would
    // start at 24 and reach 31.
    ASSERT_GE(3 * advance + qv_font_glyph_width('i'), 30);
    ASSERT_LT(2 * advance + qv_font_glyph_width('i'), 30);
    std::set<std::pair<int, int>> three;
    for (const auto &p : one)
        for (int k = 0; k < 3; ++k) three.insert({p.first + k * advance, p.second});
    blank(img, 30, 16);
    // The error does not undo what was drawn: the three glyphs that fitted stay in the image.
    EXPECT_EQ(qv_image_draw_string(&img, "iiiiii", 0, 0, 1, 1, 1, 0, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(marked(&img), three);
    blank(img, 30, 16);
    EXPECT_EQ(qv_image_draw_string(&img, "iii", 0, 0, 1, 1, 1, 0, 0), QV_OK);
    EXPECT_EQ(marked(&img), three);
}

TEST(ImageDraw, RectanglesAndColourOrder) {
    Image bgr(10, 8, QV_COLOR_MODEL_BGR);
    qv_image_set_to_color_const(&bgr, 0, 0, 0);
    ASSERT_EQ(qv_image_fill_rect(&bgr, 5, 4, 2, 1, 10, 20, 30), QV_OK);  // corners in any order
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 1 && y <= 4;
            // The colour is passed as red, green, blue, but the bytes in memory follow the image's
            // model, so BGR holds 30, 20, 10.
            const unsigned char expect[3] = {static_cast<unsigned char>(inside ? 30 : 0),
                                             static_cast<unsigned char>(inside ? 20 : 0),
                                             static_cast<unsigned char>(inside ? 10 : 0)};
            ASSERT_EQ(memcmp(qv_image_pixel(&bgr, x, y), expect, 3), 0) << x << "," << y;
        }
    // Column 10 is one past the last. Rectangles that leave the image are refused as a whole,
    // where crosses and lines are clipped.
    EXPECT_EQ(qv_image_fill_rect(&bgr, 0, 0, 10, 3, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_draw_rect(&bgr, -1, 0, 3, 3, 1, 1, 1), QV_BAD_PARAMETER);

    Image grey;
    blank(grey, 12, 12);
    // The outline is two pixels thick and grows inwards: columns 1 to 10 and rows 1 to 8 are
    // covered, which leaves columns 3 to 8 and rows 3 to 6 untouched.
    ASSERT_EQ(qv_image_draw_rect(&grey, 1, 1, 10, 8, 7, 0, 0), QV_OK);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool inRect = x >= 1 && x <= 10 && y >= 1 && y <= 8;
            const bool inInterior = x >= 3 && x <= 8 && y >= 3 && y <= 6;
            EXPECT_EQ(*qv_image_pixel(&grey, x, y), inRect && !inInterior ? 7 : 0) << x << "," << y;
        }
}

TEST(ImageDraw, CrossesAreClippedToTheImage) {
    Image img;
    blank(img, 8, 8);
    // Each of the four arms is two pixels long, so an unclipped cross has 1 + 4 * 2 = 9 pixels.
    ASSERT_EQ(qv_image_draw_cross(&img, 4, 4, 1, 0, 0), QV_OK);
    EXPECT_EQ(marked(&img).size(), 9u);
    blank(img, 8, 8);
    ASSERT_EQ(qv_image_draw_cross(&img, 0, 0, 1, 0, 0), QV_OK);
    EXPECT_EQ(marked(&img), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {0, 2}}));
    blank(img, 8, 8);
    // The centre may lie outside. From x = 9 the left arm covers 8 and 7, and only 7 is in the
    // image; from x = -3 the right arm ends at -1 and nothing shows.
    ASSERT_EQ(qv_image_draw_cross(&img, 9, 4, 1, 0, 0), QV_OK);
    EXPECT_EQ(marked(&img), (std::set<std::pair<int, int>>{{7, 4}}));
    blank(img, 8, 8);
    ASSERT_EQ(qv_image_draw_cross(&img, -3, 4, 1, 0, 0), QV_OK);
    EXPECT_TRUE(marked(&img).empty());
}

TEST(ImageDraw, LinesAreClippedBeforeTheyAreWalked) {
    Image img;
    blank(img, 20, 10);
    ASSERT_EQ(qv_image_draw_line(&img, 2, 1, 17, 8, 5, 0, 0), QV_OK);
    auto points = marked(&img);
    EXPECT_EQ(points.size(), 16u);  // one pixel per column of the longer axis
    EXPECT_TRUE(points.count({2, 1}) && points.count({17, 8}));
    EXPECT_TRUE(eight_connected(points, {2, 1}, {17, 8}));

    // Far-away ends: only the visible part is walked (this would take seconds otherwise).
    blank(img, 20, 10);
    // The ends are 4,000,000,000 columns apart, more than a 32-bit int holds, so the clipping has
    // to work with wider numbers.
    ASSERT_EQ(qv_image_draw_line(&img, -2000000000, 5, 2000000000, 5, 5, 0, 0), QV_OK);
    points = marked(&img);
    EXPECT_EQ(points.size(), 20u);
    for (const auto &p : points) EXPECT_EQ(p.second, 5);
    blank(img, 20, 10);
    // This line crosses all the rows of the image, but its x stays between -50 and -10. Being
    // fully outside is a success with nothing drawn.
    ASSERT_EQ(qv_image_draw_line(&img, -50, -50, -10, 100, 5, 0, 0), QV_OK);
    EXPECT_TRUE(marked(&img).empty());

    const int xs[] = {1, 10, 10, 1};
    const int ys[] = {1, 1, 8, 8};
    blank(img, 20, 10);
    ASSERT_EQ(qv_image_draw_trajectory(&img, xs, ys, 4, 3, 0, 0), QV_OK);
    points = marked(&img);
    // Shared corners count once: 10 pixels along the top, 7 more down the right side and 9 more
    // along the bottom. The path is not closed; a side back to (1, 1) would add six more.
    EXPECT_EQ(points.size(), 10u + 7u + 9u);
    EXPECT_TRUE(eight_connected(points, {1, 1}, {1, 8}));

    LogCapture log;
    EXPECT_EQ(qv_image_draw_trajectory(&img, nullptr, ys, 4, 3, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("NULL parameter in qv_image_draw_trajectory"));
    EXPECT_EQ(qv_image_draw_line(nullptr, 0, 0, 1, 1, 3, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("NULL parameter in qv_image_draw_line"));
}

TEST(ImageDraw, EllipseOutlineIsClosedAndOnTheCurve) {
    Image img;
    blank(img, 40, 40);
    const double radius = 12.0;
    // The fields are the centre and then the coefficients of dx * dx, the mixed term and dy * dy
    // in a form equal to 1 on the curve. Equal outer coefficients of 1/144 and no mixed term give
    // a circle of radius 12.
    const QV_Ellipse circle = {20, 19, 1.0 / (radius * radius), 0.0, 1.0 / (radius * radius)};
    ASSERT_EQ(draw_ellipse(&circle, &img, 9, 0, 0), QV_OK);
    const auto points = marked(&img);
    ASSERT_FALSE(points.empty());
    for (const auto &p : points) {
        const double d = std::hypot(p.first - 20.0, p.second - 19.0);
        EXPECT_NEAR(d, radius, 1.0) << p.first << "," << p.second;
    }
    // Every row the circle spans has its two sides; the outline is one closed curve.
    for (int y = 8; y <= 30; ++y) {
        // The left side is computed from the circle equation. For y = 8, dy is -11 and sqrt(144 -
        // 121) rounds to 5, so column 15 must be marked.
        EXPECT_TRUE(points.count({20 - static_cast<int>(std::round(std::sqrt(radius * radius - (y - 19.0) * (y - 19.0)))), y}))
            << y;
    }
    EXPECT_TRUE(eight_connected(points, {8, 19}, {32, 19}));
    EXPECT_TRUE(eight_connected(points, {20, 7}, {20, 31}));

    // A tilted ellipse around a centre far outside, and a degenerate one: nothing to draw, no long walk.
    blank(img, 40, 40);
    const QV_Ellipse far = {20, -2000000000, 0.01, 0.005, 0.02};
    ASSERT_EQ(draw_ellipse(&far, &img, 9, 0, 0), QV_OK);
    // A coefficient of 1e-16 stands for a half-width of 100 million columns. The call succeeds and
    // marks nothing, although the centre lies in the image.
    const QV_Ellipse flat = {20, 20, 1e-16, 0.0, 1.0};
    ASSERT_EQ(draw_ellipse(&flat, &img, 9, 0, 0), QV_OK);
    EXPECT_TRUE(marked(&img).empty());
    // Partly outside: clipped.
    const QV_Ellipse edge = {0, 0, 1.0 / 100.0, 0.0, 1.0 / 100.0};
    ASSERT_EQ(draw_ellipse(&edge, &img, 9, 0, 0), QV_OK);
    EXPECT_FALSE(marked(&img).empty());

    LogCapture log;
    EXPECT_EQ(draw_ellipse(nullptr, &img, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("NULL parameter in draw_ellipse"));
}

TEST(ImageDraw, RefusesPlanarAndWideImagesAndForgetsJpegs) {
    LogCapture log;
    Image planar(8, 8, QV_COLOR_MODEL_YUV420);
    EXPECT_EQ(qv_image_fill_rect(&planar, 0, 0, 1, 1, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_image_draw_line(&planar, 0, 0, 1, 1, 1, 1, 1), QV_BAD_PARAMETER);
    Image four;
    QV_ImageSize size;
    qv_image_size_init(&size, 4, 4, 4);
    ASSERT_EQ(qv_image_init_real(&four, &size, 0, nullptr, 0), QV_OK);
    EXPECT_EQ(qv_image_draw_cross(&four, 1, 1, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("xStride too large"));

    Image rgb(8, 8, QV_COLOR_MODEL_RGB);
    QV_JpegImage *jpeg = nullptr;
    ASSERT_EQ(qv_image_alloc_jpeg(&rgb, 8, 1, &jpeg), QV_OK);
    // A non-zero bytes marks the record as filled. Drawing must set it back to 0, because the
    // stored JPEG no longer matches the pixels.
    jpeg->bytes = 8;
    const unsigned char colour[3] = {1, 2, 3};
    // The ends 10 and -3 are in reverse order and lie beyond both edges, so the span must be
    // ordered and clipped to columns 0 to 7.
    ASSERT_EQ(qv_image_draw_span(&rgb, 10, -3, 2, colour, 3, 8), QV_OK);
    EXPECT_EQ(jpeg->bytes, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(memcmp(qv_image_pixel(&rgb, x, 2), colour, 3), 0);

    unsigned char bytes[3];
    qv_image_draw_colour_bytes(bytes, QV_COLOR_MODEL_BGR, 1, 2, 3);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);
    qv_image_draw_colour_bytes(bytes, QV_COLOR_MODEL_RGB, 1, 2, 3);
    EXPECT_EQ(bytes[0], 1);
}
