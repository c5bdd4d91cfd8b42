// Pictures of the scene editor's view under a virtual X display: a zoomable display with a test
// picture and a selected hatched zone at zoom 1 and 2, and a shown timed tooltip. The suite runs
// itself again under xvfb-run with only the child test, which writes the PNG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SceneTestSupport.h"
#include "scene/DrawingUtilities.h"
#include "scene/WndTooltip.h"

namespace fs = std::filesystem;
using namespace scenetest;

namespace {

constexpr const char *kShotDirVariable = "QV_SCENE_SHOT_DIR";

std::string find_on_path(const char *program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::error_code ec;
        if (fs::exists(fs::path(dir) / program, ec)) return (fs::path(dir) / program).string();
    }
    return std::string();
}

std::string read_file(const fs::path &path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A view that draws a zone into its raster, as the zone display will.
class ZoneView : public CZoomableDisplay {
public:
    void drawZone(const POINT *points, int count) {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(Raster());
        nsDrawingUtilities::CDraw(&dc, points, count, true, RGB(255, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0),
                                  RGB(255, 255, 0), HS_DIAGCROSS, 3, 2, PS_SOLID, 4)
            .DrawZone();
    }
};

DWORD g_now = 5000;
POINT g_cursor{0, 0};
DWORD shotTicks() { return g_now; }
BOOL shotCursor(POINT *p) {
    *p = g_cursor;
    return TRUE;
}

class ShotTip : public CWndTimedTooltip {
public:
    void tick() { OnTimer(kTimerId); }
};

TEST(SceneScreenshotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of SceneScreenshots";
    SpyHost host;
    ASSERT_TRUE(host.Create(hostTemplate()));
    ZoneView view;
    ASSERT_TRUE(view.SubclassDlgItem(IDC_SCENE_VIEW, &host));
    host.ShowWindow(SW_SHOW);
    UiPumpFor(200);
    view.Initialize();
    Picture picture(320, 240, QV_COLOR_MODEL_BGR);
    ASSERT_TRUE(picture.ok());
    fillGradient(picture.get());
    ASSERT_TRUE(view.DrawQVImage(picture.get(), 0, 0, false));
    const POINT zone[] = {{110, 80}, {230, 95}, {215, 170}, {120, 160}, {110, 80}};
    view.drawZone(zone, 5);
    view.Repaint();
    UiPumpFor(200);
    const fs::path out(dir);
    EXPECT_TRUE(UiGrabWindow(&host, (out / "scene_display_zoom1.png").c_str()));
    view.ZoomIn(1);
    view.Repaint();
    UiPumpFor(200);
    EXPECT_TRUE(UiGrabWindow(&host, (out / "scene_display_zoom2.png").c_str()));

    UiSetTickSource(shotTicks);
    UiSetCursorSource(shotCursor);
    ShotTip tip;
    ASSERT_TRUE(tip.Create(&view, 1));
    POINT at{150, 110};
    view.ClientToScreen(&at);
    g_cursor = at;
    tip.SetTipText("Zone 1");
    g_now += 800;
    tip.tick();
    EXPECT_TRUE(tip.IsShown());
    UiPumpFor(200);
    EXPECT_TRUE(UiGrabWindow(&host, (out / "scene_timed_tooltip.png").c_str()));
    UiSetTickSource(nullptr);
    UiSetCursorSource(nullptr);
    host.DestroyWindow();
}

TEST(SceneScreenshots, ZoomableDisplayAndTimedTooltip) {
    if (std::getenv(kShotDirVariable) != nullptr) GTEST_SKIP() << "inside the child";
    const std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the scene pictures are SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    const fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    const char *names[] = {"scene_display_zoom1.png", "scene_display_zoom2.png", "scene_timed_tooltip.png"};
    for (const char *name : names) fs::remove(dir / name, ec);
    const fs::path log = dir / "scene_pictures.log";
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(self.empty());
    // A display number of this process, away from those of the program's own pictures.
    const std::string display = std::to_string(1000 + getpid() % 4000);
    const std::string command = "'" + xvfb + "' -n " + display +
                                " env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 " +
                                kShotDirVariable + "='" + dir.string() + "' '" + self +
                                "' --gtest_filter=SceneScreenshotChild.Pictures > '" + log.string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << read_file(log);
    for (const char *name : names) {
        EXPECT_GT(fs::file_size(dir / name, ec), 1000u) << name << "\n" << read_file(log);
        std::printf("scene picture: %s\n", (dir / name).string().c_str());
    }
}

}  // namespace
