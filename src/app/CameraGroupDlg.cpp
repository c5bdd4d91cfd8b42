// The camera group page.
#include "app/CameraGroupDlg.h"

#include <algorithm>

#include "app/AppInternal.h"
#include "app/CameraGroupEdit.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/UtfHelper.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigGroup.h"
#include "config/ConfigStream.h"
#include "domain/ObjectClass.h"

namespace {

constexpr UiDlgItem kGroupItems[] = {
    {IDC_GROUP_TREE, UI_TREE, nullptr, nullptr, 0, 0, 6, 1, UI_STRETCH_COL | UI_STRETCH_ROW, 0, 320, 260},
    {IDC_GROUP_ADD, UI_BUTTON, nullptr, "KTRQV0017", 0, 1},
    {IDC_GROUP_MODIFY, UI_BUTTON, nullptr, "KTRQV0003", 1, 1},
    {IDC_GROUP_DELETE, UI_BUTTON, nullptr, "KTRGU027c", 2, 1},
    {IDC_GROUP_SEND, UI_BUTTON, nullptr, "KTRQV0001", 4, 1},
    {IDC_GROUP_NEXT, UI_BUTTON, nullptr, "KTRQV0006", 5, 1},
};
static_assert(UiIdsUnique(kGroupItems));
const UiDialogTemplate kGroupTemplate = UiTemplate(IDD_CAMERA_GROUP, nullptr, kGroupItems);
// The registration takes the template's address and stands after it, since objects of one file are
// initialised in the order of their definitions.
const UiTemplateRegistration kGroupRegistration(&kGroupTemplate);

// "id: name" of a camera.
CString camera_text(const _qv_config *config, int cameraId) {
    CString name;
    const char *utf8 = qv_config_get_camera_name(config, cameraId);
    // A camera without a name gets an empty one, so camera 7 then reads "7: ".
    qv_utf_make_mbcs(name, utf8 != nullptr ? utf8 : "");
    CString text;
    text.Format("%d: %s", cameraId, name.GetString());
    return text;
}

// The first channel of every stream in no group (recorder cameras only when shown).
int collect_unassigned(_qv_config *config, int streamId, VideoStreamItem *stream, int status, const char *serial,
                       int restart, void *user) {
    (void)stream, (void)status, (void)serial, (void)restart;
    auto *ids = static_cast<std::vector<int> *>(user);
    int channelId = qv_config_get_channelID_for_videostream(config, streamId, 0);
    // Only a negative group id marks a camera as unassigned; a stream without a valid channel is
    // left out as well.
    if (channelId < 1 || qv_config_get_camera_group(config, channelId) >= 0) return 0;
    if (qv_config_get_videotype(config, streamId) == QV_VIDEO_INPUT_DEVICE &&
        !qv_config_get_video_device_display_flag(config, streamId))
        return 0;
    ids->push_back(channelId);
    return 0;
}

// The ids come by value, so sorting them leaves the caller's list alone. Ids and texts are built
// from the same sorted list, so index i means the same camera in both, which EditGroup relies on.
void fill_cameras(const _qv_config *config, CGroupInfo &group, std::vector<int> ids) {
    std::sort(ids.begin(), ids.end());
    group.m_cameraIds = ids;
    group.m_cameraTexts.clear();
    for (int id : ids) group.m_cameraTexts.push_back(camera_text(config, id));
    group.m_nCameraCount = static_cast<int>(ids.size());
}

}  // namespace

CCameraGroupDlg::CCameraGroupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_CAMERA_GROUP, context, parent) {
    MapNotify(TVN_SELCHANGED, IDC_GROUP_TREE, &CCameraGroupDlg::OnTreeSelChanged);
    MapClicked(IDC_GROUP_ADD, &CCameraGroupDlg::OnAddGroup);
    MapClicked(IDC_GROUP_MODIFY, &CCameraGroupDlg::OnModifyGroup);
    MapClicked(IDC_GROUP_DELETE, &CCameraGroupDlg::OnDeleteGroup);
    MapClicked(IDC_GROUP_NEXT, &CCameraGroupDlg::OnNext);
    MapClicked(IDC_GROUP_SEND, &CCameraGroupDlg::OnSend);
}

BOOL CCameraGroupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    RefreshGroupInfo();
    // A lock that came before the controls existed could not disable them, so it is applied again
    // here, after the tree is filled.
    if (m_bLocked) LockSettings();
    return TRUE;
}

void CCameraGroupDlg::RefreshGroupInfo() {
    auto *tree = static_cast<CTreeCtrl *>(GetDlgItem(IDC_GROUP_TREE));
    _qv_config *config = m_pContext->GetConfig();
    // Deleting and inserting items can change the selection while m_groups and m_bCanAdd are only
    // half rebuilt. The flag makes OnTreeSelChanged skip those changes, and the single
    // UpdateButtons at the end replaces them.
    m_bRefreshing = true;
    // A new count makes each RecordWatch taken earlier out of date, so a flow still waiting in its
    // dialog drops its change.
    ++m_nRefreshes;
    // Pointers from FindGroup and Unassigned end here. A caller must not use them after a dialog,
    // since a refresh may have run meanwhile.
    m_groups.clear();
    if (tree != nullptr) tree->DeleteAllItems();
    m_bCanAdd = false;
    if (config != nullptr) {
        int count = qv_config_get_num_groups(config);
        std::vector<int> ids(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0 && qv_config_get_group_ids(config, ids.data(), count) != QV_OK) {
            QV_STACK_TRACE();
            // The vector was created full of zeros, so after a failed read it would list groups
            // with id 0. The camera ids below are emptied for the same reason.
            ids.clear();
        }
        std::sort(ids.begin(), ids.end());
        for (int id : ids) {
            CGroupInfo group;
            group.m_nGroupId = id;
            const char *name = qv_config_get_group_name(config, id);
            qv_utf_make_mbcs(group.m_strName, name != nullptr ? name : "");
            int cameras = qv_config_get_group_num_cameras(config, id);
            std::vector<int> cameraIds(static_cast<size_t>(cameras > 0 ? cameras : 0));
            if (cameras > 0 && qv_config_get_group_cameras(config, id, cameraIds.data(), cameras) != QV_OK) {
                QV_STACK_TRACE();
                cameraIds.clear();
            }
            fill_cameras(config, group, cameraIds);
            if (tree != nullptr) {
                HTREEITEM item = tree->InsertItem(group.m_strName);
                // A group's item carries the group id and its camera items carry -1, which lets
                // UpdateButtons tell a selected group from a selected camera.
                tree->SetItemData(item, static_cast<DWORD_PTR>(id));
                for (const CString &text : group.m_cameraTexts) {
                    HTREEITEM camera = tree->InsertItem(text, item);
                    tree->SetItemData(camera, static_cast<DWORD_PTR>(-1));
                }
                tree->Expand(item, TVE_EXPAND);
            }
            m_groups.push_back(std::move(group));
        }
        // The node is appended after the sorted groups because Unassigned looks for it only at the
        // end of the list.
        if (qv_config_get_numChannels(config) > 0) {
            CGroupInfo unassigned;
            unassigned.m_nGroupId = 0;
            unassigned.m_strName = qv_app_message("KTRGU0111");
            std::vector<int> cameraIds;
            qv_config_videostream_iterate(config, collect_unassigned, &cameraIds);
            fill_cameras(config, unassigned, cameraIds);
            if (tree != nullptr) {
                HTREEITEM item = tree->InsertItem(unassigned.m_strName);
                // The item carries -1 although the node's m_nGroupId is 0. GetSelectedGroupId thus
                // answers as it does without a selection, and Modify and Delete stay disabled.
                tree->SetItemData(item, static_cast<DWORD_PTR>(-1));
                for (const CString &text : unassigned.m_cameraTexts) {
                    HTREEITEM camera = tree->InsertItem(text, item);
                    tree->SetItemData(camera, static_cast<DWORD_PTR>(-1));
                }
            }
            // This must be read before the next line moves the node, and its camera list, into
            // m_groups. Adding a group needs at least one camera that is still free.
            m_bCanAdd = !unassigned.m_cameraIds.empty();
            m_groups.push_back(std::move(unassigned));
        }
    }
    m_bRefreshing = false;
    UpdateButtons();
}

int CCameraGroupDlg::GetSelectedGroupId() const {
    auto *tree = static_cast<CTreeCtrl *>(GetDlgItem(IDC_GROUP_TREE));
    if (tree == nullptr) return -1;
    HTREEITEM item = tree->GetSelectedItem();
    if (item == nullptr) return -1;
    // The loop climbs to the top-level item, so a selected camera stands for its group: with a
    // camera below group 3 selected, the result is 3. Below the unassigned node it is -1.
    for (HTREEITEM parent = tree->GetParentItem(item); parent != nullptr; parent = tree->GetParentItem(parent))
        item = parent;
    return static_cast<int>(tree->GetItemData(item));
}

void CCameraGroupDlg::UpdateButtons() {
    auto *tree = static_cast<CTreeCtrl *>(GetDlgItem(IDC_GROUP_TREE));
    bool unlocked = !m_bLocked;
    int groupId = GetSelectedGroupId();
    bool modify = unlocked && groupId > 0;
    bool remove = false;
    if (modify && tree != nullptr) {
        HTREEITEM item = tree->GetSelectedItem();
        // Delete needs the group's own item selected and at least one camera below it. With a
        // camera selected the item's data is -1, so Modify is enabled for its group but Delete is
        // not. The item is not null here, because a group id above 0 comes only from a selection.
        remove = static_cast<int>(tree->GetItemData(item)) != -1 && tree->ItemHasChildren(item);
    }
    if (CWnd *button = GetDlgItem(IDC_GROUP_MODIFY)) button->EnableWindow(modify ? TRUE : FALSE);
    if (CWnd *button = GetDlgItem(IDC_GROUP_DELETE)) button->EnableWindow(remove ? TRUE : FALSE);
    if (CWnd *button = GetDlgItem(IDC_GROUP_ADD)) button->EnableWindow(unlocked && m_bCanAdd ? TRUE : FALSE);
}

void CCameraGroupDlg::LockSettings() {
    // UpdateButtons reads this flag, so a refresh during the lock leaves Add, Modify and Delete
    // disabled.
    m_bLocked = true;
    // Add group goes with the others: a group added while a load runs would be lost with the record.
    for (UINT id : {IDC_GROUP_TREE, IDC_GROUP_ADD, IDC_GROUP_MODIFY, IDC_GROUP_DELETE, IDC_GROUP_NEXT, IDC_GROUP_SEND})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
}

void CCameraGroupDlg::ReleaseSettings() {
    m_bLocked = false;
    // Add is not in this list because it also depends on m_bCanAdd, which UpdateButtons checks
    // below.
    for (UINT id : {IDC_GROUP_TREE, IDC_GROUP_NEXT, IDC_GROUP_SEND})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(TRUE);
    // Modify and Delete only as the selection allows.
    UpdateButtons();
}

void CCameraGroupDlg::OnTreeSelChanged(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    if (!m_bRefreshing) UpdateButtons();
}

// Taken just before a dialog or question opens. A modal window keeps handling messages, so a load,
// a refresh or a lock can happen before it returns.
CCameraGroupDlg::RecordWatch CCameraGroupDlg::WatchRecord() const {
    return RecordWatch{m_pContext->GetConfig(), m_nRefreshes, m_bLocked.load()};
}

bool CCameraGroupDlg::StillCurrent(const RecordWatch &watch) const {
    // A null record does not match even another null one. The pointer alone would miss a refresh
    // of the same record, hence the counter, and the lock state catches a load that has locked the
    // page but not yet refreshed it.
    if (watch.config != nullptr && watch.config == m_pContext->GetConfig() && watch.refreshes == m_nRefreshes &&
        watch.locked == m_bLocked.load())
        return true;
    qv_log(QV_LOG_INFO, "Camera group change dropped: the configuration was reloaded meanwhile");
    return false;
}

// Id 0 would find the unassigned node, so the callers ask only for ids above 0. The pointer is
// good until the next refresh.
const CGroupInfo *CCameraGroupDlg::FindGroup(int groupId) const {
    for (const CGroupInfo &group : m_groups)
        if (group.m_nGroupId == groupId) return &group;
    return nullptr;
}

const CGroupInfo *CCameraGroupDlg::Unassigned() const {
    // The id check is needed because without channels there is no node and the last entry is an
    // ordinary group.
    return !m_groups.empty() && m_groups.back().m_nGroupId == 0 ? &m_groups.back() : nullptr;
}

bool CCameraGroupDlg::EditGroup(int groupId, const CString &name, const CGroupInfo *group, CString *newName,
                                std::vector<int> *cameras) {
    // Nothing goes into the record here: the outputs are filled only after OK, so the caller can
    // test StillCurrent before it stores them. A null group, as for a new one, starts the dialog
    // with no cameras in the group. The Unassigned pointer is used only before DoModal, as a
    // refresh during the dialog would end it.
    CCameraGroupEdit dialog(m_pApp, this);
    dialog.m_nGroupId = groupId;
    dialog.m_strName = name;
    if (group != nullptr)
        for (size_t i = 0; i < group->m_cameraIds.size(); ++i)
            dialog.AddGroupCamera(group->m_cameraIds[i], group->m_cameraTexts[i]);
    if (const CGroupInfo *unassigned = Unassigned())
        for (size_t i = 0; i < unassigned->m_cameraIds.size(); ++i)
            dialog.AddUnassigned(unassigned->m_cameraIds[i], unassigned->m_cameraTexts[i]);
    if (dialog.DoModal() != IDOK) return false;
    *newName = dialog.m_strName;
    *cameras = dialog.GetGroupCameraIds();
    return true;
}

// The name and cameras into the record; a new group that cannot take them goes again (a group without
// a name would make the written document unreadable).
bool CCameraGroupDlg::StoreGroup(int groupId, const CString &name, const std::vector<int> &cameras, bool isNew) {
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr) return false;
    CString utf8;
    qv_utf_make_utf8(utf8, name);
    QV_Status status = qv_config_set_group_name(config, groupId, utf8);
    // An empty vector may return a null data pointer, so kNone supplies a valid address to go with
    // the count of 0.
    static const int kNone = 0;
    if (status == QV_OK)
        status = qv_config_set_group_cameras(config, groupId, cameras.empty() ? &kNone : cameras.data(),
                                             static_cast<int>(cameras.size()));
    if (status != QV_OK) {
        QV_STACK_TRACE();
        // Only a group just added by OnAddGroup is removed; an existing one stays in the record
        // when the change fails.
        if (isNew) qv_config_delete_group(config, groupId);
        return false;
    }
    return true;
}

void CCameraGroupDlg::OnAddGroup() {
    _qv_config *config = m_pContext->GetConfig();
    // An empty list means that the last refresh found no record, or one with neither groups nor
    // channels.
    if (m_bLocked || config == nullptr || m_groups.empty()) return;
    int groupId = qv_config_get_next_groupid(config);
    if (groupId < 0) return;
    CString name;
    std::vector<int> cameras;
    const RecordWatch watch = WatchRecord();
    if (!EditGroup(groupId, "", nullptr, &name, &cameras) || !StillCurrent(watch)) return;
    // The group enters the record only after OK and the watch check, so Cancel leaves nothing to
    // undo. StoreGroup then gives it its name and cameras.
    if (qv_config_add_group(config, groupId, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    StoreGroup(groupId, name, cameras, true);
    RefreshGroupInfo();
    if (m_pApp != nullptr) m_pApp->RefreshCalibrationDlg();
}

void CCameraGroupDlg::OnModifyGroup() {
    int groupId = GetSelectedGroupId();
    const CGroupInfo *group = groupId > 0 ? FindGroup(groupId) : nullptr;
    if (m_bLocked || group == nullptr) return;
    // A copy is needed because group points into m_groups, which a refresh during the dialog
    // clears.
    CGroupInfo shown = *group;
    CString name;
    std::vector<int> cameras;
    const RecordWatch watch = WatchRecord();
    // StillCurrent is asked only after OK, so a cancelled dialog logs no dropped change.
    if (!EditGroup(groupId, shown.m_strName, &shown, &name, &cameras) || !StillCurrent(watch)) return;
    StoreGroup(groupId, name, cameras, false);
    // The refresh runs whether or not storing succeeded, so the tree shows what the record really
    // holds.
    RefreshGroupInfo();
    if (m_pApp != nullptr) m_pApp->RefreshCalibrationDlg();
}

void CCameraGroupDlg::OnDeleteGroup() {
    int groupId = GetSelectedGroupId();
    const CGroupInfo *group = groupId > 0 ? FindGroup(groupId) : nullptr;
    _qv_config *config = m_pContext->GetConfig();
    if (m_bLocked || group == nullptr || config == nullptr) return;
    const RecordWatch watch = WatchRecord();
    // The group's name is read before the box opens. After it only groupId is used, since the
    // entry behind the pointer may be gone by then.
    if (AfxMessageBox(qv_app_message("KTRGU0113", {qv_arg_text("groupName", group->m_strName)}), MB_OKCANCEL) != IDOK ||
        !StillCurrent(watch))
        return;
    if (qv_config_delete_group(config, groupId) != QV_OK) QV_STACK_TRACE();
    RefreshGroupInfo();
}

void CCameraGroupDlg::OnNext() {
    if (CKelvaraDlg *main = m_pContext->GetMainDlg()) main->NextTab();
}

void CCameraGroupDlg::OnSend() {
    // The lock follows only when ApplySettings returns true; otherwise this handler locks nothing.
    if (m_pApp != nullptr && m_pApp->ApplySettings()) m_pApp->LockSettings();
}
