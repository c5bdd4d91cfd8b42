// The tamper detail panel: schedule and detections of the camera-tampered event, and the live levels.
#include "scene/TamperEditDlg.h"

#include <cstdint>
#include <cstdlib>

#include "config/ConfigChannelContents.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"

namespace {

using qv_scene::from_ctime;
using qv_scene::to_ctime;

// Moves the schedule, sensitivities and alarm times of one channel's tamper event between an event
// descriptor and the controls, and shows the measured levels beside them. Load fills the members
// from the descriptor and pushes them to the controls; the handlers pull the controls back into
// the members and refresh what is shown; WriteTo pulls once more and fills a descriptor. The
// tables here share one detection index, which is also the parameter number in the descriptor, so
// a change of order must be made in all of them and in ShowTamperMeasure.
constexpr UINT kChecks[CTamperEditDlg::kDetections] = {IDC_TAMPEREDIT_BLUR, IDC_TAMPEREDIT_BLIND, IDC_TAMPEREDIT_SCENE};
constexpr UINT kSliders[CTamperEditDlg::kDetections] = {IDC_TAMPEREDIT_BLUR_SLIDER, IDC_TAMPEREDIT_BLIND_SLIDER,
                                                        IDC_TAMPEREDIT_SCENE_SLIDER};
constexpr UINT kLevels[CTamperEditDlg::kDetections] = {IDC_TAMPEREDIT_BLUR_LEVEL, IDC_TAMPEREDIT_BLIND_LEVEL,
                                                       IDC_TAMPEREDIT_SCENE_LEVEL};
constexpr UINT kStatus[CTamperEditDlg::kDetections] = {IDC_TAMPEREDIT_BLUR_STATUS, IDC_TAMPEREDIT_BLIND_STATUS,
                                                       IDC_TAMPEREDIT_SCENE_STATUS};
// " <Send to server> to apply new threshold", and the texts that enable each detection.
constexpr QV_GuiMessage kApplyThreshold = 484;
constexpr QV_GuiMessage kEnableMessages[CTamperEditDlg::kDetections] = {485, 486, 487};
constexpr int kSceneChange = 2;
constexpr UINT kDays[7] = {1083, 1084, 1085, 1086, 1087, 1088, 1089};
constexpr int kDefaultPostAlarm = 10;
constexpr int kDefaultPreAlarm = 5;

// The status texts start hidden and ShowStatus decides later between them and the level bars. The
// pre- and post-alarm fields are created hidden too, but they still take part in DoDataExchange,
// so their values survive the way from Load to WriteTo.
constexpr UiDlgItem kDetailItems[] = {
    {IDC_TAMPEREDIT_DATE_CHECK, UI_CHECK, "Période de dates", nullptr, 0, 0},
    {IDC_TAMPEREDIT_START_DATE, UI_DATETIME, nullptr, nullptr, 0, 1},
    {IDC_TAMPEREDIT_END_DATE, UI_DATETIME, nullptr, nullptr, 0, 2, 1, 2},
    {IDC_TAMPEREDIT_TIME_CHECK, UI_CHECK, "Plage horaire", nullptr, 1, 0},
    {IDC_TAMPEREDIT_START_TIME, UI_DATETIME, nullptr, nullptr, 1, 1, 1, 1, DTS_TIMEFORMAT},
    {IDC_TAMPEREDIT_END_TIME, UI_DATETIME, nullptr, nullptr, 1, 2, 1, 2, DTS_TIMEFORMAT},
    {1083, UI_CHECK, "Dim", nullptr, 2, 0},
    {1084, UI_CHECK, "Lun", nullptr, 2, 1},
    {1085, UI_CHECK, "Mar", nullptr, 2, 2},
    {1086, UI_CHECK, "Mer", nullptr, 2, 3},
    {1087, UI_CHECK, "Jeu", nullptr, 3, 0},
    {1088, UI_CHECK, "Ven", nullptr, 3, 1},
    {1089, UI_CHECK, "Sam", nullptr, 3, 2},
    {IDC_TAMPEREDIT_BLUR, UI_CHECK, "Flou", nullptr, 4, 0},
    {IDC_TAMPEREDIT_BLUR_SLIDER, UI_SLIDER, nullptr, nullptr, 4, 1},
    {IDC_TAMPEREDIT_BLUR_LEVEL, UI_PROGRESS, nullptr, nullptr, 4, 2},
    {IDC_TAMPEREDIT_BLUR_STATUS, UI_STATIC, nullptr, nullptr, 4, 3, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_BLIND, UI_CHECK, "Aveuglement", nullptr, 5, 0},
    {IDC_TAMPEREDIT_BLIND_SLIDER, UI_SLIDER, nullptr, nullptr, 5, 1},
    {IDC_TAMPEREDIT_BLIND_LEVEL, UI_PROGRESS, nullptr, nullptr, 5, 2},
    {IDC_TAMPEREDIT_BLIND_STATUS, UI_STATIC, nullptr, nullptr, 5, 3, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_SCENE, UI_CHECK, "Changement de scène", nullptr, 6, 0},
    {IDC_TAMPEREDIT_SCENE_SLIDER, UI_SLIDER, nullptr, nullptr, 6, 1},
    {IDC_TAMPEREDIT_SCENE_LEVEL, UI_PROGRESS, nullptr, nullptr, 6, 2},
    {IDC_TAMPEREDIT_SCENE_STATUS, UI_STATIC, nullptr, nullptr, 6, 3, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_RESET, UI_BUTTON, "Réinitialiser l'alarme", nullptr, 7, 0, 1, 2},
    {IDC_TAMPEREDIT_ALARM_LABEL, UI_STATIC, "Enregistrement", nullptr, 8, 0, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_PRE_LABEL, UI_STATIC, "Avant (s)", nullptr, 8, 1, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_PRE_ALARM, UI_EDIT, nullptr, nullptr, 8, 2, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_POST_LABEL, UI_STATIC, "Après (s)", nullptr, 9, 1, 1, 1, UI_HIDDEN},
    {IDC_TAMPEREDIT_POST_ALARM, UI_EDIT, nullptr, nullptr, 9, 2, 1, 1, UI_HIDDEN | UI_STRETCH_ROW},
};
static_assert(UiIdsUnique(kDetailItems));
const UiDialogTemplate kDetailTemplate = UiTemplate(IDD_TAMPER_DETAIL, nullptr, kDetailItems);
// Stands after the template so that the pointer it takes refers to an object this file has already
// initialised.
const UiTemplateRegistration kDetailRegistration(&kDetailTemplate);

}  // namespace

// The re-enable time starts at the current tick. If ShowStatus marks a reset as pending before
// anyone pressed the button, the first measure at a later tick clears it, with no five-second
// wait.
CTamperEditDlg::CTamperEditDlg(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_TAMPER_DETAIL, context, owner), m_pOwner(owner), m_dwResetEnableAt(GetTickCount()) {
    MapClicked(IDC_TAMPEREDIT_BLUR, &CTamperEditDlg::OnDetectionCheck);
    MapClicked(IDC_TAMPEREDIT_BLIND, &CTamperEditDlg::OnDetectionCheck);
    MapClicked(IDC_TAMPEREDIT_SCENE, &CTamperEditDlg::OnDetectionCheck);
    MapClicked(IDC_TAMPEREDIT_RESET, &CTamperEditDlg::OnReset);
    MapClicked(IDC_TAMPEREDIT_DATE_CHECK, &CTamperEditDlg::OnCheck);
    MapClicked(IDC_TAMPEREDIT_TIME_CHECK, &CTamperEditDlg::OnCheck);
}

BOOL CTamperEditDlg::OnInitDialog() {
    for (UINT id : kLevels) {
        auto *bar = static_cast<CProgressCtrl *>(GetDlgItem(id));
        if (bar == nullptr) continue;
        // ShowTamperMeasure writes the level plus 2, so a level of 0 shows as a sliver at 2 and a
        // level of 100 fills the bar at 102. Position 0 is left for a bar that has had no measure
        // yet.
        bar->SetRange32(0, 102);
        bar->ShowWindow(SW_HIDE);
        bar->EnableWindow(FALSE);
    }
    for (UINT id : kSliders) {
        auto *slider = static_cast<CSliderCtrl *>(GetDlgItem(id));
        if (slider == nullptr) continue;
        // The lowest sensitivity is 1 because the descriptor keeps the on/off state in the sign:
        // an unchecked detection is stored negated, and a 0 would read back as checked.
        slider->SetRange(1, 100);
        slider->SetTicFreq(10);
        slider->EnableWindow(FALSE);
    }
    // Gives all four pickers a real date before UpdateData converts the members; zeroed members
    // are not valid calendar dates.
    qv_time_init_now_local(&m_startDate);
    m_endDate = m_startTime = m_endTime = m_startDate;
    for (UINT id : {IDC_TAMPEREDIT_START_DATE, IDC_TAMPEREDIT_END_DATE, IDC_TAMPEREDIT_START_TIME, IDC_TAMPEREDIT_END_TIME})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(FALSE);
    UpdateData(FALSE);
    return TRUE;
}

// The pickers exchange CTime values, so the four members pass through locals. These are filled in
// both directions but copied back only when saving. The windows, days, detections and sliders go
// straight to their members, with kDays and kChecks giving the control for each array index.
void CTamperEditDlg::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    CTime startDate = to_ctime(m_startDate), endDate = to_ctime(m_endDate);
    CTime startTime = to_ctime(m_startTime), endTime = to_ctime(m_endTime);
    DDX_DateTimeCtrl(dx, IDC_TAMPEREDIT_START_DATE, startDate);
    DDX_DateTimeCtrl(dx, IDC_TAMPEREDIT_END_DATE, endDate);
    DDX_DateTimeCtrl(dx, IDC_TAMPEREDIT_START_TIME, startTime);
    DDX_DateTimeCtrl(dx, IDC_TAMPEREDIT_END_TIME, endTime);
    DDX_Check(dx, IDC_TAMPEREDIT_DATE_CHECK, m_bDateWindow);
    DDX_Check(dx, IDC_TAMPEREDIT_TIME_CHECK, m_bTimeWindow);
    DDX_Text(dx, IDC_TAMPEREDIT_PRE_ALARM, m_nPreAlarm);
    DDX_Text(dx, IDC_TAMPEREDIT_POST_ALARM, m_nPostAlarm);
    for (int day = 0; day < 7; ++day) DDX_Check(dx, static_cast<int>(kDays[day]), m_bDays[day]);
    for (int i = 0; i < kDetections; ++i) {
        DDX_Check(dx, static_cast<int>(kChecks[i]), m_bDetect[i]);
        DDX_Slider(dx, static_cast<int>(kSliders[i]), m_nSensitivity[i]);
    }
    if (dx->m_bSaveAndValidate) {
        m_startDate = from_ctime(startDate);
        m_endDate = from_ctime(endDate);
        m_startTime = from_ctime(startTime);
        m_endTime = from_ctime(endTime);
    }
}

// The base runs first, so the panel's own enabling rules have the last word on its controls. The
// same order holds in DoReleasePage.
void CTamperEditDlg::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CTamperEditDlg::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

// Reads the event of the owner's current channel, or defaults when it has none, then refreshes the
// controls. Without a window, an owner or a current channel it returns early and the previous
// values stay.
void CTamperEditDlg::Load(bool enable, bool blurKnown, bool blindKnown, bool sceneKnown) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!IsWindow() || m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    const int type = qv_event_get_camera_tampered_type();
    const int index = qv_config_exists_camera_tampered_events(config, channelId, QV_FALSE);
    const _qv_EventDescriptor *descriptor =
        index >= 0 ? qv_config_get_at_event_descriptor(config, channelId, index) : nullptr;
    QV_Time now;
    qv_time_init_now_local(&now);
    if (descriptor == nullptr) {
        // With no event to read, each slider takes the default of its parameter for the tamper
        // event type, both windows are off and all seven days are checked.
        for (int i = 0; i < kDetections; ++i) m_nSensitivity[i] = qv_event_get_param_def_value(type, i);
        m_startDate = m_endDate = m_startTime = m_endTime = now;
        m_bDateWindow = m_bTimeWindow = 0;
        m_nPostAlarm = kDefaultPostAlarm;
        m_nPreAlarm = kDefaultPreAlarm;
        for (int &day : m_bDays) day = 1;
    } else {
        for (int i = 0; i < kDetections; ++i) {
            int value = 0;
            qv_eventdescript_get_param(descriptor, i, &value);
            // The magnitude is the sensitivity and the sign is the check: 40 gives slider 40 and
            // checked, -40 gives slider 40 and unchecked. WriteTo builds the same coding.
            m_nSensitivity[i] = std::abs(value);
            m_bDetect[i] = value >= 0 ? 1 : 0;
        }
        const int flags = qv_eventdescript_get_restrict_flags(descriptor);
        int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
        // The window counts as set only when its flag is present and its values could be read. The
        // flag is tested first, so the read is skipped when there is no time restriction.
        m_bTimeWindow = (flags & QV_TIME_RESTRICT_TIME) != 0 && qv_eventdescript_get_restrict_time(descriptor, &a, &b, &c, &d) == QV_OK;
        if (m_bTimeWindow) {
            // The descriptor holds only hours and minutes, but a picker needs a whole date. The
            // date already in the member is kept and today's fills in for zero parts, so 8:30 on
            // an empty member becomes today at 8:30:00.
            qv_time_init_full(&m_startTime, m_startTime.year ? m_startTime.year : now.year,
                              m_startTime.month ? m_startTime.month : now.month, m_startTime.day ? m_startTime.day : now.day,
                              a, b, 0, 0);
            qv_time_init_full(&m_endTime, m_endTime.year ? m_endTime.year : now.year,
                              m_endTime.month ? m_endTime.month : now.month, m_endTime.day ? m_endTime.day : now.day, c,
                              d, 0, 0);
        }
        m_bDateWindow = (flags & QV_TIME_RESTRICT_DATE) != 0 &&
                        qv_eventdescript_get_restrict_date(descriptor, &a, &b, &c, &d, &e, &f) == QV_OK;
        if (m_bDateWindow) {
            // The reverse case: the descriptor supplies the date, and the hour and minute already
            // in the member are kept.
            qv_time_init_full(&m_startDate, a, b, c, m_startDate.hour, m_startDate.minute, 0, 0);
            qv_time_init_full(&m_endDate, d, e, f, m_endDate.hour, m_endDate.minute, 0, 0);
        }
        // The low seven bits of the flags are the days, bit 0 being Sunday. Low bits of 0x41
        // therefore check Sunday and Saturday.
        for (int day = 0; day < 7; ++day) m_bDays[day] = (flags & (1 << day)) != 0 ? 1 : 0;
        m_nPostAlarm = qv_eventdescript_get_postalarm(descriptor);
        m_nPreAlarm = qv_eventdescript_get_prealarm(descriptor);
    }
    // Must be stored before EnablePanel, because ShowStatus reads these flags to choose between
    // the level bar and a text.
    m_bKnown[0] = blurKnown;
    m_bKnown[1] = blindKnown;
    m_bKnown[2] = sceneKnown;
    // A locked owner overrides the caller's wish. EnablePanel works from the members rather than
    // the controls, so it can run before UpdateData pushes the new values.
    EnablePanel(enable && !m_pOwner->IsLocked());
    UpdateData(FALSE);
}

// The wish is stored even without a window, since the check and slider handlers use it later. A
// picker is enabled only when its window is also checked.
void CTamperEditDlg::EnablePanel(bool enable) {
    m_bEnabled = enable;
    if (!IsWindow()) return;
    for (UINT id : kDays)
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
    for (UINT id : {IDC_TAMPEREDIT_DATE_CHECK, IDC_TAMPEREDIT_TIME_CHECK, IDC_TAMPEREDIT_PRE_ALARM, IDC_TAMPEREDIT_POST_ALARM,
                    IDC_TAMPEREDIT_PRE_LABEL, IDC_TAMPEREDIT_POST_LABEL, IDC_TAMPEREDIT_ALARM_LABEL, IDC_TAMPEREDIT_BLUR,
                    IDC_TAMPEREDIT_BLIND, IDC_TAMPEREDIT_SCENE})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
    // A reset waiting for its time keeps the button disabled (no second reset within it).
    if (CWnd *reset = GetDlgItem(IDC_TAMPEREDIT_RESET)) reset->EnableWindow(enable && !m_bResetPending);
    for (UINT id : {IDC_TAMPEREDIT_START_DATE, IDC_TAMPEREDIT_END_DATE})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(enable && m_bDateWindow);
    for (UINT id : {IDC_TAMPEREDIT_START_TIME, IDC_TAMPEREDIT_END_TIME})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(enable && m_bTimeWindow);
    // Comes after the reset button was handled above, because ShowStatus may disable that button
    // again while the scene-change detection is not known to run.
    for (int i = 0; i < kDetections; ++i) ShowStatus(i, enable);
}

// Each row is in one of three states: level bar when the detection is checked, known and
// unchanged; status text when it is checked but either condition fails; neither, with the slider
// disabled, when it is unchecked or the panel is disabled. An index outside 0 to 2 is ignored.
void CTamperEditDlg::ShowStatus(int detection, bool enable) {
    if (!IsWindow() || detection < 0 || detection >= kDetections) return;
    CWnd *status = GetDlgItem(kStatus[detection]);
    auto *bar = static_cast<CProgressCtrl *>(GetDlgItem(kLevels[detection]));
    CWnd *slider = GetDlgItem(kSliders[detection]);
    if (status == nullptr || bar == nullptr || slider == nullptr) return;
    const auto show = [](CWnd *control, bool visible) {
        control->ShowWindow(visible ? SW_SHOW : SW_HIDE);
        control->EnableWindow(visible);
    };
    if (enable && m_bDetect[detection]) {
        const bool known = m_bKnown[detection];
        // A live level is shown only while it belongs to the sensitivity on the slider. Once the
        // owner reports the value as changed, the row switches to the text about sending the new
        // threshold.
        if (known && m_pOwner != nullptr && !m_pOwner->IsTamperParamChanged(detection, m_nSensitivity[detection])) {
            show(status, false);
            show(bar, true);
            slider->EnableWindow(TRUE);
            bar->SetPos(0);
            // Returning here does not bypass the reset rule below, which applies only when scene
            // change is unknown.
            return;
        }
        status->SetWindowText(qv_get_gui_message(known ? kApplyThreshold : kEnableMessages[detection], 0));
        show(status, true);
        bar->ShowWindow(SW_HIDE);
        slider->EnableWindow(TRUE);
    } else {
        status->ShowWindow(SW_HIDE);
        bar->ShowWindow(SW_HIDE);
        slider->EnableWindow(FALSE);
    }
    bar->SetPos(0);
    // Applies whether or not scene change is checked. The pending flag keeps EnablePanel from
    // enabling the button again; ShowTamperMeasure lifts it once the re-enable time has passed.
    if (detection == kSceneChange && !m_bKnown[kSceneChange]) {
        if (CWnd *reset = GetDlgItem(IDC_TAMPEREDIT_RESET)) reset->EnableWindow(FALSE);
        m_bResetPending = true;
    }
}

void CTamperEditDlg::OnCheck() {
    // The members must be current before the pickers are switched, since their state follows the
    // two window checks.
    UpdateData(TRUE);
    for (UINT id : {IDC_TAMPEREDIT_START_DATE, IDC_TAMPEREDIT_END_DATE})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(m_bEnabled && m_bDateWindow);
    for (UINT id : {IDC_TAMPEREDIT_START_TIME, IDC_TAMPEREDIT_END_TIME})
        if (CWnd *picker = GetDlgItem(id)) picker->EnableWindow(m_bEnabled && m_bTimeWindow);
}

void CTamperEditDlg::OnDetectionCheck() {
    UpdateData(TRUE);
    for (int i = 0; i < kDetections; ++i) ShowStatus(i, m_bEnabled);
}

// Slider moves arrive as scroll messages, so other bars are filtered out by their id. UpdateData
// pulls the new position first; ShowStatus then compares that sensitivity with what the owner
// knows.
void CTamperEditDlg::OnHScroll(UINT code, UINT pos, CWnd *bar) {
    (void)code, (void)pos;
    if (bar == nullptr) return;
    const int id = bar->GetDlgCtrlID();
    if (id != static_cast<int>(IDC_TAMPEREDIT_BLUR_SLIDER) && id != static_cast<int>(IDC_TAMPEREDIT_BLIND_SLIDER) &&
        id != static_cast<int>(IDC_TAMPEREDIT_SCENE_SLIDER))
        return;
    UpdateData(TRUE);
    for (int i = 0; i < kDetections; ++i) ShowStatus(i, m_bEnabled);
}

void CTamperEditDlg::OnVScroll(UINT code, UINT pos, CWnd *bar) { OnHScroll(code, pos, bar); }

void CTamperEditDlg::OnReset() {
    if (CWnd *reset = GetDlgItem(IDC_TAMPEREDIT_RESET)) reset->EnableWindow(FALSE);
    // The sum may wrap, which the signed difference in ShowTamperMeasure allows for: with a due
    // tick of 0xFFFFFFFE and a current tick of 3 the difference is 5, so the time has passed.
    m_dwResetEnableAt = GetTickCount() + kResetHoldMs;
    m_bResetPending = true;
    // Called last, so that anything it triggers in this panel already finds the reset pending and
    // leaves the button disabled.
    if (m_pOwner != nullptr) m_pOwner->ResetSceneChangeAlarm();
}

// Changes the members and the checks only. The rows keep their bar, text and slider state until
// ShowStatus runs again, for example through EnablePanel.
void CTamperEditDlg::TurnAllOn() {
    for (int &detect : m_bDetect) detect = 1;
    if (IsWindow()) UpdateData(FALSE);
}

// Pulls the controls, writes the schedule, checks the sensitivities and then writes them with the
// alarm times. A failure or a value out of range can come after the schedule was written, so the
// caller must not take the descriptor as unchanged.
QV_Status CTamperEditDlg::WriteTo(_qv_EventDescriptor *descriptor) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    if (IsWindow() && !UpdateData(TRUE)) return QV_BAD_PARAMETER;
    QV_Status status = qv_eventdescript_set_all_days(descriptor);
    if (status == QV_OK && m_bTimeWindow)
        status = qv_eventdescript_set_restrict_time(descriptor, m_startTime.hour, m_startTime.minute, m_endTime.hour,
                                                    m_endTime.minute);
    if (status == QV_OK && m_bDateWindow)
        status = qv_eventdescript_set_restrict_date(descriptor, m_startDate.year, m_startDate.month, m_startDate.day,
                                                    m_endDate.year, m_endDate.month, m_endDate.day);
    int days = 0;
    // Same bit order as in Load: Monday and Friday give 2 | 32 = 34, and no checked day gives 0.
    for (int day = 0; day < 7; ++day) days |= m_bDays[day] ? 1 << day : 0;
    if (status == QV_OK) status = qv_eventdescript_set_restrict_days(descriptor, days);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    const int type = qv_event_get_camera_tampered_type();
    int values[kDetections];
    for (int i = 0; i < kDetections; ++i) {
        values[i] = m_nSensitivity[i];
        if (!m_bDetect[i]) {
            // An unchecked detection keeps its sensitivity as a negative number, so Load can
            // restore the slider. It skips the range check, which is meant for the positive value.
            values[i] = -values[i];
            continue;
        }
        if (values[i] < qv_event_get_param_min_value(type, i) || values[i] > qv_event_get_param_max_value(type, i))
            return qv_scene_tamper_range_box(i, values[i]);
    }
    // Starts only after all three values were checked, so a value out of range leaves the
    // parameters as they were. The status in each condition stops the chain at the first failure.
    for (int i = 0; i < kDetections && status == QV_OK; ++i) status = qv_eventdescript_set_param(descriptor, i, values[i]);
    if (status == QV_OK) status = qv_eventdescript_set_prealarm(descriptor, m_nPreAlarm);
    if (status == QV_OK) status = qv_eventdescript_set_postalarm(descriptor, m_nPostAlarm);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Besides moving the bars, this is what ends the hold on the reset button: the panel has no timer,
// so the button stays disabled until a measure arrives after the due time.
void CTamperEditDlg::ShowTamperMeasure(int blur, int blinding, int sceneChange) {
    if (!IsWindow()) return;
    const int levels[kDetections] = {blur, blinding, sceneChange};
    for (int i = 0; i < kDetections; ++i) {
        // A level that was not measured leaves the bar where it was instead of dropping it to
        // zero.
        if (!m_bDetect[i] || levels[i] < 0) continue;
        if (auto *bar = static_cast<CProgressCtrl *>(GetDlgItem(kLevels[i]))) bar->SetPos(levels[i] + 2);
    }
    // The reset comes back with the first measure after its time (the tick count wraps).
    if (m_bResetPending && static_cast<int32_t>(GetTickCount() - m_dwResetEnableAt) > 0) {
        m_bResetPending = false;
        if (CWnd *reset = GetDlgItem(IDC_TAMPEREDIT_RESET)) reset->EnableWindow(TRUE);
    }
}
