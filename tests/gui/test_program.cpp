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
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

#include "ScreenshotRun.h"
#include "AppHarness.h"
#include "app/AboutDlg.h"
#include "app/NetConnectDlg.h"
#include "app/RemoteLogin.h"
#include "app/UtfHelper.h"
#include "runtime/QVGuiMessages.h"

namespace fs = std::filesystem;

namespace {

using shots::find_on_path;
using shots::read_file;

// A display number of this process (the picture takes the next one): suites that run side by side do
// not race for the same free number as "xvfb-run -a" would.
std::string display_option(int offset) { return " -n " + std::to_string(200 + (getpid() % 350) * 2 + offset); }

// The X libraries' own leaks and races are not ours.
constexpr const char *kChildEnvironment = "QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0";

}  // namespace

namespace {

// What the picture child saw, one "key=value" line each, read back by the test.
void fact(const std::string &key, const std::string &value) { std::printf("fact %s=%s\n", key.c_str(), value.c_str()); }

// Puts name in the folder of pngPath, so the child needs just one path on its command line. The
// parent test looks for the same file names in that folder, so a name changed here has to change
// in its picture list too.
std::string sibling(const char *pngPath, const std::string &name) {
    return (fs::path(pngPath).parent_path() / name).string();
}

// Pictures a modal dialog once it shows, then cancels it.
class DialogPicture {
public:
    // The object has to exist before the call that opens the dialog, because that call returns
    // only once the dialog is closed. The script keeps this, so a DialogPicture must stay where it
    // was built.
    DialogPicture(std::string path, std::function<void(CDialog &)> facts)
        : path_(std::move(path)), facts_(std::move(facts)),
          script_([this](CDialog &dialog) {
              // The dialog gets 200 ms of message handling before the grab. The facts are read
              // while its controls still exist, and EndDialog comes last because it lets the
              // blocked caller go on.
              UiPumpFor(200);
              grabbed = UiGrabWindow(&dialog, path_.c_str());
              if (facts_) facts_(dialog);
              dialog.EndDialog(IDCANCEL);
          }) {}
    bool grabbed = false;

private:
    std::string path_;
    std::function<void(CDialog &)> facts_;
    // Declared last so that it is built after path_ and facts_ and destroyed before them; its
    // callback reads both through this.
    UiScriptedDialogs script_;
};

}  // namespace

// Runs in a process of its own, started by the picture test below with --qv-screenshot. It loads
// from a server in the same process, walks through the tabs and dialogs, saves a picture of each
// and prints what it saw as facts. The result is 0 when the load and all pictures succeeded, 2
// when the main window could not be created and 3 when the load or a picture failed.
int apptest::guiScreenshotChild(const char *pngPath) {
    // The parent looks up the expected captions in French, so its comparisons hold only if the
    // language chosen here comes out as French.
    qv_gui_set_lang(qv_get_client_lang());
    qvtest::TestServer server;
    ServerSetup setup;
    setup.version = "5.10";
    setup.options = {"CSD"};
    // The wait below counts three picture requests, and the parent expects four list rows: one for
    // the kind and three for the cameras. Changing this number means changing both.
    setup.streams = 3;
    setup.inputs = {"AxisIP"};  // the kind of the cameras, for the video setup page's list
    route_load(server, setup);
    // Declared after the server and therefore destroyed before it, so the application is gone
    // before the server it talks to.
    auto app = std::make_unique<CKelvaraApp>();
    app->m_strHost = "127.0.0.1";
    app->m_nPort = server.port();
    app->m_strUser = "u";
    app->m_strPassword = "p";
    app->InitApp();
    // Owned here through a plain pointer: the application gets two copies of it, and the end of
    // this function deletes the window and clears both.
    auto *window = new CKelvaraDlg(app.get());
    app->m_pMainDlg = window;
    app->m_pMainWnd = window;
    app->m_bDlgShown = true;
    if (!window->Create(IDD_KELVARA_DIALOG, nullptr)) return 2;
    window->ShowWindow(SW_SHOW);
    window->SetWindowPos(nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER);
    // The request count alone is not enough, since the third request arrives before its picture
    // has been handled; the loading flag covers that. The status stream must be open because the
    // next step pushes into it. After 10 seconds the run goes on with loaded false, so the facts
    // are still printed, but the result will be 3.
    bool loaded = UiPumpUntil(
        [&] {
            return server.requestCount("/getImage.xml") >= 3 && !app->m_bLoading.load() &&
                   server.openStreams("/streamResults.xml") == 1;
        },
        10000);
    // The text of this status is what the parent expects in brackets in the second status pane.
    server.push("/streamResults.xml", qvtest::HttpReply::xml("<?xml version=\"1.0\"?><status xmlns=\"http://www.sentrova.com/kelvara\" statusCode=\"2\">En marche</status>"));
    UiPumpFor(300);  // the last pictures switch to the scene page
    fact("loaded_on", std::to_string(window->GetShownKind()));
    fact("pane0", window->GetStatusText(0).GetString());
    fact("pane1", window->GetStatusText(1).GetString());
    window->SwitchToVideoSetup();
    UiPumpFor(500);
    // Without a finished load no main picture is written, and grabbed stays false to the end.
    bool grabbed = loaded && UiGrabWindow(window, pngPath);

    // Every tab as the user chooses it.
    auto *tabs = static_cast<CTabCtrl *>(window->GetDlgItem(IDC_MAIN_TAB));
    const std::vector<CString> texts = window->GetTabTexts();
    fact("tabs", std::to_string(texts.size()));
    for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
        // Chosen through the tab control as a user would, so the window's own reaction to the
        // change is exercised too.
        UiUserSelectTab(tabs, i);
        UiPumpFor(200);
        // Three parts joined by colons: the selected tab, the kind of the page shown and the
        // caption. A tab control that moves without its page following shows up as a wrong second
        // part.
        fact("tab" + std::to_string(i),
             std::to_string(tabs->GetCurSel()) + ":" + std::to_string(window->GetShownKind()) + ":" + texts[i].GetString());
        // The grab stands on the left of && so that it still runs after an earlier failure; the
        // other way round, one failed picture would suppress the later ones.
        grabbed = UiGrabWindow(window, sibling(pngPath, "main_tab" + std::to_string(i) + ".png").c_str()) && grabbed;
    }
    auto *list = static_cast<CListCtrl *>(window->GetPage(QV_PAGE_VIDEO_SETUP)->GetDlgItem(IDC_VIDEO_LIST));
    fact("rows", std::to_string(list->GetItemCount()));
    // Each row is written as first column, bar, second column. A camera gives "Camera 1|1" after
    // leading blanks; the kind's row has an empty second column and ends in the bar.
    for (int row = 0; row < list->GetItemCount(); ++row)
        fact("row" + std::to_string(row), std::string(list->GetItemText(row, 0).GetString()) + "|" +
                                              list->GetItemText(row, 1).GetString());

    // The dialogs.
    {
        DialogPicture about(sibling(pngPath, "about.png"), [](CDialog &dialog) {
            CString text;
            dialog.GetDlgItemText(IDC_ABOUT_VERSION, text);
            fact("about_version", text.GetString());
        });
        // SendMessage returns only after the script has closed the dialog, so about.grabbed is
        // settled on the next line.
        window->SendMessage(WM_COMMAND, ID_APP_ABOUT, 0);
        grabbed = about.grabbed && grabbed;
    }
    {
        // Three different hosts, to match the three entries the parent expects in the login's host
        // list.
        for (const char *host : {"10.0.0.7:18081", "quai.local", "127.0.0.1"}) app->UpdateHostsInRegistry(host);
        app->UpdateUsernameInRegistry("admin");
        // The load ran as "u". With that name emptied, the "admin" stored just before is what the
        // login dialog is expected to show.
        app->m_strUser.Empty();
        DialogPicture login(sibling(pngPath, "login.png"), [](CDialog &dialog) {
            CString text;
            dialog.GetDlgItemText(IDC_REMOTE_HOST, text);
            fact("login_host", text.GetString());
            dialog.GetDlgItemText(IDC_REMOTE_USER, text);
            fact("login_user", text.GetString());
            fact("login_hosts", std::to_string(static_cast<CComboBox *>(dialog.GetDlgItem(IDC_REMOTE_HOST))->GetCount()));
        });
        app->OnConnectRemote();
        grabbed = login.grabbed && grabbed;
    }
    {
        CNetConnectDlg properties(window);
        // The fields are filled before DoModal so that the dialog opens with them. The parent
        // checks the port text, and that m_bShowName makes the name field visible.
        properties.m_strHost = "dvr.local";
        properties.m_nPort = 37777;
        properties.m_strUser = "admin";
        properties.m_strPassword = "secret";
        properties.m_bShowName = true;
        properties.m_strName = "Enregistreur du quai";
        DialogPicture picture(sibling(pngPath, "net_connect.png"), [](CDialog &dialog) {
            CString text;
            dialog.GetDlgItemText(IDC_NET_PORT, text);
            fact("net_port", text.GetString());
            fact("net_name_shown", dialog.GetDlgItem(IDC_NET_NAME)->IsWindowVisible() ? "1" : "0");
        });
        properties.DoModal();
        grabbed = picture.grabbed && grabbed;
    }
    // The window is destroyed before its object is deleted, and the application's two pointers are
    // cleared before the application itself goes at the end of the function.
    window->DestroyWindow();
    delete window;
    app->m_pMainDlg = nullptr;
    app->m_pMainWnd = nullptr;
    // The shell sends stdout to a file, which the C library buffers in blocks; flushing here puts
    // the facts into the log however the process ends.
    std::fflush(stdout);
    return grabbed ? 0 : 3;
}

// Runs a shell command in a process group of its own; the group is ended by its id.
class ChildGroup {
public:
    explicit ChildGroup(const std::string &command) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means that the child's own pid becomes the id of its new group, which is why the
        // destructor can use pid_ for both.
        posix_spawnattr_setpgroup(&attributes, 0);
        const char *argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        // After a failed spawn the stored pid is unspecified, so it is set back to -1 for
        // started() and the destructor.
        if (posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, const_cast<char **>(argv), environ) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
    }
    ~ChildGroup() {
        // Needed for more than tidiness: with pid_ at -1, kill would address process 1 and waitpid
        // would take any child; with 0, kill would hit the test's own group.
        if (pid_ <= 0) return;
        // The negative id addresses the group instead of the single process, so helpers started by
        // the shell command and still in that group get the signal too.
        kill(-pid_, SIGTERM);
        int status = 0;
        // Blocks until the group's first process has ended and collects its status, so no zombie
        // is left.
        waitpid(pid_, &status, 0);
    }
    // A copy would signal and wait for the same group a second time.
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
        // The inner block ends the program before the log is read and the requests are counted.
        ChildGroup program(command);
        ASSERT_TRUE(program.started());
        // The whole load, up to the pictures of both cameras.
        server.waitForRequests(2, 20000, "/getImage.xml");
    }
    const std::string output = read_file(log);
    // Exact counts, so a load that ran twice would fail here; the two pictures are one for each
    // camera.
    EXPECT_EQ(server.requestCount("/userPermissions.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), 1u) << output;
    EXPECT_EQ(server.requestCount("/getImage.xml"), 2u) << output;
    auto permissions = server.requests("/userPermissions.xml");
    ASSERT_FALSE(permissions.empty());
    // Shows that credentials were sent at all; their content is not compared.
    EXPECT_TRUE(permissions[0].hasHeader("Authorization"));
}

// The test starts its own executable again under a virtual display, and guiScreenshotChild does
// the work there. Everything compared below comes back through the exit status, the picture files
// and the fact lines in the log.
TEST(Program, PicturesOfTheMainWindowAndItsDialogs) {
    std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the main window pictures are SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    fs::path png = dir / "main_window.png";
    fs::path log = dir / "main_window.log";
    const std::vector<std::string> pictures = {"main_window.png", "main_tab0.png", "main_tab1.png", "main_tab2.png",
                                               "main_tab3.png",   "main_tab4.png", "about.png",     "login.png",
                                               "net_connect.png"};
    // Pictures left by an earlier run would otherwise pass for new ones.
    for (const std::string &name : pictures) fs::remove(dir / name, ec);
    // Offset 1 keeps this display apart from the other test's. With pid 1000 the numbers are 200 +
    // 300 * 2 = 800 for the program run and 801 here.
    std::string command = "'" + xvfb + "'" + display_option(1) + " env " + kChildEnvironment + " QV_TEST_FIXTURES='" +
                          qvtest::fixture_folder() + "' '" +
                          apptest::g_guiTestProgram + "' '--qv-screenshot=" + png.string() + "' > '" + log.string() +
                          "' 2>&1";
    int rc = std::system(command.c_str());
    const std::string output = read_file(log);
    ASSERT_EQ(rc, 0) << output;
    for (const std::string &name : pictures) {
        EXPECT_GT(fs::file_size(dir / name, ec), 1000u) << name;
        std::printf("picture: %s\n", (dir / name).string().c_str());
    }
    std::map<std::string, std::string> facts;
    std::stringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // Other output of the child shares the log, so only lines that begin with "fact " are
        // taken.
        if (line.rfind("fact ", 0) != 0) continue;
        size_t equals = line.find('=');
        // Split at the first equals sign, so a value may contain more of them. In "fact rows=4"
        // the sign is at position 9: the key is the 4 characters from position 5, the value is
        // "4".
        facts[line.substr(5, equals - 5)] = line.substr(equals + 1);
    }
    auto text = [](const char *code) { return std::string(qv_get_gui_text_by_code(QV_LANG_FR_FR, code, 1)); };
    EXPECT_EQ(facts["loaded_on"], std::to_string(QV_PAGE_SCENE_SETUP));
    EXPECT_EQ(facts["pane0"], text("KTRGU0087"));
    // Made of the host and the status text the child pushed after the load.
    EXPECT_EQ(facts["pane1"], "Connecté à : 127.0.0.1 (En marche)");
    EXPECT_EQ(facts["tabs"], "5");
    // Runs parallel to kinds below: entry i of both describes tab i, in the order the tabs are
    // shown.
    const char *captions[] = {"KTRGU0059", "KTRGU005d", "KTRGU005a", "KTRGU005b", "KTRGU0058"};
    const int kinds[] = {QV_PAGE_VIDEO_SETUP, QV_PAGE_SCENE_SETUP, QV_PAGE_CAMERA_GROUPS, QV_PAGE_CALIBRATION,
                         QV_PAGE_SYSTEM_SETUP};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(facts["tab" + std::to_string(i)], std::to_string(i) + ":" + std::to_string(kinds[i]) + ":" + text(captions[i]));
    // The kind of the cameras, then the cameras under it.
    auto trimmed = [](std::string text) { return text.erase(0, text.find_first_not_of(' ')); };
    EXPECT_EQ(facts["rows"], "4");
    EXPECT_EQ(facts["row0"].back(), '|') << facts["row0"];
    EXPECT_EQ(trimmed(facts["row1"]), "Camera 1|1");
    EXPECT_EQ(trimmed(facts["row3"]), "Camera 3|3");
    // Only the beginning is compared; what stands inside the bracket is left open.
    EXPECT_EQ(facts["about_version"].rfind("Version: 5.24.0 (", 0), 0u) << facts["about_version"];
    EXPECT_EQ(facts["login_host"], "127.0.0.1");
    EXPECT_EQ(facts["login_user"], "admin");
    EXPECT_EQ(facts["login_hosts"], "3");
    EXPECT_EQ(facts["net_port"], "37777");
    EXPECT_EQ(facts["net_name_shown"], "1");
}

// The run script: its offscreen smoke run against the demo server ends with a load, and without a
// display it refuses to start a login nobody could answer.
TEST(RunScript, SmokeRunLoadsFromTheDemoServer) {
    std::string command = std::string("cd '") + QV_SOURCE_DIR + "' && env " + kChildEnvironment +
                          " QV_RUN_BUILD='" + QV_BINARY_DIR + "' QV_RUN_NO_BUILD=1 ./scripts/run.sh --smoke 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // The output is read to its end first; a script still writing into a full pipe would never
    // finish and pclose would wait for it. WEXITSTATUS means something only after WIFEXITED has
    // held.
    int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_NE(output.find("Demo server on 127.0.0.1:"), std::string::npos) << output;
}

// Tries a login with no password, one with "-" as the password, and one with dashes and capitals
// in the option names. Each must end with status 2 and a message naming both ways to supply a
// password.
TEST(RunScript, HeadlessLoginWithoutPasswordIsRefused) {
    if (find_on_path("xvfb-run").empty()) GTEST_SKIP() << "xvfb-run not found: no fallback to refuse";
    for (const char *arguments : {"/server h:1 /user u", "/server h:1 /password -", "-SERVER h -USER u /port 9"}) {
        SCOPED_TRACE(arguments);
        // Display and password variables are removed so that the tester's own session cannot
        // change the outcome. With stdin at /dev/null, a script that did ask for input would get
        // end of file instead of hanging the test.
        std::string command = std::string("cd '") + QV_SOURCE_DIR +
                              "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QV_PASSWORD QV_RUN_BUILD='" +
                              QV_BINARY_DIR + "' QV_RUN_NO_BUILD=1 ./scripts/run.sh " + arguments + " 2>&1 </dev/null";
        FILE *pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        int status = pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status)) << output;
        EXPECT_EQ(WEXITSTATUS(status), 2) << output;
        EXPECT_NE(output.find("QV_PASSWORD"), std::string::npos) << output;
        EXPECT_NE(output.find("/password -"), std::string::npos) << output;
    }
}
