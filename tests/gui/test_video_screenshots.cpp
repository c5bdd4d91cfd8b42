// Pictures of the video setup page after a load from the test server (a board, a recorder with its
// cameras, network cameras), of the video source dialog for a network camera and an analogue input, and
// of the camera group page with a group, written under a virtual X display in the client's language. The
// suite runs itself again under xvfb-run with only the child test, which writes the PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ScreenshotRun.h"
#include "VideoPageTest.h"
#include "app/UtfHelper.h"
#include "config/ConfigGroup.h"

namespace fs = std::filesystem;

namespace {

constexpr const char *kShotDirVariable = "QV_VIDEO_SHOT_DIR";
const char *const kPictures[] = {"video_setup_page.png", "video_input_network.png", "video_input_analog.png",
                                 "camera_group_page.png"};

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
    shots::run_child({kShotDirVariable, "VideoScreenshotChild.Pictures", "video_pictures.log", "video setup", 9000, kPictures});
}

}  // namespace
