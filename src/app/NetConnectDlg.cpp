// The server properties dialog.
#include "app/NetConnectDlg.h"

namespace {

// Edits one server's connection data in public members, which the caller sets before showing the
// dialog and reads afterwards. The two flags only change how controls appear in OnInitDialog;
// DoDataExchange moves all five fields regardless.
constexpr UiDlgItem kNetConnectItems[] = {
    {IDC_NET_HOST_LABEL, UI_STATIC, nullptr, "KTRTL0015", 0, 0},
    {IDC_NET_HOST, UI_EDIT, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 200},
    {IDC_NET_PORT_LABEL, UI_STATIC, nullptr, "KTRQV000e", 1, 0},
    {IDC_NET_PORT, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2, ES_NUMBER},
    {IDC_NET_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 2, 0},
    {IDC_NET_USER, UI_EDIT, nullptr, nullptr, 2, 1, 1, 2},
    {IDC_NET_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 3, 0},
    {IDC_NET_PASSWORD, UI_EDIT, nullptr, nullptr, 3, 1, 1, 2, ES_PASSWORD},
    {IDC_NET_NAME_LABEL, UI_STATIC, nullptr, "KTRTL0019", 4, 0, 1, 1, UI_HIDDEN},
    {IDC_NET_NAME, UI_EDIT, nullptr, nullptr, 4, 1, 1, 2, UI_HIDDEN},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 5, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 5, 2},
};
// Lookups go by id, so a duplicate fails the build.
static_assert(UiIdsUnique(kNetConnectItems));
const UiDialogTemplate kNetConnectTemplate = UiTemplate(IDD_NET_CONNECT, "Propriétés du serveur", kNetConnectItems);
const UiTemplateRegistration kNetConnectRegistration(&kNetConnectTemplate);

}  // namespace

CNetConnectDlg::CNetConnectDlg(CWnd *parent) : CDialog(IDD_NET_CONNECT, parent) {}

BOOL CNetConnectDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_bShowName) {
        // Field and label are both hidden in the template and must be shown together.
        for (UINT id : {IDC_NET_NAME, IDC_NET_NAME_LABEL})
            if (CWnd *control = GetDlgItem(id)) control->ShowWindow(SW_SHOW);
    }
    // The disabled field still shows the host and is still read back into m_strHost.
    if (m_bLockHost)
        if (CWnd *host = GetDlgItem(IDC_NET_HOST)) host->EnableWindow(FALSE);
    return TRUE;
}

void CNetConnectDlg::DoDataExchange(CDataExchange *dx) {
    DDX_Text(dx, IDC_NET_HOST, m_strHost);
    DDX_Text(dx, IDC_NET_PORT, m_nPort);
    // Directly after the port's exchange, so a refused value is tied to that field. Port 0 passes.
    DDV_MinMaxInt(dx, m_nPort, 0, 65535);
    DDX_Text(dx, IDC_NET_USER, m_strUser);
    DDX_Text(dx, IDC_NET_PASSWORD, m_strPassword);
    DDX_Text(dx, IDC_NET_NAME, m_strName);
}
