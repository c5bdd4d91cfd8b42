// The camera selection of a recorder device.
#include "app/CameraSelectionDlg.h"

#include <algorithm>

#include "app/AppInternal.h"

namespace {

// Shows a recorder device's name, connection fields and cameras in one dialog and hands the edits
// back through its public members. The caller fills the members and the camera list first;
// OnInitDialog copies the list into the list box, and DoDataExchange moves the text fields and the
// check box both ways. Line n of the box stands for m_cameras[n], so the list must stay unchanged
// while the dialog is open. OnOK reads the lines back into the selected flags before it ends the
// dialog.
constexpr UiDlgItem kSelectionItems[] = {
    {IDC_CAMSEL_NAME_LABEL, UI_STATIC, nullptr, "KTRQV0019", 0, 0},
    {IDC_CAMSEL_NAME, UI_EDIT, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 200},
    {IDC_CAMSEL_HOST_LABEL, UI_STATIC, nullptr, "KTRGU02a2", 1, 0},
    {IDC_CAMSEL_HOST, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2},
    {IDC_CAMSEL_PORT_LABEL, UI_STATIC, nullptr, "KTRQV000e", 2, 0},
    {IDC_CAMSEL_PORT, UI_EDIT, nullptr, nullptr, 2, 1},
    {IDC_CAMSEL_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 3, 0},
    {IDC_CAMSEL_USER, UI_EDIT, nullptr, nullptr, 3, 1, 1, 2},
    {IDC_CAMSEL_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 4, 0},
    {IDC_CAMSEL_PASSWORD, UI_EDIT, nullptr, nullptr, 4, 1, 1, 2, ES_PASSWORD},
    {IDC_CAMSEL_FLIPPED, UI_CHECK, nullptr, "KTRQV001a", 5, 1, 1, 2},
    {IDC_CAMSEL_LIST_LABEL, UI_STATIC, nullptr, "KTRQV001b", 6, 0},
    {IDC_CAMSEL_LIST, UI_LISTBOX_MULTI, nullptr, nullptr, 6, 1, 1, 2, UI_STRETCH_ROW, 0, 200, 160},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 7, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 7, 2},
};
static_assert(UiIdsUnique(kSelectionItems));
const UiDialogTemplate kSelectionTemplate = UiTemplate(IDD_CAMERA_SELECTION, nullptr, kSelectionItems);
const UiTemplateRegistration kSelectionRegistration(&kSelectionTemplate);

}  // namespace

CCameraSelectionDlg::CCameraSelectionDlg(CWnd *parent) : CDialog(IDD_CAMERA_SELECTION, parent) {}

void CCameraSelectionDlg::ClearCameras() {
    m_cameras.clear();
    // A caller that reuses the dialog has to call SetHostFixed after this, not before.
    m_bHostFixed = false;
}

void CCameraSelectionDlg::AddCamera(int inputNumber, const char *cameraName, bool selected) {
    // With numbers 1, 3, 3 in the list, a new 2 goes to index 1 and a new 3 to index 3, behind its
    // equals.
    auto at = std::upper_bound(m_cameras.begin(), m_cameras.end(), inputNumber,
                               [](int number, const Entry &entry) { return number < entry.inputNumber; });
    m_cameras.insert(at, Entry{inputNumber, selected, cameraName != nullptr ? cameraName : ""});
}

void CCameraSelectionDlg::SetHost(const char *address, int port, const char *user, const char *password) {
    m_strHost = address != nullptr ? address : "";
    m_nPort = port;
    m_strUser = user != nullptr ? user : "";
    m_strPassword = password != nullptr ? password : "";
}

bool CCameraSelectionDlg::IsCameraSelected(int inputNumber) const {
    // Among entries with the same number the one added first answers.
    for (const Entry &entry : m_cameras)
        if (entry.inputNumber == inputNumber) return entry.selected;
    return false;
}

BOOL CCameraSelectionDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto *list = static_cast<CListBox *>(GetDlgItem(IDC_CAMSEL_LIST));
    if (list != nullptr) {
        list->ResetContent();
        for (const Entry &entry : m_cameras) {
            // OnOK maps lines to entries by position, so the box has to keep the order of
            // insertion.
            int line = list->AddString(entry.cameraName);
            if (entry.selected) list->SetSel(line, TRUE);
        }
    }
    std::vector<char> title(1024, '\0');
    CString name = m_strDeviceName;
    qv_build_string_with_args(title.data(), title.size(), 0, qv_gui_get_lang(), "KTRGU0224", 1,
                              std::vector<QV_MsgArg>{qv_arg_text("deviceName", name)}.data());
    SetWindowText(title.data());
    // A fixed host blocks this field alone; port, user and password stay editable.
    if (CWnd *host = GetDlgItem(IDC_CAMSEL_HOST)) host->EnableWindow(m_bHostFixed ? FALSE : TRUE);
    return TRUE;
}

void CCameraSelectionDlg::DoDataExchange(CDataExchange *dx) {
    DDX_Text(dx, IDC_CAMSEL_NAME, m_strDeviceName);
    DDX_Text(dx, IDC_CAMSEL_HOST, m_strHost);
    DDX_Text(dx, IDC_CAMSEL_PORT, m_nPort);
    DDX_Text(dx, IDC_CAMSEL_USER, m_strUser);
    DDX_Text(dx, IDC_CAMSEL_PASSWORD, m_strPassword);
    DDX_Check(dx, IDC_CAMSEL_FLIPPED, m_bVideoFlipped);
}

void CCameraSelectionDlg::OnOK() {
    // When the exchange fails the dialog stays open and the selected flags keep their old values.
    if (!UpdateData(TRUE)) return;
    auto *list = static_cast<CListBox *>(GetDlgItem(IDC_CAMSEL_LIST));
    // GetSel gives a negative value for a line it does not know, hence the test for more than 0.
    // Without a list box each flag becomes false.
    for (size_t line = 0; line < m_cameras.size(); ++line)
        m_cameras[line].selected = list != nullptr && list->GetSel(static_cast<int>(line)) > 0;
    EndDialog(IDOK);
}
