// The event list panel: its rows over the channel's events, the add, modify, delete and default-event
// flows, and the editor's filling and writing back.
#include "scene/SettingEventsDlg.h"

#include <algorithm>

#include "app/AppInternal.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"
#include "domain/ZoneType.h"
#include "runtime/QVGuiMessages.h"
#include "scene/EventEditDlg.h"
#include "scene/SettingDlg.h"

namespace {

constexpr QV_GuiMessage kColumnType = 377;
constexpr QV_GuiMessage kColumnSeverity = 372;
constexpr QV_GuiMessage kColumnCondition = 281;
constexpr QV_GuiMessage kOutOfMemory = 41;
constexpr QV_GuiMessage kNoEvent = 555;
constexpr QV_GuiMessage kNone = 288;
constexpr QV_GuiMessage kNeedInside = 515;
constexpr QV_GuiMessage kNeedOutside = 516;
constexpr QV_GuiMessage kWeekdayLetters = 558;
constexpr QV_CommonMessage kTimeWindow = 22;
constexpr QV_CommonMessage kDateWindow = 23;
constexpr QV_CommonMessage kEllipsis = 28;

// LVS_OWNERDATA makes the list keep just a row count and ask for the texts, which RowText
// supplies. LVS_SINGLESEL means a search for the selected row finds one at most, as OnModify and
// OnDelete assume.
constexpr UiDlgItem kEventItems[] = {
    {IDC_EVENTS_LIST, UI_LISTCTRL, nullptr, nullptr, 0, 0, 1, 4, LVS_OWNERDATA | LVS_SINGLESEL | UI_STRETCH_ROW, 0, 320,
     150},
    {IDC_EVENTS_DEFAULT, UI_BUTTON, "Événements par défaut", nullptr, 1, 0},
    {IDC_EVENTS_ADD, UI_BUTTON, "Ajouter", nullptr, 1, 1, 1, 1, UI_STRETCH_COL},
    {IDC_EVENTS_MODIFY, UI_BUTTON, "Modifier", nullptr, 1, 2},
    {IDC_EVENTS_DELETE, UI_BUTTON, "Supprimer", nullptr, 1, 3},
};
static_assert(UiIdsUnique(kEventItems));
const UiDialogTemplate kEventTemplate = UiTemplate(IDD_SETTING_EVENTS, nullptr, kEventItems);
// Registers the template while the program's static objects are built. It has to stand below
// kEventTemplate, because objects of one source file are built in the order of their definitions.
const UiTemplateRegistration kEventRegistration(&kEventTemplate);

// The buttons that Refresh switches with the camera. The list is left out, since it follows the
// lock through EnablePanel.
constexpr UINT kButtons[] = {IDC_EVENTS_DEFAULT, IDC_EVENTS_ADD, IDC_EVENTS_MODIFY, IDC_EVENTS_DELETE};

// Camera indexes run from 0 to 63; -1 stands for no camera.
bool valid_camera(int index) { return index >= 0 && index < QV_SETTING_MAX_CAMERAS; }

// The seven letters of the weekday text (whole UTF-8 characters; '?' for those the text lacks).
std::vector<CString> weekday_letters() {
    const char *text = qv_get_gui_message(kWeekdayLetters, 0);
    std::vector<CString> letters;
    // Stops after seven letters or at the end of the text; a missing text counts as empty, and the
    // padding below then supplies all seven.
    for (const char *p = text != nullptr ? text : ""; *p != '\0' && letters.size() < 7;) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, which the mask
        // 0xC0 turns into 0x80. The bytes C3 A9 are therefore taken as one letter, with p - start
        // = 2.
        const char *start = p++;
        while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
        letters.emplace_back(CString(start).Left(static_cast<int>(p - start)));
    }
    while (letters.size() < 7) letters.emplace_back("?");
    return letters;
}

}  // namespace

CSettingEventsDlg::CSettingEventsDlg(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_SETTING_EVENTS, context, owner), m_pOwner(owner) {
    MapClicked(IDC_EVENTS_ADD, &CSettingEventsDlg::OnAdd);
    MapClicked(IDC_EVENTS_MODIFY, &CSettingEventsDlg::OnModify);
    MapClicked(IDC_EVENTS_DELETE, &CSettingEventsDlg::OnDelete);
    MapClicked(IDC_EVENTS_DEFAULT, &CSettingEventsDlg::OnDefaultEvents);
    // Activating a row, by default with a double click, opens the editor just as the Modify button
    // does. Enter takes its own path through PreTranslateMessage.
    MapNotify(LVN_ITEMACTIVATE, IDC_EVENTS_LIST, &CSettingEventsDlg::OnItemActivate);
}

BOOL CSettingEventsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SubclassDlgItem(IDC_EVENTS_LIST, this);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    m_list.InsertColumn(0, qv_get_gui_message(kColumnType, 0), LVCFMT_CENTER, 140);
    m_list.InsertColumn(1, qv_get_gui_message(kColumnSeverity, 0), LVCFMT_CENTER, 55);
    m_list.InsertColumn(2, qv_get_gui_message(kColumnCondition, 0), LVCFMT_CENTER, 120);
    // The list asks these callbacks whenever it paints, so a changed event shows after a repaint
    // without any text being copied. Both have to cope with a row whose event no longer exists.
    m_list.SetTextCallback([this](int row, int column) { return RowText(row, column); });
    m_list.SetRowColorCallback([this](int row) { return RowColor(row); });
    return TRUE;
}

bool CSettingEventsDlg::DoLoadPage(bool showMessages) {
    (void)showMessages;
    Refresh();
    return true;
}

void CSettingEventsDlg::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CSettingEventsDlg::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

void CSettingEventsDlg::EnablePanel(bool enable) {
    // Stored before the window test, so a lock or release that arrives before the window exists is
    // still respected by the first Refresh.
    m_bUnlocked = enable;
    if (!IsWindow()) return;
    for (UINT id : {IDC_EVENTS_DEFAULT, IDC_EVENTS_ADD, IDC_EVENTS_MODIFY, IDC_EVENTS_DELETE, IDC_EVENTS_LIST})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
}

// Leaves m_bUnlocked as it is, so the effect is temporary for the buttons: the next Refresh with a
// camera enables them again if the panel is unlocked. The list stays disabled until
// EnablePanel(true).
void CSettingEventsDlg::DisableControls() {
    if (!IsWindow()) return;
    for (UINT id : {IDC_EVENTS_LIST, IDC_EVENTS_DEFAULT, IDC_EVENTS_ADD, IDC_EVENTS_DELETE, IDC_EVENTS_MODIFY})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
}

BOOL CSettingEventsDlg::PreTranslateMessage(MSG *msg) {
    // Enter on a row of the list is its activation; elsewhere Enter and Esc do nothing.
    if (msg != nullptr && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN && m_list.GetSafeHwnd() != nullptr &&
        CWnd::GetFocus() == &m_list) {
        // The key is used up whether or not a row is selected, so Enter in the list goes no
        // further.
        if (m_list.GetNextItem(-1, LVNI_SELECTED) >= 0) OnModify();
        return TRUE;
    }
    return CAppPageDlg::PreTranslateMessage(msg);
}

// ---- rows ----

bool CSettingEventsDlg::GetChannel(_qv_config **config, int *channelId) const {
    *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    *channelId = -1;
    // The record is fetched from the context on each call and not kept by the panel. When this
    // test fails the channel id is left at -1.
    if (*config == nullptr || !valid_camera(m_nCameraIndex)) return false;
    *channelId = qv_config_map_index_to_channelId(*config, m_nCameraIndex);
    // Having an id is not enough: the channel must also exist in the record before its events are
    // read.
    return *channelId != -1 && qv_config_channel_exists(*config, *channelId);
}

// The camera-tampered event is edited on the tamper panels and gets no row here. With five events
// of which one is camera-tampered, the list has four rows; DescriptorIndexOfRow must leave out the
// same event.
int CSettingEventsDlg::GetRowCount() const {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetChannel(&config, &channelId)) return 0;
    const int count = qv_config_get_num_events(config, channelId);
    const int tampered = qv_config_exists_camera_tampered_events(config, channelId, QV_TRUE);
    return std::max(0, tampered >= 0 ? count - 1 : count);
}

// Translates a list row into the event's position in the record by stepping over the
// camera-tampered event. With five events and that one at position 2, rows 0 and 1 map to 0 and 1,
// and rows 2 and 3 map to 3 and 4. Code that reads or changes an event by row has to go through
// here.
int CSettingEventsDlg::DescriptorIndexOfRow(int row) const {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (row < 0 || !GetChannel(&config, &channelId)) return -1;
    const int tampered = qv_config_exists_camera_tampered_events(config, channelId, QV_TRUE);
    const int index = tampered >= 0 && row >= tampered ? row + 1 : row;
    // Row 4 in that example would give 5, which is past the end, so the answer is -1.
    return index < qv_config_get_num_events(config, channelId) ? index : -1;
}

_qv_EventDescriptor *CSettingEventsDlg::DescriptorOfRow(int row) const {
    _qv_config *config = nullptr;
    int channelId = -1;
    const int index = DescriptorIndexOfRow(row);
    if (index < 0 || !GetChannel(&config, &channelId)) return nullptr;
    return qv_config_get_at_event_descriptor(config, channelId, index);
}

// Builds the text of one cell from the event at the moment of painting. Column 0 is the type name
// with its zone ids, column 1 the severity, column 2 the restrictions; a row without an event
// gives an empty text.
CString CSettingEventsDlg::RowText(int row, int column) const {
    const _qv_EventDescriptor *descriptor = DescriptorOfRow(row);
    CString text;
    if (descriptor == nullptr) return text;
    if (column == 0) {
        const char *name = qv_event_get_full_name(qv_eventdescript_get_type(descriptor), 0);
        text = name != nullptr ? name : "";
        for (int slot = 0; slot < QV_EVENT_DESCRIPTOR_ZONES; ++slot) {
            const int zoneId = qv_eventdescript_get_zoneid(descriptor, slot);
            // Zone ids start at 1, so the first slot with 0 or less ends the list. An event on
            // zones 3 and 7 shows its name followed by " 3 7".
            if (zoneId <= 0) break;
            text.AppendFormat(" %d", zoneId);
        }
        return text;
    }
    if (column == 1) {
        text.Format("%d", qv_eventdescript_get_severity(descriptor));
        return text;
    }
    if (column != 2) return text;
    // The column spells out one restriction and hints at the others. The time window has
    // precedence, then the date window, then the weekdays; each further restriction adds just the
    // kEllipsis text. A time window with a date window and limited weekdays therefore shows the
    // times and that text twice.
    const int flags = qv_eventdescript_get_restrict_flags(descriptor);
    bool timeWritten = false;
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    if ((flags & QV_TIME_RESTRICT_TIME) != 0 && qv_eventdescript_get_restrict_time(descriptor, &a, &b, &c, &d) == QV_OK) {
        text.AppendFormat(qv_get_gui_common_message(kTimeWindow, 0), a, b, c, d);
        timeWritten = true;
    }
    // The values arrive as year, month, day but are printed as month, day and two-digit year: 9
    // April 2031 is passed on as 4, 9, 31.
    if ((flags & QV_TIME_RESTRICT_DATE) != 0) {
        if (timeWritten)
            text += qv_get_gui_common_message(kEllipsis, 0);
        else if (qv_eventdescript_get_restrict_date(descriptor, &a, &b, &c, &d, &e, &f) == QV_OK)
            text.AppendFormat(qv_get_gui_common_message(kDateWindow, 0), b, c, a % 100, e, f, d % 100);
    }
    // All day bits set means the weekdays are not restricted, so nothing is written for them.
    if ((flags & QV_TIME_RESTRICT_ALL_DAYS) != QV_TIME_RESTRICT_ALL_DAYS) {
        if (!timeWritten && (flags & QV_TIME_RESTRICT_DATE) == 0) {
            const std::vector<CString> letters = weekday_letters();
            // Bit 0 belongs to the first letter. Flags with bits 0 and 2 set give the first
            // letter, a dash, the third letter and four dashes.
            for (int day = 0; day < 7; ++day) text += (flags & (1 << day)) != 0 ? letters[static_cast<size_t>(day)] : CString("-");
            text += "  ";
        } else {
            text += qv_get_gui_common_message(kEllipsis, 0);
        }
    }
    return text;
}

// The colour answers the same question that OnModify asks before it opens the editor: whether the
// channel's product offers the event's type. A row that cannot be traced to a channel and an event
// gets the invalid colour too.
COLORREF CSettingEventsDlg::RowColor(int row) const {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetChannel(&config, &channelId) || channelId < 1) return kInvalidColor;
    const _qv_EventDescriptor *descriptor = DescriptorOfRow(row);
    if (descriptor == nullptr) return kInvalidColor;
    return qv_event_is_valid_type_for_product(qv_eventdescript_get_type(descriptor),
                                              qv_config_get_channel_product(config, channelId))
               ? kValidColor
               : kInvalidColor;
}

void CSettingEventsDlg::SetItemCount(int count) {
    // Does nothing until OnInitDialog has attached the list.
    if (m_list.GetSafeHwnd() != nullptr) m_list.SetItemCountEx(std::max(0, count));
}

// Call this after any change of the camera, the lock or the channel's events; it sets the row
// count, the buttons and the painting from the current state.
void CSettingEventsDlg::Refresh() {
    if (!IsWindow()) return;
    const bool shown = valid_camera(m_nCameraIndex);
    SetItemCount(shown ? GetRowCount() : 0);
    // The buttons come only with a camera, and never while the panel is read-only.
    for (UINT id : kButtons)
        if (CWnd *button = GetDlgItem(id)) button->EnableWindow(shown && m_bUnlocked);
    // An event can change while the number of rows stays the same, so the rows are repainted in
    // any case.
    m_list.Invalidate();
}

// Works for any camera, not just the one shown, and leaves the display alone; OnDefaultEvents adds
// the refresh for the shown one.
void CSettingEventsDlg::SetDefaultEvents(int cameraIndex) {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr || !valid_camera(cameraIndex)) return;
    const int channelId = qv_config_map_index_to_channelId(config, cameraIndex);
    if (channelId == -1) return;
    if (qv_config_set_default_events(config, channelId) != QV_OK) QV_STACK_TRACE();
}

// ---- flows ----

void CSettingEventsDlg::OnDefaultEvents() {
    if (!valid_camera(m_nCameraIndex)) return;
    SetDefaultEvents(m_nCameraIndex);
    Refresh();
}

void CSettingEventsDlg::OnAdd() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!valid_camera(m_nCameraIndex) || !GetChannel(&config, &channelId)) return;
    // The first user event type is just a starting value, since EditEvent puts the type the user
    // chose into the descriptor.
    const int type = qv_event_get_user_event_type_at(0);
    _qv_EventDescriptor *descriptor = nullptr;
    if (qv_eventdescript_init(&descriptor, type, qv_event_get_default_severity(type)) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    // The event enters the record only after OK, so cancelling leaves the channel as it was.
    if (EditEvent(descriptor, kModeAdd)) {
        if (qv_config_add_event_descriptor(config, channelId, descriptor) != QV_OK) QV_STACK_TRACE();
        SetItemCount(GetRowCount());
    }
    // The descriptor is released after an add as well as after a cancel, because the record does
    // not take it over.
    qv_eventdescript_finish(&descriptor);
    Refresh();
}

void CSettingEventsDlg::OnItemActivate(NMHDR *header, LRESULT *result) {
    (void)header;
    if (result != nullptr) *result = 0;
    OnModify();
}

void CSettingEventsDlg::OnModify() {
    _qv_config *config = nullptr;
    int channelId = -1;
    const int row = m_list.GetSafeHwnd() != nullptr ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    // With no list or no selected row, the row is -1 and so is the index, which ends the method on
    // the next line.
    const int index = DescriptorIndexOfRow(row);
    if (index < 0 || !GetChannel(&config, &channelId)) return;
    const _qv_EventDescriptor *descriptor = qv_config_get_at_event_descriptor(config, channelId, index);
    // Rows of types the product does not offer are grey and cannot be edited.
    if (descriptor == nullptr || !qv_event_is_valid_type_for_product(qv_eventdescript_get_type(descriptor),
                                                                     qv_config_get_channel_product(config, channelId)))
        return;
    // The editor works on a copy because EditEvent writes the fields one after another. The record
    // then receives the finished event in one call, and after a cancel it still holds the old one.
    _qv_EventDescriptor *copy = nullptr;
    if (qv_eventdescript_copy(descriptor, &copy) != QV_OK || copy == nullptr) {
        AfxMessageBox(qv_get_gui_message(kOutOfMemory, 0));
        return;
    }
    if (EditEvent(copy, kModeModify) && qv_config_set_at_event_descriptor(config, channelId, index, copy) != QV_OK)
        QV_STACK_TRACE();
    qv_eventdescript_finish(&copy);
    // A modification does not change the number of rows, so repainting this one is enough.
    m_list.RedrawItems(row, row);
}

void CSettingEventsDlg::OnDelete() {
    _qv_config *config = nullptr;
    int channelId = -1;
    const int row = m_list.GetSafeHwnd() != nullptr ? m_list.GetNextItem(-1, LVNI_SELECTED) : -1;
    if (row < 0 || !valid_camera(m_nCameraIndex) || !GetChannel(&config, &channelId)) return;
    // The row must be translated before the deletion. With the camera-tampered event at position
    // 1, the selected row 1 stands for event 2; deleting by the row number would remove the tamper
    // event.
    const int index = DescriptorIndexOfRow(row);
    if (index < 0) return;
    if (qv_config_delete_at_event_descriptor(config, channelId, index) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    // The list must learn the smaller count, or it would go on asking for a row that no longer has
    // an event.
    SetItemCount(GetRowCount());
    Refresh();
}

// ---- the editor ----

namespace {

QV_Time local_now() {
    QV_Time now;
    qv_time_init_now_local(&now);
    return now;
}

QV_Time at(int year, int month, int day, int hour, int minute) {
    QV_Time time;
    // Values that qv_time_init_full refuses are replaced by the current local time, so the editor
    // is not handed an unset time.
    if (qv_time_init_full(&time, year, month, day, hour, minute, 0, 0) != QV_OK) time = local_now();
    return time;
}

}  // namespace

// Fills the modal editor from the descriptor and, after OK, writes the choices back into that
// descriptor. The record is only read here: OnAdd and OnModify store the result, so they pass a
// descriptor of their own. On false the descriptor has not been changed.
bool CSettingEventsDlg::EditEvent(_qv_EventDescriptor *descriptor, int mode) {
    // 1.
    _qv_config *config = nullptr;
    int channelId = -1;
    if (descriptor == nullptr || !GetChannel(&config, &channelId)) return false;
    CEventEditDlg editor(this);
    // 2.
    if (mode == kModeModify) {
        // The first zone of the event decides the zone type; it is 0 when the channel has no zone
        // with that id.
        const int zoneId = qv_eventdescript_get_zoneid(descriptor, 0);
        const _qv_Zone *zone = qv_config_get_zone(config, channelId, zoneId);
        m_nZoneType = zone != nullptr ? qv_zone_get_type(zone) : 0;
        // Here the editor gets the zone's own type, before step 3 may widen the member to the
        // pair. In kModeAddToZone it gets the widened type.
        editor.m_nZoneType = m_nZoneType;
        editor.m_nZoneId = zoneId;
    }
    // 3. An inside or an outside zone stands for the pair.
    if (m_nZoneType == QV_ZONE_INSIDE || m_nZoneType == QV_ZONE_OUTSIDE) m_nZoneType = QV_ZONE_INSIDE_OR_OUTSIDE;
    if (mode == kModeAddToZone) {
        editor.m_nZoneType = m_nZoneType;
        editor.m_nZoneId = m_nZoneId;
    }
    // 4. The types offered.
    const int product = qv_config_get_channel_product(config, channelId);
    const int own = qv_eventdescript_get_type(descriptor);
    for (int i = 0; i < qv_event_get_num_event_types_for_product(product); ++i) {
        const int type = qv_event_get_type_at_for_product(product, i);
        // Tamper events belong to the tamper panels, so this editor does not offer them.
        if (qv_event_is_camera_tamper_kind(type) || qv_event_is_tamper_measure_event(type) ||
            qv_event_is_camera_tampered(type))
            continue;
        const int zoneType = qv_event_get_zone_type(type);
        // A plain add offers just the types that need no zone, and an add to a zone just those for
        // its zone type. A modification offers the product's remaining types without this filter.
        if (mode == kModeAdd && zoneType != 0) continue;
        if (mode == kModeAddToZone && zoneType != m_nZoneType) continue;
        const char *name = qv_event_get_full_name(type, 0);
        // The current size is the index that the entry added on the next line will get, so the
        // order of the two lines matters.
        if (type == own) editor.m_nSelectedType = static_cast<int>(editor.m_types.size());
        editor.m_types.push_back({CString(name != nullptr ? name : ""), zoneType, qv_event_get_num_zones(type), type});
    }
    // 5.
    if (editor.m_types.empty()) {
        AfxMessageBox(qv_get_gui_message(kNoEvent, 0));
        return false;
    }
    // 6.
    editor.m_nAlertIndex = qv_eventdescript_get_severity(descriptor) - 1;
    // The first entry stands for no zone and carries the id -1.
    editor.m_zones.push_back({CString(qv_get_gui_message(kNone, 0)), 0, -1});
    bool inside = false, outside = false;
    // A plain add offers only types without a zone, so it needs no zone list and no zone ids.
    if (mode != kModeAdd) {
        for (int i = 0; i < qv_config_get_num_zones(config, channelId); ++i) {
            const _qv_Zone *zone = qv_config_get_at_zone(config, channelId, i);
            if (zone == nullptr) continue;
            const int type = qv_zone_get_type(zone);
            const char *name = qv_zone_type_get_name(type, 0);
            CString text;
            text.Format(" %d: %s ", qv_zone_get_id(zone), name != nullptr ? name : "");
            editor.m_zones.push_back({text, type, qv_zone_get_id(zone)});
            // Noted for step 7, which must know whether the channel has a zone of each kind.
            inside = inside || type == QV_ZONE_INSIDE;
            outside = outside || type == QV_ZONE_OUTSIDE;
        }
        editor.m_nZone1Id = qv_eventdescript_get_zoneid(descriptor, 0);
        editor.m_nZone2Id = qv_eventdescript_get_zoneid(descriptor, 1);
        editor.m_nZone3Id = qv_eventdescript_get_zoneid(descriptor, 2);
    }
    // 7.
    if (mode == kModeAddToZone && m_nZoneType == QV_ZONE_INSIDE_OR_OUTSIDE) {
        // An event for the pair needs one inside and one outside zone. If the channel lacks
        // either, the add ends with a message that names the missing kind, before the editor
        // opens.
        if (!inside) {
            AfxMessageBox(qv_get_gui_message(kNeedInside, 0));
            return false;
        }
        if (!outside) {
            AfxMessageBox(qv_get_gui_message(kNeedOutside, 0));
            return false;
        }
    }
    // 8. The windows, in local time.
    const QV_Time now = local_now();
    const int flags = qv_eventdescript_get_restrict_flags(descriptor);
    int sh = 0, sm = 0, eh = 0, em = 0;
    if ((flags & QV_TIME_RESTRICT_TIME) != 0 && qv_eventdescript_get_restrict_time(descriptor, &sh, &sm, &eh, &em) == QV_OK) {
        // Only the hour and minute are written back after OK, so today's date merely carries them:
        // a window from 22:30 starts at 22:30 today.
        editor.m_startTime = at(now.year, now.month, now.day, sh, sm);
        editor.m_endTime = at(now.year, now.month, now.day, eh, em);
        editor.m_bTimeWindow = 1;
    } else {
        // Without a stored window both ends start at the current time, which gives the editor
        // something to show if the user turns the window on.
        editor.m_startTime = editor.m_endTime = now;
        editor.m_bTimeWindow = 0;
    }
    int sy = 0, smo = 0, sd = 0, ey = 0, emo = 0, ed = 0;
    if ((flags & QV_TIME_RESTRICT_DATE) != 0 &&
        qv_eventdescript_get_restrict_date(descriptor, &sy, &smo, &sd, &ey, &emo, &ed) == QV_OK) {
        // The counterpart of the time window: here the date counts, and the current hour and
        // minute just complete the value.
        editor.m_startDate = at(sy, smo, sd, now.hour, now.minute);
        editor.m_endDate = at(ey, emo, ed, now.hour, now.minute);
        editor.m_bDateWindow = 1;
    } else {
        editor.m_startDate = editor.m_endDate = now;
        editor.m_bDateWindow = 0;
    }
    // 9.
    for (int day = 0; day < 7; ++day) editor.m_bDays[day] = (flags & (1 << day)) != 0 ? 1 : 0;
    for (int i = 0; i < QV_EVENT_DESCRIPTOR_PARAMS; ++i) qv_eventdescript_get_param(descriptor, i, &editor.m_nParams[i]);
    // The editor shows the speed divided by QV_EVENT_SPEED_FACTOR. It gets both the stored and the
    // shown number, and SpeedToStore supplies the value for the descriptor after OK.
    if (qv_event_has_speed_param(own)) {
        editor.m_nSpeedStored = editor.m_nParams[0];
        editor.m_nParams[0] /= QV_EVENT_SPEED_FACTOR;
        editor.m_nSpeedShown = editor.m_nParams[0];
    }
    qv_eventdescript_get_objtype_inclusion(descriptor, 0, &editor.m_nObjectTypeFlag);
    editor.m_nPostAlarm = qv_eventdescript_get_postalarm(descriptor);
    editor.m_nPreAlarm = qv_eventdescript_get_prealarm(descriptor);
    editor.m_nMode = mode;
    // A locked page still lets the user look at an event, but the editor is told to be read-only.
    editor.m_bReadOnly = m_pOwner != nullptr && m_pOwner->IsLocked();
    // 10.
    if (editor.DoModal() != IDOK) return false;
    const CEventEditDlg::OfferedType *offer = editor.GetSelectedOffer();
    // OK without a selected type counts as a cancel; this test stands before the first write to
    // the descriptor.
    if (offer == nullptr) return false;
    const int type = offer->eventType;
    qv_eventdescript_set_type(descriptor, type);
    // The editor counts severities from 0 and the descriptor from 1, so index 4 is stored as 5.
    // The clamp keeps the result between 1 and 10, even for an index of -1.
    qv_eventdescript_set_severity(descriptor, std::clamp(editor.m_nAlertIndex, 0, 9) + 1);
    qv_eventdescript_set_all_days(descriptor);
    if (qv_event_get_zone_type(type) != 0) {
        qv_eventdescript_set_zoneid(descriptor, 0, editor.m_nZone1Id);
        qv_eventdescript_set_zoneid(descriptor, 1, editor.m_nZone2Id);
        qv_eventdescript_set_zoneid(descriptor, 2, editor.m_nZone3Id);
    }
    if (editor.m_bTimeWindow)
        qv_eventdescript_set_restrict_time(descriptor, editor.m_startTime.hour, editor.m_startTime.minute,
                                           editor.m_endTime.hour, editor.m_endTime.minute);
    if (editor.m_bDateWindow)
        qv_eventdescript_set_restrict_date(descriptor, editor.m_startDate.year, editor.m_startDate.month,
                                           editor.m_startDate.day, editor.m_endDate.year, editor.m_endDate.month,
                                           editor.m_endDate.day);
    // The ticked days become bits in the layout the flags were read with: days 0 and 6 give 1 + 64
    // = 65.
    int days = 0;
    for (int day = 0; day < 7; ++day) days |= editor.m_bDays[day] ? 1 << day : 0;
    qv_eventdescript_set_restrict_days(descriptor, days);
    // This tests the chosen type, not the one the event had when the editor opened, because the
    // user may have switched to or from a speed event. It must run before the parameters are
    // written.
    if (qv_event_has_speed_param(type)) editor.m_nParams[0] = editor.SpeedToStore();
    for (int i = 0; i < QV_EVENT_DESCRIPTOR_PARAMS; ++i) qv_eventdescript_set_param(descriptor, i, editor.m_nParams[i]);
    qv_eventdescript_set_objtype_inclusion(descriptor, 0, editor.m_nObjectTypeFlag);
    qv_eventdescript_set_prealarm(descriptor, editor.m_nPreAlarm);
    qv_eventdescript_set_postalarm(descriptor, editor.m_nPostAlarm);
    return true;
}
