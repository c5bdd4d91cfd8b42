// The suite's main: one application object of the toolkit for every test, a
// profile store file of its own, and the screenshot child mode.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <string>

#include "UiTestSupport.h"

std::string g_uiTestProgram;

int main(int argc, char **argv) {
    g_uiTestProgram = argv[0];
    // Listing the tests (at discovery) runs without the suite's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--qv-screenshot=", 16) == 0) {
            QApplication app(argc, argv);
            UiEnsureApplication();
            return uiTestScreenshotChild(argv[i] + 16);
        }
    }
    char dir[] = "/tmp/qvuitestXXXXXX";
    if (!mkdtemp(dir)) return 2;
    std::string profile = std::string(dir) + "/profile.ini";
    setenv("QV_PROFILE_FILE", profile.c_str(), 1);
    QApplication app(argc, argv);
    UiEnsureApplication();
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return result;
}
