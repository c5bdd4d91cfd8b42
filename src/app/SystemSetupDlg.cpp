// The system setup page: the alarm threshold and the count reset times of the record, the send, and the
// buttons of the database and DVR administration dialogs.
#include "app/SystemSetupDlg.h"

#include <ctime>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "config/Config.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVtime.h"

namespace {

// Leaves the grid's last row and column the extra room.
constexpr UINT IDC_SYS_FILLER = 1481;

// The fourth field is the key of a message text, used here in place of a literal. Both time labels
// share one key. The filler sits alone in row 7, column 2, beyond the other controls, and takes
// the stretch.
constexpr UiDlgItem kSystemItems[] = {
    {IDC_SYS_THRESHOLD_LABEL, UI_STATIC, nullptr, "KTRSY000d", 0, 0},
    {IDC_SYS_THRESHOLD, UI_COMBO, nullptr, nullptr, 0, 1, 1, 1, WS_TABSTOP, 0, 80},
    {IDC_SYS_PEOPLE_RESET, UI_CHECK, nullptr, "KTRSY000e", 1, 0, 1, 2, WS_TABSTOP},
    {IDC_SYS_PEOPLE_LABEL, UI_STATIC, nullptr, "KTRSY000f", 2, 0},
    {IDC_SYS_PEOPLE_TIME, UI_DATETIME, nullptr, nullptr, 2, 1, 1, 1, DTS_TIMEFORMAT | WS_TABSTOP, 0, 110},
    {IDC_SYS_VEHICLE_RESET, UI_CHECK, nullptr, "KTRSY0010", 3, 0, 1, 2, WS_TABSTOP},
    {IDC_SYS_VEHICLE_LABEL, UI_STATIC, nullptr, "KTRSY000f", 4, 0},
    {IDC_SYS_VEHICLE_TIME, UI_DATETIME, nullptr, nullptr, 4, 1, 1, 1, DTS_TIMEFORMAT | WS_TABSTOP, 0, 110},
    {IDC_SYS_DATABASE, UI_BUTTON, nullptr, "KTRSY0011", 5, 0, 1, 1, WS_TABSTOP},
    {IDC_SYS_DVR_ADMIN, UI_BUTTON, nullptr, "KTRSY0012", 5, 1, 1, 1, WS_TABSTOP},
    {IDC_SYS_SEND, UI_BUTTON, nullptr, "KTRQV0001", 6, 1, 1, 1, WS_TABSTOP},
    {IDC_SYS_FILLER, UI_STATIC, nullptr, nullptr, 7, 2, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW},
};
static_assert(UiIdsUnique(kSystemItems));
const UiDialogTemplate kSystemTemplate = UiTemplate(IDD_SYSTEM_SETUP, nullptr, kSystemItems);
const UiTemplateRegistration kSystemRegistration(&kSystemTemplate);

// The combo box holds these values in order, so index and threshold differ by one.
// SetDefAlarmThresh and storeThreshold have that one written in, so a different minimum means
// changing both.
constexpr int kMinThreshold = 1;
constexpr int kMaxThreshold = 10;

// The day the pickers show (3 January 1970, local time) at an hour and minute.
CTime picker_time(int hour, int minute) { return CTime(1970, 1, 3, hour, minute, 0); }

// Hour -1, which GetResetTime gives for "no reset", fails this test, so such a record loads with
// its check box off.
bool valid_reset_time(int hour, int minute) { return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59; }

}  // namespace

// Both times start at midnight, which the pickers show until a record brings a valid time. Each
// picker has two notifications: a change only marks it as edited, and the loss of focus stores it.
CSystemSetupDlg::CSystemSetupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_SYSTEM_SETUP, context, parent), m_timePeople(picker_time(0, 0)), m_timeVehicle(picker_time(0, 0)) {
    MapControl(CBN_SELCHANGE, IDC_SYS_THRESHOLD, &CSystemSetupDlg::OnThresholdChanged);
    MapClicked(IDC_SYS_PEOPLE_RESET, &CSystemSetupDlg::OnPeopleReset);
    MapClicked(IDC_SYS_VEHICLE_RESET, &CSystemSetupDlg::OnVehicleReset);
    MapClicked(IDC_SYS_SEND, &CSystemSetupDlg::OnSendToServer);
    MapClicked(IDC_SYS_DATABASE, &CSystemSetupDlg::OnDatabaseProperties);
    MapClicked(IDC_SYS_DVR_ADMIN, &CSystemSetupDlg::OnHaldenAdminInfo);
    MapNotify(NM_KILLFOCUS, IDC_SYS_PEOPLE_TIME, &CSystemSetupDlg::OnPeopleTimeKillFocus);
    MapNotify(NM_KILLFOCUS, IDC_SYS_VEHICLE_TIME, &CSystemSetupDlg::OnVehicleTimeKillFocus);
    MapNotify(DTN_DATETIMECHANGE, IDC_SYS_PEOPLE_TIME, &CSystemSetupDlg::OnPeopleTimeChanged);
    MapNotify(DTN_DATETIMECHANGE, IDC_SYS_VEHICLE_TIME, &CSystemSetupDlg::OnVehicleTimeChanged);
    MapCommand(ID_SYSTEM_SETTINGS_RECEIVED, &CSystemSetupDlg::OnSystemSettingsReceived);
}

BOOL CSystemSetupDlg::OnInitDialog() {
    // The base call comes first because its data exchange attaches the combo box and picker
    // members to their windows, and the lines below use them.
    CDialog::OnInitDialog();
    char format[32] = {};
    // Without a usable format the pickers keep their own default.
    if (qv_time_get_time_format(format, sizeof(format)) == QV_OK && format[0] != '\0') {
        m_timePeopleCtrl.SetFormat(format);
        m_timeVehicleCtrl.SetFormat(format);
    }
    m_comboThreshold.ResetContent();
    for (int value = kMinThreshold; value <= kMaxThreshold; ++value) {
        CString text;
        text.Format("%d", value);
        m_comboThreshold.AddString(text);
    }
    // Until a record is loaded the dialog buttons are not offered.
    if (CWnd *button = GetDlgItem(IDC_SYS_DATABASE)) button->ShowWindow(SW_HIDE);
    if (CWnd *button = GetDlgItem(IDC_SYS_DVR_ADMIN)) button->ShowWindow(SW_HIDE);
    enableRule();
    return TRUE;
}

void CSystemSetupDlg::DoDataExchange(CDataExchange *dx) {
    // The same list serves both directions: UpdateData(TRUE) fills the members from the controls,
    // UpdateData(FALSE) writes them back.
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_SYS_THRESHOLD, m_comboThreshold);
    DDX_Control(dx, IDC_SYS_PEOPLE_TIME, m_timePeopleCtrl);
    DDX_Control(dx, IDC_SYS_VEHICLE_TIME, m_timeVehicleCtrl);
    DDX_DateTimeCtrl(dx, IDC_SYS_PEOPLE_TIME, m_timePeople);
    DDX_DateTimeCtrl(dx, IDC_SYS_VEHICLE_TIME, m_timeVehicle);
    DDX_Check(dx, IDC_SYS_PEOPLE_RESET, m_bPeopleReset);
    DDX_Check(dx, IDC_SYS_VEHICLE_RESET, m_bVehicleReset);
}

// ---- the record ----

void CSystemSetupDlg::GetResetTime(BOOL checked, const CTime &time, const char *count, int *hour, int *minute) {
    *hour = -1;
    *minute = 0;
    // The outputs already hold -1 and 0 here, so an unchecked box and a time that cannot be read
    // both end as "no reset".
    if (!checked) return;
    struct tm fields {};
    if (!time.GetLocalTm(&fields)) {
        qv_log(QV_LOG_WARNING, "The %s reset time cannot be read as a local time: no reset is stored", count);
        return;
    }
    *hour = fields.tm_hour;
    *minute = fields.tm_min;
}

// Threshold 4 selects index 3. A value outside 1 to 10 is logged, leaves the selection alone and
// returns 1.
int CSystemSetupDlg::SetDefAlarmThresh(int threshold) {
    if (threshold < kMinThreshold || threshold > kMaxThreshold) {
        QV_ERROR_AT("SetDefAlarmThresh: invalid threshold");
        return 1;
    }
    m_comboThreshold.SetCurSel(threshold - 1);
    return 0;
}

// Fills the page from the context's record, and does nothing without an app, a record or a window.
// A reset at hour 6, minute 30 checks the box and shows 06:30; hour -1 clears the box and leaves
// the picker's time as it was.
void CSystemSetupDlg::LoadGuiFromConfig() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (m_pApp == nullptr || config == nullptr || !IsWindow()) return;
    SetDefAlarmThresh(qv_config_get_default_alarm_threshold(config));
    const int peopleHour = qv_config_get_people_count_reset_hour(config);
    const int peopleMinute = qv_config_get_people_count_reset_minute(config);
    m_bPeopleReset = valid_reset_time(peopleHour, peopleMinute) ? TRUE : FALSE;
    if (m_bPeopleReset) m_timePeople = picker_time(peopleHour, peopleMinute);
    const int carHour = qv_config_get_car_count_reset_hour(config);
    const int carMinute = qv_config_get_car_count_reset_minute(config);
    m_bVehicleReset = valid_reset_time(carHour, carMinute) ? TRUE : FALSE;
    if (m_bVehicleReset) m_timeVehicle = picker_time(carHour, carMinute);
    // Set before ApplyShowRules, which keeps both dialog buttons hidden while it is false.
    m_bFilled = true;
    ApplyShowRules();
    // Must come before enableRule, which reads the check boxes from the window and not from the
    // members.
    UpdateData(FALSE);
    enableRule();
    // Cleared last, so that nothing flagged while the page was being filled counts as an edit by
    // the user.
    m_bPeopleTimeEdited = m_bVehicleTimeEdited = false;
}

// Each button needs both a loaded record and its own condition in the app. Those conditions can
// change after the load, so OnSystemSettingsReceived runs this again.
void CSystemSetupDlg::ApplyShowRules() {
    if (!IsWindow() || m_pApp == nullptr) return;
    if (CWnd *button = GetDlgItem(IDC_SYS_DATABASE))
        button->ShowWindow(m_bFilled && m_pApp->IsDatabaseRequested() ? SW_SHOW : SW_HIDE);
    if (CWnd *button = GetDlgItem(IDC_SYS_DVR_ADMIN))
        button->ShowWindow(m_bFilled && m_pApp->IsAdminInfoReceived() ? SW_SHOW : SW_HIDE);
}

// Before the first load there is nothing to update: LoadGuiFromConfig applies the rules itself.
void CSystemSetupDlg::OnSystemSettingsReceived() {
    if (m_bFilled) ApplyShowRules();
}

// Turns each picker and its label on or off together, by the check box as it now stands in the
// window. Run it after any change to the checks or to m_bLocked.
void CSystemSetupDlg::enableRule() {
    // A locked page keeps its pickers off.
    const bool people = !m_bLocked && IsDlgButtonChecked(IDC_SYS_PEOPLE_RESET) == BST_CHECKED;
    const bool vehicle = !m_bLocked && IsDlgButtonChecked(IDC_SYS_VEHICLE_RESET) == BST_CHECKED;
    for (UINT id : {IDC_SYS_PEOPLE_TIME, IDC_SYS_PEOPLE_LABEL})
        if (CWnd *control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(people ? TRUE : FALSE);
    for (UINT id : {IDC_SYS_VEHICLE_TIME, IDC_SYS_VEHICLE_LABEL})
        if (CWnd *control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(vehicle ? TRUE : FALSE);
}

// When this returns false the members may not match the controls, so the handlers stop before they
// store anything.
bool CSystemSetupDlg::readControls() { return UpdateData(TRUE) != FALSE; }

void CSystemSetupDlg::storeThreshold() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int selection = m_comboThreshold.GetCurSel();
    // Without a selection the record keeps its threshold.
    if (config == nullptr || selection < 0) return;
    // The reverse of SetDefAlarmThresh: index 4 is stored as threshold 5.
    qv_config_set_default_alarm_threshold(config, selection + 1);
}

// Works from the members, not the controls, so callers run readControls first. An unchecked box is
// stored too, as hour -1 and minute 0, which removes an earlier reset time from the record.
void CSystemSetupDlg::storePeopleCount() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) return;
    int hour = -1, minute = 0;
    GetResetTime(m_bPeopleReset, m_timePeople, "people count", &hour, &minute);
    qv_config_set_people_count_reset_time(config, hour, minute);
    // The edit is now in the record, so neither a later loss of focus nor hiding the page stores
    // it again.
    m_bPeopleTimeEdited = false;
}

void CSystemSetupDlg::storeVehicleCount() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) return;
    int hour = -1, minute = 0;
    GetResetTime(m_bVehicleReset, m_timeVehicle, "vehicle count", &hour, &minute);
    qv_config_set_car_count_reset_time(config, hour, minute);
    m_bVehicleTimeEdited = false;
}

// ---- handlers ----

void CSystemSetupDlg::OnThresholdChanged() {
    if (m_pApp == nullptr || m_pContext->GetConfig() == nullptr || !readControls()) return;
    storeThreshold();
}

// Also called by OnPeopleTimeKillFocus, so a click on the check and an edited time take the same
// path. The pickers follow the check even without an app; only the storing needs one.
void CSystemSetupDlg::OnPeopleReset() {
    if (!readControls()) return;
    enableRule();
    if (m_pApp != nullptr) storePeopleCount();
}

void CSystemSetupDlg::OnVehicleReset() {
    if (!readControls()) return;
    enableRule();
    if (m_pApp != nullptr) storeVehicleCount();
}

void CSystemSetupDlg::OnPeopleTimeChanged(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    // Only noted here, because a time is often changed in several steps, hours and then minutes.
    // The record is written once, when the focus leaves or the page is hidden.
    m_bPeopleTimeEdited = true;
}

void CSystemSetupDlg::OnVehicleTimeChanged(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    m_bVehicleTimeEdited = true;
}

// A picker left without a change writes nothing (the record stays unchanged).
void CSystemSetupDlg::OnPeopleTimeKillFocus(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    if (!m_bPeopleTimeEdited) return;
    OnPeopleReset();
}

void CSystemSetupDlg::OnVehicleTimeKillFocus(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    // The flag is cleared in storeVehicleCount, so if the controls cannot be read the edit stays
    // pending for the next chance.
    if (!m_bVehicleTimeEdited) return;
    OnVehicleReset();
}

// A tab change need not take the focus from a picker: what was edited is stored when the page goes.
void CSystemSetupDlg::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    // Goes on only when the page is being hidden with an edit pending. The controls are read once
    // for both pickers.
    if (show || m_pApp == nullptr || (!m_bPeopleTimeEdited && !m_bVehicleTimeEdited) || !readControls()) return;
    // Each time is stored by its own flag, so editing one leaves the other's record entry
    // untouched.
    if (m_bPeopleTimeEdited) storePeopleCount();
    if (m_bVehicleTimeEdited) storeVehicleCount();
}

void CSystemSetupDlg::OnSendToServer() {
    if (!readControls() || m_pApp == nullptr || m_pContext->GetConfig() == nullptr) return;
    // Stores everything regardless of the edit flags, so a time changed just before the send is
    // included even if its picker never reported losing the focus.
    storeThreshold();
    storePeopleCount();
    storeVehicleCount();
    // The settings are locked only when ApplySettings reports success; otherwise the page stays
    // open for editing.
    if (m_pApp->ApplySettings()) m_pApp->LockSettings();
}

void CSystemSetupDlg::OnDatabaseProperties() {
    // A true answer from StopIfChangesToSend ends the request here, and the database dialog does
    // not open.
    if (m_pApp == nullptr || m_pApp->StopIfChangesToSend()) return;
    m_pApp->OnDbProperties();
}

void CSystemSetupDlg::OnHaldenAdminInfo() {
    if (m_pApp == nullptr || m_pApp->StopIfChangesToSend()) return;
    m_pApp->OnHaldenAdminInfo();
}

// ---- lock ----

void CSystemSetupDlg::LockSettings() {
    // The flag outlasts the loop below: a record loaded during the lock runs enableRule, which
    // would otherwise turn the pickers back on.
    m_bLocked = true;
    for (UINT id : QV_SYSTEM_LOCKED_ITEMS)
        if (CWnd *control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(FALSE);
}

void CSystemSetupDlg::ReleaseSettings() {
    // Cleared before enableRule runs, since that keeps both pickers off while the flag is set. The
    // loop enables every listed control regardless of the checks, so enableRule has to come after
    // it.
    m_bLocked = false;
    for (UINT id : QV_SYSTEM_LOCKED_ITEMS)
        if (CWnd *control = GetDlgItem(static_cast<int>(id))) control->EnableWindow(TRUE);
    // The pickers follow their checks.
    enableRule();
}
