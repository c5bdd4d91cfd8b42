// Pictures of the scene editor's view under a virtual X display: a zoomable display with a test
// picture and a selected hatched zone at zoom 1 and 2, and a shown timed tooltip. The suite runs
// itself again under xvfb-run with only the child test, which writes the PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreenshotRun.h"
#include "SceneTestSupport.h"
#include "scene/DrawingUtilities.h"
#include "scene/WndTooltip.h"

namespace fs = std::filesystem;
using namespace scenetest;

namespace {

constexpr const char *kShotDirVariable = "QV_SCENE_SHOT_DIR";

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
    const char *const names[] = {"scene_display_zoom1.png", "scene_display_zoom2.png", "scene_timed_tooltip.png"};
    shots::run_child({kShotDirVariable, "SceneScreenshotChild.Pictures", "scene_pictures.log", "scene", 1000, names});
}

}  // namespace
