// The video setup page over a record built here: the rows it lists, the idle rules of its buttons, and
// its local flows (add, edit, enable, delete, delete all, add all analogue inputs) with their messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VideoPageTest.h"
#include "config/ConfigChannelContents.h"
#include "domain/ZoneBase.h"

namespace {

using videotest::on;
using videotest::press;
using videotest::type_text;

// Drives the video setup page with no server behind it. A test opens the page with made-up server
// information, writes streams, devices and selected channels straight into the record, and calls
// reload so that the page builds its rows from them. It then selects a row and clicks as a user
// would, and a scripted hook answers any dialog that opens. Results are checked on three sides:
// the rows and enabled channels of the page, the record itself, and the message boxes shown. The
// page reads the record only when loaded, so a direct change to the record needs a reload before
// it can be seen.
class VideoPage : public videotest::VideoPageTest {
protected:
    // Server information and the record of the idle table: a board of two inputs with a valid and an
    // invalid input, a recorder with one camera, a network camera; channel 1 enabled.
    void open_sample(const std::vector<std::string> &options, bool halden) {
        // Without halden the record still holds a recorder that the server does not support, which
        // is what the "unsupported" cases rely on.
        std::vector<std::string> inputs = {"AxisIP"};
        if (halden) inputs.push_back("HaldenVideo");
        open_offline(videotest::server_info(options, {{"Board A", 2}}, inputs));
        videotest::add_analog(config(), 1, 1, 0, 1, "Entrance");
        // Input 9 on a board with two inputs, which makes this stream invalid.
        videotest::add_analog(config(), 2, 2, 0, 9, "Broken");
        videotest::add_device(config(), 1, "DVR Est", "dvr.local");
        videotest::add_device_camera(config(), 3, 3, 1, 0, "Quai", true);
        videotest::add_network(config(), 4, 4, 9, "10.0.0.4", "Gate");
        videotest::select(config(), {1});
        reload();
    }
    // Drops the answer of LoadPage, so tests about that answer call LoadPage themselves. Messages
    // are off by default to keep set-up loads out of the box list.
    void reload(bool messages = false) {
        video()->LoadPage(messages);
        video()->ReleasePage();
    }
    // The channels the record has selected.
    std::vector<int> selection() const { return videotest::selected(config()); }
};

// ---- rows ----

TEST_F(VideoPage, RowsFollowTheRecordAndTheKindsOffered) {
    open_sample({}, false);
    // Without recorder support the record's recorder still gets its kind, once, at the end.
    const std::vector<std::string> expected = {
        message("KTRGU00da"),
        "       Board A",
        std::string(14, ' ') + "(1) Entrance",
        std::string(14, ' ') + "(9) Broken",
        message("KTRGU00db"),
        "       Gate",
        message("KTRGU00dd"),
        "       DVR Est",
        std::string(14, ' ') + "(1) Quai",
    };
    // Kinds stand at the margin, boards and devices are indented by 7 blanks and their streams by
    // 14. The number in brackets counts from 1: the recorder camera added with index 0 shows as
    // (1).
    EXPECT_EQ(rows(), expected);
    EXPECT_EQ(list()->GetItemCount(), 9);
    EXPECT_EQ(video()->GetEnabledChannels(), (std::vector<int>{1}));
    // Row 2 is Entrance, the one selected channel, so its column 3 carries the mark. Row 3,
    // Broken, is not selected and stays blank.
    EXPECT_EQ(video()->GetTree().GetColumnText(2, 3), message("KTRGU01f3").c_str());
    EXPECT_EQ(video()->GetTree().GetColumnText(3, 3), "");
    EXPECT_FALSE(video()->GetTree().GetRow(3)->AsStream()->IsValid());  // no input 9 on the board
    EXPECT_FALSE(video()->GetTree().GetRow(8)->AsStream()->IsValid());  // recorder camera, no support
    // The recorder is listed with 0 because its only camera, channel 3, is not selected.
    EXPECT_EQ(video()->GetDeviceUsage(), (std::vector<std::pair<int, int>>{{1, 0}}));

    // A kind the server does not offer: no row, and its streams are not listed.
    videotest::add_file(config(), 5, 5, 2, "/videos/hall.avi", "Hall");
    reload();
    EXPECT_EQ(row_with("Hall"), -1);
    EXPECT_EQ(rows().size(), expected.size());
}

TEST_F(VideoPage, StreamsOfInterleavedBoardsStayUnderTheirBoard) {
    open_offline(videotest::server_info({}, {{"Board A", 4}, {"Board B", 4}}, {}));
    // The record holds the streams in the order A, B, A. The page has to gather them by board, or
    // Board A would be split or appear twice.
    videotest::add_analog(config(), 1, 1, 0, 1, "A1");
    videotest::add_analog(config(), 2, 2, 1, 1, "B1");
    videotest::add_analog(config(), 3, 3, 0, 2, "A2");
    reload();
    const std::vector<std::string> expected = {message("KTRGU00da"), "       Board A", std::string(14, ' ') + "(1) A1",
                                               std::string(14, ' ') + "(2) A2", "       Board B",
                                               std::string(14, ' ') + "(1) B1"};
    EXPECT_EQ(rows(), expected);
}

TEST_F(VideoPage, HiddenRecorderCamerasAndDeviceLimits) {
    open_offline(videotest::server_info({}, {}, {"HaldenVideo"}));
    videotest::add_device(config(), 1, "DVR Est", "dvr.local");
    std::vector<int> channels;
    for (int i = 0; i < 8; ++i) {
        // The last argument is the display flag: camera 7 is hidden, the other seven are shown.
        videotest::add_device_camera(config(), 10 + i, 10 + i, 1, i, ("Cam " + std::to_string(i)).c_str(), i != 7);
        channels.push_back(10 + i);
    }
    // Seven shown cameras enabled where the recorder takes six; the hidden one is selected too.
    videotest::select(config(), channels);
    EXPECT_FALSE(video()->LoadPage(true));
    const int limit = qv_device_type_get_max_num_connections(QV_DEVICE_TYPE_DVR);
    // The counts in this test are built around a limit of six, so another value stops it here
    // rather than failing further down for no clear reason.
    ASSERT_EQ(limit, 6);
    EXPECT_EQ(boxes_with(message("KTRGU00b1", {qv_arg_int("maxSelection", limit), qv_arg_text("deviceName", "DVR Est")})),
              1u);
    // Seven and not eight: the hidden camera is selected in the record but does not count as use
    // of the recorder.
    EXPECT_EQ(video()->GetDeviceUsage(), (std::vector<std::pair<int, int>>{{1, 7}}));
    EXPECT_EQ(row_with("Cam 7"), -1);
    // The hidden channel is left out of the enabled ones as well.
    EXPECT_EQ(video()->GetEnabledChannels().size(), 7u);
    // Without messages the limit answers the same, silently.
    boxes->Clear();
    EXPECT_FALSE(video()->LoadPage(false));
    EXPECT_TRUE(box_texts().empty());
    videotest::select(config(), {10, 11});
    EXPECT_TRUE(video()->LoadPage(true));
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(VideoPage, EmbeddedRecorderWithoutCamerasSaysSo) {
    open_offline(videotest::server_info({"EMBED_HALDEN"}, {}, {}));
    // The message only informs: unlike a device over its limit, a recorder without cameras still
    // lets the load succeed.
    EXPECT_TRUE(video()->LoadPage(true));
    EXPECT_EQ(boxes_with(message("KTRGU0200")), 1u);
    EXPECT_TRUE(video()->LoadPage(false));
    // Still the one box of the first load, as the list was not cleared in between.
    EXPECT_EQ(box_texts().size(), 1u);
}

// ---- idle rules ----

enum RowKind { kNone, kAnalogKind, kRecorderKind, kBoard, kDevice, kValidStream, kInvalidStream, kRecorderCamera };

// The selected row, the server and the lock are the input; six button states and two captions are
// the expected result. The bools are filled by position in the order of their comment.
struct IdleCase {
    const char *name;
    bool locked;
    RowKind row;
    std::vector<std::string> options;
    bool halden;
    // Enabled: add, edit, delete, enable, add all analogue, delete all; captions of add and enable.
    bool add, edit, remove, enable, addAll, deleteAll;
    const char *addCaption;
    const char *enableCaption;
};

void PrintTo(const IdleCase &c, std::ostream *out) { *out << c.name; }

class VideoIdleRules : public VideoPage, public ::testing::WithParamInterface<IdleCase> {
protected:
    // Rows are looked up by their text after loading, because their positions depend on the kinds
    // the server offers. Kinds go through the catalogue, so the lookup works in whichever language
    // is set.
    int row_of(RowKind kind) {
        switch (kind) {
            case kNone: return -1;
            case kAnalogKind: return row_with(message("KTRGU00da"));
            case kRecorderKind: return row_with(message("KTRGU00dd"));
            case kBoard: return row_with("Board A");
            case kDevice: return row_with("DVR Est");
            case kValidStream: return row_with("Entrance");
            case kInvalidStream: return row_with("Broken");
            case kRecorderCamera: return row_with("Quai");
        }
        return -1;
    }
};

TEST_P(VideoIdleRules, EnabledAndCaptions) {
    const IdleCase &c = GetParam();
    open_sample(c.options, c.halden);
    int row = row_of(c.row);
    // A row that is not found also gives -1, the value for no selection. Without this check such a
    // case would quietly test the wrong state.
    ASSERT_TRUE(c.row == kNone || row >= 0);
    select_row(row);
    // Locking comes after selecting: the locked cases expect all six buttons off but the captions
    // still those of the selected row.
    if (c.locked) video()->LockPage();
    // The idle pass sets the states and captions, so it has to run after both the selection and
    // the lock.
    idle();
    EXPECT_EQ(enabled(IDC_VIDEO_ADD), c.add);
    EXPECT_EQ(enabled(IDC_VIDEO_EDIT), c.edit);
    EXPECT_EQ(enabled(IDC_VIDEO_DELETE), c.remove);
    EXPECT_EQ(enabled(IDC_VIDEO_ENABLE), c.enable);
    EXPECT_EQ(enabled(IDC_VIDEO_ADD_ALL_ANALOG), c.addAll);
    EXPECT_EQ(enabled(IDC_VIDEO_DELETE_ALL), c.deleteAll);
    EXPECT_EQ(caption(IDC_VIDEO_ADD), message(c.addCaption));
    EXPECT_EQ(caption(IDC_VIDEO_ENABLE), message(c.enableCaption));
    // These two depend on the lock alone, whatever row is selected.
    for (UINT id : {IDC_VIDEO_NEXT, IDC_VIDEO_LIST}) EXPECT_EQ(enabled(id), !c.locked) << id;
}

// Captions follow the row even while the button is disabled. A recorder kind, device or recorder
// camera gives the recorder caption, the other rows the channel one, and only a row whose channel
// is enabled offers to disable.
const char *const kAddChannel = "KTRGU01fe";
const char *const kAddRecorder = "KTRGU01ff";
const char *const kEnable = "KTRGU0205";
const char *const kDisable = "KTRGU0206";

// Delete stays available for things that no longer work: an invalid stream or an unsupported
// device can be removed but not edited or enabled. Both embedded options turn off the two "all"
// buttons; with EMBED_TAV_VBOX a single stream cannot be deleted either, while with EMBED_HALDEN
// it can. Adding needs a kind row, and for the recorder kind also a server that supports it.
INSTANTIATE_TEST_SUITE_P(
    Rows, VideoIdleRules,
    ::testing::Values(
        IdleCase{"nothing_selected", false, kNone, {}, false, false, false, false, false, true, true, kAddChannel, kEnable},
        IdleCase{"analog_kind", false, kAnalogKind, {}, false, true, false, false, false, true, true, kAddChannel, kEnable},
        IdleCase{"recorder_kind", false, kRecorderKind, {}, true, true, false, false, false, true, true, kAddRecorder,
                 kEnable},
        IdleCase{"recorder_kind_unsupported", false, kRecorderKind, {}, false, false, false, false, false, true, true,
                 kAddRecorder, kEnable},
        IdleCase{"board", false, kBoard, {}, false, false, false, false, false, true, true, kAddChannel, kEnable},
        IdleCase{"device", false, kDevice, {}, true, false, true, true, false, true, true, kAddRecorder, kEnable},
        IdleCase{"device_unsupported", false, kDevice, {}, false, false, false, true, false, true, true, kAddRecorder,
                 kEnable},
        IdleCase{"valid_stream", false, kValidStream, {}, false, false, true, true, true, true, true, kAddChannel,
                 kDisable},
        IdleCase{"invalid_stream", false, kInvalidStream, {}, false, false, false, true, false, true, true, kAddChannel,
                 kEnable},
        IdleCase{"recorder_camera_unsupported", false, kRecorderCamera, {}, false, false, false, true, false, true, true,
                 kAddRecorder, kEnable},
        IdleCase{"valid_stream_embedded", false, kValidStream, {"EMBED_TAV_VBOX"}, false, false, true, false, true, false,
                 false, kAddChannel, kDisable},
        IdleCase{"valid_stream_embedded_recorder", false, kValidStream, {"EMBED_HALDEN"}, true, false, true, true, true,
                 false, false, kAddChannel, kDisable},
        IdleCase{"analog_kind_embedded", false, kAnalogKind, {"EMBED_TAV_VBOX"}, false, false, false, false, false, false,
                 false, kAddChannel, kEnable},
        IdleCase{"locked_valid_stream", true, kValidStream, {}, false, false, false, false, false, false, false,
                 kAddChannel, kDisable},
        IdleCase{"locked_analog_kind", true, kAnalogKind, {}, false, false, false, false, false, false, false,
                 kAddChannel, kEnable}),
    [](const ::testing::TestParamInfo<IdleCase> &info) { return std::string(info.param.name); });

TEST_F(VideoPage, RefreshCamerasShownOnlyWithDevices) {
    open_sample({}, true);
    idle();
    EXPECT_TRUE(control(IDC_VIDEO_REFRESH)->IsWindowVisible());
    EXPECT_TRUE(enabled(IDC_VIDEO_REFRESH));
    // Deletes the device behind the page's back, so the reload and the idle pass below are both
    // needed before the button can disappear.
    ASSERT_EQ(qv_config_delete_device(config(), 1), QV_OK);
    reload();
    idle();
    EXPECT_FALSE(control(IDC_VIDEO_REFRESH)->IsWindowVisible());
}

// ---- adding ----

TEST_F(VideoPage, NewNetworkCamerasByKind) {
    open_offline(videotest::server_info({}, {}, {"AxisIP", "TarnakIP"}));
    videotest::add_network(config(), 1, 1, 9, "10.0.0.1", "Gate");
    reload();
    const struct {
        const char *kindCode;
        int type;
        int port;
        const char *user;
        bool userEditable;
    } cases[] = {{"KTRGU00db", 9, 80, "", true}, {"KTRGU0226", 46, 554, "Administrator", false}};
    // Channel 1 is taken by Gate, so the dialog should propose 2 in the first round and 3 in the
    // second.
    int channel = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        ++channel;
        int kindRow = row_with(message(c.kindCode));
        ASSERT_GE(kindRow, 0);
        // The selected kind row decides the type of the new source; the dialog itself offers no
        // choice of type.
        user_row(kindRow);
        std::string seenUser;
        int seenPort = 0, seenId = 0;
        bool userEnabled = true;
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &dialog) {
            seenPort = dialog.GetDlgItemInt(IDC_VIE_PORT);
            seenId = dialog.GetDlgItemInt(IDC_VIE_CHANNEL_ID);
            CString user;
            dialog.GetDlgItemText(IDC_VIE_USER, user);
            seenUser = user.GetString();
            userEnabled = dialog.GetDlgItem(IDC_VIE_USER)->IsWindowEnabled() != FALSE;
            EXPECT_TRUE(dialog.IsNetworkShown());
            type_text(dialog, IDC_VIE_CAMERA_NAME, ("Cam " + std::to_string(c.type)).c_str());
            type_text(dialog, IDC_VIE_HOST, "cam.local");
            // For the other type the user field is disabled and already filled, so the name is
            // left as the dialog set it.
            if (c.type == 9) type_text(dialog, IDC_VIE_USER, "root");
            press(dialog, IDOK);
        }));
        click(IDC_VIDEO_ADD);
        EXPECT_EQ(seenPort, c.port);
        EXPECT_EQ(seenId, channel);
        EXPECT_EQ(seenUser, c.user);
        EXPECT_EQ(userEnabled, c.userEditable);
        ASSERT_TRUE(qv_config_channel_exists(config(), channel));
        // The settings belong to the stream and the name to the channel, so the stream id is
        // looked up and not assumed equal to the channel id.
        int stream = qv_config_get_videostream_id_for_channel(config(), channel);
        EXPECT_EQ(qv_config_get_network_videotype(config(), stream), c.type);
        EXPECT_STREQ(qv_config_get_network_ipaddr(config(), stream), "cam.local");
        EXPECT_EQ(qv_config_get_network_port(config(), stream), c.port);
        EXPECT_EQ(qv_config_get_network_scale(config(), stream), 2);
        EXPECT_STREQ(qv_config_get_network_username(config(), stream), c.type == 9 ? "root" : "Administrator");
        EXPECT_STREQ(qv_config_get_camera_name(config(), channel), ("Cam " + std::to_string(c.type)).c_str());
        EXPECT_GE(row_of_channel(channel), 0);
        // A new source is enabled at once, without a click on the enable button.
        EXPECT_TRUE(qv_config_is_channel_selected(config(), channel));
        EXPECT_TRUE(video()->IsChanged());
    }
    // Gate is missing because the test never selected it; adding sources must not enable others.
    EXPECT_EQ(video()->GetEnabledChannels(), (std::vector<int>{2, 3}));
}

TEST_F(VideoPage, AddRefusedIdsKeepTheDialogOpenAndAddNothing) {
    open_offline(videotest::server_info({}, {}, {"AxisIP"}));
    videotest::add_network(config(), 1, 1, 9, "10.0.0.1", "Gate");
    reload();
    // Id 7 is not in the record but is marked as pending, so it must be refused too, and with a
    // different message from a used id.
    app->AddVideoSetupId(7);
    // A used id, a pending id, one value below and one above the range 1 to 65535, and a text that
    // is not a number. The last three expect fixed texts, not catalogue messages.
    const struct {
        const char *id;
        std::string box;
    } cases[] = {
        {"1", message("KTRGU00e0", {qv_arg_int("chanId", 1)})},
        {"7", message("KTRGU00a9")},
        {"0", "Entrez un entier compris entre 1 et 65535."},
        {"70000", "Entrez un entier compris entre 1 et 65535."},
        {"12x", "Entrez un nombre entier."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Each round expects exactly one box, so those of the round before have to go first.
        boxes->Clear();
        user_row(row_with(message("KTRGU00db")));
        bool stayedOpen = false;
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &dialog) {
            type_text(dialog, IDC_VIE_CHANNEL_ID, c.id);
            type_text(dialog, IDC_VIE_HOST, "cam.local");
            type_text(dialog, IDC_VIE_USER, "root");
            press(dialog, IDOK);
            // Read inside the hook, since the dialog no longer exists after the click returns.
            stayedOpen = !dialog.IsEnded();
        }));
        click(IDC_VIDEO_ADD);
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(box_texts(), (std::vector<std::string>{c.box}));
        // Only Gate is left in the record, and the page does not count the refused attempt as a
        // change.
        EXPECT_EQ(qv_config_get_num_videostream(config()), 1);
        EXPECT_FALSE(video()->IsChanged());
    }
}

TEST_F(VideoPage, SixtyFifthEnabledChannelIsRefused) {
    open_offline(videotest::server_info({}, {}, {"AxisIP"}));
    std::vector<int> channels;
    for (int id = 1; id <= 65; ++id) {
        videotest::add_network(config(), id, id, 9, "10.0.0.1", ("Cam " + std::to_string(id)).c_str());
        // Sixty-five streams but only the first 64 selected, which fills the page to its limit.
        if (id <= 64) channels.push_back(id);
    }
    videotest::select(config(), channels);
    reload();
    ASSERT_EQ(video()->GetEnabledChannels().size(), 64u);
    user_row(row_of_channel(65));
    // The button gives no hint of the limit: it stays enabled, and the refusal comes as a message
    // after the click.
    ASSERT_TRUE(enabled(IDC_VIDEO_ENABLE));
    click(IDC_VIDEO_ENABLE);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message("KTRQV0007")}));
    EXPECT_EQ(video()->GetEnabledChannels(), channels);
    // The refusal must leave the record as it was too, not only the page.
    EXPECT_EQ(selection(), channels);

    // Disabling one makes room.
    user_row(row_of_channel(3));
    // The same button disables a channel that is enabled. That brings the count to 63, so channel
    // 65 now fits as number 64.
    click(IDC_VIDEO_ENABLE);
    EXPECT_FALSE(qv_config_is_channel_selected(config(), 3));
    user_row(row_of_channel(65));
    click(IDC_VIDEO_ENABLE);
    EXPECT_TRUE(qv_config_is_channel_selected(config(), 65));
    EXPECT_EQ(selection().size(), 64u);
    // Still only the box of the first attempt: neither the disabling nor the second enabling
    // showed a message.
    EXPECT_EQ(box_texts().size(), 1u);
    EXPECT_TRUE(video()->IsChanged());
}

TEST_F(VideoPage, EnablingPastADeviceLimitIsTakenBack) {
    open_offline(videotest::server_info({}, {}, {"HaldenVideo"}));
    videotest::add_device(config(), 1, "DVR Est", "dvr.local");
    std::vector<int> six;
    for (int i = 0; i < 7; ++i) {
        videotest::add_device_camera(config(), 10 + i, 10 + i, 1, i, ("Cam " + std::to_string(i)).c_str(), true);
        // Six of the seven cameras are selected, exactly what the recorder takes.
        if (i < 6) six.push_back(10 + i);
    }
    videotest::select(config(), six);
    // Loaded with messages on, to show that the limit itself is allowed and that the box further
    // down comes from the click.
    reload(true);
    ASSERT_TRUE(box_texts().empty());
    // Channel 16 is the seventh camera, 10 + 6.
    user_row(row_of_channel(16));
    click(IDC_VIDEO_ENABLE);
    EXPECT_EQ(boxes_with(message("KTRGU00b1", {qv_arg_int("maxSelection", 6), qv_arg_text("deviceName", "DVR Est")})),
              1u);
    // The seventh is removed again from both the record and the page, and the six from before stay
    // enabled.
    EXPECT_EQ(selection(), six);
    EXPECT_EQ(video()->GetEnabledChannels(), six);
}

// ---- editing ----

TEST_F(VideoPage, ScaleChangeScalesZonesAndSceneObjects) {
    open_offline(videotest::server_info({}, {}, {"AxisIP"}));
    videotest::add_network(config(), 1, 1, 9, "10.0.0.1", "Gate", 2);
    videotest::select(config(), {1});
    // A rectangle from (40, 20) to (200, 120) in the coordinates of scale 2. The values divide
    // evenly by 2, so halving and doubling them loses nothing.
    const int xs[] = {40, 200, 200, 40};
    const int ys[] = {20, 20, 120, 120};
    QV_Zone *zone = nullptr;
    ASSERT_EQ(qv_zone_init(&zone, 1, 1, xs, ys, 4), QV_OK);
    ASSERT_EQ(qv_config_add_zone(config(), 1, zone), QV_OK);
    // Releases the test's own zone; from here on the zone is read through the record.
    qv_zone_finish(&zone);
    // The third value, 40, is the right edge that object_right reads back.
    const QV_ConfigSceneObject person{0, 10, 40, 20, 120, 0.0f, 0.0f};
    ASSERT_EQ(qv_config_add_scene_object(config(), 1, &person), QV_OK);
    reload();

    // Asks for point 1, the second corner (200, 20), as points count from 0.
    auto first_point = [&] {
        int x = 0, y = 0;
        qv_zone_get_point(qv_config_get_at_zone(config(), 1, 0), 1, &x, &y);
        return std::make_pair(x, y);
    };
    // Gives -1 when the object is gone, so a lost object fails the comparison instead of crashing
    // the test.
    auto object_right = [&] {
        const QV_ConfigSceneObject *object = qv_config_get_at_scene_object(config(), 1, 0);
        return object != nullptr ? object->right : -1;
    };
    const struct {
        int formatIndex;  // 0 CIF, 1 QCIF
        std::pair<int, int> point;
        int right;
    } steps[] = {{1, {100, 10}, 20}, {0, {200, 20}, 40}, {0, {200, 20}, 40}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.formatIndex);
        user_row(row_of_channel(1));
        UiScriptedDialogs script(on<CVideoInputEdit>([&](CVideoInputEdit &dialog) {
            // Setting the selection from code sends no change notice, unlike a user's choice, so
            // this relies on the dialog reading the list at OK.
            static_cast<CComboBox *>(dialog.GetDlgItem(IDC_VIE_FORMAT))->SetCurSel(step.formatIndex);
            press(dialog, IDOK);
        }));
        click(IDC_VIDEO_EDIT);
        EXPECT_EQ(first_point(), step.point);
        EXPECT_EQ(object_right(), step.right);
    }
    EXPECT_EQ(qv_config_get_network_scale(config(), 1), 2);
}

TEST_F(VideoPage, EditWithoutChangingTheIdSkipsTheDuplicateCheck) {
    open_offline(videotest::server_info({}, {}, {"AxisIP"}));
    videotest::add_network(config(), 1, 1, 9, "10.0.0.1", "Gate");
    videotest::add_network(config(), 2, 2, 9, "10.0.0.2", "Yard");
    reload();
    user_row(row_of_channel(1));
    UiScriptedDialogs rename(on<CVideoInputEdit>([&](CVideoInputEdit &dialog) {
        type_text(dialog, IDC_VIE_CAMERA_NAME, "North gate");
        press(dialog, IDOK);
    }));
    click(IDC_VIDEO_EDIT);
    // Channel 1 exists in the record, so a plain duplicate check would have refused the unchanged
    // id.
    EXPECT_TRUE(box_texts().empty());
    EXPECT_STREQ(qv_config_get_camera_name(config(), 1), "North gate");

    // A new id is checked, and once changed the id the server knows waits for the send.
    user_row(row_of_channel(1));
    UiScriptedDialogs renumber(on<CVideoInputEdit>([&](CVideoInputEdit &dialog) {
        // Id 2 belongs to Yard, so this is refused and the dialog stays open for a second try; 9
        // is free and accepted.
        type_text(dialog, IDC_VIE_CHANNEL_ID, "2");
        press(dialog, IDOK);
        EXPECT_FALSE(dialog.IsEnded());
        type_text(dialog, IDC_VIE_CHANNEL_ID, "9");
        press(dialog, IDOK);
    }));
    click(IDC_VIDEO_EDIT);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message("KTRGU00e0", {qv_arg_int("chanId", 2)})}));
    EXPECT_TRUE(qv_config_channel_exists(config(), 9));
    // The channel was renumbered and not copied: the old id is gone.
    EXPECT_FALSE(qv_config_channel_exists(config(), 1));
}

// ---- deleting ----

TEST_F(VideoPage, DeleteStreamRecorderCameraAndDevice) {
    open_sample({}, true);
    // Both channels are selected so that the deletions below can also be seen to drop them from
    // the selection.
    videotest::select(config(), {1, 3});
    reload();
    // Marks the id as pending, so that the test can check that deleting the channel clears the
    // mark.
    app->AddVideoSetupId(1);

    // A stream: asked with its channel id; Cancel keeps it.
    user_row(row_with("Entrance"));
    // Covers one box only: the second click below gets the default answer, and the deletion goes
    // ahead. Both clicks ask, hence two boxes.
    boxes->Answer(IDCANCEL);
    click(IDC_VIDEO_DELETE);
    EXPECT_TRUE(qv_config_channel_exists(config(), 1));
    click(IDC_VIDEO_DELETE);
    EXPECT_EQ(boxes_with(message("KTRGU0018", {qv_arg_int("chanId", 1)})), 2u);
    EXPECT_FALSE(qv_config_channel_exists(config(), 1));
    EXPECT_FALSE(app->IsVideoSetupIdPending(1));
    EXPECT_EQ(selection(), (std::vector<int>{3}));
    EXPECT_EQ(row_with("Entrance"), -1);

    // A recorder camera is hidden, not deleted.
    user_row(row_with("Quai"));
    click(IDC_VIDEO_DELETE);
    EXPECT_TRUE(qv_config_videostream_exists(config(), 3));
    // The stream remains in the record with its display flag at 0, which takes it off the page and
    // out of the selection.
    EXPECT_EQ(qv_config_get_video_device_display_flag(config(), 3), 0);
    EXPECT_EQ(row_with("Quai"), -1);
    EXPECT_TRUE(selection().empty());

    // A device goes with its streams.
    boxes->Clear();
    user_row(row_with("DVR Est"));
    click(IDC_VIDEO_DELETE);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{message("KTRGU0203", {qv_arg_text("itemDesc", "DVR Est")})}));
    EXPECT_EQ(qv_config_get_num_devices(config()), 0);
    // The camera hidden above goes too, although it had no row of its own any more.
    EXPECT_FALSE(qv_config_videostream_exists(config(), 3));
    EXPECT_TRUE(video()->IsChanged());
}

TEST_F(VideoPage, DeleteAllAsksThenEmptiesTheSources) {
    open_sample({}, true);
    boxes->Answer(IDCANCEL);
    click(IDC_VIDEO_DELETE_ALL);
    // All four streams of the sample are still there: two analogue, one recorder camera and one
    // network camera. The refusal does not count as a change either.
    EXPECT_EQ(qv_config_get_num_videostream(config()), 4);
    EXPECT_FALSE(video()->IsChanged());
    click(IDC_VIDEO_DELETE_ALL);
    EXPECT_EQ(boxes_with(message("KTRGU0016")), 2u);
    EXPECT_EQ(qv_config_get_num_videostream(config()), 0);
    // Deleting all covers the recorder itself as well as its cameras.
    EXPECT_EQ(qv_config_get_num_devices(config()), 0);
    EXPECT_EQ(video()->GetTree().GetNumStreams(), 0);
    EXPECT_TRUE(video()->IsChanged());
}

// ---- all analogue inputs ----

TEST_F(VideoPage, AddAllAnalogInputsSkipsThoseThereAlready) {
    open_offline(videotest::server_info({}, {{"Board A", 2}, {"Board B", 1}}, {}));
    // Already there with the format the dialog proposes, so this input must be left alone.
    videotest::add_analog(config(), 1, 1, 0, 2, "There", 2);
    // The same input at another scale does not count as present: board, input and scale must all
    // match. Board B input 1 is therefore added a second time, at scale 2.
    videotest::add_analog(config(), 2, 2, 1, 1, "Other scale", 4);
    reload();
    int format = 0;
    UiScriptedDialogs script(on<CAddAnalogInputsDlg>([&](CAddAnalogInputsDlg &dialog) {
        auto *combo = static_cast<CComboBox *>(dialog.GetDlgItem(IDC_AAI_FORMAT));
        // The scale is kept as item data of the entry, so this reads the value itself and not the
        // position.
        format = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
        press(dialog, IDOK);
    }));
    click(IDC_VIDEO_ADD_ALL_ANALOG);
    EXPECT_EQ(format, 2);
    // Board A input 1 and board B input 1 (at CIF) are new; board A input 2 at CIF was there.
    EXPECT_EQ(qv_config_get_num_videostream(config()), 4);
    std::vector<std::string> added;
    // Channels 1 and 2 are taken, so the new ones get the next ids, 3 and 4.
    for (int id : {3, 4}) {
        ASSERT_TRUE(qv_config_channel_exists(config(), id));
        int stream = qv_config_get_videostream_id_for_channel(config(), id);
        // Packs board, input, scale and name into one text, for example "0/1/2" followed by the
        // name for board 0, input 1, scale 2.
        added.push_back(std::to_string(qv_config_get_video_board_index(config(), stream)) + "/" +
                        std::to_string(qv_config_get_video_input_number(config(), stream)) + "/" +
                        std::to_string(qv_config_get_video_scale(config(), stream)) + " " +
                        qv_config_get_camera_name(config(), id));
    }
    // Sorting fixes the order of the texts but not the numbering: the default name contains the
    // channel id, so the comparison still demands 3 for Board A and 4 for Board B.
    std::sort(added.begin(), added.end());
    EXPECT_EQ(added, (std::vector<std::string>{"0/1/2 " + message("KTRGU00d9", {qv_arg_int("chanId", 3)}),
                                               "1/1/2 " + message("KTRGU00d9", {qv_arg_int("chanId", 4)})}));
    EXPECT_TRUE(video()->IsChanged());
    // One kind row, two boards and four streams.
    EXPECT_EQ(rows().size(), 7u);
}

// Enter and Esc do nothing on the page.
TEST_F(VideoPage, EnterAndEscDoNothing) {
    open_sample({}, false);
    user_row(row_with("Entrance"));
    // An MFC dialog takes Return as OK and Esc as Cancel by default, which would close the page.
    // The keys go to the list with a stream selected, where a user would most likely press them.
    UiUserKey(list(), VK_RETURN);
    UiUserKey(list(), VK_ESCAPE);
    // Gives messages posted by the keys time to be handled, since a close that is still waiting
    // would otherwise go unnoticed.
    pump_for(50);
    EXPECT_TRUE(video()->IsWindow());
    EXPECT_TRUE(video()->IsWindowVisible());
    EXPECT_TRUE(box_texts().empty());
}

}  // namespace
