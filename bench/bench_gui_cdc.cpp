// The zone editor's drawing through the window layer's CDC, each against a baseline in the same run:
//   64 translucent hexagon zones over a 1920 x 1080 raster  vs  a bare span fill of the same spans
//   (the same pixel-centre fill rule and blend rounding), with the share of differing pixels, which
//   should be 0, beside the ratio; the frame goal of 4 ms is printed, not asserted;
//   the whole editor frame (translucent and hatched fills, halos, outlines, handles)  vs  bare
//   QPainter, with the share of differing pixels printed beside the ratio: the two rasterise by
//   rules of their own, so that ratio compares two different drawings.
// Each step times both sides, the one that runs first alternating.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "ui/UiApp.h"
#include "ui/UiGdi.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kZones = 64;

struct Zone {
    std::vector<POINT> points;  // closed outline: the last point repeats the first
    COLORREF line, halo, fill;
    bool hatched;
    bool selected;
};

// Builds the same scene at each run from a fixed seed, so timings and pixel shares of different
// runs refer to the same drawing.
std::vector<Zone> makeZones() {
    std::vector<Zone> zones;
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        // A linear congruential step; unsigned arithmetic wraps by definition. The low 8 bits are
        // dropped because they repeat with short periods. The result lies in 0 to range - 1, so
        // range must be positive.
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < kZones; ++i) {
        Zone z;
        // Centres fall in x 100 to 1819 and y 100 to 979, but r reaches 159, so a hexagon may
        // stick out of the raster by up to 59 pixels and both sides have to clip.
        int cx = 100 + next(kWidth - 200), cy = 100 + next(kHeight - 200);
        int r = 40 + next(120);
        const int offsets[6][2] = {{-1, -1}, {0, -2}, {1, -1}, {1, 1}, {0, 2}, {-1, 1}};
        // The product is formed before the halving: with r = 41 the upper tip lies 41 above the
        // centre and the shoulders 20 above it.
        for (const auto &o : offsets) z.points.push_back({cx + o[0] * r, cy + o[1] * r / 2});
        // Makes seven points. Polyline needs the repeat to draw the closing edge; the polygon
        // calls pass size() - 1 = 6, as a polygon closes itself.
        z.points.push_back(z.points.front());
        z.line = RGB(next(256), next(256), next(256));
        z.halo = i % 8 == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        z.fill = RGB(next(256), next(256), next(256));
        z.hatched = i % 3 == 0;
        // Same condition as the white halo above, so the 8 selected zones are also the
        // white-rimmed ones.
        z.selected = i % 8 == 0;
        zones.push_back(std::move(z));
    }
    return zones;
}

// Built on first use and kept for the life of the process, so that every painter and the span
// table work from the same zones.
const std::vector<Zone> &zones() {
    static const std::vector<Zone> *z = new std::vector<Zone>(makeZones());
    return *z;
}

// Creates the toolkit application once; later calls return the first result, a failure included.
// The platform variable must be set before that, and offscreen is chosen just when the environment
// names none, so the benchmarks run without a display.
bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    return made;
}

// Draws each zone as fill, halo, line and handles, in the order paintWithQPainter uses. Zones
// overlap, so a changed order on one side would change the picture and spoil the comparison.
void paintWithLayer(CDC &dc) {
    RECT all{0, 0, kWidth, kHeight};
    // Wipes the previous frame; without it the translucent fills would pile up from one iteration
    // to the next.
    dc.FillSolidRect(&all, RGB(90, 110, 100));
    dc.SetBkMode(TRANSPARENT);
    for (const Zone &z : zones()) {
        CBrush fill;
        if (z.hatched)
            fill.CreateHatchBrush(HS_DIAGCROSS, z.fill);
        else
            fill.CreateTranslucentBrush(z.fill, 96);
        // The null pen keeps Polygon from drawing an outline, since the two polylines below draw
        // it.
        CPen none(PS_NULL, 0, 0);
        CPen *oldPen = dc.SelectObject(&none);
        CBrush *oldBrush = dc.SelectObject(&fill);
        dc.Polygon(z.points.data(), static_cast<int>(z.points.size()) - 1);
        CPen halo(PS_SOLID, 5, z.halo);
        dc.SelectObject(&halo);
        dc.Polyline(z.points.data(), static_cast<int>(z.points.size()));
        // 3 pixels over the 5 of the halo leave about one pixel of halo visible on each side.
        CPen line(PS_SOLID, 3, z.line);
        dc.SelectObject(&line);
        dc.Polyline(z.points.data(), static_cast<int>(z.points.size()));
        if (z.selected) {
            // Stops before the repeated last point, which would draw the first handle twice. Each
            // handle covers 8 x 8 pixels, from -4 up to but excluding +4.
            for (size_t i = 0; i + 1 < z.points.size(); ++i) {
                RECT h{z.points[i].x - 4, z.points[i].y - 4, z.points[i].x + 4, z.points[i].y + 4};
                dc.FillSolidRect(&h, z.line);
            }
        }
        // The pens and the brush are locals of this loop body, so the previous objects must be
        // selected again before these are destroyed.
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }
}

// The painter is local, so its destructor ends the painting before the caller reads a pixel of the
// image.
void paintWithQPainter(QImage &image) {
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(90, 110, 100));
    p.setBackgroundMode(Qt::TransparentMode);
    std::vector<QPoint> points;
    for (const Zone &z : zones()) {
        points.clear();
        for (const POINT &pt : z.points) points.emplace_back(pt.x, pt.y);
        QColor fill(GetRValue(z.fill), GetGValue(z.fill), GetBValue(z.fill));
        p.setPen(Qt::NoPen);
        if (z.hatched) {
            p.setBrush(QBrush(fill, Qt::DiagCrossPattern));
        } else {
            // Must equal the alpha given to CreateTranslucentBrush in paintWithLayer; 96 of 255 is
            // about 38% opacity.
            fill.setAlpha(96);
            p.setBrush(fill);
        }
        p.drawPolygon(points.data(), static_cast<int>(points.size()) - 1, Qt::OddEvenFill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(GetRValue(z.halo), GetGValue(z.halo), GetBValue(z.halo)), 5, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
        QColor line(GetRValue(z.line), GetGValue(z.line), GetBValue(z.line));
        p.setPen(QPen(line, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(points.data(), static_cast<int>(points.size()));
        if (z.selected) {
            for (size_t i = 0; i + 1 < points.size(); ++i) p.fillRect(QRect(points[i].x() - 4, points[i].y() - 4, 8, 8), line);
        }
    }
}

// Members are destroyed in reverse order, so the DC goes first, while the bitmap selected into it
// still exists; keep bitmap declared before dc.
struct LayerTarget {
    CBitmap bitmap;
    CDC dc;
    LayerTarget() {
        bitmap.CreateRaster(kWidth, kHeight);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
};

void BM_ZoneFrameLayerCDC(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    LayerTarget t;
    for (auto _ : state) {
        paintWithLayer(t.dc);
        benchmark::DoNotOptimize(t.dc.GetPixel(0, 0));  // ends the frame (the painter is flushed)
    }
}
BENCHMARK(BM_ZoneFrameLayerCDC)->Unit(benchmark::kMillisecond);

void BM_ZoneFrameBareQPainter(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    // A 32-bit format without alpha blending in the target, laid out as the 0xAARRGGBB words that
    // differing_share reads.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        paintWithQPainter(image);
        benchmark::DoNotOptimize(image.pixel(0, 0));
    }
}
BENCHMARK(BM_ZoneFrameBareQPainter)->Unit(benchmark::kMillisecond);

// Share of pixels whose colours differ between the layer's raster and 0xAARRGGBB pixels.
double differing_share(const CBitmap &bitmap, const uint32_t *pixels, int stridePixels) {
    std::vector<BYTE> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
    // A failed copy counts as a complete mismatch, so it cannot pass for an identical picture.
    if (!bitmap.CopyToBgr24(bgr.data(), kWidth, kHeight, kWidth * 3)) return 1.0;
    int64_t differ = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const BYTE *b = &bgr[(static_cast<size_t>(y) * kWidth + x) * 3];
            const uint32_t p = pixels[static_cast<size_t>(y) * stridePixels + x];
            // The copy holds blue, green, red in that byte order, while blue is the low byte of p.
            // The alpha byte is left out of the comparison.
            if (b[0] != (p & 0xFF) || b[1] != ((p >> 8) & 0xFF) || b[2] != ((p >> 16) & 0xFF)) ++differ;
        }
    return static_cast<double>(differ) / (static_cast<double>(kWidth) * kHeight);
}

// The whole editor frame, layer against bare QPainter.
void BM_ZoneFrameRatio(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    LayerTarget t;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QvPairedTimer timer;
    for (auto _ : state) {
        // Each side reads a pixel before it returns, so drawing still pending is charged to the
        // side that issued it. Both return true, so the result of step needs no check.
        timer.step(
            [&] {
                paintWithLayer(t.dc);
                benchmark::DoNotOptimize(t.dc.GetPixel(0, 0));
                return true;
            },
            [&] {
                paintWithQPainter(image);
                benchmark::DoNotOptimize(image.pixel(0, 0));
                return true;
            });
    }
    if (timer.steps() == 0) return;
    // Both targets still hold their last frame, and the scene is the same in each frame, so one
    // comparison after the timing is enough. The stride is passed in pixels, hence the division by
    // 4.
    const double differ = differing_share(t.bitmap, reinterpret_cast<const uint32_t *>(image.constBits()),
                                          image.bytesPerLine() / 4);
    const double frames = static_cast<double>(timer.steps());
    state.counters["layer_ms"] = timer.library_seconds() * 1e3 / frames;
    state.counters["bare_qpainter_ms"] = timer.baseline_seconds() * 1e3 / frames;
    // The median of the per-step ratios, so it may differ from layer_ms divided by
    // bare_qpainter_ms, which are means.
    state.counters["ratio"] = timer.ratio();
    state.counters["differing_pixels"] = differ;
    std::printf("editor frame: layer CDC %.2f ms, bare QPainter %.2f ms, ratio %.3f, differing pixels %.1f%%\n",
                timer.library_seconds() * 1e3 / frames, timer.baseline_seconds() * 1e3 / frames, timer.ratio(),
                differ * 100);
}
BENCHMARK(BM_ZoneFrameRatio)->Unit(benchmark::kMillisecond);

// ---- 64 translucent hexagons ----

constexpr BYTE kHexagonAlpha = 96;
constexpr COLORREF kBackground = RGB(90, 110, 100);

// Fills without outlines, hatches or handles, so that the work matches what fillHexagonsBare does
// with its spans.
void fillHexagonsWithLayer(CDC &dc) {
    RECT all{0, 0, kWidth, kHeight};
    dc.FillSolidRect(&all, kBackground);
    CPen none(PS_NULL, 0, 0);
    CPen *oldPen = dc.SelectObject(&none);
    for (const Zone &z : zones()) {
        CBrush fill;
        fill.CreateTranslucentBrush(z.fill, kHexagonAlpha);
        CBrush *oldBrush = dc.SelectObject(&fill);
        dc.Polygon(z.points.data(), static_cast<int>(z.points.size()) - 1);
        // Deselects the brush before it is destroyed at the end of this iteration.
        dc.SelectObject(oldBrush);
    }
    dc.SelectObject(oldPen);
}

// COLORREF has red in its low byte, the raster has blue there: RGB(90, 110, 100) becomes
// 0xFF5A6E64.
uint32_t argb(COLORREF c) {
    return 0xFF000000u | (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) |
           GetBValue(c);
}

// The spans of each hexagon, found once: the pixels whose centres lie inside (odd-even), from
// the first whose centre is at or right of the left crossing to the last left of the right one.
struct Span {
    // x1 is exclusive. makeSpans clips y, x0 and x1 to the raster, so the blend loop needs no
    // bounds test.
    int y, x0, x1;
    uint32_t color;
};

// Cuts each hexagon into horizontal runs by intersecting its edges with the centre line of each
// pixel row. The runs stay in zone order, because blending overlapping translucent zones in
// another order gives other colours.
std::vector<Span> makeSpans() {
    std::vector<Span> spans;
    for (const Zone &z : zones()) {
        const int n = static_cast<int>(z.points.size()) - 1;
        double lo = z.points[0].y, hi = lo;
        for (int i = 1; i < n; ++i) lo = std::min<double>(lo, z.points[i].y), hi = std::max<double>(hi, z.points[i].y);
        // The first row whose centre is at or below the upper tip; bottom is exclusive. A hexagon
        // from y 100 to 200 gets rows 100 to 199.
        const int top = std::max(0, static_cast<int>(std::ceil(lo - 0.5)));
        const int bottom = std::min(kHeight, static_cast<int>(std::ceil(hi - 0.5)));
        for (int y = top; y < bottom; ++y) {
            const double yc = y + 0.5;
            std::vector<double> xs;
            for (int i = 0; i < n; ++i) {
                const POINT &a = z.points[i], &b = z.points[(i + 1) % n];
                // Skipping level edges also avoids a division by zero below. The half-open test
                // counts a vertex shared by two edges once, which keeps the crossings paired.
                if (a.y == b.y || yc < std::min(a.y, b.y) || yc >= std::max(a.y, b.y)) continue;
                xs.push_back(a.x + (yc - a.y) * (b.x - a.x) / (b.y - a.y));
            }
            std::sort(xs.begin(), xs.end());
            // After sorting, crossings 0 and 1 bound the first inside run, 2 and 3 the next; an
            // empty list gives no run.
            for (size_t k = 0; k + 1 < xs.size(); k += 2) {
                // A crossing at 14.5 yields 14 here and also as x1, so shapes meeting at that edge
                // neither share pixel 14 nor leave it out.
                const int x0 = std::max(0, static_cast<int>(std::ceil(xs[k] - 0.5)));
                const int x1 = std::min(kWidth, static_cast<int>(std::ceil(xs[k + 1] - 0.5)));
                if (x1 > x0) spans.push_back({y, x0, x1, argb(z.fill)});
            }
        }
    }
    return spans;
}

const std::vector<Span> &spans() {
    static const std::vector<Span> *made = new std::vector<Span>(makeSpans());
    return *made;
}

// The baseline: the spans blended by a plain loop, per channel (s * a + d * (255 - a) + 128 +
// that >> 8) >> 8, the rounding the layer uses.
void fillHexagonsBare(std::vector<uint32_t> &raster) {
    std::fill(raster.begin(), raster.end(), argb(kBackground));
    const uint32_t a = kHexagonAlpha, rest = 255 - a;
    for (const Span &span : spans()) {
        uint32_t *row = raster.data() + static_cast<size_t>(span.y) * kWidth;
        // The source part is the same for the whole span, so it is multiplied once, outside the
        // pixel loop.
        const uint32_t sr = ((span.color >> 16) & 0xFF) * a, sg = ((span.color >> 8) & 0xFF) * a,
                       sb = (span.color & 0xFF) * a;
        for (int x = span.x0; x < span.x1; ++x) {
            const uint32_t d = row[x];
            uint32_t r = sr + ((d >> 16) & 0xFF) * rest, g = sg + ((d >> 8) & 0xFF) * rest, b = sb + (d & 0xFF) * rest;
            // Divides by 255 with rounding and no division. Source 200 over 90 gives 200 * 96 + 90
            // * 159 = 33510, then (33510 + 128 + 130) >> 8 = 131, where 33510 / 255 is 131.4. The
            // largest sum, 65025, gives 255, so no channel spills into its neighbour.
            r = (r + 128 + (r >> 8)) >> 8;
            g = (g + 128 + (g >> 8)) >> 8;
            b = (b + 128 + (b >> 8)) >> 8;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

constexpr double kHexagonFrameGoalMs = 4.0;

void BM_TranslucentHexagons(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    LayerTarget t;
    std::vector<uint32_t> raster(static_cast<size_t>(kWidth) * kHeight);
    spans();  // found once, outside the timing
    QvPairedTimer timer;
    for (auto _ : state) {
        timer.step(
            [&] {
                fillHexagonsWithLayer(t.dc);
                benchmark::DoNotOptimize(t.dc.GetPixel(0, 0));
                return true;
            },
            [&] {
                fillHexagonsBare(raster);
                benchmark::DoNotOptimize(raster[0]);
                return true;
            });
    }
    if (timer.steps() == 0) return;
    // The raster has no row padding, so its stride is the width itself.
    const double differ = differing_share(t.bitmap, raster.data(), kWidth);
    const double frames = static_cast<double>(timer.steps());
    // The mean over the counted steps; this is the figure held against the frame goal, not the
    // median that ratio uses.
    const double layerMs = timer.library_seconds() * 1e3 / frames;
    state.counters["layer_ms"] = layerMs;
    state.counters["bare_span_fill_ms"] = timer.baseline_seconds() * 1e3 / frames;
    state.counters["ratio"] = timer.ratio();
    state.counters["differing_pixels"] = differ;
    state.counters["frame_goal_ms"] = kHexagonFrameGoalMs;
    std::printf("64 translucent hexagons: layer CDC %.2f ms (goal %.0f ms: %s), bare span fill %.2f ms, ratio %.3f, "
                "differing pixels %.2f%%\n",
                layerMs, kHexagonFrameGoalMs, layerMs <= kHexagonFrameGoalMs ? "met" : "missed",
                timer.baseline_seconds() * 1e3 / frames, timer.ratio(), differ * 100);
}
BENCHMARK(BM_TranslucentHexagons)->Unit(benchmark::kMillisecond);

}  // namespace
