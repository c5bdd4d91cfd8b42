// The event editor: its layout, the zone combos and parameter rows of the selected type, the range
// checks of the parameters and the checks of OK.
#include "scene/EventEditDlg.h"

#include <algorithm>

#include "app/AppInternal.h"
#include "domain/EventBase.h"
#include "domain/EventParams.h"
#include "domain/ZoneType.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVNumberText.h"
#include "scene/SceneInternal.h"

namespace {

using qv_scene::from_ctime;
using qv_scene::to_ctime;

// Numbers of texts fetched with qv_get_gui_message. The first two replace the labels of the zone
// combos for the types that go between inside and outside, the next two are the only entries of
// those combos.
constexpr QV_GuiMessage kFrom = 556;
constexpr QV_GuiMessage kTo = 557;
constexpr QV_GuiMessage kInsideZones = 291;
constexpr QV_GuiMessage kOutsideZones = 292;
constexpr QV_GuiMessage kHighSensitivity = 294;
constexpr QV_GuiMessage kSetZones = 38;
constexpr QV_GuiMessage kSameZones = 39;
constexpr const char *kInvalidParam = "KTRGU01e1";

// Indexed like m_bDays, with Sunday first: day 0 is control 1083 and day 6 is 1089. The order must
// match the day captions of the layout.
constexpr UINT kDayChecks[7] = {1083, 1084, 1085, 1086, 1087, 1088, 1089};
// Element i of this array and of the labels below belongs to parameter i, so both must keep the
// same order.
constexpr UINT kParamEdits[CEventEditDlg::kParamRows] = {IDC_EVENT_PARAM1, IDC_EVENT_PARAM2, IDC_EVENT_PARAM3};
constexpr UINT kParamLabels[CEventEditDlg::kParamRows] = {IDC_EVENT_PARAM1_LABEL, IDC_EVENT_PARAM2_LABEL,
                                                          IDC_EVENT_PARAM3_LABEL};

// The zone and parameter captions here are only starting texts. The zone labels are read back in
// OnInitDialog and restored later, while the parameter labels are overwritten with the description
// of the selected type. The sensitivity check starts hidden until a type supports it.
constexpr UiDlgItem kEditItems[] = {
    {0, UI_STATIC, "Type d'événement", nullptr, 0, 0},
    {IDC_EVENT_TYPE, UI_COMBO, nullptr, nullptr, 0, 1, 1, 3, WS_TABSTOP | UI_STRETCH_COL, 0, 260},
    {0, UI_STATIC, "Niveau d'alerte", nullptr, 1, 0},
    {IDC_EVENT_ALERT, UI_COMBO, nullptr, nullptr, 1, 1, 1, 1, WS_TABSTOP, 0, 70},
    {IDC_EVENT_ZONE1_LABEL, UI_STATIC, "Zone", nullptr, 2, 0},
    {IDC_EVENT_ZONE1, UI_COMBO, nullptr, nullptr, 2, 1, 1, 3, WS_TABSTOP},
    {IDC_EVENT_ZONE2_LABEL, UI_STATIC, "Zone 2", nullptr, 3, 0},
    {IDC_EVENT_ZONE2, UI_COMBO, nullptr, nullptr, 3, 1, 1, 3, WS_TABSTOP},
    {IDC_EVENT_PARAM1_LABEL, UI_STATIC, "Paramètre 1", nullptr, 4, 0, 1, 3},
    {IDC_EVENT_PARAM1, UI_EDIT, nullptr, nullptr, 4, 3, 1, 1, WS_TABSTOP, 0, 80},
    {IDC_EVENT_PARAM2_LABEL, UI_STATIC, "Paramètre 2", nullptr, 5, 0, 1, 3},
    {IDC_EVENT_PARAM2, UI_EDIT, nullptr, nullptr, 5, 3, 1, 1, WS_TABSTOP, 0, 80},
    {IDC_EVENT_PARAM3_LABEL, UI_STATIC, "Paramètre 3", nullptr, 6, 0, 1, 3},
    {IDC_EVENT_PARAM3, UI_EDIT, nullptr, nullptr, 6, 3, 1, 1, WS_TABSTOP, 0, 80},
    {IDC_EVENT_HIGH_SENSITIVITY, UI_CHECK, "Haute sensibilité", nullptr, 7, 0, 1, 4, UI_HIDDEN},
    {IDC_EVENT_DATE_CHECK, UI_CHECK, "Période de dates", nullptr, 8, 0},
    {IDC_EVENT_START_DATE, UI_DATETIME, nullptr, nullptr, 8, 1, 1, 1, WS_TABSTOP},
    {IDC_EVENT_END_DATE, UI_DATETIME, nullptr, nullptr, 8, 2, 1, 2, WS_TABSTOP},
    {IDC_EVENT_TIME_CHECK, UI_CHECK, "Plage horaire", nullptr, 9, 0},
    {IDC_EVENT_START_TIME, UI_DATETIME, nullptr, nullptr, 9, 1, 1, 1, WS_TABSTOP | DTS_TIMEFORMAT},
    {IDC_EVENT_END_TIME, UI_DATETIME, nullptr, nullptr, 9, 2, 1, 2, WS_TABSTOP | DTS_TIMEFORMAT},
    {1083, UI_CHECK, "Dim", nullptr, 10, 0},
    {1084, UI_CHECK, "Lun", nullptr, 10, 1},
    {1085, UI_CHECK, "Mar", nullptr, 10, 2},
    {1086, UI_CHECK, "Mer", nullptr, 10, 3},
    {1087, UI_CHECK, "Jeu", nullptr, 11, 0},
    {1088, UI_CHECK, "Ven", nullptr, 11, 1},
    {1089, UI_CHECK, "Sam", nullptr, 11, 2},
    {IDC_EVENT_ALARM_LABEL, UI_STATIC, "Enregistrement de l'alarme", nullptr, 12, 0, 1, 4},
    {IDC_EVENT_PRE_LABEL, UI_STATIC, "Avant (s)", nullptr, 13, 0},
    {IDC_EVENT_PRE_ALARM, UI_EDIT, nullptr, nullptr, 13, 1},
    {IDC_EVENT_POST_LABEL, UI_STATIC, "Après (s)", nullptr, 13, 2},
    {IDC_EVENT_POST_ALARM, UI_EDIT, nullptr, nullptr, 13, 3},
    {IDOK, UI_DEFBUTTON, "OK", nullptr, 14, 2},
    {IDCANCEL, UI_BUTTON, "Annuler", nullptr, 14, 3},
};
// A control number used twice would make GetDlgItem ambiguous, so it stops the build.
static_assert(UiIdsUnique(kEditItems));
const UiDialogTemplate kEditTemplate = UiTemplate(IDD_EVENT_EDIT, "Propriétés des événements", kEditItems);
const UiTemplateRegistration kEditRegistration(&kEditTemplate);

// Tells BuildZoneCombos which combo holds the inside zones: for these two types the movement
// starts inside.
bool is_exiting(int type) { return type == 0x62 || type == 0x66; }

// A parameter's limits and default as shown (the speed's first parameter in mph).
struct Limits {
    int minimum, maximum, defaultValue;
};
// Works in the units of the edit, so that CheckParam can compare what the user typed directly with
// the limits and quote them in its message. The integer division drops any remainder.
Limits limits_of(int type, int index) {
    Limits limits{qv_event_get_param_min_value(type, index), qv_event_get_param_max_value(type, index),
                  qv_event_get_param_def_value(type, index)};
    if (index == 0 && qv_event_has_speed_param(type)) {
        limits.minimum /= QV_EVENT_SPEED_FACTOR;
        limits.maximum /= QV_EVENT_SPEED_FACTOR;
        limits.defaultValue /= QV_EVENT_SPEED_FACTOR;
    }
    return limits;
}

}  // namespace

CEventEditDlg::CEventEditDlg(CWnd *parent) : CDialog(IDD_EVENT_EDIT, parent) {
    MapControl(CBN_SELCHANGE, IDC_EVENT_TYPE, &CEventEditDlg::OnSelchangeEventType);
    MapControl(CBN_SELCHANGE, IDC_EVENT_ZONE1, &CEventEditDlg::OnSelchangeZone1);
    MapClicked(IDC_EVENT_DATE_CHECK, &CEventEditDlg::OnDateCheck);
    MapClicked(IDC_EVENT_TIME_CHECK, &CEventEditDlg::OnTimeCheck);
    // The range covers the three parameter edits through one handler, so their control numbers
    // must stay together with no other edit between them.
    MapControlRange(EN_KILLFOCUS, IDC_EVENT_PARAM1, IDC_EVENT_PARAM3, &CEventEditDlg::OnKillfocusParam);
}

// Null when nothing is selected, since GetCurSel then gives -1, and also when the index lies
// beyond the list.
const CEventEditDlg::OfferedType *CEventEditDlg::GetSelectedOffer() const {
    return m_nSelectedType >= 0 && m_nSelectedType < static_cast<int>(m_types.size())
               ? &m_types[static_cast<size_t>(m_nSelectedType)]
               : nullptr;
}

// Gives 0 without a selection, and the builders then ask the parameter functions about type 0.
int CEventEditDlg::GetSelectedEventType() const {
    const OfferedType *offer = GetSelectedOffer();
    return offer != nullptr ? offer->eventType : 0;
}

int CEventEditDlg::SpeedToStore() const {
    // A value taken as shown keeps what was stored: 6300 shown as 10 stays 6300.
    return m_nParams[0] == m_nSpeedShown ? m_nSpeedStored : m_nParams[0] * QV_EVENT_SPEED_FACTOR;
}

void CEventEditDlg::DoDataExchange(CDataExchange *dx) {
    CDialog::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_EVENT_ALERT, m_nAlertIndex);
    // The time controls work on CTime, so the members travel through these locals. When loading
    // they carry the values to the controls; when saving they are filled by the exchange and
    // converted back at the end.
    CTime startDate = to_ctime(m_startDate), endDate = to_ctime(m_endDate);
    CTime startTime = to_ctime(m_startTime), endTime = to_ctime(m_endTime);
    DDX_DateTimeCtrl(dx, IDC_EVENT_START_DATE, startDate);
    DDX_DateTimeCtrl(dx, IDC_EVENT_END_DATE, endDate);
    DDX_DateTimeCtrl(dx, IDC_EVENT_START_TIME, startTime);
    DDX_DateTimeCtrl(dx, IDC_EVENT_END_TIME, endTime);
    DDX_Check(dx, IDC_EVENT_DATE_CHECK, m_bDateWindow);
    DDX_Check(dx, IDC_EVENT_TIME_CHECK, m_bTimeWindow);
    // All three edits are exchanged, the hidden ones too, so a parameter without a visible row
    // passes through unchanged. The fourth parameter has no edit and stays in its member.
    for (int i = 0; i < kParamRows; ++i) DDX_Text(dx, static_cast<int>(kParamEdits[i]), m_nParams[i]);
    DDX_Text(dx, IDC_EVENT_POST_ALARM, m_nPostAlarm);
    DDX_Text(dx, IDC_EVENT_PRE_ALARM, m_nPreAlarm);
    DDX_Check(dx, IDC_EVENT_HIGH_SENSITIVITY, m_bHighSensitivity);
    for (int day = 0; day < 7; ++day) DDX_Check(dx, static_cast<int>(kDayChecks[day]), m_bDays[day]);
    // When loading, the members are already the source, so they are written back only on a save.
    if (dx->m_bSaveAndValidate) {
        m_startDate = from_ctime(startDate);
        m_endDate = from_ctime(endDate);
        m_startTime = from_ctime(startTime);
        m_endTime = from_ctime(endTime);
    }
}

BOOL CEventEditDlg::OnInitDialog() {
    m_comboEventType.SubclassDlgItem(IDC_EVENT_TYPE, this);
    m_comboZone1.SubclassDlgItem(IDC_EVENT_ZONE1, this);
    m_comboZone2.SubclassDlgItem(IDC_EVENT_ZONE2, this);
    m_labelZone1.SubclassDlgItem(IDC_EVENT_ZONE1_LABEL, this);
    m_labelZone2.SubclassDlgItem(IDC_EVENT_ZONE2_LABEL, this);
    // The captions must be saved before BuildForType runs, which may replace them with the from
    // and to texts. BuildZoneCombos needs them again when the user goes on to another type.
    m_labelZone1.GetWindowText(m_strZone1Label);
    m_labelZone2.GetWindowText(m_strZone2Label);
    // 1, 2.
    if (auto *alert = static_cast<CComboBox *>(GetDlgItem(IDC_EVENT_ALERT))) {
        // Level 1 stands at index 0 and level 10 at index 9, which is why m_nAlertIndex is the
        // severity less one.
        for (int level = 1; level <= 10; ++level) {
            CString text;
            text.Format("%d", level);
            alert->AddString(text);
        }
    }
    // The combo must list the types in the order of m_types, because its selected index is used
    // directly as an index into that vector.
    for (const OfferedType &offer : m_types) m_comboEventType.AddString(offer.text);
    // 3. The third zone is kept as the descriptor had it (it has no control).
    m_comboEventType.SetCurSel(m_nSelectedType);
    if (m_nMode == 0) m_nZone3Id = -1;
    // 4.
    BuildForType();
    // Comes after BuildForType, which may load default parameters and the alert level into the
    // members that are shown here.
    UpdateData(FALSE);
    // 5, 6.
    m_comboEventType.EnableWindow(m_nMode != 2);
    EnablePickers();
    // 7.
    if (m_bReadOnly) {
        for (UINT id : {IDC_EVENT_TYPE, IDC_EVENT_ALERT, IDC_EVENT_ZONE1, IDC_EVENT_ZONE2, IDC_EVENT_PARAM1, IDC_EVENT_PARAM2,
                        IDC_EVENT_PARAM3, IDC_EVENT_DATE_CHECK, IDC_EVENT_TIME_CHECK, IDC_EVENT_START_DATE,
                        IDC_EVENT_END_DATE, IDC_EVENT_START_TIME, IDC_EVENT_END_TIME, IDC_EVENT_PRE_ALARM,
                        IDC_EVENT_POST_ALARM})
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
        for (UINT id : kDayChecks)
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    }
    // 8. The alarm recording values pass through hidden controls.
    for (UINT id : {IDC_EVENT_ALARM_LABEL, IDC_EVENT_PRE_LABEL, IDC_EVENT_POST_LABEL, IDC_EVENT_PRE_ALARM, IDC_EVENT_POST_ALARM})
        if (CWnd *control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    return TRUE;
}

// Works from the members and not from the check boxes, so a handler has to call UpdateData first.
// A pair of pickers is usable only when its own check is set and the dialog is not read-only.
void CEventEditDlg::EnablePickers() {
    const bool editable = !m_bReadOnly;
    for (UINT id : {IDC_EVENT_START_DATE, IDC_EVENT_END_DATE})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(editable && m_bDateWindow);
    for (UINT id : {IDC_EVENT_START_TIME, IDC_EVENT_END_TIME})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(editable && m_bTimeWindow);
}

// The order matters for the last step: BuildHighSensitivity derives its check from the first
// parameter, which BuildParamRows may just have set to the default of the new type.
void CEventEditDlg::BuildForType() {
    BuildZoneCombos();
    BuildParamRows();
    BuildHighSensitivity();
}

// Fills and shows the combos by the number of zones the type needs: 0 hides both, 1 shows the
// first, 2 shows both. Without a selected type the count is 0. The types between inside and
// outside take their own branch with one fixed entry in each combo.
void CEventEditDlg::BuildZoneCombos() {
    const OfferedType *offer = GetSelectedOffer();
    const int n = offer != nullptr ? offer->numZones : 0;
    const int z = offer != nullptr ? offer->zoneType : 0;
    const int type = offer != nullptr ? offer->eventType : 0;
    // 1.
    m_comboZone1.ResetContent();
    m_comboZone2.ResetContent();
    m_comboZone1.ShowWindow(n >= 1 ? SW_SHOW : SW_HIDE);
    m_labelZone1.ShowWindow(n >= 1 ? SW_SHOW : SW_HIDE);
    m_comboZone2.ShowWindow(n >= 2 ? SW_SHOW : SW_HIDE);
    m_labelZone2.ShowWindow(n >= 2 ? SW_SHOW : SW_HIDE);
    m_comboZone1.EnableWindow(n >= 1 && !m_bReadOnly);
    m_comboZone2.EnableWindow(n >= 2 && !m_bReadOnly);
    if (z == QV_ZONE_INSIDE_OR_OUTSIDE) {
        // 2. From one kind of zone to the other: entering comes from outside, exiting from inside.
        m_labelZone1.SetWindowText(qv_get_gui_message(kFrom, 0));
        m_labelZone2.SetWindowText(qv_get_gui_message(kTo, 0));
        // For exiting type 0x62 the first combo, labelled from, gets the inside entry and the
        // second, labelled to, the outside entry. For an entering type the two are exchanged.
        CComboBox *insideCombo = is_exiting(type) ? &m_comboZone1 : &m_comboZone2;
        CComboBox *outsideCombo = is_exiting(type) ? &m_comboZone2 : &m_comboZone1;
        // Only the first zone of each kind is used. Its number stands for the whole group behind a
        // general text, so further zones of that kind add no entry.
        bool inside = false, outside = false;
        for (const ZoneEntry &entry : m_zones) {
            if (entry.zoneType == QV_ZONE_INSIDE && !inside) {
                const int index = insideCombo->AddString(qv_get_gui_message(kInsideZones, 0));
                // The number goes through unsigned so that it is not sign-extended in a wider item
                // value; the cast to int on reading gives the same number back.
                insideCombo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<unsigned>(entry.zoneId)));
                insideCombo->SetCurSel(index);
                inside = true;
            } else if (entry.zoneType == QV_ZONE_OUTSIDE && !outside) {
                const int index = outsideCombo->AddString(qv_get_gui_message(kOutsideZones, 0));
                outsideCombo->SetItemData(index, static_cast<DWORD_PTR>(static_cast<unsigned>(entry.zoneId)));
                outsideCombo->SetCurSel(index);
                outside = true;
            }
        }
        return;
    }
    // Brings back the original captions in case the previously selected type had replaced them.
    m_labelZone1.SetWindowText(m_strZone1Label);
    m_labelZone2.SetWindowText(m_strZone2Label);
    // 3. Zone 1 is the zone the event is for; zone 2 any zone of the type.
    int remembered = -1;
    for (const ZoneEntry &entry : m_zones) {
        // Type 0 is excluded as well, so a type without a zone kind leaves the list empty.
        if (entry.zoneType != z || entry.zoneId != m_nZoneId || z == 0) continue;
        const int index = m_comboZone1.AddString(entry.text);
        m_comboZone1.SetItemData(index, static_cast<DWORD_PTR>(static_cast<unsigned>(entry.zoneId)));
        if (entry.zoneId == m_nZone1Id) remembered = index;
    }
    BuildZone2Combo(z);
    // 4.
    if (m_nMode == 1) {
        m_comboZone1.SetCurSel(m_comboZone1.GetCount() > 0 ? 0 : -1);
        m_comboZone2.SetCurSel(m_comboZone2.GetCount() > 0 ? 0 : -1);
    } else if (m_nMode == 2) {
        m_comboZone1.SetCurSel(remembered);
    }
}

void CEventEditDlg::BuildZone2Combo(int zoneType) {
    m_comboZone2.ResetContent();
    if (zoneType == 0 || zoneType == QV_ZONE_INSIDE_OR_OUTSIDE) return;
    int remembered = -1;
    // The zone offered in the first combo is listed here too; OnOK refuses the event when both
    // combos name the same zone.
    for (const ZoneEntry &entry : m_zones) {
        if (entry.zoneType != zoneType) continue;
        const int index = m_comboZone2.AddString(entry.text);
        m_comboZone2.SetItemData(index, static_cast<DWORD_PTR>(static_cast<unsigned>(entry.zoneId)));
        if (entry.zoneId == m_nZone2Id) remembered = index;
    }
    if (m_nMode == 2) m_comboZone2.SetCurSel(remembered);
}

// Outside mode 2 each call puts the defaults of the type in place of the current parameters and
// alert level, so values entered for the former type are dropped. In mode 2 the values of the
// descriptor stay.
void CEventEditDlg::BuildParamRows() {
    const int type = GetSelectedEventType();
    m_nNumParams = qv_event_get_num_params(type);
    if (m_nMode != 2) {
        // The second bound protects m_nParams, which holds four values, should a type report more.
        for (int i = 0; i < m_nNumParams && i < 4; ++i) m_nParams[i] = qv_event_get_param_def_value(type, i);
        if (qv_event_has_speed_param(type)) {
            // Both forms of the default are kept, the raw one before the division, so that
            // SpeedToStore returns it exactly when the user leaves the edit alone.
            m_nSpeedStored = m_nParams[0];
            m_nParams[0] /= QV_EVENT_SPEED_FACTOR;
            m_nSpeedShown = m_nParams[0];
        }
        m_nAlertIndex = qv_event_get_default_severity(type) - 1;
    }
    for (int i = 0; i < kParamRows; ++i) {
        const char *description = qv_event_get_param_description(i, type, 0);
        // A row also needs a description; a parameter without one stays hidden although its value
        // is still kept and checked by OnOK.
        const bool shown = i < m_nNumParams && description != nullptr && description[0] != '\0';
        CWnd *label = GetDlgItem(kParamLabels[i]);
        CWnd *edit = GetDlgItem(kParamEdits[i]);
        if (label != nullptr) {
            if (shown) label->SetWindowText(description);
            label->ShowWindow(shown ? SW_SHOW : SW_HIDE);
        }
        if (edit != nullptr) edit->ShowWindow(shown ? SW_SHOW : SW_HIDE);
    }
}

void CEventEditDlg::BuildHighSensitivity() {
    const int type = GetSelectedEventType();
    CWnd *check = GetDlgItem(IDC_EVENT_HIGH_SENSITIVITY);
    if (check == nullptr) return;
    if (qv_event_supports_high_sensitivity(type)) {
        check->SetWindowText(qv_get_gui_message(kHighSensitivity, 0));
        check->ShowWindow(SW_SHOW);
        // The first parameter carries the sensitivity, and any value other than 0 counts as set.
        // OnOK writes the check back into it.
        m_bHighSensitivity = m_nParams[0] != 0 ? 1 : 0;
    } else {
        check->ShowWindow(SW_HIDE);
        m_bHighSensitivity = 0;
    }
}

// ---- handlers ----

void CEventEditDlg::OnSelchangeEventType() {
    // Saves the other fields first, because the UpdateData(FALSE) below would otherwise put their
    // old values back over what the user has just entered. When the save fails, the former type
    // stays in force.
    if (!UpdateData(TRUE)) return;
    m_nSelectedType = m_comboEventType.GetCurSel();
    BuildForType();
    UpdateData(FALSE);
}

void CEventEditDlg::OnSelchangeZone1() {
    const int selected = m_comboZone1.GetCurSel();
    // Without a selection the number becomes -1, the value that OnOK refuses.
    m_nZone1Id = selected >= 0 ? static_cast<int>(m_comboZone1.GetItemData(selected)) : -1;
    const OfferedType *offer = GetSelectedOffer();
    BuildZone2Combo(offer != nullptr ? offer->zoneType : 0);
}

void CEventEditDlg::OnDateCheck() {
    // The new state of the check must reach m_bDateWindow before EnablePickers reads it.
    UpdateData(TRUE);
    EnablePickers();
}

void CEventEditDlg::OnTimeCheck() {
    UpdateData(TRUE);
    EnablePickers();
}

// A null text means that the value was read as a number and is held against the limits, both ends
// included. A text means that it could not be read: it is refused whatever the value is and quoted
// as typed. A refusal shows one message with the limits and the default.
bool CEventEditDlg::CheckParam(int index, int value, const char *text) {
    const int type = GetSelectedEventType();
    const Limits limits = limits_of(type, index);
    if (text == nullptr && limits.minimum <= value && value <= limits.maximum) return true;
    const char *description = qv_event_get_param_description(index, type, 0);
    CString shown;
    if (text != nullptr)
        shown = text;
    else
        shown.Format("%d", value);
    char message[1024] = {};
    // The limits here are those of limits_of, so for a speed the message speaks in the unit of the
    // edit.
    const QV_MsgArg args[] = {qv_arg_text("paramVal", shown),
                              qv_arg_int("paramIdx", index),
                              qv_arg_text("paramDesc", description != nullptr ? description : ""),
                              qv_arg_int("minVal", limits.minimum),
                              qv_arg_int("maxVal", limits.maximum),
                              qv_arg_int("default", limits.defaultValue)};
    qv_build_string_with_args(message, sizeof message, 0, qv_gui_get_lang(), kInvalidParam,
                              static_cast<int>(std::size(args)), args);
    AfxMessageBox(message);
    return false;
}

void CEventEditDlg::OnKillfocusParam(UINT id) {
    // Once per loss of the focus: the box it may show does not check again.
    if (m_bChecking || m_bReadOnly) return;
    int index = -1;
    for (int i = 0; i < kParamRows; ++i)
        if (kParamEdits[i] == id) index = i;
    // Hidden rows and rows beyond the parameters of the type may hold left-over values that mean
    // nothing to the user, so they are not checked.
    if (index < 0 || index >= m_nNumParams) return;
    CWnd *edit = GetDlgItem(id);
    if (edit == nullptr || !edit->IsWindowVisible()) return;
    CString text;
    edit->GetWindowText(text);
    int value = 0;
    // Accepts the full int range on purpose, since the real limits belong to CheckParam. A text
    // such as abc, or a number too large for an int, fails here and is handed on as text.
    const bool number = qv_read_int_in_range(text.GetString(), INT_MIN, INT_MAX, &value);
    m_bChecking = true;
    // The result is not used: leaving the field only warns, and the wrong value stays until OnOK
    // refuses it.
    CheckParam(index, value, number ? nullptr : text.GetString());
    m_bChecking = false;
}

void CEventEditDlg::OnOK() {
    // 1.
    if (!UpdateData(TRUE)) return;
    m_nSelectedType = m_comboEventType.GetCurSel();
    const OfferedType *offer = GetSelectedOffer();
    if (offer == nullptr) return;
    // Each refusal from here on shows its message and returns before EndDialog, so the dialog
    // stays open with the entries as they are.
    const int n = offer->numZones;
    // A zone slot without its combo keeps the descriptor's value.
    if (n >= 1) {
        const int selected = m_comboZone1.GetCurSel();
        m_nZone1Id = selected >= 0 ? static_cast<int>(m_comboZone1.GetItemData(selected)) : -1;
    }
    if (n >= 2) {
        const int selected = m_comboZone2.GetCurSel();
        m_nZone2Id = selected >= 0 ? static_cast<int>(m_comboZone2.GetItemData(selected)) : -1;
    }
    // 2, 3.
    if (n >= 1 && m_nZone1Id < 0) {
        AfxMessageBox(qv_get_gui_message(kSetZones, 0));
        return;
    }
    if (n >= 2) {
        if (m_nZone2Id < 0) {
            AfxMessageBox(qv_get_gui_message(kSetZones, 0));
            return;
        }
        // Both combos can list the same zone, so equal numbers have to be caught here.
        if (m_nZone2Id == m_nZone1Id) {
            AfxMessageBox(qv_get_gui_message(kSameZones, 0));
            return;
        }
    }
    // 4. The parameters that have an edit, then their order.
    const int type = offer->eventType;
    // Must come before the checks below, so that the value of the check box is the one tested and
    // kept, not the one in the hidden edit.
    if (qv_event_supports_high_sensitivity(type)) m_nParams[0] = m_bHighSensitivity;
    if (m_nNumParams > 0) {
        // The edit can lose the focus to a message box shown in this loop; the flag stops
        // OnKillfocusParam from reporting a second time. It is cleared on both ways out.
        m_bChecking = true;
        // Stops at the first bad parameter, so the user sees one message at a time. A speed is
        // still in its shown unit here, as are its limits.
        for (int i = 0; i < m_nNumParams && i < kParamRows; ++i) {
            if (!CheckParam(i, m_nParams[i], nullptr)) {
                m_bChecking = false;
                return;
            }
        }
        m_bChecking = false;
        // The order is tested on a copy in which the speed has its stored unit. The members keep
        // the shown value, so a refusal here leaves the edit and SpeedToStore in agreement. The
        // fourth parameter has no edit but takes part in this test.
        int params[4] = {m_nParams[0], m_nParams[1], m_nParams[2], m_nParams[3]};
        if (qv_event_has_speed_param(type)) params[0] = SpeedToStore();
        char reason[512] = {};
        if (!qv_event_check_param_order(type, params, reason, sizeof reason)) {
            AfxMessageBox(reason);
            return;
        }
    }
    // 5.
    EndDialog(IDOK);
}
