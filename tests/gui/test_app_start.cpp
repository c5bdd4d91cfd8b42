// Start-up of the application object: the command line, the login data in the profile store, the
// page flags and the worker-thread message boxes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "runtime/QVProfile.h"

namespace {

struct CommandLineCase {
    std::vector<const char *> args;
    const char *host;
    int port;
    const char *user;
    const char *password;
};

void PrintTo(const CommandLineCase &c, std::ostream *out) {
    for (const char *arg : c.args) *out << arg << ' ';
}

class CommandLine : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLine, SetsTheLoginData) {
    const CommandLineCase &c = GetParam();
    CKelvaraApp app;
    std::vector<char *> argv{const_cast<char *>("kelvara-config")};
    for (const char *arg : c.args) argv.push_back(const_cast<char *>(arg));
    app.setArguments(static_cast<int>(argv.size()), argv.data());
    app.HandleParameters();
    EXPECT_STREQ(app.m_strHost, c.host);
    EXPECT_EQ(app.m_nPort, c.port);
    EXPECT_STREQ(app.m_strUser, c.user);
    EXPECT_STREQ(app.m_strPassword, c.password);
    EXPECT_EQ(app.m_nDefaultPort, 18081);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{{}, "127.0.0.1", 18081, "", ""},
        CommandLineCase{{"/server", "host1", "/port", "8080", "/user", "admin"}, "host1", 8080, "admin", ""},
        CommandLineCase{{"-SERVER", "h", "-User", "a", "-PassWord", "s3cret"}, "h", 18081, "a", "s3cret"},
        CommandLineCase{{"-PORT", "0"}, "127.0.0.1", 18081, "", ""},
        CommandLineCase{{"/port", "abc"}, "127.0.0.1", 18081, "", ""},
        // Only a whole port number counts: never its leading digits, nothing out of range.
        CommandLineCase{{"/port", "8080x"}, "127.0.0.1", 18081, "", ""},
        CommandLineCase{{"/port", "99999999999"}, "127.0.0.1", 18081, "", ""},
        CommandLineCase{{"/port", "65536"}, "127.0.0.1", 18081, "", ""},
        // A value belongs only to the flag right before it; stray values are ignored.
        CommandLineCase{{"stray", "10.0.0.9", "/user", "/password", "x"}, "127.0.0.1", 18081, "", "x"},
        CommandLineCase{{"/user", "a", "b"}, "127.0.0.1", 18081, "a", ""},
        CommandLineCase{{"/verbose", "on", "/user", "a"}, "127.0.0.1", 18081, "a", ""},
        // A server text with its port, as the login dialog takes it; /port still wins.
        CommandLineCase{{"/server", "srv:9000"}, "srv", 9000, "", ""},
        CommandLineCase{{"/server", "srv:9000", "/port", "7000"}, "srv", 7000, "", ""},
        CommandLineCase{{"/server", "srv:http"}, "srv:http", 18081, "", ""}),
    [](const ::testing::TestParamInfo<CommandLineCase> &info) { return "args" + std::to_string(info.index); });

TEST(CommandLinePassword, ComesFromTheEnvironmentOrStandardInput) {
    setenv("QV_PASSWORD", "from-env", 1);
    {
        CKelvaraApp app;
        char *argv[] = {const_cast<char *>("kelvara-config"), const_cast<char *>("/user"), const_cast<char *>("u")};
        app.setArguments(3, argv);
        app.HandleParameters();
        EXPECT_STREQ(app.m_strPassword, "from-env");
    }
    {
        // The command line wins over the environment.
        CKelvaraApp app;
        char *argv[] = {const_cast<char *>("kelvara-config"), const_cast<char *>("/password"), const_cast<char *>("cl")};
        app.setArguments(3, argv);
        app.HandleParameters();
        EXPECT_STREQ(app.m_strPassword, "cl");
    }
    unsetenv("QV_PASSWORD");

    const std::string path = std::filesystem::temp_directory_path() / "qv_password_stdin.txt";
    {
        FILE *file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("line one\r\nline two\n", file);
        std::fclose(file);
    }
    ASSERT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
    CKelvaraApp app;
    char *argv[] = {const_cast<char *>("kelvara-config"), const_cast<char *>("/password"), const_cast<char *>("-")};
    app.setArguments(3, argv);
    app.HandleParameters();
    EXPECT_STREQ(app.m_strPassword, "line one");
    std::freopen("/dev/null", "r", stdin);
    std::filesystem::remove(path);
}

// The five recent servers: most recent first, moved up when used again, the oldest dropped.
TEST(RecentHosts, ShiftMostRecentFirst) {
    qv_profile_delete_value_at("Software\\Sentrova", "Configuration", "RemoteHost0");
    {
        CKelvaraApp app;
        app.GetHostsFromRegistry();
        for (const CString &host : app.m_strRecentHosts) EXPECT_TRUE(host.IsEmpty());
        for (const char *host : {"a", "b", "c:8080", "d", "e"}) app.UpdateHostsInRegistry(host);
        const char *expected[] = {"e", "d", "c:8080", "b", "a"};
        for (int i = 0; i < 5; ++i) EXPECT_STREQ(app.m_strRecentHosts[i], expected[i]);

        app.UpdateHostsInRegistry("C:8080");  // letter case alone makes no new entry
        const char *moved[] = {"C:8080", "e", "d", "b", "a"};
        for (int i = 0; i < 5; ++i) EXPECT_STREQ(app.m_strRecentHosts[i], moved[i]);

        app.UpdateHostsInRegistry("f");  // a sixth host drops the oldest
        const char *dropped[] = {"f", "C:8080", "e", "d", "b"};
        for (int i = 0; i < 5; ++i) EXPECT_STREQ(app.m_strRecentHosts[i], dropped[i]);
    }
    CKelvaraApp fresh;
    fresh.GetHostsFromRegistry();
    EXPECT_STREQ(fresh.m_strRecentHosts[0], "f");
    EXPECT_STREQ(fresh.m_strRecentHosts[4], "b");

    fresh.UpdateUsernameInRegistry("operator");
    fresh.UpdatePortInRegistry(-3);
    fresh.GetUsernameFromRegistry();
    fresh.GetPortFromRegistry();
    EXPECT_STREQ(fresh.m_strUser, "operator");
    EXPECT_EQ(fresh.m_nPort, 18081);  // a port of 0 or below is the default
}

TEST(PageFlags, VideoGroupsSceneCalibrationAndSystem) {
    CKelvaraApp app;
    app.InitApp();
    const BOOL expected[10] = {0, 1, 1, 1, 0, 0, 0, 0, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(app.bShowDlg(i), expected[i]) << i;
    EXPECT_EQ(app.bShowDlg(10), FALSE);
    EXPECT_EQ(app.m_nFirstPage, 0);
    EXPECT_NE(app.GetConfig(), nullptr);
    EXPECT_TRUE(app.m_bSendWholeConfig);
    app.CloseApp();
    EXPECT_EQ(app.GetConfig(), nullptr);
}

// Video input types that read a file follow the product's simulate-live right; the others are always allowed.
TEST(VideoInputTypes, FileKindsFollowTheProduct) {
    CKelvaraApp app;
    for (int type : {2, 3, 4, 5, 19, 40, 45}) {
        EXPECT_TRUE(app.IsProductAllowedforVideoInputType(127, type)) << type;
        EXPECT_FALSE(app.IsProductAllowedforVideoInputType(1, type)) << type;
    }
    for (int type : {1, 9, 10, 42, 46}) EXPECT_TRUE(app.IsProductAllowedforVideoInputType(1, type)) << type;
}

class WorkerBoxes : public apptest::AppTest {};

// A worker's message box waits for the GUI thread without holding the worker; texts repeated in a row
// are shown once.
TEST_F(WorkerBoxes, QueuedForTheGuiThreadAndRepeatsShownOnce) {
    open_window(false);
    std::thread worker([this] {
        app->ShowMessageBox("first");
        app->ShowMessageBox("first");
        app->ShowMessageBox("second");
        app->ShowMessageBox("first");
    });
    worker.join();  // returned without any box being answered
    EXPECT_TRUE(box_texts().empty());
    ASSERT_TRUE(pump_until([&] { return box_texts().size() >= 3; }));
    pump_for(50);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{"first", "second", "first"}));
    for (const UiMessageBoxCall &call : boxes->Calls()) EXPECT_FALSE(call.fromWorkerThread);
}

TEST_F(WorkerBoxes, DroppedOnceTheWindowIsGone) {
    open_window(false);
    app->m_bDlgShown = false;
    std::thread worker([this] { app->ShowMessageBox("late"); });
    worker.join();
    pump_for(50);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_TRUE(log->contains("Message not shown: late"));
}

}  // namespace

namespace {

class Accelerators : public apptest::AppTest {};

// Ctrl+Shift+C reaches the main window as the zone colour command, through the application's filter.
TEST_F(Accelerators, ZoneColoursKey) {
    open_window(false);
    app->m_hAccel = CKelvaraApp::LoadAcceleratorTable();
    UiUserKey(main, 'C', MK_CONTROL | MK_SHIFT);
    EXPECT_TRUE(calls.has(apptest::command("main", ID_ZONE_COLORS)));
    UiUserKey(main, 'C', MK_CONTROL);
    EXPECT_EQ(calls.count(apptest::command("main", ID_ZONE_COLORS)), 1u);
}

}  // namespace
