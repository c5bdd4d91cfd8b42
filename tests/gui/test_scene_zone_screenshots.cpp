// Pictures of the zone editor under a virtual X display: a zone display with one zone of each kind over
// a picture (one selected, one hatched, one solid) at zoom 1 and 2, and the zone colours dialog. The
// suite runs itself again under xvfb-run with only the child test, which writes the PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreenshotRun.h"
#include "ZoneTestSupport.h"
#include "scene/DlgZoneColors.h"

namespace fs = std::filesystem;
using namespace zonetest;

namespace {

// Carries the output directory from the parent test to the child process. In a plain run of the
// suite it is unset and the child test skips itself.
constexpr const char *kShotDirVariable = "QV_ZONE_SHOT_DIR";
constexpr UINT IDD_ZONE_SHOT = 9311, IDC_ZONE_SHOT_VIEW = 9312;
constexpr int kWidth = 480, kHeight = 360;

// The items and the template are static because the caller gets only a pointer, which must stay
// valid after the return. The single picture item is as large as the dialog, so the zone view
// fills it.
const UiDialogTemplate *shotTemplate() {
    static const UiDlgItem items[] = {
        {IDC_ZONE_SHOT_VIEW, UI_PICTURE, nullptr, nullptr, 0, 0, 1, 1, 0, 0, kWidth, kHeight},
    };
    static const UiDialogTemplate tpl = [] {
        UiDialogTemplate t = UiTemplate(IDD_ZONE_SHOT, "Zones", items);
        t.absolute = true;
        t.width = kWidth;
        t.height = kHeight;
        return t;
    }();
    return &tpl;
}

// The child writes the files by index and the parent passes the same list to run_child, so a
// changed order here must be matched in the three grabs below.
const char *const kNames[] = {"zone_display_zoom1.png", "zone_display_zoom2.png", "zone_colors_dialog.png"};

TEST(ZoneScreenshotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of ZoneScreenshots";
    const fs::path out(dir);
    ServerZoneTypes types;
    ASSERT_TRUE(types.ok);
    clearZoneProfile();
    FreeZoneTypes();
    InitZoneTypes(true);
    // Must follow InitZoneTypes: the change is made on the rebuilt type, and another rebuild would
    // drop it. It gives the one solid zone in the pictures.
    FindZoneType(kObjectBlock)->m_nBrushStyle = nsDrawingUtilities::kBrushSolid;
    {
        ZoneOwner owner;
        ASSERT_TRUE(owner.ready);
        ASSERT_TRUE(owner.Create(shotTemplate()));
        CZoneDisplay view;
        ASSERT_TRUE(view.SubclassDlgItem(IDC_ZONE_SHOT_VIEW, &owner));
        owner.ShowWindow(SW_SHOW);
        UiPumpFor(200);
        view.InitDisplay();
        view.SetOwner(&owner);
        scenetest::Picture picture(kWidth, kHeight, QV_COLOR_MODEL_BGR);
        ASSERT_TRUE(picture.ok());
        scenetest::fillGradient(picture.get());
        ASSERT_TRUE(view.DrawQVImage(picture.get(), 0, 0, false));
        // Storing the new zone as the owner's selection is what makes exactly one zone appear
        // selected.
        owner.selected = owner.addZone(kRectangle, {{20, 20}, {140, 20}, {140, 100}, {20, 100}}, 1);
        ASSERT_NE(owner.addZone(kExclusion, {{170, 20}, {290, 20}, {290, 100}, {170, 100}}, 2), nullptr);
        ASSERT_NE(owner.addZone(kObjectBlock, {{320, 20}, {450, 20}, {450, 100}, {320, 100}}, 3), nullptr);
        ASSERT_NE(owner.addZone(kDirection, {{20, 140}, {140, 140}, {140, 220}, {20, 220}}, 4), nullptr);
        ASSERT_NE(owner.addZone(kBidirection, {{170, 140}, {290, 140}, {290, 220}, {170, 220}}, 5), nullptr);
        ASSERT_NE(owner.addZone(kSterile, {{320, 140}, {450, 140}, {450, 220}, {320, 220}}, 6), nullptr);
        ASSERT_NE(owner.addZone(kUturn, {{20, 330}, {140, 330}, {140, 290}, {20, 290}, {20, 250}, {140, 250}}, 7),
                  nullptr);
        ASSERT_NE(owner.addZone(kLine, {{180, 260}, {280, 260}, {230, 330}}, 8), nullptr);
        ASSERT_NE(owner.addZone(kMultiSegment, {{380, 250}, {320, 320}, {360, 340}, {400, 330}, {450, 300}}, 9),
                  nullptr);
        view.Repaint();
        // Painting depends on window messages, so the queue is pumped before the grab; without it
        // the picture could miss the zones.
        UiPumpFor(200);
        EXPECT_TRUE(UiGrabWindow(&owner, (out / kNames[0]).c_str()));
        // The second picture keeps the same window, image and zones, so it differs from the first
        // only by the zoom step.
        view.ZoomIn(1);
        view.Repaint();
        UiPumpFor(200);
        EXPECT_TRUE(UiGrabWindow(&owner, (out / kNames[1]).c_str()));
        owner.DestroyWindow();
    }
    bool grabbed = false;
    {
        // DoModal blocks until the dialog ends, so the grab has to happen in this hook, which then
        // closes the dialog. The result leaves through a captured flag that starts false, so a
        // hook that never runs also fails the test.
        UiScriptedDialogs hook([&](CDialog &dialog) {
            UiPumpFor(200);
            grabbed = UiGrabWindow(&dialog, (out / kNames[2]).c_str());
            dialog.EndDialog(IDCANCEL);
        });
        CDlgZoneColors dialog;
        dialog.DoModal();
    }
    EXPECT_TRUE(grabbed);
    FreeZoneTypes();
}

TEST(ZoneScreenshots, ZoneDisplayAndZoneColours) {
    shots::run_child({kShotDirVariable, "ZoneScreenshotChild.Pictures", "zone_pictures.log", "zone", 5000, kNames});
}

}  // namespace
