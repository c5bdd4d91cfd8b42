// The status stream, still pictures and the tamper picture stream against the test server, and the
// shut-down with requests in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "config/Config.h"
#include "config/ConfigGroup.h"
#include "scene/SceneInternal.h"

namespace {

using apptest::AppTest;
using apptest::command;
using apptest::ServerSetup;

// Each test drives the application window against a local test server. The usual path is to
// describe the server in a ServerSetup, register its routes, open the window, wait for the first
// load, then push replies down a stream the server holds open and pump the message loop until the
// effect shows. The status stream and the tamper picture stream use this same path, so one open
// stream means the status stream alone and two mean both. Effects are read from the recorded page
// calls, the message boxes, the log, the status bar and the server's request log.
const std::string kStream = "/streamResults.xml";

// The text goes in unescaped, so callers must pass words without markup characters. For example
// ("Actif", 2) gives an element with statusCode="2" around Actif.
std::string xml_status(const char *text, int code) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<status xmlns=\"http://www.sentrova.com/kelvara\" "
                       "statusCode=\"") +
           std::to_string(code) + "\">" + text + "</status>";
}

class Streams : public AppTest {
protected:
    // The routes must be in place before the window opens, because opening it starts the load.
    // Tests that need a special route do these steps themselves, so that they can add it in
    // between. A failed assertion here leaves this helper only; the calling test is marked failed
    // but goes on.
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

// GoogleTest finds this overload by the argument's type and uses it in failure messages; without
// it the case would be printed as raw bytes.
void PrintTo(const StatusPathCase &c, std::ostream *out) { *out << c.version << ' ' << c.query; }

class StatusStreamPath : public Streams, public ::testing::WithParamInterface<StatusPathCase> {};

TEST_P(StatusStreamPath, FollowsTheServerOptions) {
    ServerSetup setup;
    setup.version = GetParam().version;
    setup.options = GetParam().options;
    load(setup);
    // The end of the load does not show that the status stream is open, so the test waits for the
    // stream itself.
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    auto requests = server.requests(kStream);
    // Exactly one request also rules out a first attempt with another query followed by a
    // reconnection.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].query, GetParam().query);
}

// STREAM_ERR_WARN adds the errors and warnings. The config part appears with
// SINGLE_CHANNEL_START_STOP on 5.24 but not on 4.0, although the last case has the same options.
// The cases are named path0 to path3 because a test name may hold no dot, which rules out the
// version.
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
    // A push needs a stream to go to, so nothing is sent before the server holds one.
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));

    server.push(kStream, qvtest::HttpReply::xml(xml_status("Traitement", 4)));
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Traitement") >= 0; }));
    // Status code 4 counts as processing, whatever the text says.
    EXPECT_TRUE(app->IsServerProcessing());
    // Find gives the position of the text, or -1 when it is missing, so 0 is already a match.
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
    // Marking the page as changed stands in for an edit by the user; this is the one difference
    // from the push that reloaded.
    video->SetChanged(true);
    const std::string warning = catalogue_prefix("KTRGU00a7");
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    ASSERT_TRUE(pump_until([&] { return boxes_with(warning) == 1; }));
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    ASSERT_TRUE(pump_until([&] { return boxes_with(warning) == 2; }));
    // No event tells that a reload did not happen, so a wrong one gets 200 ms to show itself.
    pump_for(200);
    EXPECT_EQ(loads(), 2);
    // The two requests are the first load and the automatic refresh. Counting requests as well as
    // finished loads also catches a reload that has started but not ended.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 2u);
}

TEST_F(Streams, PushedChangeIgnoredWhileSending) {
    ServerSetup setup;
    setup.options = {"STREAM_ERR_WARN", "SINGLE_CHANNEL_START_STOP"};
    load(setup);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    // The flag is set by hand, with no real send running, and stays set through the whole wait so
    // that the push is handled under it.
    app->m_bSending = true;
    server.push(kStream, qvtest::HttpReply::fixture("server/config_change.xml"));
    pump_for(400);
    app->m_bSending = false;
    // The one request is that of the first load.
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
    // The lost connection replaces the code 2 of the status pushed before with -1.
    EXPECT_EQ(app->GetProcessingStatus().m_nStatus, -1);
    // The client reconnects by itself; the same handle carries on.
    ASSERT_TRUE(pump_until([&] { return server.requestCount(kStream) == 2 && server.openStreams(kStream) == 1; }));
    server.push(kStream, qvtest::HttpReply::xml(xml_status("Reprise", 2)));
    ASSERT_TRUE(pump_until([&] { return main->GetStatusText(1).Find("Reprise") >= 0; }));
    // Still two requests: the later status came over the reopened stream, without another
    // reconnection.
    EXPECT_EQ(server.requestCount(kStream), 2u);
}

// With four cameras and four selected channels the pages are released after the third picture.
TEST_F(Streams, PicturesReleaseThePagesBeforeTheLastCamera) {
    ServerSetup setup;
    setup.streams = 4;
    route_load(setup);
    // The route needs a reply to be built, but the fault keeps it from being sent, so camera 4 is
    // asked and stays pending.
    qvtest::Route silent = qvtest::Route::reply(apptest::jpeg_reply());
    silent.fault = qvtest::Fault::NeverAnswer;
    server.route("/getImage.xml?camera=4", silent);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    // Four requests show that the last camera was really asked; its picture is missing because no
    // answer came, not because the request was still to be made.
    ASSERT_TRUE(pump_until([&] { return calls.has("scene ReleasePage") && server.requestCount("/getImage.xml") == 4; }));
    EXPECT_EQ(calls.count("scene StoreInputImage 0") + calls.count("scene StoreInputImage 1") +
                  calls.count("scene StoreInputImage 2"),
              3u);
    EXPECT_FALSE(calls.has("scene StoreInputImage 3"));
    EXPECT_NE(app->GetImage(0), nullptr);
    EXPECT_EQ(qv_image_get_width(app->GetImage(0)), 40);
    EXPECT_EQ(app->m_nMaxImageWidth, 40);
    EXPECT_TRUE(calls.has(command("main", ID_SWITCH_TO_SETTINGS)));
}

struct UndecodableCase {
    // This becomes the GoogleTest case name, so it must be unique and made of letters, digits and
    // underscores.
    const char *name;
    const char *fixture;  // null: bytes below
    const char *bytes;
    const char *logged;   // besides the decode failure
};

void PrintTo(const UndecodableCase &c, std::ostream *out) { *out << c.name; }

class UndecodablePicture : public Streams, public ::testing::WithParamInterface<UndecodableCase> {};

// A picture that does not decode, or that the camera limit refuses, is stored nowhere: the cache keeps
// no half-decoded pixels, the camera is listed as missing, and it counts as answered but not received.
TEST_P(UndecodablePicture, IsStoredNowhereAndListedAsMissing) {
    const UndecodableCase &c = GetParam();
    ServerSetup setup;
    route_load(setup);
    // The xml helper merely wraps the raw bytes here; the content type is replaced next, so that
    // both kinds of reply arrive as a JPEG picture.
    qvtest::HttpReply bad = c.fixture != nullptr ? qvtest::HttpReply::fixture(c.fixture) : qvtest::HttpReply::xml(c.bytes);
    bad.contentType = "image/jpeg";
    // This route is for camera 2 alone; camera 1 keeps its good picture and shows that one failure
    // does not harm its neighbour.
    server.route("/getImage.xml?camera=2", bad);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU009e")) == 1; }));
    EXPECT_NE(box_texts().back().find("\n  Camera 2 (ID 2)"), std::string::npos) << box_texts().back();
    EXPECT_EQ(box_texts().back().find("Camera 1"), std::string::npos);
    ASSERT_NE(app->GetImage(0), nullptr);
    EXPECT_EQ(qv_image_get_width(app->GetImage(0)), 40);
    // Slots count from 0 and cameras from 1, so camera 2 belongs in slot 1.
    EXPECT_EQ(app->GetImage(1), nullptr);
    EXPECT_TRUE(calls.has("scene StoreInputImage 0"));
    EXPECT_FALSE(calls.has("scene StoreInputImage 1"));
    // Both cameras answered, but one picture was usable: 2 answered, 1 received.
    EXPECT_EQ(app->m_nImagesAnswered, 2);
    EXPECT_EQ(app->m_nImagesReceived, 1);
    EXPECT_TRUE(log->contains("Failed to decode the picture of camera 2 of 127.0.0.1"));
    if (c.logged != nullptr) {
        EXPECT_TRUE(log->contains(c.logged)) << c.logged;
    }
}

// The first case expects the general decode failure alone. The second must also give the size as
// its reason, while the third checks just the start of the refusal, so the decoder's own wording
// may vary.
INSTANTIATE_TEST_SUITE_P(
    Pictures, UndecodablePicture,
    ::testing::Values(UndecodableCase{"not_a_jpeg", nullptr, "<html>no picture</html>", nullptr},
                      UndecodableCase{"header_past_the_camera_limit", "jpeg/header_16384_progressive.jpg", nullptr,
                                      "camera picture from camera 2 of 127.0.0.1 refused: image too large"},
                      UndecodableCase{"corrupt_data", "jpeg/corrupt_huffman.jpg", nullptr,
                                      "camera picture from camera 2 of 127.0.0.1 refused"}),
    [](const ::testing::TestParamInfo<UndecodableCase> &info) { return std::string(info.param.name); });

// The cache takes the decoded pixels as they are (no copy); the record given back holds what the slot
// held, and a picture without pixels changes nothing.
TEST_F(Streams, ThePageKeepsTheDecodedPixelsWithoutACopy) {
    load(ServerSetup{});
    CSettingDlg *scene = app->m_pSettingDlg;
    ASSERT_NE(scene, nullptr);
    QV_Image *cached = app->GetImage(0);
    ASSERT_NE(cached, nullptr);
    // The address of the pixels is kept, not their content: comparing addresses is what tells a
    // swap from a copy.
    const unsigned char *before = cached->data;

    QV_ImageSize size;
    // The width of 64 differs from the 40 of the cached picture, so the widths also tell which
    // pixels each record holds after the swap.
    qv_image_size_init(&size, 64, 48, 3);
    QV_Image picture;
    ASSERT_EQ(qv_image_init(&picture, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
    const unsigned char *pixels = picture.data;
    ASSERT_TRUE(scene->StoreInputImage(0, &picture));
    EXPECT_EQ(app->GetImage(0), cached) << "the slot's record stays";
    EXPECT_EQ(app->GetImage(0)->data, pixels);
    EXPECT_EQ(qv_image_get_width(app->GetImage(0)), 64);
    EXPECT_EQ(picture.data, before) << "the slot's former pixels come back";
    EXPECT_EQ(qv_image_get_width(&picture), 40);
    // After the swap this record holds the slot's former pixels, so finishing it releases those
    // and leaves the cached ones alone.
    qv_image_finish(&picture);

    QV_Image empty;
    qv_image_init(&empty, nullptr, 0, nullptr, 1);
    EXPECT_FALSE(scene->StoreInputImage(0, &empty));
    EXPECT_FALSE(scene->StoreInputImage(QV_SETTING_MAX_CAMERAS, &empty));
    // The same address as after the swap shows that the refused calls left the slot as it was.
    EXPECT_EQ(app->GetImage(0)->data, pixels);
    qv_image_finish(&empty);
}

// The counters are atomic because the release observer runs on a worker while the test reads them
// on the GUI thread.
std::atomic<int> s_releasedPictures{0};
std::atomic<int> s_releasedOnGuiThread{0};

// The first counter adds up pictures, the second counts calls; a single call on the GUI thread is
// enough to fail the test.
void note_release(int count) {
    s_releasedPictures += count;
    if (UiIsGuiThread()) ++s_releasedOnGuiThread;
}

// A reload (and a disconnection) empties the cache at once; the pictures are freed on a worker.
TEST_F(Streams, ReloadFreesThePicturesOffTheGuiThread) {
    load(ServerSetup{});
    ASSERT_NE(app->GetImage(1), nullptr);
    // The counters live as long as the program, so they are cleared before the observer is set,
    // for instance when the test is repeated in one run.
    s_releasedPictures = 0;
    s_releasedOnGuiThread = 0;
    qv_scene_set_picture_release_observer(note_release);
    ASSERT_TRUE(app->RefreshConfiguration());
    ASSERT_TRUE(wait_loads(2));
    // The two releases are the pictures of the first load. Waiting for the new picture in slot 1
    // as well makes sure that the second load has filled the cache before the disconnection
    // empties it.
    ASSERT_TRUE(pump_until([&] { return app->GetImage(1) != nullptr && s_releasedPictures == 2; }));
    app->Disconnect();
    // There is no pumping between the disconnection and these checks, so the slots must be empty
    // when the call returns.
    EXPECT_EQ(app->GetImage(0), nullptr);
    EXPECT_EQ(app->GetImage(1), nullptr);
    // The total goes from 2 to 4 with the two pictures of the second load.
    ASSERT_TRUE(pump_until([&] { return s_releasedPictures == 4; }));
    qv_scene_set_picture_release_observer(nullptr);
    EXPECT_EQ(s_releasedOnGuiThread, 0);
}

// The cameras of a load are asked one per 50 ms from the loop's start: request k never goes before
// k x 50 ms (the arrival of the first is the server's earliest view of the start).
TEST_F(Streams, CamerasAreAskedOnePerFiftyMilliseconds) {
    ServerSetup setup;
    setup.streams = 8;
    load(setup);
    // The wait is for requests and not for stored pictures, since their arrival times are what is
    // measured.
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getImage.xml") == 8; }));
    std::vector<qvtest::LoggedRequest> requests = server.requests("/getImage.xml");
    // Each request is compared with the first, not with the one before, so delays do not add up.
    // For k = 3 the gap must be at least 3 x 50 - 40 = 110 ms; the 40 ms allow for a first request
    // that arrived late, which shortens the gaps measured from it.
    for (size_t k = 1; k < requests.size(); ++k)
        EXPECT_GE(requests[k].atMs - requests[0].atMs, static_cast<int64_t>(k) * 50 - 40) << "camera " << k + 1;
    EXPECT_EQ(requests.back().query, "camera=8");
}

TEST_F(Streams, MissingPictureIsListedWithoutAnErrorBox) {
    ServerSetup setup;
    setup.streams = 2;
    route_load(setup);
    server.route("/getImage.xml?camera=2", qvtest::HttpReply::commandStatus(404, "Not Found", 404, "no picture", ""));
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU009e")) == 1; }));
    // An additional error box would come after the list, so it gets 100 ms to appear before the
    // boxes are counted.
    pump_for(100);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_NE(box_texts()[0].find("\n  Camera 2 (ID 2)"), std::string::npos) << box_texts()[0];
    EXPECT_EQ(box_texts()[0].find("Camera 1"), std::string::npos);
    EXPECT_NE(main->GetStatusText(0).GetString(), catalogue("KTRGU0082"));
}

TEST_F(Streams, SingleAndGroupPictures) {
    load(ServerSetup{});
    // The load has already recorded a StoreInputImage for slot 1; without clearing, that old entry
    // would satisfy the check below.
    calls.clear();
    ASSERT_TRUE(app->GetRemoteChannelImage(1));
    ASSERT_TRUE(pump_until([&] { return calls.has(command("scene", ID_IMAGE_UPDATE_COMPLETE)); }));
    // The index goes back to -1 once no single picture is pending.
    ASSERT_TRUE(pump_until([&] { return app->m_nSingleImageIndex == -1; }));
    EXPECT_TRUE(calls.has("scene StoreInputImage 1"));

    ASSERT_EQ(qv_config_add_group(app->GetConfig(), 1, 1, "", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(app->GetConfig(), 1, 1), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(app->GetConfig(), 1, 2), QV_OK);
    // With the log emptied, the two requests counted below are those of the group's two cameras.
    server.clearLog();
    ASSERT_TRUE(app->GetCameraGroupImages(1));
    // A group's completion is told to the calibration page, whereas the single picture's went to
    // the scene page.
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
    // The second open stream is the tamper stream, next to the status stream on the same path.
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 2; }));
    EXPECT_EQ(server.requests(kStream).back().query, "images=input&camera=3&tamperMeasure&fpsLimit=1");
    EXPECT_TRUE(app->StartTamperImageStream(3));  // the same camera: nothing new
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load(); }));

    server.push(kStream, qvtest::HttpReply::fixture("server/stream_id.xml"));
    // The id taken from this reply is what the later change request must carry, as streamId=42.
    ASSERT_TRUE(pump_until([&] { return app->m_nStreamId == 42; }));
    server.push(kStream, qvtest::HttpReply::fixture("server/tamper_measure.xml"));
    ASSERT_TRUE(pump_until([&] { return calls.has("scene ShowTamperMeasure 3"); }));

    // Connected with a stream id: the same connection is retargeted.
    server.route("/modifyStreamResults.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    ASSERT_TRUE(app->StartTamperImageStream(4));
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/modifyStreamResults.xml") == 1; }));
    // The query is the one a new stream for camera 4 would have, with the stream id added at the
    // end.
    EXPECT_EQ(server.requests("/modifyStreamResults.xml")[0].query,
              "images=input&camera=4&tamperMeasure&fpsLimit=1&streamId=42");
    EXPECT_EQ(app->m_nTamperStreamCamera, 4);
    qvtest::HttpReply picture = qvtest::HttpReply::fixture("server/image_multipart.bin");
    // The boundary must match the separator inside the fixture, or the client could not split the
    // parts.
    picture.contentType = "multipart/mixed; boundary=kelvaraPart";
    server.push(kStream, picture);
    ASSERT_TRUE(pump_until([&] { return calls.has("scene DrawTamperImage 97"); }));
    // The count is still 2, so the change of camera opened no new connection.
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
    // No stream id was pushed in this test, so the client cannot name the connection to change and
    // has to replace it.
    ASSERT_TRUE(app->StartTamperImageStream(5));
    EXPECT_TRUE(log->contains("Disconnecting/reconnecting to change stream"));
    // The three requests are the status stream, camera 3 and camera 5.
    ASSERT_TRUE(pump_until([&] { return server.requestCount(kStream) == 3; }));
    EXPECT_EQ(server.requests(kStream).back().query, "images=input&camera=5&tamperMeasure&fpsLimit=1");
    EXPECT_EQ(server.requestCount("/modifyStreamResults.xml"), 0u);
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load() && app->m_pTamperStream.load() != nullptr; }));
}

// The default setup does not list the CSD option, which the other tamper tests set.
TEST_F(Streams, TamperStreamNeedsTheOption) {
    load(ServerSetup{});
    EXPECT_FALSE(app->StartTamperImageStream(3));
}

// Closing with requests in flight joins them: nothing reaches the pages afterwards.
TEST_F(Streams, ShutDownWithRequestsInFlight) {
    route_load(ServerSetup{});
    qvtest::Route silent = qvtest::Route::reply(qvtest::HttpReply::xml(""));
    // With the configuration never answered the load cannot finish, so the test waits for the
    // request to arrive instead of calling wait_loads.
    silent.fault = qvtest::Fault::NeverAnswer;
    server.route("/getVideoConfig.xml", silent);
    server.route("/getImage.xml", silent);
    open_window();
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getVideoConfig.xml") == 1 && server.openStreams(kStream) == 1; }));
    const auto start = std::chrono::steady_clock::now();
    close_window();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // The server never answers these requests, so a close that returns within the limit cannot
    // have waited for their replies.
    EXPECT_LT(took.count(), 5000);
    EXPECT_EQ(app->m_pClient.load(), nullptr);
    EXPECT_EQ(app->GetConfig(), nullptr);
    const size_t before = calls.list().size();
    // A late callback gets 300 ms to reach a page; one more recorded call would change the size.
    pump_for(300);
    EXPECT_EQ(calls.list().size(), before);
}

}  // namespace
