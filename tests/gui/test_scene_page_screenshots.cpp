// Pictures of the scene setup page under a virtual X display: the page in the main window after a load
// from the test server (a 640 x 480 picture, zones of every kind with one selected, a filled event list),
// and the event editor. The suite runs itself again under xvfb-run with only the child test, which
// writes the PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreenshotRun.h"
#include "SceneHarness.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventDescriptor.h"

namespace fs = std::filesystem;
using namespace scenepage;

namespace {

constexpr const char *kShotDirVariable = "QV_SCENE_PAGE_SHOT_DIR";
const char *const kNames[] = {"scene_page_loaded.png", "scene_page_event_editor.png"};

// Zones of every kind on camera 1, their events, one of them with a schedule.
void every_kind(_qv_config *config) {
    add_zone(config, 1, kRestricted, 1, {{30, 30}, {190, 30}, {190, 150}, {30, 150}});
    add_zone(config, 1, kExclusion, 2, {{230, 30}, {390, 30}, {390, 150}, {230, 150}});
    add_zone(config, 1, kObjectBlock, 3, {{430, 30}, {600, 30}, {600, 150}, {430, 150}});
    add_zone(config, 1, kDirection, 4, {{30, 190}, {190, 190}, {190, 300}, {30, 300}});
    add_zone(config, 1, kStopSign, 5, {{230, 190}, {390, 190}, {390, 300}, {230, 300}});
    add_zone(config, 1, kSterile, 6, {{430, 190}, {600, 190}, {600, 300}, {430, 300}});
    add_zone(config, 1, kUturn, 7, {{30, 440}, {190, 440}, {190, 390}, {30, 390}, {30, 340}, {190, 340}});
    add_zone(config, 1, kTrespass, 8, {{260, 340}, {360, 340}, {310, 440}});
    add_zone(config, 1, kCountingLine, 9, {{500, 340}, {430, 420}, {560, 420}});
    add_event(config, 1, kEntered, {1}, 5);
    add_event(config, 1, kSpeed, {4}, 7);
    const int scheduled = add_event(config, 1, kLoitering, {1}, 2);
    _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, scheduled);
    qv_eventdescript_set_restrict_time(event, 8, 0, 17, 30);
    qv_eventdescript_set_restrict_days(event, 0x3E);
    add_event(config, 1, kVideoLost, {}, 9);
}

class ScenePageShotChild : public ScenePageTest {};

TEST_F(ScenePageShotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of ScenePageShots";
    const fs::path out(dir);
    apptest::ServerSetup setup;
    setup.options = {"CSD"};
    load(every_kind, setup, 640, 480);
    main->ShowWindow(SW_SHOW);
    main->SetWindowPos(nullptr, 0, 0, 1240, 980, SWP_NOZORDER);
    main->SwitchToSettingDlg();
    choose_tab(1);
    pump_for(300);
    ASSERT_GE(zone_list()->GetCount(), 9);
    zones()->SelectZoneIndex(3, true);
    filter()->SetCurSel(1);  // all zones
    page()->UpdateChannel();
    pump_for(300);
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[0]).c_str()));

    bool grabbed = false;
    UiScriptedDialogs hook([&](CDialog &dialog) {
        UiPumpFor(200);
        grabbed = UiGrabWindow(&dialog, (out / kNames[1]).c_str());
        dialog.EndDialog(IDCANCEL);
    });
    events()->GetList().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    UiUserClick(events()->GetDlgItem(IDC_EVENTS_MODIFY));
    EXPECT_TRUE(grabbed);
}

TEST(ScenePageShots, LoadedPageAndEventEditor) {
    shots::run_child({kShotDirVariable, "ScenePageShotChild.Pictures", "scene_page_pictures.log", "scene page", 1000, kNames});
}

}  // namespace
