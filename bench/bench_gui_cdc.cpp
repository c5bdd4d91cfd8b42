// One frame of the zone editor's drawing: 64 translucent or hatched zones with
// their halos, outlines and handles over a 1920 x 1080 raster, painted through the
// window layer's CDC and through bare QPainter (the baseline) in the same run.
// The counters give both times per frame and their ratio (goal: at most 1.1, and
// the frame under 8 ms).
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

std::vector<Zone> makeZones() {
    std::vector<Zone> zones;
    unsigned seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < kZones; ++i) {
        Zone z;
        int cx = 100 + next(kWidth - 200), cy = 100 + next(kHeight - 200);
        int r = 40 + next(120);
        const int offsets[6][2] = {{-1, -1}, {0, -2}, {1, -1}, {1, 1}, {0, 2}, {-1, 1}};
        for (const auto &o : offsets) z.points.push_back({cx + o[0] * r, cy + o[1] * r / 2});
        z.points.push_back(z.points.front());
        z.line = RGB(next(256), next(256), next(256));
        z.halo = i % 8 == 0 ? RGB(255, 255, 255) : RGB(0, 0, 0);
        z.fill = RGB(next(256), next(256), next(256));
        z.hatched = i % 3 == 0;
        z.selected = i % 8 == 0;
        zones.push_back(std::move(z));
    }
    return zones;
}

const std::vector<Zone> &zones() {
    static const std::vector<Zone> *z = new std::vector<Zone>(makeZones());
    return *z;
}

bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    return made;
}

void paintWithLayer(CDC &dc) {
    RECT all{0, 0, kWidth, kHeight};
    dc.FillSolidRect(&all, RGB(90, 110, 100));
    dc.SetBkMode(TRANSPARENT);
    for (const Zone &z : zones()) {
        CBrush fill;
        if (z.hatched)
            fill.CreateHatchBrush(HS_DIAGCROSS, z.fill);
        else
            fill.CreateTranslucentBrush(z.fill, 96);
        CPen none(PS_NULL, 0, 0);
        CPen *oldPen = dc.SelectObject(&none);
        CBrush *oldBrush = dc.SelectObject(&fill);
        dc.Polygon(z.points.data(), static_cast<int>(z.points.size()) - 1);
        CPen halo(PS_SOLID, 5, z.halo);
        dc.SelectObject(&halo);
        dc.Polyline(z.points.data(), static_cast<int>(z.points.size()));
        CPen line(PS_SOLID, 3, z.line);
        dc.SelectObject(&line);
        dc.Polyline(z.points.data(), static_cast<int>(z.points.size()));
        if (z.selected) {
            for (size_t i = 0; i + 1 < z.points.size(); ++i) {
                RECT h{z.points[i].x - 4, z.points[i].y - 4, z.points[i].x + 4, z.points[i].y + 4};
                dc.FillSolidRect(&h, z.line);
            }
        }
        dc.SelectObject(oldPen);
        dc.SelectObject(oldBrush);
    }
}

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
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        paintWithQPainter(image);
        benchmark::DoNotOptimize(image.pixel(0, 0));
    }
}
BENCHMARK(BM_ZoneFrameBareQPainter)->Unit(benchmark::kMillisecond);

// Both in one loop, taking turns at going first, so the ratio compares like with like.
void BM_ZoneFrameRatio(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    LayerTarget t;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    using Clock = std::chrono::steady_clock;
    double layer = 0, bare = 0;
    int64_t frames = 0;
    auto timeLayer = [&]() {
        auto a = Clock::now();
        paintWithLayer(t.dc);
        benchmark::DoNotOptimize(t.dc.GetPixel(0, 0));
        layer += std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    auto timeBare = [&]() {
        auto a = Clock::now();
        paintWithQPainter(image);
        benchmark::DoNotOptimize(image.pixel(0, 0));
        bare += std::chrono::duration<double, std::milli>(Clock::now() - a).count();
    };
    for (auto _ : state) {
        if (frames % 2 == 0) {
            timeLayer();
            timeBare();
        } else {
            timeBare();
            timeLayer();
        }
        ++frames;
    }
    if (frames == 0 || bare <= 0) return;
    state.counters["layer_ms"] = layer / frames;
    state.counters["bare_qpainter_ms"] = bare / frames;
    state.counters["ratio"] = layer / bare;
    std::printf("zone frame: layer CDC %.2f ms, bare QPainter %.2f ms, ratio %.3f (goal <= 1.1, frame < 8 ms)\n",
                layer / frames, bare / frames, layer / bare);
}
BENCHMARK(BM_ZoneFrameRatio)->Unit(benchmark::kMillisecond);

}  // namespace
