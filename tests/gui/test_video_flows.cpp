// The video setup page against the test server: the send flow and its questions, leaving the page with
// unsent changes, a recorder added and its cameras chosen, and a source added, edited and enabled with a
// camera group created, all in the next send.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VideoPageTest.h"
#include "app/NetConnectDlg.h"
#include "config/ConfigGroup.h"

namespace {

using apptest::ServerSetup;
using videotest::on;
using videotest::press;
using videotest::type_text;

// Base fixture for the tests below. They drive the page through window messages, clicks and
// scripted dialogs, then compare three results: the message boxes that appeared, the requests the
// test server logged, and the configuration record held by the application.
class VideoFlows : public videotest::VideoPageTest {
protected:
    // Gives an empty string when nothing was logged for the page. A search for text that must be
    // absent would then succeed too, so callers check the request count first.
    std::string last_body(const char *page) const {
        auto requests = server.requests(page);
        return requests.empty() ? std::string() : requests.back().body;
    }
    CTabCtrl *tabs() const { return static_cast<CTabCtrl *>(main->GetDlgItem(IDC_MAIN_TAB)); }
    // Finds a tab by its translated caption, so the tests don't depend on the tab order. Gives -1
    // when no tab has that text.
    int tab_of(const char *code) const {
        for (int i = 0; i < tabs()->GetItemCount(); ++i)
            if (tabs()->GetItemText(i) == qv_app_message(code)) return i;
        return -1;
    }
    // The record the server answers after it was sent a configuration: a recorder (device 1) and its
    // cameras on inputs 0..count-1, none shown yet.
    static void recorder(_qv_config *config, int count) {
        videotest::add_device(config, 1, "Halden III DVR 1", "dvr.local");
        // Input 0 gets id 10, input 1 id 11 and so on. The recorder tests read the display flags
        // back by these ids.
        for (int input = 0; input < count; ++input)
            videotest::add_device_camera(config, 10 + input, 10 + input, 1, input,
                                         ("Voie " + std::to_string(input)).c_str(), false);
    }
};

// ---- send ----

TEST_F(VideoFlows, SendNeedsAConnection) {
    open_offline(videotest::server_info({}, {}, {"AxisIP"}));
    video()->SendMessage(WM_COMMAND, ID_CONFIG_FILE_LOADED, 0);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message("KTRGU00b5")}));
    // Counts requests to every path, so the refused send must not cause traffic of any kind.
    EXPECT_EQ(server.requestCount(), 0u);
}

// One row of the send test: the server's version and options, the question expected while it
// processes, and the path the configuration must go to.
struct AskCase {
    const char *name;
    const char *version;
    std::vector<std::string> options;
    const char *question;  // null: none asked
    // Must receive no request after Cancel and exactly one after the send that goes through.
    const char *path;
};

// GoogleTest finds this by argument type, so it has to stay in the namespace of AskCase. Failures
// then show the row's name instead of the raw bytes of the struct.
void PrintTo(const AskCase &c, std::ostream *out) { *out << c.name; }

class VideoSendQuestions : public VideoFlows, public ::testing::WithParamInterface<AskCase> {};

// A processing server: before 5.0 the send asks, from 5.0 on only after a file was opened (the whole
// configuration is sent); Cancel sends nothing, OK sends and locks the pages.
TEST_P(VideoSendQuestions, WhileTheServerProcesses) {
    const AskCase &c = GetParam();
    ServerSetup setup;
    setup.version = c.version;
    setup.options = c.options;
    load(setup);
    app->SetProcessingStatus("Traitement", 4);
    // Without this check, the row that expects no question could pass simply because the server
    // wasn't processing.
    ASSERT_TRUE(app->IsServerProcessing());
    // The flag shows whether a send took place: it must survive Cancel and be cleared by the send
    // that goes out.
    video()->SetChanged(true);
    if (c.question != nullptr) {
        // Set before the click, because the box opens and is answered while the click is being
        // handled.
        boxes->Answer(IDCANCEL);
        click(IDC_VIDEO_SEND);
        EXPECT_EQ(box_texts(), (std::vector<std::string>{message(c.question)}));
        EXPECT_EQ(server.requestCount(c.path), 0u);
        EXPECT_TRUE(video()->IsChanged());
        // Forgets the cancelled question, so the count after the second click covers that click
        // alone. No answer is queued for it here: the send relies on the box then being accepted.
        boxes->Clear();
    }
    click(IDC_VIDEO_SEND);
    EXPECT_EQ(box_texts().size(), c.question != nullptr ? 1u : 0u);
    EXPECT_EQ(server.requestCount(c.path), 1u);
    EXPECT_FALSE(video()->IsChanged());
    EXPECT_TRUE(video()->IsLocked());
}

// The two 5.24 rows differ only in the option. Without it the whole configuration goes to
// /setVideoConfig.xml after a question; with it only the changes go to /changeVideoConfig.xml and
// nothing is asked. The names become part of the test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Servers, VideoSendQuestions,
    ::testing::Values(AskCase{"older_server", "4.0", {}, "KTRGU009b", "/setVideoConfig.xml"},
                      AskCase{"whole_configuration", "5.24", {}, "KTRGU009d", "/setVideoConfig.xml"},
                      AskCase{"changes_only", "5.24", {"SINGLE_CHANNEL_START_STOP"}, nullptr, "/changeVideoConfig.xml"}),
    [](const ::testing::TestParamInfo<AskCase> &info) { return std::string(info.param.name); });

TEST_F(VideoFlows, OpenedFileIsSentAndEveryShownStreamMarked) {
    ServerSetup setup;
    setup.inputs = {"AxisIP"};
    setup.streams = 3;
    load(setup);
    // Selects two of the three streams, 1 and 3. Their save marks are cleared next, so a 1 read
    // afterwards can only come from handling the opened file.
    videotest::select(config(), {1, 3});
    qv_config_set_videostream_to_save(config(), 1, 0);
    qv_config_set_videostream_to_save(config(), 3, 0);
    // Handled at once: the reload the send asks for waits until the loop runs again.
    video()->SendMessage(WM_COMMAND, ID_CONFIG_FILE_LOADED, 0);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_EQ(qv_config_get_videostream_to_save(config(), 1), 1);
    EXPECT_EQ(qv_config_get_videostream_to_save(config(), 3), 1);
    EXPECT_TRUE(calls.has(apptest::command("video", ID_CONFIG_FILE_LOADED)));
}

// ---- leaving the page ----

TEST_F(VideoFlows, LeavingWithUnsentChangesAsks) {
    load(ServerSetup{});
    const int groupTab = tab_of("KTRGU005a");
    // Rejects both -1, no such tab, and 0, the video tab itself.
    ASSERT_GT(groupTab, 0);
    ASSERT_EQ(tabs()->GetCurSel(), 0);
    // Nothing changed: the page is left without a question.
    UiUserSelectTab(tabs(), groupTab);
    EXPECT_EQ(tabs()->GetCurSel(), groupTab);
    EXPECT_TRUE(box_texts().empty());
    // Back to the video page, since the question is about leaving it.
    UiUserSelectTab(tabs(), 0);
    ASSERT_EQ(tabs()->GetCurSel(), 0);

    video()->SetChanged(true);
    boxes->Answer(IDCANCEL);
    UiUserSelectTab(tabs(), groupTab);
    EXPECT_EQ(tabs()->GetCurSel(), 0);
    // The tab control's selection and the visible page are separate windows' states, so the
    // refused change is checked on both.
    EXPECT_TRUE(video()->IsWindowVisible());
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message("KTRGU00ed")}));
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);

    // The same move without a queued Cancel: the question is accepted, the changes are sent, and
    // only then may the tab change stand.
    UiUserSelectTab(tabs(), groupTab);
    EXPECT_EQ(tabs()->GetCurSel(), groupTab);
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_FALSE(video()->IsChanged());
}

TEST_F(VideoFlows, NextAndRefresh) {
    ServerSetup setup;
    setup.inputs = {"HaldenVideo"};
    setup.shape = [](_qv_config *config) { recorder(config, 1); };
    load(setup);
    click(IDC_VIDEO_NEXT);
    EXPECT_EQ(tabs()->GetCurSel(), 1);
    main->SwitchToVideoSetup();
    pump_for(50);
    idle();
    ASSERT_TRUE(control(IDC_VIDEO_REFRESH)->IsWindowVisible());
    click(IDC_VIDEO_REFRESH);
    EXPECT_TRUE(box_texts().empty());  // no question
    ASSERT_TRUE(wait_loads(1));
    // One request belongs to the first load and the second to the refresh.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 2u);
}

// A change the server pushed reloads the record while a dialog is open: what the dialog ends with is not
// applied to the record that replaced the one it was opened on.
TEST_F(VideoFlows, ReloadWhileADialogIsOpenDropsItsChange) {
    ServerSetup setup;
    setup.inputs = {"AxisIP"};
    load(setup);
    // Clears the recorded calls first, so the wait is for this reload and not satisfied by an
    // earlier one. A failed ASSERT in here leaves only the lambda; the test itself goes on.
    auto reload = [&] {
        calls.clear();
        ASSERT_TRUE(app->RefreshConfiguration());
        ASSERT_TRUE(wait_loads(1));
        settle_on_video_page(setup.streams);
    };
    user_row(row_with(message("KTRGU00db")));
    {
        // The record is replaced between the opening of the dialog and its OK. The fields are
        // still filled in and confirmed, so there is a real change to be dropped.
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &d) {
            reload();
            type_text(d, IDC_VIE_HOST, "10.0.0.9");
            type_text(d, IDC_VIE_USER, "root");
            press(d, IDOK);
        }));
        click(IDC_VIDEO_ADD);
    }
    // The server's record has two streams; a third would be the camera typed into the dialog.
    EXPECT_EQ(qv_config_get_num_videostream(config()), 2);
    EXPECT_FALSE(video()->IsChanged());
    EXPECT_TRUE(log->contains("Video setup change dropped: the configuration was reloaded meanwhile"));

    user_row(row_of_channel(2));
    boxes->Clear();
    {
        // Reloads while the delete confirmation is open, then confirms it. Channel 2 must still
        // exist afterwards, since the OK was given for the old record.
        UiMessageBoxHook previous = UiSetMessageBoxHook([&](const UiMessageBoxCall &) {
            reload();
            return IDOK;
        });
        click(IDC_VIDEO_DELETE);
        // The temporary hook refers to locals of this test, so the fixture's own hook must be back
        // before the test ends.
        UiSetMessageBoxHook(previous);
    }
    EXPECT_TRUE(qv_config_channel_exists(config(), 2));

    const int groupTab = tab_of("KTRGU005a");
    UiUserSelectTab(tabs(), groupTab);
    {
        UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
            reload();
            type_text(d, IDC_GROUP_EDIT_NAME, "Dock");
            UiUserSelect(static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_UNASSIGNED)), 0);
            UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));
            press(d, IDOK);
        }));
        UiUserClick(groups()->GetDlgItem(IDC_GROUP_ADD));
    }
    // The name and a camera were supplied and OK pressed, so zero groups means the change was
    // dropped and not that it was incomplete.
    EXPECT_EQ(qv_config_get_num_groups(config()), 0);
    EXPECT_TRUE(log->contains("Camera group change dropped: the configuration was reloaded meanwhile"));
}

// ---- recorder devices ----

class RecorderAdd : public VideoFlows {
protected:
    // The server serves the recorder with that many cameras once it was sent a configuration. A server
    // from 13.00 on is asked for its product information before the received record is installed; its
    // answer may come late.
    void serve_recorder(int cameras, const char *version = "5.24", int productDelayMs = 0) {
        ServerSetup setup;
        setup.version = version;
        setup.inputs = {"HaldenVideo", "AxisIP"};
        setup.streams = 1;
        route_load(setup);
        qvtest::Route products = qvtest::Route::reply(qvtest::HttpReply::fixture("server/product_info.xml"));
        products.delayMs = productDelayMs;
        server.route("/getProductInfo.xml", products);
        ServerSetup after = setup;
        after.shape = [cameras](_qv_config *config) { recorder(config, cameras); };
        // Both answers are built in advance, so the route only has to pick one of two finished
        // strings.
        const std::string before = apptest::config_xml(setup);
        const std::string added = apptest::config_xml(after);
        // The lambdas hold their own shared copy of the pointer, so the flag lives as long as they
        // do. It is atomic because it may be set and read on different threads.
        sent = std::make_shared<std::atomic<bool>>(false);
        auto sentFlag = sent;
        server.observe([sentFlag](const qvtest::LoggedRequest &request) {
            // Set by the first send and never reset here, so every later fetch returns the record
            // with the recorder.
            if (request.path == "/setVideoConfig.xml") sentFlag->store(true);
        });
        server.route("/getVideoConfig.xml", qvtest::Route::answering([sentFlag, before, added](const qvtest::LoggedRequest &) {
                         return qvtest::HttpReply::xml(sentFlag->load() ? added : before);
                     }));
        answer_sends();
        open_window();
        main->ShowWindow(SW_SHOW);
        ASSERT_TRUE(wait_loads(1));
        settle_on_video_page(setup.streams);
        // Drops the requests of the first load, so the tests count from the add on.
        server.clearLog();
    }
    void TearDown() override {
        // Detached before the base teardown, so requests made while closing no longer reach the
        // observer.
        server.observe(nullptr);
        VideoFlows::TearDown();
    }
    // Add on the recorder kind; the connection fields answered with this host.
    void add_recorder(std::function<void(CCameraSelectionDlg &)> selection) {
        user_row(row_with(message("KTRGU00dd")));
        ASSERT_TRUE(enabled(IDC_VIDEO_ADD));
        // The caption confirms that the chosen row leads to adding a recorder and not a single
        // camera.
        ASSERT_EQ(caption(IDC_VIDEO_ADD), message("KTRGU01ff"));
        dialogs = 0;
        // Kept in a member because the camera selection opens later, when the server has answered
        // and this method has already returned. The selection callback is copied for the same
        // reason.
        script = std::make_unique<UiScriptedDialogs>([this, selection](CDialog &dialog) {
            ++dialogs;
            if (auto *connect = dynamic_cast<CNetConnectDlg *>(&dialog)) {
                // The connection of the new device, with its name shown.
                CString text;
                connect->GetDlgItemText(IDC_NET_NAME, text);
                connectionName = text.GetString();
                connectionNameShown = connect->GetDlgItem(IDC_NET_NAME)->IsWindowVisible() != FALSE;
                connectionPort = static_cast<int>(connect->GetDlgItemInt(IDC_NET_PORT));
                connect->GetDlgItemText(IDC_NET_USER, text);
                connectionUser = text.GetString();
                type_text(*connect, IDC_NET_HOST, "dvr.local");
                press(*connect, IDOK);
            } else if (auto *cameras = dynamic_cast<CCameraSelectionDlg *>(&dialog)) {
                selection(*cameras);
            } else {
                // An unexpected dialog is cancelled so it can't block the test, but it has been
                // counted, so the check on the number of dialogs still reveals it.
                dialog.EndDialog(IDCANCEL);
            }
        });
        UiUserClick(control(IDC_VIDEO_ADD));
    }
    std::shared_ptr<std::atomic<bool>> sent;
    std::unique_ptr<UiScriptedDialogs> script;
    // Counts every dialog of the add: 1 for the connection, 2 once the camera selection has
    // opened.
    int dialogs = 0;
    // Read before the script types the host, so these hold what the dialog offered on its own.
    std::string connectionName, connectionUser;
    bool connectionNameShown = false;
    int connectionPort = 0;
};

struct RecorderServer {
    const char *name;
    const char *version;
    // Holds back the product information; 300 makes it arrive well after a configuration answered
    // at once.
    int productDelayMs;
};

void PrintTo(const RecorderServer &c, std::ostream *out) { *out << c.name; }

class RecorderAddServers : public RecorderAdd, public ::testing::WithParamInterface<RecorderServer> {};

// The camera selection comes once the answered record is the record, whichever of the configuration
// and the product information answers first.
TEST_P(RecorderAddServers, CamerasChosenAfterTheServerAddedTheDevice) {
    serve_recorder(3, GetParam().version, GetParam().productDelayMs);
    std::vector<std::string> offered;
    add_recorder([&](CCameraSelectionDlg &d) {
        for (const auto &entry : d.GetCameras()) offered.emplace_back(entry.cameraName.GetString());
        auto *list = static_cast<CListBox *>(d.GetDlgItem(IDC_CAMSEL_LIST));
        // Positions 0 and 2 are chosen and 1 is left out. Ids 10 and 12 must then be shown, id 11
        // not, and the rows read "(1) Voie 0" and "(3) Voie 2".
        UiUserSelect(list, 0);
        UiUserSelect(list, 2);
        press(d, IDOK);
    });
    // Waits for two or more dialogs, not exactly two, so a surplus one fails the exact count below
    // instead of running into the timeout.
    ASSERT_TRUE(pump_until([&] { return dialogs >= 2 && !app->m_bLoading.load(); }));
    // Leaves time for a surplus dialog or send to turn up before the exact counts are checked.
    pump_for(100);
    EXPECT_EQ(connectionName, "Halden III DVR 1");
    EXPECT_TRUE(connectionNameShown);
    EXPECT_EQ(connectionPort, 4000);
    EXPECT_EQ(connectionUser, "Administrator");
    // The device went to the server with its connection.
    const auto sends = server.requests("/setVideoConfig.xml");
    // Only the device itself has been sent. The choice of cameras is a local change still waiting
    // for the next send, which is why the page must report unsent changes below.
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_NE(sends[0].body.find("dvr.local"), std::string::npos);
    EXPECT_EQ(offered, (std::vector<std::string>{"Voie 0", "Voie 1", "Voie 2"}));
    EXPECT_EQ(qv_config_get_video_device_display_flag(config(), 10), 1);
    EXPECT_EQ(qv_config_get_video_device_display_flag(config(), 11), 0);
    EXPECT_EQ(qv_config_get_video_device_display_flag(config(), 12), 1);
    EXPECT_GE(row_with("Halden III DVR 1"), 0);
    EXPECT_GE(row_with("(1) Voie 0"), 0);
    EXPECT_EQ(row_with("Voie 1"), -1);
    EXPECT_GE(row_with("(3) Voie 2"), 0);
    EXPECT_TRUE(video()->IsChanged());
    EXPECT_FALSE(app->IsDeviceOperationPending());
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(box_texts().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, RecorderAddServers,
                         ::testing::Values(RecorderServer{"without_product_information", "5.10", 0},
                                           RecorderServer{"late_product_information", "5.24", 300},
                                           RecorderServer{"product_information", "5.24", 0}),
                         [](const ::testing::TestParamInfo<RecorderServer> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(RecorderAdd, DeviceWithoutCamerasIsDeletedAgain) {
    // With 0 cameras the record after the send holds the device but nothing to choose from.
    serve_recorder(0);
    add_recorder([&](CCameraSelectionDlg &d) { d.EndDialog(IDCANCEL); });
    const std::string failed =
        message("KTRGU0204", {qv_arg_text("itemName", "Halden III DVR 1"), qv_arg_text("hostName", "dvr.local")});
    ASSERT_TRUE(pump_until([&] { return boxes_with(failed) == 1; }));
    // The first send adds the device and the second takes it away again. It may follow the message
    // box, so it is waited for separately.
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/setVideoConfig.xml") == 2; }));
    // Only the connection dialog opened; an empty camera selection must not be offered.
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(video()->GetEditDevice(), -1);
    // The second send carries no device.
    EXPECT_EQ(last_body("/setVideoConfig.xml").find("dvr.local"), std::string::npos);
}

// ---- all of it in the next send ----

TEST_F(VideoFlows, SourceAddedEditedEnabledAndAGroupReachTheServer) {
    ServerSetup setup;
    setup.inputs = {"AxisIP"};
    load(setup);

    // A group on the group page.
    const int groupTab = tab_of("KTRGU005a");
    UiUserSelectTab(tabs(), groupTab);
    ASSERT_EQ(tabs()->GetCurSel(), groupTab);
    {
        UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
            type_text(d, IDC_GROUP_EDIT_NAME, "Entrée");
            // Picks the second entry of the unassigned cameras.
            UiUserSelect(static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_UNASSIGNED)), 1);
            UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));
            press(d, IDOK);
        }));
        UiUserClick(groups()->GetDlgItem(IDC_GROUP_ADD));
    }
    ASSERT_EQ(qv_config_get_num_groups(config()), 1);
    UiUserSelectTab(tabs(), 0);
    ASSERT_EQ(tabs()->GetCurSel(), 0);

    // A camera added disabled, renamed, then enabled.
    user_row(row_with(message("KTRGU00db")));
    {
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &d) {
            type_text(d, IDC_VIE_CAMERA_NAME, "Porte Nord");
            type_text(d, IDC_VIE_HOST, "10.0.0.9");
            type_text(d, IDC_VIE_USER, "root");
            // A new camera starts out enabled, so one click turns it off; the channel must exist
            // afterwards without being selected.
            UiUserClick(d.GetDlgItem(IDC_VIE_ENABLED));
            press(d, IDOK);
        }));
        click(IDC_VIDEO_ADD);
    }
    // The server's record has channels 1 and 2, so the added camera becomes 3.
    ASSERT_TRUE(qv_config_channel_exists(config(), 3));
    EXPECT_FALSE(qv_config_is_channel_selected(config(), 3));
    user_row(row_of_channel(3));
    {
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &d) {
            type_text(d, IDC_VIE_CAMERA_NAME, "Porte Sud");
            press(d, IDOK);
        }));
        click(IDC_VIDEO_EDIT);
    }
    user_row(row_of_channel(3));
    // The button works both ways, so its caption is checked first: it must offer enabling, or the
    // click would do the opposite.
    ASSERT_EQ(caption(IDC_VIDEO_ENABLE), message("KTRGU0205"));
    click(IDC_VIDEO_ENABLE);
    ASSERT_TRUE(qv_config_is_channel_selected(config(), 3));

    click(IDC_VIDEO_SEND);
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    const std::string body = last_body("/setVideoConfig.xml");
    EXPECT_NE(body.find("Porte Sud"), std::string::npos);
    // The first name was replaced before anything was sent, so only the later one may reach the
    // server.
    EXPECT_EQ(body.find("Porte Nord"), std::string::npos);
    EXPECT_NE(body.find("10.0.0.9"), std::string::npos);
    // Compares the accented letter byte for byte, so the request body must use the same encoding
    // as this source file.
    EXPECT_NE(body.find("Entrée"), std::string::npos);
    const size_t from = body.find("<SelectedInputs");
    const size_t to = body.find("</SelectedInputs>");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    // Searches only between the tags of the selected inputs, since a 3 can also be the value of
    // some other element in the body.
    EXPECT_NE(body.substr(from, to - from).find(">3<"), std::string::npos);
    EXPECT_FALSE(video()->IsChanged());
}

}  // namespace
