// The suite's main: the toolkit's application for every test (offscreen unless a platform is named),
// a profile store, state and data folders of its own, and the screenshot child mode.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "AppHarness.h"
#include "server/QVHttpdClient.h"
#include "ui/UiApp.h"

std::string apptest::g_guiTestProgram;

// Leak checks (ASan builds): fontconfig keeps the pattern Qt makes when it first measures a tab text for
// the life of the process. Nothing else is suppressed.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char **argv) {
    apptest::g_guiTestProgram = argv[0];
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char dir[] = "/tmp/qvguitestXXXXXX";
    if (mkdtemp(dir) == nullptr) return 2;
    const std::string root(dir);
    setenv("QV_PROFILE_FILE", (root + "/profile.ini").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    unsetenv("QV_PASSWORD");
    UiEnsureApplication(argc, argv);
    // The client's own waits (linger, reconnect) in tenths of a second.
    qv_httpd_client_set_second_ms(100);
    int result;
    if (argc > 1 && std::strncmp(argv[1], "--qv-screenshot=", 16) == 0) {
        result = apptest::guiScreenshotChild(argv[1] + 16);
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
