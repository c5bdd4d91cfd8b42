// The scene objects panel: scene type, door measures and the object combo; the page stores them.
#include "scene/SceneObjectDialog.h"

#include <cstring>

#include "config/ConfigChannelContents.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"

namespace {

// Layout of dialog 172: the checks and door fields above the display, as in the zones panel.
constexpr UiDlgItem kObjectItems[] = {
    {IDC_SCENE_PEOPLE, UI_CHECK, "Personnes", nullptr, 4, 4, 1, 1, 0, 0, 90, 22},
    {IDC_SCENE_CARS, UI_CHECK, "Voitures", nullptr, 4, 98, 1, 1, 0, 0, 90, 22},
    {IDC_SCENE_VERTICAL, UI_CHECK, "Comptage vertical", nullptr, 4, 192, 1, 1, 0, 0, 150, 22},
    {IDC_SCENE_HIGH_SENSITIVITY, UI_CHECK, "Haute sensibilité", nullptr, 30, 4, 1, 1, 0, 0, 150, 22},
    {IDC_SCENE_OBJECTS, UI_COMBO, nullptr, nullptr, 30, 160, 1, 1, WS_TABSTOP, 0, 180, 26},
    {IDC_SCENE_DELETE_OBJECT, UI_BUTTON, "Supprimer l'objet", nullptr, 60, 4, 1, 1, 0, 0, 150, 26},
    {IDC_SCENE_INCH, UI_RADIO, "pouces", nullptr, 62, 160, 1, 1, WS_GROUP, 0, 80, 22},
    {IDC_SCENE_CM, UI_RADIO, "cm", nullptr, 62, 244, 1, 1, 0, 0, 80, 22},
    {IDC_SCENE_DOOR_WIDTH_LABEL, UI_STATIC, "Largeur du seuil", nullptr, 96, 4, 1, 1, 0, 0, 110, 20},
    {IDC_SCENE_DOOR_WIDTH, UI_EDIT, nullptr, nullptr, 92, 116, 1, 1, WS_TABSTOP, 0, 50, 24},
    {IDC_SCENE_DOOR_HEIGHT_LABEL, UI_STATIC, "Hauteur de référence", nullptr, 96, 172, 1, 1, 0, 0, 120, 20},
    {IDC_SCENE_DOOR_HEIGHT, UI_EDIT, nullptr, nullptr, 92, 294, 1, 1, WS_TABSTOP, 0, 50, 24},
    {IDC_SCENE_HIDDEN1, UI_STATIC, nullptr, nullptr, 0, 0, 1, 1, UI_HIDDEN, 0, 1, 1},
    {IDC_SCENE_HIDDEN2, UI_STATIC, nullptr, nullptr, 0, 0, 1, 1, UI_HIDDEN, 0, 1, 1},
    {IDC_SCENE_DISPLAY, UI_PICTURE, nullptr, nullptr, 124, 4, 1, 1, WS_BORDER, 0, 322, 242},
};
static_assert(UiIdsUnique(kObjectItems));
const UiDialogTemplate kObjectTemplate = [] {
    UiDialogTemplate t = UiTemplate(IDD_SCENE_OBJECTS, nullptr, kObjectItems);
    t.absolute = true;
    return t;
}();
const UiTemplateRegistration kObjectRegistration(&kObjectTemplate);

constexpr UINT kDoorControls[] = {IDC_SCENE_DOOR_WIDTH_LABEL, IDC_SCENE_DOOR_WIDTH, IDC_SCENE_DOOR_HEIGHT_LABEL,
                                  IDC_SCENE_DOOR_HEIGHT,      IDC_SCENE_INCH,       IDC_SCENE_CM};

}  // namespace

CSceneObjectDialog::CSceneObjectDialog(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_SCENE_OBJECTS, context, owner), m_pOwner(owner) {
    MapClicked(IDC_SCENE_PEOPLE, &CSceneObjectDialog::OnSceneTypeChanged);
    MapClicked(IDC_SCENE_CARS, &CSceneObjectDialog::OnSceneTypeChanged);
    MapClicked(IDC_SCENE_HIGH_SENSITIVITY, &CSceneObjectDialog::OnSceneTypeChanged);
    MapClicked(IDC_SCENE_VERTICAL, &CSceneObjectDialog::OnVerticalCounting);
    MapClicked(IDC_SCENE_INCH, &CSceneObjectDialog::OnInch);
    MapClicked(IDC_SCENE_CM, &CSceneObjectDialog::OnCentimetre);
    MapControl(CBN_SELCHANGE, IDC_SCENE_OBJECTS, &CSceneObjectDialog::OnSelchangeObjects);
}

BOOL CSceneObjectDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_display.SubclassDlgItem(IDC_SCENE_DISPLAY, this);
    m_comboObjects.SubclassDlgItem(IDC_SCENE_OBJECTS, this);
    m_display.Initialize();
    m_display.SetOwner(m_pOwner);
    for (UINT id : kDoorControls)
        if (CWnd *control = GetDlgItem(id)) {
            control->ShowWindow(SW_SHOW);
            control->EnableWindow(FALSE);
        }
    if (CWnd *check = GetDlgItem(IDC_SCENE_HIGH_SENSITIVITY)) check->ShowWindow(SW_SHOW);
    BuildObjectCombo();
    EnablePanel(true);
    return TRUE;
}

void CSceneObjectDialog::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_SCENE_PEOPLE, m_bPeople);
    DDX_Check(dx, IDC_SCENE_CARS, m_bCars);
    DDX_Check(dx, IDC_SCENE_VERTICAL, m_bVertical);
    DDX_Check(dx, IDC_SCENE_HIGH_SENSITIVITY, m_bHighSensitivity);
    DDX_Text(dx, IDC_SCENE_DOOR_WIDTH, m_fDoorThresholdWidth);
    DDX_Text(dx, IDC_SCENE_DOOR_HEIGHT, m_fDoorSpanHeight);
}

bool CSceneObjectDialog::DoLoadPage(bool showMessages) {
    (void)showMessages;
    Reload();
    return true;
}

void CSceneObjectDialog::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CSceneObjectDialog::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

int CSceneObjectDialog::GetSceneType() {
    if (IsWindow()) UpdateData(TRUE);
    int type = m_bVertical ? QV_CONFIG_SCENE_DOOR_COUNTING
                           : (m_bPeople ? QV_CONFIG_SCENE_PEOPLE : 0) | (m_bCars ? QV_CONFIG_SCENE_CARS : 0);
    if (m_bHighSensitivity) type |= QV_CONFIG_SCENE_HIGH_SENSITIVITY;
    return type;
}

float CSceneObjectDialog::GetDoorThresholdWidth() const {
    return m_bInch ? m_fDoorThresholdWidth : m_fDoorThresholdWidth / kCmPerInch;
}

float CSceneObjectDialog::GetDoorSpanHeight() const {
    return m_bInch ? m_fDoorSpanHeight : m_fDoorSpanHeight / kCmPerInch;
}

void CSceneObjectDialog::Reload() {
    if (m_pOwner == nullptr || !IsWindow()) return;
    const int type = m_pOwner->GetSceneType();
    m_bPeople = (type & QV_CONFIG_SCENE_PEOPLE) != 0;
    m_bHighSensitivity = (type & QV_CONFIG_SCENE_HIGH_SENSITIVITY) != 0;
    m_bCars = (type & QV_CONFIG_SCENE_CARS) != 0;
    m_bVertical = (type & QV_CONFIG_SCENE_DOOR_COUNTING) != 0;
    if (m_bVertical) m_bPeople = 1;
    const float factor = m_bInch ? 1.0f : kCmPerInch;
    m_fDoorThresholdWidth = m_pOwner->GetDoorThresholdWidth() * factor;
    m_fDoorSpanHeight = m_pOwner->GetDoorSpanHeight() * factor;
    UpdateData(FALSE);
    EnablePanel(m_bEnabled);
    m_display.Refresh();
}

void CSceneObjectDialog::BuildObjectCombo() {
    if (!IsWindow()) return;
    UpdateData(TRUE);
    m_comboObjects.ResetContent();
    m_objectClasses.clear();
    auto add = [this](QV_GuiMessage message, int objectClass) {
        m_comboObjects.AddString(qv_get_gui_message(message, 0));
        m_objectClasses.push_back(objectClass);
    };
    add(276, 4);
    if (m_bVertical) {
        add(277, 2);
        add(278, 3);
    } else {
        if (m_bPeople) add(279, 0);
        if (m_bCars) add(280, 1);
    }
    m_comboObjects.SetCurSel(0);
    m_comboObjects.EnableWindow(m_bPeople || m_bCars || m_bVertical);
}

void CSceneObjectDialog::EnablePanel(bool enable) {
    if (!IsWindow()) return;
    BuildObjectCombo();
    m_bEnabled = enable;
    const bool active = enable && m_bPictureShown;
    if (CWnd *button = GetDlgItem(IDC_SCENE_DELETE_OBJECT)) button->EnableWindow(enable);
    for (UINT id : {IDC_SCENE_DISPLAY, IDC_SCENE_PEOPLE, IDC_SCENE_CARS, IDC_SCENE_VERTICAL, IDC_SCENE_HIGH_SENSITIVITY,
                    IDC_SCENE_DOOR_WIDTH_LABEL, IDC_SCENE_DOOR_WIDTH, IDC_SCENE_DOOR_HEIGHT_LABEL, IDC_SCENE_DOOR_HEIGHT,
                    IDC_SCENE_INCH, IDC_SCENE_CM, IDC_SCENE_OBJECTS, IDC_SCENE_DELETE_OBJECT})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(active);
    CheckDlgButton(IDC_SCENE_INCH, m_bInch ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SCENE_CM, m_bInch ? BST_UNCHECKED : BST_CHECKED);
    if (!m_bVertical) {
        for (UINT id : kDoorControls)
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    } else {
        for (UINT id : {IDC_SCENE_CARS, IDC_SCENE_PEOPLE})
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    }
}

void CSceneObjectDialog::SetDisplaySize(int width, int height) {
    if (!IsWindow() || width <= 0 || height <= 0 || qv_scene::is_size(m_display.GetDisplaySize(), width, height)) return;
    CRect rect;
    m_display.GetWindowRect(&rect);
    ScreenToClient(&rect);
    m_display.MoveWindow(rect.left, rect.top, width + 2, height + 2);
    m_display.Resize(width, height, false);
}

void CSceneObjectDialog::SetPicture(const QV_Image *picture) {
    if (!IsWindow()) return;
    if (picture != nullptr) {
        SetDisplaySize(qv_image_get_width(picture), qv_image_get_height(picture));
        m_display.DrawQVImage(picture, 0, 0, false);
        m_bPictureShown = true;
        EnablePanel(m_bEnabled);
        m_display.Refresh();
    } else {
        m_display.Clear();
        m_bPictureShown = false;
        EnablePanel(m_bEnabled);
    }
}

void CSceneObjectDialog::ShowHighSensitivity(bool show) {
    if (CWnd *check = GetDlgItem(IDC_SCENE_HIGH_SENSITIVITY)) check->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSceneObjectDialog::RepaintDisplay() {
    if (m_display.GetSafeHwnd() != nullptr) m_display.Refresh();
}

void CSceneObjectDialog::OnSceneTypeChanged() {
    BuildObjectCombo();
    if (m_pOwner != nullptr) m_pOwner->StoreSceneType(true);
}

void CSceneObjectDialog::OnVerticalCounting() {
    UpdateData(TRUE);
    if (m_bVertical) {
        m_bCars = 0;
        m_bPeople = 1;
        UpdateData(FALSE);
    }
    EnablePanel(m_bEnabled);
    BuildObjectCombo();
    if (m_pOwner == nullptr) return;
    m_pOwner->StoreSceneType(true);
    // Switching the mode either way leaves no object of the other mode behind.
    m_pOwner->DeleteAllSceneObjects();
}

void CSceneObjectDialog::OnInch() {
    if (m_bInch) return;
    UpdateData(TRUE);
    m_fDoorThresholdWidth /= kCmPerInch;
    m_fDoorSpanHeight /= kCmPerInch;
    m_bInch = true;
    UpdateData(FALSE);
}

void CSceneObjectDialog::OnCentimetre() {
    if (!m_bInch) return;
    UpdateData(TRUE);
    m_fDoorThresholdWidth *= kCmPerInch;
    m_fDoorSpanHeight *= kCmPerInch;
    m_bInch = false;
    UpdateData(FALSE);
}

void CSceneObjectDialog::OnSelchangeObjects() {
    const int selected = m_comboObjects.GetCurSel();
    if (selected > 0 && selected < static_cast<int>(m_objectClasses.size()) && m_pOwner != nullptr)
        m_pOwner->AddSceneObject(m_objectClasses[static_cast<size_t>(selected)]);
    m_comboObjects.SetCurSel(0);
}
