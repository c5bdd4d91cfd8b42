// The multiview calibration page against the test server: a camera group of three cameras with their
// pictures, the pairs placed, changed, deleted, saved into the record and sent, the calibrated views,
// leaving the page, the command state of its controls, the group pictures and the flash timer.
#include <gtest/gtest.h>

#include <string>

#include "SystemPagesSupport.h"
#include "app/AppInternal.h"
#include "app/CalibrationData.h"

namespace {

using apptest::AppTest;
using apptest::ServerSetup;
using systest::first_point;
using systest::second_point;

class CalibrationPage : public AppTest {
public:
    // Three cameras of group 1 "Hall" (camera 1 704x576, the others 352x288, camera 3 352x144 when
    // short), the multiview ones and the mosaic channels as asked.
    void load(std::function<void(_qv_config *)> mosaics = nullptr, std::initializer_list<int> multiview = {1, 2, 3},
              bool shortThird = false) {
        ServerSetup setup;
        setup.options = {"MULTIVIEW"};
        setup.streams = 3;
        std::vector<int> allowed(multiview);
        setup.shape = [&](_qv_config *config) {
            for (int id : allowed) systest::allow_multiview(config, {id});
            systest::add_group(config, 1, "Hall", {1, 2, 3});
            if (mosaics) mosaics(config);
        };
        route_load(setup);
        server.route("/getImage.xml?camera=1", systest::picture_reply(704, 576));
        server.route("/getImage.xml?camera=2", systest::picture_reply(352, 288));
        server.route("/getImage.xml?camera=3", systest::picture_reply(352, shortThird ? 144 : 288));
        const qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
        for (const char *page : {"/setVideoConfig.xml", "/setControl.xml"}) server.route(page, ok);
        open_window();
        main->ShowWindow(SW_SHOW);
        ASSERT_TRUE(wait_loads(1));
        ASSERT_NE(page(), nullptr);
        // Each picture of the load switches to the scene setup page: they are all in first.
        ASSERT_TRUE(pump_until([&] { return calls.count(apptest::command("main", ID_SWITCH_TO_SETTINGS)) == 3; }));
        pump_for(20);
        show_page();
        calls.clear();
        boxes->Clear();
        server.clearLog();
    }
    CDlgMultiviewCalibration *page() const {
        return dynamic_cast<CDlgMultiviewCalibration *>(main->GetPage(QV_PAGE_CALIBRATION));
    }
    CTabCtrl *tabs() const { return static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB)); }
    void show_page() {
        for (int i = 0; i < tabs()->GetItemCount(); ++i)
            if (std::string(tabs()->GetItemText(i).GetString()) == catalogue("KTRGU005b")) UiUserSelectTab(tabs(), i);
        ASSERT_TRUE(pump_until([&] { return !!page()->IsWindowVisible(); }));
    }
    CWnd *item(UINT id) const { return page()->GetDlgItem(static_cast<int>(id)); }
    CListCtrl *pairs() const { return static_cast<CListCtrl *>(item(IDC_CAL_PAIRS)); }
    CListBox *views() const { return static_cast<CListBox *>(item(IDC_CAL_VIEWS)); }
    MultiviewImageControl &chooser() const { return page()->ImageControl(); }
    // The main window's idle work: the command state of the page's controls.
    void idle() { page()->UpdateDialogControls(main, FALSE); }
    void press(UINT id) {
        idle();
        UiUserClick(item(id));
        pump_for(10);
    }
    void choose_group() {
        UiUserSelect(chooser().GroupCombo(), 0);
        ASSERT_TRUE(pump_until([&] { return !chooser().ImageIndexes().empty(); }));
    }
    // Pictures by their thumbnail rows.
    void choose_pictures(int left, int right) {
        choose_group();
        UiUserSelectRow(chooser().Thumbnails(), left);
        UiUserSelectRow(chooser().Thumbnails(), right, MK_CONTROL);
        ASSERT_TRUE(pump_until([&] {
            return page()->LeftView().GetChannelId() == left + 1 && page()->RightView().GetChannelId() == right + 1;
        }));
    }
    void place(CPoint left, CPoint right) {
        UiUserMouse(&page()->LeftView(), WM_LBUTTONDOWN, left, MK_LBUTTON);
        UiUserMouse(&page()->RightView(), WM_LBUTTONDOWN, right, MK_LBUTTON);
    }
    void add_pair(CPoint left, CPoint right) {
        press(IDC_CAL_ADD_POINT);
        ASSERT_TRUE(page()->GetAddMode());
        place(left, right);
        press(IDC_CAL_SET_POINT);
        ASSERT_FALSE(page()->GetAddMode());
    }
    int selected_row() const { return pairs()->GetNextItem(-1, LVNI_SELECTED); }
    int mosaic(int channel1, int channel2) const {
        return qv_config_find_mosaic_channel_id(app->GetConfig(), channel1, channel2, QV_TRUE);
    }
    std::string sent() const {
        auto requests = server.requests("/setVideoConfig.xml");
        return requests.empty() ? std::string() : requests.back().body;
    }
};

// ---- leaving ----

struct LeaveCase {
    const char *what;
    int savedPairs;                                     // of cameras 1 and 2 in the record
    std::function<void(CalibrationPage &)> then;        // after the pictures are chosen
    const char *box;                                    // asked when leaving, null: nothing
    int answer;
    bool leaves;
};

void PrintTo(const LeaveCase &c, std::ostream *out) { *out << c.what; }

class CalibrationLeave : public CalibrationPage, public ::testing::WithParamInterface<LeaveCase> {
public:
    void addOne() { add_pair(CPoint(20, 20), CPoint(30, 30)); }
    void startOne() { press(IDC_CAL_ADD_POINT); }
};

// A tab change asks the page: 0 or 6 pairs leave, 1 to 5 ask, unsaved and unfinished pairs hold.
TEST_P(CalibrationLeave, ByTheTab) {
    const LeaveCase &c = GetParam();
    load([&](_qv_config *config) {
        if (c.savedPairs > 0) systest::add_mosaic(config, 1, 2, c.savedPairs);
    });
    choose_pictures(0, 1);
    if (c.then) c.then(*this);
    boxes->Answer(c.answer);
    UiUserSelectTab(tabs(), 0);
    pump_for(20);
    EXPECT_EQ(!page()->IsWindowVisible(), c.leaves);
    if (c.box == nullptr) {
        EXPECT_TRUE(box_texts().empty());
    } else {
        ASSERT_EQ(box_texts().size(), 1u);
        EXPECT_EQ(box_texts()[0].substr(0, catalogue_prefix(c.box).size()), catalogue_prefix(c.box));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CalibrationLeave,
    ::testing::Values(LeaveCase{"no pairs", 0, nullptr, nullptr, IDOK, true},
                      LeaveCase{"six saved pairs", 6, nullptr, nullptr, IDOK, true},
                      LeaveCase{"five pairs, OK", 5, nullptr, "KTRGU00d2", IDOK, true},
                      LeaveCase{"five pairs, Cancel", 5, nullptr, "KTRGU00d2", IDCANCEL, false},
                      LeaveCase{"a pair not saved", 0, [](CalibrationPage &p) { static_cast<CalibrationLeave &>(p).addOne(); },
                                "KTRGU00d0", IDOK, false},
                      LeaveCase{"a pair being placed", 0,
                                [](CalibrationPage &p) { static_cast<CalibrationLeave &>(p).startOne(); }, "KTRGU00cf",
                                IDOK, false}),
    [](const ::testing::TestParamInfo<LeaveCase> &info) { return "case" + std::to_string(info.index); });

TEST_F(CalibrationPage, FiveSavedPairsTextAndTheSendAsksToo) {
    load([](_qv_config *config) { systest::add_mosaic(config, 1, 2, 5); });
    choose_pictures(0, 1);
    EXPECT_FALSE(page()->ValidatePoints());
    EXPECT_FALSE(page()->CanLeaveSetup(false));
    EXPECT_TRUE(box_texts().empty());
    boxes->Answer(IDCANCEL);
    press(IDC_CAL_SEND);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].find('%'), std::string::npos);
    EXPECT_NE(box_texts()[0].find("(6)"), std::string::npos);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
}

// ---- placing pairs ----

// No 17th pair is placed; more from the server are kept as they are, with a warning.
TEST_F(CalibrationPage, SixteenPairsAreTheMost) {
    for (int saved : {16, 17}) {
        SCOPED_TRACE(saved);
        load([saved](_qv_config *config) { systest::add_mosaic(config, 1, 2, saved); });
        choose_pictures(0, 1);
        EXPECT_EQ(pairs()->GetItemCount(), saved);
        EXPECT_EQ(log->contains("holds 17 calibration point pairs"), saved == 17);
        press(IDC_CAL_ADD_POINT);
        EXPECT_EQ(boxes_with(catalogue("KTRGU0202")), 1u);
        EXPECT_FALSE(page()->GetAddMode());
        EXPECT_EQ(page()->Store().GetCalibrationPointCount(1, 2), saved);
        EXPECT_TRUE(item(IDC_CAL_SEND)->IsWindowEnabled());
        close_window();
        app->InitApp();
    }
}

// A group is offered when at least two of its cameras permit multiview.
TEST_F(CalibrationPage, OnlyGroupsThatPermitMultiviewAreOffered) {
    load(nullptr, {1});
    EXPECT_EQ(chooser().GroupCombo()->GetCount(), 0);
    EXPECT_FALSE(chooser().UpdateButton()->IsWindowEnabled());
}

// The picture of camera 1 (704x576) is shown at half size: a click is stored at twice its coordinates; a
// click beside a short picture places nothing.
TEST_F(CalibrationPage, ClicksAreStoredInPictureCoordinates) {
    load(nullptr, {1, 2, 3}, true);
    choose_pictures(0, 2);
    EXPECT_FLOAT_EQ(page()->LeftView().GetStretchFactor(), 0.5f);
    EXPECT_FLOAT_EQ(page()->RightView().GetStretchFactor(), 1.0f);
    press(IDC_CAL_ADD_POINT);
    place(CPoint(50, 31), CPoint(10, 200));
    EXPECT_EQ(page()->LeftView().GetLastPoint(), CPoint(100, 62));
    EXPECT_FALSE(page()->RightView().HasActivePoint());
    idle();
    EXPECT_FALSE(item(IDC_CAL_SET_POINT)->IsWindowEnabled());
    UiUserMouse(&page()->RightView(), WM_LBUTTONDOWN, CPoint(10, 140), MK_LBUTTON);
    press(IDC_CAL_SET_POINT);
    EXPECT_EQ(page()->Store().GetCalibrationPoints(1, 1, 3), std::vector<CPoint>{CPoint(100, 62)});
    EXPECT_EQ(page()->Store().GetCalibrationPoints(3, 1, 3), std::vector<CPoint>{CPoint(10, 140)});
    EXPECT_EQ(pairs()->GetItemCount(), 1);
    EXPECT_STREQ(pairs()->GetItemText(0, 0), qv_app_message("KTRGU00cc", {qv_arg_int("pairId", 1)}));
    EXPECT_TRUE(page()->IsMappingModified());
}

TEST_F(CalibrationPage, DeletingAPairKeepsTheRowOrTakesThePreviousOne) {
    struct Case {
        int row;
        int selected;
        std::vector<int> left;
    } cases[] = {{2, 1, {first_point(0).x, first_point(1).x}}, {0, 0, {first_point(1).x, first_point(2).x}},
                 {1, 1, {first_point(0).x, first_point(2).x}}};
    load([](_qv_config *config) { systest::add_mosaic(config, 1, 2, 3); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        page()->RefreshCalibrationDlg();
        choose_pictures(0, 1);
        UiUserSelectRow(pairs(), c.row);
        ASSERT_EQ(selected_row(), c.row);
        press(IDC_CAL_DELETE_POINT);
        EXPECT_EQ(selected_row(), c.selected);
        EXPECT_EQ(page()->GetSelectedPairIndex(), c.selected);
        EXPECT_TRUE(page()->IsPairSelected());
        std::vector<int> left;
        for (const CPoint &p : page()->Store().GetCalibrationPoints(1, 1, 2)) left.push_back(p.x);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(pairs()->GetItemCount(), 2);
        // The record keeps its pairs until a save.
        EXPECT_EQ(qv_config_get_num_calib_points(app->GetConfig(), mosaic(1, 2)), 3);
        boxes->Answer(IDOK);  // the unsaved change is dropped by the next round's reload
    }
}

// ---- calibrated views ----

TEST_F(CalibrationPage, CalibratedViewsListOnlyPairsOfSixOrMore) {
    load([](_qv_config *config) {
        systest::add_mosaic(config, 1, 2, 5);
        systest::add_mosaic(config, 1, 3, 6);
    });
    ASSERT_EQ(views()->GetCount(), 1);
    CString text;
    views()->GetText(0, text);
    EXPECT_EQ(std::string(text.GetString()),
              qv_app_message("KTRGU00ce", {qv_arg_text("groupName", "Hall"), qv_arg_text("leftCamName", "Camera 1"),
                                           qv_arg_text("rightCamName", "Camera 3")})
                  .GetString());
    // Chosen: the chooser, the views and the pairs follow.
    UiUserSelect(views(), 0);
    pump_for(10);
    EXPECT_EQ(page()->LeftView().GetChannelId(), 1);
    EXPECT_EQ(page()->RightView().GetChannelId(), 3);
    EXPECT_EQ(chooser().SelectedGroupId(), 1);
    EXPECT_EQ(chooser().LeftImageIndex(), 0);
    EXPECT_EQ(chooser().RightImageIndex(), 2);
    EXPECT_EQ(pairs()->GetItemCount(), 6);
    EXPECT_EQ(views()->GetCurSel(), 0);
    EXPECT_EQ(page()->LeftView().GetPoints().size(), 6u);
    EXPECT_EQ(page()->RightView().GetPoints()[5], CPoint(second_point(5).x, second_point(5).y));
}

// Saving makes the mosaic channel with the pairs in their order; saving again replaces them; a send
// carries them to the server.
TEST_F(CalibrationPage, SaveMakesTheMosaicChannelAndTheSendCarriesIt) {
    load();
    choose_pictures(0, 1);
    for (int i = 0; i < 6; ++i) add_pair(CPoint(10 + 20 * i, 15), CPoint(20 + 20 * i, 25));
    EXPECT_EQ(mosaic(1, 2), -1);
    idle();
    EXPECT_TRUE(item(IDC_CAL_SAVE)->IsWindowEnabled());
    press(IDC_CAL_SAVE);
    const int id = mosaic(1, 2);
    ASSERT_GT(id, 0);
    ASSERT_EQ(qv_config_get_num_calib_points(app->GetConfig(), id), 6);
    for (int i = 0; i < 6; ++i) {
        QV_FeaturePoint p1{}, p2{};
        ASSERT_EQ(qv_config_get_at_calib_point(app->GetConfig(), id, i, &p1, &p2), QV_OK);
        EXPECT_EQ(p1.x, 2 * (10 + 20 * i));  // the left picture is shown at half size
        EXPECT_EQ(p2.x, 20 + 20 * i);
    }
    EXPECT_FALSE(page()->IsMappingModified());
    EXPECT_EQ(views()->GetCount(), 1);

    // The first pair moved, saved again: still six, in their order.
    UiUserSelectRow(pairs(), 0);
    press(IDC_CAL_MODIFY_POINT);
    ASSERT_TRUE(page()->IsModifyingPoint());
    UiUserMouse(&page()->LeftView(), WM_LBUTTONDOWN, CPoint(150, 100), MK_LBUTTON);
    press(IDC_CAL_SET_POINT);
    EXPECT_FALSE(page()->IsModifyingPoint());
    press(IDC_CAL_SAVE);
    ASSERT_EQ(mosaic(1, 2), id);
    ASSERT_EQ(qv_config_get_num_calib_points(app->GetConfig(), id), 6);
    QV_FeaturePoint p1{}, p2{};
    ASSERT_EQ(qv_config_get_at_calib_point(app->GetConfig(), id, 0, &p1, &p2), QV_OK);
    EXPECT_EQ(p1.x, 300);
    EXPECT_EQ(p1.y, 200);
    EXPECT_EQ(p2.x, 20);

    press(IDC_CAL_SEND);
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    const std::string body = sent();
    const size_t pair = body.find("<CameraPair id1=\"1\" id2=\"2\"");
    ASSERT_NE(pair, std::string::npos) << body;
    size_t at = pair;
    for (int i = 0; i < 6; ++i) {
        const std::string expected = "<PointPair x1=\"" + std::to_string(i == 0 ? 300 : 2 * (10 + 20 * i)) + "\"";
        at = body.find(expected, at);
        ASSERT_NE(at, std::string::npos) << expected;
    }
    EXPECT_EQ(body.find("<PointPair", at + 1), std::string::npos);
}

TEST_F(CalibrationPage, ResetAndDeleteMappings) {
    load([](_qv_config *config) {
        systest::add_mosaic(config, 1, 2, 6);
        systest::add_mosaic(config, 1, 3, 6);
    });
    ASSERT_EQ(views()->GetCount(), 2);
    // Reset mapping asks; No keeps everything.
    UiUserSelect(views(), 0);
    boxes->Answer(IDNO);
    press(IDC_CAL_RESET);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00cd")), 1u);
    EXPECT_EQ(qv_config_get_num_calib_points(app->GetConfig(), mosaic(1, 2)), 6);
    boxes->Answer(IDYES);
    press(IDC_CAL_RESET);
    EXPECT_EQ(qv_config_get_num_calib_points(app->GetConfig(), mosaic(1, 2)), 0);
    EXPECT_EQ(page()->Store().GetCalibrationPointCount(1, 2), 0);
    EXPECT_EQ(pairs()->GetItemCount(), 0);
    EXPECT_EQ(views()->GetCount(), 1);
    EXPECT_FALSE(page()->IsMappingModified());

    // Delete mapping: the chosen view's mosaic channel goes.
    UiUserSelect(views(), 0);
    press(IDC_CAL_DELETE_MAPPING);
    EXPECT_EQ(mosaic(1, 3), -1);
    EXPECT_EQ(views()->GetCount(), 0);
    EXPECT_EQ(page()->Store().FindCameraMap(1, 3), nullptr);

    // Reset all: every mosaic channel of the store.
    boxes->Answer(IDYES);
    press(IDC_CAL_RESET_ALL);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00d1")), 1u);
    EXPECT_EQ(mosaic(1, 2), -1);
    EXPECT_TRUE(page()->Store().CameraMaps().empty());
    EXPECT_EQ(page()->LeftView().GetChannelId(), -1);
    EXPECT_EQ(chooser().LeftImageIndex(), -1);
}

// ---- command state ----

TEST_F(CalibrationPage, ControlsFollowTheState) {
    struct State {
        const char *what;
        std::function<void(CalibrationPage &)> reach;
        // save, set, delete, modify, views, reset, delete mapping, chooser
        std::vector<bool> enabled;
    } states[] = {
        {"calibrated view chosen", [](CalibrationPage &p) { UiUserSelect(p.views(), 0); },
         {false, false, false, false, true, true, true, true}},
        {"pair selected", [](CalibrationPage &p) { UiUserSelectRow(p.pairs(), 2); },
         {false, false, true, true, true, true, true, true}},
        {"placing, one side", [](CalibrationPage &p) {
             p.press(IDC_CAL_ADD_POINT);
             UiUserMouse(&p.page()->LeftView(), WM_LBUTTONDOWN, CPoint(40, 40), MK_LBUTTON);
         },
         {false, false, false, false, false, false, false, true}},
        {"placing, both sides",
         [](CalibrationPage &p) { UiUserMouse(&p.page()->RightView(), WM_LBUTTONDOWN, CPoint(40, 40), MK_LBUTTON); },
         {false, true, false, false, false, false, false, true}},
        {"placed, not saved", [](CalibrationPage &p) { p.press(IDC_CAL_SET_POINT); },
         {true, false, false, false, false, true, false, false}},
        {"saved", [](CalibrationPage &p) { p.press(IDC_CAL_SAVE); },
         {false, false, false, false, true, true, false, true}},
        {"locked", [](CalibrationPage &p) { p.page()->LockPage(); },
         {false, false, false, false, false, false, false, false}},
    };
    load([](_qv_config *config) { systest::add_mosaic(config, 1, 2, 6); });
    const UINT ids[] = {IDC_CAL_SAVE, IDC_CAL_SET_POINT, IDC_CAL_DELETE_POINT, IDC_CAL_MODIFY_POINT,
                        IDC_CAL_VIEWS, IDC_CAL_RESET, IDC_CAL_DELETE_MAPPING};
    for (const State &state : states) {
        SCOPED_TRACE(state.what);
        state.reach(*this);
        idle();
        for (size_t i = 0; i < std::size(ids); ++i)
            EXPECT_EQ(!!item(ids[i])->IsWindowEnabled(), state.enabled[i]) << ids[i];
        EXPECT_EQ(chooser().GetEnabled(), state.enabled[7]);
    }
}

// ---- the group's pictures ----

// New pictures of a group: the page stays locked until every camera answered (a missing picture counts),
// and only the cameras that permit multiview get a thumbnail.
TEST_F(CalibrationPage, GroupPicturesLockThePageUntilTheLastAnswer) {
    load(nullptr, {1, 2});
    server.route("/getImage.xml?camera=2", qvtest::HttpReply::commandStatus(404, "Not Found", 404, "no picture", ""));
    server.route("/getImage.xml?camera=3", qvtest::Route::streaming());
    choose_group();
    EXPECT_EQ(chooser().ImageIndexes(), (std::vector<int>{0, 1}));
    ASSERT_TRUE(chooser().UpdateButton()->IsWindowEnabled());
    UiUserClick(chooser().UpdateButton());
    ASSERT_TRUE(pump_until([&] { return page()->IsLocked(); }));
    ASSERT_TRUE(server.waitForStreams("/getImage.xml", 1, 5000));
    pump_for(100);
    EXPECT_TRUE(page()->IsLocked());
    EXPECT_FALSE(item(IDC_CAL_SEND)->IsWindowEnabled());
    EXPECT_FALSE(chooser().UpdateButton()->IsWindowEnabled());
    server.push("/getImage.xml", systest::picture_reply(352, 288));
    ASSERT_TRUE(pump_until([&] { return !page()->IsLocked(); }));
    EXPECT_EQ(server.requestCount("/getImage.xml"), 3u);
    EXPECT_EQ(chooser().ImageIndexes(), (std::vector<int>{0, 1}));
    EXPECT_TRUE(chooser().UpdateButton()->IsWindowEnabled());
    EXPECT_TRUE(item(IDC_CAL_SEND)->IsWindowEnabled());
}

// ---- the flash timer ----

TEST_F(CalibrationPage, FlashTimerWhilePlacingOrSelected) {
    load([](_qv_config *config) { systest::add_mosaic(config, 1, 2, 6); });
    choose_pictures(0, 1);
    auto tick = [&] { page()->SendMessage(WM_TIMER, CDlgMultiviewCalibration::kFlashTimerId, 0); };
    // Placing the seventh pair: its colour and white in turn.
    press(IDC_CAL_ADD_POINT);
    const COLORREF colour = CalibrationColor::GetColorFromIndex(6);
    EXPECT_EQ(page()->GetPairColor(), colour);
    EXPECT_TRUE(page()->IsFlashTimerRunning());
    place(CPoint(60, 50), CPoint(70, 80));
    tick();
    EXPECT_EQ(page()->GetCurrentColor(), CDlgMultiviewCalibration::kFlashColor);
    EXPECT_EQ(page()->LeftView().GetActiveColor(), CDlgMultiviewCalibration::kFlashColor);
    tick();
    EXPECT_EQ(page()->GetCurrentColor(), colour);
    EXPECT_EQ(page()->RightView().GetActiveColor(), colour);

    // The crosshairs: the pairs at half size 8, the one being placed at 12, at the point times the factor.
    CRecordingDC dc;
    page()->LeftView().DrawPoints(&dc);
    const std::vector<std::string> ops = scenetest::recorded(dc);
    ASSERT_EQ(ops.size(), 7u * 4u);
    const CPoint first(first_point(0).x / 2, first_point(0).y / 2);
    EXPECT_EQ(ops[2], "LineTo pen(solid,1," + std::string(UiColorText(CalibrationColor::GetColorFromIndex(0)).GetString()) +
                          ") " + std::to_string(first.x) + "," + std::to_string(first.y - 8) + " " +
                          std::to_string(first.x) + "," + std::to_string(first.y + 8));
    EXPECT_EQ(ops[26], "LineTo pen(solid,1," + std::string(UiColorText(colour).GetString()) + ") 60,38 60,62");

    // Set: neither placing nor selected, so the next tick stops the timer.
    press(IDC_CAL_SET_POINT);
    tick();
    EXPECT_FALSE(page()->IsFlashTimerRunning());

    // A selected pair flashes too, until it is deselected.
    UiUserSelectRow(pairs(), 1);
    EXPECT_TRUE(page()->IsFlashTimerRunning());
    EXPECT_EQ(page()->GetPairColor(), CalibrationColor::GetColorFromIndex(1));
    EXPECT_EQ(page()->LeftView().GetLastPoint(), CPoint(first_point(1).x, first_point(1).y));
    tick();
    EXPECT_EQ(page()->LeftView().GetActiveColor(), CDlgMultiviewCalibration::kFlashColor);
    UiUserSelectRow(pairs(), 1, MK_CONTROL);
    EXPECT_FALSE(page()->IsPairSelected());
    EXPECT_TRUE(page()->IsFlashTimerRunning());
    tick();
    EXPECT_FALSE(page()->IsFlashTimerRunning());
}

// A refill from the record drops unsaved pairs, with a warning in the log, and ends a pair being placed.
TEST_F(CalibrationPage, ReloadDropsUnsavedPairsWithAWarning) {
    load();
    choose_pictures(0, 1);
    add_pair(CPoint(20, 20), CPoint(30, 30));
    press(IDC_CAL_ADD_POINT);
    ASSERT_FALSE(item(IDC_CAL_SEND)->IsWindowEnabled());
    page()->RefreshCalibrationDlg();
    EXPECT_TRUE(log->contains("unsaved point pairs of cameras 1 and 2 are dropped"));
    EXPECT_EQ(page()->Store().GetCalibrationPointCount(1, 2), 0);
    EXPECT_FALSE(page()->IsMappingModified());
    EXPECT_FALSE(page()->GetAddMode());
    EXPECT_TRUE(item(IDC_CAL_SEND)->IsWindowEnabled());
}

// A reload offers the groups again (the reset before it emptied them), without the page being shown.
TEST_F(CalibrationPage, ReloadOffersTheGroupsAgain) {
    load([](_qv_config *config) { systest::add_mosaic(config, 1, 2, 6); });
    choose_group();
    ASSERT_TRUE(app->RefreshConfiguration());
    ASSERT_TRUE(wait_loads(1));  // counted from the end of the first
    EXPECT_EQ(chooser().GroupCombo()->GetCount(), 1);
    EXPECT_EQ(views()->GetCount(), 1);
}

// The Next button asks as a tab change does (showing the page again would drop the unsaved pairs).
TEST_F(CalibrationPage, NextAsksAsTheTabDoes) {
    load();
    choose_pictures(0, 1);
    add_pair(CPoint(20, 20), CPoint(30, 30));
    press(IDC_CAL_NEXT);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00d0")), 1u);
    EXPECT_TRUE(page()->IsWindowVisible());
}

// Update pictures for a group that asks nothing (no such group): the page is not left locked.
TEST_F(CalibrationPage, UpdateThatAsksNothingLeavesThePageAsItWas) {
    load();
    choose_group();
    page()->SendMessage(page()->GetUpdateImagesMessage(), 7, 0);
    EXPECT_FALSE(page()->IsLocked());
    EXPECT_TRUE(item(IDC_CAL_SEND)->IsWindowEnabled());
    EXPECT_EQ(server.requestCount("/getImage.xml"), 0u);
    page()->LockPage();
    page()->SendMessage(page()->GetUpdateImagesMessage(), 7, 0);
    EXPECT_TRUE(page()->IsLocked());
    EXPECT_FALSE(item(IDC_CAL_SEND)->IsWindowEnabled());
}

}  // namespace
