#pragma once
// Pictures taken by a child of the test binary under xvfb-run: the parent starts it and checks the files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

namespace shots {

namespace fs = std::filesystem;

inline std::string find_on_path(const char *program) {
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

inline std::string read_file(const fs::path &path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct ChildRun {
    const char *dirVariable;    // set in the child: the folder its pictures go to
    const char *childFilter;    // the child's test
    const char *logName;        // the child's output, in the picture folder
    const char *what;           // "scene", "zone"...: the pictures' name in the messages
    int displayBase;            // the display number: this plus the pid modulo 4000
    std::span<const char *const> names;  // the pictures the child must write
    std::string extraEnv = "";  // more "NAME='value' " settings for the child
};

// The parent's side: skipped inside the child and without xvfb-run; every named picture must be written.
inline void run_child(const ChildRun &run) {
    if (std::getenv(run.dirVariable) != nullptr) GTEST_SKIP() << "inside the child";
    const std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the %s pictures are SKIPPED ***\n", run.what);
        GTEST_SKIP() << "xvfb-run not found";
    }
    const fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const char *name : run.names) fs::remove(dir / name, ec);
    const fs::path log = dir / run.logName;
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(self.empty());
    // A display number of this process, away from those of the other pictures.
    const std::string display = std::to_string(run.displayBase + getpid() % 4000);
    const std::string command = "'" + xvfb + "' -n " + display +
                                " env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 " +
                                run.extraEnv + run.dirVariable + "='" + dir.string() + "' '" + self +
                                "' --gtest_filter=" + run.childFilter + " > '" + log.string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << read_file(log);
    for (const char *name : run.names) {
        EXPECT_GT(fs::file_size(dir / name, ec), 1000u) << name << "\n" << read_file(log);
        std::printf("%s picture: %s\n", run.what, (dir / name).string().c_str());
    }
}

}  // namespace shots
