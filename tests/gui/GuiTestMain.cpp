// The suite's main: the toolkit's application for every test (offscreen unless a platform is named),
// and a profile store, state and data folders of its own.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "server/QVHttpdClient.h"
#include "ui/UiApp.h"

int main(int argc, char **argv) {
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
    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return result;
}
