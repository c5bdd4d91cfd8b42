// The user login dialog and the DVR unit login dialog.
#include "app/LoginDlg.h"

#include <algorithm>

#include "app/AppInternal.h"

namespace {

// Two login forms, each built from an item table that becomes a template registered under the
// dialog id its class passes to CDialog. The caller fills the public members first. OnInitDialog
// adjusts the controls around the base call, and DoDataExchange carries the values between members
// and controls in both directions. Nothing here connects or checks a password; the members are the
// whole result.
constexpr UiDlgItem kLoginItems[] = {
    {IDC_LOGIN_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 0, 0},
    {IDC_LOGIN_USER, UI_EDIT, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 180},
    {IDC_LOGIN_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 1, 0},
    {IDC_LOGIN_PASSWORD, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2, ES_PASSWORD},
    {IDC_LOGIN_APPLY_ALL, UI_CHECK, nullptr, "KTRTL001b", 2, 1, 1, 2, UI_HIDDEN},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 3, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 3, 2},
};
// Controls are found by id alone, so a repeated id is stopped at compile time.
static_assert(UiIdsUnique(kLoginItems));
const UiDialogTemplate kLoginTemplate = UiTemplate(IDD_LOGIN, "Connexion à Kelvara", kLoginItems);

constexpr UiDlgItem kDorranItems[] = {
    {IDC_DORRAN_ADDRESS_LABEL, UI_STATIC, nullptr, "KTRTL001c", 0, 0},
    {IDC_DORRAN_ADDRESS, UI_COMBO_EDIT, nullptr, nullptr, 0, 1, 1, 2, UI_STRETCH_COL, 0, 200},
    {IDC_DORRAN_SERVER_PORT_LABEL, UI_STATIC, nullptr, "KTRTL001d", 1, 0},
    {IDC_DORRAN_SERVER_PORT, UI_EDIT, nullptr, nullptr, 1, 1, 1, 2, ES_NUMBER},
    {IDC_DORRAN_UNIT_PORT_LABEL, UI_STATIC, nullptr, "KTRTL001e", 2, 0},
    {IDC_DORRAN_UNIT_PORT, UI_EDIT, nullptr, nullptr, 2, 1, 1, 2, ES_NUMBER},
    {IDC_DORRAN_USER_LABEL, UI_STATIC, nullptr, "KTRQV0010", 3, 0},
    {IDC_DORRAN_USER, UI_EDIT, nullptr, nullptr, 3, 1, 1, 2},
    {IDC_DORRAN_PASSWORD_LABEL, UI_STATIC, nullptr, "KTRQV0011", 4, 0},
    {IDC_DORRAN_PASSWORD, UI_EDIT, nullptr, nullptr, 4, 1, 1, 2, ES_PASSWORD},
    {IDOK, UI_DEFBUTTON, nullptr, "KTRGU0090", 5, 1},
    {IDCANCEL, UI_BUTTON, nullptr, "KTRQV0008", 5, 2},
};
static_assert(UiIdsUnique(kDorranItems));
const UiDialogTemplate kDorranTemplate = UiTemplate(IDD_DORRAN_LOGIN, "Connexion à Kelvara Dorran", kDorranItems);

// These take the addresses of the templates above and must stay below them: objects of one source
// file are initialised in the order they are written.
const UiTemplateRegistration kRegistrations[] = {UiTemplateRegistration(&kLoginTemplate),
                                                 UiTemplateRegistration(&kDorranTemplate)};

}  // namespace

// ---- user login ----

CLoginDlg::CLoginDlg(CWnd *parent, bool showApplyToAll, bool login)
    : CDialog(IDD_LOGIN, parent), m_bShowApplyToAll(showApplyToAll), m_bLogin(login) {
    MapControl(EN_CHANGE, IDC_LOGIN_USER, &CLoginDlg::OnChangeUser);
}

BOOL CLoginDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The template creates this box hidden, so it appears only when the caller asked for it.
    if (CWnd *apply = GetDlgItem(IDC_LOGIN_APPLY_ALL)) apply->ShowWindow(m_bShowApplyToAll ? SW_SHOW : SW_HIDE);
    SetDlgItemText(IDOK, qv_app_message(m_bLogin ? "KTRGU008f" : "KTRGU0090"));
    return TRUE;
}

void CLoginDlg::DoDataExchange(CDataExchange *dx) {
    DDX_Text(dx, IDC_LOGIN_USER, m_strUser);
    DDX_Text(dx, IDC_LOGIN_PASSWORD, m_strPassword);
    DDX_Check(dx, IDC_LOGIN_APPLY_ALL, m_bApplyToAll);
}

void CLoginDlg::OnChangeUser() {
    CString text;
    GetDlgItemText(IDC_LOGIN_USER, text);
    int cr = text.Find('\r'), lf = text.Find('\n');
    // The earlier of the two breaks, or -1 when there is neither. For "anna\r\nx", cr is 4 and lf
    // is 5, so end is 4 and "anna" stays; the rest is dropped, not moved to the password. The
    // shortened text has no break, so a further change notice for it returns at the next line.
    int end = cr < 0 ? lf : lf < 0 ? cr : std::min(cr, lf);
    if (end < 0) return;
    SetDlgItemText(IDC_LOGIN_USER, text.Left(end));
    if (CWnd *password = GetDlgItem(IDC_LOGIN_PASSWORD)) password->SetFocus();
}

// ---- DVR unit login ----

CDorranLogin::CDorranLogin(CWnd *parent) : CDialog(IDD_DORRAN_LOGIN, parent) {}

BOOL CDorranLogin::OnInitDialog() {
    auto *combo = static_cast<CComboBox *>(GetDlgItem(IDC_DORRAN_ADDRESS));
    int added = 0;
    // Stops at the first empty entry, so the list must be filled without gaps: with "a", "b", "",
    // "d" only two are added.
    for (int i = 0; i < 5 && combo != nullptr && !m_strRecentAddresses[i].IsEmpty(); ++i, ++added)
        combo->AddString(m_strRecentAddresses[i]);
    // Must come before the base call, which puts the members into the controls.
    if (m_strAddress.IsEmpty() && added > 0) m_strAddress = m_strRecentAddresses[0];
    CDialog::OnInitDialog();
    if (combo != nullptr && added > 0 && m_strAddress == m_strRecentAddresses[0]) combo->SetCurSel(0);
    if (!m_strAddress.IsEmpty() && !m_strUser.IsEmpty()) {
        if (CWnd *password = GetDlgItem(IDC_DORRAN_PASSWORD)) password->SetFocus();
        // FALSE keeps the focus just set; TRUE would let the dialog choose its first control.
        return FALSE;
    }
    return TRUE;
}

void CDorranLogin::DoDataExchange(CDataExchange *dx) {
    DDX_CBString(dx, IDC_DORRAN_ADDRESS, m_strAddress);
    DDX_Text(dx, IDC_DORRAN_SERVER_PORT, m_nServerPort);
    // Each range check follows the exchange of its own field, because a failed check refers to the
    // control exchanged last. Port 0 is accepted.
    DDV_MinMaxInt(dx, m_nServerPort, 0, 65535);
    DDX_Text(dx, IDC_DORRAN_UNIT_PORT, m_nUnitPort);
    DDV_MinMaxInt(dx, m_nUnitPort, 0, 65535);
    DDX_Text(dx, IDC_DORRAN_USER, m_strUser);
    DDX_Text(dx, IDC_DORRAN_PASSWORD, m_strPassword);
}
