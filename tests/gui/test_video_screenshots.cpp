// Pictures of the video setup page after a load from the test server (a board, a recorder with its
// cameras, network cameras), of the video source dialog for a network camera and an analogue input, and
// of the camera group page with a group, written under a virtual X display in the client's language. The
// suite runs itself again under xvfb-run with only the child test, which writes the PNG files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "VideoPageTest.h"
#include "app/UtfHelper.h"
#include "config/ConfigGroup.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kShotDirVariable = "QV_VIDEO_SHOT_DIR";
const char *const kPictures[] = {"video_setup_page.png", "video_input_network.png", "video_input_analog.png",
                                 "camera_group_page.png"};

std::string find_on_path(const char *program) {
    const char *path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::error_code ec;
        if (fs::exists(fs::path(dir) / program, ec)) return (fs::path(dir) / program).string();
    }
    return std::string();
}

std::string read_file(const fs::path &path) {
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class VideoScreenshotChild : public videotest::VideoPageTest {
protected:
    void SetUp() override {
        language = qv_gui_get_lang();
        qv_gui_set_lang(qv_get_client_lang());
        VideoPageTest::SetUp();
    }
    void TearDown() override {
        VideoPageTest::TearDown();
        qv_gui_set_lang(language);
    }
    QV_LangId language = QV_LANG_EN_US;
};

TEST_F(VideoScreenshotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of VideoScreenshots";
    const fs::path out(dir);
    apptest::ServerSetup setup;
    setup.streams = 2;
    setup.boards = {{"Carte PCI 1", 4}};
    setup.inputs = {"TarnakIP", "HaldenVideo", "AxisIP", "AVI"};
    setup.shape = [](_qv_config *config) {
        videotest::add_analog(config, 3, 3, 0, 1, "Entrée principale");
        videotest::add_analog(config, 4, 4, 0, 2, "Parking");
        videotest::add_device(config, 1, "DVR Quai", "dvr.local");
        videotest::add_device_camera(config, 5, 5, 1, 0, "Quai 1", true);
        videotest::add_device_camera(config, 6, 6, 1, 1, "Quai 2", true);
        videotest::add_network(config, 7, 7, 46, "10.0.0.7", "Portail");
        videotest::select(config, {1, 2, 3, 5, 7});
        qv_config_add_group(config, 1, QV_CONFIG_UNCHANGED, nullptr, 0);
        qv_config_set_group_name(config, 1, "Périmètre");
        const int cameras[] = {1, 2, 7};
        qv_config_set_group_cameras(config, 1, cameras, 3);
    };
    load(setup);
    main->MoveWindow(0, 0, 900, 560);
    pump_for(300);
    ASSERT_GE(row_with("Parking"), 0);
    user_row(row_with("Parking"));
    pump_for(200);
    EXPECT_TRUE(UiGrabWindow(main, (out / kPictures[0]).c_str()));

    for (const auto &[camera, picture] : {std::make_pair("Camera 1", kPictures[1]), std::make_pair("Parking", kPictures[2])}) {
        user_row(row_with(camera));
        bool grabbed = false;
        UiScriptedDialogs script(videotest::on<CVideoInputEdit>([&, picture = picture](CVideoInputEdit &dialog) {
            UiPumpFor(300);
            grabbed = UiGrabWindow(&dialog, (out / picture).c_str());
            dialog.EndDialog(IDCANCEL);
        }));
        click(IDC_VIDEO_EDIT);
        EXPECT_TRUE(grabbed) << picture;
    }

    auto *tabs = static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB));
    for (int i = 0; i < tabs->GetItemCount(); ++i)
        if (tabs->GetItemText(i) == qv_app_message("KTRGU005a")) UiUserSelectTab(tabs, i);
    ASSERT_TRUE(groups()->IsWindowVisible());
    pump_for(300);
    EXPECT_TRUE(UiGrabWindow(main, (out / kPictures[3]).c_str()));
}

TEST(VideoScreenshots, PagesAndDialogs) {
    if (std::getenv(kShotDirVariable) != nullptr) GTEST_SKIP() << "inside the child";
    const std::string xvfb = find_on_path("xvfb-run");
    if (xvfb.empty()) {
        std::fprintf(stderr, "*** xvfb-run is not installed: the video setup pictures are SKIPPED ***\n");
        GTEST_SKIP() << "xvfb-run not found";
    }
    const fs::path dir(QV_GUI_SCREENSHOT_DIR);
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const char *name : kPictures) fs::remove(dir / name, ec);
    const fs::path log = dir / "video_pictures.log";
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    ASSERT_FALSE(self.empty());
    // A display number of this process, away from those of the other pictures.
    const std::string display = std::to_string(9000 + getpid() % 4000);
    const std::string command = "'" + xvfb + "' -n " + display +
                                " env QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 TSAN_OPTIONS=report_bugs=0 " +
                                kShotDirVariable + "='" + dir.string() + "' '" + self +
                                "' --gtest_filter=VideoScreenshotChild.Pictures > '" + log.string() + "' 2>&1";
    const int rc = std::system(command.c_str());
    ASSERT_EQ(rc, 0) << read_file(log);
    for (const char *name : kPictures) {
        EXPECT_GT(fs::file_size(dir / name, ec), 1000u) << name << "\n" << read_file(log);
        std::printf("video setup picture: %s\n", (dir / name).string().c_str());
    }
}

}  // namespace
