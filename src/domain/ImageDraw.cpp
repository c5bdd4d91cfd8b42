// Raster drawing into packed images, with our own plain bitmap font.
#include "domain/ImageDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// ---- Font ----
// Each glyph is drawn on a 5x7 grid (bit 4 leftmost) and doubled into the 16x14 cell, its used
// columns moved to the left edge.

constexpr int kGlyphCount = QV_FONT_LAST_CHAR - QV_FONT_FIRST_CHAR + 1;
// Each glyph row takes 16 bits, stored as two bytes.
constexpr int kGlyphBytes = QV_FONT_GLYPH_HEIGHT * 2;
// A blank glyph has no used columns to measure, so it gets this width instead.
constexpr int kSpaceWidth = 6;

// Glyphs are found by character code minus QV_FONT_FIRST_CHAR, so the entries must stay in code
// order without gaps. Only the low five bits of each byte are read.
constexpr unsigned char kGrid[kGlyphCount][7] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // ' '
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04},  // '!'
    {0x0a, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00},  // '"'
    {0x0a, 0x0a, 0x1f, 0x0a, 0x1f, 0x0a, 0x0a},  // '#'
    {0x04, 0x0f, 0x14, 0x0e, 0x05, 0x1e, 0x04},  // '$'
    {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03},  // '%'
    {0x0c, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0d},  // '&'
    {0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // "'"
    {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02},  // '('
    {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08},  // ')'
    {0x00, 0x04, 0x15, 0x0e, 0x15, 0x04, 0x00},  // '*'
    {0x00, 0x04, 0x04, 0x1f, 0x04, 0x04, 0x00},  // '+'
    {0x00, 0x00, 0x00, 0x00, 0x0c, 0x04, 0x08},  // ','
    {0x00, 0x00, 0x00, 0x1f, 0x00, 0x00, 0x00},  // '-'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x0c, 0x0c},  // '.'
    {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00},  // '/'
    {0x0e, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0e},  // '0'
    {0x04, 0x0c, 0x04, 0x04, 0x04, 0x04, 0x0e},  // '1'
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1f},  // '2'
    {0x1f, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0e},  // '3'
    {0x02, 0x06, 0x0a, 0x12, 0x1f, 0x02, 0x02},  // '4'
    {0x1f, 0x10, 0x1e, 0x01, 0x01, 0x11, 0x0e},  // '5'
    {0x06, 0x08, 0x10, 0x1e, 0x11, 0x11, 0x0e},  // '6'
    {0x1f, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // '7'
    {0x0e, 0x11, 0x11, 0x0e, 0x11, 0x11, 0x0e},  // '8'
    {0x0e, 0x11, 0x11, 0x0f, 0x01, 0x02, 0x0c},  // '9'
    {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x0c, 0x00},  // ':'
    {0x00, 0x0c, 0x0c, 0x00, 0x0c, 0x04, 0x08},  // ';'
    {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02},  // '<'
    {0x00, 0x00, 0x1f, 0x00, 0x1f, 0x00, 0x00},  // '='
    {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08},  // '>'
    {0x0e, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04},  // '?'
    {0x0e, 0x11, 0x01, 0x0d, 0x15, 0x15, 0x0e},  // '@'
    {0x0e, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11},  // 'A'
    {0x1e, 0x11, 0x11, 0x1e, 0x11, 0x11, 0x1e},  // 'B'
    {0x0e, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0e},  // 'C'
    {0x1c, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1c},  // 'D'
    {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x1f},  // 'E'
    {0x1f, 0x10, 0x10, 0x1e, 0x10, 0x10, 0x10},  // 'F'
    {0x0e, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0f},  // 'G'
    {0x11, 0x11, 0x11, 0x1f, 0x11, 0x11, 0x11},  // 'H'
    {0x0e, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e},  // 'I'
    {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0c},  // 'J'
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11},  // 'K'
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1f},  // 'L'
    {0x11, 0x1b, 0x15, 0x15, 0x11, 0x11, 0x11},  // 'M'
    {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // 'N'
    {0x0e, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e},  // 'O'
    {0x1e, 0x11, 0x11, 0x1e, 0x10, 0x10, 0x10},  // 'P'
    {0x0e, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0d},  // 'Q'
    {0x1e, 0x11, 0x11, 0x1e, 0x14, 0x12, 0x11},  // 'R'
    {0x0f, 0x10, 0x10, 0x0e, 0x01, 0x01, 0x1e},  // 'S'
    {0x1f, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // 'T'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0e},  // 'U'
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x0a, 0x04},  // 'V'
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0a},  // 'W'
    {0x11, 0x11, 0x0a, 0x04, 0x0a, 0x11, 0x11},  // 'X'
    {0x11, 0x11, 0x11, 0x0a, 0x04, 0x04, 0x04},  // 'Y'
    {0x1f, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1f},  // 'Z'
    {0x0e, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0e},  // '['
    {0x00, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00},  // '\\'
    {0x0e, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0e},  // ']'
    {0x04, 0x0a, 0x11, 0x00, 0x00, 0x00, 0x00},  // '^'
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1f},  // '_'
    {0x08, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00},  // '`'
    {0x00, 0x00, 0x0e, 0x01, 0x0f, 0x11, 0x0f},  // 'a'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x1e},  // 'b'
    {0x00, 0x00, 0x0e, 0x10, 0x10, 0x11, 0x0e},  // 'c'
    {0x01, 0x01, 0x0d, 0x13, 0x11, 0x11, 0x0f},  // 'd'
    {0x00, 0x00, 0x0e, 0x11, 0x1f, 0x10, 0x0e},  // 'e'
    {0x06, 0x09, 0x08, 0x1c, 0x08, 0x08, 0x08},  // 'f'
    {0x00, 0x0f, 0x11, 0x11, 0x0f, 0x01, 0x0e},  // 'g'
    {0x10, 0x10, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'h'
    {0x04, 0x00, 0x0c, 0x04, 0x04, 0x04, 0x0e},  // 'i'
    {0x02, 0x00, 0x06, 0x02, 0x02, 0x12, 0x0c},  // 'j'
    {0x10, 0x10, 0x12, 0x14, 0x18, 0x14, 0x12},  // 'k'
    {0x0c, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0e},  // 'l'
    {0x00, 0x00, 0x1a, 0x15, 0x15, 0x11, 0x11},  // 'm'
    {0x00, 0x00, 0x16, 0x19, 0x11, 0x11, 0x11},  // 'n'
    {0x00, 0x00, 0x0e, 0x11, 0x11, 0x11, 0x0e},  // 'o'
    {0x00, 0x00, 0x1e, 0x11, 0x1e, 0x10, 0x10},  // 'p'
    {0x00, 0x00, 0x0d, 0x13, 0x0f, 0x01, 0x01},  // 'q'
    {0x00, 0x00, 0x16, 0x19, 0x10, 0x10, 0x10},  // 'r'
    {0x00, 0x00, 0x0e, 0x10, 0x0e, 0x01, 0x1e},  // 's'
    {0x08, 0x08, 0x1c, 0x08, 0x08, 0x09, 0x06},  // 't'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x13, 0x0d},  // 'u'
    {0x00, 0x00, 0x11, 0x11, 0x11, 0x0a, 0x04},  // 'v'
    {0x00, 0x00, 0x11, 0x11, 0x15, 0x15, 0x0a},  // 'w'
    {0x00, 0x00, 0x11, 0x0a, 0x04, 0x0a, 0x11},  // 'x'
    {0x00, 0x00, 0x11, 0x11, 0x0f, 0x01, 0x0e},  // 'y'
    {0x00, 0x00, 0x1f, 0x02, 0x04, 0x08, 0x1f},  // 'z'
    {0x02, 0x04, 0x04, 0x08, 0x04, 0x04, 0x02},  // '{'
    {0x04, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // '|'
    {0x08, 0x04, 0x04, 0x02, 0x04, 0x04, 0x08},  // '}'
    {0x00, 0x00, 0x08, 0x15, 0x02, 0x00, 0x00},  // '~'
};

// The expanded font: per glyph, two bytes for each row with the high byte first, and the width
// that text layout advances by.
struct Font {
    unsigned char glyphs[kGlyphCount][kGlyphBytes];
    int widths[kGlyphCount];
};

// Runs at compile time, so no start-up code or lock is needed before the first character is drawn.
// The zeroed Font leaves blank glyphs with empty rows.
constexpr Font build_font() {
    Font font{};
    for (int g = 0; g < kGlyphCount; ++g) {
        // Both start outside the columns 0 to 4, so the first set bit replaces them, and right
        // stays -1 for a glyph without any.
        int left = 5;
        int right = -1;
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (kGrid[g][row] & (0x10 >> col)) {
                    left = std::min(left, col);
                    right = std::max(right, col);
                }
        if (right < 0) {
            font.widths[g] = kSpaceWidth;
            continue;
        }
        // Two pixels per used column plus one blank one. Columns 1 to 3 give 2 * 3 + 1 = 7; a
        // glyph using all five gives 11.
        font.widths[g] = 2 * (right - left + 1) + 1;
        // Halving x and y repeats each grid dot in a 2 by 2 block, and adding left drops the empty
        // columns before the glyph. With left = 1, x = 0 and 1 both read grid column 1 and set the
        // two highest bits.
        for (int y = 0; y < QV_FONT_GLYPH_HEIGHT; ++y) {
            unsigned bits = 0;
            for (int x = 0; x < 2 * (right - left + 1); ++x)
                if (kGrid[g][y / 2] & (0x10 >> (left + x / 2))) bits |= 0x8000u >> x;
            // The high byte goes first; qv_image_draw_char puts the pair together in the same
            // order.
            font.glyphs[g][2 * y] = static_cast<unsigned char>(bits >> 8);
            font.glyphs[g][2 * y + 1] = static_cast<unsigned char>(bits & 0xFF);
        }
    }
    return font;
}

// A constant with static lifetime, so the pointers given out by qv_font_glyph stay valid for the
// whole run.
constexpr Font kFont = build_font();

// ---- Pixels ----

// The drawing target: checked once, then written pixel by pixel.
struct Canvas {
    // Borrowed: a canvas lives only for one drawing call.
    QV_Image *img;
    // In the byte order of the image's colour model, so put can copy without looking at the model.
    unsigned char colour[3];
    int nchannels;

    // Does no bounds check. Callers must have clipped or tested the position, or the write lands
    // outside the pixel block.
    void put(int x, int y) const {
        unsigned char *p = img->data + static_cast<ptrdiff_t>(y) * img->size.stride + static_cast<ptrdiff_t>(x) * nchannels;
        for (int c = 0; c < nchannels; ++c) p[c] = colour[c];
    }
    // Takes 64-bit coordinates so that a centre plus an offset can be tested before it is narrowed
    // to int.
    void put_clipped(int64_t x, int64_t y) const {
        if (x >= 0 && y >= 0 && x < img->size.width && y < img->size.height) put(static_cast<int>(x), static_cast<int>(y));
    }
    bool inside(int64_t x, int64_t y) const {
        return x >= 0 && y >= 0 && x < img->size.width && y < img->size.height;
    }
    int width() const { return img->size.width; }
    int height() const { return img->size.height; }
};

// Packed images of at most three channels; forgets the stored JPEGs.
QV_Status open_canvas(QV_Image *img, int r, int g, int b, Canvas *canvas) {
    // Common entry of most drawing calls: it checks the target and prepares the colour. The canvas
    // is filled only when QV_OK is returned.
    if (img == nullptr || img->data == nullptr) return QV_BAD_PARAMETER;
    if (img->numPlanes != 0 || qv_model_is_planar(img->colorModel)) return QV_BAD_PARAMETER;
    if (img->size.nchannels > 3) {
        QV_ERROR_AT("xStride too large");
        return QV_BAD_PARAMETER;
    }
    if (img->size.nchannels < 1) return QV_BAD_PARAMETER;
    // Done as soon as the target is accepted, so the stored JPEGs are dropped even if the shape is
    // later refused or falls outside the image.
    qv_image_invalidate_jpegs(img);
    canvas->img = img;
    canvas->nchannels = img->size.nchannels;
    // Writes three bytes whatever the channel count; put uses the first nchannels of them, so a
    // one-channel image gets the first byte only.
    qv_image_draw_colour_bytes(canvas->colour, img->colorModel, r, g, b);
    return QV_OK;
}

// Lets callers name any two opposite corners; rect_inside and fill rely on the sorted order.
void sort_corners(int *x0, int *y0, int *x1, int *y1) {
    if (*x0 > *x1) std::swap(*x0, *x1);
    if (*y0 > *y1) std::swap(*y0, *y1);
}

// With sorted corners, testing these two covers every pixel between them.
bool rect_inside(const Canvas &canvas, int x0, int y0, int x1, int y1) {
    return canvas.inside(x0, y0) && canvas.inside(x1, y1);
}

// Both ends are included, and nothing is clipped: the rectangle must already lie inside the image.
void fill(const Canvas &canvas, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) canvas.put(x, y);
}

// Horizontal run of row y between a and b (either order), clipped to the image.
void span(const Canvas &canvas, int64_t a, int64_t b, int64_t y) {
    // The row is tested before any write, since put would not catch a bad one.
    if (y < 0 || y >= canvas.height()) return;
    // The ends are ordered before they are clamped, so a run wholly outside becomes empty: in a 10
    // pixel wide row, 12 to 15 turns into 12 to 9 and the loop does not run.
    if (a > b) std::swap(a, b);
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, canvas.width() - 1);
    for (int64_t x = a; x <= b; ++x) canvas.put(static_cast<int>(x), static_cast<int>(y));
}

// Clips the segment to the pixel centres' box [0, w-1] x [0, h-1] (Liang-Barsky); false when nothing is left.
bool clip_segment(double *x0, double *y0, double *x1, double *y1, double w, double h) {
    const double dx = *x1 - *x0;
    const double dy = *y1 - *y0;
    double t0 = 0.0;
    double t1 = 1.0;
    // One entry per edge: left, right, top, bottom. The point at parameter t is within edge i when
    // t * p[i] <= q[i].
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0, w - 1 - *x0, *y0, h - 1 - *y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge, so it is either outside for its whole length or
        // not limited by the edge at all. Testing here also avoids a division by zero.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p means the segment enters across this edge and may raise t0; a positive one
        // means it leaves and may lower t1. From (-5, 3) to (5, 3) in a 10 by 10 image, the left
        // edge gives t0 = 5 / 10 = 0.5 and the right edge 14 / 10, which leaves t1 at 1, so the
        // part from (0, 3) to (5, 3) remains.
        if (p[i] < 0.0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
    }
    // The start is saved because both new ends are computed from it, and *x0 and *y0 are
    // overwritten first.
    const double sx = *x0;
    const double sy = *y0;
    *x0 = sx + t0 * dx;
    *y0 = sy + t0 * dy;
    *x1 = sx + t1 * dx;
    *y1 = sy + t1 * dy;
    return true;
}

// Clips before stepping, so the work is bounded by the image size and not by how far away the end
// points lie.
void line(const Canvas &canvas, int ax, int ay, int bx, int by) {
    double x0 = ax, y0 = ay, x1 = bx, y1 = by;
    if (!clip_segment(&x0, &y0, &x1, &y1, canvas.width(), canvas.height())) return;
    int64_t px = std::llround(x0), py = std::llround(y0);
    const int64_t ex = std::llround(x1), ey = std::llround(y1);
    // Bresenham over the clipped segment.
    const int64_t dx = ex > px ? ex - px : px - ex;
    // Kept at zero or below, so the error term is a plain sum of dx and dy.
    const int64_t dy = ey > py ? py - ey : ey - py;
    const int sx = px < ex ? 1 : -1;
    const int sy = py < ey ? 1 : -1;
    int64_t error = dx + dy;
    for (;;) {
        // Drawn before the end test, so a segment of a single point still sets its pixel.
        canvas.put_clipped(px, py);
        if (px == ex && py == ey) break;
        // Taken once before either update, so both tests see the same value and one pass can step
        // diagonally. From (0, 0) to (3, 1), dx = 3, dy = -1 and the error starts at 2; the pixels
        // are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int64_t twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            px += sx;
        }
        if (twice <= dx) {
            error += dx;
            py += sy;
        }
    }
}

}  // namespace

// Returns QV_FONT_GLYPH_HEIGHT rows of two bytes from the shared table, or null for a code the
// font does not cover; the caller must not free it.
const unsigned char *qv_font_glyph(int ch) {
    if (ch < QV_FONT_FIRST_CHAR || ch > QV_FONT_LAST_CHAR) return nullptr;
    return kFont.glyphs[ch - QV_FONT_FIRST_CHAR];
}

// Includes the one blank column on the right; 0 for a code outside the font.
int qv_font_glyph_width(int ch) {
    if (ch < QV_FONT_FIRST_CHAR || ch > QV_FONT_LAST_CHAR) return 0;
    return kFont.widths[ch - QV_FONT_FIRST_CHAR];
}

void qv_image_draw_colour_bytes(unsigned char *buffer, QV_ImageColorModel model, int r, int g, int b) {
    if (buffer == nullptr) return;
    // Only BGR swaps the outer bytes. Every other model takes r, g and b as they come, without
    // conversion, so for those the caller passes values already in the model's own channels. The
    // buffer must hold three bytes.
    const bool reversed = model == QV_COLOR_MODEL_BGR;
    buffer[0] = static_cast<unsigned char>(reversed ? b : r);
    buffer[1] = static_cast<unsigned char>(g);
    buffer[2] = static_cast<unsigned char>(reversed ? r : b);
}

QV_Status qv_image_draw_char(QV_Image *img, int ch, int x, int y, int r, int g, int b, int xLimit, int yLimit) {
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    // Codes below the font's range, such as a line feed, succeed without drawing, so a string
    // containing them is not cut off.
    if (ch < QV_FONT_FIRST_CHAR) return QV_OK;
    const unsigned char *glyph = qv_font_glyph(ch);
    if (glyph == nullptr) return QV_BAD_PARAMETER;
    const int64_t right = static_cast<int64_t>(x) + qv_font_glyph_width(ch);
    const int64_t bottom = static_cast<int64_t>(y) + QV_FONT_GLYPH_HEIGHT;
    // A character that does not fit is refused whole, not clipped. The comparison is >=, so one
    // column and one row stay free after the cell: a glyph 11 wide fits a 100 pixel wide image at
    // x = 88 but not at 89. A limit of 0 or less means no extra limit.
    if (x < 0 || y < 0 || right >= canvas.width() || (xLimit > 0 && right >= xLimit) || bottom >= canvas.height() ||
        (yLimit > 0 && bottom >= yLimit))
        return QV_BAD_PARAMETER;
    // Scans the full cell; the bits past the glyph's width are zero, so nothing is written there.
    // Background pixels are left as they were.
    for (int row = 0; row < QV_FONT_GLYPH_HEIGHT; ++row) {
        const unsigned bits = (glyph[2 * row] << 8) | glyph[2 * row + 1];
        for (int col = 0; col < QV_FONT_GLYPH_WIDTH; ++col)
            if (bits & (0x8000u >> col)) canvas.put(x + col, y + row);
    }
    return QV_OK;
}

QV_Status qv_image_draw_string(QV_Image *img, const char *text, int x, int y, int r, int g, int b, int xLimit,
                               int yLimit) {
    if (text == nullptr) return QV_BAD_PARAMETER;
    // Kept in 64 bits so that a long text cannot wrap the position; it is checked before it is
    // narrowed for each character.
    int64_t at = x;
    for (const char *p = text; *p != '\0'; ++p) {
        // Read as unsigned, since a byte above 127 could otherwise turn negative and be skipped
        // like a control code.
        const int ch = static_cast<unsigned char>(*p);
        if (at > INT32_MAX) return QV_BAD_PARAMETER;
        // Stops at the first character that is refused; those before it stay in the image.
        if (qv_image_draw_char(img, ch, static_cast<int>(at), y, r, g, b, xLimit, yLimit) != QV_OK)
            return QV_BAD_PARAMETER;
        // One more pixel separates the characters, so a glyph 11 wide advances by 12 and a space
        // by 7. Skipped control codes do not move the position.
        if (ch >= QV_FONT_FIRST_CHAR) at += qv_font_glyph_width(ch) + 1;
    }
    return QV_OK;
}

QV_Status qv_image_fill_rect(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b) {
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    sort_corners(&x0, &y0, &x1, &y1);
    // A rectangle that is partly outside is refused, not clipped, because fill writes without
    // checks.
    if (!rect_inside(canvas, x0, y0, x1, y1)) return QV_BAD_PARAMETER;
    fill(canvas, x0, y0, x1, y1);
    return QV_OK;
}

QV_Status qv_image_draw_rect(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b) {
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    sort_corners(&x0, &y0, &x1, &y1);
    if (!rect_inside(canvas, x0, y0, x1, y1)) return QV_BAD_PARAMETER;
    // The border is two pixels thick and grows inwards: y from 5 to 9 paints rows 5 and 6, then 8
    // and 9. The min and max keep a rectangle one pixel high or wide from being painted beyond its
    // own corners.
    fill(canvas, x0, y0, x1, std::min(y0 + 1, y1));
    fill(canvas, x0, std::max(y1 - 1, y0), x1, y1);
    fill(canvas, x0, y0, std::min(x0 + 1, x1), y1);
    fill(canvas, std::max(x1 - 1, x0), y0, x1, y1);
    return QV_OK;
}

QV_Status qv_image_draw_cross(QV_Image *img, int x, int y, int r, int g, int b) {
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    // From here on no arm can reach the image, so there is nothing to draw; that counts as
    // success, unlike a rectangle outside the image.
    if (x < -2 || y < -2 || x > canvas.width() + 1 || y > canvas.height() + 1) return QV_OK;
    // Both arms reach two pixels from the centre, making a plus five pixels across; each pixel is
    // clipped separately, so a cross on the border is drawn in part.
    for (int k = -2; k <= 2; ++k) {
        canvas.put_clipped(static_cast<int64_t>(x) + k, y);
        canvas.put_clipped(x, static_cast<int64_t>(y) + k);
    }
    return QV_OK;
}

// Takes finished colour bytes in the image's own order, so it builds its canvas directly and skips
// the colour mapping of open_canvas. The end column comes before the start column in the parameter
// list.
QV_Status qv_image_draw_span(QV_Image *img, int xEnd, int xStart, int y, const unsigned char *colour, int nchannels,
                             int width) {
    if (img == nullptr || img->data == nullptr || colour == nullptr || img->numPlanes != 0) return QV_BAD_PARAMETER;
    if (nchannels != img->size.nchannels || nchannels < 1) return QV_BAD_PARAMETER;
    if (nchannels > 3) {
        QV_ERROR_AT("xStride too large");
        return QV_BAD_PARAMETER;
    }
    qv_image_invalidate_jpegs(img);
    // The caller's colour holds only nchannels bytes, so the missing entries repeat the first byte
    // and nothing past the buffer is read.
    Canvas canvas{img, {colour[0], nchannels > 1 ? colour[1] : colour[0], nchannels > 2 ? colour[2] : colour[0]},
                  nchannels};
    if (y < 0 || y >= canvas.height()) return QV_OK;
    const int64_t a = std::max<int64_t>(std::min(xStart, xEnd), 0);
    const int64_t b = std::min<int64_t>({std::max(xStart, xEnd), static_cast<int64_t>(width) - 1, canvas.width() - 1});
    span(canvas, a, b, y);
    return QV_OK;
}

// Draws the outline of A*x*x + B*x*y + C*y*y = 1 around (cx, cy), solving for the two x values of
// each row. It works outwards from the centre row, once downwards and once upwards, and joins each
// row to the one before.
QV_Status draw_ellipse(const QV_Ellipse *ellipse, QV_Image *img, int r, int g, int b) {
    if (ellipse == nullptr || img == nullptr) {
        QV_ERROR_AT("NULL parameter in draw_ellipse");
        return QV_BAD_PARAMETER;
    }
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    const double A = ellipse->A;
    const double B = ellipse->B;
    const double C = ellipse->C;
    // Written as a negated >= so that a NaN is caught too. A must be clearly positive because the
    // row solution divides by 2 * A; other shapes draw nothing and return QV_OK.
    if (!(A >= 1e-15) || !std::isfinite(B) || !std::isfinite(C) || !std::isfinite(A)) return QV_OK;
    const int64_t cx = ellipse->cx;
    const int64_t cy = ellipse->cy;
    const int64_t height = canvas.height();
    // x of a point of the outline, kept within one pixel of the image for the joins.
    auto column = [&](double dx) -> int64_t {
        // The clamp comes before the conversion, since a double too large for int64_t has no
        // defined result. Points far off the image collapse to column -1 or the width, which span
        // then leaves out.
        const double x = std::round(static_cast<double>(cx) + dx);
        return static_cast<int64_t>(std::clamp(x, -1.0, static_cast<double>(canvas.width())));
    };
    for (int direction : {1, -1}) {
        // Rows before the image are skipped, from the row just outside it.
        int64_t dy = 0;
        // A centre far above or below the image would otherwise cost one pass per row of distance.
        // With cy = -50 the downward half starts at dy = 49, which is row -1.
        if (direction > 0 && cy < -1) dy = -1 - cy;
        if (direction < 0 && cy > height) dy = cy - height;
        bool joined = false;
        int64_t lastLeft = 0, lastRight = 0, lastY = 0;
        for (;; ++dy) {
            const int64_t y = cy + direction * dy;
            // Goes one row past the edge before stopping, so the outline can still be closed just
            // outside the image.
            if ((direction > 0 && y > height) || (direction < 0 && y < -1)) break;
            // The sign matters: B * d shifts the two halves in opposite directions, which is what
            // tilts the ellipse.
            const double d = static_cast<double>(dy) * direction;
            // Discriminant of A*x*x + (B*d)*x + (C*d*d - 1) = 0. For a circle of radius 10, A = C
            // = 0.01 and B = 0: d = 6 gives 0.0256, a root of 0.16 and x = -8 and 8, while d = 11
            // gives a negative value, so the outline has ended.
            const double discriminant = B * B * d * d - 4.0 * A * (C * d * d - 1.0);
            if (discriminant < 0.0) {
                // The last row before the end is filled from side to side; without it the flat top
                // or bottom would stay open.
                if (joined) span(canvas, lastLeft, lastRight, lastY);  // close the end
                break;
            }
            const double root = std::sqrt(discriminant);
            const int64_t left = column((-B * d - root) / (2.0 * A));
            const int64_t right = column((-B * d + root) / (2.0 * A));
            // The first row of each half has no earlier row to join, so only its two points are
            // set.
            if (!joined) {
                span(canvas, left, left, y);
                span(canvas, right, right, y);
            } else {
                // Extends the run to the column next to the previous row's point, so flat
                // stretches leave no gaps: with lastLeft = 20 and left = 14, columns 14 to 19 are
                // drawn. The right side does the same below.
                span(canvas, left, left < lastLeft ? lastLeft - 1 : left > lastLeft ? lastLeft + 1 : left, y);
                span(canvas, right, right < lastRight ? lastRight - 1 : right > lastRight ? lastRight + 1 : right, y);
            }
            joined = true;
            lastLeft = left;
            lastRight = right;
            lastY = y;
        }
    }
    return QV_OK;
}

QV_Status qv_image_draw_line(QV_Image *img, int x0, int y0, int x1, int y1, int r, int g, int b) {
    if (img == nullptr) {
        QV_ERROR_AT("NULL parameter in qv_image_draw_line");
        return QV_BAD_PARAMETER;
    }
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    // A segment wholly outside the image draws nothing and still returns QV_OK.
    line(canvas, x0, y0, x1, y1);
    return QV_OK;
}

QV_Status qv_image_draw_trajectory(QV_Image *img, const int *xs, const int *ys, int count, int r, int g, int b) {
    if (img == nullptr || xs == nullptr || ys == nullptr) {
        QV_ERROR_AT("NULL parameter in qv_image_draw_trajectory");
        return QV_BAD_PARAMETER;
    }
    Canvas canvas;
    if (open_canvas(img, r, g, b, &canvas) != QV_OK) return QV_BAD_PARAMETER;
    // Starts at 1 because each step joins a point to the one before it; a count below 2 draws
    // nothing. Both arrays must hold count entries. All segments share one canvas, so the target
    // is checked only once.
    for (int i = 1; i < count; ++i) line(canvas, xs[i - 1], ys[i - 1], xs[i], ys[i]);
    return QV_OK;
}
