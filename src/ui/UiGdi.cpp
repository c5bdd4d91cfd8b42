// Drawing over the toolkit's raster painter, with the GDI model's choices:
// no anti-aliasing, cosmetic thin pens, round wide pens, odd-even fills, hatches
// over the background colour, nearest-pixel stretch blits.
#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QPainterPath>
#include <QStyle>

#include <atomic>
#include <cmath>
#include <numbers>
#include <map>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/ErrorHandler.h"
#include "ui/UiInternal.h"

// Implements the GDI-style objects and device contexts on QPainter and QImage. A drawing call in
// CDC goes through painterOf, which opens a painter on the target image on demand and reapplies
// font and clip when the state is dirty; pens, brushes and composition modes are then set through
// small caches held in the target. Polygons and rectangles on RGB32 images are filled by a scan
// converter that writes pixels directly, while outlines, text and the remaining shapes go to the
// toolkit. The painter must be ended before the image is read, which is why pixel reads and blits
// call end() first. CRecordingDC overrides the drawing calls and emits lines of text instead of
// pixels.
struct UiIconHandle_ {
    QImage image;
    QIcon icon;
    QSize size;
};

namespace {

// Translates a CPen to a toolkit pen. Widths of 0 and 1 both become a one-pixel cosmetic pen,
// while wider pens get round caps and joins; dash styles apply to either kind. An unknown style
// falls back to a solid line.
QPen makePen(const CPen &pen) {
    if (pen.style() == PS_NULL) return QPen(Qt::NoPen);
    QPen q(uiColor(pen.color()));
    switch (pen.style()) {
    case PS_DASH: q.setStyle(Qt::DashLine); break;
    case PS_DOT: q.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    default: q.setStyle(Qt::SolidLine); break;
    }
    if (pen.width() <= 1) {
        q.setWidth(1);
        q.setCosmetic(true);
    } else {
        q.setWidth(pen.width());
        q.setCapStyle(Qt::RoundCap);
        q.setJoinStyle(Qt::RoundJoin);
    }
    return q;
}

// A hatch value not listed here is drawn as the diagonal cross, the same fallback hatchAt uses, so
// the toolkit path and the layer's own fill agree.
Qt::BrushStyle hatchStyle(int hatch) {
    switch (hatch) {
    case HS_HORIZONTAL: return Qt::HorPattern;
    case HS_VERTICAL: return Qt::VerPattern;
    case HS_FDIAGONAL: return Qt::FDiagPattern;  // "\"
    case HS_BDIAGONAL: return Qt::BDiagPattern;  // "/"
    case HS_CROSS: return Qt::CrossPattern;
    default: return Qt::DiagCrossPattern;
    }
}

// Alpha is applied to solid brushes but not to hatches. The hatch's background colour is not part
// of the QBrush; useBrush sets it on the painter.
QBrush makeBrush(const CBrush &brush) {
    switch (brush.kind()) {
    case CBrush::Null: return QBrush(Qt::NoBrush);
    case CBrush::Hatch: return QBrush(uiColor(brush.color()), hatchStyle(brush.hatch()));
    default: {
        QColor c = uiColor(brush.color());
        c.setAlpha(brush.alpha());
        return QBrush(c);
    }
    }
}

// Maps a raster operation to the painter's composition mode. Codes without a case, R2_COPYPEN
// among them, end in plain source-over drawing.
QPainter::CompositionMode ropMode(int rop) {
    switch (rop) {
    case R2_MERGEPENNOT: return QPainter::RasterOp_SourceOrNotDestination;
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    default: return QPainter::CompositionMode_SourceOver;
    }
}

// Starts from the application font, so a CFont without a face keeps its family and one without a
// handle keeps its size. Sizes are stored in tenths of a point: 90 gives 9.0 points. Bold is set
// either way, so a bold application font does not leak into a normal CFont.
QFont makeFont(const CFont &font) {
    QFont f = QApplication::font();
    if (!font.face().IsEmpty()) f.setFamily(uiQ(font.face()));
    if (font.GetSafeHandle()) f.setPointSizeF(font.pointSize10() / 10.0);
    f.setBold(font.bold());
    return f;
}

// The painter of a DC, set up for its state.
QPainter *painterOf(const CDC &dc) {
    // Returns null when there is no target or no usable image, and the drawing methods turn that
    // into their failure result. Applying the dirty state here also invalidates the cached fill
    // clip, so this has to run before spanFill.
    UiDcTarget *t = dc.target();
    if (!t || !t->image || t->image->isNull()) return nullptr;
    QPainter *p = t->begin();
    if (p && t->stateDirty) {
        uiApplyDcState(dc, *t, *p);
        t->stateDirty = false;
    }
    return p;
}

// Skips the call when the painter already has this mode. The cached value is trusted, so code that
// changes the composition mode without going through here would leave the cache wrong.
void setMode(UiDcTarget &t, QPainter *p, QPainter::CompositionMode mode) {
    if (t.mode == static_cast<int>(mode)) return;
    p->setCompositionMode(mode);
    t.mode = static_cast<int>(mode);
}

// Sets the DC's pen and raster operation before an outline. The pen is rebuilt only when style,
// width or colour differs from the cached key; the mode is checked separately because it can
// change while the pen stays the same.
void usePen(const CDC &dc, QPainter *p) {
    UiDcTarget &t = *dc.target();
    UiDcTarget::PenKey key{dc.pen().style(), dc.pen().width(), dc.pen().color()};
    if (!t.penValid || !(t.pen == key)) {
        p->setPen(makePen(dc.pen()));
        t.pen = key, t.penValid = true;
    }
    setMode(t, p, ropMode(dc.GetROP2()));
}

// Text is drawn with a pen of the text colour: the cached pen is then no longer the DC's.
void useTextPen(const CDC &dc, QPainter *p) {
    UiDcTarget &t = *dc.target();
    p->setPen(uiColor(dc.GetTextColor()));
    // Without this, an outline drawn after text in the same DC pen would match the old key and
    // come out in the text colour.
    t.penValid = false;
    setMode(t, p, QPainter::CompositionMode_SourceOver);
}

// Installs a brush unless the cached key already matches. Background mode and colour are part of
// the key, so SetBkMode and SetBkColor need not mark the state dirty: the next call here sees a
// different key and updates the painter.
void useBrush(const CDC &dc, QPainter *p, const CBrush &brush) {
    UiDcTarget &t = *dc.target();
    UiDcTarget::BrushKey key{brush.kind(), brush.hatch(), brush.alpha(), dc.GetBkMode(), brush.color(), dc.GetBkColor()};
    if (t.brushValid && t.brush == key) return;
    p->setBrush(makeBrush(brush));
    if (brush.kind() == CBrush::Hatch) {
        p->setBackgroundMode(dc.GetBkMode() == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
        p->setBackground(uiColor(dc.GetBkColor()));
    } else {
        // The background mode is put back to transparent for brushes other than hatches, so the
        // opaque setting of an earlier hatch does not carry over to later drawing.
        p->setBackgroundMode(Qt::TransparentMode);
    }
    t.brush = key, t.brushValid = true;
}

void plainMode(const CDC &dc, QPainter *p) { setMode(*dc.target(), p, QPainter::CompositionMode_SourceOver); }

// Scratch buffer reused between calls to avoid an allocation for each figure; one per thread, so
// threads do not overwrite each other's points.
thread_local std::vector<QPoint> t_points;

// Converts points into the shared buffer. The returned pointer is valid until the next call on the
// same thread, and count must not be negative; the drawing methods check that before they call.
const QPoint *qtPoints(const POINT *points, int count) {
    t_points.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) t_points[static_cast<size_t>(i)] = QPoint(points[i].x, points[i].y);
    return t_points.data();
}

// Nearest-pixel copy of src's rectangle (sx, sy, sw, sh) to a w x h image; parts outside
// src take the fill colour; mirrored per axis when asked.
QImage stretchNearest(const QImage &src, int sx, int sy, int sw, int sh, int w, int h, bool mirrorX, bool mirrorY,
                      QRgb fill) {
    QImage out(w, h, QImage::Format_RGB32);
    if (w <= 0 || h <= 0) return out;
    // The source column of each output pixel is worked out once and reused for every row.
    // Stretching sw = 2 to w = 4 from sx = 0 gives columns 0, 0, 1, 1, or 1, 1, 0, 0 when
    // mirrored. An entry of -1 marks a column outside the source.
    std::vector<int> cols(static_cast<size_t>(w));
    for (int dx = 0; dx < w; ++dx) {
        int x = mirrorX ? w - 1 - dx : dx;
        // The product is taken in 64 bits because a large width times a large source width can
        // exceed an int.
        int s = sx + static_cast<int>((static_cast<int64_t>(x) * sw) / w);
        cols[static_cast<size_t>(dx)] = (s >= 0 && s < src.width()) ? s : -1;
    }
    for (int dy = 0; dy < h; ++dy) {
        int y = mirrorY ? h - 1 - dy : dy;
        int s = sy + static_cast<int>((static_cast<int64_t>(y) * sh) / h);
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(dy));
        if (s < 0 || s >= src.height()) {
            std::fill(line, line + w, fill);
            continue;
        }
        const auto *from = reinterpret_cast<const QRgb *>(src.constScanLine(s));
        for (int dx = 0; dx < w; ++dx) {
            int c = cols[static_cast<size_t>(dx)];
            // The alpha byte is forced to 255, so the result is opaque whatever the top byte of
            // the source pixel held.
            line[dx] = c < 0 ? fill : (from[c] | 0xFF000000u);
        }
    }
    return out;
}

// The shared default objects. CDC copies its initial pen and brush from here, and SelectObject
// hands out pointers to these members when nothing was selected before.
struct Stock {
    CPen blackPen{PS_SOLID, 1, 0};
    CPen whitePen{PS_SOLID, 1, 0xFFFFFF};
    CPen nullPen{PS_NULL, 0, 0};
    CBrush whiteBrush{0xFFFFFFu};
    CBrush blackBrush{0u};
    CBrush nullBrush;
    CFont guiFont;
    Stock() { nullBrush.CreateNullBrush(); }
};

// Created on first use and not destroyed, so pointers given out by SelectObject and
// SelectStockObject stay valid until the process ends, even during static destruction.
Stock &stock() {
    static Stock *s = new Stock;
    return *s;
}

}  // namespace

// Opens the painter lazily and keeps it for the following calls. A new painter starts with toolkit
// defaults, so the state is marked dirty, the pen and brush caches are dropped, and mode gets -1,
// which matches no composition mode and forces the first setMode through.
QPainter *UiDcTarget::begin() {
    if (!painter && image && !image->isNull()) {
        painter = std::make_unique<QPainter>(image);
        stateDirty = true;
        penValid = brushValid = false;
        mode = -1;
    }
    return painter.get();
}

// Closes the painter so the image can be read, copied or destroyed. Drawing may go on afterwards:
// the next begin() opens a new painter, and the dirty flag makes painterOf restore font and clip.
void UiDcTarget::end() {
    if (painter) {
        painter->end();
        painter.reset();
    }
    stateDirty = true;
}

namespace {

// The layer's own fills: a pixel belongs to a figure when its centre lies inside
// (odd-even or winding); hatches are 8 x 8 patterns aligned to the raster's origin;
// a translucent brush blends. Used for polygons and rectangles on RGB32 rasters
// with the plain pen mode; the toolkit draws the rest (and every pen).

const std::vector<QRect> &fillClipOf(UiDcTarget &t) {
    if (!t.fillClipValid) {
        QRegion area(t.image->rect());
        if (t.hasPaintClip) area &= t.paintClip;
        if (t.hasClip) area &= t.clip;
        t.fillClip.assign(area.begin(), area.end());
        t.fillClipValid = true;
    }
    return t.fillClip;
}

// Tells whether pixel (x, y) lies on a hatch line. The coordinates are those of the image, not of
// the figure, so neighbouring figures with the same hatch line up. The & 7 also works for negative
// x - y: -8 & 7 is 0.
inline bool hatchAt(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL: return (y & 7) == 0;
    case HS_VERTICAL: return (x & 7) == 0;
    case HS_FDIAGONAL: return ((x - y) & 7) == 0;
    case HS_BDIAGONAL: return ((x + y) & 7) == 0;
    case HS_CROSS: return (y & 7) == 0 || (x & 7) == 0;
    default: return ((x - y) & 7) == 0 || ((x + y) & 7) == 0;
    }
}

// Swaps the byte order, since a COLORREF holds red in its low byte and the image holds blue there:
// 0x0000FF (red) becomes 0xFFFF0000.
inline uint32_t rgb32(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// What a fill writes.
struct Paint {
    CBrush::Kind kind = CBrush::Solid;
    int hatch = 0;
    uint32_t fg = 0, back = 0, alpha = 255;
    bool opaqueBack = false;
};

Paint paintOf(const CDC &dc, const CBrush &brush) {
    Paint p;
    p.kind = brush.kind(), p.hatch = brush.hatch(), p.fg = rgb32(brush.color()), p.alpha = brush.alpha();
    p.back = rgb32(dc.GetBkColor()), p.opaqueBack = dc.GetBkMode() == OPAQUE;
    return p;
}

// Borrows the image and the clip list. The list belongs to the UiDcTarget, so a Target must not
// outlive the fill it was made for.
struct Target {
    QImage &image;
    const std::vector<QRect> &clip;
};

// Blends fg over row[a, b) with alpha in 1..254: per channel x = src * alpha +
// dst * (255 - alpha), then (x + 128 + (x >> 8)) >> 8; the pixel stays opaque.
void blendSpan(uint32_t *row, int a, int b, uint32_t fg, uint32_t alpha) {
    const uint32_t rest = 255 - alpha;
    int x = a;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in a 16-bit lane (x <= 65025 fits).
    const __m128i zero = _mm_setzero_si128();
    // The source part is the same for every pixel, so it is computed once. The product is at most
    // 255 * 254, which fits an unsigned 16-bit lane; the low half returned by mullo is therefore
    // the full result.
    const __m128i src = _mm_mullo_epi16(_mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(fg)), zero),
                                        _mm_set1_epi16(static_cast<short>(alpha)));
    const __m128i keep = _mm_set1_epi16(static_cast<short>(rest));
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // Unaligned loads and stores are used because a span can start at any pixel. What is left
    // over, up to three pixels, goes to the scalar loop below, which uses the same formula.
    for (; x + 4 <= b; x += 4) {
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + x));
        __m128i lo = _mm_add_epi16(src, _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), keep));
        __m128i hi = _mm_add_epi16(src, _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), keep));
        lo = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(lo, half), _mm_srli_epi16(lo, 8)), 8);
        hi = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(hi, half), _mm_srli_epi16(hi, 8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
    }
#endif
    // Red and blue in one word, green in another.
    const uint32_t srb = (fg & 0xFF00FFu) * alpha, sg = (fg & 0x00FF00u) * alpha;
    for (; x < b; ++x) {
        uint32_t d = row[x];
        uint32_t rb = srb + (d & 0xFF00FFu) * rest;
        rb = ((rb + 0x800080u + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
        uint32_t g = sg + (d & 0x00FF00u) * rest;
        g = ((g + 0x008000u + ((g >> 8) & 0x00FF00u)) >> 8) & 0x00FF00u;
        row[x] = 0xFF000000u | rb | g;
    }
}

// Writes the row y from x0 to x1 (exclusive), inside the clip; a translucent brush
// blends.
void writeSpan(const Target &t, int y, int x0, int x1, const Paint &paint) {
    auto *row = reinterpret_cast<uint32_t *>(t.image.scanLine(y));
    for (const QRect &r : t.clip) {
        if (y < r.top() || y > r.bottom()) continue;
        int a = std::max(x0, r.left()), b = std::min(x1, r.right() + 1);
        if (a >= b) continue;
        switch (paint.kind) {
        case CBrush::Solid:
            if (paint.alpha == 255) {
                std::fill(row + a, row + b, paint.fg);
            } else if (paint.alpha > 0) {
                // blendSpan is reached with alpha 1 to 254 only: 255 takes the plain fill above,
                // and 0 leaves the pixels untouched.
                blendSpan(row, a, b, paint.fg, paint.alpha);
            }
            break;
        case CBrush::Hatch: {
            if (paint.opaqueBack) std::fill(row + a, row + b, paint.back);
            // The pattern repeats every 8 pixels, so it is enough to test 8 columns for this row
            // and then step by 8.
            for (int phase = 0; phase < 8; ++phase) {
                if (!hatchAt(paint.hatch, phase, y)) continue;
                // Finds the first x at or after a with the wanted phase. For a = 13 and phase 0,
                // (0 - 13) & 7 is 3, so writing starts at 16.
                for (int x = a + ((phase - a) & 7); x < b; x += 8) row[x] = paint.fg;
            }
            break;
        }
        default: break;
        }
    }
}

// Index of the first pixel whose centre is at or right of x. Used for both ends of a span, it
// makes the end exclusive: edges at 2.5 and 5.5 give 2 and 5, so pixels 2, 3 and 4 are filled, and
// two figures sharing an edge neither overlap nor leave a gap.
inline int pixelOf(double x) { return static_cast<int>(std::ceil(x - 0.5)); }

struct PointF {
    double x, y;
};

// Where a polygon edge cuts the current row: dir is 1 for an edge going down the image and -1 for
// one going up, which the winding rule sums.
struct Crossing {
    double x;
    int dir;
};

thread_local std::vector<Crossing> t_crossings;

// Fills a polygon row by row. For each row it collects the places where edges cross the line
// through the pixel centres, sorts them by x, and writes the spans between them. The last point is
// joined to the first, so callers need not repeat it. Fewer than three points fill nothing.
void scanPolygon(const Target &t, const PointF *pts, int count, bool winding, const Paint &paint) {
    if (count < 3) return;
    double lo = pts[0].y, hi = pts[0].y;
    for (int i = 1; i < count; ++i) lo = std::min(lo, pts[i].y), hi = std::max(hi, pts[i].y);
    // Rows are limited to the image here because writeSpan addresses the row before it looks at
    // the clip.
    int top = std::max(0, pixelOf(lo)), bottom = std::min(t.image.height(), pixelOf(hi));
    std::vector<Crossing> &xs = t_crossings;
    for (int y = top; y < bottom; ++y) {
        double yc = y + 0.5;
        xs.clear();
        for (int i = 0; i < count; ++i) {
            const PointF &a = pts[i], &b = pts[(i + 1) % count];
            // A horizontal edge adds no crossing, and skipping it avoids dividing by zero below.
            if (a.y == b.y) continue;
            // The range includes the upper end and excludes the lower one, so a vertex shared by
            // two edges on the same course counts once. Counting it twice would upset the pairing
            // of crossings.
            if (yc < std::min(a.y, b.y) || yc >= std::max(a.y, b.y)) continue;
            xs.push_back({a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y), a.y < b.y ? 1 : -1});
        }
        std::sort(xs.begin(), xs.end(), [](const Crossing &l, const Crossing &r) { return l.x < r.x; });
        if (!winding) {
            // Odd-even rule: crossings are taken in pairs, with the inside between the first and
            // second, third and fourth, and so on. A closed outline crosses a row an even number
            // of times.
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                int x0 = pixelOf(xs[k].x), x1 = pixelOf(xs[k + 1].x);
                if (x1 > x0) writeSpan(t, y, x0, x1, paint);
            }
            continue;
        }
        // Winding rule: a span starts when the sum leaves 0 and ends when it returns to 0.
        // Directions 1, 1, -1, -1 give one span from the first to the fourth crossing, where the
        // odd-even rule would leave a hole in the middle.
        int w = 0;
        double start = 0;
        for (const Crossing &c : xs) {
            int before = w;
            w += c.dir;
            if (before == 0 && w != 0) start = c.x;
            if (before != 0 && w == 0) {
                int x0 = pixelOf(start), x1 = pixelOf(c.x);
                if (x1 > x0) writeSpan(t, y, x0, x1, paint);
            }
        }
    }
}

// The layer's own fill writes opaque RGB32 pixels straight into the image, so other formats and
// raster operations are left to the toolkit. The image must also be unshared: scanLine on a shared
// QImage would make a private copy, and the open painter would no longer be drawing on the same
// pixels.
bool canFill(const CDC &dc) {
    UiDcTarget *t = dc.target();
    return t && t->image && t->image->format() == QImage::Format_RGB32 && t->image->isDetached() &&
           dc.GetROP2() == R2_COPYPEN;
}

// Answers false when the layer cannot fill this itself.
bool spanFill(const CDC &dc, const POINT *points, int count, const CBrush &brush, bool winding) {
    if (!canFill(dc)) return false;
    if (brush.kind() == CBrush::Null || count < 3) return true;
    UiDcTarget &t = *dc.target();
    Target target{*t.image, fillClipOf(t)};
    if (target.clip.empty()) return true;
    // Separate from t_points, since the scan converter needs doubles; it keeps its capacity
    // between fills on the same thread.
    thread_local std::vector<PointF> pts;
    pts.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pts[static_cast<size_t>(i)] = {double(points[i].x), double(points[i].y)};
    scanPolygon(target, pts.data(), count, winding, paintOf(dc, brush));
    return true;
}

}  // namespace

// Puts font, render hints and clip on the painter, for a new painter or after a state change. Pen,
// brush and composition mode are not set here; they are applied by the draw that needs them.
void uiApplyDcState(const CDC &dc, UiDcTarget &t, QPainter &p) {
    t.fillClipValid = false;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.setFont(makeFont(dc.font()));
    QRegion clip;
    bool clipped = false;
    // The paint region and the DC's own clip are kept apart and intersected here. Removing the
    // DC's clip with SelectClipRgn therefore cannot open up pixels outside the paint region.
    if (t.hasPaintClip) clip = t.paintClip, clipped = true;
    if (t.hasClip) clip = clipped ? (clip & t.clip) : t.clip, clipped = true;
    if (clipped)
        p.setClipRegion(clip);
    else
        p.setClipping(false);
}

// Regions.

CRgn::CRgn() = default;
CRgn::~CRgn() = default;

// Right and bottom are exclusive: 10, 10, 20, 20 covers pixels 10 to 19. QRect built from two
// points includes both of them, hence the - 1.
BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) {
    r_ = std::make_unique<UiRegion>();
    r_->region = QRegion(QRect(QPoint(l, t), QPoint(r - 1, b - 1)).normalized());
    return (created_ = true), TRUE;
}

BOOL CRgn::CreateRectRgnIndirect(const RECT *rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : FALSE;
}

// The bounding box is given as position and size, which keeps right and bottom exclusive as in
// CreateRectRgn.
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) {
    r_ = std::make_unique<UiRegion>();
    r_->region = QRegion(QRect(l, t, r - l, b - t).normalized(), QRegion::Ellipse);
    return (created_ = true), TRUE;
}

// A null pointer or fewer than two points fails before the old region is replaced. A fill mode
// other than WINDING is taken as odd-even.
BOOL CRgn::CreatePolygonRgn(const POINT *points, int count, int fillMode) {
    if (!points || count < 2) return FALSE;
    QPolygon poly;
    for (int i = 0; i < count; ++i) poly << QPoint(points[i].x, points[i].y);
    r_ = std::make_unique<UiRegion>();
    r_->region = QRegion(poly, fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return (created_ = true), TRUE;
}

// Both operands are needed and must have been created; otherwise RGN_ERROR is returned and this
// region stays as it was.
int CRgn::CombineRgn(const CRgn *a, const CRgn *b, int mode) {
    if (!a || !a->r_ || (mode != RGN_AND && mode != RGN_OR && mode != RGN_XOR && mode != RGN_DIFF) || !b || !b->r_)
        return RGN_ERROR;
    // The result is built in a local first, so this region may itself be one of the operands, as
    // in r.CombineRgn(&r, &other, RGN_OR).
    QRegion out;
    switch (mode) {
    case RGN_AND: out = a->r_->region & b->r_->region; break;
    case RGN_OR: out = a->r_->region | b->r_->region; break;
    case RGN_XOR: out = a->r_->region ^ b->r_->region; break;
    default: out = a->r_->region - b->r_->region; break;
    }
    if (!r_) r_ = std::make_unique<UiRegion>();
    r_->region = out;
    created_ = true;
    // The return value tells the shape of the result: empty, exactly one rectangle, or several.
    return out.isEmpty() ? NULLREGION : out.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL CRgn::PtInRegion(int x, int y) const { return (r_ && r_->region.contains(QPoint(x, y))) ? TRUE : FALSE; }

int CRgn::OffsetRgn(int dx, int dy) {
    if (!r_) return RGN_ERROR;
    r_->region.translate(dx, dy);
    return r_->region.isEmpty() ? NULLREGION : r_->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CRgn::GetRgnBox(RECT *box) const {
    if (!r_ || !box) return RGN_ERROR;
    *box = uiCRect(r_->region.boundingRect());
    return r_->region.isEmpty() ? NULLREGION : r_->region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The region data goes first, then the base class clears its own state. Later calls see r_ empty
// and answer with RGN_ERROR or FALSE.
BOOL CRgn::DeleteObject() {
    r_.reset();
    return CGdiObject::DeleteObject();
}

// Bitmaps.

CBitmap::CBitmap() = default;
CBitmap::~CBitmap() = default;

// The DC does not influence the format: each bitmap is RGB32, the format the direct fills require.
BOOL CBitmap::CreateCompatibleBitmap(CDC *dc, int width, int height) {
    (void)dc;
    return CreateRaster(width, height);
}

// The new raster is completed before it replaces r_, so a bad size or a failed allocation leaves
// the old bitmap intact. On success the old image is freed, so a DC that has this bitmap selected
// would be left pointing at freed memory; select it again after creating.
BOOL CBitmap::CreateRaster(int width, int height) {
    if (width <= 0 || height <= 0) return FALSE;
    auto r = std::make_unique<UiRaster>();
    r->image = QImage(width, height, QImage::Format_RGB32);
    if (r->image.isNull()) return FALSE;
    // A new QImage has undefined contents, so it is cleared to black.
    r->image.fill(Qt::black);
    r_ = std::move(r);
    return (created_ = true), TRUE;
}

BOOL CBitmap::DeleteObject() {
    r_.reset();
    return CGdiObject::DeleteObject();
}

CSize CBitmap::GetSize() const { return r_ ? CSize(r_->image.width(), r_->image.height()) : CSize(); }

COLORREF CBitmap::GetPixel(int x, int y) const {
    if (!r_ || x < 0 || y < 0 || x >= r_->image.width() || y >= r_->image.height()) return CLR_INVALID;
    return uiColorRef(r_->image.pixel(x, y));
}

// Copies top-down rows with the bytes in blue, green, red order. The size must match the bitmap
// exactly. The caller supplies at least stride * height bytes with stride no less than 3 * width;
// padding at the end of a row is not written.
bool CBitmap::CopyToBgr24(BYTE *out, int width, int height, int stride) const {
    if (!r_ || !out || width != r_->image.width() || height != r_->image.height()) return false;
    for (int y = 0; y < height; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(r_->image.constScanLine(y));
        BYTE *to = out + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int x = 0; x < width; ++x) {
            to[3 * x] = static_cast<BYTE>(qBlue(from[x]));
            to[3 * x + 1] = static_cast<BYTE>(qGreen(from[x]));
            to[3 * x + 2] = static_cast<BYTE>(qRed(from[x]));
        }
    }
    return true;
}

// Icons and cursors.

namespace {

// Guards the icon table. Like the table, it is allocated once and not destroyed, so it can still
// be used late in process shutdown.
std::mutex &iconLock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}

std::map<UINT, HICON> &icons() {
    static auto *map = new std::map<UINT, HICON>;
    return *map;
}

// Builds one of the predefined icons from the current style. Null is returned for an unknown id
// and also off the GUI thread, because styles and pixmaps belong to that thread.
HICON standardIcon(UINT id) {
    QStyle::StandardPixmap which;
    switch (id) {
    case IDI_ERROR: which = QStyle::SP_MessageBoxCritical; break;
    case IDI_QUESTION: which = QStyle::SP_MessageBoxQuestion; break;
    case IDI_WARNING: which = QStyle::SP_MessageBoxWarning; break;
    case IDI_INFORMATION: which = QStyle::SP_MessageBoxInformation; break;
    case IDI_APPLICATION: which = QStyle::SP_DesktopIcon; break;
    default: return nullptr;
    }
    if (!UiIsGuiThread()) return nullptr;
    auto *h = new UiIconHandle_;
    h->icon = QApplication::style()->standardIcon(which);
    h->size = QSize(32, 32);
    h->image = h->icon.pixmap(h->size).toImage();
    return h;
}

// A DC that draws on an image owned by someone else. The image must stay at the same address while
// the DC exists.
class ImageDC : public CDC {
public:
    explicit ImageDC(QImage *image) {
        target_ = std::make_unique<UiDcTarget>();
        target_->image = image;
    }
    ~ImageDC() override {
        if (target_) target_->end();
    }
};

HCURSOR s_cursor = nullptr;

}  // namespace

// Creates an icon by letting the callback draw on a transparent canvas. The caller owns the handle
// and frees it with DestroyIcon, unless it is registered. A missing callback gives a fully
// transparent icon.
HICON UiCreateIcon(int cx, int cy, const std::function<void(CDC &)> &draw) {
    if (cx <= 0 || cy <= 0 || !UiIsGuiThread()) return nullptr;
    auto *h = new UiIconHandle_;
    h->size = QSize(cx, cy);
    // This format has an alpha channel, so canFill refuses it and the toolkit draws all figures;
    // untouched pixels stay transparent.
    h->image = QImage(cx, cy, QImage::Format_ARGB32_Premultiplied);
    h->image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is turned into a pixmap below.
        ImageDC dc(&h->image);
        if (draw) draw(dc);
    }
    h->icon = QIcon(QPixmap::fromImage(h->image));
    return h;
}

// Deletes an icon handle unless it is null, the call is off the GUI thread, or the handle is in
// the table. The lock is released before the delete, since the table no longer matters then.
BOOL DestroyIcon(HICON icon) {
    if (icon == nullptr || !UiIsGuiThread()) return FALSE;
    {
        std::lock_guard<std::mutex> lock(iconLock());
        for (const auto &entry : icons())
            if (entry.second == icon) return FALSE;  // registered: lives with the process
    }
    delete icon;
    return TRUE;
}

// Registering an id again replaces the earlier entry, and UiLoadIcon prefers an entry here to the
// style's icon for the same id.
void UiRegisterIcon(UINT id, HICON icon) {
    std::lock_guard<std::mutex> lock(iconLock());
    icons()[id] = icon;
}

// Looks in the table first and falls back to the standard icons, which are then stored so that
// later calls get the same handle. A null result is not stored: a request made off the GUI thread
// can still succeed later on it.
HICON UiLoadIcon(UINT id) {
    std::lock_guard<std::mutex> lock(iconLock());
    auto it = icons().find(id);
    if (it != icons().end()) return it->second;
    HICON h = standardIcon(id);
    if (h) icons()[id] = h;
    return h;
}

QIcon uiIcon(HICON icon) { return icon ? icon->icon : QIcon(); }

QImage uiIconImage(HICON icon) { return icon ? icon->image : QImage(); }

HCURSOR UiLoadCursor(UINT id) {
    Qt::CursorShape shape;
    switch (id) {
    case IDC_ARROW: shape = Qt::ArrowCursor; break;
    case IDC_IBEAM: shape = Qt::IBeamCursor; break;
    case IDC_WAIT: shape = Qt::WaitCursor; break;
    case IDC_CROSS: shape = Qt::CrossCursor; break;
    case IDC_SIZEALL: shape = Qt::SizeAllCursor; break;
    case IDC_HAND: shape = Qt::PointingHandCursor; break;
    case UI_CURSOR_GRAB: shape = Qt::ClosedHandCursor; break;
    case UI_CURSOR_OPEN_HAND: shape = Qt::OpenHandCursor; break;
    default: return nullptr;
    }
    // The shape number is stored in the handle itself, so there is nothing to allocate or free.
    // The + 1 keeps the arrow, whose shape value is 0, from looking like a null handle; uiCursor
    // takes it off again.
    return reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(shape) + 1);
}

QCursor uiCursor(HCURSOR cursor) {
    if (!cursor) return QCursor(Qt::ArrowCursor);
    return QCursor(static_cast<Qt::CursorShape>(reinterpret_cast<uintptr_t>(cursor) - 1));
}

// Remembers the cursor and returns the previous one. Off the GUI thread just the remembered value
// changes. Otherwise the cursor is set on the widget of the mouse window if there is one, or else
// on the nearest known widget under the pointer.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR before = s_cursor;
    s_cursor = cursor;
    if (!UiIsGuiThread()) return before;
    QWidget *target = nullptr;
    if (UiRec *rec = uiRec(uiMouseWindow())) target = rec->widget;
    if (!target) {
        QWidget *under = QApplication::widgetAt(QCursor::pos());
        if (UiRec *rec = uiNearestRec(under)) target = rec->widget;
    }
    if (target) target->setCursor(uiCursor(cursor));
    return before;
}

namespace {
// Replacement for the real pointer position; null means the toolkit is asked. It is atomic because
// GetCursorPos may be called on a different thread from the one that sets it.
std::atomic<BOOL (*)(POINT *)> s_cursorSource{nullptr};
}  // namespace

void UiSetCursorSource(BOOL (*source)(POINT *point)) { s_cursorSource.store(source); }

BOOL GetCursorPos(POINT *point) {
    if (!point) return FALSE;
    // The source is asked before the thread check, so with one installed the call also works off
    // the GUI thread. It is loaded once, so a change in between cannot turn it null before the
    // call.
    if (BOOL (*source)(POINT *) = s_cursorSource.load()) return source(point);
    if (!UiIsGuiThread()) return FALSE;
    QPoint p = QCursor::pos();
    point->x = p.x(), point->y = p.y();
    return TRUE;
}

CString UiColorText(COLORREF color) {
    CString text;
    text.Format("rgb(%d,%d,%d)", GetRValue(color), GetGValue(color), GetBValue(color));
    return text;
}

// The device context.

struct CDC::Saved {
    CPen pen;
    CBrush brush;
    CFont font;
    CPen *selectedPen;
    CBrush *selectedBrush;
    CFont *selectedFont;
    COLORREF textColor, bkColor;
    int bkMode, rop2, polyFill;
    QRegion clip;
    bool hasClip;
};

// The selected pointers are not set here. While they are null, SelectObject reports the stock
// object as the previous one, so the usual select-and-restore sequence works from the first call.
CDC::CDC() {
    pen_ = stock().blackPen;
    brush_ = stock().whiteBrush;
}

CDC::~CDC() {
    if (target_) target_->end();
}

// Makes the next painterOf call reapply font and clip. Without a target nothing is needed, since a
// new painter starts dirty.
void CDC::stateChanged() {
    if (target_) target_->stateDirty = true;
}

// Leaves the DC without an image. Drawing calls fail until a bitmap is selected, and the source DC
// is not consulted.
BOOL CDC::CreateCompatibleDC(CDC *dc) {
    (void)dc;
    if (target_) target_->end();
    target_.reset();
    selectedBitmap_ = nullptr;
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (target_) target_->end();
    target_.reset();
    selectedBitmap_ = nullptr;
    return TRUE;
}

bool CDC::IsDrawable() const { return target_ && target_->image && !target_->image->isNull(); }

// Copies the pen into the DC and remembers its address for the next caller. Later changes to the
// caller's object do not show until it is selected again, but the object should outlive the
// selection because its pointer is handed back. A null argument changes nothing and returns the
// current selection.
CPen *CDC::SelectObject(CPen *pen) {
    CPen *before = selectedPen_ ? selectedPen_ : &stock().blackPen;
    if (!pen) return before;
    pen_ = *pen;
    selectedPen_ = pen;
    stateChanged();
    return before;
}

CBrush *CDC::SelectObject(CBrush *brush) {
    CBrush *before = selectedBrush_ ? selectedBrush_ : &stock().whiteBrush;
    if (!brush) return before;
    brush_ = *brush;
    selectedBrush_ = brush;
    stateChanged();
    return before;
}

// Unlike pen and brush, the font is set on the painter in uiApplyDcState and nowhere else, so the
// dirty mark below is what makes text use the new font.
CFont *CDC::SelectObject(CFont *font) {
    CFont *before = selectedFont_ ? selectedFont_ : &stock().guiFont;
    if (!font) return before;
    font_ = *font;
    selectedFont_ = font;
    stateChanged();
    return before;
}

// Points the DC at the bitmap's image and drops the old target together with its clip. The image
// is borrowed: the bitmap must not be deleted or recreated while selected. The result is null when
// no bitmap was selected before, and a bitmap without a raster is refused.
CBitmap *CDC::SelectObject(CBitmap *bitmap) {
    CBitmap *before = selectedBitmap_;
    if (!bitmap || !bitmap->raster()) return before;
    if (target_) target_->end();
    target_ = std::make_unique<UiDcTarget>();
    target_->image = &bitmap->raster()->image;
    selectedBitmap_ = bitmap;
    return before;
}

CGdiObject *CDC::SelectStockObject(int index) {
    Stock &s = stock();
    switch (index) {
    case WHITE_BRUSH: return SelectObject(&s.whiteBrush);
    case BLACK_BRUSH: return SelectObject(&s.blackBrush);
    case NULL_BRUSH: return SelectObject(&s.nullBrush);
    case WHITE_PEN: return SelectObject(&s.whitePen);
    case BLACK_PEN: return SelectObject(&s.blackPen);
    case NULL_PEN: return SelectObject(&s.nullPen);
    case DEFAULT_GUI_FONT: return SelectObject(&s.guiFont);
    default: return nullptr;
    }
}

COLORREF CDC::SetTextColor(COLORREF color) {
    COLORREF before = textColor_;
    // The top byte is dropped so that equal colours compare equal. No dirty mark is needed, as the
    // text pen is set anew for each text call.
    textColor_ = color & 0xFFFFFF;
    return before;
}

COLORREF CDC::SetBkColor(COLORREF color) {
    COLORREF before = bkColor_;
    bkColor_ = color & 0xFFFFFF;
    return before;
}

int CDC::SetBkMode(int mode) {
    int before = bkMode_;
    if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
    return before;
}

// The value is stored unchecked; usePen reads it on each draw, and ropMode treats unknown codes as
// a plain copy.
int CDC::SetROP2(int rop) {
    int before = rop2_;
    rop2_ = rop;
    return before;
}

int CDC::SetPolyFillMode(int mode) {
    int before = polyFill_;
    if (mode == ALTERNATE || mode == WINDING) polyFill_ = mode;
    return before;
}

// Returns the new depth, so the first save gives 1. That number can be passed to RestoreDC.
int CDC::SaveDC() {
    Saved s{pen_, brush_, font_, selectedPen_, selectedBrush_, selectedFont_, textColor_, bkColor_,
            bkMode_, rop2_, polyFill_, QRegion(), false};
    if (target_) s.clip = target_->clip, s.hasClip = target_->hasClip;
    saved_.push_back(s);
    return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
    if (saved_.empty()) return FALSE;
    // A positive value names a level, a negative one counts back from the newest. With three
    // levels saved, -1 gives keep = 2 and restores the third; 2 gives keep = 1 and restores the
    // second, discarding the third as well. A negative value beyond the depth restores the oldest.
    // 0 wraps to a huge index and is refused below.
    size_t keep = saved < 0 ? saved_.size() - static_cast<size_t>(std::min<int>(-saved, static_cast<int>(saved_.size())))
                            : static_cast<size_t>(saved - 1);
    if (keep >= saved_.size()) return FALSE;
    Saved s = saved_[keep];
    saved_.resize(keep);
    pen_ = s.pen, brush_ = s.brush, font_ = s.font;
    selectedPen_ = s.selectedPen, selectedBrush_ = s.selectedBrush, selectedFont_ = s.selectedFont;
    textColor_ = s.textColor, bkColor_ = s.bkColor, bkMode_ = s.bkMode, rop2_ = s.rop2, polyFill_ = s.polyFill;
    if (target_) target_->clip = s.clip, target_->hasClip = s.hasClip;
    stateChanged();
    return TRUE;
}

// Replaces the DC's clip with a copy of the region, so the region object may be changed or deleted
// afterwards. Null, or a region that was never created, removes the clip.
int CDC::SelectClipRgn(CRgn *region) {
    if (!target_) return RGN_ERROR;
    if (!region || !region->region()) {
        target_->hasClip = false;
        target_->clip = QRegion();
        stateChanged();
        return SIMPLEREGION;
    }
    target_->clip = region->region()->region;
    target_->hasClip = true;
    stateChanged();
    return target_->clip.isEmpty() ? NULLREGION : target_->clip.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    if (!target_ || !target_->image) return RGN_ERROR;
    QRegion rect(QRect(l, t, r - l, b - t).normalized());
    // With no clip set, the rectangle becomes the clip; the image bounds are applied later, when
    // the fill clip is built.
    target_->clip = target_->hasClip ? (target_->clip & rect) : rect;
    target_->hasClip = true;
    stateChanged();
    return target_->clip.isEmpty() ? NULLREGION : SIMPLEREGION;
}

CPoint CDC::MoveTo(int x, int y) {
    CPoint before = position_;
    position_ = CPoint(x, y);
    return before;
}

BOOL CDC::LineTo(int x, int y) {
    QPainter *p = painterOf(*this);
    CPoint from = position_;
    // The position moves even when there is nothing to draw on, so a following LineTo starts from
    // the right place.
    position_ = CPoint(x, y);
    if (!p) return FALSE;
    usePen(*this, p);
    p->drawLine(from.x, from.y, x, y);
    return TRUE;
}

BOOL CDC::Polyline(const POINT *points, int count) {
    QPainter *p = painterOf(*this);
    if (!p || !points || count < 2) return FALSE;
    usePen(*this, p);
    p->drawPolyline(qtPoints(points, count), count);
    return TRUE;
}

BOOL CDC::Polygon(const POINT *points, int count) {
    QPainter *p = painterOf(*this);
    if (!p || !points || count < 2) return FALSE;
    usePen(*this, p);
    // The interior is filled first so that the outline lies on top. When the layer has filled it,
    // the toolkit gets a null brush and draws the outline alone; filling again would blend a
    // translucent brush twice.
    if (spanFill(*this, points, count, brush_, polyFill_ == WINDING)) {
        if (pen_.style() == PS_NULL) return TRUE;
        useBrush(*this, p, stock().nullBrush);
    } else {
        useBrush(*this, p, brush_);
    }
    p->drawPolygon(qtPoints(points, count), count, polyFill_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    return TRUE;
}

BOOL CDC::PolyBezier(const POINT *points, int count) {
    QPainter *p = painterOf(*this);
    // One start point plus three per curve: 4, 7, 10 and so on. Other counts are refused before
    // anything is drawn.
    if (!p || !points || count < 4 || (count - 1) % 3 != 0) return FALSE;
    QPainterPath path(QPointF(points[0].x, points[0].y));
    for (int i = 1; i + 2 < count; i += 3)
        path.cubicTo(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, points[i + 2].x, points[i + 2].y);
    // strokePath is given its own pen below, so this call matters for the composition mode it
    // sets.
    usePen(*this, p);
    p->strokePath(path, makePen(pen_));
    return TRUE;
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    QPainter *p = painterOf(*this);
    if (!p) return FALSE;
    usePen(*this, p);
    // Right and bottom edges outside: a 1-pixel outline covers l..r-1; without pen the
    // fill stops one pixel short of them.
    QRect rect = QRect(QPoint(l, t), QPoint(r - 1, b - 1)).normalized();
    bool noPen = pen_.style() == PS_NULL;
    // For l = 10 and r = 20 the normalized rectangle is 10 to 19, 10 wide. With a pen, fr is 20
    // and the fill covers 10 to 19; without one, fr is 19 and it covers 10 to 18.
    int fr = rect.x() + rect.width() - (noPen ? 1 : 0), fb = rect.y() + rect.height() - (noPen ? 1 : 0);
    const POINT box[] = {{rect.x(), rect.y()}, {fr, rect.y()}, {fr, fb}, {rect.x(), fb}};
    if (spanFill(*this, box, 4, brush_, false)) {
        if (noPen) return TRUE;
        useBrush(*this, p, stock().nullBrush);
    } else {
        useBrush(*this, p, brush_);
    }
    // The toolkit's one-pixel outline is one pixel wider and taller than the QRect it gets, so the
    // size is reduced by 1 to end at r - 1 and b - 1.
    p->drawRect(QRect(rect.x(), rect.y(), std::max(0, rect.width() - 1), std::max(0, rect.height() - 1)));
    return TRUE;
}

BOOL CDC::Ellipse(int l, int t, int r, int b) {
    QPainter *p = painterOf(*this);
    if (!p) return FALSE;
    usePen(*this, p);
    useBrush(*this, p, brush_);
    QRect rect = QRect(QPoint(l, t), QPoint(r - 1, b - 1)).normalized();
    // Reduced by one for the same reason as in Rectangle. Both interior and outline are drawn by
    // the toolkit here.
    p->drawEllipse(QRect(rect.x(), rect.y(), std::max(0, rect.width() - 1), std::max(0, rect.height() - 1)));
    return TRUE;
}

BOOL CDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    QPainter *p = painterOf(*this);
    if (!p) return FALSE;
    usePen(*this, p);
    p->setBrush(Qt::NoBrush);
    // The brush was set without useBrush, so the cached key no longer describes the painter.
    target_->brushValid = false;
    QRect rect = QRect(QPoint(l, t), QPoint(r - 1, b - 1)).normalized();
    rect = QRect(rect.x(), rect.y(), std::max(0, rect.width() - 1), std::max(0, rect.height() - 1));
    // Equal end points mean the full ellipse; no angle is needed.
    if (x1 == x2 && y1 == y2) {
        p->drawEllipse(rect);
        return TRUE;
    }
    QPointF c = QRectF(rect).center();
    // Angles are measured counter-clockwise from the right, as the toolkit expects. Image y grows
    // downwards, so the y difference is reversed. From the right to the top of the box is 0 to 90
    // degrees.
    double a1 = std::atan2(c.y() - y1, x1 - c.x()) * 180.0 / std::numbers::pi;
    double a2 = std::atan2(c.y() - y2, x2 - c.x()) * 180.0 / std::numbers::pi;
    // The arc runs counter-clockwise from the first point to the second. From 90 to 0 the
    // difference is -90, which becomes 270. The toolkit counts in sixteenths of a degree, so that
    // is passed as 4320.
    double span = a2 - a1;
    while (span <= 0) span += 360.0;
    p->drawArc(rect, static_cast<int>(std::lround(a1 * 16)), static_cast<int>(std::lround(span * 16)));
    return TRUE;
}

void CDC::FillRect(const RECT *rect, CBrush *brush) {
    QPainter *p = painterOf(*this);
    if (!p || !rect || !brush) return;
    const POINT box[] = {{rect->left, rect->top}, {rect->right, rect->top}, {rect->right, rect->bottom}, {rect->left, rect->bottom}};
    // canFill reads rop2_, so with XOR left set the rectangle would be sent down the toolkit path.
    // The old value is put back right after the fill.
    int rop = rop2_;
    rop2_ = R2_COPYPEN;  // the pen's raster operation does not apply to fills of rectangles
    bool done = spanFill(*this, box, 4, *brush, false);
    rop2_ = rop;
    if (done) return;
    plainMode(*this, p);
    // fillRect gets its own brush, but the background colour and mode of a hatch come from the
    // painter, and this call sets them.
    useBrush(*this, p, *brush);
    p->fillRect(uiRect(*rect), makeBrush(*brush));
}

void CDC::FillSolidRect(const RECT *rect, COLORREF color) {
    QPainter *p = painterOf(*this);
    if (!p || !rect) return;
    plainMode(*this, p);
    p->fillRect(uiRect(*rect), uiColor(color));
}

// Draws a one-pixel frame inside the rectangle as four strips. QRect's bottom() and right() are
// the last row and column inside it, so the frame does not reach past the exclusive edges.
void CDC::FrameRect(const RECT *rect, CBrush *brush) {
    QPainter *p = painterOf(*this);
    if (!p || !rect || !brush) return;
    QRect r = uiRect(*rect);
    if (r.width() <= 0 || r.height() <= 0) return;
    QBrush b = makeBrush(*brush);
    plainMode(*this, p);
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), b);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
    p->fillRect(QRect(r.right(), r.top(), 1, r.height()), b);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF color) {
    QPainter *p = painterOf(*this);
    if (!p) return CLR_INVALID;
    QImage *image = target_->image;
    if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return CLR_INVALID;
    plainMode(*this, p);
    p->fillRect(QRect(x, y, 1, 1), uiColor(color));
    return color & 0xFFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!target_ || !target_->image) return CLR_INVALID;
    // Pending drawing must be finished before the image is read. The next draw opens a new
    // painter, so mixing reads with draws costs a full state setup each time.
    target_->end();
    const QImage *image = target_->image;
    if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return CLR_INVALID;
    return uiColorRef(image->pixel(x, y));
}

// The point is the top left corner of the text cell, while the toolkit places text by its
// baseline, hence the added ascent. In OPAQUE mode the cell is painted first in the background
// colour.
BOOL CDC::TextOut(int x, int y, const char *text) {
    QPainter *p = painterOf(*this);
    if (!p || !text) return FALSE;
    QString q = uiQ(text);
    QFontMetrics fm(p->font());
    QRect box(x, y, fm.horizontalAdvance(q), fm.height());
    plainMode(*this, p);
    if (bkMode_ == OPAQUE) p->fillRect(box, uiColor(bkColor_));
    useTextPen(*this, p);
    p->drawText(QPoint(x, y + fm.ascent()), q);
    return TRUE;
}

int CDC::DrawText(const char *text, RECT *rect, UINT format) {
    if (!text || !rect) return 0;
    QString q = uiQ(text);
    QFont font = makeFont(font_);
    QFontMetrics fm(font);
    // Measuring needs no painter, so this works on a DC without an image. Just right and bottom
    // are changed, and nothing is drawn.
    if (format & DT_CALCRECT) {
        QRect size = fm.boundingRect(q);
        rect->right = rect->left + size.width();
        rect->bottom = rect->top + fm.height();
        return fm.height();
    }
    QPainter *p = painterOf(*this);
    if (!p) return 0;
    // Text is laid out as one line whatever the format says; alignment defaults to left and top.
    int flags = Qt::TextSingleLine;
    flags |= (format & DT_CENTER) ? Qt::AlignHCenter : (format & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    QRect r = uiRect(*rect);
    plainMode(*this, p);
    if (bkMode_ == OPAQUE) p->fillRect(fm.boundingRect(r, flags, q), uiColor(bkColor_));
    useTextPen(*this, p);
    p->drawText(r, flags, q);
    return fm.height();
}

CSize CDC::GetTextExtent(const char *text) const {
    QFontMetrics fm(makeFont(font_));
    return CSize(fm.horizontalAdvance(uiQ(text)), fm.height());
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
    QPainter *p = painterOf(*this);
    if (!p || !icon) return FALSE;
    plainMode(*this, p);
    p->drawImage(QPoint(x, y), icon->image);
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, DWORD rop) {
    return StretchBlt(x, y, width, height, source, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, int wSrc, int hSrc,
                     DWORD rop) {
    if (rop != SRCCOPY || !source || !source->target_ || !source->target_->image) return FALSE;
    if (source == this) return FALSE;
    // The source painter is closed so that the image holds everything drawn so far and can be
    // read.
    source->target_->end();
    const QImage &src = *source->target_->image;
    QPainter *p = painterOf(*this);
    // An empty blit counts as success as long as the destination can be drawn on.
    if (!p || width == 0 || height == 0 || wSrc == 0 || hSrc == 0) return p != nullptr;
    // Mirroring depends on the signs differing: when both widths are negative the two flips cancel
    // out.
    bool mirrorX = (width < 0) != (wSrc < 0), mirrorY = (height < 0) != (hSrc < 0);
    QRect dest = QRect(x, y, width, height).normalized();
    if (width < 0) dest.translate(1, 0);
    if (height < 0) dest.translate(0, 1);
    // A negative size extends to the left of the start pixel and includes it: xSrc = 10 and wSrc =
    // -4 give sx = 7, columns 7 to 10. The destination is shifted by one above to follow the same
    // rule.
    int sx = wSrc < 0 ? xSrc + wSrc + 1 : xSrc, sy = hSrc < 0 ? ySrc + hSrc + 1 : ySrc;
    int sw = std::abs(wSrc), sh = std::abs(hSrc);
    plainMode(*this, p);
    // A same-size, unmirrored copy lying wholly inside the source goes straight to the toolkit.
    // The rest is resampled, with the background colour where the source rectangle leaves the
    // image.
    bool inside = sx >= 0 && sy >= 0 && sx + sw <= src.width() && sy + sh <= src.height();
    if (inside && !mirrorX && !mirrorY && sw == dest.width() && sh == dest.height()) {
        p->drawImage(dest.topLeft(), src, QRect(sx, sy, sw, sh));
        return TRUE;
    }
    QRgb fill = uiColor(bkColor_).rgb();
    p->drawImage(dest.topLeft(), stretchNearest(src, sx, sy, sw, sh, dest.width(), dest.height(), mirrorX, mirrorY, fill));
    return TRUE;
}

int CDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                       const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
    (void)usage;
    // Supported are uncompressed bitmaps of 8, 24 or 32 bits copied with SRCCOPY; anything else
    // returns 0 and draws nothing.
    if (!bits || !info || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    int width = h.biWidth, height = std::abs(h.biHeight);
    int bpp = h.biBitCount;
    if (width <= 0 || height <= 0 || (bpp != 8 && bpp != 24 && bpp != 32) || h.biCompression != BI_RGB) return 0;
    QPainter *p = painterOf(*this);
    if (!p) return 0;
    // DIB rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, which
    // gives 12 bytes.
    int stride = ((width * bpp + 31) / 32) * 4;
    bool bottomUp = h.biHeight > 0;
    // Whole rows 1:1 in their memory order (a bottom-up DIB drawn flipped, a top-down one upright):
    // drawn as they lie, without a copy. Destination row k is then memory row ySrc + k.
    if ((bpp == 24 || bpp == 32) && xSrc == 0 && ySrc >= 0 && wSrc == width && hSrc > 0 && ySrc + hSrc <= height &&
        wDest == wSrc && std::abs(hDest) == hSrc && (hDest < 0) == bottomUp) {
        const auto *first = static_cast<const BYTE *>(bits) + static_cast<size_t>(ySrc) * static_cast<size_t>(stride);
        // This image is a view of the caller's memory. The draw happens before the function
        // returns, so the bits need to stay valid just for the duration of the call.
        const QImage rows(first, width, hSrc, stride, bpp == 24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
        QRect dest = QRect(xDest, yDest, wDest, hDest).normalized();
        if (hDest < 0) dest.translate(0, 1);
        plainMode(*this, p);
        p->drawImage(dest.topLeft(), rows);
        return hSrc;
    }
    // The whole DIB as top-down rows.
    QImage top(width, height, QImage::Format_RGB32);
    const auto *base = static_cast<const BYTE *>(bits);
    // A biClrUsed of 0 stands for the full 256 entries. Pixel values at or above the count use
    // entry 0, which keeps the lookup inside the colour table.
    int colors = bpp == 8 ? (h.biClrUsed ? static_cast<int>(std::min<DWORD>(h.biClrUsed, 256)) : 256) : 0;
    for (int r = 0; r < height; ++r) {
        // A bottom-up DIB stores its last row first, so output row 0 is read from memory row
        // height - 1.
        const BYTE *row = base + static_cast<size_t>(bottomUp ? height - 1 - r : r) * static_cast<size_t>(stride);
        auto *out = reinterpret_cast<QRgb *>(top.scanLine(r));
        for (int x = 0; x < width; ++x) {
            if (bpp == 8) {
                int i = row[x];
                const RGBQUAD &q = info->bmiColors[i < colors ? i : 0];
                out[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
            } else {
                const BYTE *px = row + x * (bpp / 8);
                out[x] = qRgb(px[2], px[1], px[0]);
            }
        }
    }
    // Source rectangles of bottom-up DIBs are measured from the bottom row.
    int sw = std::abs(wSrc), sh = std::abs(hSrc);
    // With height 100, ySrc 10 and 20 rows, the rectangle starts at row 100 - 30 = 70 of the
    // top-down copy.
    int sx = xSrc, sy = bottomUp ? height - (ySrc + sh) : ySrc;
    bool mirrorX = (wDest < 0) != (wSrc < 0), mirrorY = (hDest < 0) != (hSrc < 0);
    QRect dest = QRect(xDest, yDest, wDest, hDest).normalized();
    if (wDest < 0) dest.translate(1, 0);
    if (hDest < 0) dest.translate(0, 1);
    if (dest.isEmpty() || sw == 0 || sh == 0) return 0;
    plainMode(*this, p);
    QRgb fill = uiColor(bkColor_).rgb();
    p->drawImage(dest.topLeft(), stretchNearest(top, sx, sy, sw, sh, dest.width(), dest.height(), mirrorX, mirrorY, fill));
    return sh;
}

// Points the DC at the window's surface. Without a surface the target stays empty, so drawing
// calls fail quietly and the destructors have nothing to do.
void CDC::attachWindow(CWnd *wnd, bool painting) {
    (void)painting;
    UiRec *rec = wnd ? uiRecChecked(wnd, "window DC") : nullptr;
    QImage *surface = uiSurface(rec);
    if (!surface) return;
    target_ = std::make_unique<UiDcTarget>();
    target_->image = surface;
    target_->window = rec->widget;
}

// During a paint, drawing is limited to the region being painted, and rcPaint is its bounding box.
// Outside a paint the whole surface is open and rcPaint covers all of it.
CPaintDC::CPaintDC(CWnd *wnd) : m_ps{{0, 0, 0, 0}, FALSE} {
    attachWindow(wnd, true);
    if (!target_) return;
    UiRec *rec = wnd->rec();
    QRegion region;
    if (uiPaintingNow(rec, &region)) {
        target_->paintClip = region;
        target_->hasPaintClip = true;
        m_ps.rcPaint = uiCRect(region.boundingRect());
    } else {
        m_ps.rcPaint = uiCRect(target_->image->rect());
    }
}

CPaintDC::~CPaintDC() {
    if (!target_) return;
    target_->end();
    // These values are read before the target is released, since they live in it. Resetting it
    // here also leaves the base destructor nothing to end.
    bool painting = target_->hasPaintClip;
    QWidget *w = target_->window;
    target_.reset();
    // Drawing outside a paint changed just the surface, so the widget is asked to repaint. During
    // a paint this is skipped, as an update from there would schedule another paint each time.
    if (!painting && w) {
        if (UiRec *rec = uiRecOf(w)) {
            // The flag is set only when no other area is waiting, so it is not raised while a
            // regular repaint is pending.
            if (rec->pending.isEmpty()) rec->clientDcOnly = true;
        }
        w->update();
    }
}

CClientDC::CClientDC(CWnd *wnd) { attachWindow(wnd, false); }

// The caller owns the returned DC and must give it to ReleaseDC, whose delete runs the destructor
// that schedules the window update.
CDC *CWnd::GetDC() { return new CClientDC(this); }

int CWnd::ReleaseDC(CDC *dc) {
    delete dc;
    return dc ? 1 : 0;
}

// Ends the painter before asking for the repaint, so the surface is complete by then. The window
// record is looked up again from the widget instead of being kept in the DC.
CClientDC::~CClientDC() {
    if (!target_) return;
    target_->end();
    QWidget *w = target_->window;
    target_.reset();
    if (w) {
        if (UiRec *rec = uiRecOf(w)) {
            if (rec->pending.isEmpty()) rec->clientDcOnly = true;
        }
        w->update();
    }
}

// Recording.

namespace {

const char *penStyleName(int style) {
    switch (style) {
    case PS_DASH: return "dash";
    case PS_DOT: return "dot";
    case PS_DASHDOT: return "dashdot";
    case PS_NULL: return "null";
    default: return "solid";
    }
}

// Each point is written with a leading space, so the result can be appended directly to the text
// before it.
CString pointsText(const POINT *points, int count) {
    CString text;
    for (int i = 0; i < count; ++i) text.AppendFormat(" %d,%d", static_cast<int>(points[i].x), static_cast<int>(points[i].y));
    return text;
}

CString rectText(int l, int t, int r, int b) {
    CString text;
    text.Format("%d,%d,%d,%d", l, t, r, b);
    return text;
}

// Measures text without a font: 7 units for each UTF-8 character. Bytes of the form 10xxxxxx
// continue a character and are not counted, so a letter stored in two bytes still measures 7. Null
// measures 0.
int recordedWidth(const char *text) {
    int n = 0;
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text ? text : ""); *s; ++s)
        n += (*s & 0xC0) != 0x80 ? 1 : 0;
    return 7 * n;
}

}  // namespace

// The raster operation is mentioned only when it differs from R2_COPYPEN, which keeps ordinary
// lines short.
CString CRecordingDC::penText() const {
    CString text;
    text.Format("pen(%s,%d,%s)", penStyleName(pen().style()), pen().width(), UiColorText(pen().color()).GetString());
    if (GetROP2() != R2_COPYPEN) text.AppendFormat(" rop %d", GetROP2());
    return text;
}

CString CRecordingDC::brushText(const CBrush &b) const {
    CString text;
    switch (b.kind()) {
    case CBrush::Null: text = "brush(null)"; break;
    case CBrush::Hatch:
        // The temporary strings whose GetString() is passed here live until the whole call ends,
        // so the pointers are valid while the text is formatted.
        text.Format("brush(hatch %d,%s,%s)", b.hatch(), UiColorText(b.color()).GetString(),
                    GetBkMode() == TRANSPARENT ? "transparent" : ("opaque " + UiColorText(GetBkColor())).GetString());
        break;
    default:
        if (b.alpha() != 255)
            text.Format("brush(solid,%s,alpha %d)", UiColorText(b.color()).GetString(), b.alpha());
        else
            text.Format("brush(solid,%s)", UiColorText(b.color()).GetString());
        break;
    }
    return text;
}

// The current position is kept up to date as in CDC::LineTo, so each recorded line has both its
// start and its end.
BOOL CRecordingDC::LineTo(int x, int y) {
    CPoint from = GetCurrentPosition();
    MoveTo(x, y);
    CString text;
    text.Format("LineTo %s %d,%d %d,%d", penText().GetString(), static_cast<int>(from.x), static_cast<int>(from.y), x, y);
    add(text);
    return TRUE;
}

// Applies the same argument checks as the drawing version, so a call refused there for its points
// is refused here too and leaves no line.
BOOL CRecordingDC::Polyline(const POINT *points, int count) {
    if (!points || count < 2) return FALSE;
    add("Polyline " + penText() + pointsText(points, count));
    return TRUE;
}

BOOL CRecordingDC::Polygon(const POINT *points, int count) {
    if (!points || count < 2) return FALSE;
    CString text = "Polygon " + penText() + " " + brushText(brush());
    if (polyFillMode() == WINDING) text += " winding";
    add(text + pointsText(points, count));
    return TRUE;
}

BOOL CRecordingDC::PolyBezier(const POINT *points, int count) {
    if (!points || count < 4 || (count - 1) % 3 != 0) return FALSE;
    add("PolyBezier " + penText() + pointsText(points, count));
    return TRUE;
}

BOOL CRecordingDC::Rectangle(int l, int t, int r, int b) {
    add("Rectangle " + penText() + " " + brushText(brush()) + " " + rectText(l, t, r, b));
    return TRUE;
}

BOOL CRecordingDC::Ellipse(int l, int t, int r, int b) {
    add("Ellipse " + penText() + " " + brushText(brush()) + " " + rectText(l, t, r, b));
    return TRUE;
}

// The two end points are recorded as given; no angles are computed.
BOOL CRecordingDC::Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    CString text;
    text.Format(" %d,%d %d,%d", x1, y1, x2, y2);
    add("Arc " + penText() + " " + rectText(l, t, r, b) + text);
    return TRUE;
}

void CRecordingDC::FillRect(const RECT *rect, CBrush *brush) {
    if (!rect || !brush) return;
    add("FillRect " + brushText(*brush) + " " + rectText(rect->left, rect->top, rect->right, rect->bottom));
}

void CRecordingDC::FillSolidRect(const RECT *rect, COLORREF color) {
    if (!rect) return;
    add("FillSolidRect " + UiColorText(color) + " " + rectText(rect->left, rect->top, rect->right, rect->bottom));
}

void CRecordingDC::FrameRect(const RECT *rect, CBrush *brush) {
    if (!rect || !brush) return;
    add("FrameRect " + brushText(*brush) + " " + rectText(rect->left, rect->top, rect->right, rect->bottom));
}

COLORREF CRecordingDC::SetPixel(int x, int y, COLORREF color) {
    CString text;
    text.Format("SetPixel %d,%d %s", x, y, UiColorText(color).GetString());
    add(text);
    return color & 0xFFFFFF;
}

// There are no pixels to read, so each query is answered as if outside the image.
COLORREF CRecordingDC::GetPixel(int, int) const { return CLR_INVALID; }

BOOL CRecordingDC::TextOut(int x, int y, const char *text) {
    if (!text) return FALSE;
    CString line;
    line.Format("TextOut %d,%d \"%s\" %s %s", x, y, text, UiColorText(GetTextColor()).GetString(),
                GetBkMode() == TRANSPARENT ? "transparent" : ("opaque " + UiColorText(GetBkColor())).GetString());
    add(line);
    return TRUE;
}

// Uses a fixed line height of 13 together with recordedWidth, so layouts computed from these
// results do not depend on the installed fonts. Measuring calls adjust the rectangle and leave no
// line in the recording.
int CRecordingDC::DrawText(const char *text, RECT *rect, UINT format) {
    if (!text || !rect) return 0;
    if (format & DT_CALCRECT) {
        rect->right = rect->left + recordedWidth(text);
        rect->bottom = rect->top + 13;
        return 13;
    }
    CString line;
    line.Format("DrawText %s 0x%x \"%s\" %s", rectText(rect->left, rect->top, rect->right, rect->bottom).GetString(),
                format, text, UiColorText(GetTextColor()).GetString());
    add(line);
    return 13;
}

CSize CRecordingDC::GetTextExtent(const char *text) const { return CSize(recordedWidth(text), 13); }

BOOL CRecordingDC::DrawIcon(int x, int y, HICON icon) {
    if (!icon) return FALSE;
    CString text;
    text.Format("DrawIcon %d,%d", x, y);
    add(text);
    return TRUE;
}

// The source DC is not touched and may be null; the raster operation is not part of the line
// either.
BOOL CRecordingDC::BitBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, DWORD rop) {
    (void)source, (void)rop;
    CString text;
    text.Format("BitBlt %d,%d,%d,%d from %d,%d", x, y, width, height, xSrc, ySrc);
    add(text);
    return TRUE;
}

BOOL CRecordingDC::StretchBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, int wSrc,
                              int hSrc, DWORD rop) {
    (void)source, (void)rop;
    CString text;
    text.Format("StretchBlt %d,%d,%d,%d from %d,%d,%d,%d", x, y, width, height, xSrc, ySrc, wSrc, hSrc);
    add(text);
    return TRUE;
}

// Writes the rectangles and the header's depth and size, but not the pixel data, so bits may be
// null. The signed height is kept, which shows whether the DIB was bottom-up. The result is the
// number of source rows, as for a successful draw.
int CRecordingDC::StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                                const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) {
    (void)bits, (void)usage, (void)rop;
    if (!info) return 0;
    CString text;
    text.Format("StretchDIBits %d,%d,%d,%d from %d,%d,%d,%d bits %d size %dx%d", xDest, yDest, wDest, hDest, xSrc, ySrc,
                wSrc, hSrc, info->bmiHeader.biBitCount, static_cast<int>(info->bmiHeader.biWidth),
                static_cast<int>(info->bmiHeader.biHeight));
    add(text);
    return std::abs(hSrc);
}
