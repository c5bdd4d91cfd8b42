// The camera group page, the group dialog and the recorder's camera selection dialog: the tree of groups
// and unassigned cameras, the buttons by selection and lock, adding, changing and deleting groups, the
// moves between the lists and the checks of a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VideoPageTest.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigGroup.h"

namespace {

using videotest::on;
using videotest::press;
using videotest::type_text;

// Drives the group page over a record that the tests fill directly, and reads the result back from
// the tree, the buttons and the record itself.
class GroupPage : public videotest::VideoPageTest {
protected:
    // Cameras 1 to 5 (5 on a recorder, hidden when asked).
    void open_cameras(bool hiddenRecorderCamera = false) {
        open_offline(videotest::server_info({}, {}, {"AxisIP", "HaldenVideo"}, "5.24"));
        for (int id = 1; id <= 4; ++id)
            videotest::add_network(config(), id, id, 9, "10.0.0.1", ("Cam " + std::to_string(id)).c_str());
        // The recorder is entered before camera 5, which refers to it by its id 1. The last
        // argument of the camera is its visibility, hence the negation.
        videotest::add_device(config(), 1, "DVR", "dvr.local");
        videotest::add_device_camera(config(), 5, 5, 1, 0, "Quai", !hiddenRecorderCamera);
    }
    // Writes straight into the record, so the page shows nothing of it until refresh() is called.
    // A group without cameras skips the last call, since data() of an empty vector may be null. A
    // failed ASSERT leaves this helper but not the test that called it.
    void add_group(int id, const char *name, std::vector<int> cameras) {
        ASSERT_EQ(qv_config_add_group(config(), id, QV_CONFIG_UNCHANGED, nullptr, 0), QV_OK);
        ASSERT_EQ(qv_config_set_group_name(config(), id, name), QV_OK);
        if (!cameras.empty()) {
            ASSERT_EQ(qv_config_set_group_cameras(config(), id, cameras.data(), static_cast<int>(cameras.size())), QV_OK);
        }
    }
    // Loads the page from the record again and then releases it, because the buttons get their
    // state for the selection on release.
    void refresh() {
        groups()->LoadPage(false);
        groups()->ReleasePage();
    }
    CTreeCtrl *tree() const { return static_cast<CTreeCtrl *>(groups()->GetDlgItem(IDC_GROUP_TREE)); }
    bool button(UINT id) const { return groups()->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    // "text" for top items, "  text" for their children, in order.
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (HTREEITEM top = tree()->GetRootItem(); top != nullptr; top = tree()->GetNextSiblingItem(top)) {
            out.emplace_back(tree()->GetItemText(top).GetString());
            for (HTREEITEM child = tree()->GetChildItem(top); child != nullptr; child = tree()->GetNextSiblingItem(child))
                out.push_back(std::string("  ") + tree()->GetItemText(child).GetString());
        }
        return out;
    }
    // Looks for the exact text in both levels, without the indent that items() adds to children.
    // The first match in tree order wins, and null means that no node has the text.
    HTREEITEM item(const std::string &text) const {
        for (HTREEITEM top = tree()->GetRootItem(); top != nullptr; top = tree()->GetNextSiblingItem(top)) {
            if (text == tree()->GetItemText(top).GetString()) return top;
            for (HTREEITEM child = tree()->GetChildItem(top); child != nullptr; child = tree()->GetNextSiblingItem(child))
                if (text == tree()->GetItemText(child).GetString()) return child;
        }
        return nullptr;
    }
    // Selects the way a user would. A missing text fails here by name instead of passing a null
    // item on.
    void user_item(const std::string &text) {
        HTREEITEM found = item(text);
        ASSERT_NE(found, nullptr) << text;
        UiUserSelect(tree(), found);
    }
};

TEST_F(GroupPage, WithoutGroupsOnlyTheUnassignedCamerasShown) {
    open_cameras(true);
    refresh();
    const std::string unassigned = message("KTRGU0111");
    EXPECT_EQ(items(), (std::vector<std::string>{unassigned, "  1: Cam 1", "  2: Cam 2", "  3: Cam 3", "  4: Cam 4"}));
    // The unassigned cameras form an entry of their own with group id 0. The hidden camera 5 is
    // missing there as well as in the tree.
    ASSERT_EQ(groups()->GetGroupInfo().size(), 1u);
    EXPECT_EQ(groups()->GetGroupInfo()[0].m_nGroupId, 0);
    EXPECT_EQ(groups()->GetGroupInfo()[0].m_cameraIds, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(button(IDC_GROUP_ADD));

    // A record without channels has no node at all, and nothing to add.
    qv_config_reset(config());
    refresh();
    EXPECT_TRUE(items().empty());
    EXPECT_FALSE(button(IDC_GROUP_ADD));
}

// Groups and cameras are entered out of order on purpose, 7 before 2 and 5 before 3, so the
// expected order can come only from sorting.
TEST_F(GroupPage, GroupsAscendingWithSortedCamerasThenTheUnassigned) {
    open_cameras();
    add_group(7, "Quais", {5, 3});
    add_group(2, "Hall", {4, 1});
    refresh();
    EXPECT_EQ(items(), (std::vector<std::string>{"Hall", "  1: Cam 1", "  4: Cam 4", "Quais", "  3: Cam 3", "  5: Quai",
                                                 message("KTRGU0111"), "  2: Cam 2"}));
    const auto &info = groups()->GetGroupInfo();
    ASSERT_EQ(info.size(), 3u);
    // The entries follow the tree: 0 is group 2, 1 is group 7 and 2 is the unassigned node.
    EXPECT_EQ(info[1].m_nGroupId, 7);
    EXPECT_EQ(info[1].m_nCameraCount, 2);
    EXPECT_EQ(info[1].m_cameraTexts, (std::vector<CString>{"3: Cam 3", "5: Quai"}));
    // A group node carries its group id as item data and a camera node carries -1, which tells the
    // two kinds apart.
    EXPECT_EQ(tree()->GetItemData(item("Quais")), 7u);
    EXPECT_EQ(static_cast<int>(tree()->GetItemData(item("3: Cam 3"))), -1);
}

TEST_F(GroupPage, ButtonsFollowTheSelectionAndTheLock) {
    open_cameras();
    add_group(1, "Hall", {1, 2});
    add_group(2, "Empty", {});
    refresh();
    // A camera inside a group allows Modify, which then concerns its group, but not Delete, which
    // needs the group node itself. Camera 3 is in no group, so it allows neither.
    const struct {
        const char *item;
        bool modify, remove;
    } cases[] = {
        {"Hall", true, true},
        {"1: Cam 1", true, false},
        {"Empty", true, false},  // a group without cameras cannot be deleted
        {"3: Cam 3", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        user_item(c.item);
        EXPECT_EQ(button(IDC_GROUP_MODIFY), c.modify);
        EXPECT_EQ(button(IDC_GROUP_DELETE), c.remove);
        EXPECT_TRUE(button(IDC_GROUP_ADD));
    }
    user_item(message("KTRGU0111"));
    EXPECT_FALSE(button(IDC_GROUP_MODIFY));
    EXPECT_FALSE(button(IDC_GROUP_DELETE));

    // Locked: nothing; released with nothing selected: Modify and Delete stay off.
    user_item("Hall");
    // Hall is selected and would allow both Modify and Delete, so it is the lock that turns them
    // off here.
    groups()->LockPage();
    for (UINT id : {IDC_GROUP_TREE, IDC_GROUP_ADD, IDC_GROUP_MODIFY, IDC_GROUP_DELETE, IDC_GROUP_NEXT, IDC_GROUP_SEND})
        EXPECT_FALSE(button(id)) << id;
    // The selection is cleared while the page is locked. ReleasePage must work out the buttons
    // from the present selection; bringing back their state from before the lock would leave
    // Modify and Delete on.
    tree()->SelectItem(nullptr);
    groups()->ReleasePage();
    EXPECT_FALSE(button(IDC_GROUP_MODIFY));
    EXPECT_FALSE(button(IDC_GROUP_DELETE));
    for (UINT id : {IDC_GROUP_TREE, IDC_GROUP_ADD, IDC_GROUP_NEXT, IDC_GROUP_SEND}) EXPECT_TRUE(button(id)) << id;
    // Modify and Delete with no group selected do nothing.
    UiScriptedDialogs any(on<CCameraGroupEdit>([](CCameraGroupEdit &d) { ADD_FAILURE() << d.m_nGroupId; }));
    // The commands are sent directly because a click on a disabled button would not get through.
    // The handlers have to check the selection themselves: no dialog, no question and no change to
    // the two groups.
    groups()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GROUP_MODIFY, BN_CLICKED), 0);
    groups()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_GROUP_DELETE, BN_CLICKED), 0);
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(qv_config_get_num_groups(config()), 2);
}

TEST_F(GroupPage, AddGroupWithCamerasOfTheUnassigned) {
    open_cameras();
    add_group(1, "Hall", {1});
    refresh();
    std::vector<int> offered;
    int id = 0;
    // The script must be in place before the click, since the dialog is modal and the click does
    // not return until it has closed.
    UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
        id = d.m_nGroupId;
        // Camera 1 belongs to Hall, so the dialog offers just 2 to 5.
        for (const auto &entry : d.GetUnassigned()) offered.push_back(entry.cameraId);
        EXPECT_TRUE(d.GetGroupCameras().empty());
        // The blank characters around the name are typed on purpose; the record must hold "Quais"
        // without them.
        type_text(d, IDC_GROUP_EDIT_NAME, "  Quais\t");
        auto *list = static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_UNASSIGNED));
        // Rows 0 to 3 hold the cameras 2 to 5. They are picked in descending order, yet the group
        // must end up as 3, 5.
        UiUserSelect(list, 3);  // 5: Quai
        UiUserSelect(list, 1);  // 3: Cam 3
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));
        press(d, IDOK);
    }));
    UiUserClick(groups()->GetDlgItem(IDC_GROUP_ADD));
    EXPECT_EQ(offered, (std::vector<int>{2, 3, 4, 5}));
    // The dialog already has an id for the new group when it opens, and it must lie above the
    // existing id 1.
    ASSERT_GT(id, 1);
    EXPECT_STREQ(qv_config_get_group_name(config(), id), "Quais");
    int cameras[4] = {};
    ASSERT_EQ(qv_config_get_group_num_cameras(config(), id), 2);
    qv_config_get_group_cameras(config(), id, cameras, 4);
    EXPECT_EQ(std::vector<int>(cameras, cameras + 2), (std::vector<int>{3, 5}));
    // Cameras 2 and 4 are left over, and the unassigned node is the last of the tree, so camera 4
    // closes the list.
    EXPECT_EQ(items().back(), "  4: Cam 4");
    EXPECT_NE(item("Quais"), nullptr);
}

// The name is free when OK checks it and taken by the time the page writes it. The page must then
// remove the group it has just added, or a nameless group would stay in the record.
TEST_F(GroupPage, NewGroupThatCannotTakeItsNameIsDeletedAgain) {
    open_cameras();
    refresh();
    int id = 0;
    UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
        id = d.m_nGroupId;
        type_text(d, IDC_GROUP_EDIT_NAME, "Dock");
        UiUserSelect(static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_UNASSIGNED)), 0);
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));
        press(d, IDOK);
        // Meanwhile another group took the name.
        ASSERT_EQ(qv_config_add_group(config(), id + 1, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
        ASSERT_EQ(qv_config_set_group_name(config(), id + 1, "DOCK"), QV_OK);
    }));
    UiUserClick(groups()->GetDlgItem(IDC_GROUP_ADD));
    ASSERT_GT(id, 0);
    // Only the group that took the name is left.
    EXPECT_EQ(qv_config_get_num_groups(config()), 1);
    EXPECT_EQ(qv_config_get_group_name(config(), id + 1), std::string("DOCK"));
    // Camera 1 was moved into the group that failed and must be unassigned again, which the record
    // reports as -1.
    EXPECT_EQ(qv_config_get_camera_group(config(), 1), -1);
    // The record is written and read back whole.
    QV_String out;
    qv_string_init_null(&out);
    // Remains of the deleted group in the written text would show up as a failed read or as a
    // second group.
    ASSERT_EQ(qv_config_writeXml(config(), &out, QV_FALSE, QV_FALSE), QV_OK);
    _qv_config *back = nullptr;
    ASSERT_EQ(qv_config_init(&back, QV_FALSE, QV_FALSE), QV_OK);
    int message = 0;
    EXPECT_EQ(qv_config_readXml(qv_string_get_charptr_or_empty(&out), back, &message, QV_FALSE, QV_FALSE), QV_OK);
    EXPECT_EQ(qv_config_get_num_groups(back), 1);
    // Both the second record and the string were initialized by hand here and need their matching
    // finish calls.
    qv_config_finish(&back);
    qv_string_finish(&out);
}

TEST_F(GroupPage, ModifyAndDeleteAGroup) {
    open_cameras();
    add_group(3, "Hall", {1, 2});
    refresh();
    user_item("Hall");
    UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
        EXPECT_EQ(d.m_nGroupId, 3);
        CString name;
        d.GetDlgItemText(IDC_GROUP_EDIT_NAME, name);
        EXPECT_EQ(name, "Hall");
        // The check for duplicate names must leave out the group being edited, and the new
        // spelling must reach the record.
        type_text(d, IDC_GROUP_EDIT_NAME, "hall");  // its own name in other case
        // Row 0 is camera 1; with it removed, the group keeps camera 2 alone and can still be
        // accepted.
        UiUserSelect(static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_CAMERAS)), 0);
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_REMOVE));
        press(d, IDOK);
    }));
    UiUserClick(groups()->GetDlgItem(IDC_GROUP_MODIFY));
    EXPECT_TRUE(box_texts().empty());
    EXPECT_STREQ(qv_config_get_group_name(config(), 3), "hall");
    EXPECT_EQ(qv_config_get_group_num_cameras(config(), 3), 1);
    EXPECT_EQ(qv_config_get_camera_group(config(), 1), -1);

    // The node now has the new text, and the page was filled again, so the group is selected anew
    // under that text.
    user_item("hall");
    // The answer holds for the next question alone. The first click is thus cancelled and the
    // group stays, while the second click asks the same question again and deletes it.
    boxes->Answer(IDCANCEL);
    UiUserClick(groups()->GetDlgItem(IDC_GROUP_DELETE));
    EXPECT_EQ(qv_config_get_num_groups(config()), 1);
    UiUserClick(groups()->GetDlgItem(IDC_GROUP_DELETE));
    EXPECT_EQ(boxes_with(message("KTRGU0113", {qv_arg_text("groupName", "hall")})), 2u);
    EXPECT_EQ(qv_config_get_num_groups(config()), 0);
    EXPECT_EQ(qv_config_get_camera_group(config(), 2), -1);
    // One node plus the cameras 1 to 5, all without a group again.
    EXPECT_EQ(items().size(), 6u);  // the unassigned node with its five cameras
}

// ---- the group dialog ----

class GroupDialog : public GroupPage {
protected:
    // The dialog with unassigned cameras 1, 2, 4, 5 and group cameras 3.
    void fill(CCameraGroupEdit &dialog) {
        for (int id : {1, 2, 4, 5}) dialog.AddUnassigned(id, ("Cam " + std::to_string(id)).c_str());
        dialog.AddGroupCamera(3, "Cam 3");
    }
    // Reduces entries to their camera ids, so that both sides of the dialog compare as plain
    // lists.
    static std::vector<int> ids(const std::vector<CCameraGroupEdit::Entry> &entries) {
        std::vector<int> out;
        for (const auto &entry : entries) out.push_back(entry.cameraId);
        return out;
    }
};

// The dialog is filled before it opens, and the script then checks the entries as well as the list
// boxes that show them.
TEST_F(GroupDialog, MovesKeepTheRestInOrderAndSortBothSides) {
    open_cameras();
    CCameraGroupEdit dialog(app.get());
    fill(dialog);
    std::vector<std::string> lines;
    UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
        auto *unassigned = static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_UNASSIGNED));
        auto *group = static_cast<CListBox *>(d.GetDlgItem(IDC_GROUP_EDIT_CAMERAS));
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));  // nothing selected: nothing moves
        EXPECT_EQ(ids(d.GetUnassigned()), (std::vector<int>{1, 2, 4, 5}));
        // Two rows that are not neighbours move at once. Taking out row 1 first turns 1, 2, 4, 5
        // into 1, 4, 5, where row 3 no longer exists, so the move must not rely on row numbers
        // that have shifted.
        UiUserSelect(unassigned, 3);  // 5
        UiUserSelect(unassigned, 1);  // 2
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_ADD));
        // The arrivals 2 and 5 are sorted in around the 3 that was there, not appended to it.
        EXPECT_EQ(ids(d.GetGroupCameras()), (std::vector<int>{2, 3, 5}));
        EXPECT_EQ(ids(d.GetUnassigned()), (std::vector<int>{1, 4}));
        // The texts are read from the control itself, which must follow the same order as the
        // entries. They are copied out because the window is gone once DoModal has returned.
        for (int i = 0; i < group->GetCount(); ++i) {
            CString text;
            group->GetText(i, text);
            lines.emplace_back(text.GetString());
        }
        UiUserSelect(group, 1);  // 3 back
        UiUserClick(d.GetDlgItem(IDC_GROUP_EDIT_REMOVE));
        EXPECT_EQ(ids(d.GetUnassigned()), (std::vector<int>{1, 3, 4}));
        EXPECT_EQ(unassigned->GetCount(), 3);
        // No selection may remain after a move, or the next click on Add would take cameras that
        // nobody picked.
        EXPECT_EQ(unassigned->GetSelCount(), 0);
        // Leaves through Cancel, so that the checks of OK, which need a name, do not come into
        // play.
        d.EndDialog(IDCANCEL);
    }));
    dialog.DoModal();
    EXPECT_EQ(lines, (std::vector<std::string>{"Cam 2", "Cam 3", "Cam 5"}));
}

// One case for the checks behind OK: the typed name, whether the group has a camera, and the id of
// the message expected in the box.
struct NameCase {
    const char *name;
    const char *typed;
    bool cameras;
    const char *box;  // null: accepted
};

// GoogleTest uses this to show the name of a case; without it a struct like this is printed as raw
// bytes.
void PrintTo(const NameCase &c, std::ostream *out) { *out << c.name; }

class GroupNames : public GroupDialog, public ::testing::WithParamInterface<NameCase> {};

// The dialog edits group 2, named Quais, while Hall belongs to group 1. A refused name must leave
// the dialog open with exactly one box; an accepted one closes it without a box.
TEST_P(GroupNames, ChecksOfOk) {
    const NameCase &c = GetParam();
    open_cameras();
    add_group(1, "Hall", {1});
    add_group(2, "Quais", {5});
    CCameraGroupEdit dialog(app.get());
    // The id tells the dialog which group is its own, so that "QUAIS" passes while "hALL" is
    // refused.
    dialog.m_nGroupId = 2;
    if (c.cameras) dialog.AddGroupCamera(5, "5: Quai");
    bool open = false;
    UiScriptedDialogs script(on<CCameraGroupEdit>([&](CCameraGroupEdit &d) {
        type_text(d, IDC_GROUP_EDIT_NAME, c.typed);
        press(d, IDOK);
        // Read right after OK, while the script is still running; after DoModal the dialog has
        // ended in either case.
        open = !d.IsEnded();
    }));
    dialog.DoModal();
    if (c.box == nullptr) {
        EXPECT_FALSE(open);
        EXPECT_TRUE(box_texts().empty());
        return;
    }
    EXPECT_TRUE(open);
    // This message takes the name of the field as an argument, itself a translated text; the
    // others are used as they are.
    std::string expected = std::string(c.box) == "KTRGU02fe"
                               ? message(c.box, {qv_arg_text("fieldName", message("KTRGU010e").c_str())})
                               : message(c.box);
    EXPECT_EQ(box_texts(), (std::vector<std::string>{expected}));
}

// Each refused case breaks one rule: "no_camera" has a good name, and the bad names come with a
// camera. The names at the front become part of the test names, where GoogleTest does not accept
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Names, GroupNames,
    ::testing::Values(NameCase{"blanks", "  \t ", true, "KTRGU0112"}, NameCase{"another_groups", "hALL", true, "KTRGU01f4"},
                      NameCase{"its_own", "QUAIS", true, nullptr}, NameCase{"ampersand", "A&B", true, "KTRGU02fe"},
                      NameCase{"no_camera", "Dock", false, "KTRGU01f5"}, NameCase{"plain", "Dock 2", true, nullptr}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

// ---- the camera selection dialog ----

TEST(CameraSelection, EntriesByInputNumberAndTheirSelection) {
    // The cameras are added as 3, 1, 3, 2 and must come out sorted by number, with equal numbers
    // in the order they were added.
    CCameraSelectionDlg dialog;
    dialog.AddCamera(3, "c", true);
    dialog.AddCamera(1, "a", false);
    dialog.AddCamera(3, "c2", false);  // after the entry with the same number
    dialog.AddCamera(2, "b", true);
    std::vector<std::string> order;
    for (const auto &entry : dialog.GetCameras()) order.emplace_back(entry.cameraName.GetString());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "c2"}));
    dialog.SetDeviceName("DVR Est");
    dialog.SetHost("dvr.local", 4000, "Administrator", "secret");
    dialog.SetHostFixed(true);
    std::string title;
    bool hostEnabled = true;
    DWORD passwordStyle = 0;
    // Title, enabled state and style can be read only while the window exists, so the script
    // copies them out for the checks after DoModal.
    UiScriptedDialogs script(on<CCameraSelectionDlg>([&](CCameraSelectionDlg &d) {
        CString text;
        d.GetWindowText(text);
        title = text.GetString();
        hostEnabled = d.GetDlgItem(IDC_CAMSEL_HOST)->IsWindowEnabled() != FALSE;
        passwordStyle = d.GetDlgItem(IDC_CAMSEL_PASSWORD)->GetStyle();
        auto *list = static_cast<CListBox *>(d.GetDlgItem(IDC_CAMSEL_LIST));
        // The entries added with true, b and c, are selected from the start.
        EXPECT_EQ(list->GetSelCount(), 2);
        // A click on a row toggles it in this list: row 0 turns a on, and row 2 turns c off, which
        // was on.
        UiUserSelect(list, 0);  // a on
        UiUserSelect(list, 2);  // c off
        type_text(d, IDC_CAMSEL_NAME, "DVR Ouest");
        press(d, IDOK);
    }));
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The title holds the name set before opening, not the one typed in the dialog later.
    EXPECT_EQ(title, qv_app_message("KTRGU0224", {qv_arg_text("deviceName", "DVR Est")}).GetString());
    EXPECT_FALSE(hostEnabled);
    // The password field must hide what is typed.
    EXPECT_NE(passwordStyle & ES_PASSWORD, 0u);
    EXPECT_TRUE(dialog.IsCameraSelected(1));
    EXPECT_TRUE(dialog.IsCameraSelected(2));
    // Two entries share the number 3: c was switched off and c2 was never on, so neither makes the
    // number count as selected. A number that is not in the list, such as 9, is simply not
    // selected.
    EXPECT_FALSE(dialog.IsCameraSelected(3));
    EXPECT_FALSE(dialog.IsCameraSelected(9));
    // OK takes the typed name over into the member, while the password that nobody touched comes
    // back as it was set.
    EXPECT_EQ(dialog.m_strDeviceName, "DVR Ouest");
    EXPECT_EQ(dialog.m_strPassword, "secret");
    dialog.ClearCameras();
    EXPECT_TRUE(dialog.GetCameras().empty());
    // Clearing the cameras also drops the fixed host, so a caller that uses the dialog again has
    // to set it anew.
    EXPECT_FALSE(dialog.m_bHostFixed);
}

}  // namespace
