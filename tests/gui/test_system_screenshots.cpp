// Pictures of the system setup page, the database properties dialog and the calibration page with a
// calibrated pair of a group (its points and the selected pair's crosshairs), after a load from the test
// server, under a virtual X display. The suite runs itself again under xvfb-run with only the child
// test, which writes the PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreenshotRun.h"
#include "SystemPagesSupport.h"
#include "app/DBPropDlg.h"
#include "app/UtfHelper.h"
#include "runtime/QVGuiMessages.h"

namespace fs = std::filesystem;

namespace {

// Runs in two roles. The SystemScreenshots test starts the child process and hands it the output
// folder in an environment variable; the child loads a configuration with three cameras and one
// group, then goes through the system page, the database dialog and the calibration page, grabbing
// one picture at each stop. Both roles share the list of picture names.
constexpr const char *kShotDirVariable = "QV_SYSTEM_SHOT_DIR";
// The child picks its file by position, so the order here must stay that of the grabs.
const char *const kNames[] = {"system_setup_page.png", "database_properties.png", "calibration_page.png"};

class SystemScreenshotChild : public apptest::AppTest {
protected:
    // The tab is found by its translated caption, not by its position. When no caption matches,
    // the current tab stays and nothing fails here. The pumping lets the new page draw before it
    // is grabbed.
    void select_tab(const char *caption) {
        auto *tabs = static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB));
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            if (std::string(tabs->GetItemText(i).GetString()) == catalogue(caption)) UiUserSelectTab(tabs, i);
        UiPumpFor(300);
    }
};

TEST_F(SystemScreenshotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    // In an ordinary run of the suite the variable is not set, and the test is skipped instead of
    // failing.
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of SystemScreenshots";
    const fs::path out(dir);
    qv_gui_set_lang(qv_get_client_lang());
    apptest::ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"MULTIVIEW", "DATABASE", "EMBED_HALDEN"};
    setup.streams = 3;
    setup.shape = [](_qv_config *config) {
        systest::allow_multiview(config, {1, 2, 3});
        systest::add_group(config, 1, "Hall", {1, 2, 3});
        systest::add_mosaic(config, 1, 2, 8);
        qv_config_set_people_count_reset_time(config, 2, 0);
        // Hour -1 means no reset, so the picture shows one count switched on at 02:00 and one
        // switched off.
        qv_config_set_car_count_reset_time(config, -1, 0);
    };
    route_load(setup);
    for (int camera = 1; camera <= 3; ++camera)
        server.route("/getImage.xml?camera=" + std::to_string(camera), systest::picture_reply(352, 288));
    open_window();
    main->SetWindowPos(nullptr, 0, 0, 1240, 840, SWP_NOMOVE | SWP_NOZORDER);
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return calls.count(apptest::command("main", ID_SWITCH_TO_SETTINGS)) == 3; }));
    // The DVR settings arrive apart from the configuration and bring up their button, so a grab
    // before them could lack it.
    ASSERT_TRUE(pump_until([&] { return app->IsAdminInfoReceived(); }));
    UiPumpFor(300);

    select_tab("KTRGU0058");
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[0]).c_str()));

    auto *system = dynamic_cast<CSystemSetupDlg *>(main->GetPage(QV_PAGE_SYSTEM_SETUP));
    ASSERT_NE(system, nullptr);
    bool grabbed = false;
    {
        // The script must be in place before the click, because the click returns only after the
        // modal dialog has ended. The block limits the script to this one dialog.
        UiScriptedDialogs shot([&](CDialog &dialog) {
            UiPumpFor(300);
            grabbed = UiGrabWindow(&dialog, (out / kNames[1]).c_str());
            dialog.EndDialog(IDCANCEL);
        });
        UiUserClick(system->GetDlgItem(IDC_SYS_DATABASE));
    }
    EXPECT_TRUE(grabbed);

    select_tab("KTRGU005b");
    auto *calibration = dynamic_cast<CDlgMultiviewCalibration *>(main->GetPage(QV_PAGE_CALIBRATION));
    ASSERT_NE(calibration, nullptr);
    UiUserSelect(calibration->ImageControl().GroupCombo(), 0);
    ASSERT_TRUE(pump_until([&] { return calibration->ImageControl().ImageIndexes().size() == 3; }));
    auto *views = static_cast<CListBox *>(calibration->GetDlgItem(IDC_CAL_VIEWS));
    ASSERT_EQ(views->GetCount(), 1);
    UiUserSelect(views, 0);
    UiUserSelectRow(static_cast<CListCtrl *>(calibration->GetDlgItem(IDC_CAL_PAIRS)), 3);
    // This refreshes the enabled state of the controls at once for the new selection; FALSE leaves
    // controls without an update handler as they are.
    calibration->UpdateDialogControls(main, FALSE);
    UiPumpFor(400);
    // These are the 8 points given to the mosaic of cameras 1 and 2 above.
    EXPECT_EQ(calibration->LeftView().GetPoints().size(), 8u);
    EXPECT_TRUE(calibration->LeftView().HasActivePoint());
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[2]).c_str()));
}

TEST(SystemScreenshots, SystemPageDatabaseDialogAndCalibrationPage) {
    // The filter must match the fixture and test name of the child exactly, or the child would run
    // no test.
    shots::run_child({kShotDirVariable, "SystemScreenshotChild.Pictures", "system_pictures.log", "system", 5000, kNames, "QV_TEST_FIXTURES='" + qvtest::fixture_folder() + "' "});
}

}  // namespace
