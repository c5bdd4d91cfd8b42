// The login dialog and the way from it to a connection.
#include "app/RemoteLogin.h"

#include <exception>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/KestrunUserDirectory.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"

namespace {

// After the two text fields come row and column, then the rows and columns spanned. The input
// fields start in column 1 and span two columns, so they end above OK in column 1 and Annuler in
// column 2.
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

// The recent hosts must be in m_strRecentHosts before DoModal. They are read up to the first empty
// entry, so with "a", "b", "" the list gets two lines and anything after the gap is ignored.
BOOL CRemoteLogin::OnInitDialog() {
    auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_REMOTE_HOST));
    int added = 0;
    for (int i = 0; i < 5 && combo != nullptr && !m_strRecentHosts[i].IsEmpty(); ++i, ++added)
        combo->AddString(m_strRecentHosts[i]);
    // Filled in before the base call, whose data exchange copies m_strHost into the combo box. A
    // host set by the caller wins over the most recent one.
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
    const CString typed = user;
    // The directory works on copies, so a validation that fails or throws halfway leaves the
    // caller's user and password as typed.
    CString newUser = user;
    CString newPassword = password;
    int answer = -1;
    try {
        answer = qv_kestrun_get_user_directory()->ValidateUser(selector, option, newUser, newPassword, host,
                                                               first != nullptr ? first : "",
                                                               second != nullptr ? second : "");
    } catch (const std::exception &error) {
        qv_log(QV_LOG_WARNING, "Kestrun user database: %s", error.what());
    } catch (...) {
        qv_log(QV_LOG_WARNING, "Kestrun user database: validation failed");
    }
    // Only 0 replaces the login. The starting value -1 stays in place after an exception, which
    // therefore ends like a refusal, with the typed login kept.
    if (answer == 0) {
        user = newUser;
        password = newPassword;
        qv_log(QV_LOG_INFO, "User '%s' was successfully validated in Kestrun database. Logging in as Kestrun user '%s'.",
               typed.GetString(), user.GetString());
    }
    return 0;
}

void CKelvaraApp::InitialConnectRemote() {
    // An empty host, user or password is enough to bring up the dialog instead of a direct
    // connection.
    if (!m_strHost.IsEmpty() && !m_strUser.IsEmpty() && !m_strPassword.IsEmpty()) {
        LockSettings();
        ConnectToServer();
        return;
    }
    OnConnectRemote();
}

void CKelvaraApp::OnConnectRemote() {
    GetHostsFromRegistry();
    // The registry read may overwrite m_strUser, so a name already set is kept aside and put back.
    // The registry's name counts only when there was none.
    CString user = m_strUser;
    GetUsernameFromRegistry();
    if (!user.IsEmpty()) m_strUser = user;
    CRemoteLogin dialog(m_pMainDlg.load());
    for (int i = 0; i < 5; ++i) dialog.m_strRecentHosts[i] = m_strRecentHosts[i];
    dialog.m_strHost = m_strInitialHost;
    dialog.m_strUser = m_strUser;
    CString text;
    CString host;
    int port = m_nDefaultPort;
    // A server text that names no usable host and port is refused before anything changes, and the
    // dialog comes again with what was typed.
    for (;;) {
        if (dialog.DoModal() != IDOK) return;
        text = dialog.m_strHost;
        text.Trim();
        if (qv_app_split_host_port(text, m_nDefaultPort, &host, &port)) break;
        qv_log(QV_LOG_WARNING, "Server text \"%s\" refused: no host, or no port number from 1 to 65535",
               text.GetString());
        AfxMessageBox(qv_app_message("KTRTL0014", {qv_arg_text("hostText", dialog.m_strHost)}), MB_OK | MB_ICONERROR);
    }
    // Used up once a server is accepted. The next dialog then starts with the most recent host,
    // unless OfferLoginAgain sets a new text.
    m_strInitialHost.Empty();
    LockSettings();

    // The old connection's threads end before the login data they read changes.
    Disconnect();
    m_strHost = host;
    m_nPort = port;
    m_strUser = dialog.m_strUser;
    m_strPassword = dialog.m_strPassword;
    m_strServerText = text;
    // The list keeps the trimmed text with any port in it, not the split host, so that choosing
    // the entry later leads to the same port.
    UpdateHostsInRegistry(text);
    // Stored before the validation below, which may replace m_strUser, so the registry remembers
    // the name from the dialog.
    UpdateUsernameInRegistry(m_strUser);
    if (qv_kestrun_user_auth(5, 2, m_strHost, "", "", m_strUser, m_strPassword) != 0) return;
    ConnectToServer();
}

void CKelvaraApp::OfferLoginAgain() {
    m_strPassword.Empty();
    // A run that closes after its load asks nobody.
    if (m_bQuitAfterLoad) {
        if (CKelvaraDlg *main = m_pMainDlg.load()) main->PostMessage(WM_CLOSE, 0, 0);
        return;
    }
    if (m_strServerText.IsEmpty()) {
        // Without a text from the dialog, one is rebuilt that can be split again. A host with
        // colons needs brackets to set off the port: "::1" with the non-default port 9000 becomes
        // "[::1]:9000", and with the default port just "[::1]".
        CString host = m_strHost.Find(':') >= 0 ? "[" + m_strHost + "]" : m_strHost;
        if (m_nPort != m_nDefaultPort) host.AppendFormat(":%d", m_nPort);
        m_strInitialHost = host;
    } else {
        m_strInitialHost = m_strServerText;
    }
    OnConnectRemote();
}
