// What the user sees when the connection goes wrong: status pane 1 after failed connects and lost
// streams, one box per text after an outage, the log line of a load that failed, and the page a load
// ends on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "AppHarness.h"

namespace {

using apptest::AppTest;
using apptest::ServerSetup;

class ConnectionFaults : public AppTest {
protected:
    size_t log_count(const std::string &text) const {
        size_t count = 0;
        for (const std::string &line : log->lines()) count += line.find(text) != std::string::npos;
        return count;
    }
    std::string pane(int index) const { return main->GetStatusText(index).GetString(); }
};

TEST_F(ConnectionFaults, PaneOneSaysNotConnectedAfterEveryFailedConnect) {
    route_load(ServerSetup{});
    open_window(false);
    const std::string notConnected = catalogue("KTRGU0080");
    // The client cannot be made (no port).
    main->SetStatusDirect(1, "x");
    app->m_nPort = 0;
    EXPECT_FALSE(app->ConnectToServer());
    pump_for(30);
    EXPECT_EQ(pane(1), notConnected);
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU00a2")), 1u);
    // Nobody listens: the connection fails.
    app->m_nPort = server.port();
    server.refuseConnections(true);
    main->SetStatusDirect(1, "x");
    EXPECT_TRUE(app->ConnectToServer());
    ASSERT_TRUE(pump_until([&] { return app->m_pClient.load() == nullptr; }));
    pump_for(30);
    EXPECT_EQ(pane(1), notConnected);
    EXPECT_FALSE(app->IsConnected());
    // A disconnection without a client.
    main->SetStatusDirect(1, "x");
    app->Disconnect();
    EXPECT_EQ(pane(1), notConnected);
    server.refuseConnections(false);
}

// A status stream that drops says so on pane 1; a run state that was on its way when the user
// disconnected does not bring "Connected to" back.
TEST_F(ConnectionFaults, LostStatusStreamAndLateRunStates) {
    ServerSetup setup;
    setup.options = {"STREAM_ERR_WARN"};
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(server.waitForStreams("/streamResults.xml", 1, 5000));
    server.push("/streamResults.xml",
                qvtest::HttpReply::xml("<?xml version=\"1.0\"?><status xmlns=\"http://www.sentrova.com/kelvara\" "
                                       "statusCode=\"4\">En cours</status>"));
    ASSERT_TRUE(pump_until([&] { return pane(1).find("En cours") != std::string::npos; }));
    EXPECT_EQ(pane(1).rfind(catalogue_prefix("KTRGU00c6"), 0), 0u);
    server.dropStreams("/streamResults.xml");
    ASSERT_TRUE(pump_until([&] { return pane(1) == "127.0.0.1 : connexion perdue" || pane(1) == "127.0.0.1: connection lost"; }))
        << pane(1);
    EXPECT_FALSE(app->IsServerProcessing());

    app->NetCallbackDone(4);  // late, as a post that arrives after the disconnection
    app->Disconnect();
    std::thread([&] { app->NetCallbackDone(4); }).join();
    pump_for(50);
    EXPECT_EQ(pane(1), catalogue("KTRGU0080"));
}

// After an outage every picture fails with the same text: one box while it waits or shows, every
// failure in the log, the missing-pictures box lists every camera.
TEST_F(ConnectionFaults, FortyFailedPicturesGiveOneBox) {
    constexpr int kCameras = 40;
    ServerSetup setup;
    setup.streams = kCameras;
    route_load(setup);
    // Every picture answers only when all were asked, so that the failures come together.
    std::mutex mutex;
    std::condition_variable arrived;
    int asked = 0;
    server.route("/getImage.xml", qvtest::Route::answering([&](const qvtest::LoggedRequest &) {
                     std::unique_lock<std::mutex> lock(mutex);
                     ++asked;
                     arrived.notify_all();
                     arrived.wait_for(lock, std::chrono::seconds(10), [&] { return asked >= kCameras; });
                     return qvtest::HttpReply::commandStatus(503, "Service Unavailable", 3, "Camera server unreachable",
                                                             "Caméra injoignable");
                 }));
    // The box of the failure holds until every picture was answered.
    std::vector<std::string> shown;
    std::mutex shownLock;
    UiMessageBoxHook previous = UiSetMessageBoxHook([&](const UiMessageBoxCall &call) {
        {
            std::lock_guard<std::mutex> guard(shownLock);
            shown.emplace_back(call.text.GetString());
        }
        if (call.text == "Caméra injoignable")
            UiWaitWhile([&] { return app->m_nImagesAnswered.load() < kCameras; }, 10000, 20);
        return IDOK;
    });
    open_window();
    bool answered = pump_until([&] { return app->m_nImagesAnswered.load() >= kCameras && !app->m_bLoading; }, 20000);
    pump_for(200);
    UiSetMessageBoxHook(previous);
    ASSERT_TRUE(answered);
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> guard(shownLock);
        texts = shown;
    }
    size_t failureBoxes = 0, missingBoxes = 0;
    std::string missing;
    for (const std::string &text : texts) {
        failureBoxes += text == "Caméra injoignable";
        if (text.rfind(catalogue("KTRGU009e"), 0) == 0) {
            ++missingBoxes;
            missing = text;
        }
    }
    EXPECT_EQ(failureBoxes, 1u);
    EXPECT_EQ(missingBoxes, 1u);
    for (int id = 1; id <= kCameras; ++id)
        EXPECT_NE(missing.find("Camera " + std::to_string(id) + " (ID " + std::to_string(id) + ")"), std::string::npos)
            << id;
    // Each of the forty failures is in the log.
    size_t warnings = 0;
    for (const std::string &line : log->lines())
        warnings += line.find("WARNING") != std::string::npos && line.find("Camera server unreachable") != std::string::npos;
    EXPECT_EQ(warnings, static_cast<size_t>(kCameras));
}

TEST_F(ConnectionFaults, AFailedLoadLogsItsFailureNotALoad) {
    route_load(ServerSetup{});
    server.route("/getSupportedZones.xml", qvtest::HttpReply::commandStatus(500, "Internal Server Error", 1, "boom", ""));
    open_window();
    ASSERT_TRUE(pump_until([&] { return log_count("Configuration load from 127.0.0.1 failed") == 1; }));
    EXPECT_EQ(log_count("Configuration loaded from server"), 0u);
    EXPECT_FALSE(app->m_bLoading);
    EXPECT_FALSE(app->LoadReachedPages());

    route_load(ServerSetup{});
    log->clear();
    app->RefreshConfiguration();
    ASSERT_TRUE(wait_loads(1));
    pump_for(100);
    EXPECT_EQ(log_count("Configuration loaded from server"), 1u);
    EXPECT_EQ(log_count("failed"), 0u);
    EXPECT_TRUE(app->LoadReachedPages());
}

// A load with pictures ends on the channel setup page; one without pictures leaves the page shown.
TEST_F(ConnectionFaults, WhereALoadLands) {
    ServerSetup setup;
    setup.streams = 2;
    route_load(setup);
    open_window();
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getImage.xml") == 2 && !app->m_bLoading; }));
    ASSERT_TRUE(pump_until([&] { return main->GetShownKind() == QV_PAGE_SCENE_SETUP; }));
    EXPECT_EQ(static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB))->GetCurSel(), 1);
    EXPECT_EQ(main->GetTabTexts()[1], catalogue("KTRGU005d").c_str());

    close_window();
    ServerSetup empty;
    empty.streams = 0;
    route_load(empty);
    calls.clear();
    open_window();
    ASSERT_TRUE(wait_loads(1));
    pump_for(200);
    EXPECT_EQ(main->GetShownKind(), QV_PAGE_VIDEO_SETUP);
}

}  // namespace
