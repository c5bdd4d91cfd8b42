// The video source dialog: what it shows for each input type, the checks of OK in their order, the board
// and product changes, browsing for a file; and the format dialog of the add-all-analogue flow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "VideoPageTest.h"
#include "domain/QVProductInfo.h"

namespace {

using videotest::on;
using videotest::press;
using videotest::type_text;

// Tests that open the video source dialog without a user. A test fills the app's server
// information with serve, sets the dialog's public members as a caller would, and passes run a
// hook that looks at the open dialog and acts on it. What the dialog decided is then read back
// from the same members and from the recorded message boxes. The two parameterised suites below
// reuse the fixture with a table of cases each.
class VideoInputDialog : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The built-in editions: 127 and 255 may simulate live video from a file.
        qv_product_type_list_free();
    }
    // Each board is a name with its number of inputs. The result goes into the app's own server
    // information, so call this before the dialog opens, as the dialog builds its lists from it.
    void serve(const std::vector<std::string> &options, const std::vector<std::pair<std::string, int>> &boards,
               const std::vector<std::string> &inputs) {
        videotest::parse_server_info(app->m_serverInfo, videotest::server_info(options, boards, inputs));
    }
    // Runs the dialog with the hook; its result.
    INT_PTR run(CVideoInputEdit &dialog, std::function<void(CVideoInputEdit &)> act) {
        // The script is a local object, so the hook covers this one DoModal. A hook may return
        // with the dialog still open, as after a refused OK; such tests do not look at the result.
        UiScriptedDialogs script(on<CVideoInputEdit>(std::move(act)));
        return dialog.DoModal();
    }
    std::string message(const char *code, std::initializer_list<QV_MsgArg> args = {}) const {
        return qv_app_message(code, args).GetString();
    }
};

// Only meaningful inside a hook, while the dialog is on screen, because a child of a hidden window
// counts as not visible. The id must exist in the dialog: the pointer is used unchecked, here and
// in the helpers below.
bool shown(CDialog &dialog, UINT id) { return dialog.GetDlgItem(id)->IsWindowVisible() != FALSE; }
bool enabled(CDialog &dialog, UINT id) { return dialog.GetDlgItem(id)->IsWindowEnabled() != FALSE; }
std::string text_of(CDialog &dialog, UINT id) {
    CString text;
    dialog.GetDlgItemText(id, text);
    return text.GetString();
}
// The id must be that of a combo box, as the cast is not checked. Texts come back in list order,
// so comparing with a vector also checks the order.
std::vector<std::string> entries(CDialog &dialog, UINT id) {
    auto *combo = static_cast<CComboBox *>(dialog.GetDlgItem(id));
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        out.emplace_back(text.GetString());
    }
    return out;
}
// Zero-based position of the chosen entry, or -1 when nothing is chosen.
int selection(CDialog &dialog, UINT id) { return static_cast<CComboBox *>(dialog.GetDlgItem(id))->GetCurSel(); }

// One row of the table: the first four fields are what the dialog is given, the rest what it must
// show. The rows are filled by position, and the runs of bools would still compile if swapped, so
// a new field needs its value at the same place in each row.
struct InitCase {
    const char *name;
    int type;
    std::vector<std::string> options;
    std::vector<std::pair<std::string, int>> boards;
    std::vector<std::string> inputs;
    bool analog, network, file, format;       // shown
    // Independent of being shown: with "mjpeg_not_offered" the file group is hidden, yet its field
    // is enabled.
    bool analogOn, networkOn, fileOn;          // enabled
    const char *typeText;                      // catalogue code of 1014, null: the source name
    bool cameraName, cameraNumber, user, channelId;  // enabled
};

// GoogleTest finds this by argument lookup and prints the case name in a failure instead of the
// bytes of the struct.
void PrintTo(const InitCase &c, std::ostream *out) { *out << c.name; }

class VideoInputInit : public VideoInputDialog, public ::testing::WithParamInterface<InitCase> {};

// Opens the dialog once for each case and compares the controls with the row. One or two controls
// stand for each group, and the dialog's own Is...Shown answers must agree with what is really
// visible.
TEST_P(VideoInputInit, GroupsByInputType) {
    const InitCase &c = GetParam();
    serve(c.options, c.boards, c.inputs);
    CVideoInputEdit dialog(app.get());
    dialog.m_nInputType = c.type;
    // Marker text: it may appear in the type field only for rows whose typeText is null, the
    // others showing a catalogue text instead.
    dialog.m_strSourceName = "Source kind";
    dialog.m_nChannelId = 3;
    dialog.m_strUser = "viewer";
    run(dialog, [&](CVideoInputEdit &d) {
        EXPECT_EQ(shown(d, IDC_VIE_BOARD), c.analog);
        EXPECT_EQ(shown(d, IDC_VIE_BOARD_LABEL), c.analog);
        EXPECT_EQ(shown(d, IDC_VIE_HOST), c.network);
        EXPECT_EQ(shown(d, IDC_VIE_PASSWORD_LABEL), c.network);
        EXPECT_EQ(shown(d, IDC_VIE_FILE), c.file);
        EXPECT_EQ(shown(d, IDC_VIE_BROWSE), c.file);
        EXPECT_EQ(shown(d, IDC_VIE_FORMAT), c.format);
        EXPECT_EQ(enabled(d, IDC_VIE_INPUT_NUMBER), c.analogOn);
        EXPECT_EQ(enabled(d, IDC_VIE_HOST), c.networkOn);
        EXPECT_EQ(enabled(d, IDC_VIE_FILE), c.fileOn);
        EXPECT_EQ(text_of(d, IDC_VIE_INPUT_TYPE), c.typeText != nullptr ? message(c.typeText) : "Source kind");
        EXPECT_EQ(enabled(d, IDC_VIE_CAMERA_NAME), c.cameraName);
        EXPECT_EQ(enabled(d, IDC_VIE_CAMERA_NUMBER), c.cameraNumber);
        EXPECT_EQ(enabled(d, IDC_VIE_USER), c.user);
        EXPECT_EQ(enabled(d, IDC_VIE_CHANNEL_ID), c.channelId);
        EXPECT_EQ(d.IsAnalogShown(), c.analog);
        EXPECT_EQ(d.IsNetworkShown(), c.network);
        EXPECT_EQ(d.IsFileShown(), c.file);
        EXPECT_EQ(d.IsFormatShown(), c.format);
        // The source came in with the user "viewer", so for this type the dialog replaces the
        // name. The table also expects the field to be disabled.
        if (c.type == 46) {
            EXPECT_EQ(text_of(d, IDC_VIE_USER), "Administrator");
        }
        // The password never shows.
        EXPECT_NE(d.GetDlgItem(IDC_VIE_PASSWORD)->GetStyle() & ES_PASSWORD, 0u);
        // Leaves by Cancel, so that the checks of OK play no part in these cases.
        d.EndDialog(IDCANCEL);
    });
}

// One board with four inputs. Without a board the analogue group stays hidden, as
// "analog_without_boards" expects.
const std::vector<std::pair<std::string, int>> kBoards = {{"Board A", 4}};

// A group is shown only when the server offers the very kind of the source: type 4 stays hidden
// although "AVI" is offered. Enabling follows the type instead, so "axis_not_offered" has a hidden
// but enabled host, while "pnx" shows its host disabled. The last row repeats "axis" with a server
// option and loses just the camera name and the channel id.
INSTANTIATE_TEST_SUITE_P(
    Types, VideoInputInit,
    ::testing::Values(
        InitCase{"analog", 1, {}, kBoards, {}, true, false, false, true, true, false, false, nullptr, true, false, false,
                 true},
        InitCase{"analog_without_boards", 1, {}, {}, {}, false, false, false, true, true, false, false, nullptr, true,
                 false, false, true},
        InitCase{"avi", 2, {}, {}, {"AVI"}, false, false, true, false, false, false, true, "KTRGU0108", true, false, false,
                 true},
        InitCase{"mjpeg_not_offered", 4, {}, {}, {"AVI"}, false, false, false, false, false, false, true, "KTRGU0108",
                 true, false, false, true},
        InitCase{"quicktime", 45, {}, {}, {"QUICKTIME"}, false, false, true, false, false, false, true, "KTRGU01f1", true,
                 false, false, true},
        InitCase{"axis", 9, {}, {}, {"AxisIP"}, false, true, false, true, false, true, false, nullptr, true, true, true,
                 true},
        InitCase{"axis_not_offered", 9, {}, {}, {}, false, false, false, true, false, true, false, nullptr, true, true,
                 true, true},
        InitCase{"sony", 10, {}, {}, {"SonyIP"}, false, true, false, true, false, true, false, nullptr, true, false, true,
                 true},
        InitCase{"tarnak", 46, {}, {}, {"TarnakIP"}, false, true, false, true, false, true, false, nullptr, true, false,
                 false, true},
        InitCase{"pnx", 41, {}, {}, {"PNXVideo"}, false, true, false, false, false, false, false, nullptr, true, false,
                 false, true},
        InitCase{"recorder", 42, {}, {}, {"HaldenVideo"}, false, false, false, true, false, false, false, nullptr, false,
                 false, false, true},
        InitCase{"plain", 8, {}, {}, {}, false, false, false, true, false, false, false, nullptr, true, false, false, true},
        InitCase{"axis_on_older_recorder", 9, {"EMBED_KESTRUN"}, {}, {"AxisIP"}, false, true, false, true, false, true,
                 false, nullptr, false, true, true, false}),
    [](const ::testing::TestParamInfo<InitCase> &info) { return std::string(info.param.name); });

TEST_F(VideoInputDialog, BoardsInputsAndCameraNumbers) {
    serve({}, {{"Board A", 4}, {"Empty", 0}, {"Board C", 2}}, {"AxisIP"});
    CVideoInputEdit analog(app.get());
    analog.m_nInputType = 1;
    analog.m_nChannelId = 1;
    // Index in the server's list, which counts the board without inputs. Board C is therefore 2
    // here but sits at position 1 of the combo box, so the position cannot be used as the index.
    analog.m_nBoardIndex = 2;
    // Zero-based, while the list shows numbers from 1: index 1 is the entry "2".
    analog.m_nInputIndex = 1;
    run(analog, [&](CVideoInputEdit &d) {
        // Boards with inputs only, by name; the source's board and input selected.
        EXPECT_EQ(entries(d, IDC_VIE_BOARD), (std::vector<std::string>{"Board A", "Board C"}));
        EXPECT_EQ(selection(d, IDC_VIE_BOARD), 1);
        EXPECT_EQ(entries(d, IDC_VIE_INPUT_NUMBER), (std::vector<std::string>{"1", "2"}));
        EXPECT_EQ(selection(d, IDC_VIE_INPUT_NUMBER), 1);
        // Another board: its inputs, none chosen.
        UiUserSelect(static_cast<CComboBox *>(d.GetDlgItem(IDC_VIE_BOARD)), 0);
        EXPECT_EQ(entries(d, IDC_VIE_INPUT_NUMBER), (std::vector<std::string>{"1", "2", "3", "4"}));
        // The old choice is not carried over to the new board, so OK is refused until the user
        // picks an input.
        EXPECT_EQ(selection(d, IDC_VIE_INPUT_NUMBER), -1);
        press(d, IDOK);
        EXPECT_FALSE(d.IsEnded());  // no input
        UiUserSelect(static_cast<CComboBox *>(d.GetDlgItem(IDC_VIE_INPUT_NUMBER)), 3);
        press(d, IDOK);
    });
    EXPECT_EQ(analog.GetResult(), IDOK);
    EXPECT_EQ(analog.m_nBoardIndex, 0);
    // Position 3, shown as "4", is stored as 3.
    EXPECT_EQ(analog.m_nInputIndex, 3);
    // The test never sets the scale; OK with the format list left alone gives 2.
    EXPECT_EQ(analog.m_nScale, 2);

    CVideoInputEdit camera(app.get());
    camera.m_nInputType = 9;
    camera.m_nChannelId = 1;
    // Camera numbers count from 1, unlike the input index: number 20 is position 19, the last of
    // the twenty entries.
    camera.m_nCameraNumber = 20;
    camera.m_strHost = "cam.local";
    camera.m_strUser = "root";
    camera.m_nPort = 80;
    camera.m_nScale = 4;
    run(camera, [&](CVideoInputEdit &d) {
        EXPECT_EQ(entries(d, IDC_VIE_CAMERA_NUMBER).size(), 20u);
        EXPECT_EQ(selection(d, IDC_VIE_CAMERA_NUMBER), 19);
        // Scale 4 is the second format entry. OK must write back the scale and not the position.
        EXPECT_EQ(selection(d, IDC_VIE_FORMAT), 1);
        press(d, IDOK);
    });
    EXPECT_EQ(camera.GetResult(), IDOK);
    EXPECT_EQ(camera.m_nCameraNumber, 20);
    EXPECT_EQ(camera.m_nScale, 4);
    EXPECT_EQ(camera.m_nInitialScale, 4);
}

TEST_F(VideoInputDialog, ProductsAllowedForTheTypeAndTheSourcesOwn) {
    serve({}, {}, {"AVI", "AxisIP"});
    // Turns codes into the names the combo box shows, so the expectations can be written as codes.
    auto names = [](std::vector<int> codes) {
        std::vector<std::string> out;
        for (int code : codes) out.emplace_back(qv_product_type_get_name(code));
        return out;
    };
    CVideoInputEdit file(app.get());
    file.m_nInputType = 2;
    file.m_nChannelId = 1;
    // Product 1 is not among those allowed for a file source. It is listed only because the source
    // already has it, as the second dialog below shows by lacking it.
    file.m_nProductType = 1;
    run(file, [&](CVideoInputEdit &d) {
        EXPECT_EQ(entries(d, IDC_VIE_PRODUCT), names({1, 127, 255}));
        EXPECT_EQ(selection(d, IDC_VIE_PRODUCT), 0);
        UiUserSelect(static_cast<CComboBox *>(d.GetDlgItem(IDC_VIE_PRODUCT)), 2);
        press(d, IDOK);
    });
    EXPECT_EQ(file.m_nProductType, 255);

    // A product the list does not have: the first entry becomes the source's.
    CVideoInputEdit camera(app.get());
    camera.m_nInputType = 2;
    camera.m_nChannelId = 1;
    camera.m_nProductType = 77;
    run(camera, [&](CVideoInputEdit &d) {
        EXPECT_EQ(entries(d, IDC_VIE_PRODUCT), names({127, 255}));
        EXPECT_EQ(selection(d, IDC_VIE_PRODUCT), 0);
        d.EndDialog(IDCANCEL);
    });
    // The dialog was cancelled, and still the member changed from 77 to 127: the replacement
    // happens without OK.
    EXPECT_EQ(camera.m_nProductType, 127);
}

// One press of OK: the source as it stands and the single message expected, if any. As in the
// table above, fields are filled by position.
struct OkCase {
    const char *name;
    int type;
    bool adding;
    int channelId;
    const char *cameraName;
    const char *user;
    const char *host;
    int board;  // -1 none
    int input;  // index, -1 none
    const char *box;  // catalogue code of the message, null: accepted
    std::vector<std::pair<const char *, const char *>> args;  // arguments of the message (a "KTR..." value is a code)
};

void PrintTo(const OkCase &c, std::ostream *out) { *out << c.name; }

class VideoInputOk : public VideoInputDialog, public ::testing::WithParamInterface<OkCase> {};

// The checks in their order: each refusal shows its message and keeps the dialog open.
TEST_P(VideoInputOk, ChecksInOrder) {
    const OkCase &c = GetParam();
    serve({}, {{"Board A", 4}}, {"AxisIP", "SonyIP", "TarnakIP"});
    // Takes channel 1, so a new source with id 1 is a duplicate while an edited source may keep
    // it.
    videotest::add_network(app->GetConfig(), 1, 1, 9, "10.0.0.1", "Gate");
    CVideoInputEdit dialog(app.get());
    dialog.m_nInputType = c.type;
    dialog.m_bNewSource = c.adding;
    dialog.m_nChannelId = c.channelId;
    // A new source has no id of its own, hence 0. For an edited one the original is 1, so
    // "own_id_unchanged" passes although channel 1 exists in the record.
    dialog.m_nOriginalChannelId = c.adding ? 0 : 1;
    dialog.m_strCameraName = c.cameraName;
    dialog.m_strUser = c.user;
    dialog.m_strHost = c.host;
    dialog.m_nPort = 80;
    dialog.m_nBoardIndex = c.board;
    dialog.m_nInputIndex = c.input;
    bool open = false;
    run(dialog, [&](CVideoInputEdit &d) {
        press(d, IDOK);
        // Must be read inside the hook, right after the press; once run has returned the dialog is
        // over in either case.
        open = !d.IsEnded();
    });
    if (c.box == nullptr) {
        EXPECT_FALSE(open);
        EXPECT_EQ(dialog.GetResult(), IDOK);
        EXPECT_TRUE(box_texts().empty());
        return;
    }
    EXPECT_TRUE(open);
    std::vector<QV_MsgArg> args;
    for (const auto &[name, value] : c.args)
        args.push_back(std::string(value).rfind("KTR", 0) == 0 ? qv_arg_code(name, value) : qv_arg_text(name, value));
    std::vector<char> expected(4096, '\0');
    qv_build_string_with_args(expected.data(), expected.size(), 0, qv_gui_get_lang(), c.box, static_cast<int>(args.size()),
                              args.data());
    // Exactly one box: the first failing check ends the round. "apostrophe_first" also has a used
    // id, a blank user and an empty host, yet only the name is reported.
    EXPECT_EQ(box_texts(), (std::vector<std::string>{expected.data()}));
}

// The name comes before the id, then the checks that belong to the type. Type 9 needs a user and a
// host, type 10 only a user, type 46 only a host, type 1 a board and then an input. A user made of
// blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Fields, VideoInputOk,
    ::testing::Values(
        OkCase{"own_id_unchanged", 9, false, 1, "Gate", "root", "cam", -1, -1, nullptr, {}},
        OkCase{"new_valid", 9, true, 2, "Yard", "root", "cam.local", -1, -1, nullptr, {}},
        OkCase{"apostrophe_first", 9, true, 1, "Bob's", "", "", -1, -1, "KTRGU031F",
               {{"chars", "'"}, {"fieldName", "KTRGU0110"}}},
        OkCase{"used_id", 9, true, 1, "Yard", "root", "cam", -1, -1, "KTRGU00e0", {{"chanId", "1"}}},
        OkCase{"sony_blank_user", 10, true, 2, "Yard", "   ", "", -1, -1, "KTRGU0010", {}},
        OkCase{"sony_host_not_checked", 10, true, 2, "Yard", "root", "", -1, -1, nullptr, {}},
        OkCase{"analog_no_board", 1, true, 2, "Hall", "", "", -1, -1, "KTRGU00e1", {}},
        OkCase{"analog_no_input", 1, true, 2, "Hall", "", "", 0, -1, "KTRGU00e2", {}},
        OkCase{"analog_complete", 1, true, 2, "Hall", "", "", 0, 2, nullptr, {}},
        OkCase{"axis_blank_user", 9, true, 2, "Yard", " ", "cam", -1, -1, "KTRGU0010", {}},
        OkCase{"axis_empty_host", 9, true, 2, "Yard", "root", "", -1, -1, "KTRGU01b0", {}},
        OkCase{"axis_host_semicolon", 9, true, 2, "Yard", "root", "cam;1", -1, -1, "KTRGU02fe",
               {{"fieldName", "Hostname"}}},
        OkCase{"tarnak_empty_host", 46, true, 2, "Yard", "", "", -1, -1, "KTRGU01b0", {}}),
    [](const ::testing::TestParamInfo<OkCase> &info) { return std::string(info.param.name); });

TEST_F(VideoInputDialog, BrowseOffersTheFiltersOfTheType) {
    serve({}, {}, {"AVI", "QUICKTIME"});
    // The dialog takes only a file that exists.
    const std::string path = (std::filesystem::temp_directory_path() / "qv_video_input_hall.avi").string();
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // dialog opens. Four bytes will do, as only its existence matters here.
    std::ofstream(path) << "RIFF";
    for (int type : {2, 45}) {
        SCOPED_TRACE(type);
        CString filter, extension;
        DWORD flags = 0;
        // Stands in for the file dialog: it notes how the dialog was set up, then answers as if
        // the user had picked the path. The notes live outside the hook because the file dialog is
        // gone when they are compared.
        UiFileDialogHook previous = UiSetFileDialogHook([&](CFileDialog &dialog) -> INT_PTR {
            filter = dialog.GetFilter();
            extension = dialog.GetDefaultExtension();
            flags = dialog.GetFlags();
            dialog.SetPathName(path.c_str());
            return IDOK;
        });
        CVideoInputEdit dialog(app.get());
        dialog.m_nInputType = type;
        dialog.m_nChannelId = 4;
        std::string shownPath;
        run(dialog, [&](CVideoInputEdit &d) {
            UiUserClick(d.GetDlgItem(IDC_VIE_BROWSE));
            shownPath = text_of(d, IDC_VIE_FILE);
            press(d, IDOK);
        });
        // The hook refers to variables of this loop round, so it has to be taken out before the
        // round ends.
        UiSetFileDialogHook(previous);
        EXPECT_EQ(filter, qv_app_message(type == 45 ? "KTRGU01f0" : "KTRGU0106"));
        EXPECT_NE(filter.Find("|"), -1);
        // The extension is handed over without its dot, which the catalogue text has. Both types
        // use the same one.
        EXPECT_EQ(CString(".") + extension, qv_get_gui_common_message(50, 0));
        // Compared as a whole, so an additional flag fails the test as well.
        EXPECT_EQ(flags, static_cast<DWORD>(OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST));
        EXPECT_EQ(shownPath, path);
        EXPECT_EQ(dialog.m_strFileName, path.c_str());
        EXPECT_TRUE(box_texts().empty());
    }
    // Only after both rounds, since each of them needs the file to exist.
    std::filesystem::remove(path);
}

TEST_F(VideoInputDialog, EnterIsOkAndEscIsCancel) {
    serve({}, {}, {"AxisIP"});
    CVideoInputEdit dialog(app.get());
    dialog.m_nInputType = 9;
    dialog.m_nChannelId = 5;
    dialog.m_strUser = "root";
    dialog.m_strHost = "cam";
    dialog.m_nPort = 80;
    // The same object is opened twice. Its fields are all valid, so Return passes the checks of
    // OK, and the Esc before it must leave them usable.
    EXPECT_EQ(run(dialog, [](CVideoInputEdit &d) { UiUserKey(&d, VK_ESCAPE); }), IDCANCEL);
    EXPECT_EQ(run(dialog, [](CVideoInputEdit &d) { UiUserKey(&d, VK_RETURN); }), IDOK);
}

TEST_F(VideoInputDialog, FormatDialogOffersCifAndQcif) {
    CAddAnalogInputsDlg dialog;
    // The member holds the scale, not the position in the list: 2 selects the first entry, and
    // picking the second stores 4.
    dialog.m_nFormat = 2;
    UiScriptedDialogs script(on<CAddAnalogInputsDlg>([&](CAddAnalogInputsDlg &d) {
        EXPECT_EQ(entries(d, IDC_AAI_FORMAT),
                  (std::vector<std::string>{message("KTRGU00de"), message("KTRGU00df")}));
        EXPECT_EQ(selection(d, IDC_AAI_FORMAT), 0);
        UiUserSelect(static_cast<CComboBox *>(d.GetDlgItem(IDC_AAI_FORMAT)), 1);
        press(d, IDOK);
    }));
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_nFormat, 4);
}

}  // namespace
