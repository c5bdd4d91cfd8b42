// Sending against the test server: the whole configuration or its changes, the keyword body of the
// older servers, the run command after an apply, the validation before a send, the server's refusal
// and the send wait.
#include <gtest/gtest.h>

#include <string>

#include "AppHarness.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChange.h"

namespace {

using apptest::AppTest;
using apptest::command;
using apptest::ServerSetup;

// Fixture that brings the application to a settled state before each send: one load completed, the
// send pages answering success, and the call record, request log and boxes emptied. Counts in the
// tests therefore start at zero and belong to the send under test. A test that needs another
// answer replaces the route after load().
class Send : public AppTest {
protected:
    // A loaded configuration from a server of that version and options, sends answered with success.
    void load(const char *version, std::vector<std::string> options = {}, int streams = 2) {
        ServerSetup setup;
        setup.version = version;
        setup.options = std::move(options);
        setup.streams = streams;
        // The routes must stand before the window opens, because opening it starts the load that
        // wait_loads(1) waits for.
        route_load(setup);
        qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
        for (const char *page : {"/setVideoConfig.xml", "/changeVideoConfig.xml", "/setConfiguration.xml",
                                 "/setControl.xml"})
            server.route(page, ok);
        open_window();
        ASSERT_TRUE(wait_loads(1));
        // Cleared only after the load has finished; otherwise its own requests, such as the one
        // for /getServerInfo.xml, would be counted with those of the reload after a send.
        calls.clear();
        server.clearLog();
        boxes->Clear();
    }
    // Gives the body of the latest request to the page, or an empty string when there was none. An
    // empty string also satisfies a check that some text is absent, so the tests assert the
    // request count before they search the body.
    std::string body_of(const char *page) const {
        auto requests = server.requests(page);
        return requests.empty() ? std::string() : requests.back().body;
    }
};

TEST_F(Send, ApplySendsTheWholeConfigurationThenReloadsAndRuns) {
    load("5.24");
    EXPECT_TRUE(app->m_bSendWholeConfig);
    ASSERT_TRUE(app->ApplySettings());
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_EQ(server.requests("/setVideoConfig.xml")[0].method, "POST");
    EXPECT_NE(body_of("/setVideoConfig.xml").find("<VideoConfig"), std::string::npos);
    // Nothing was edited, so the second camera's name can be in the body only because the whole
    // configuration was sent.
    EXPECT_NE(body_of("/setVideoConfig.xml").find("Camera 2"), std::string::npos);
    EXPECT_EQ(server.requestCount("/changeVideoConfig.xml"), 0u);
    // load() sets up two streams by default, and both count as selected and valid.
    EXPECT_EQ(app->GetNumSelectedChannelsSent(), 2);
    EXPECT_EQ(app->GetNumValidChannelsSent(), 2);

    // After the wait: the reload, then the run command and the upload message.
    ASSERT_TRUE(wait_loads(1));
    // The run command is counted only after this box has been seen, so the check relies on the
    // command going out before the upload message.
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU00b3")) == 1; }));
    ASSERT_EQ(server.requestCount("/setControl.xml"), 1u);
    EXPECT_NE(body_of("/setControl.xml").find("<setRunState>run</setRunState>"), std::string::npos);
    // The log was emptied after the first load, so this single request is the reload's.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u);
    EXPECT_EQ(app->m_nPendingOperation, 0);
    EXPECT_FALSE(app->m_bSending);
}

TEST_F(Send, ChangesOnlyWithSingleChannelStartStop) {
    load("5.24", {"SINGLE_CHANNEL_START_STOP"});
    EXPECT_FALSE(app->m_bSendWholeConfig);
    // Only camera 2 is edited: its new name has to appear in the change set, while the untouched
    // camera 1 has to stay out of it.
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 2, "Porte"), QV_OK);
    ASSERT_TRUE(app->SendConfiguration());
    ASSERT_EQ(server.requestCount("/changeVideoConfig.xml"), 1u);
    const std::string body = body_of("/changeVideoConfig.xml");
    EXPECT_NE(body.find("Porte"), std::string::npos);
    EXPECT_NE(body.find("CHANGE"), std::string::npos);
    EXPECT_EQ(body.find("Camera 1"), std::string::npos);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
    // A send without a run command reloads only.
    ASSERT_TRUE(wait_loads(1));
    // A request that must not come cannot be waited for, so messages are pumped for a while to let
    // a late run command show itself.
    pump_for(100);
    EXPECT_EQ(server.requestCount("/setControl.xml"), 0u);
}

// One server and what it should be sent: version and options go to load(), path is the page that
// must get the single request, and documentVersion is the version attribute expected in its body.
struct TargetCase {
    const char *version;
    std::vector<std::string> options;
    const char *path;
    const char *documentVersion;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TargetCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TargetCase &c, std::ostream *out) { *out << c.version << ' ' << c.path; }

// WithParamInterface adds only the parameter, because Send already brings the test base class.
class SendTargets : public Send, public ::testing::WithParamInterface<TargetCase> {};

// Servers below 5.0 take no change sets: they get the whole configuration in their version.
TEST_P(SendTargets, PathAndDocumentVersion) {
    load(GetParam().version, GetParam().options);
    ASSERT_TRUE(app->SendConfiguration());
    ASSERT_EQ(server.requestCount(GetParam().path), 1u);
    const std::string body = body_of(GetParam().path);
    // The closing quote is part of the search, so the whole version has to match; the
    // version="1.0" of an XML declaration cannot pass for 4.0 or 5.24.
    EXPECT_NE(body.find(std::string("version=\"") + GetParam().documentVersion + "\""), std::string::npos) << body;
}

// The second case shows that the option alone does not bring a change set at 4.0, and the third
// that a 5.30 server gets a document marked 5.24. Test names use the index, target0 to target3,
// since the dots of a version are not allowed in them.
INSTANTIATE_TEST_SUITE_P(Versions, SendTargets,
                         ::testing::Values(TargetCase{"4.0", {}, "/setVideoConfig.xml", "4.0"},
                                           TargetCase{"4.0", {"SINGLE_CHANNEL_START_STOP"}, "/setVideoConfig.xml", "4.0"},
                                           TargetCase{"5.30", {}, "/setVideoConfig.xml", "5.24"},
                                           TargetCase{"5.24", {"SINGLE_CHANNEL_START_STOP"}, "/changeVideoConfig.xml",
                                                      "5.24"}),
                         [](const ::testing::TestParamInfo<TargetCase> &info) { return "target" + std::to_string(info.index); });

TEST_F(Send, KeywordBodyForServersBelowTwo) {
    load("1.0");
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 1, "Gate & <yard>"), QV_OK);
    ASSERT_TRUE(app->SendConfiguration());
    ASSERT_EQ(server.requestCount("/setConfiguration.xml"), 1u);
    const std::string body = body_of("/setConfiguration.xml");
    // With position 0, rfind tests only the start of the body, so 0 means that the body begins
    // with exactly this text.
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<configuration>", 0), 0u);
    EXPECT_NE(body.find("</configuration>\r\n"), std::string::npos);
    EXPECT_NE(body.find("Gate &amp; &lt;yard&gt;"), std::string::npos) << body;
    EXPECT_EQ(body.find("Gate & <yard>"), std::string::npos);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
}

TEST_F(Send, KeywordBodyOverTheLimitIsRefused) {
    load("1.0");
    // Long names on many cameras pass what the server's document may hold.
    std::string name(150, 'n');
    // Cameras 1 and 2 come from the load and are only renamed; 3 to 64 have to be added first. The
    // names alone then take 64 x 150 = 9600 characters.
    for (int id = 1; id <= 2; ++id) qv_config_set_camera_name(app->GetConfig(), id, name.c_str());
    for (int id = 3; id <= 64; ++id) {
        qv_config_add_video_source(app->GetConfig(), id, 31, id);
        qv_config_set_camera_name(app->GetConfig(), id, name.c_str());
    }
    EXPECT_FALSE(app->SendConfiguration());
    EXPECT_EQ(server.requestCount("/setConfiguration.xml"), 0u);
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU00a5")), 1u);
    EXPECT_TRUE(log->contains("Configuration too large"));
}

// 64 selected channels make a selection line that a server below 2.0 cannot read: the configuration is
// refused before anything is sent, and one box says why.
TEST_F(Send, SixtyFourChannelsForAServerBelowTwoAreRefusedWithOneBox) {
    load("1.0");
    // The two loaded cameras and the 62 added here make the 64 that the box has to name.
    for (int id = 3; id <= 64; ++id) apptest::add_camera(app->GetConfig(), id);
    EXPECT_FALSE(app->ApplySettings());
    for (const char *page : {"/setConfiguration.xml", "/setVideoConfig.xml", "/setControl.xml"})
        EXPECT_EQ(server.requestCount(page), 0u) << page;
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind(catalogue_prefix("KTRGU00a8"), 0), 0u) << box_texts()[0];
    EXPECT_NE(box_texts()[0].find(" 64 "), std::string::npos) << box_texts()[0];
    EXPECT_FALSE(app->m_bSending);
    EXPECT_TRUE(log->contains("Configuration line SelectedInputs is too long"));
}

// Another line the older format cannot carry names its value in the box; nothing is sent.
TEST_F(Send, KeywordValueTheFormatCannotCarryIsNamed) {
    load("1.0");
    // The apostrophes are what the format cannot carry: the ampersand and angle brackets of the
    // earlier keyword test go through escaped.
    ASSERT_EQ(qv_config_set_camera_name(app->GetConfig(), 2, "O'Brien's gate"), QV_OK);
    EXPECT_FALSE(app->SendConfiguration());
    EXPECT_EQ(server.requestCount("/setConfiguration.xml"), 0u);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0].rfind(catalogue_prefix("KTRGU00b0"), 0), 0u) << box_texts()[0];
    EXPECT_NE(box_texts()[0].find("CameraName"), std::string::npos) << box_texts()[0];
}

TEST_F(Send, ValidationRefusesTheSend) {
    load("5.24");
    // The video page refuses.
    apptest::RecordingBase *video = apptest::recording(main->GetPage(QV_PAGE_VIDEO_SETUP));
    ASSERT_NE(video, nullptr);
    // Makes the page's validation fail whatever the page holds. It is lifted before the second
    // apply, which would otherwise be refused for the same reason and prove nothing about the
    // selection.
    video->force("ValidatePage", false);
    EXPECT_FALSE(app->ApplySettings());
    video->unforce("ValidatePage");
    // No channel selected: the whole configuration needs every selected channel complete.
    qv_config_clear_selected(app->GetConfig());
    EXPECT_FALSE(app->ApplySettings());
    pump_for(50);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
    // One box in total for the two refused applies.
    EXPECT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(app->m_nPendingOperation, 0);
}

TEST_F(Send, ServerRefusalInA200Reply) {
    load("5.24");
    // Replaces the success answer set by load(). The HTTP status stays 200 and only the command
    // status, 12, tells of the refusal, so the application has to read the reply's body to notice
    // it.
    server.route("/setVideoConfig.xml", qvtest::HttpReply::commandStatus(200, "OK", 12, "Refused: bad channel", ""));
    ASSERT_TRUE(app->ApplySettings());
    ASSERT_TRUE(pump_until([&] { return boxes_with("Refused: bad channel") == 1; }));
    // Leaves time for a reload or run command to appear, so that the zero counts below mean
    // something.
    pump_for(300);
    EXPECT_NE(main->GetStatusText(0).GetString(), catalogue("KTRGU0084"));
    EXPECT_EQ(main->GetStatusText(0).GetString(), catalogue("KTRGU0082"));
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 0u);
    EXPECT_EQ(server.requestCount("/setControl.xml"), 0u);
    EXPECT_FALSE(app->m_bSending);
    // The call record was emptied after the load, so this release belongs to the refused send: the
    // pages must not stay held when no reload follows.
    EXPECT_TRUE(calls.has("video ReleasePage"));
}

TEST_F(Send, WaitThatRunsOutIsLogged) {
    load("5.24");
    qvtest::Route silent = qvtest::Route::reply(qvtest::HttpReply::xml(""));
    silent.fault = qvtest::Fault::NeverAnswer;
    server.route("/setVideoConfig.xml", silent);
    // Short limits keep the test quick, and the 300 ms reappear in the log line.
    app->SetWaitLimits(300, 300);
    // The result is true although no answer came, so it does not tell that the server accepted the
    // configuration. The log is read without pumping, which means the wait has to end inside this
    // call.
    ASSERT_TRUE(app->SendConfiguration());
    EXPECT_TRUE(log->contains("No answer to the configuration sent to 127.0.0.1 within 300 ms"));
}

TEST_F(Send, RunStateCommands) {
    load("5.24");
    EXPECT_TRUE(app->StopProcessing());
    EXPECT_TRUE(app->PauseProcessing());
    auto bodies = server.requests("/setControl.xml");
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_NE(bodies[0].body.find("<setRunState>stop</setRunState>"), std::string::npos);
    EXPECT_NE(bodies[1].body.find("<setRunState>pause</setRunState>"), std::string::npos);
    // One release for each of the two commands; they arrive through the message loop, so they have
    // to be pumped for.
    ASSERT_TRUE(pump_until([&] { return calls.count(command("main", ID_RELEASE_SETTINGS)) == 2; }));

    // An unknown command asks nothing.
    EXPECT_FALSE(app->SendRunStateCommand(7));
    EXPECT_TRUE(log->contains("Internal error: Invalid command for control.xml: code=7"));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU0070")), 1u);
    // Still the two requests of stop and pause: the unknown code was turned down before a request
    // was made.
    EXPECT_EQ(server.requestCount("/setControl.xml"), 2u);
}

// The upload message counts the channels the apply found valid.
TEST_F(Send, UploadMessageNamesTheIncompleteChannels) {
    load("5.24");
    // The counts are set by hand so that the message can be tested without an apply. Of 5 selected
    // channels 3 are valid, which leaves 5 - 3 = 2 incomplete, and the text has to hold all three
    // numbers.
    app->m_nValidChannelsSent = 3;
    app->m_nSelectedChannelsSent = 5;
    app->ShowUploadResult();
    ASSERT_EQ(box_texts().size(), 1u);
    const std::string text = box_texts()[0];
    EXPECT_NE(text.find("3"), std::string::npos);
    EXPECT_NE(text.find("5"), std::string::npos);
    EXPECT_NE(text.find("2"), std::string::npos);
    // A percent sign left in the text would mean that a placeholder was not filled in.
    EXPECT_EQ(text.find("%"), std::string::npos);
}

}  // namespace
