// The menu commands that hand a document or the user configuration program, named in the profile, to
// the desktop: the window goes down to its icon and the file is opened; a missing value or a file that
// cannot be opened is logged and told.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "runtime/QVProfile.h"

namespace fs = std::filesystem;

namespace {

struct LaunchCase {
    UINT id;
    const char *value;
    const char *missingLine;
    const char *failureHead;  // the failure line up to the code
};

void PrintTo(const LaunchCase &c, std::ostream *out) { *out << c.value; }

const LaunchCase kLaunchCases[] = {
    {ID_FILE_USER_CONFIG, "UserConfig", "OnUserConfig: Can't found the registry key", "OnUserConfig: Error code = "},
    {ID_HELP_ADMIN_GUIDE, "AdminGuide", "LaunchApp AdminGuide: Can't found the registry key",
     "LaunchApp AdminGuide: Error code = "},
    {ID_HELP_OPERATOR_GUIDE, "OperatorGuide", "LaunchApp OperatorGuide: Can't found the registry key",
     "LaunchApp OperatorGuide: Error code = "},
    {ID_HELP_ADDENDUM, "Addendum", "LaunchApp Addendum: Can't found the registry key",
     "LaunchApp Addendum: Error code = "},
    {ID_HELP_REPORTS, "Reports", "LaunchApp Reports: Can't found the registry key", "LaunchApp Reports: Error code = "},
};

constexpr const char *kRoot = "Software\\Sentrova";
constexpr const char *kKey = "Halden";

class Launch : public apptest::AppTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const char *data = std::getenv("XDG_DATA_HOME");
        folder_ = (data != nullptr ? fs::path(data).parent_path() : fs::temp_directory_path()) / "launch";
        fs::create_directories(folder_);
        file_ = folder_ / (std::string(GetParam().value) + ".pdf");
        std::ofstream(file_) << "x";
        previous_ = UiSetOpenFileHook([this](const CString &path) {
            opened_.emplace_back(path.GetString());
            return answer_;
        });
        open_window(false);
        boxes->Clear();
        log->clear();
    }
    void TearDown() override {
        UiSetOpenFileHook(std::move(previous_));
        qv_profile_delete_value_at(kRoot, kKey, GetParam().value);
        AppTest::TearDown();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void choose() { main->SendMessage(WM_COMMAND, GetParam().id, 0); }

    fs::path folder_;
    fs::path file_;
    std::vector<std::string> opened_;
    int answer_ = 0;

private:
    UiOpenFileHook previous_;
};

TEST_P(Launch, OpensTheNamedFileWithTheWindowIconic) {
    ASSERT_EQ(qv_profile_write_string_at(kRoot, kKey, GetParam().value, QV_REG_SZ, file_.c_str()), 0);
    choose();
    EXPECT_EQ(opened_, std::vector<std::string>{file_.string()});
    EXPECT_TRUE(main->IsIconic());
    EXPECT_TRUE(box_texts().empty());
    EXPECT_FALSE(log->contains("ERROR"));

    // The desktop refuses it: the line names the code and the path (the program's folder too).
    main->ShowWindow(SW_RESTORE);
    answer_ = UI_OPEN_NO_HANDLER;
    choose();
    std::string line = std::string(GetParam().failureHead) + "31; path = " + file_.string();
    if (GetParam().id == ID_FILE_USER_CONFIG) line += " directory = " + folder_.string();
    EXPECT_TRUE(log->contains(line)) << line;
    EXPECT_EQ(box_texts(), std::vector<std::string>{catalogue("KTRGU01e0")});
    EXPECT_EQ(opened_.size(), 2u);
}

TEST_P(Launch, MissingValueIsLoggedAndTold) {
    qv_profile_delete_value_at(kRoot, kKey, GetParam().value);
    choose();
    EXPECT_TRUE(opened_.empty());
    EXPECT_FALSE(main->IsIconic());
    EXPECT_TRUE(log->contains(GetParam().missingLine));
    EXPECT_EQ(box_texts(), std::vector<std::string>{catalogue("KTRGU01e0")});

    // A value naming no file: nothing reaches the desktop, the failure names the code.
    ASSERT_EQ(qv_profile_write_string_at(kRoot, kKey, GetParam().value, QV_REG_SZ, (folder_ / "gone.pdf").c_str()), 0);
    choose();
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(log->contains(std::string(GetParam().failureHead) + "2; path = " + (folder_ / "gone.pdf").string()));
    EXPECT_EQ(box_texts().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(MenuCommands, Launch, ::testing::ValuesIn(kLaunchCases),
                         [](const ::testing::TestParamInfo<LaunchCase> &info) { return std::string(info.param.value); });

}  // namespace
