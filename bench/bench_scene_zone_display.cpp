// The zone display of the scene editor.
// 1. A paint (CZoneDisplay::PaintTo: the zoomed picture, then every zone from its core zone) into a
//    1920 x 1080 raster with 0, 10, 50 and 200 mixed zones (outlines, hatched and solid fills,
//    directions, U-turns, lines, polylines; widths 9 + 9) at zoom 1, 2, 4, 8 and 16, against bare
//    QPainter in the same run drawing the same visible part of the picture and the same figures
//    (taken once from what the shapes draw). The ratio is printed (goal: 50 zones at zoom 8 or less
//    under 16 ms, at most 1.2).
// 2. 1000 scripted mouse moves of a vertex of a 50-point polyline zone, each followed by one turn of
//    the event loop with its paint, against 1000 bare qv_zone_set_point calls. The ratio and the paints
//    per turn are printed (goal: under 1 s, at most one paint per turn).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "ScenePaintBaseline.h"
#include "config/Config.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigStream.h"
#include "domain/ImageFunc.h"
#include "domain/ZoneBase.h"
#include "scene/DrawingUtilities.h"
#include "scene/GuiZoneType.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneDisplay.h"
#include "scene/ZoneShapes.h"
#include "ui/Ui.h"
#include "ui/UiTest.h"

namespace {

using scenebench::CaptureDC;
using scenebench::paintBare;

constexpr int kChannel = 1;
constexpr UINT kViewId = 1001;

bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    if (made && g_mapZoneTypes.IsEmpty()) {
        InitZoneTypes(true);
        if (CZoneType *solid = FindZoneType(14)) solid->m_nBrushStyle = nsDrawingUtilities::kBrushSolid;
    }
    return made;
}

// The scene page as the zones panel will answer: one channel, its shapes in order, the first selected.
class Owner : public CSettingDlg {
public:
    Owner() : CSettingDlg(nullptr) {
        qv_config_init(&config, 0, 0);
        qv_config_add_videostream(config, 1, 1, 0, "bench", 0);
        qv_config_add_channel(config, 1, kChannel, 0, "bench", 0);
    }
    ~Owner() override {
        shapes.clear();
        qv_config_finish(&config);
    }
    bool add(QV_ZoneType type, const std::vector<POINT> &points, int id) {
        std::vector<int> xs, ys;
        for (const POINT &p : points) xs.push_back(p.x), ys.push_back(p.y);
        QV_Zone *zone = nullptr;
        if (qv_zone_init(&zone, type, id, xs.data(), ys.data(), static_cast<int>(points.size())) != QV_OK) return false;
        const bool added = qv_config_add_zone(config, kChannel, zone) == QV_OK;
        qv_zone_finish(&zone);
        if (!added) return false;
        auto shape = nsZone::CreateZoneShape(FindZoneType(type), FindZoneById(id));
        if (!shape) return false;
        shapes.push_back(std::move(shape));
        return true;
    }
    std::vector<nsZone::CZone *> GetZoneShapes() override {
        std::vector<nsZone::CZone *> out;
        out.reserve(shapes.size());
        for (const auto &shape : shapes) out.push_back(shape.get());
        return out;
    }
    bool IsZoneVisible(nsZone::CZone *shape, bool *isSelected) override {
        if (isSelected != nullptr) *isSelected = shape == GetSelectedZoneShape();
        return true;
    }
    int GetNumZones() override { return qv_config_get_num_zones(config, kChannel); }
    _qv_Zone *GetZoneAt(int index) override { return qv_config_get_at_zone(config, kChannel, index); }
    _qv_Zone *FindZoneById(int zoneId) override { return qv_config_get_zone(config, kChannel, zoneId); }
    nsZone::CZone *GetSelectedZoneShape() override { return shapes.empty() ? nullptr : shapes.front().get(); }
    _qv_Zone *GetSelectedZone() override { return shapes.empty() ? nullptr : FindZoneById(shapes.front()->GetZoneId()); }
    void SetChannelModified(int restartKind) override { qv_config_set_chan_modified(config, kChannel, restartKind); }

    _qv_config *config = nullptr;
    std::vector<std::unique_ptr<nsZone::CZone>> shapes;

protected:
    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
};

// The owner's window holding one picture control of the size, with the zone display on it.
struct Host {
    UiDlgItem item{};
    UiDialogTemplate tpl{};
    Owner owner;
    CZoneDisplay view;
    Host(int width, int height) {
        item.id = kViewId, item.kind = UI_PICTURE, item.cx = width, item.cy = height;
        tpl.items = &item, tpl.count = 1, tpl.absolute = true, tpl.width = width, tpl.height = height;
        owner.Create(&tpl);
        view.SubclassDlgItem(kViewId, &owner);
        view.InitDisplay();
        view.SetOwner(&owner);
        QV_Image picture{};
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, 3);
        qv_image_init(&picture, &size, QV_COLOR_MODEL_BGR, nullptr, 1);
        for (int i = 0; i < qv_image_get_pixel_bytes(&picture); ++i)
            picture.data[i] = static_cast<unsigned char>((i * 7) ^ (i >> 9));
        view.DrawQVImage(&picture, 0, 0, false);
        qv_image_finish(&picture);
    }
    ~Host() { owner.DestroyWindow(); }
};

// Mixed zones: outlines, hatched and solid rectangles, directions, U-turns, lines and polylines.
void addMixedZones(Owner &owner, int count) {
    unsigned seed = 2025;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % static_cast<unsigned>(range));
    };
    for (int i = 0; i < count; ++i) {
        const int x = 40 + next(1700), y = 40 + next(860), w = 60 + next(140), h = 60 + next(120);
        switch (i % 7) {
        case 0: owner.add(1, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, i + 1); break;
        case 1: owner.add(6, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, i + 1); break;
        case 2: owner.add(14, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, i + 1); break;
        case 3: owner.add(3, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, i + 1); break;
        case 4:
            owner.add(5, {{x, y + h}, {x + w, y + h}, {x + w, y + h / 2}, {x, y + h / 2}, {x, y}, {x + w, y}}, i + 1);
            break;
        case 5: owner.add(16, {{x, y}, {x + w, y}, {x + w / 2, y + h}}, i + 1); break;
        default:
            owner.add(30, {{x + w / 2, y}, {x, y + h}, {x + w / 3, y + h - 10}, {x + 2 * w / 3, y + h - 10}, {x + w, y + h}},
                      i + 1);
            break;
        }
    }
}

void BM_PaintZones(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    const int zones = static_cast<int>(state.range(0)), zoom = static_cast<int>(state.range(1));
    constexpr int kWidth = 1920, kHeight = 1080;
    nsDrawingUtilities::CDraw::m_iDefaultPenWidthForeground = 9;
    nsDrawingUtilities::CDraw::m_iDefaultPenWidthBackground = 9;
    Host host(kWidth, kHeight);
    addMixedZones(host.owner, zones);
    host.view.ResetZoom();
    if (zoom > 1) host.view.ZoomIn(zoom - 1);
    CBitmap raster;
    raster.CreateRaster(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    // The baseline's inputs: the picture as a plain image, the visible part, the figures drawn.
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) picture.setPixel(x, y, host.view.GetRasterPixel(x, y) | 0xFF000000u);
    const CSize visible = host.view.GetVisibleSize();
    const QRect part(host.view.GetScroll().x, host.view.GetScroll().y, visible.cx, visible.cy);
    CaptureDC capture;
    host.view.PaintTo(&capture);
    QImage bare(kWidth, kHeight, QImage::Format_RGB32);
    auto library = [&] {
        host.view.PaintTo(&dc);
        benchmark::DoNotOptimize(dc.GetPixel(0, 0));  // ends the frame (the painter is flushed)
    };
    auto baseline = [&] {
        paintBare(bare, picture, part, capture.figures);
        benchmark::DoNotOptimize(bare.pixel(0, 0));
    };
    for (auto _ : state) library();
    const int64_t rounds = qv_bench_brief() ? 2 : 20;
    const double ratio = qv_bench_ratio(rounds, library, baseline);
    const double ms = qv_bench_seconds(rounds, library) * 1000.0 / static_cast<double>(rounds);
    const double bareMs = qv_bench_seconds(rounds, baseline) * 1000.0 / static_cast<double>(rounds);
    std::printf("zone display paint, %3d zones at zoom %2d, widths 9 + 9, %dx%d: %.2f ms, bare QPainter %.2f ms, "
                "ratio %.2f (goal for 50 zones at zoom <= 8: < 16 ms, <= 1.2)\n",
                zones, zoom, kWidth, kHeight, ms, bareMs, ratio);
    state.counters["paint_ms"] = ms;
    state.counters["bare_qpainter_ms"] = bareMs;
    state.counters["ratio"] = ratio;
    nsDrawingUtilities::CDraw::LoadSettings();
}
BENCHMARK(BM_PaintZones)
    ->ArgsProduct({{0, 10, 50, 200}, {1, 2, 4, 8, 16}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A 50-point polyline across the view; the dragged vertex is its middle one.
std::vector<POINT> polyline(int width) {
    std::vector<POINT> points = {{width / 2, 60}};
    for (int i = 1; i < 50; ++i) points.push_back({40 + (i - 1) * (width - 80) / 48, i % 2 == 0 ? 400 : 460});
    return points;
}

void BM_DragVertex(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    constexpr int kWidth = 1280, kHeight = 720, kMoves = 1000, kVertex = 25;
    Host host(kWidth, kHeight);
    const std::vector<POINT> points = polyline(kWidth);
    host.owner.add(30, points, 1);
    host.owner.ShowWindow(SW_SHOW);
    UiPumpFor(50);
    const POINT at = points[kVertex];
    auto offset = [](int i) { return CPoint(i % 4 == 1 ? 3 : i % 4 == 3 ? -3 : 0, i % 4 == 2 ? 3 : 0); };
    long long paints = 0;
    auto library = [&] {
        UiUserMouse(&host.view, WM_LBUTTONDOWN, CPoint(at.x, at.y), MK_LBUTTON);
        const long long before = host.view.GetPaintCount();
        for (int i = 0; i < kMoves; ++i) {
            const CPoint d = offset(i + 1);
            UiUserMouse(&host.view, WM_MOUSEMOVE, CPoint(at.x + d.x, at.y + d.y), MK_LBUTTON);
            QCoreApplication::processEvents();
        }
        paints = host.view.GetPaintCount() - before;
        UiUserMouse(&host.view, WM_LBUTTONUP, CPoint(at.x, at.y), 0);
    };
    QV_Zone *bareZone = nullptr;
    {
        std::vector<int> xs, ys;
        for (const POINT &p : points) xs.push_back(p.x), ys.push_back(p.y);
        qv_zone_init(&bareZone, 30, 99, xs.data(), ys.data(), static_cast<int>(points.size()));
    }
    auto baseline = [&] {
        for (int i = 0; i < kMoves; ++i) {
            const CPoint d = offset(i + 1);
            benchmark::DoNotOptimize(qv_zone_set_point(bareZone, kVertex, at.x + d.x, at.y + d.y, 1));
        }
    };
    for (auto _ : state) library();
    const int64_t rounds = qv_bench_brief() ? 1 : 3;
    const double ratio = qv_bench_ratio(rounds, library, baseline);
    const double seconds = qv_bench_seconds(rounds, library) / static_cast<double>(rounds);
    const double bare = qv_bench_seconds(rounds, baseline) / static_cast<double>(rounds);
    int x = 0, y = 0;
    qv_zone_get_point(host.owner.FindZoneById(1), kVertex, &x, &y);
    std::printf("%d scripted vertex moves of a 50-point polyline in a %dx%d zone display, one loop turn each: %.3f s, "
                "%lld paints (%.2f per turn); bare qv_zone_set_point x %d: %.6f s; ratio %.0f (goal < 1 s, <= 1 paint "
                "per turn); vertex ends at (%d,%d)\n",
                kMoves, kWidth, kHeight, seconds, paints, static_cast<double>(paints) / kMoves, kMoves, bare, ratio, x, y);
    state.counters["seconds"] = seconds;
    state.counters["paints_per_turn"] = static_cast<double>(paints) / kMoves;
    state.counters["ratio"] = ratio;
    qv_zone_finish(&bareZone);
}
BENCHMARK(BM_DragVertex)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
