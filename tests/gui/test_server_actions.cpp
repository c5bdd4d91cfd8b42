// Requests beside the load chain: site map downloads, the database and DVR settings, the map upload,
// the scene-change alarm reset, and the login dialog's way to a connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "AppHarness.h"
#include "app/RemoteLogin.h"
#include "config/SystemConfig.h"
#include "domain/JpegIO.h"
#include "runtime/QVProfile.h"

namespace fs = std::filesystem;

namespace {

using apptest::AppTest;
using apptest::ServerSetup;

class ServerActions : public AppTest {
protected:
    void load(const char *version, std::vector<std::string> options) {
        ServerSetup setup;
        setup.version = version;
        setup.options = std::move(options);
        route_load(setup);
        open_window();
        ASSERT_TRUE(wait_loads(1));
        boxes->Clear();
    }
    fs::path temp_file(const std::string &name, const std::string &content) {
        // Inside the process's own data root: runs of other processes (other builds) never meet these files.
        const char *data = std::getenv("XDG_DATA_HOME");
        fs::path dir = (data != nullptr ? fs::path(data).parent_path() : fs::temp_directory_path()) / "files";
        fs::create_directories(dir);
        fs::path path = dir / name;
        std::ofstream(path, std::ios::binary) << content;
        cleanup_.push_back(path);
        return path;
    }
    void TearDown() override {
        AppTest::TearDown();
        std::error_code ec;
        for (const fs::path &path : cleanup_) fs::remove(path, ec);
    }

private:
    std::vector<fs::path> cleanup_;
};

TEST_F(ServerActions, MapsAreDownloadedIntoTheServersFolder) {
    ServerSetup setup;
    setup.version = "4.0";
    setup.options = {"ZONE_MAP"};
    route_load(setup);
    server.route("/getMapList.xml",
                 qvtest::HttpReply::xml("<?xml version=\"1.0\"?><MapList><MapInfo><fileName>hall map.jpg</fileName>"
                                        "<fileSize>2062</fileSize><changeTime>2024-02-01T08:30:00.000</changeTime>"
                                        "</MapInfo></MapList>"));
    server.route("/getMapImage.xml?hall%20map.jpg", qvtest::HttpReply::fixture("server/map_image_hall.bin"));
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return app->m_hMapDownloadEvent.IsSignaled(); }));
    EXPECT_EQ(app->m_nMapDownloadsPending, 0);
    EXPECT_EQ(fs::path(app->m_strMapFolder.GetString()).filename(), "127.0.0.1");
    EXPECT_EQ(fs::file_size(fs::path(app->m_strMapFolder.GetString()) / "hall map.jpg"), 2062u);
    std::thread waiter([this] { app->WaitForMapDownload(); });
    waiter.join();
}

TEST_F(ServerActions, FailedMapListStillEndsTheWait) {
    ServerSetup setup;
    setup.version = "4.0";
    setup.options = {"ZONE_MAP"};
    route_load(setup);
    server.route("/getMapList.xml", qvtest::HttpReply::commandStatus(500, "Internal", 3, "no maps", "no maps"));
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return app->m_hMapDownloadEvent.IsSignaled() && boxes_with("no maps") == 1; }));
}

// The host text becomes one folder name below the maps folder, whatever it holds.
TEST_F(ServerActions, MapFolderNameCannotLeaveTheMapsFolder) {
    open_window(false);
    for (const char *host : {"../../etc", "a/b", "..", "h:8080", "x\ty"}) {
        app->m_strHost = host;
        app->m_nPort = server.port();
        app->ConnectToServer();
        fs::path folder(app->m_strMapFolder.GetString());
        EXPECT_EQ(folder.parent_path().filename(), "maps") << host;
        std::string name = folder.filename().string();
        EXPECT_EQ(name.find('/'), std::string::npos) << host;
        EXPECT_EQ(name.find(':'), std::string::npos) << host;
        EXPECT_EQ(name.find(".."), std::string::npos) << host;
        EXPECT_EQ(name.find('\t'), std::string::npos) << host;
        app->Disconnect();
    }
}

TEST_F(ServerActions, DatabaseAndDvrSettingsSent) {
    load("5.10", {"EMBED_HALDEN", "DATABASE"});
    ASSERT_TRUE(pump_until([&] { return app->m_bAdminInfoReceived.load(); }));
    qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
    server.route("/setDatabaseProperties.xml", ok);
    server.route("/setHaldenAdminInfo.xml", ok);
    server.clearLog();

    ASSERT_TRUE(app->SendDbProps(app->m_pSystemConfig));
    ASSERT_EQ(server.requestCount("/setDatabaseProperties.xml"), 1u);
    EXPECT_NE(server.requests("/setDatabaseProperties.xml")[0].body.find("<databaseProperties"), std::string::npos);
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU0085")) == 1; }));

    qv_system_config_copy(app->m_pAdminConfig, app->m_pSystemConfig);
    qv_system_config_set_dvr_admin_user(app->m_pAdminConfig, "admin");
    qv_system_config_set_dvr_admin_password(app->m_pAdminConfig, "s3cret");
    ASSERT_TRUE(app->SendHaldenAdminInfo(app->m_pAdminConfig));
    ASSERT_EQ(server.requestCount("/setHaldenAdminInfo.xml"), 1u);
    EXPECT_EQ(server.requests("/setHaldenAdminInfo.xml")[0].body.find("s3cret"), std::string::npos);
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU008b")) == 1; }));
    // The settings are read again without locking the pages.
    ASSERT_TRUE(pump_until([&] {
        return server.requestCount("/getVideoConfig.xml") == 1 && server.requestCount("/getHaldenAdminInfo.xml") == 1;
    }));
    EXPECT_FALSE(log->contains("s3cret"));

    // Settings that cannot be written are not sent.
    qv_system_config_set_dvr_admin_password(app->m_pAdminConfig, "");
    EXPECT_FALSE(app->SendHaldenAdminInfo(app->m_pAdminConfig));
    EXPECT_EQ(server.requestCount("/setHaldenAdminInfo.xml"), 1u);
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU00b8")), 1u);
}

TEST_F(ServerActions, MapUpload) {
    load("5.24", {"ZONE_MAP"});
    server.route("/addMap.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    fs::path map = temp_file("plan\"\r\n.jpg", qvtest::read_fixture("jpeg/scene_97x61.jpg"));
    ASSERT_TRUE(app->UploadMapFile(map.c_str()));
    ASSERT_EQ(server.requestCount("/addMap.xml"), 1u);
    const qvtest::LoggedRequest request = server.requests("/addMap.xml")[0];
    EXPECT_NE(request.header("Content-Type").find("multipart/mixed"), std::string::npos) << request.head;
    EXPECT_NE(request.body.find("<fileName>plan.jpg</fileName>"), std::string::npos);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00af")), 1u);
    EXPECT_TRUE(fs::exists(fs::path(app->m_strMapFolder.GetString()) / "plan.jpg"));

    // Size limit: one byte over is refused before anything else; at the limit the picture is checked.
    fs::path large = temp_file("large.jpg", std::string(4193281, 'x'));
    EXPECT_FALSE(app->UploadMapFile(large.c_str()));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU00ae")), 1u);
    fs::path limit = temp_file("limit.jpg", std::string(4193280, 'x'));
    EXPECT_FALSE(app->UploadMapFile(limit.c_str()));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU009f")), 1u);
    EXPECT_FALSE(app->UploadMapFile((map.parent_path() / "missing.jpg").c_str()));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU000f")), 1u);
    EXPECT_EQ(server.requestCount("/addMap.xml"), 1u);
}

// The picture limits come from the settings when the application starts, one per kind: camera pictures
// are held to the camera limit and named by their camera and server when refused, a map upload to the
// map limit and named by its file.
TEST_F(ServerActions, PictureLimitsFromTheSettingsPerKind) {
    const char *root = "Software\\Sentrova\\Configuration";
    struct Restore {
        const char *root;
        ~Restore() {
            qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_CAMERA_LIMIT_VALUE,
                                      static_cast<uint32_t>(QV_JPEG_DEFAULT_PICTURE_LIMIT));
            qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_MAP_LIMIT_VALUE,
                                      static_cast<uint32_t>(QV_JPEG_DEFAULT_PICTURE_LIMIT));
            qv_jpeg_set_picture_limit(QV_PICTURE_CAMERA, QV_JPEG_DEFAULT_PICTURE_LIMIT);
            qv_jpeg_set_picture_limit(QV_PICTURE_MAP, QV_JPEG_DEFAULT_PICTURE_LIMIT);
        }
    } restore{root};
    // The 40 x 30 grey camera picture has 1200 bytes of pixels, the 97 x 61 map 17751.
    ASSERT_EQ(qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_CAMERA_LIMIT_VALUE, 1000), 0);
    ASSERT_EQ(qv_profile_write_dword_at(root, QV_JPEG_LIMITS_SECTION, QV_JPEG_MAP_LIMIT_VALUE, 10000), 0);
    app->InitApp();
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_CAMERA), 1000);
    EXPECT_EQ(qv_jpeg_get_picture_limit(QV_PICTURE_MAP), 10000);

    ServerSetup setup;
    setup.version = "5.24";
    setup.options = {"ZONE_MAP"};
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return boxes_with(catalogue("KTRGU009e")) == 1; }));
    EXPECT_EQ(app->GetImage(0), nullptr);
    EXPECT_EQ(app->GetImage(1), nullptr);
    EXPECT_TRUE(log->contains("camera picture from camera 1 of 127.0.0.1 refused: image too large"));
    EXPECT_TRUE(log->contains("camera picture from camera 2 of 127.0.0.1 refused: image too large"));
    boxes->Clear();

    server.route("/addMap.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    fs::path map = temp_file("large_plan.jpg", qvtest::read_fixture("jpeg/scene_97x61.jpg"));
    EXPECT_FALSE(app->UploadMapFile(map.c_str()));
    EXPECT_EQ(boxes_with(catalogue_prefix("KTRGU009f")), 1u);
    EXPECT_TRUE(log->contains("map picture from " + map.string() + " refused: image too large"));
    // A map of 1200 bytes passes the map limit that a camera picture of that size did not.
    fs::path small = temp_file("small_plan.jpg", qvtest::read_fixture("jpeg/grey_40x30.jpg"));
    EXPECT_TRUE(app->UploadMapFile(small.c_str()));
    EXPECT_EQ(server.requestCount("/addMap.xml"), 1u);
}

// While the upload waits for its answer the GUI thread keeps serving: a worker's box is shown before the
// answer is even sent; a command posted meanwhile runs only after the upload has returned.
TEST_F(ServerActions, MapUploadWaitServesTheWindowsAndKeepsCommandsForAfterwards) {
    load("5.24", {"ZONE_MAP"});
    server.route("/addMap.xml", qvtest::Route::streaming());  // answers only when pushed
    fs::path map = temp_file("slow.jpg", qvtest::read_fixture("jpeg/scene_97x61.jpg"));
    HWND target = main->GetSafeHwnd();
    std::atomic<bool> boxServed{false};
    std::thread server_side([&] {
        if (!server.waitForStreams("/addMap.xml", 1, 8000)) return;
        // Without the script the box waits for the GUI thread (which answers it at once here).
        UiMessageBoxHook script = UiSetMessageBoxHook(nullptr);
        AfxMessageBox("during the upload");
        boxServed = true;
        UiSetMessageBoxHook(std::move(script));
        PostMessage(target, WM_COMMAND, ID_UNUSED_ACCELERATOR, 0);
        server.push("/addMap.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    });
    bool uploaded = app->UploadMapFile(map.c_str());
    bool servedDuringUpload = boxServed;
    bool ranDuringUpload = calls.has(apptest::command("main", ID_UNUSED_ACCELERATOR));
    pump_until([&] { return boxServed.load(); });  // a box still waiting is served before the join
    server_side.join();
    EXPECT_TRUE(uploaded);
    EXPECT_TRUE(servedDuringUpload);
    EXPECT_FALSE(ranDuringUpload);
    EXPECT_EQ(boxes_with(catalogue("KTRGU00af")), 1u);
    EXPECT_TRUE(pump_until([&] { return calls.has(apptest::command("main", ID_UNUSED_ACCELERATOR)); }));
}

TEST_F(ServerActions, SceneChangeAlarmReset) {
    load("5.24", {"CSD"});
    server.route("/resetSceneChangedAlarm.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    EXPECT_TRUE(app->ResetSceneChangedAlarm(1));
    ASSERT_EQ(server.requestCount("/resetSceneChangedAlarm.xml"), 1u);
    EXPECT_EQ(server.requests("/resetSceneChangedAlarm.xml")[0].query, "camera=2");
    EXPECT_FALSE(app->ResetSceneChangedAlarm(40));  // no channel at that index: nothing asked
    server.route("/resetSceneChangedAlarm.xml", qvtest::HttpReply::commandStatus(200, "OK", 9, "alarm busy", ""));
    EXPECT_FALSE(app->ResetSceneChangedAlarm(0));
    ASSERT_EQ(boxes_with("alarm busy"), 1u);
    EXPECT_EQ(boxes_with("Camera 1"), 1u);
    EXPECT_EQ(server.requestCount("/resetSceneChangedAlarm.xml"), 2u);
}

// The login dialog: the server text split at its last colon, the recent hosts and the user remembered.
TEST_F(ServerActions, LoginDialogConnects) {
    route_load(ServerSetup{});
    const std::string hostText = "127.0.0.1:" + std::to_string(server.port());
    open_window(false);
    std::vector<std::string> offered;
    UiScriptedDialogs login([&](CDialog &dialog) {
        auto &remote = static_cast<CRemoteLogin &>(dialog);
        offered.assign(remote.m_strRecentHosts, remote.m_strRecentHosts + 5);
        dialog.SetDlgItemText(IDC_REMOTE_HOST, hostText.c_str());
        dialog.SetDlgItemText(IDC_REMOTE_USER, "admin");
        dialog.SetDlgItemText(IDC_REMOTE_PASSWORD, "pw");
        dialog.SendMessage(WM_COMMAND, IDOK, 0);
    });
    app->OnConnectRemote();
    ASSERT_TRUE(wait_loads(1));
    EXPECT_STREQ(app->m_strHost, "127.0.0.1");
    EXPECT_EQ(app->m_nPort, server.port());
    EXPECT_STREQ(app->m_strUser, "admin");
    EXPECT_STREQ(app->m_strRecentHosts[0], hostText.c_str());
    EXPECT_TRUE(server.requests("/userPermissions.xml")[0].hasHeader("Authorization"));

    // The next login offers the server first and the user again.
    CKelvaraApp fresh;
    fresh.GetHostsFromRegistry();
    fresh.GetUsernameFromRegistry();
    EXPECT_STREQ(fresh.m_strRecentHosts[0], hostText.c_str());
    EXPECT_STREQ(fresh.m_strUser, "admin");
}

}  // namespace
