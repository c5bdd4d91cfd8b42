// The zone drawing of the scene editor: CDraw::DrawZone of 64 selected hatched zones with pens of
// 9 + 9 pixels over a 1920 x 1080 raster, against bare QPainter drawing the same fills, halos, outlines
// and handles with the same pens and brushes in the same run. The ratio is printed (goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchSupport.h"
#include "scene/DrawingUtilities.h"
#include "ui/Ui.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kZones = 64;
constexpr int kForeground = 9, kBackground = 9, kHandle = 4;
constexpr COLORREF kGround = RGB(90, 110, 100);

struct Zone {
    std::vector<POINT> points;  // closed: the last point repeats the first
    COLORREF line, halo, fill;
    int hatch;
};

const std::vector<Zone> &zones() {
    static const std::vector<Zone> *made = [] {
        auto *list = new std::vector<Zone>;
        unsigned seed = 4242;
        auto next = [&seed](int range) {
            seed = seed * 1103515245u + 12345u;
            return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
        };
        const int offsets[6][2] = {{-1, -1}, {0, -2}, {1, -1}, {1, 1}, {0, 2}, {-1, 1}};
        for (int i = 0; i < kZones; ++i) {
            Zone z;
            const int cx = 150 + next(kWidth - 300), cy = 150 + next(kHeight - 300), r = 40 + next(100);
            for (const auto &o : offsets) z.points.push_back({cx + o[0] * r, cy + o[1] * r / 2});
            z.points.push_back(z.points.front());
            z.line = RGB(next(256), next(256), next(256));
            z.halo = RGB(255, 255, 255);
            z.fill = RGB(next(256), next(256), next(256));
            z.hatch = i % 6;
            list->push_back(std::move(z));
        }
        return list;
    }();
    return *made;
}

bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    return made;
}

void paintWithCDraw(CDC &dc) {
    const RECT all{0, 0, kWidth, kHeight};
    dc.FillSolidRect(&all, kGround);
    for (const Zone &z : zones()) {
        nsDrawingUtilities::CDraw(&dc, z.points.data(), static_cast<int>(z.points.size()), true, z.line, z.halo, 0,
                                  z.fill, z.hatch, kForeground, kBackground, PS_SOLID, kHandle)
            .DrawZone();
    }
}

QColor qcolor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void paintWithQPainter(QImage &image) {
    static const Qt::BrushStyle patterns[6] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                               Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    QPainter p(&image);
    p.fillRect(image.rect(), qcolor(kGround));
    std::vector<QPoint> points;
    for (const Zone &z : zones()) {
        points.clear();
        for (const POINT &pt : z.points) points.emplace_back(pt.x, pt.y);
        const int n = static_cast<int>(points.size());
        p.setBackgroundMode(Qt::TransparentMode);
        p.setPen(QPen(qcolor(z.fill), kForeground, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QBrush(qcolor(z.fill), patterns[z.hatch]));
        p.drawPolygon(points.data(), n, Qt::OddEvenFill);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(qcolor(z.halo), kForeground + kBackground, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(points.data(), n);
        const QColor line = qcolor(z.line);
        p.setPen(QPen(line, kForeground, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(points.data(), n);
        for (const QPoint &pt : points) p.fillRect(QRect(pt.x() - kHandle, pt.y() - kHandle, 2 * kHandle, 2 * kHandle), line);
    }
}

void BM_DrawZones(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    CBitmap raster;
    raster.CreateRaster(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    auto library = [&] {
        paintWithCDraw(dc);
        benchmark::DoNotOptimize(dc.GetPixel(0, 0));  // ends the frame (the painter is flushed)
    };
    auto baseline = [&] {
        paintWithQPainter(image);
        benchmark::DoNotOptimize(image.pixel(0, 0));
    };
    for (auto _ : state) library();
    // The ratio once (the framework runs this function more than once).
    static double ms = 0, bare = 0, ratio = 0;
    if (ratio == 0) {
        const int64_t rounds = qv_bench_brief() ? 2 : 20;
        ratio = qv_bench_ratio(rounds, library, baseline);
        ms = qv_bench_seconds(rounds, library) * 1000.0 / static_cast<double>(rounds);
        bare = qv_bench_seconds(rounds, baseline) * 1000.0 / static_cast<double>(rounds);
        std::printf("DrawZone x %d, selected, hatched, widths %d + %d at %dx%d: CDraw %.2f ms, bare QPainter %.2f ms, "
                    "ratio %.2f (goal <= 1.1)\n",
                    kZones, kForeground, kBackground, kWidth, kHeight, ms, bare, ratio);
    }
    state.counters["cdraw_ms"] = ms;
    state.counters["bare_qpainter_ms"] = bare;
    state.counters["ratio"] = ratio;
}
BENCHMARK(BM_DrawZones)->Unit(benchmark::kMillisecond);

}  // namespace
