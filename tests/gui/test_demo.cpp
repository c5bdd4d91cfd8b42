// The demo server with the application: what the demo folder holds, a whole load with its login,
// pictures and site map, and edits that survive the reload after a send, whole or changes only.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "AppHarness.h"
#include "DemoServer.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFile.h"
#include "config/ConfigGroup.h"
#include "config/ConfigStream.h"
#include "domain/ZoneBase.h"

namespace {

using apptest::AppTest;

std::string demo_folder() { return qvtest::fixture_folder() + "/demo"; }

// Four cameras of different kinds with zones and events, a 4-input board, a group of two with a
// calibrated pair, a zone on the site map.
TEST(DemoFolder, HoldsTheConfigurationItPromises) {
    std::string text = qvtest::read_fixture("demo/video_config.xml");
    _qv_config *config = nullptr;
    ASSERT_EQ(qv_config_init(&config, QV_FALSE, QV_FALSE), QV_OK);
    int message = 0;
    ASSERT_EQ(qv_config_read(text.c_str(), config, QV_FALSE, &message, QV_FALSE), QV_OK);
    EXPECT_EQ(message, 0);
    ASSERT_EQ(qv_config_get_num_videostream(config), 4);
    std::set<int> kinds;
    for (int id = 1; id <= 4; ++id) {
        kinds.insert(qv_config_get_videotype(config, id));
        EXPECT_GT(qv_config_get_num_zones(config, id), 0) << id;
        EXPECT_GT(qv_config_get_num_events(config, id), 0) << id;
    }
    EXPECT_EQ(kinds, (std::set<int>{1, 2, 31, 42}));
    EXPECT_EQ(qv_config_get_group_num_cameras(config, 1), 2);
    int mosaic = qv_config_find_mosaic_channel_id(config, 1, 2, QV_TRUE);
    ASSERT_GE(mosaic, 0);
    EXPECT_GE(qv_config_get_num_calib_points(config, mosaic), QV_CONFIG_MIN_CALIB_POINTS);
    EXPECT_TRUE(qv_config_allow_multiview(config));
    int channel = 0;
    EXPECT_EQ(qv_config_validate(config, &message, &channel, QV_FALSE), 3);
    EXPECT_NE(text.find("<map name=\"site.jpg\">"), std::string::npos);
    qv_config_finish(&config);
    EXPECT_NE(qvtest::read_fixture("demo/server_info.xml").find("<numberInputs>4</numberInputs>"), std::string::npos);
}

class Demo : public AppTest {
protected:
    void connect(qvtest::DemoServer &demo) {
        ASSERT_TRUE(demo.ok()) << demo.error();
        app->m_nPort = demo.port();
        app->m_strUser = "demo";
        app->m_strPassword = "s3cret-demo";
        open_window();
        ASSERT_TRUE(pump_until([&] { return loads() >= 1 && !app->m_bLoading && app->LoadReachedPages(); }, 15000));
        pump_for(300);
    }
};

TEST_F(Demo, LoadsWithItsLoginPicturesAndSiteMap) {
    qvtest::DemoServer demo(demo_folder(), "demo", "s3cret-demo");
    connect(demo);
    qvtest::TestServer &server = demo.server();
    for (const auto &request : server.requests())
        EXPECT_TRUE(request.authError.empty()) << request.target << ": " << request.authError;
    EXPECT_EQ(qv_config_get_num_videostream(app->GetConfig()), 4);
    EXPECT_STREQ(qv_config_get_camera_name(app->GetConfig(), 3), "Quai de chargement");
    // The server's event list names every event the cameras use: none is dropped by the load.
    const int events[] = {3, 2, 1, 1};
    for (int id = 1; id <= 4; ++id) EXPECT_EQ(qv_config_get_num_events(app->GetConfig(), id), events[id - 1]) << id;
    EXPECT_EQ(server.requestCount("/getImage.xml"), 4u);
    EXPECT_EQ(server.requestCount("/getDatabaseProperties.xml"), 1u);
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getMapImage.xml") == 1; }));
    EXPECT_EQ(main->GetTabTexts().size(), 5u);
    // The video setup page lists the four cameras under the kinds the server offers.
    auto *list = static_cast<CListCtrl *>(main->GetPage(QV_PAGE_VIDEO_SETUP)->GetDlgItem(IDC_VIDEO_LIST));
    std::string listed;
    for (int row = 0; row < list->GetItemCount(); ++row) listed += std::string(list->GetItemText(row, 0).GetString()) + "\n";
    for (const char *camera : {"Entrée principale", "Parking visiteurs", "Quai de chargement", "Couloir (enregistrement)"})
        EXPECT_NE(listed.find(camera), std::string::npos) << camera << " not in\n" << listed;
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_SCENE_SETUP);
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Running") >= 0; }));
    EXPECT_TRUE(app->IsServerProcessing());
    EXPECT_TRUE(box_texts().empty()) << box_texts()[0];
    // A wrong password is refused.
    close_window();
    app->m_strPassword = "wrong";
    open_window();
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRSE0002")) == 1; }));
}

// Edits go to the server and come back with the reload: a whole configuration replaces the demo's,
// a changes-only one is merged into it.
TEST_F(Demo, EditsSurviveTheReload) {
    qvtest::DemoServer demo(demo_folder(), "demo", "s3cret-demo");
    connect(demo);
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 2, "Parking du personnel"), QV_OK);
    ASSERT_TRUE(app->SendConfiguration());
    ASSERT_TRUE(wait_loads(2, 15000));
    EXPECT_EQ(demo.server().requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_STREQ(qv_config_get_camera_name(app->GetConfig(), 2), "Parking du personnel");
    EXPECT_EQ(demo.sendsKept(), 1);

    // With single-channel start and stop the next send carries the changes only.
    std::string info = qvtest::read_fixture("demo/server_info.xml");
    info.replace(info.find("<serverOption>ZONE_MAP</serverOption>"), 0,
                 "<serverOption>SINGLE_CHANNEL_START_STOP</serverOption>");
    qvtest::LoadDocuments documents;
    documents.auth = qvtest::Auth::Any;
    demo.server().route("/getServerInfo.xml", qvtest::guarded(documents, qvtest::Route::reply(qvtest::HttpReply::xml(info))));
    app->RefreshConfiguration();
    ASSERT_TRUE(wait_loads(3, 15000));
    ASSERT_FALSE(app->m_bSendWholeConfig);
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 4, "Couloir nord"), QV_OK);
    ASSERT_TRUE(app->SendConfiguration());
    ASSERT_TRUE(wait_loads(4, 15000));
    EXPECT_EQ(demo.server().requestCount("/changeVideoConfig.xml"), 1u);
    EXPECT_EQ(demo.sendsKept(), 2);
    EXPECT_STREQ(qv_config_get_camera_name(app->GetConfig(), 4), "Couloir nord");
    EXPECT_STREQ(qv_config_get_camera_name(app->GetConfig(), 2), "Parking du personnel");
    EXPECT_NE(demo.configuration().find("Couloir nord"), std::string::npos);
    EXPECT_TRUE(box_texts().empty()) << box_texts()[0];
}

}  // namespace
