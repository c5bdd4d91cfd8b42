// The group dialog.
#include "app/CameraGroupEdit.h"

#include <algorithm>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "app/UtfHelper.h"
#include "config/ConfigGroup.h"

namespace {

constexpr UiDlgItem kGroupEditItems[] = {
    {IDC_GROUP_EDIT_NAME_LABEL, UI_STATIC, nullptr, "KTRGU010e", 0, 0},
    {IDC_GROUP_EDIT_NAME, UI_EDIT, nullptr, nullptr, 0, 1, 1, 3, 0, 0, 220},
    {IDC_GROUP_EDIT_UNASSIGNED_LABEL, UI_STATIC, nullptr, "KTRGU0111", 1, 0},
    {IDC_GROUP_EDIT_CAMERAS_LABEL, UI_STATIC, nullptr, "KTRQV0018", 1, 2, 1, 2},
    {IDC_GROUP_EDIT_UNASSIGNED, UI_LISTBOX_MULTI, nullptr, nullptr, 2, 0, 2, 1, UI_STRETCH_COL | UI_STRETCH_ROW, 0,
     180, 180},
    {IDC_GROUP_EDIT_ADD, UI_BUTTON, ">>>", nullptr, 2, 1},
    {IDC_GROUP_EDIT_REMOVE, UI_BUTTON, "<<<", nullptr, 3, 1},
    {IDC_GROUP_EDIT_CAMERAS, UI_LISTBOX_MULTI, nullptr, nullptr, 2, 2, 2, 2, UI_STRETCH_COL | UI_STRETCH_ROW, 0, 180,
     180},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 4, 2},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 4, 3},
};
static_assert(UiIdsUnique(kGroupEditItems));
const UiDialogTemplate kGroupEditTemplate =
    UiTemplate(IDD_CAMERA_GROUP_EDIT, "Propriétés groupe de caméras", kGroupEditItems);
const UiTemplateRegistration kGroupEditRegistration(&kGroupEditTemplate);

void sort_by_id(std::vector<CCameraGroupEdit::Entry> &entries) {
    // A stable sort keeps entries with equal ids in the order they had.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto &a, const auto &b) { return a.cameraId < b.cameraId; });
}

}  // namespace

CCameraGroupEdit::CCameraGroupEdit(CKelvaraApp *app, CWnd *parent)
    : CDialog(IDD_CAMERA_GROUP_EDIT, parent), m_pApp(app) {
    MapControl(EN_KILLFOCUS, IDC_GROUP_EDIT_NAME, &CCameraGroupEdit::OnNameKillFocus);
    MapClicked(IDC_GROUP_EDIT_ADD, &CCameraGroupEdit::OnMoveToGroup);
    MapClicked(IDC_GROUP_EDIT_REMOVE, &CCameraGroupEdit::OnMoveToUnassigned);
}

std::vector<int> CCameraGroupEdit::GetGroupCameraIds() const {
    std::vector<int> ids;
    ids.reserve(m_group.size());
    for (const Entry &entry : m_group) ids.push_back(entry.cameraId);
    return ids;
}

// Lines are added in the order of the entries so that line i shows entry i, which Move depends on
// when it reads the selection. Refilling also drops the old selection.
void CCameraGroupEdit::FillLists() {
    auto fill = [this](UINT id, const std::vector<Entry> &entries) {
        auto *list = static_cast<CListBox *>(GetDlgItem(id));
        if (list == nullptr) return;
        list->ResetContent();
        for (const Entry &entry : entries) list->AddString(entry.text);
    };
    fill(IDC_GROUP_EDIT_UNASSIGNED, m_unassigned);
    fill(IDC_GROUP_EDIT_CAMERAS, m_group);
}

BOOL CCameraGroupEdit::OnInitDialog() {
    CDialog::OnInitDialog();
    FillLists();
    return TRUE;
}

// Runs in both directions: the name set before DoModal goes into the edit field, and
// UpdateData(TRUE) brings the typed text back into m_strName.
void CCameraGroupEdit::DoDataExchange(CDataExchange *dx) { DDX_Text(dx, IDC_GROUP_EDIT_NAME, m_strName); }

void CCameraGroupEdit::OnNameKillFocus() { UpdateData(TRUE); }

void CCameraGroupEdit::Move(UINT listId, std::vector<Entry> &from, std::vector<Entry> &to) {
    auto *list = static_cast<CListBox *>(GetDlgItem(listId));
    if (list == nullptr || list->GetSelCount() <= 0) return;
    for (size_t line = 0; line < from.size(); ++line) from[line].marked = list->GetSel(static_cast<int>(line)) > 0;
    std::vector<Entry> kept;
    for (Entry &entry : from) {
        if (entry.marked) {
            entry.marked = false;
            to.push_back(entry);
        } else {
            kept.push_back(entry);
        }
    }
    from.swap(kept);
    sort_by_id(from);
    // Moved entries were appended at the end: 5 moved into 2, 9 gives 2, 9, 5 and, sorted, 2, 5,
    // 9.
    sort_by_id(to);
    FillLists();
}

void CCameraGroupEdit::OnMoveToGroup() { Move(IDC_GROUP_EDIT_UNASSIGNED, m_unassigned, m_group); }

void CCameraGroupEdit::OnMoveToUnassigned() { Move(IDC_GROUP_EDIT_CAMERAS, m_group, m_unassigned); }

void CCameraGroupEdit::OnOK() {
    // Each failed check returns before EndDialog, so the dialog stays open and both camera lists
    // keep their state.
    if (!UpdateData(TRUE)) return;
    // The checks use a trimmed copy; m_strName receives it only once all of them have passed.
    CString name = m_strName;
    name.Trim(" \t");
    if (name.IsEmpty()) {
        AfxMessageBox(qv_app_message("KTRGU0112"));
        return;
    }
    CString utf8;
    qv_utf_make_utf8(utf8, name);
    _qv_config *config = m_pApp != nullptr ? m_pApp->GetConfig() : nullptr;
    // The name is compared as UTF-8, the form in which StoreGroup writes it to the record. Without
    // a record this check is skipped.
    if (config != nullptr && qv_config_group_name_exists(config, m_nGroupId, utf8)) {
        AfxMessageBox(qv_app_message("KTRGU01f4"));
        return;
    }
    if (!qv_utf_check_field_name(name, 270)) return;
    // The lists may be emptied while editing, but a group can be confirmed only with at least one
    // camera.
    if (m_group.empty()) {
        AfxMessageBox(qv_app_message("KTRGU01f5"));
        return;
    }
    // Must be set before the dialog ends, because EditGroup reads m_strName as soon as DoModal
    // returns IDOK.
    m_strName = name;
    EndDialog(IDOK);
}
