// The main window: its tabs in every shape the server's offer gives them, the leave vetoes and the
// Next buttons, pages that cannot be made, menus and their recent files, the placement kept in the
// profile, the status panes, the about box and ID_SHOW_MESSAGE.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "app/AboutDlg.h"
#include "app/AppInternal.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigGroup.h"
#include "config/ConfigStream.h"
#include "config/ConfigTypes.h"

namespace {

using apptest::AppTest;
using apptest::command;

// Shared fixture for the tests below. It reads the tab row the way the user sees it and owns the
// placement entries of the profile, which outlive a window and would otherwise carry over from one
// test to the next.
class MainWindow : public AppTest {
protected:
    CTabCtrl *tabs() { return static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB)); }
    // The user clicks the tab at that index.
    void click_tab(int index) {
        // Handling the click may leave messages behind, so the loop runs briefly before the caller
        // looks at the page shown.
        UiUserSelectTab(tabs(), index);
        pump_for(20);
    }
    std::vector<std::string> tab_texts() {
        std::vector<std::string> texts;
        // The texts are copied into std::string so that a whole row can be compared with, and
        // printed beside, an expected vector.
        for (const CString &text : main->GetTabTexts()) texts.emplace_back(text.GetString());
        return texts;
    }
    std::string caption(const char *code) { return catalogue(code); }
    // The commands the server information gives, in order, as the window handles them.
    void post(std::initializer_list<UINT> commands) {
        // SendMessage returns once the window has handled the command, so the order is kept and a
        // caller can check the result straight away, without pumping.
        for (UINT id : commands) main->SendMessage(WM_COMMAND, id, 0);
    }
    void clear_placement() {
        // A null value deletes the entry. Afterwards GetProfileInt gives back the caller's
        // default, which is how a test can tell "never saved" from a saved number.
        for (const char *entry : {"Status", "Top", "Left", "Bottom", "Right"})
            app->WriteProfileString("FrameConfig", entry, nullptr);
    }
    // The order is top, left, bottom, right, not the left, top, right, bottom of a RECT. It has to
    // run before open_window, where the placement is read.
    void write_placement(int status, int top, int left, int bottom, int right) {
        app->WriteProfileInt("FrameConfig", "Status", status);
        app->WriteProfileInt("FrameConfig", "Top", top);
        app->WriteProfileInt("FrameConfig", "Left", left);
        app->WriteProfileInt("FrameConfig", "Bottom", bottom);
        app->WriteProfileInt("FrameConfig", "Right", right);
    }
    void TearDown() override {
        // The entries are cleared while the application still exists, hence before the base class
        // tears down. The null check covers a set-up that stopped before the application was made.
        if (app != nullptr) clear_placement();
        AppTest::TearDown();
    }
};

// One shape of the tab row. The click is an index among the tabs then shown, while the result is a
// page kind, and the two part ways as soon as a tab is missing: in video_hidden index 1 is the
// camera groups page, which has index 2 in the full row.
struct TabCase {
    const char *name;
    std::vector<UINT> commands;  // posted after the window opened
    int failing;                 // page kind whose make fails, 0 for none
    // Catalogue codes rather than texts: the cases are built when the tests are registered, before
    // a fixture exists, so the test body looks the texts up.
    std::vector<const char *> tabs;
    int click;                   // tab index the user clicks
    int shown;                   // page kind shown then
};

// GoogleTest prints a failing parameter through this operator; without it the report would show
// the raw bytes of the struct.
std::ostream &operator<<(std::ostream &out, const TabCase &c) { return out << c.name; }

class Tabs : public MainWindow, public ::testing::WithParamInterface<TabCase> {};

// The slot behind a tab follows the tabs that are shown, whichever pages exist.
TEST_P(Tabs, ClickingATabShowsItsPage) {
    const TabCase &c = GetParam();
    // The replacement is handed over before open_window, because the pages are made while the
    // window opens. Returning null stands for a page that cannot be made, and the kind is captured
    // by value so that the stored function does not depend on this scope.
    if (c.failing != 0) {
        prepare_window = [kind = c.failing](apptest::FakeMainDlg &window) {
            window.SetPageMake(kind, [](CAppPageContext *) -> CAppPageDlg * { return nullptr; });
        };
    }
    open_window(false);
    for (UINT id : c.commands) main->SendMessage(WM_COMMAND, id, 0);
    // The labels are checked before the click, so a wrong row is reported as such and not just as
    // a wrong page behind the index.
    std::vector<std::string> expected;
    for (const char *code : c.tabs) expected.push_back(caption(code));
    EXPECT_EQ(tab_texts(), expected);
    // Page and selection are both checked, since a shifted slot could leave the right tab marked
    // over the wrong page. In groups_not_made_video_hidden the row is scene, calibration, system,
    // so index 1 must give calibration, which would be index 3 if all five were there.
    click_tab(c.click);
    EXPECT_EQ(main->GetShownKind(), c.shown);
    EXPECT_EQ(tabs()->GetCurSel(), c.click);
    // A page that fails to be made costs one box, even in the case that hides another tab
    // afterwards. In the other cases no box may appear at all.
    if (c.failing == QV_PAGE_CAMERA_GROUPS) {
        // Its box, with the advice to contact support.
        EXPECT_EQ(boxes_with(qv_get_gui_common_message(72, 0) + catalogue("KTRGU0070")), 1u);
        EXPECT_EQ(main->GetPage(QV_PAGE_CAMERA_GROUPS), nullptr);
    } else {
        EXPECT_TRUE(box_texts().empty());
    }
}

// The cases cover the full row, hidden tabs, tabs that return and a page that was never made. In
// hidden_then_shown_again the returning tabs must take their old places, not the end of the row.
// The last argument makes each name part of the test's name, so names must be unique and hold just
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Shapes, Tabs,
    ::testing::Values(
        TabCase{"all_five", {}, 0, {"KTRGU0059", "KTRGU005d", "KTRGU005a", "KTRGU005b", "KTRGU0058"}, 2,
                QV_PAGE_CAMERA_GROUPS},
        TabCase{"all_five_last", {}, 0, {"KTRGU0059", "KTRGU005d", "KTRGU005a", "KTRGU005b", "KTRGU0058"}, 4,
                QV_PAGE_SYSTEM_SETUP},
        TabCase{"video_hidden", {ID_HIDE_VIDEO_SETUP}, 0, {"KTRGU005d", "KTRGU005a", "KTRGU005b", "KTRGU0058"}, 1,
                QV_PAGE_CAMERA_GROUPS},
        TabCase{"video_and_groups_hidden",
                {ID_HIDE_VIDEO_SETUP, ID_HIDE_CAMERA_GROUP_TAB},
                0,
                {"KTRGU005d", "KTRGU005b", "KTRGU0058"},
                1,
                QV_PAGE_CALIBRATION},
        TabCase{"groups_and_calibration_hidden",
                {ID_HIDE_CALIBRATION_TAB, ID_HIDE_CAMERA_GROUP_TAB},
                0,
                {"KTRGU0059", "KTRGU005d", "KTRGU0058"},
                2,
                QV_PAGE_SYSTEM_SETUP},
        TabCase{"hidden_then_shown_again",
                {ID_HIDE_VIDEO_SETUP, ID_HIDE_CAMERA_GROUP_TAB, ID_SHOW_VIDEO_SETUP, ID_SHOW_CAMERA_GROUP_TAB},
                0,
                {"KTRGU0059", "KTRGU005d", "KTRGU005a", "KTRGU005b", "KTRGU0058"},
                2,
                QV_PAGE_CAMERA_GROUPS},
        TabCase{"groups_not_made", {}, QV_PAGE_CAMERA_GROUPS, {"KTRGU0059", "KTRGU005d", "KTRGU005b", "KTRGU0058"}, 2,
                QV_PAGE_CALIBRATION},
        TabCase{"groups_not_made_video_hidden",
                {ID_HIDE_VIDEO_SETUP},
                QV_PAGE_CAMERA_GROUPS,
                {"KTRGU005d", "KTRGU005b", "KTRGU0058"},
                1,
                QV_PAGE_CALIBRATION}),
    [](const ::testing::TestParamInfo<TabCase> &info) { return std::string(info.param.name); });

// Hiding the shown tab may not leave the window without a page. Hiding video moves to scene setup,
// now at index 0, and hiding the groups page falls back to scene setup too. Showing video again
// also selects it, although scene setup was the page in view.
TEST_F(MainWindow, HidingTheShownTabShowsAnotherAndShowingVideoAgainShowsIt) {
    open_window(false);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);
    post({ID_HIDE_VIDEO_SETUP});
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SCENE_SETUP);
    EXPECT_EQ(tabs()->GetCurSel(), 0);
    // With video hidden the row starts at scene setup, so index 1 is the camera groups page.
    click_tab(1);
    ASSERT_EQ(main->GetShownKind(), QV_PAGE_CAMERA_GROUPS);
    post({ID_HIDE_CAMERA_GROUP_TAB});
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SCENE_SETUP);
    // The page held back is still the application's.
    EXPECT_NE(main->GetPage(QV_PAGE_CAMERA_GROUPS), nullptr);
    // Hiding takes the tab away but not the page: window and page context still give the same
    // object, so showing the tab again needs no new page.
    EXPECT_EQ(main->GetPage(QV_PAGE_CAMERA_GROUPS), app->GetPageContext()->Page(QV_PAGE_CAMERA_GROUPS));
    EXPECT_FALSE(main->bDlgContentAvailable(QV_PAGE_CAMERA_GROUPS));
    post({ID_SHOW_VIDEO_SETUP});
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);
    EXPECT_EQ(tabs()->GetCurSel(), 0);
    EXPECT_TRUE(main->bDlgContentAvailable(QV_PAGE_VIDEO_SETUP));
}

// The video setup page with unsent changes and the calibration page while a point is placed keep the user.
TEST_F(MainWindow, VideoAndCalibrationPagesMayRefuseToBeLeft) {
    open_window(false);
    // Both refusals are set up at once, yet the calibration page can still be entered below,
    // because the answer that counts is that of the page being left.
    apptest::recording(main->GetPage(QV_PAGE_VIDEO_SETUP))->force("CanLeavePage", false);
    apptest::recording(main->GetPage(QV_PAGE_CALIBRATION))->force("CanLeavePage", false);
    click_tab(1);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);
    EXPECT_EQ(tabs()->GetCurSel(), 0);
    // Next has to respect the refusal just as a click does.
    main->NextTab();
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);

    apptest::recording(main->GetPage(QV_PAGE_VIDEO_SETUP))->unforce("CanLeavePage");
    click_tab(3);
    ASSERT_EQ(main->GetShownKind(), QV_PAGE_CALIBRATION);
    // After a refused click the selection must be back on tab 3, or the marked tab and the visible
    // page would disagree.
    click_tab(4);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_CALIBRATION);
    EXPECT_EQ(tabs()->GetCurSel(), 3);
    // Other pages are left freely.
    apptest::recording(main->GetPage(QV_PAGE_CALIBRATION))->unforce("CanLeavePage");
    click_tab(1);
    // A refusal forced on scene setup is not heeded: the click on tab 4 still goes through.
    apptest::recording(main->GetPage(QV_PAGE_SCENE_SETUP))->force("CanLeavePage", false);
    click_tab(4);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SYSTEM_SETUP);
}

// Two cameras in a group; both allow multiview when asked.
void add_group_of_two(_qv_config *config, bool multiview) {
    // Stream, channel and group member share the ids 1 and 2, so the channels are added before the
    // group names them. A failed ASSERT leaves this helper alone; the calling test carries on.
    for (int id = 1; id <= 2; ++id) {
        ASSERT_EQ(qv_config_add_videostream(config, 31, id, QV_CONFIG_ADDED, "", 1), QV_OK);
        ASSERT_EQ(qv_config_add_channel(config, id, id, QV_CONFIG_ADDED, "", 1), QV_OK);
        qv_config_set_scenetype(config, id, 3 | (multiview ? QV_CONFIG_SCENE_MULTIVIEW : 0));
    }
    ASSERT_EQ(qv_config_add_group(config, 1, QV_CONFIG_ADDED, "", 1), QV_OK);
    const int ids[] = {1, 2};
    ASSERT_EQ(qv_config_set_group_cameras(config, 1, ids, 2), QV_OK);
}

// The first Next after SwitchToSettingDlg reaches the camera groups, so both walks start there. In
// the first, Next goes groups, system, and then stays. With the groups tab hidden as well, a
// single Next lands on system setup.
TEST_F(MainWindow, NextSkipsHiddenGroupsAndCalibrationWithoutMultiview) {
    open_window(false);
    add_group_of_two(app->GetConfig(), false);
    main->SwitchToSettingDlg();
    main->NextTab();
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_CAMERA_GROUPS);
    main->NextTab();  // no group permits multiview: the calibration page is passed
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SYSTEM_SETUP);
    main->NextTab();  // from the last slot nothing changes
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SYSTEM_SETUP);
    EXPECT_EQ(tabs()->GetCurSel(), 4);

    post({ID_HIDE_CAMERA_GROUP_TAB});
    main->SwitchToSettingDlg();
    main->NextTab();
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SYSTEM_SETUP);
}

TEST_F(MainWindow, NextTakesCalibrationWhenAGroupPermitsMultiview) {
    open_window(false);
    add_group_of_two(app->GetConfig(), true);
    // Checked first because Next depends on it: if the configuration did not permit multiview, the
    // calibration page would be passed and the failure below would point at the wrong place.
    ASSERT_TRUE(qv_config_allow_multiview(app->GetConfig()));
    main->SwitchToSettingDlg();
    post({ID_HIDE_CAMERA_GROUP_TAB});
    main->NextTab();
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_CALIBRATION);
    // Video, scene, calibration: without the groups tab, calibration sits at index 2 instead of 3.
    EXPECT_EQ(tabs()->GetCurSel(), 2);
    post({ID_HIDE_CALIBRATION_TAB});
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SCENE_SETUP);
}

TEST_F(MainWindow, APageWithoutItsFlagIsDisabledWhenShown) {
    open_window(false);
    // Clearing the flag keeps the tab, which can still be clicked, but the page is told to disable
    // itself. The recorded calls are emptied first so that just those caused by the clicks are
    // counted.
    app->m_bShowDlg[QV_PAGE_SYSTEM_SETUP] = FALSE;
    calls.clear();
    click_tab(4);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SYSTEM_SETUP);
    // The command may reach the page after the click has returned, so the test pumps until it is
    // recorded.
    ASSERT_TRUE(pump_until([&] { return calls.has(command("system", ID_DISABLE_PAGE)); }));
    click_tab(1);
    EXPECT_FALSE(calls.has(command("scene", ID_DISABLE_PAGE)));
    // Nor does Next stop on it (nor on the calibration page: no group permits multiview).
    main->NextTab();
    // From scene setup the first Next reaches the groups. The second finds nowhere to go,
    // calibration and system setup both being passed over, and leaves the page as it is.
    main->NextTab();
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_CAMERA_GROUPS);
}

// ---- menus ----

// The File popup's items as (id, enabled), separators as (0, true).
std::vector<std::pair<UINT, bool>> file_items(CKelvaraDlg *window) {
    // Items are read by position because separators have no id of their own: GetMenuItemID gives 0
    // for them. A missing File popup gives an empty list.
    std::vector<std::pair<UINT, bool>> items;
    CMenu *file = window->GetMainMenu().GetSubMenu(0);
    for (int i = 0; file != nullptr && i < file->GetMenuItemCount(); ++i) {
        UINT id = file->GetMenuItemID(i);
        items.emplace_back(id, (file->GetMenuState(static_cast<UINT>(i), MF_BYPOSITION) & MF_GRAYED) == 0);
    }
    return items;
}

bool enabled(const std::vector<std::pair<UINT, bool>> &items, UINT id) {
    for (const auto &item : items)
        if (item.first == id) return item.second;
    // A missing item is a failure of its own. Returning false alone would let
    // EXPECT_FALSE(enabled(...)) pass for an item that is not in the menu.
    ADD_FAILURE() << "no item " << id;
    return false;
}

bool present(CKelvaraDlg *window, UINT id) {
    // GetMenuState answers 0xFFFFFFFF for an unknown id, and by command it searches the popups as
    // well, so one call covers File and Help.
    return window->GetMainMenu().GetMenuState(id, MF_BYCOMMAND) != 0xFFFFFFFF;
}

TEST_F(MainWindow, FileMenuFollowsTheLockTheConnectionAndTheServer) {
    apptest::ServerSetup setup;
    setup.streams = 0;
    route_load(setup);
    open_window(false);
    // Locked at start, not connected.
    UiUserMenu(main, 0, 0);
    // A snapshot of the popup. Item states are brought up to date when the menu opens, so after
    // every change below the menu is opened again before it is read.
    auto items = file_items(main);
    for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_REFRESH, ID_FILE_IMPORT})
        EXPECT_FALSE(enabled(items, id)) << id;
    EXPECT_TRUE(enabled(items, ID_FILE_CONNECT_REMOTE));
    EXPECT_TRUE(enabled(items, ID_APP_EXIT));
    // Items nothing here serves, and what the desktop would launch, are gone from both popups.
    UiUserMenu(main, 1, 0);
    for (UINT id : {ID_FILE_EMAILSETTINGS, ID_FILE_AUTOLOAD, ID_FILE_CONNECT_DVR, ID_FILE_USER_CONFIG,
                    ID_HELP_ADMIN_GUIDE, ID_HELP_OPERATOR_GUIDE, ID_HELP_ADDENDUM, ID_HELP_REPORTS})
        EXPECT_FALSE(present(main, id)) << id;
    EXPECT_TRUE(present(main, ID_APP_ABOUT));
    // Without a recent file the placeholder goes.
    EXPECT_FALSE(present(main, ID_FILE_MRU_FILE1));

    // Released without a connection: files yes, import no.
    app->ReleaseSettings();
    // Opened again after ReleaseSettings; the earlier snapshot still holds the locked states.
    UiUserMenu(main, 0, 0);
    items = file_items(main);
    for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_REFRESH}) EXPECT_TRUE(enabled(items, id)) << id;
    EXPECT_FALSE(enabled(items, ID_FILE_IMPORT));

    // Connected: import too, unless the server runs embedded.
    ASSERT_TRUE(app->ConnectToServer());
    // The load that follows the connection has to finish before the menu is read.
    ASSERT_TRUE(wait_loads(1));
    UiUserMenu(main, 0, 0);
    EXPECT_TRUE(enabled(file_items(main), ID_FILE_IMPORT));
    // The connection stays up here, so the embedded flag alone is what greys the import item.
    app->m_serverInfo.m_bEmbedded = true;
    UiUserMenu(main, 0, 0);
    EXPECT_FALSE(enabled(file_items(main), ID_FILE_IMPORT));
    // The connect item follows its own flag.
    app->LockConnectMenu();
    UiUserMenu(main, 0, 0);
    EXPECT_FALSE(enabled(file_items(main), ID_FILE_CONNECT_REMOTE));
    app->ReleaseConnectMenu();
    UiUserMenu(main, 0, 0);
    EXPECT_TRUE(enabled(file_items(main), ID_FILE_CONNECT_REMOTE));
}

TEST_F(MainWindow, RecentFilesShowFivePathsBelowOneSeparator) {
    // The list holds five paths and may bring entries from the profile. Removing index 0 five
    // times empties it, as the rest move up after each removal.
    app->LoadStdProfileSettings(5);
    for (int i = 0; i < 5; ++i) app->m_pRecentFileList->Remove(0);
    open_window(false);
    app->ReleaseSettings();
    // Six paths go into a list of five, so site1 drops out and site6 comes first. Opening the menu
    // after each addition would show up entries or separators left over from the previous rebuild.
    for (int i = 1; i <= 6; ++i) {
        app->AddToRecentFileList(("/srv/configurations/site" + std::to_string(i) + ".xml").c_str());
        UiUserMenu(main, 0, 0);  // each opening of the menu rebuilds the entries
    }
    CMenu *file = main->GetMainMenu().GetSubMenu(0);
    ASSERT_NE(file, nullptr);
    std::vector<std::string> paths;
    // Remembers the position of the latest separator, so that the first recent path can be checked
    // to stand directly below one.
    int separators = 0, separatorBefore = -1;
    for (int i = 0; i < file->GetMenuItemCount(); ++i) {
        UINT id = file->GetMenuItemID(i);
        if (id == 0) {
            ++separators;
            separatorBefore = i;
        }
        if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
            CString text;
            file->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            paths.emplace_back(text.GetString());
            if (paths.size() == 1) {
                EXPECT_EQ(separatorBefore, i - 1);
            }
        }
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"/srv/configurations/site6.xml", "/srv/configurations/site5.xml",
                                               "/srv/configurations/site4.xml", "/srv/configurations/site3.xml",
                                               "/srv/configurations/site2.xml"}));
    EXPECT_EQ(separators, 3);  // two of the menu and the one above the recent files
    CString name;
    // Index 4 is the last valid one and holds the oldest path kept, site2.
    app->GetRecentFile(name, 4);
    EXPECT_STREQ(name, "/srv/configurations/site2.xml");
    app->GetRecentFile(name, 5);  // outside the list: empty, no failure
    EXPECT_TRUE(name.IsEmpty());
    app->GetRecentFile(name, -1);
    EXPECT_TRUE(name.IsEmpty());
    for (int i = 0; i < 5; ++i) app->m_pRecentFileList->Remove(0);
}

// ---- placement ----

TEST_F(MainWindow, CloseSavesThePlacementAndQuitDoesNot) {
    // Starts without entries, so the -1 read after ID_APP_EXIT proves that the command wrote
    // nothing. The window is still there afterwards and can be moved and closed.
    clear_placement();
    open_window(false);
    main->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Left", -1)), -1);

    main->SetWindowPos(nullptr, 40, 30, 700, 500, SWP_NOZORDER);
    pump_for(30);
    WINDOWPLACEMENT placement{};
    // Taken before the close, as the value that both the saved entries and the reopened window are
    // compared with.
    ASSERT_TRUE(main->GetWindowPlacement(&placement));
    UiUserClose(main);
    pump_for(30);
    // Positions are stored relative to the corner of the work area: a top of 30 with a work area
    // starting at 24 would be saved as 6.
    RECT work;
    UiGetWorkArea(&work);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Status", -1)), SW_SHOWNORMAL);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Left", -1)), placement.rcNormalPosition.left - work.left);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Top", -1)), placement.rcNormalPosition.top - work.top);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Right", -1)),
              placement.rcNormalPosition.right - work.left);
    EXPECT_EQ(static_cast<int>(app->GetProfileInt("FrameConfig", "Bottom", -1)),
              placement.rcNormalPosition.bottom - work.top);
    EXPECT_FALSE(app->IsConnected());

    // The same placement comes back, to the pixel.
    close_window();
    // Opening anew reads the entries the close has just written, which completes the round trip.
    open_window(false);
    WINDOWPLACEMENT again{};
    ASSERT_TRUE(main->GetWindowPlacement(&again));
    EXPECT_EQ(CRect(again.rcNormalPosition), CRect(placement.rcNormalPosition));
}

TEST_F(MainWindow, SavedMaximisedComesBackMaximised) {
    // The rectangle is an ordinary 600 by 400 one, so a maximised window can come from the saved
    // status alone.
    write_placement(SW_SHOWMAXIMIZED, 10, 10, 410, 610);
    open_window(false);
    pump_for(30);
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(main->GetWindowPlacement(&placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
}

TEST_F(MainWindow, PlacementsOutsideTheScreenAreClamped) {
    RECT work;
    // In turn: beyond the bottom right corner, above and left of the screen, far too small at 4 by
    // 3 pixels, and far larger than the screen. The fields follow the order of write_placement.
    const struct {
        int top, left, bottom, right;
    } cases[] = {{9000, 9000, 9400, 9500}, {-600, -800, -200, -300}, {5, 5, 8, 9}, {0, 0, 90000, 90000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.left);
        write_placement(SW_SHOWNORMAL, c.top, c.left, c.bottom, c.right);
        open_window(false);
        UiGetWorkArea(&work);
        CRect window;
        main->GetWindowRect(&window);
        EXPECT_GE(window.left, work.left);
        EXPECT_GE(window.top, work.top);
        // The upper limit leaves at least an icon's width and height between the window's corner
        // and the screen edge, so there is something left to grab.
        EXPECT_LE(window.left, GetSystemMetrics(SM_CXSCREEN) - GetSystemMetrics(SM_CXICON));
        EXPECT_LE(window.top, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYICON));
        EXPECT_LE(window.Width(), work.right - work.left);
        EXPECT_LE(window.Height(), work.bottom - work.top);
        // The minimum width is 320, or the whole work area if that is narrower. The explicit int
        // is needed because the two arguments have different types.
        EXPECT_GE(window.Width(), std::min<int>(320, work.right - work.left));
        // The placement is read on opening, so the window must be closed before the next case.
        close_window();
    }
}

// ---- status panes, title, boxes ----

TEST_F(MainWindow, PanesShareTheWidthTwoToOne) {
    open_window(false);
    EXPECT_TRUE(pump_until([&] { return main->GetStatusText(1) == catalogue("KTRGU0080").c_str(); }));
    for (int width : {658, 1280}) {
        SCOPED_TRACE(width);
        main->SetWindowPos(nullptr, 0, 0, width, 600, SWP_NOMOVE | SWP_NOZORDER);
        CRect client, progress, server;
        // The panes follow the window's size once it has been laid out.
        EXPECT_TRUE(pump_until([&] {
            main->GetClientRect(&client);
            main->GetStatusBar().GetItemRect(1, &server);
            // The width test keeps empty rectangles from passing, since 0 == 0 / 3 would hold
            // before any layout. With a client width of 640 the server pane must be exactly 213
            // wide.
            return client.Width() > width / 2 && server.Width() == client.Width() / 3;
        }));
        main->GetStatusBar().GetItemRect(0, &progress);
        // For a client width of 640 the target is 426, and up to 8 pixels either way are accepted.
        EXPECT_NEAR(progress.Width(), 2 * client.Width() / 3, 8);
        EXPECT_LE(progress.right, server.left);
    }
}

TEST_F(MainWindow, TitleIconAndAboutBox) {
    open_window(false);
    CString title;
    main->GetWindowText(title);
    EXPECT_EQ(std::string(title.GetString()), catalogue("KTRGU0041") + " - " + catalogue("KTRGU003e"));
    // The title takes the file name without its directories, and the space in it must survive.
    app->SetWindowTitle("/home/admin/configurations/quai est.xml");
    main->GetWindowText(title);
    EXPECT_EQ(std::string(title.GetString()), "quai est.xml - " + catalogue("KTRGU003e"));
    app->SetWindowTitle("");  // changes nothing
    main->GetWindowText(title);
    EXPECT_EQ(std::string(title.GetString()), "quai est.xml - " + catalogue("KTRGU003e"));
    ASSERT_NE(main->GetIcon(TRUE), nullptr);

    std::string version, hidden;
    // The starting values are the failing ones, so the checks fail if the dialog never opens.
    bool logo = false, hiddenShown = true;
    HICON icon = nullptr;
    // The box is modal, so its controls are read from inside it while it is up. EndDialog comes
    // last: it lets the command below return, after which the values are ready to check.
    UiScriptedDialogs about([&](CDialog &dialog) {
        CString text;
        dialog.GetDlgItemText(IDC_ABOUT_VERSION, text);
        version = text.GetString();
        hiddenShown = dialog.GetDlgItem(IDC_ABOUT_HIDDEN)->IsWindowVisible();
        auto *picture = dynamic_cast<CGdiPlusImage *>(dialog.GetDlgItem(IDC_ABOUT_LOGO));
        logo = picture != nullptr && picture->HasBitmap() && picture->GetBitmapSize().cx == 240 &&
               picture->GetBitmapSize().cy == 80;
        icon = dialog.GetIcon(TRUE);
        dialog.EndDialog(IDOK);
    });
    app->m_pMainWnd = main;
    main->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
    // Searching backwards from position 0 tests for a prefix, so whatever follows 5.24 is left
    // open.
    EXPECT_EQ(version.rfind(catalogue("KTRGU0318") + ": 5.24", 0), 0u) << version;
    EXPECT_TRUE(logo);
    EXPECT_FALSE(hiddenShown);
    // The main window's icon was checked to be non-null above, so this cannot pass by comparing
    // two nulls.
    EXPECT_EQ(icon, main->GetIcon(TRUE));
    // A resource that does not exist is reported by the return value.
    CGdiPlusImage unknown;
    EXPECT_FALSE(unknown.SetBitmapFromResource(nullptr, "PNG", 9999));
}

// ID_SHOW_MESSAGE's heap text, posted from any thread: one box, then freed; posted to a window that
// is gone it is freed by the drop (the leak checker sees it).
TEST_F(MainWindow, ShowMessageTextsAreShownOnceAndNeverLeak) {
    open_window(false);
    // Joining at once means the text is already queued, but no box can show until this thread
    // pumps.
    std::thread([&] { EXPECT_TRUE(main->PostMessageText("Alarme sur la caméra 3")); }).join();
    main->PostMessage(WM_COMMAND, ID_SHOW_MESSAGE, 0);  // without a text: nothing
    ASSERT_TRUE(pump_until([&] { return boxes_with("Alarme sur la caméra 3") == 1; }));
    // Gives a second box the time to appear before the exact count.
    pump_for(30);
    EXPECT_EQ(box_texts().size(), 1u);
    // Posted and closed with no pumping between, so the text is still undelivered when the window
    // goes.
    EXPECT_TRUE(main->PostMessageText("trop tard"));
    close_window();
    pump_for(30);
    EXPECT_EQ(boxes_with("trop tard"), 0u);
}

// Many failures with one text while its box waits or shows: one box; other texts come one box each,
// in order.
TEST_F(MainWindow, RepeatedErrorTextsWaitOnce) {
    open_window(false);
    // Seven reports are queued before this thread pumps, so the last one still meets its twin
    // waiting. Five repeats, one other text and one more repeat come down to two boxes.
    std::thread([&] {
        for (int i = 0; i < 5; ++i) app->ReportError("Serveur injoignable");
        app->ReportError("Caméra 4 hors ligne");
        app->ReportError("Serveur injoignable");
    }).join();
    ASSERT_TRUE(pump_until([&] { return box_texts().size() >= 2; }));
    // Waiting for two boxes alone would miss a late third, hence the extra pumping before the
    // exact comparison.
    pump_for(50);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"Serveur injoignable", "Caméra 4 hors ligne"}));
    // Once shown, the same text may come again.
    app->ReportError("Serveur injoignable");
    // The waiting mark must be dropped once the box has been shown, otherwise a lasting fault
    // would be reported a single time and then never again.
    ASSERT_TRUE(pump_until([&] { return box_texts().size() == 3; }));
}

}  // namespace
