// The login dialog and the way from it to a connection.
#include "app/RemoteLogin.h"

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"

namespace {

constexpr UiDlgItem kLoginItems[] = {
    {IDC_REMOTE_HOST_LABEL, UI_STATIC, "Serveur :", nullptr, 0, 0},
    {IDC_REMOTE_HOST, UI_COMBO_EDIT, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 220},
    {IDC_REMOTE_USER_LABEL, UI_STATIC, "Utilisateur :", nullptr, 1, 0},
    {IDC_REMOTE_USER, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2},
    {IDC_REMOTE_PASSWORD_LABEL, UI_STATIC, "Mot de passe :", nullptr, 2, 0},
    {IDC_REMOTE_PASSWORD, UI_EDIT, nullptr, nullptr, 2, 1, 1, 2, ES_PASSWORD},
    {IDOK, UI_DEFBUTTON, "OK", nullptr, 3, 1},
    {IDCANCEL, UI_BUTTON, "Annuler", nullptr, 3, 2},
};
static_assert(UiIdsUnique(kLoginItems));
const UiDialogTemplate kLoginTemplate = UiTemplate(IDD_REMOTE_LOGIN, "Connexion au serveur Sentrova", kLoginItems);
const UiTemplateRegistration kLoginRegistration(&kLoginTemplate);

}  // namespace

CRemoteLogin::CRemoteLogin(CWnd *parent) : CDialog(IDD_REMOTE_LOGIN, parent) {}

BOOL CRemoteLogin::OnInitDialog() {
    auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_REMOTE_HOST));
    int added = 0;
    for (int i = 0; i < 5 && combo != nullptr && !m_strRecentHosts[i].IsEmpty(); ++i, ++added)
        combo->AddString(m_strRecentHosts[i]);
    if (m_strHost.IsEmpty() && added > 0) m_strHost = m_strRecentHosts[0];
    CDialog::OnInitDialog();
    if (combo != nullptr && added > 0 && m_strHost == m_strRecentHosts[0]) combo->SetCurSel(0);
    return TRUE;
}

void CRemoteLogin::DoDataExchange(CDataExchange *dx) {
    DDX_CBString(dx, IDC_REMOTE_HOST, m_strHost);
    DDX_Text(dx, IDC_REMOTE_PASSWORD, m_strPassword);
    DDX_Text(dx, IDC_REMOTE_USER, m_strUser);
}

int qv_kestrun_user_auth(int selector, int option, const char *host, const char *first, const char *second,
                         CString &user, CString &password) {
    (void)selector, (void)option, (void)host, (void)first, (void)second, (void)user, (void)password;
    return 0;
}

void CKelvaraApp::InitialConnectRemote() {
    if (!m_strHost.IsEmpty() && !m_strUser.IsEmpty() && !m_strPassword.IsEmpty()) {
        LockSettings();
        ConnectToServer();
        return;
    }
    OnConnectRemote();
}

void CKelvaraApp::OnConnectRemote() {
    GetHostsFromRegistry();
    CString user = m_strUser;
    GetUsernameFromRegistry();
    if (!user.IsEmpty()) m_strUser = user;
    CRemoteLogin dialog(m_pMainDlg.load());
    for (int i = 0; i < 5; ++i) dialog.m_strRecentHosts[i] = m_strRecentHosts[i];
    dialog.m_strHost = m_strInitialHost;
    dialog.m_strUser = m_strUser;
    if (dialog.DoModal() != IDOK) return;
    m_strInitialHost.Empty();
    LockSettings();

    CString text = dialog.m_strHost;
    text.Trim();
    CString host = text;
    int port = m_nDefaultPort;
    int colon = text.ReverseFind(':');
    if (colon >= 0) {
        host = text.Left(colon);
        // A port text that is no port number connects nowhere (port 0), as before.
        if (!qv_app_read_port(text.Mid(colon + 1), &port)) port = 0;
    }
    // The old connection's threads end before the login data they read changes.
    Disconnect();
    m_strHost = host;
    m_nPort = port;
    m_strUser = dialog.m_strUser;
    m_strPassword = dialog.m_strPassword;
    UpdateHostsInRegistry(text);
    UpdateUsernameInRegistry(m_strUser);
    if (qv_kestrun_user_auth(5, 2, m_strHost, "", "", m_strUser, m_strPassword) != 0) return;
    ConnectToServer();
}
