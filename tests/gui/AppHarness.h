#pragma once
// The application object against the test server: pages and a main window that write down what the
// application asks of them, the server's answers of a whole load, and waits on the GUI thread.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "TestServer.h"
#include "app/CameraGroupDlg.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/SystemSetupDlg.h"
#include "app/VideoSetupDlg.h"
#include "scene/SettingDlg.h"
#include "ui/UiTest.h"

namespace apptest {

// Calls written down by the doubles (any thread).
class Calls {
public:
    void add(const std::string &call);
    std::vector<std::string> list() const;
    size_t count(const std::string &call) const;
    bool has(const std::string &call) const { return count(call) > 0; }
    // The last of the given calls that was made, "" when none.
    std::string last_of(const std::vector<std::string> &calls) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// "main 110", "scene 263", ...: a command as a page received it.
std::string command(const char *who, UINT id);

class FakeVideoSetup : public CVideoSetupDlg {
public:
    FakeVideoSetup(CKelvaraApp *app, Calls *calls) : CVideoSetupDlg(app), calls_(calls) {}
    bool LoadGuiFromConfig(bool showMessages) override;
    void LockSettings() override;
    void ReleaseSettings() override;
    bool ValidateVideoParams() override;
    void UpdateConfigFromGui() override { calls_->add("video UpdateConfigFromGui"); }
    void FullReset() override { calls_->add("video FullReset"); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool validates = true;

private:
    Calls *calls_;
};

class FakeSetting : public CSettingDlg {
public:
    FakeSetting(CKelvaraApp *app, Calls *calls) : CSettingDlg(app), calls_(calls) {}
    void LockSettings(bool lock) override;
    void StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture) override;
    void DrawTamperImage(QV_Image *picture) override;
    void ShowTamperMeasure(QV_CameraTamperMeasure *measure) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    Calls *calls_;
};

class FakeGroups : public CCameraGroupDlg {
public:
    FakeGroups(CKelvaraApp *app, Calls *calls) : CCameraGroupDlg(app), calls_(calls) {}
    void RefreshGroupInfo() override { calls_->add("groups RefreshGroupInfo"); }

private:
    Calls *calls_;
};

class FakeCalibration : public CDlgMultiviewCalibration {
public:
    FakeCalibration(CKelvaraApp *app, Calls *calls) : CDlgMultiviewCalibration(app), calls_(calls) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    Calls *calls_;
};

class FakeMainDlg : public CKelvaraDlg {
public:
    FakeMainDlg(CKelvaraApp *app, Calls *calls) : CKelvaraDlg(app), calls_(calls) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    CDialog *MakePage(int kind) override;

private:
    Calls *calls_;
};

// What the test server answers for a whole load.
struct ServerSetup {
    std::string version = "5.24";
    std::vector<std::string> options;
    int streams = 2;
    bool tamperEvent = false;
    std::vector<std::string> permissions = {"READ_CONFIG", "WRITE_CONFIG"};
};

std::string server_info_xml(const std::string &version, const std::vector<std::string> &options);
std::string permissions_xml(const std::vector<std::string> &permissions);
std::string supported_events_xml();
// A configuration document of that many network cameras, one channel each, all selected; the first
// channel with a camera-tampered event when asked.
std::string config_xml(int streams, bool tamperEvent);
// The same record as keyword text inside a configuration element (the older servers' answer).
std::string keyword_config_xml(int streams);
qvtest::HttpReply jpeg_reply();
// Every route of a load (see AppTest::route_load).
void route_load(qvtest::TestServer &server, const ServerSetup &setup);

// Program path (for the child runs) and the screenshot child's entry point.
extern std::string g_guiTestProgram;
int guiScreenshotChild(const char *pngPath);

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Every route of a load; the configuration answer is config_xml (or keyword text below 2.0).
    void route_load(const ServerSetup &setup);
    // The main window with its pages; it connects at once when the login data is complete.
    void open_window(bool connect = true);
    void close_window();
    bool pump_until(const std::function<bool()> &done, int timeoutMs = 8000);
    void pump_for(int milliseconds) { UiPumpFor(milliseconds); }
    // Loads that reached the pages so far.
    int loads() const;
    bool wait_loads(int count, int timeoutMs = 8000);
    // Message boxes shown so far.
    std::vector<std::string> box_texts() const;
    size_t boxes_with(const std::string &text) const;
    std::string catalogue(const char *code) const;
    // The catalogue text up to its first placeholder.
    std::string catalogue_prefix(const char *code) const;

    qvtest::TestServer server;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<UiScriptedBoxes> boxes;
    std::unique_ptr<CKelvaraApp> app;
    FakeMainDlg *main = nullptr;
    Calls calls;
};

}  // namespace apptest
