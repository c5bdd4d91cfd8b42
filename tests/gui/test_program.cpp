// The program itself under a virtual X display against the test server, and a picture of the main
// window after a load.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppHarness.h"
#include "app/UtfHelper.h"
#include "runtime/QVGuiMessages.h"

namespace fs = std::filesystem;

namespace {

std::string find_on_path(const char *program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir) / program;
        std::error_code ec;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return std::string();
}

std::string read_file(const fs::path &path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A display number of this process (the picture takes the next one): suites that run side by side do
// not race for the same free number as "xvfb-run -a" would.
std::string display_option(int offset) { return " -n " + std::to_string(200 + (getpid() % 350) * 2 + offset); }

// The X libraries' own leaks and races are not ours.
constexpr const char *kChildEnvironment = "QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0";

}  // namespace

int apptest::guiScreenshotChild(const char *pngPath) {
    qv_gui_set_lang(qv_get_client_lang());
    qvtest::TestServer server;
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"CSD"};
    setup.streams = 3;
    route_load(server, setup);
    auto app = std::make_unique<CKelvaraApp>();
    app->m_strHost = "127.0.0.1";
    app->m_nPort = server.port();
    app->m_strUser = "u";
    app->m_strPassword = "p";
    app->InitApp();
    auto *window = new CKelvaraDlg(app.get());
    app->m_pMainDlg = window;
    app->m_bDlgShown = true;
    if (!window->Create(IDD_KELVARA_DIALOG, nullptr)) return 2;
    window->ShowWindow(SW_SHOW);
    bool loaded = UiPumpUntil(
        [&] {
            return server.requestCount("/getImage.xml") >= 3 && !app->m_bLoading.load() &&
                   server.openStreams("/streamResults.xml") == 1;
        },
        10000);
    server.push("/streamResults.xml", qvtest::HttpReply::xml("<?xml version=\"1.0\"?><status xmlns=\"http://www.sentrova.com/kelvara\" statusCode=\"2\">En marche</status>"));
    UiPumpFor(300);  // the last pictures switch to the scene page
    window->SwitchToVideoSetup();
    UiPumpFor(500);
    bool grabbed = loaded && UiGrabWindow(window, pngPath);
    window->DestroyWindow();
    delete window;
    app->m_pMainDlg = nullptr;
    return grabbed ? 0 : 3;
}

// Runs a shell command in a process group of its own; the group is ended by its id.
class ChildGroup {
public:
    explicit ChildGroup(const std::string &command) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, const_cast<char **>(argv), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~ChildGroup() {
        if (pid_ <= 0) return;
        kill(-pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    ChildGroup(const ChildGroup &) = delete;
    ChildGroup &operator=(const ChildGroup &) = delete;
    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

TEST(Program, OpensItsWindowAndLoadsFromTheServer) {
    std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the program run is SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    qvtest::TestServer server;
    apptest::ServerSetup setup;
    route_load(server, setup);
    fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path log = dir / "program.log";
    // The password comes from the environment.
    std::string command = "exec '" + xvfb + "'" + display_option(0) + " env " + kChildEnvironment + " QV_PASSWORD=p timeout 20 '" +
                          QV_GUI_PROGRAM_PATH + "' /server 127.0.0.1:" + std::to_string(server.port()) +
                          " /user u > '" + log.string() + "' 2>&1";
    {
        ChildGroup program(command);
        ASSERT_TRUE(program.started());
        // The whole load, up to the pictures of both cameras.
        server.waitForRequests(2, 20000, "/getImage.xml");
    }
    const std::string output = read_file(log);
    EXPECT_EQ(server.requestCount("/userPermissions.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getImage.xml"), 2u) << output;
    auto permissions = server.requests("/userPermissions.xml");
    ASSERT_FALSE(permissions.empty());
    EXPECT_TRUE(permissions[0].hasHeader("Authorization"));
}

TEST(Program, PictureOfTheMainWindowAfterALoad) {
    std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the main window picture is SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path png = dir / "main_window.png";
    fs::path log = dir / "main_window.log";
    fs::remove(png, ec);
    std::string command = "'" + xvfb + "'" + display_option(1) + " env " + kChildEnvironment + " QV_TEST_FIXTURES='" +
                          qvtest::fixture_folder() + "' '" + apptest::g_guiTestProgram + "' '--qv-screenshot=" +
                          png.string() + "' > '" + log.string() + "' 2>&1";
    int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << read_file(log);
    EXPECT_GT(fs::file_size(png, ec), 1000u);
    std::printf("picture of the main window: %s\n", png.string().c_str());
}
