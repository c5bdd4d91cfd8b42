// The site map view of the scene editor.
// 1. CMapDisplay::LoadMapImage of a 4000 x 3000 JPEG map (read, decoded, drawn into the view's raster)
//    against bare qv_read_jpeg of the same file in the same run. The ratio is printed (goal: at most 1.3;
//    a map is decoded once per selection, never in a paint).
// 2. A paint (CMapDisplay::PaintTo: the zoomed map, then 20 linked icons) into a 1920 x 1080 raster at
//    zoom 4, against bare QPainter in the same run drawing the same visible part of the map and the same
//    figures (taken once from what the icons draw). The ratio is printed (goal: under 16 ms, at most 1.2).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ScenePaintBaseline.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigStream.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "domain/ZoneBase.h"
#include "scene/DrawingUtilities.h"
#include "scene/GuiZoneType.h"
#include "scene/MapDisplay.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneShapes.h"
#include "ui/Ui.h"
#include "ui/UiTest.h"

namespace {

using scenebench::CaptureDC;
using scenebench::paintBare;

constexpr int kChannel = 1;
// Joins the picture item of the dialog template to the view: Host gives the item this id and
// attaches the view by it.
constexpr UINT kViewId = 1001;
// Set on the shapes and returned by GetCurrentMapName, so all shapes belong to the map on show. It
// is not the name of the file that gets loaded.
const char *const kMapName = "bench_map.jpg";

// Prepares the toolkit for both benchmarks and can be called again. The platform must be chosen
// before the application is made, and one set in the environment is kept. The zone types are
// filled in just once, while their list is empty; Owner::add looks one up.
bool ready() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static bool made = UiEnsureApplication();
    if (made && g_mapZoneTypes.IsEmpty()) InitZoneTypes(true);
    return made;
}

// The scene page as the map view asks it: one channel's shapes, all linked to the map shown.
class Owner : public CSettingDlg {
public:
    Owner() : CSettingDlg(nullptr) {
        qv_config_init(&config, 0, 0);
        qv_config_add_videostream(config, 1, 1, 0, "bench", 0);
        qv_config_add_channel(config, 1, kChannel, 0, "bench", 0);
    }
    ~Owner() override {
        // The shapes are built on zones held by the config, so they go first. Left to the member
        // destructors, they would outlive it, because those run after this body.
        shapes.clear();
        qv_config_finish(&config);
    }
    // Adds a rectangular zone to the channel and a shape for it whose map icon is the same
    // rectangle. Returns false at the first step that fails, and then no shape is added. Ids must
    // differ, as the zone is fetched back by id.
    bool add(int id, int x, int y, int w, int h) {
        // Corners run round the rectangle from the top left: 20, 20, 80, 50 gives (20,20),
        // (100,20), (100,70), (20,70).
        const int xs[] = {x, x + w, x + w, x}, ys[] = {y, y, y + h, y + h};
        QV_Zone *zone = nullptr;
        if (qv_zone_init(&zone, 1, id, xs, ys, 4) != QV_OK) return false;
        const bool added = qv_config_add_zone(config, kChannel, zone) == QV_OK;
        // The local zone is released whether or not it could be added. The shape is built on the
        // zone that the config returns for the id, not on this one.
        qv_zone_finish(&zone);
        if (!added) return false;
        auto shape = nsZone::CreateZoneShape(FindZoneType(1), qv_config_get_zone(config, kChannel, id));
        if (!shape) return false;
        // Five points for four corners: the first is repeated to close the outline.
        const POINT icon[] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
        shape->SetMapShape(5, icon);
        shape->SetMapName(kMapName);
        shapes.push_back(std::move(shape));
        return true;
    }
    // The pointers are borrowed: shapes keeps ownership, and they hold until it is cleared or the
    // owner goes.
    std::vector<nsZone::CZone *> GetZoneShapes() override {
        std::vector<nsZone::CZone *> out;
        for (const auto &shape : shapes) out.push_back(shape.get());
        return out;
    }
    // All shapes count as visible and the first one as selected, so a paint covers both the
    // selected and the plain look. isSelected may be null when the caller doesn't need it.
    bool IsZoneVisible(nsZone::CZone *shape, bool *isSelected) override {
        if (isSelected != nullptr) *isSelected = !shapes.empty() && shape == shapes.front().get();
        return true;
    }
    CString GetCurrentMapName() override { return CString(kMapName); }
    nsZone::CZone *GetSelectedZoneShape() override { return shapes.empty() ? nullptr : shapes.front().get(); }

    _qv_config *config = nullptr;
    std::vector<std::unique_ptr<nsZone::CZone>> shapes;

protected:
    // Goes straight to CDialog and passes over CSettingDlg's own start-up, because the template
    // used here has a single picture control.
    BOOL OnInitDialog() override { return CDialog::OnInitDialog(); }
};

// The template points at item, and Create is given a pointer to the template. Both are members
// declared ahead of the owner, so they outlast it.
struct Host {
    UiDlgItem item{};
    UiDialogTemplate tpl{};
    Owner owner;
    CMapDisplay view;
    Host(int width, int height) {
        // The order counts: the template is filled before Create, the control must exist before
        // the view can attach to it, and the view is given its owner last.
        item.id = kViewId, item.kind = UI_PICTURE, item.cx = width, item.cy = height;
        tpl.items = &item, tpl.count = 1, tpl.absolute = true, tpl.width = width, tpl.height = height;
        owner.Create(&tpl);
        view.SubclassDlgItem(kViewId, &owner);
        view.InitDisplay();
        view.SetOwner(&owner);
    }
    // The window is taken down while the view and the owner are still whole; their destructors run
    // after this body.
    ~Host() { owner.DestroyWindow(); }
};

// A map picture of stripes written as a JPEG; its path.
std::string write_map(int width, int height) {
    // The width and the process id in the name keep the two benchmarks' maps (4000 and 1920 wide)
    // and runs going on side by side from overwriting each other. The caller removes the file.
    const char *tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/qv_bench_map_" + std::to_string(width) + "_" +
                             std::to_string(getpid()) + ".jpg";
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, 3);
    QV_Image image{};
    qv_image_init(&image, &size, QV_COLOR_MODEL_RGB, nullptr, 1);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Rows are reached through the image's stride, which need not equal 3 x width.
            unsigned char *p = image.data + static_cast<ptrdiff_t>(y) * image.size.stride + 3 * x;
            // Red rises by one every 8 columns and green every 8 rows, both wrapping after 255:
            // column 2048 starts again at 0. Blue drops to 40 in the first 4 of every 100 columns,
            // which gives the stripes.
            p[0] = static_cast<unsigned char>(x / 8), p[1] = static_cast<unsigned char>(y / 8),
            p[2] = static_cast<unsigned char>((x % 100) < 4 ? 40 : 220);
        }
    qv_write_jpeg(&image, path.c_str());
    qv_image_finish(&image);
    return path;
}

void BM_LoadMapImage(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    const std::string path = write_map(4000, 3000);
    Host host(400, 400);
    auto library = [&] { benchmark::DoNotOptimize(host.view.LoadMapImage(path.c_str())); };
    auto baseline = [&] {
        QV_Image image;
        // The bare side begins with an image without a size and finishes it in every round, so its
        // time includes getting and releasing the pixels.
        qv_image_init_real(&image, nullptr, static_cast<QV_ImageColorModel>(0), nullptr, 1);
        benchmark::DoNotOptimize(qv_read_jpeg(&image, path.c_str()));
        qv_image_finish(&image);
    };
    for (auto _ : state) library();
    const int64_t rounds = qv_bench_brief() ? 1 : 5;
    const double ratio = qv_bench_ratio(rounds, library, baseline);
    // These times come from rounds of their own, separate from those behind the ratio, so ms /
    // bareMs can differ a little from the ratio printed.
    const double ms = qv_bench_seconds(rounds, library) * 1000.0 / static_cast<double>(rounds);
    const double bareMs = qv_bench_seconds(rounds, baseline) * 1000.0 / static_cast<double>(rounds);
    std::printf("map load of a 4000x3000 JPEG into the map view (again: its raster reused): %.1f ms, bare qv_read_jpeg %.1f ms, ratio %.2f "
                "(goal <= 1.3)\n",
                ms, bareMs, ratio);
    state.counters["load_ms"] = ms;
    state.counters["bare_read_jpeg_ms"] = bareMs;
    state.counters["ratio"] = ratio;
    // Removed at the very end, because both sides read the file again in each round.
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadMapImage)->Unit(benchmark::kMillisecond)->Iterations(1);

// Sets up the view once, then times repeated paints. The map's pixels, the visible part and the
// icons' figures are all collected before timing, so the baseline draws the same content without
// asking the view.
void BM_PaintMap(benchmark::State &state) {
    if (!ready()) return state.SkipWithError("no toolkit application");
    constexpr int kWidth = 1920, kHeight = 1080, kIcons = 20, kZoom = 4;
    const std::string path = write_map(kWidth, kHeight);
    Host host(kWidth, kHeight);
    // Lays the icons out in 5 columns and 4 rows, with ids from 1. Icon i = 7 is in column 2, row
    // 1, at x = 240, y = 90.
    for (int i = 0; i < kIcons; ++i) host.owner.add(i + 1, 20 + (i % 5) * 110, 20 + (i / 5) * 70, 80, 50);
    if (!host.view.LoadMapImage(path.c_str())) return state.SkipWithError("the map could not be loaded");
    host.view.ResetZoom();
    // ZoomIn is relative, so the zoom is reset first; 3 steps in from a zoom of 1 make 4.
    host.view.ZoomIn(kZoom - 1);
    // Declared before dc, so the device context that has it selected is destroyed first.
    CBitmap raster;
    raster.CreateRaster(kWidth, kHeight);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    // Copies the view's map pixel by pixel for the baseline. The map was written at the view's
    // size, so the same coordinates serve both. QImage's RGB32 format expects the top byte to be
    // 0xFF, hence the OR.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) picture.setPixel(x, y, host.view.GetRasterPixel(x, y) | 0xFF000000u);
    const CSize visible = host.view.GetVisibleSize();
    // The part of the map to draw starts at the scroll position. Its size is the visible size
    // times the fill factor, cut to whole pixels: 480 at a factor of 1.5 would be 720.
    const QRect part(host.view.GetScroll().x, host.view.GetScroll().y,
                     static_cast<int>(visible.cx * host.view.GetFillFactorX()),
                     static_cast<int>(visible.cy * host.view.GetFillFactorY()));
    // One paint into a recording device yields the figures the baseline replays. It has to follow
    // the zoom, or the figures would belong to another view of the map.
    CaptureDC capture;
    host.view.PaintTo(&capture);
    QImage bare(kWidth, kHeight, QImage::Format_RGB32);
    auto library = [&] {
        host.view.PaintTo(&dc);
        // Reading a pixel back makes the paint's result used; the baseline does the same with its
        // own image.
        benchmark::DoNotOptimize(dc.GetPixel(0, 0));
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
    // The figure count is printed too, so a paint that drew no icons shows up as 0 figures and not
    // as a good time.
    std::printf("map paint, %d icons at zoom %d, %dx%d: %.2f ms (%zu figures), bare QPainter %.2f ms, ratio %.2f "
                "(goal < 16 ms, <= 1.2)\n",
                kIcons, kZoom, kWidth, kHeight, ms, capture.figures.size(), bareMs, ratio);
    state.counters["paint_ms"] = ms;
    state.counters["bare_qpainter_ms"] = bareMs;
    state.counters["ratio"] = ratio;
    std::remove(path.c_str());
}
BENCHMARK(BM_PaintMap)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
