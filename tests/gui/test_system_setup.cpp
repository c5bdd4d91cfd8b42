// The system setup page against the test server: the record's threshold and count reset times on the
// page and back, the send, the show rules of the two dialog buttons whatever the order of the answers,
// and the database properties dialog.
#include <gtest/gtest.h>

#include <string>

#include "SystemPagesSupport.h"
#include "app/DBPropDlg.h"
#include "app/NetConnectDlg.h"
#include "config/SystemConfig.h"

namespace {

using apptest::AppTest;
using apptest::ServerSetup;

class SystemSetup : public AppTest {
protected:
    // A load from a server of the setup, whose record shape changes; sends answered with success.
    void load(ServerSetup setup, std::function<void(_qv_config *)> shape = nullptr) {
        setup.shape = std::move(shape);
        route_load(setup);
        const qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
        for (const char *page : {"/setVideoConfig.xml", "/setControl.xml", "/setDatabaseProperties.xml",
                                 "/setHaldenAdminInfo.xml"})
            server.route(page, ok);
        open_window();
        main->ShowWindow(SW_SHOW);
        ASSERT_TRUE(wait_loads(1));
        ASSERT_NE(page(), nullptr);
    }
    CSystemSetupDlg *page() const { return dynamic_cast<CSystemSetupDlg *>(main->GetPage(QV_PAGE_SYSTEM_SETUP)); }
    CWnd *item(UINT id) const { return page()->GetDlgItem(static_cast<int>(id)); }
    // Shown by the page (whether the page itself is shown or not).
    bool shown(UINT id) const { return item(id) != nullptr && (item(id)->GetStyle() & WS_VISIBLE) != 0; }
    bool enabled(UINT id) const { return item(id) != nullptr && !!item(id)->IsWindowEnabled(); }
    bool checked(UINT id) const { return page()->IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED; }
    // Shows the page as the user does, by its tab.
    void show_page() {
        auto *tabs = static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB));
        UiUserSelectTab(tabs, tabs->GetItemCount() - 1);
        ASSERT_TRUE(pump_until([&] { return !!page()->IsWindowVisible(); }));
    }
    std::string sent(const char *path) const {
        auto requests = server.requests(path);
        return requests.empty() ? std::string() : requests.back().body;
    }
    // Until the system settings answer reached the page.
    void wait_answers() {
        ASSERT_TRUE(pump_until([&] { return calls.has(apptest::command("system", ID_SYSTEM_SETTINGS_RECEIVED)); }));
        server.clearLog();
        boxes->Clear();
    }
};

struct CountCase {
    int hour;
    int minute;
    bool checked;
};

// The record's reset times as the checks and pickers show them: an hour outside 0..23 or a minute outside
// 0..59 means no reset.
TEST_F(SystemSetup, CountsShowTheRecordsResetTimes) {
    load(ServerSetup{});
    const CountCase cases[] = {{2, 0, true}, {23, 59, true}, {24, 0, false}, {5, 60, false}, {-1, 0, false}};
    for (const CountCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        _qv_config *config = app->GetConfig();
        config->peopleCountResetHour = c.hour;
        config->peopleCountResetMinute = c.minute;
        config->carCountResetHour = c.hour;
        config->carCountResetMinute = c.minute;
        ASSERT_TRUE(page()->LoadPage(false));
        EXPECT_EQ(checked(IDC_SYS_PEOPLE_RESET), c.checked);
        EXPECT_EQ(checked(IDC_SYS_VEHICLE_RESET), c.checked);
        for (UINT id : {IDC_SYS_PEOPLE_TIME, IDC_SYS_PEOPLE_LABEL, IDC_SYS_VEHICLE_TIME, IDC_SYS_VEHICLE_LABEL})
            EXPECT_EQ(enabled(id), c.checked) << id;
        if (!c.checked) continue;
        for (CDateTimeCtrl *picker : {&page()->PeoplePicker(), &page()->VehiclePicker()}) {
            CTime time;
            picker->GetTime(time);
            EXPECT_EQ(time.GetHour(), c.hour);
            EXPECT_EQ(time.GetMinute(), c.minute);
        }
    }
}

TEST_F(SystemSetup, ChecksAndThresholdGoIntoTheRecord) {
    load(ServerSetup{}, [](_qv_config *config) {
        qv_config_set_car_count_reset_time(config, 7, 30);
        qv_config_set_people_count_reset_time(config, 2, 0);
    });
    EXPECT_FALSE(app->IsChanged());
    EXPECT_EQ(page()->ThresholdCombo().GetCurSel(), 3);  // the record's default 4
    // Unchecked: no reset, hour -1 and minute 0; the picker and its label go off.
    UiUserClick(item(IDC_SYS_VEHICLE_RESET));
    EXPECT_EQ(qv_config_get_car_count_reset_hour(app->GetConfig()), -1);
    EXPECT_EQ(qv_config_get_car_count_reset_minute(app->GetConfig()), 0);
    EXPECT_FALSE(enabled(IDC_SYS_VEHICLE_TIME));
    EXPECT_FALSE(enabled(IDC_SYS_VEHICLE_LABEL));
    EXPECT_TRUE(app->IsChanged());
    // Checked again: the picker's time.
    UiUserClick(item(IDC_SYS_VEHICLE_RESET));
    EXPECT_EQ(qv_config_get_car_count_reset_hour(app->GetConfig()), 7);
    EXPECT_EQ(qv_config_get_car_count_reset_minute(app->GetConfig()), 30);
    EXPECT_TRUE(enabled(IDC_SYS_VEHICLE_TIME));

    qv_config_clear_change_flags(app->GetConfig());
    UiUserSelect(&page()->ThresholdCombo(), 6);
    EXPECT_EQ(qv_config_get_default_alarm_threshold(app->GetConfig()), 7);
    EXPECT_TRUE(app->IsChanged());

    // The send stores the page as shown and reaches the server.
    UiUserClick(item(IDC_SYS_SEND));
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_NE(sent("/setVideoConfig.xml").find("<DefaultAlarmThreshold>7</DefaultAlarmThreshold>"), std::string::npos);
    EXPECT_NE(sent("/setVideoConfig.xml").find("<CarCntResetTime>07:30</CarCntResetTime>"), std::string::npos);
    EXPECT_NE(sent("/setVideoConfig.xml").find("<PeopleCntResetTime>02:00</PeopleCntResetTime>"), std::string::npos);
    EXPECT_TRUE(calls.has("system LockPage"));
}

// A threshold the combo cannot show is logged and left alone: the first load shows no selection, and a
// send keeps the record's value instead of storing 0.
TEST_F(SystemSetup, ThresholdOutsideTheComboIsKept) {
    load(ServerSetup{}, [](_qv_config *config) { qv_config_set_default_alarm_threshold(config, 11); });
    EXPECT_TRUE(log->contains("SetDefAlarmThresh: invalid threshold"));
    EXPECT_EQ(page()->ThresholdCombo().GetCurSel(), -1);
    EXPECT_EQ(page()->SetDefAlarmThresh(0), 1);
    EXPECT_EQ(page()->SetDefAlarmThresh(10), 0);
    EXPECT_EQ(page()->ThresholdCombo().GetCurSel(), 9);
    page()->ThresholdCombo().SetCurSel(-1);
    UiUserClick(item(IDC_SYS_SEND));
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_NE(sent("/setVideoConfig.xml").find("<DefaultAlarmThreshold>11</DefaultAlarmThreshold>"), std::string::npos);
}

// What a count stores: the local hour and minute when checked; no reset when unchecked, and when the
// time has no local fields (with a warning naming the count).
TEST(SystemResetTime, HourAndMinuteOfACount) {
    struct Case {
        BOOL checked;
        CTime time;
        int hour;
        int minute;
        bool warned;
    } cases[] = {{TRUE, CTime(1970, 1, 3, 4, 45, 0), 4, 45, false},
                 {FALSE, CTime(1970, 1, 3, 4, 45, 0), -1, 0, false},
                 {TRUE, CTime(1970, 13, 3, 4, 45, 0), -1, 0, true},
                 {TRUE, CTime(int64_t{1} << 62), -1, 0, true}};
    for (const Case &c : cases) {
        LogCapture log;
        int hour = 7, minute = 7;
        CSystemSetupDlg::GetResetTime(c.checked, c.time, "vehicle count", &hour, &minute);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
        EXPECT_EQ(log.contains("The vehicle count reset time cannot be read as a local time"), c.warned);
    }
}

// A time typed into a picker is stored when the page is left by its tab, even when the picker kept the
// focus; a picker nobody touched writes nothing.
TEST_F(SystemSetup, EditedTimeIsStoredWhenThePageIsLeft) {
    load(ServerSetup{});
    show_page();
    auto *tabs = static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB));
    UiUserSelectTab(tabs, 0);
    ASSERT_TRUE(pump_until([&] { return !page()->IsWindowVisible(); }));
    EXPECT_FALSE(app->IsChanged());

    show_page();
    UiUserSetTime(&page()->PeoplePicker(), CTime(1970, 1, 3, 4, 45, 0));
    EXPECT_EQ(qv_config_get_people_count_reset_hour(app->GetConfig()), 2);
    UiUserSelectTab(tabs, 0);
    ASSERT_TRUE(pump_until([&] { return !page()->IsWindowVisible(); }));
    EXPECT_EQ(qv_config_get_people_count_reset_hour(app->GetConfig()), 4);
    EXPECT_EQ(qv_config_get_people_count_reset_minute(app->GetConfig()), 45);
    EXPECT_EQ(qv_config_get_car_count_reset_hour(app->GetConfig()), 2);
}

struct ButtonCase {
    const char *version;
    std::vector<std::string> options;
    bool database;
    bool dvr;
};

void PrintTo(const ButtonCase &c, std::ostream *out) { *out << c.version << (c.options.empty() ? "" : " +options"); }

class SystemButtons : public SystemSetup, public ::testing::WithParamInterface<ButtonCase> {};

// The database button under the load chain's own test for the database request, the DVR button once the
// DVR settings came.
TEST_P(SystemButtons, FollowTheServer) {
    ServerSetup setup;
    setup.version = GetParam().version;
    setup.options = GetParam().options;
    load(setup);
    ASSERT_TRUE(pump_until([&] { return app->IsAdminInfoReceived() == GetParam().dvr; }));
    pump_until([&] { return shown(IDC_SYS_DVR_ADMIN) == GetParam().dvr; }, 2000);
    EXPECT_EQ(shown(IDC_SYS_DATABASE), GetParam().database);
    EXPECT_EQ(shown(IDC_SYS_DVR_ADMIN), GetParam().dvr);
    EXPECT_EQ(server.requestCount("/getDatabaseProperties.xml"), GetParam().database ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SystemButtons,
    ::testing::Values(ButtonCase{"5.24", {"DATABASE"}, true, false}, ButtonCase{"5.24", {}, false, false},
                      ButtonCase{"4.0", {"DATABASE", "EMBED_HALDEN"}, true, true},
                      ButtonCase{"3.0", {"DATABASE", "EMBED_HALDEN"}, false, true},
                      ButtonCase{"5.10", {"EMBED_HALDEN"}, false, true}),
    [](const ::testing::TestParamInfo<ButtonCase> &info) { return "server" + std::to_string(info.index); });

// The DVR and database answers may come after the configuration's, or before it.
TEST_F(SystemSetup, ButtonsFollowAnswersThatComeAfterTheConfiguration) {
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"DATABASE", "EMBED_HALDEN"};
    route_load(setup);
    server.route("/getHaldenAdminInfo.xml", qvtest::Route::streaming());
    server.route("/getDatabaseProperties.xml", qvtest::Route::streaming());
    open_window();
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(wait_loads(1));
    EXPECT_TRUE(shown(IDC_SYS_DATABASE));
    EXPECT_FALSE(shown(IDC_SYS_DVR_ADMIN));
    ASSERT_TRUE(server.waitForStreams("/getHaldenAdminInfo.xml", 1, 5000));
    ASSERT_TRUE(server.waitForStreams("/getDatabaseProperties.xml", 1, 5000));
    server.push("/getHaldenAdminInfo.xml", qvtest::HttpReply::fixture("server/halden_admin_info.xml"));
    server.push("/getDatabaseProperties.xml", qvtest::HttpReply::fixture("server/database_properties.xml"));
    // Each answer tells the page.
    ASSERT_TRUE(pump_until([&] { return calls.count(apptest::command("system", ID_SYSTEM_SETTINGS_RECEIVED)) == 2; }));
    EXPECT_TRUE(shown(IDC_SYS_DVR_ADMIN));
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(app->m_pSystemConfig), 30);
}

TEST_F(SystemSetup, ButtonsFollowAnswersThatComeBeforeTheConfiguration) {
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"DATABASE", "EMBED_HALDEN"};
    route_load(setup);
    server.route("/getVideoConfig.xml", qvtest::Route::streaming());
    open_window();
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(pump_until([&] { return calls.has(apptest::command("system", ID_SYSTEM_SETTINGS_RECEIVED)); }));
    ASSERT_TRUE(pump_until([&] { return app->IsAdminInfoReceived(); }));
    EXPECT_FALSE(shown(IDC_SYS_DVR_ADMIN));  // not filled yet
    ASSERT_TRUE(server.waitForStreams("/getVideoConfig.xml", 1, 5000));
    server.push("/getVideoConfig.xml", qvtest::HttpReply::xml(apptest::config_xml(2, false)));
    ASSERT_TRUE(wait_loads(1));
    EXPECT_TRUE(shown(IDC_SYS_DVR_ADMIN));
    EXPECT_TRUE(shown(IDC_SYS_DATABASE));
}

// ---- the database properties dialog ----

struct DbCase {
    const char *what;
    const char *days;       // typed, null: as shown
    const char *freeSpace;  // typed, null: as shown
    int maintenance;        // chosen, -1: as shown
    const char *box;        // the text of the box shown, null: none
    bool sent;
};

void PrintTo(const DbCase &c, std::ostream *out) { *out << c.what; }

class DatabaseDialog : public SystemSetup, public ::testing::WithParamInterface<DbCase> {};

TEST_P(DatabaseDialog, OkChecksAndSendsWhatChanged) {
    const DbCase &c = GetParam();
    ServerSetup setup;
    setup.version = "5.24";
    setup.options = {"DATABASE"};
    load(setup);
    wait_answers();
    bool opened = false, endedByOk = false;
    int shownMaintenance = -2;
    CString shownDays, shownFree;
    UiScriptedDialogs script([&](CDialog &dialog) {
        opened = true;
        auto *maintenance = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_DB_MAINTENANCE));
        shownMaintenance = maintenance->GetCurSel();
        dialog.GetDlgItemText(IDC_DB_DAYS_TO_KEEP, shownDays);
        dialog.GetDlgItemText(IDC_DB_MIN_FREE_SPACE, shownFree);
        if (c.maintenance >= 0) UiUserSelect(maintenance, c.maintenance);
        if (c.days != nullptr) UiUserType(dialog.GetDlgItem(IDC_DB_DAYS_TO_KEEP), c.days);
        if (c.freeSpace != nullptr) UiUserType(dialog.GetDlgItem(IDC_DB_MIN_FREE_SPACE), c.freeSpace);
        UiUserKey(&dialog, VK_RETURN);
        endedByOk = dialog.IsEnded();
        if (!endedByOk) dialog.EndDialog(IDCANCEL);
    });
    UiUserClick(item(IDC_SYS_DATABASE));
    ASSERT_TRUE(opened);
    EXPECT_EQ(shownMaintenance, 3);
    EXPECT_STREQ(shownDays, "30");
    EXPECT_STREQ(shownFree, "2048");
    EXPECT_EQ(endedByOk, c.box == nullptr);
    if (c.box != nullptr) {
        ASSERT_EQ(box_texts().size(), 1u);
        EXPECT_EQ(box_texts()[0], c.box[0] == 'K' ? catalogue(c.box) : std::string(c.box));
    }
    EXPECT_EQ(server.requestCount("/setDatabaseProperties.xml"), c.sent ? 1u : 0u);
    if (c.sent) {
        const std::string body = sent("/setDatabaseProperties.xml");
        EXPECT_NE(body.find("<dbMaintenanceTime>" + std::to_string(c.maintenance >= 0 ? c.maintenance : 3) + "<"),
                  std::string::npos)
            << body;
        EXPECT_NE(body.find(std::string("<keepRecordsDays>") + (c.days != nullptr ? c.days : "30") + "<"),
                  std::string::npos);
        // The system record holds what was sent.
        EXPECT_EQ(qv_system_config_get_db_maintenance_time(app->m_pSystemConfig), c.maintenance >= 0 ? c.maintenance : 3);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, DatabaseDialog,
    ::testing::Values(DbCase{"unchanged", nullptr, nullptr, -1, nullptr, false},
                      DbCase{"maintenance", nullptr, nullptr, 7, nullptr, true},
                      DbCase{"days", "60", nullptr, -1, nullptr, true},
                      DbCase{"no day", "0", nullptr, 7, "KTRGU02dd", false},
                      DbCase{"too many days", "3651", nullptr, -1, "Entrez un entier compris entre 1 et 3650.", false},
                      DbCase{"no free space", nullptr, "0", -1, "Entrez un entier compris entre 1 et 100000.", false},
                      DbCase{"too much free space", nullptr, "100001", -1, "Entrez un entier compris entre 1 et 100000.",
                             false},
                      DbCase{"not a number", nullptr, "12x", -1, "Entrez un nombre entier.", false}),
    [](const ::testing::TestParamInfo<DbCase> &info) { return "case" + std::to_string(info.index); });

TEST_F(SystemSetup, DatabaseDialogWaitsForUnsentChangesAndKeepsAnHourItCannotShow) {
    ServerSetup setup;
    setup.version = "5.24";
    setup.options = {"DATABASE"};
    load(setup);
    wait_answers();
    // Unsent changes: the message, no dialog.
    int opened = 0;
    UiScriptedDialogs script([&](CDialog &dialog) {
        ++opened;
        auto *maintenance = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_DB_MAINTENANCE));
        EXPECT_EQ(maintenance->GetCurSel(), -1);
        UiUserType(dialog.GetDlgItem(IDC_DB_DAYS_TO_KEEP), "45");
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    UiUserSelect(&page()->ThresholdCombo(), 1);
    UiUserClick(item(IDC_SYS_DATABASE));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00a9")), 1u);
    qv_config_clear_change_flags(app->GetConfig());

    // An hour outside 0..23 shows no selection and is sent as it was.
    qv_system_config_set_db_maintenance_time(app->m_pSystemConfig, 30);
    UiUserClick(item(IDC_SYS_DATABASE));
    EXPECT_EQ(opened, 1);
    const std::string body = sent("/setDatabaseProperties.xml");
    EXPECT_NE(body.find("<dbMaintenanceTime>30</dbMaintenanceTime>"), std::string::npos) << body;
    EXPECT_NE(body.find("<keepRecordsDays>45</keepRecordsDays>"), std::string::npos);
}

// ---- the DVR administration settings ----

struct DvrCase {
    const char *what;
    const char *host;      // typed, null: as shown
    const char *password;  // typed, null: as shown
    bool ok;               // OK, otherwise Cancel
    bool sent;
};

void PrintTo(const DvrCase &c, std::ostream *out) { *out << c.what; }

class DvrDialog : public SystemSetup, public ::testing::WithParamInterface<DvrCase> {};

// The connection dialog over a copy of the received settings, the name hidden and the password masked; only
// a change is sent, and its success makes the copy the settings and reads them again without a lock.
TEST_P(DvrDialog, SendsWhatChanged) {
    const DvrCase &c = GetParam();
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"DATABASE", "EMBED_HALDEN"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return app->IsAdminInfoReceived() && shown(IDC_SYS_DVR_ADMIN); }));
    wait_answers();
    server.route("/getHaldenAdminInfo.xml", qvtest::Route::streaming());
    calls.clear();
    const std::string receivedPassword = qv_system_config_get_dvr_admin_password(app->m_pSystemConfig);
    const std::string receivedUser = qv_system_config_get_dvr_admin_user(app->m_pSystemConfig);
    bool opened = false, nameShown = true, masked = false;
    CString shownHost, shownPort, shownUser, shownPassword;
    UiScriptedDialogs script([&](CDialog &dialog) {
        opened = true;
        nameShown = (dialog.GetDlgItem(IDC_NET_NAME)->GetStyle() & WS_VISIBLE) != 0;
        masked = (dialog.GetDlgItem(IDC_NET_PASSWORD)->GetStyle() & ES_PASSWORD) != 0;
        dialog.GetDlgItemText(IDC_NET_HOST, shownHost);
        dialog.GetDlgItemText(IDC_NET_PORT, shownPort);
        dialog.GetDlgItemText(IDC_NET_USER, shownUser);
        dialog.GetDlgItemText(IDC_NET_PASSWORD, shownPassword);
        if (c.host != nullptr) UiUserType(dialog.GetDlgItem(IDC_NET_HOST), c.host);
        if (c.password != nullptr) UiUserType(dialog.GetDlgItem(IDC_NET_PASSWORD), c.password);
        dialog.SendMessage(WM_COMMAND, c.ok ? IDOK : IDCANCEL, 0);
    });
    UiUserClick(item(IDC_SYS_DVR_ADMIN));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(nameShown);
    EXPECT_TRUE(masked);
    EXPECT_STREQ(shownHost, "dvr.example.test");
    EXPECT_STREQ(shownPort, "8090");
    EXPECT_EQ(std::string(shownUser.GetString()), receivedUser);
    EXPECT_EQ(std::string(shownPassword.GetString()), receivedPassword);
    EXPECT_EQ(server.requestCount("/setHaldenAdminInfo.xml"), c.sent ? 1u : 0u);
    if (!c.sent) {
        EXPECT_EQ(qv_system_config_get_dvr_admin_password(app->m_pSystemConfig), receivedPassword);
        return;
    }
    const std::string body = sent("/setHaldenAdminInfo.xml");
    if (c.password != nullptr) {
        // Obfuscated on the wire, never logged.
        EXPECT_EQ(body.find(c.password), std::string::npos) << body;
        EXPECT_FALSE(log->contains(c.password));
    }
    if (c.host != nullptr) {
        EXPECT_NE(body.find(std::string("<hostname>") + c.host + "<"), std::string::npos) << body;
    }
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU008b")) == 1; }));
    // The settings and the configuration are read again, the pages not locked; the DVR settings asked
    // again are held back, so the record shows the copy that was sent.
    ASSERT_TRUE(server.waitForStreams("/getHaldenAdminInfo.xml", 1, 5000));
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getVideoConfig.xml") == 1; }));
    EXPECT_EQ(server.requestCount("/getDatabaseProperties.xml"), 1u);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(app->m_pSystemConfig),
                 c.password != nullptr ? c.password : receivedPassword.c_str());
    EXPECT_STREQ(qv_system_config_get_dvr_admin_hostname(app->m_pSystemConfig),
                 c.host != nullptr ? c.host : "dvr.example.test");
    EXPECT_EQ(qv_system_config_get_dvr_admin_port(app->m_pSystemConfig), 8090);
    EXPECT_FALSE(calls.has("system LockPage"));
}

INSTANTIATE_TEST_SUITE_P(
    Values, DvrDialog,
    ::testing::Values(DvrCase{"unchanged", nullptr, nullptr, true, false},
                      DvrCase{"password", nullptr, "N3w-pass!", true, true},
                      DvrCase{"host", "recorder.example.test", nullptr, true, true},
                      DvrCase{"cancel", "recorder.example.test", "N3w-pass!", false, false}),
    [](const ::testing::TestParamInfo<DvrCase> &info) { return "case" + std::to_string(info.index); });

// Unsent changes: the message and no dialog, for both dialogs.
TEST_F(SystemSetup, DialogsWaitForUnsentChanges) {
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"DATABASE", "EMBED_HALDEN"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return app->IsAdminInfoReceived() && shown(IDC_SYS_DVR_ADMIN); }));
    int opened = 0;
    UiScriptedDialogs script([&](CDialog &dialog) {
        ++opened;
        dialog.EndDialog(IDCANCEL);
    });
    UiUserSelect(&page()->ThresholdCombo(), 1);
    boxes->Clear();
    UiUserClick(item(IDC_SYS_DVR_ADMIN));
    UiUserClick(item(IDC_SYS_DATABASE));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00a9")), 2u);
    qv_config_clear_change_flags(app->GetConfig());
    UiUserClick(item(IDC_SYS_DVR_ADMIN));
    EXPECT_EQ(opened, 1);
}

}  // namespace
