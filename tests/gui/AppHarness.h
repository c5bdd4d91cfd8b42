#pragma once
// The application object against the test server: pages and a main window that write down what the
// application asks of them, the server's answers of a whole load, and waits on the GUI thread.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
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

// What the recording doubles share: they write down "<who> <call>" for each call of the page contract
// ("video LockPage", "scene LoadPage", ...) and "<who> <id>" for each command, then pass the call on to
// the real page; a test may force the answer of a contract call that answers.
class RecordingBase {
public:
    RecordingBase(Calls *calls, std::string who) : calls_(calls), who_(std::move(who)) {}
    virtual ~RecordingBase() = default;
    // From now on the call ("ValidatePage", "CanLeavePage", "LoadPage") answers this without the page.
    void force(const std::string &call, bool answer);
    void unforce(const std::string &call);

protected:
    void note(const std::string &call) { calls_->add(who_ + " " + call); }
    bool answer(const std::string &call, const std::function<bool()> &page);

private:
    Calls *calls_;
    std::string who_;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, bool>> forced_;
};

// Calls a page makes off the contract, for the pages that have them: recorded the same way.
template <class T>
class RecordingExtras : public T {
public:
    template <class... A>
    explicit RecordingExtras(Calls *calls, A &&...args) : T(std::forward<A>(args)...) {
        (void)calls;
    }
};

// The scene page's worker-thread calls: the pictures and the tamper stream.
template <>
class RecordingExtras<CSettingDlg> : public CSettingDlg {
public:
    template <class... A>
    explicit RecordingExtras(Calls *calls, A &&...args) : CSettingDlg(std::forward<A>(args)...), calls_(calls) {}
    void StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture) override;
    bool StoreInputImage(int slot, QV_Image *picture) override;
    void DrawTamperImage(QV_Image *picture) override;
    void ShowTamperMeasure(QV_CameraTamperMeasure *measure) override;

private:
    Calls *calls_;
};

// The one recording double: any page (or panel) class, its calls written down and passed on.
template <class T>
class Recording : public RecordingExtras<T>, public RecordingBase {
public:
    template <class... A>
    Recording(Calls *calls, std::string who, A &&...args)
        : RecordingExtras<T>(calls, std::forward<A>(args)...), RecordingBase(calls, std::move(who)) {}

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        note(std::to_string(LOWORD(wParam)));
        return T::OnCommand(wParam, lParam);
    }

protected:
    void DoLockPage() override {
        note("LockPage");
        T::DoLockPage();
    }
    void DoReleasePage() override {
        note("ReleasePage");
        T::DoReleasePage();
    }
    bool DoLoadPage(bool showMessages) override {
        note("LoadPage");
        return answer("LoadPage", [&] { return T::DoLoadPage(showMessages); });
    }
    void DoStorePage() override {
        note("StorePage");
        T::DoStorePage();
    }
    bool DoValidatePage() override {
        note("ValidatePage");
        return answer("ValidatePage", [&] { return T::DoValidatePage(); });
    }
    bool DoCanLeavePage() override {
        note("CanLeavePage");
        return answer("CanLeavePage", [&] { return T::DoCanLeavePage(); });
    }
    void DoResetPage() override {
        note("ResetPage");
        T::DoResetPage();
    }
    void DoServerInfoReceived() override {
        note("ServerInfoReceived");
        T::DoServerInfoReceived();
    }
};

// The recording double behind a page (null for a page that is not one).
RecordingBase *recording(CWnd *page);
// Has the window make every page of the page table as a recording double, named "video", "scene",
// "groups", "calibration", "system" (a kind added later is made by its own row until it is listed here).
void record_pages(CKelvaraDlg &window, Calls *calls);

class FakeMainDlg : public CKelvaraDlg {
public:
    FakeMainDlg(CKelvaraApp *app, Calls *calls) : CKelvaraDlg(app), calls_(calls) {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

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
    // ---- the shape of the served record and of the server information ----
    // Frame-grabber boards of the server information: name and number of inputs.
    std::vector<std::pair<std::string, int>> boards;
    // Input options of the server information ("AxisIP", "SonyIP", "TarnakIP", "AVI", "MJPEG", "QUICKTIME",
    // "PNXVideo", "HaldenVideo").
    std::vector<std::string> inputs;
    // Changes the record of network cameras before it is served (boards' inputs, devices, groups, other
    // kinds of camera); the change records are cleared after it.
    std::function<void(_qv_config *config)> shape;
    // A configuration document below the fixtures, served instead of the made record.
    std::string configFixture;
};

// A network camera with one complete channel of the same id, selected in slot id - 1: address
// <subnet>.<id>, name <namePrefix><id>.
void add_camera(_qv_config *config, int id, const char *subnet = "10.0.0", const char *namePrefix = "Camera ");
std::string server_info_xml(const std::string &version, const std::vector<std::string> &options);
// With the boards and input options of the setup.
std::string server_info_xml(const ServerSetup &setup);
std::string permissions_xml(const std::vector<std::string> &permissions);
std::string supported_events_xml();
// A configuration document of that many network cameras, one channel each, all selected; the first
// channel with a camera-tampered event when asked.
std::string config_xml(int streams, bool tamperEvent);
// The document of the setup: its made record, shaped, or its fixture.
std::string config_xml(const ServerSetup &setup);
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

    // Runs on the window before it is created (after record_pages): a test may replace rows' makes.
    std::function<void(FakeMainDlg &window)> prepare_window;

    qvtest::TestServer server;
    std::unique_ptr<LogCapture> log;
    std::unique_ptr<UiScriptedBoxes> boxes;
    std::unique_ptr<CKelvaraApp> app;
    FakeMainDlg *main = nullptr;
    Calls calls;
};

}  // namespace apptest
