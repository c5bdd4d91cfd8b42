// Connecting and the load chain against the test server: which requests each server version and
// option set gets, which tabs it shows, the permission answer, refreshes during a load and the
// failures that end a load.
#include <gtest/gtest.h>

#include <algorithm>

#include "AppHarness.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"

namespace {

using apptest::AppTest;
using apptest::command;
using apptest::ServerSetup;

// Connects the application to a test server and judges the load from three sides: the requests the
// server counted, the commands recorded in calls, and the application's own state. Usually
// route_load installs the answers for a ServerSetup, open_window() opens the window and connects,
// and wait_loads holds the test until a load has ended. Tests that call open_window(false) start
// or imitate the connection themselves. A route set after route_load replaces one answer, to slow
// or break that step. Where a load must fail, the tests wait for its visible effects, such as the
// release of a page, instead of a finished load.
struct VersionCase {
    const char *name;
    const char *version;
    // Goes unchanged into ServerSetup::options. The counts that follow are exact, so 0 means that
    // the request must not be made at all.
    std::vector<std::string> options;
    // Requests made by one load.
    int database;
    // Expected only in v5_10_dvr, the one row whose options hold EMBED_HALDEN.
    int dvr;
    // Each row expects either this request or the full configuration, not both: v1_0 asks for
    // /getConfiguration.xml, the rows from 2.0 on for /getVideoConfig.xml.
    int videoConfig;
    int fullConfiguration;
    int productInfo;
    // The ZONE_MAP option is not enough by itself: v3_5_maps expects 0 requests and v4_0_maps
    // expects 1.
    int mapList;
    // Tabs shown.
    bool calibration;
    // Shown from 5.1 on. The calibration tab starts there too, but at 5.20 it also depends on
    // MULTIVIEW: v5_20 shows groups only, v5_20_multiview shows both.
    bool groups;
};

// Lets googletest print a failing parameter by its case name; without it the struct would appear
// as a dump of bytes.
std::ostream &operator<<(std::ostream &out, const VersionCase &c) { return out << c.name; }

class VersionMatrix : public AppTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(VersionMatrix, RequestsAndTabs) {
    const VersionCase &c = GetParam();
    ServerSetup setup;
    setup.version = c.version;
    setup.options = c.options;
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1)) << "no load";
    // Keeps messages and answers flowing a little longer, so that a surplus request sent after the
    // load is counted as well.
    pump_for(100);

    EXPECT_EQ(server.requestCount("/userPermissions.xml"), 1u);
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u);
    EXPECT_EQ(server.requestCount("/getSupportedZones.xml"), 1u);
    EXPECT_EQ(server.requestCount("/getSupportedEvents.xml"), 1u);
    EXPECT_EQ(server.requestCount("/getDatabaseProperties.xml"), static_cast<size_t>(c.database));
    EXPECT_EQ(server.requestCount("/getHaldenAdminInfo.xml"), static_cast<size_t>(c.dvr));
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), static_cast<size_t>(c.videoConfig));
    EXPECT_EQ(server.requestCount("/getConfiguration.xml"), static_cast<size_t>(c.fullConfiguration));
    EXPECT_EQ(server.requestCount("/getProductInfo.xml"), static_cast<size_t>(c.productInfo));
    EXPECT_EQ(server.requestCount("/getMapList.xml"), static_cast<size_t>(c.mapList));
    // One picture for each of the two cameras that the default setup configures.
    EXPECT_EQ(server.requestCount("/getImage.xml"), 2u);
    // The query is the same for all rows and does not follow the server's version. Where a row
    // expects no such request the loop has nothing to check; the counts above cover that.
    for (const auto &request : server.requests("/getVideoConfig.xml")) EXPECT_EQ(request.query, "version=5.24");
    for (const auto &request : server.requests("/getConfiguration.xml")) EXPECT_EQ(request.query, "version=5.24");

    // Both cameras of the configuration arrived.
    EXPECT_EQ(qv_config_get_num_videostream(app->GetConfig()), 2);
    EXPECT_STREQ(qv_config_get_camera_name(app->GetConfig(), 2), "Camera 2");

    EXPECT_EQ(main->IsTabShown(QV_PAGE_CALIBRATION), c.calibration);
    EXPECT_EQ(main->IsTabShown(QV_PAGE_CAMERA_GROUPS), c.groups);
    EXPECT_TRUE(main->IsTabShown(QV_PAGE_VIDEO_SETUP));
    // Three tabs are there in every row. v5_20 adds only the groups and expects 4, v5_20_multiview
    // adds both and expects 5.
    EXPECT_EQ(main->GetTabTexts().size(), 3u + (c.calibration ? 1 : 0) + (c.groups ? 1 : 0));
    bool tamper = std::find(c.options.begin(), c.options.end(), "CSD") != c.options.end();
    // Only the later of the two commands counts, so a switch that was corrected during the load
    // does no harm. The CSD option decides which one it must be.
    EXPECT_EQ(calls.last_of({command("scene", ID_SHOW_TAMPER_TAB), command("scene", ID_HIDE_TAMPER_TAB)}),
              command("scene", tamper ? ID_SHOW_TAMPER_TAB : ID_HIDE_TAMPER_TAB));
    EXPECT_TRUE(calls.has(command("scene", ID_HIDE_PERFORMANCE_TAB)));
    EXPECT_TRUE(calls.has(command("video", ID_SERVER_INFO_RECEIVED)));
    EXPECT_FALSE(app->m_bLoading);
    EXPECT_TRUE(app->IsConnected());
}

// The rows stand on both sides of each change: 5.0 and 5.1 for the tabs, 5.10 and 5.20 for the
// product information, 3.5 and 4.0 for the maps. The case name becomes part of the test name, so
// it must be unique and keep to letters, digits and underscores: v5_10, not v5.10.
INSTANTIATE_TEST_SUITE_P(
    Servers, VersionMatrix,
    ::testing::Values(VersionCase{"v1_0", "1.0", {}, 0, 0, 0, 1, 0, 0, false, false},
                      VersionCase{"v2_0", "2.0", {}, 0, 0, 1, 0, 0, 0, false, false},
                      VersionCase{"v3_5_maps", "3.5", {"ZONE_MAP"}, 0, 0, 1, 0, 0, 0, false, false},
                      VersionCase{"v4_0_maps", "4.0", {"ZONE_MAP"}, 1, 0, 1, 0, 0, 1, false, false},
                      VersionCase{"v4_12", "4.12", {}, 0, 0, 1, 0, 0, 0, false, false},
                      VersionCase{"v4_12_database", "4.12", {"DATABASE"}, 1, 0, 1, 0, 0, 0, false, false},
                      VersionCase{"v5_0", "5.0", {}, 0, 0, 1, 0, 0, 0, false, false},
                      VersionCase{"v5_1", "5.1", {}, 0, 0, 1, 0, 0, 0, true, true},
                      VersionCase{"v5_10", "5.10", {}, 0, 0, 1, 0, 0, 0, true, true},
                      VersionCase{"v5_10_multiview", "5.10", {"MULTIVIEW"}, 0, 0, 1, 0, 0, 0, true, true},
                      VersionCase{"v5_10_dvr", "5.10", {"EMBED_HALDEN", "DATABASE"}, 1, 1, 1, 0, 0, 0, true, true},
                      VersionCase{"v5_20", "5.20", {}, 0, 0, 1, 0, 1, 0, false, true},
                      VersionCase{"v5_20_multiview", "5.20", {"MULTIVIEW", "CSD"}, 0, 0, 1, 0, 1, 0, true, true}),
    [](const ::testing::TestParamInfo<VersionCase> &info) { return std::string(info.param.name); });

class LoadChain : public AppTest {};

TEST_F(LoadChain, NoAuthorizationWithoutUserName) {
    route_load(ServerSetup{});
    open_window(false);
    app->m_strUser.Empty();
    // Set on purpose: a password without a user name must not bring out the header either.
    app->m_strPassword = "ignored";
    ASSERT_TRUE(app->ConnectToServer());
    ASSERT_TRUE(wait_loads(1));
    // Makes sure that the loop below has requests to look at, as it would pass on an empty list.
    ASSERT_GT(server.requests().size(), 5u);
    for (const auto &request : server.requests()) EXPECT_FALSE(request.hasHeader("Authorization")) << request.target;
}

TEST_F(LoadChain, ServerInformationFillsTheDatabaseAndDvrSettings) {
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"EMBED_HALDEN", "DATABASE"};
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    // The administration information has a flag of its own, so it is waited for separately and not
    // taken as received once the load has ended.
    ASSERT_TRUE(pump_until([&] { return app->m_bAdminInfoReceived.load(); }));
    EXPECT_TRUE(calls.has(command("video", ID_SERVER_INFO_RECEIVED)));
    EXPECT_TRUE(app->IsServerEmbedded());
}

struct PermissionCase {
    std::vector<std::string> permissions;
    bool admitted;
};

// Found by googletest through the argument's type. The case without permissions prints nothing.
void PrintTo(const PermissionCase &c, std::ostream *out) {
    for (const std::string &p : c.permissions) *out << p << ' ';
}

class Permissions : public AppTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(Permissions, ReadOrWriteAdmits) {
    ServerSetup setup;
    setup.permissions = GetParam().permissions;
    route_load(setup);
    open_window();
    // Only admitted cases go on to read permissions[0], so each of them must list at least one
    // permission; the empty list belongs to the refused side.
    if (GetParam().admitted) {
        ASSERT_TRUE(wait_loads(1));
        EXPECT_TRUE(app->IsConnected());
        EXPECT_FALSE(app->m_bPermissionRefused);
        // The send button follows the right to write.
        bool write = GetParam().permissions[0] == "WRITE_CONFIG";
        EXPECT_EQ(app->CanWriteConfiguration(), write);
        // Makes the page bring its controls up to date now, before the state of the button is
        // read.
        main->SendMessage(WM_KICKIDLE, 0, 0);
        EXPECT_EQ(main->GetPage(QV_PAGE_VIDEO_SETUP)->GetDlgItem(1075)->IsWindowEnabled() != FALSE, write);
        return;
    }
    // The refusal has two effects, the client going away and the box. Waiting for both together
    // leaves their order open.
    ASSERT_TRUE(pump_until([&] { return app->m_pClient.load() == nullptr && boxes_with(catalogue("KTRSE0002")) > 0; }));
    EXPECT_TRUE(app->m_bPermissionRefused);
    // Shows that the chain ended at the permission answer, before its next request.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 0u);
    EXPECT_FALSE(app->IsConnected());
}

INSTANTIATE_TEST_SUITE_P(Cases, Permissions,
                         ::testing::Values(PermissionCase{{"READ_CONFIG"}, true}, PermissionCase{{"WRITE_CONFIG"}, true},
                                           PermissionCase{{"LIVE_VIEW", "SEARCH"}, false},
                                           PermissionCase{{}, false}),
                         [](const ::testing::TestParamInfo<PermissionCase> &info) {
                             // The name is built from the outcome and the permissions: LIVE_VIEW
                             // and SEARCH give refused_LIVE_VIEW_SEARCH, and the empty list gives
                             // plain refused.
                             std::string name = info.param.admitted ? "admitted" : "refused";
                             for (const std::string &p : info.param.permissions) name += "_" + p;
                             return name;
                         });

TEST_F(LoadChain, ClosedPortDisconnectsAndReleases) {
    route_load(ServerSetup{});
    // Must come before open_window(), which connects at once.
    server.refuseConnections(true);
    open_window();
    ASSERT_TRUE(pump_until([&] { return app->m_pClient.load() == nullptr && calls.has("video ReleasePage"); }));
    EXPECT_TRUE(calls.has(command("main", ID_DISCONNECT)));
    EXPECT_FALSE(app->IsConnected());
    EXPECT_EQ(main->GetStatusText(1).GetString(), catalogue("KTRGU0080"));
    // A server that cannot be reached must not be reported with the box of a refused user.
    EXPECT_EQ(boxes_with(catalogue("KTRSE0002")), 0u);
}

// Four cameras: the picture batch releases the pages twice, and still only one more load follows.
TEST_F(LoadChain, RefreshesDuringALoadGiveOneMoreLoad) {
    ServerSetup setup;
    setup.streams = 4;
    route_load(setup);
    qvtest::Route slow = qvtest::Route::reply(qvtest::HttpReply::xml(apptest::config_xml(4, false)));
    // Holds the first load open long enough for the three refresh calls to fall into it.
    slow.delayMs = 400;
    server.route("/getVideoConfig.xml", slow);
    open_window();
    ASSERT_TRUE(pump_until([&] { return app->m_bLoading.load(); }));
    // False means that no load was started by this call. The three calls together leave a single
    // deferred refresh.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(app->RefreshConfiguration());
    EXPECT_TRUE(log->contains("Configuration load in process. Will refresh after load completes."));
    ASSERT_TRUE(wait_loads(2));
    // Twice the delay of the slow route, so a third load, were there one, would have time to show
    // up in the counts.
    pump_for(800);
    EXPECT_EQ(loads(), 2);
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 2u);
    EXPECT_FALSE(app->m_bRefreshDeferred);
}

TEST_F(LoadChain, ReleasedTwiceTheDeferredRefreshRunsOnce) {
    open_window(false);
    // No server takes part: the two flags imitate a load in progress with a refresh waiting. The
    // first release has to use up the waiting refresh, so that the second finds none.
    app->m_bLoading = true;
    app->m_bRefreshDeferred = true;
    app->ReleaseSettings();
    app->ReleaseSettings();
    pump_for(100);
    EXPECT_EQ(calls.count(command("main", ID_FORCE_REFRESH_CONFIGURATION)), 1u);
    // One line for the load, however many releases: this one never reached the pages.
    size_t loaded = 0, failed = 0;
    for (const std::string &line : log->lines()) {
        // The comparison yields 0 or 1, so each sum is the number of lines that hold the text.
        loaded += line.find("Configuration loaded from server") != std::string::npos;
        failed += line.find("Configuration load from 127.0.0.1 failed") != std::string::npos;
    }
    EXPECT_EQ(loaded, 0u);
    EXPECT_EQ(failed, 1u);
}

TEST_F(LoadChain, ConfigurationWithoutStreamsAsksNoPictures) {
    ServerSetup setup;
    setup.streams = 0;
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    pump_for(100);
    EXPECT_EQ(server.requestCount("/getImage.xml"), 0u);
    EXPECT_TRUE(calls.has("scene ReleasePage"));
}

TEST_F(LoadChain, UnparsableConfigurationKeepsTheRecordAndUnlocks) {
    route_load(ServerSetup{});
    open_window();
    ASSERT_TRUE(wait_loads(1));
    // Kept to compare the pointer later: the same record must still be in place, whatever it then
    // contains.
    _qv_config *loaded = app->GetConfig();
    // The root element is never closed, so the text is not well-formed XML.
    server.route("/getVideoConfig.xml", qvtest::HttpReply::xml("<?xml version=\"1.0\"?><VideoConfig version=\"5.24\">"));
    // Drops what the first load recorded; otherwise its ReleasePage and LoadPage would satisfy or
    // spoil the checks below.
    calls.clear();
    ASSERT_TRUE(app->RefreshConfiguration());
    ASSERT_TRUE(pump_until([&] { return !app->m_bLoading.load() && calls.has("video ReleasePage"); }));
    pump_for(200);
    EXPECT_EQ(boxes_with(catalogue("KTRGU0095")), 1u);
    // The unreadable answer replaced nothing: the record is the one the refresh's full reset of the
    // video page emptied (the real page runs inside the recording double).
    EXPECT_EQ(app->GetConfig(), loaded);
    EXPECT_TRUE(calls.has("video ResetPage"));
    EXPECT_EQ(qv_config_get_num_videostream(app->GetConfig()), 0);
    EXPECT_FALSE(calls.has("video LoadPage"));

    // The next refresh loads again.
    server.route("/getVideoConfig.xml", qvtest::HttpReply::xml(apptest::config_xml(3, false)));
    ASSERT_TRUE(app->RefreshConfiguration());
    ASSERT_TRUE(wait_loads(1));
    // Three differs both from the two cameras of the first load and from the emptied record's 0,
    // so the number can only come from the new answer.
    EXPECT_EQ(qv_config_get_num_videostream(app->GetConfig()), 3);
}

TEST_F(LoadChain, InvalidZonesStopTheChain) {
    route_load(ServerSetup{});
    // Well-formed but empty, so it is the missing content that gets refused and not the XML
    // syntax.
    server.route("/getSupportedZones.xml", qvtest::HttpReply::xml("<?xml version=\"1.0\"?><supportedZones/>"));
    open_window();
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU0099")) > 0; }));
    ASSERT_TRUE(pump_until([&] { return calls.has("video ReleasePage"); }));
    // Gives the later steps time to send a request, so that the zero counts below mean something.
    pump_for(200);
    EXPECT_EQ(server.requestCount("/getSupportedEvents.xml"), 0u);
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), 0u);
    EXPECT_EQ(boxes_with(catalogue("KTRGU0099")), 1u);
    EXPECT_FALSE(app->m_bLoading);
}

TEST_F(LoadChain, TamperSwitchesFromTheCameraTamperedEvent) {
    ServerSetup setup;
    setup.version = "5.10";
    setup.tamperEvent = true;
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    // Camera 1 carries the one event, which turns on blur and scene change detection but not blind
    // detection. Camera 2 has none, and 99 names no camera at all; both answer false.
    EXPECT_EQ(qv_config_get_num_events(app->GetConfig(), 1), 1);
    EXPECT_TRUE(app->IsTamperEnabled(1));
    EXPECT_TRUE(app->IsBlurDetectEnabled(1));
    EXPECT_FALSE(app->IsBlindDetectEnabled(1));
    EXPECT_TRUE(app->IsSceneChangeDetectEnabled(1));
    EXPECT_FALSE(app->IsTamperEnabled(2));
    EXPECT_FALSE(app->IsTamperEnabled(99));
}

// Channels that are not selected still get their element, without asking the record about a channel
// that no index names.
TEST_F(LoadChain, TamperSwitchesOfUnselectedChannelsLogNothing) {
    ServerSetup setup;
    setup.streams = 3;
    // Deselects channel 2 of three in the configuration that the server hands out.
    setup.shape = [](_qv_config *config) { qv_config_set_selected_input(config, 2, 0); };
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    EXPECT_EQ(app->m_tamperMap.size(), 3u);
    EXPECT_FALSE(app->IsTamperEnabled(3));
    EXPECT_FALSE(log->contains("qv_config_exists_camera_tampered_events"));
}

TEST_F(LoadChain, HttpErrorOfAStepIsShownAndReleases) {
    route_load(ServerSetup{});
    // Of the two texts in the answer, the box must show the last one, "Events broken".
    server.route("/getSupportedEvents.xml", qvtest::HttpReply::commandStatus(500, "Internal", 7, "events failed", "Events broken"));
    open_window();
    ASSERT_TRUE(pump_until([&] { return calls.has("video ReleasePage") && !box_texts().empty(); }));
    EXPECT_EQ(boxes_with("Events broken"), 1u);
    EXPECT_EQ(main->GetStatusText(0).GetString(), catalogue("KTRGU0082"));
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), 0u);
}

}  // namespace
