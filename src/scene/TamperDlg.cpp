// The tamper panel.
#include "scene/TamperDlg.h"

#include <algorithm>

#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/TamperEditDlg.h"

namespace {

// The event parameter this panel edits. The label text, default, range check and stored value are
// all looked up with this one index, so they must keep using the same constant.
constexpr int kPersistenceParam = 3;

constexpr UiDlgItem kTamperItems[] = {
    {IDC_TAMPER_ENABLE, UI_CHECK, "Activer la détection de sabotage", nullptr, 4, 4, 1, 1, 0, 0, 240, 22},
    {IDC_TAMPER_ALERT_LABEL, UI_STATIC, "Niveau d'alerte", nullptr, 36, 4, 1, 1, 0, 0, 110, 20},
    {IDC_TAMPER_ALERT, UI_COMBO, nullptr, nullptr, 32, 116, 1, 1, WS_TABSTOP, 0, 70, 26},
    {IDC_TAMPER_PERSISTENCE_LABEL, UI_STATIC, "Persistance (s)", nullptr, 66, 4, 1, 1, 0, 0, 200, 20},
    {IDC_TAMPER_PERSISTENCE, UI_EDIT, nullptr, nullptr, 62, 206, 1, 1, WS_TABSTOP, 0, 60, 24},
    {IDC_TAMPER_DISPLAY, UI_PICTURE, nullptr, nullptr, 124, 4, 1, 1, WS_BORDER, 0, 322, 242},
};
static_assert(UiIdsUnique(kTamperItems));
const UiDialogTemplate kTamperTemplate = [] {
    UiDialogTemplate t = UiTemplate(IDD_TAMPER, nullptr, kTamperItems);
    t.absolute = true;
    return t;
}();
const UiTemplateRegistration kTamperRegistration(&kTamperTemplate);

}  // namespace

void CTamperDisplay::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CPaintDC dc(this);
    qv_scene_guard("CTamperDisplay::OnPaint", [&] {
        // Painting is limited to the picture's own size, counted from the client area's top left
        // corner, so nothing is drawn beyond the raster if the control is larger.
        CRgn clip;
        clip.CreateRectRgn(0, 0, m_nDisplayWidth, m_nDisplayHeight);
        dc.SelectClipRgn(&clip);
        qv_scene::RasterDC source(Raster());
        if (source.ok()) dc.BitBlt(0, 0, m_nDisplayWidth, m_nDisplayHeight, source.dc(), 0, 0, SRCCOPY);
    });
}

// Tells the user the rejected value with the parameter's description, bounds and default. It
// returns QV_BAD_PARAMETER whatever the user does, so a caller can return its result directly as
// the failure.
QV_Status qv_scene_tamper_range_box(int param, int value) {
    const int type = qv_event_get_camera_tampered_type();
    const char *description = qv_event_get_param_description(param, type, 0);
    char text[1024] = {};
    const QV_MsgArg args[] = {qv_arg_int("paramVal", value),
                              qv_arg_text("paramDesc", description != nullptr ? description : ""),
                              qv_arg_int("minVal", qv_event_get_param_min_value(type, param)),
                              qv_arg_int("maxVal", qv_event_get_param_max_value(type, param)),
                              qv_arg_int("default", qv_event_get_param_def_value(type, param))};
    qv_build_string_with_args(text, sizeof text, 0, qv_gui_get_lang(), "KTRGU0220", static_cast<int>(std::size(args)),
                              args);
    AfxMessageBox(text);
    return QV_BAD_PARAMETER;
}

CTamperDlg::CTamperDlg(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_TAMPER, context, owner), m_pOwner(owner) {
    MapClicked(IDC_TAMPER_ENABLE, &CTamperDlg::OnEnableClicked);
}

BOOL CTamperDlg::OnInitDialog() {
    m_comboAlert.SubclassDlgItem(IDC_TAMPER_ALERT, this);
    m_display.SubclassDlgItem(IDC_TAMPER_DISPLAY, this);
    m_display.Initialize();
    // Entries go in ascending from level 1, so a level is its combo index plus one: index 0 is
    // level 1 and index 9 is level 10. Reload and WriteTo depend on this offset.
    for (int level = 1; level <= 10; ++level) {
        CString text;
        text.Format("%d", level);
        m_comboAlert.AddString(text);
    }
    // Comes after the combo is filled, because an index can only be selected once its entry
    // exists. The initial index 3 shows level 4.
    UpdateData(FALSE);
    return TRUE;
}

void CTamperDlg::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_TAMPER_ENABLE, m_bEnable);
    DDX_CBIndex(dx, IDC_TAMPER_ALERT, m_nAlertIndex);
    DDX_Text(dx, IDC_TAMPER_PERSISTENCE, m_nPersistence);
}

bool CTamperDlg::DoLoadPage(bool showMessages) {
    (void)showMessages;
    Reload();
    return true;
}

void CTamperDlg::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CTamperDlg::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

// Copies the channel's state into the members, then into the controls. Without a window, an owner
// or a current channel it returns early and leaves the members as they were.
void CTamperDlg::Reload() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!IsWindow() || m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    const int type = qv_event_get_camera_tampered_type();
    const char *description = qv_event_get_param_description(kPersistenceParam, type, 0);
    SetDlgItemText(IDC_TAMPER_PERSISTENCE_LABEL, description != nullptr ? description : "");
    // The check has its own query, apart from the event lookup below, so a stored level and
    // persistence are shown even when the check is off.
    m_bEnable = qv_config_is_channel_tamper_valid(config, channelId) ? 1 : 0;
    const int index = qv_config_exists_camera_tampered_events(config, channelId, QV_FALSE);
    const _qv_EventDescriptor *descriptor =
        index >= 0 ? qv_config_get_at_event_descriptor(config, channelId, index) : nullptr;
    if (descriptor != nullptr) {
        // Severities start at 1 and combo indexes at 0: severity 4 gives index 3.
        m_nAlertIndex = qv_eventdescript_get_severity(descriptor) - 1;
        qv_eventdescript_get_param(descriptor, kPersistenceParam, &m_nPersistence);
    } else {
        m_nAlertIndex = qv_event_get_default_severity(type) - 1;
        m_nPersistence = qv_event_get_param_def_value(type, kPersistenceParam);
    }
    // The panel follows the page's lock, also after a reload.
    EnablePanel(m_bUnlocked);
    UpdateData(FALSE);
}

// The state is remembered even before the window exists, and Reload applies it later. m_bEnable
// must be current here, since the level and persistence need both an unlocked page and a set
// check.
void CTamperDlg::EnablePanel(bool enable) {
    m_bUnlocked = enable;
    if (!IsWindow()) return;
    for (UINT id : {IDC_TAMPER_DISPLAY, IDC_TAMPER_ENABLE})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
    for (UINT id : {IDC_TAMPER_ALERT, IDC_TAMPER_PERSISTENCE})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable && m_bEnable);
}

void CTamperDlg::OnEnableClicked() {
    UpdateData(TRUE);
    for (UINT id : {IDC_TAMPER_ALERT, IDC_TAMPER_PERSISTENCE})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(m_bEnable);
    if (m_pOwner == nullptr) return;
    // Only switching on touches the detail dialog, and it does so before the owner is notified.
    // The dialog may be absent.
    if (m_bEnable)
        if (CTamperEditDlg *detail = m_pOwner->GetTamperEditDialog()) detail->TurnAllOn();
    m_pOwner->OnTamperEnabledChanged(m_bEnable != 0);
}

// The severity is written before the persistence is range checked, so after a failing status the
// descriptor may already hold the new level. Without a window the members are written as they
// stand.
QV_Status CTamperDlg::WriteTo(_qv_EventDescriptor *descriptor) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    if (IsWindow() && !UpdateData(TRUE)) return QV_BAD_PARAMETER;
    // No selection is index -1, which clamps to 0 and is stored as level 1.
    QV_Status status = qv_eventdescript_set_severity(descriptor, std::clamp(m_nAlertIndex, 0, 9) + 1);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    const int type = qv_event_get_camera_tampered_type();
    // Both bounds are themselves accepted values.
    if (m_nPersistence < qv_event_get_param_min_value(type, kPersistenceParam) ||
        m_nPersistence > qv_event_get_param_max_value(type, kPersistenceParam))
        return qv_scene_tamper_range_box(kPersistenceParam, m_nPersistence);
    status = qv_eventdescript_set_param(descriptor, kPersistenceParam, m_nPersistence);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

void CTamperDlg::SetPicture(const QV_Image *picture) {
    if (!IsWindow()) return;
    if (picture == nullptr) {
        m_display.Clear();
        m_display.Refresh();
        return;
    }
    const int width = qv_image_get_width(picture), height = qv_image_get_height(picture);
    // The control is moved and its raster resized only when the picture size changes; frames of
    // the same size go straight to drawing.
    if (!qv_scene::is_size(m_display.GetDisplaySize(), width, height)) {
        CRect rect;
        m_display.GetWindowRect(&rect);
        // GetWindowRect gives screen coordinates while MoveWindow expects the parent's client
        // coordinates. Converting keeps the top left corner in place.
        ScreenToClient(&rect);
        // The extra 2 pixels hold the one-pixel border on each side: a 320 by 240 picture needs
        // the 322 by 242 control of the template.
        m_display.MoveWindow(rect.left, rect.top, width + 2, height + 2);
        m_display.Resize(width, height, false);
    }
    m_display.DrawQVImage(picture, 0, 0, false);
    m_display.Refresh();
}
