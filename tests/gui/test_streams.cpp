// The status stream, still pictures and the tamper picture stream against the test server, and the
// shut-down with requests in flight.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "AppHarness.h"
#include "config/Config.h"
#include "config/ConfigGroup.h"

namespace {

using apptest::AppTest;
using apptest::command;
using apptest::ServerSetup;

const std::string kStream = "/streamResults.xml";

std::string xml_status(const char *text, int code) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status xmlns=\"http://www.sentrova.com/kelvara\" "
                       "statusCode=\"") +
           std::to_string(code) + "\">" + text + "</status>";
}

class Streams : public AppTest {
protected:
    void load(ServerSetup setup) {
        route_load(setup);
        open_window();
        ASSERT_TRUE(wait_loads(1));
    }
};

struct StatusPathCase {
    const char *version;
    std::vector<std::string> options;
    const char *query;
};

void PrintTo(const StatusPathCase &c, std::ostream *out) { *out << c.version << ' ' << c.query; }

class StatusStreamPath : public Streams, public ::testing::WithParamInterface<StatusPathCase> {};

TEST_P(StatusStreamPath, FollowsTheServerOptions) {
    ServerSetup setup;
    setup.version = GetParam().version;
    setup.options = GetParam().options;
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    auto requests = server.requests(kStream);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, GetParam().query);
}

INSTANTIATE_TEST_SUITE_P(
    Options, StatusStreamPath,
    ::testing::Values(StatusPathCase{"5.24", {}, "status"},
                      StatusPathCase{"5.24", {"STREAM_ERR_WARN"}, "status&errors&warnings"},
                      StatusPathCase{"5.24", {"STREAM_ERR_WARN", "SINGLE_CHANNEL_START_STOP"},
                                     "status&errors&warnings&config"},
                      StatusPathCase{"4.0", {"STREAM_ERR_WARN", "SINGLE_CHANNEL_START_STOP"}, "status&errors&warnings"}),
    [](const ::testing::TestParamInfo<StatusPathCase> &info) { return "path" + std::to_string(info.index); });

TEST_F(Streams, StatusErrorsAndPushedConfigurationChanges) {
    ServerSetup setup;
    setup.options = {"STREAM_ERR_WARN", "SINGLE_CHANNEL_START_STOP"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));

    server.push(kStream, qvtest::HttpReply::xml(xml_status("Traitement", 4)));
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Traitement") >= 0; }));
    EXPECT_TRUE(app->IsServerProcessing());
    EXPECT_GE(main->GetStatusText(1).Find("127.0.0.1"), 0);

    server.push(kStream, qvtest::HttpReply::fixture("server/error_params.xml"));
    ASSERT_TRUE(pump_until([&] { return boxes_with("(3) Gate camera") == 1; }));

    // Without local changes a pushed change reloads.
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    ASSERT_TRUE(wait_loads(2));
    EXPECT_TRUE(log->contains("Auto-refreshing changed configuration from 127.0.0.1"));

    // With local changes it warns, each time, and loads nothing.
    auto *video = dynamic_cast<CVideoSetupDlg *>(main->GetPage(QV_PAGE_VIDEO_SETUP));
    ASSERT_NE(video, nullptr);
    video->SetChanged(true);
    const std::string warning = catalogue_prefix("KTRGU00a7");
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    ASSERT_TRUE(pump_until([&] { return boxes_with(warning) == 1; }));
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    ASSERT_TRUE(pump_until([&] { return boxes_with(warning) == 2; }));
    pump_for(200);
    EXPECT_EQ(loads(), 2);
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 2u);
}

TEST_F(Streams, PushedChangeIgnoredWhileSending) {
    ServerSetup setup;
    setup.options = {"STREAM_ERR_WARN", "SINGLE_CHANNEL_START_STOP"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    app->m_bSending = true;
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    pump_for(400);
    app->m_bSending = false;
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u);
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(Streams, StatusStreamSurvivesADroppedConnection) {
    load(ServerSetup{});
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    server.push(kStream, qvtest::HttpReply::xml(xml_status("Actif", 2)));
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Actif") >= 0; }));
    server.dropStreams(kStream);
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find(catalogue("KTRGU00b9").c_str()) >= 0; }));
    EXPECT_EQ(app->GetProcessingStatus().m_nStatus, -1);
    // The client reconnects by itself; the same handle carries on.
    ASSERT_TRUE(pump_until([&] { return server.requestCount(kStream) == 2 && server.openStreams(kStream) == 1; }));
    server.push(kStream, qvtest::HttpReply::xml(xml_status("Reprise", 2)));
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Reprise") >= 0; }));
    EXPECT_EQ(server.requestCount(kStream), 2u);
}

// With four cameras and four selected channels the pages are released after the third picture.
TEST_F(Streams, PicturesReleaseThePagesBeforeTheLastCamera) {
    ServerSetup setup;
    setup.streams = 4;
    route_load(setup);
    qvtest::Route silent = qvtest::Route::reply(apptest::jpeg_reply());
    silent.fault = qvtest::Fault::NeverAnswer;
    server.route("/getImage.xml?camera=4", silent);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return calls.has("scene ReleasePage") && server.requestCount("/getImage.xml") == 4; }));
    EXPECT_EQ(calls.count("scene StoreMultiInputImages 0") + calls.count("scene StoreMultiInputImages 1") +
                  calls.count("scene StoreMultiInputImages 2"),
              3u);
    EXPECT_FALSE(calls.has("scene StoreMultiInputImages 3"));
    EXPECT_NE(app->GetImage(0), nullptr);
    EXPECT_EQ(qv_image_get_width(app->GetImage(0)), 40);
    EXPECT_EQ(app->m_nMaxImageWidth, 40);
    EXPECT_TRUE(calls.has(command("main", ID_SWITCH_TO_SETTINGS)));
}

TEST_F(Streams, MissingPictureIsListedWithoutAnErrorBox) {
    ServerSetup setup;
    setup.streams = 2;
    route_load(setup);
    server.route("/getImage.xml?camera=2", qvtest::HttpReply::commandStatus(404, "Not Found", 404, "no picture", ""));
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU009e")) == 1; }));
    pump_for(100);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_NE(box_texts()[0].find("\n  Camera 2 (ID 2)"), std::string::npos) << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find("Camera 1"), std::string::npos);
    EXPECT_NE(main->GetStatusText(0).GetString(), catalogue("KTRGU0082"));
}

TEST_F(Streams, SingleAndGroupPictures) {
    load(ServerSetup{});
    calls.clear();
    ASSERT_TRUE(app->GetRemoteChannelImage(1));
    ASSERT_TRUE(pump_until([&] { return calls.has(command("scene", ID_IMAGE_UPDATE_COMPLETE)); }));
    ASSERT_TRUE(pump_until([&] { return app->m_nSingleImageIndex == -1; }));
    EXPECT_TRUE(calls.has("scene StoreMultiInputImages 1"));

    ASSERT_EQ(qv_config_add_group(app->GetConfig(), 1, 1, "", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(app->GetConfig(), 1, 1), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(app->GetConfig(), 1, 2), QV_OK);
    server.clearLog();
    ASSERT_TRUE(app->GetCameraGroupImages(1));
    ASSERT_TRUE(pump_until([&] { return calls.has(command("calibration", ID_IMAGE_UPDATE_COMPLETE)); }));
    EXPECT_EQ(server.requestCount("/getImage.xml"), 2u);
    EXPECT_EQ(app->m_nImageGroupId, -1);
    EXPECT_FALSE(app->GetCameraGroupImages(7));  // a group without cameras asks nothing
}

TEST_F(Streams, TamperStreamRetargetedToAnotherCamera) {
    ServerSetup setup;
    setup.options = {"CSD"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    ASSERT_TRUE(app->StartTamperImageStream(3));
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 2; }));
    EXPECT_EQ(server.requests(kStream).back().query, "images=input&camera=3&tamperMeasure&fpsLimit=1");
    EXPECT_TRUE(app->StartTamperImageStream(3));  // the same camera: nothing new
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load(); }));

    server.push(kStream, qvtest::HttpReply::fixture("server/stream_id.xml"));
    ASSERT_TRUE(pump_until([&] { return app->m_nStreamId == 42; }));
    server.push(kStream, qvtest::HttpReply::fixture("server/tamper_measure.xml"));
    ASSERT_TRUE(pump_until([&] { return calls.has("scene ShowTamperMeasure 3"); }));

    // Connected with a stream id: the same connection is retargeted.
    server.route("/modifyStreamResults.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    ASSERT_TRUE(app->StartTamperImageStream(4));
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/modifyStreamResults.xml") == 1; }));
    EXPECT_EQ(server.requests("/modifyStreamResults.xml")[0].query,
              "images=input&camera=4&tamperMeasure&fpsLimit=1&streamId=42");
    EXPECT_EQ(app->m_nTamperStreamCamera, 4);
    qvtest::HttpReply picture = qvtest::HttpReply::fixture("server/image_multipart.bin");
    picture.contentType = "multipart/mixed; boundary=kelvaraPart";
    server.push(kStream, picture);
    ASSERT_TRUE(pump_until([&] { return calls.has("scene DrawTamperImage 97"); }));
    EXPECT_EQ(server.requestCount(kStream), 2u);
}

TEST_F(Streams, TamperStreamWithoutStreamIdIsReopened) {
    ServerSetup setup;
    setup.options = {"CSD"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    ASSERT_TRUE(app->StartTamperImageStream(3));
    // Connected does not mean asked: the server must hold the camera 3 request before it is replaced.
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load() && server.openStreams(kStream) == 2; }));
    ASSERT_TRUE(app->StartTamperImageStream(5));
    EXPECT_TRUE(log->contains("Disconnecting/reconnecting to change stream"));
    ASSERT_TRUE(pump_until([&] { return server.requestCount(kStream) == 3; }));
    EXPECT_EQ(server.requests(kStream).back().query, "images=input&camera=5&tamperMeasure&fpsLimit=1");
    EXPECT_EQ(server.requestCount("/modifyStreamResults.xml"), 0u);
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load() && app->m_pTamperStream.load() != nullptr; }));
}

TEST_F(Streams, TamperStreamNeedsTheOption) {
    load(ServerSetup{});
    EXPECT_FALSE(app->StartTamperImageStream(3));
}

// Closing with requests in flight joins them: nothing reaches the pages afterwards.
TEST_F(Streams, ShutDownWithRequestsInFlight) {
    route_load(ServerSetup{});
    qvtest::Route silent = qvtest::Route::reply(qvtest::HttpReply::xml(""));
    silent.fault = qvtest::Fault::NeverAnswer;
    server.route("/getVideoConfig.xml", silent);
    server.route("/getImage.xml", silent);
    open_window();
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getVideoConfig.xml") == 1 && server.openStreams(kStream) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    close_window();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(took.count(), 5000);
    EXPECT_EQ(app->m_pClient.load(), nullptr);
    EXPECT_EQ(app->GetConfig(), nullptr);
    const size_t before = calls.list().size();
    pump_for(300);
    EXPECT_EQ(calls.list().size(), before);
}

}  // namespace
