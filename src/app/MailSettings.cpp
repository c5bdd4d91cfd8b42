// The e-mail settings dialog and its test mail.
#include "app/MailSettings.h"

#include "app/AppInternal.h"
#include "app/UtfHelper.h"
#include "mail/QVMail.h"

namespace {

// Edits the mail settings in public members and can try them out before the dialog is closed.
// OnTest pulls the controls into the members, copies them into a temporary mail record, sends it
// and reports the outcome in a message box. DoDataExchange is the single path between controls and
// members, so the test and the OK button see the same values. Storing the settings is left to the
// caller.
constexpr UiDlgItem kMailItems[] = {
    {IDC_MAIL_ENABLED, UI_CHECK, nullptr, "KTRTL001f", 0, 0, 1, 3},
    {IDC_MAIL_HOST_LABEL, UI_STATIC, nullptr, "KTRTL0021", 1, 0},
    {IDC_MAIL_HOST, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2, UI_STRETCH_COL, 0, 220},
    {IDC_MAIL_FROM_LABEL, UI_STATIC, nullptr, "KTRTL0022", 2, 0},
    {IDC_MAIL_FROM, UI_EDIT, nullptr, nullptr, 2, 1, 1, 2},
    {IDC_MAIL_TO_LABEL, UI_STATIC, nullptr, "KTRTL0023", 3, 0},
    {IDC_MAIL_TO, UI_EDIT, nullptr, nullptr, 3, 1, 1, 2},
    {IDC_MAIL_USE_AUTH, UI_CHECK, nullptr, "KTRTL0020", 4, 0, 1, 3},
    {IDC_MAIL_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 5, 0},
    {IDC_MAIL_USER, UI_EDIT, nullptr, nullptr, 5, 1, 1, 2},
    {IDC_MAIL_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 6, 0},
    {IDC_MAIL_PASSWORD, UI_EDIT, nullptr, nullptr, 6, 1, 1, 2, ES_PASSWORD},
    {IDC_MAIL_TEST, UI_BUTTON, nullptr, "KTRTL0024", 7, 0},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 7, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 7, 2},
};
static_assert(UiIdsUnique(kMailItems));
const UiDialogTemplate kMailTemplate = UiTemplate(IDD_MAIL_SETTINGS, "Paramètres de messagerie", kMailItems);
const UiTemplateRegistration kMailRegistration(&kMailTemplate);

// The mail record, freed however the test ends.
struct MailGuard {
    // May be null, which OnTest checks before use. The destructor covers each return of OnTest, so
    // no path there needs its own delete.
    QV_Mail *mail = qv_mail_new();
    ~MailGuard() { qv_mail_delete(&mail); }
};

}  // namespace

CMailSettings::CMailSettings(CWnd *parent) : CDialog(IDD_MAIL_SETTINGS, parent) {
    MapClicked(IDC_MAIL_TEST, &CMailSettings::OnTest);
}

void CMailSettings::DoDataExchange(CDataExchange *dx) {
    DDX_Check(dx, IDC_MAIL_ENABLED, m_bEnabled);
    DDX_Check(dx, IDC_MAIL_USE_AUTH, m_bUseAuth);
    DDX_Text(dx, IDC_MAIL_HOST, m_strHost);
    DDX_Text(dx, IDC_MAIL_FROM, m_strFrom);
    DDX_Text(dx, IDC_MAIL_TO, m_strTo);
    DDX_Text(dx, IDC_MAIL_USER, m_strUser);
    DDX_Text(dx, IDC_MAIL_PASSWORD, m_strPassword);
}

void CMailSettings::OnTest() {
    // Also overwrites the members, so they hold the tested values even if the dialog is cancelled
    // afterwards. m_bEnabled is not consulted: the test runs with the box cleared too.
    if (!UpdateData(TRUE)) return;
    MailGuard guard;
    if (guard.mail == nullptr) {
        AfxMessageBox(qv_app_message("KTRGU0029"));
        return;
    }
    QV_Mail *mail = guard.mail;
    CString host = m_strHost;
    int port = 25;
    // Trim shortens m_strHost itself, so the fallback host is the trimmed text. "mailhost:587"
    // gives host "mailhost" and port 587; without a port, 25 is used.
    if (!qv_app_split_host_port(m_strHost.Trim(), 25, &host, &port)) host = m_strHost;
    CTime now = CTime::GetCurrentTime();
    CString time;
    time.Format("%04d-%02d-%02d %02d:%02d:%02d", now.GetYear(), now.GetMonth(), now.GetDay(), now.GetHour(),
                now.GetMinute(), now.GetSecond());
    CString subject, message;
    // Subject and body come from the message catalogue and are converted to UTF-8; the typed
    // fields are handed over as they are.
    qv_utf_make_utf8(subject, qv_app_message("KTRGU0076"));
    qv_utf_make_utf8(message, qv_app_message("KTRGU0077", {qv_arg_text("timeStr", time)}));
    qv_mail_set_timeout(mail, QV_MAIL_TEST_TIMEOUT_MS);
    qv_mail_set_host_char(mail, host);
    qv_mail_set_port(mail, port);
    // User and password are set below whatever this flag says; the flag alone tells the mail
    // record whether to log in.
    qv_mail_set_use_auth(mail, m_bUseAuth ? 1 : 0);
    qv_mail_set_username_char(mail, m_strUser);
    qv_mail_set_password_char(mail, m_strPassword);
    qv_mail_set_from_char(mail, m_strFrom);
    qv_mail_set_to_char(mail, m_strTo);
    qv_mail_set_subject_char(mail, subject);
    qv_mail_set_message_char(mail, message);
    if (qv_mail_send(mail) != QV_OK) {
        CString error;
        // Copied into error while guard still holds the mail record. A null or empty text is
        // replaced by "SMTP" so that the box is never blank.
        const char *last = qv_mail_get_last_error(mail);
        qv_utf_make_mbcs(error, last != nullptr && *last != '\0' ? last : "SMTP");
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return;
    }
    AfxMessageBox(qv_app_message("KTRGU0078"));
}
