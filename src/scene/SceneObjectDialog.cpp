// The scene objects panel: scene type, door measures and the object combo; the page stores them.
#include "scene/SceneObjectDialog.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "config/ConfigChannelContents.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVNumberText.h"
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
// Defined after the template: objects in one source file are initialised in order, so the template
// is already built when it is registered.
const UiTemplateRegistration kObjectRegistration(&kObjectTemplate);

// The controls that are usable only while counting vertically; EnablePanel switches them off as a
// group otherwise.
constexpr UINT kDoorControls[] = {IDC_SCENE_DOOR_WIDTH_LABEL, IDC_SCENE_DOOR_WIDTH, IDC_SCENE_DOOR_HEIGHT_LABEL,
                                  IDC_SCENE_DOOR_HEIGHT,      IDC_SCENE_INCH,       IDC_SCENE_CM};

}  // namespace

CSceneObjectDialog::CSceneObjectDialog(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_SCENE_OBJECTS, context, owner), m_pOwner(owner) {
    MapClicked(IDC_SCENE_PEOPLE, &CSceneObjectDialog::OnSceneTypeChanged);
    MapClicked(IDC_SCENE_CARS, &CSceneObjectDialog::OnSceneTypeChanged);
    MapClicked(IDC_SCENE_HIGH_SENSITIVITY, &CSceneObjectDialog::OnSceneTypeChanged);
    // Vertical counting has a handler of its own because it also forces the people and cars ticks.
    MapClicked(IDC_SCENE_VERTICAL, &CSceneObjectDialog::OnVerticalCounting);
    MapClicked(IDC_SCENE_INCH, &CSceneObjectDialog::OnInch);
    MapClicked(IDC_SCENE_CM, &CSceneObjectDialog::OnCentimetre);
    MapControl(CBN_SELCHANGE, IDC_SCENE_OBJECTS, &CSceneObjectDialog::OnSelchangeObjects);
    MapClicked(IDC_SCENE_DELETE_OBJECT, &CSceneObjectDialog::OnDeleteObject);
    MapControl(EN_CHANGE, IDC_SCENE_DOOR_WIDTH, &CSceneObjectDialog::OnDoorWidthChanged);
    MapControl(EN_CHANGE, IDC_SCENE_DOOR_HEIGHT, &CSceneObjectDialog::OnDoorHeightChanged);
}

// Six significant digits with a decimal point whatever the locale, and no trailing zeros: 203.2f,
// held as about 203.199997, gives "203.2". One byte of the buffer is held back for the terminator,
// which to_chars does not write.
CString CSceneObjectDialog::FormatDoorValue(float value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::general, 6);
    *result.ptr = '\0';
    return CString(text);
}

// Accepts a comma or a point as the decimal mark and ignores trailing spaces: "91,5 " becomes
// "91.5" and gives 91.5. The whole text must be a number, so "91cm" fails, as does an empty text.
// On failure *value is left as it was.
bool CSceneObjectDialog::ParseDoorValue(const char *text, float *value) {
    if (text == nullptr || value == nullptr) return false;
    std::string number(text);
    for (char &c : number)
        if (c == ',') c = '.';
    while (!number.empty() && number.back() == ' ') number.pop_back();
    double parsed = 0.0;
    const char *end = nullptr;
    // The 1e30 bound keeps the value well inside the float range, so the cast below cannot
    // overflow.
    if (number.empty() || qv_text_to_double(number.c_str(), &parsed, &end) != 0 || end == nullptr || *end != '\0' ||
        !std::isfinite(parsed) || std::fabs(parsed) > 1e30)
        return false;
    *value = static_cast<float>(parsed);
    return true;
}

// The inch members are the reference; the two values shown are derived from them for the chosen
// unit. A field the user has edited is not overwritten, so callers that want fresh text in both
// clear the edited flags first.
void CSceneObjectDialog::ShowDoorFields() {
    const float factor = m_bInch ? 1.0f : kCmPerInch;
    m_fDoorThresholdWidth = m_fWidthInches * factor;
    m_fDoorSpanHeight = m_fHeightInches * factor;
    if (!IsWindow()) return;
    // Setting the text raises EN_CHANGE; this flag keeps the two change handlers from taking it
    // for typing by the user.
    m_bShowingDoors = true;
    if (!m_bWidthEdited) SetDlgItemText(IDC_SCENE_DOOR_WIDTH, FormatDoorValue(m_fDoorThresholdWidth));
    if (!m_bHeightEdited) SetDlgItemText(IDC_SCENE_DOOR_HEIGHT, FormatDoorValue(m_fDoorSpanHeight));
    m_bShowingDoors = false;
}

void CSceneObjectDialog::OnDoorWidthChanged() {
    if (!m_bShowingDoors) m_bWidthEdited = true;
}

void CSceneObjectDialog::OnDoorHeightChanged() {
    if (!m_bShowingDoors) m_bHeightEdited = true;
}

BOOL CSceneObjectDialog::OnInitDialog() {
    // The base call comes first, as the controls must exist before they can be subclassed.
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

// Runs both ways: towards the controls it ends with ShowDoorFields, and from the controls it reads
// the ticks, then the edited door fields. An untouched field is skipped because its text has only
// six digits and reading it back would round the inch value.
void CSceneObjectDialog::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_SCENE_PEOPLE, m_bPeople);
    DDX_Check(dx, IDC_SCENE_CARS, m_bCars);
    DDX_Check(dx, IDC_SCENE_VERTICAL, m_bVertical);
    DDX_Check(dx, IDC_SCENE_HIGH_SENSITIVITY, m_bHighSensitivity);
    if (!dx->m_bSaveAndValidate) {
        ShowDoorFields();
        return;
    }
    // Only an edited field goes back into its inch value; a text that is no number leaves it.
    const float factor = m_bInch ? 1.0f : kCmPerInch;
    float value = 0.0f;
    CString text;
    if (m_bWidthEdited) {
        GetDlgItemText(IDC_SCENE_DOOR_WIDTH, text);
        if (ParseDoorValue(text, &value)) {
            m_fDoorThresholdWidth = value;
            // In inches the typed value is kept as it is; in centimetres it is divided by the
            // factor that ShowDoorFields multiplies by.
            m_fWidthInches = m_bInch ? value : value / factor;
        }
    }
    if (m_bHeightEdited) {
        GetDlgItemText(IDC_SCENE_DOOR_HEIGHT, text);
        if (ParseDoorValue(text, &value)) {
            m_fDoorSpanHeight = value;
            m_fHeightInches = m_bInch ? value : value / factor;
        }
    }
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

// Reads the boxes first, so the answer matches what is on screen. Vertical counting replaces the
// people and cars bits instead of joining them, while high sensitivity is added to either: people,
// cars and sensitivity ticked give all three bits, and ticking vertical as well leaves door
// counting plus sensitivity.
int CSceneObjectDialog::GetSceneType() {
    if (IsWindow()) UpdateData(TRUE);
    int type = m_bVertical ? QV_CONFIG_SCENE_DOOR_COUNTING
                           : (m_bPeople ? QV_CONFIG_SCENE_PEOPLE : 0) | (m_bCars ? QV_CONFIG_SCENE_CARS : 0);
    if (m_bHighSensitivity) type |= QV_CONFIG_SCENE_HIGH_SENSITIVITY;
    return type;
}

// In inches whatever unit is shown. The field itself is not read here, so typed text counts only
// after an UpdateData(TRUE), such as the one in GetSceneType.
float CSceneObjectDialog::GetDoorThresholdWidth() const { return m_fWidthInches; }

float CSceneObjectDialog::GetDoorSpanHeight() const { return m_fHeightInches; }

// Copies the page's settings into the panel and drops door text that was typed but not yet read.
void CSceneObjectDialog::Reload() {
    if (m_pOwner == nullptr || !IsWindow()) return;
    const int type = m_pOwner->GetSceneType();
    m_bPeople = (type & QV_CONFIG_SCENE_PEOPLE) != 0;
    m_bHighSensitivity = (type & QV_CONFIG_SCENE_HIGH_SENSITIVITY) != 0;
    m_bCars = (type & QV_CONFIG_SCENE_CARS) != 0;
    m_bVertical = (type & QV_CONFIG_SCENE_DOOR_COUNTING) != 0;
    // Counting vertically implies people, the same tick OnVerticalCounting sets.
    if (m_bVertical) m_bPeople = 1;
    m_fWidthInches = m_pOwner->GetDoorThresholdWidth();
    m_fHeightInches = m_pOwner->GetDoorSpanHeight();
    // Cleared before the exchange, or ShowDoorFields would leave the old text in edited fields.
    m_bWidthEdited = m_bHeightEdited = false;
    // Must precede EnablePanel, which rebuilds the combo and for that reads the boxes back; the
    // old ticks would otherwise overwrite the members just loaded.
    UpdateData(FALSE);
    EnablePanel(m_bEnabled);
    std::vector<QV_ConfigSceneObject> objects;
    const int count = m_pOwner->GetNumSceneObjects();
    // The display gets copies in the page's order, since OnDeleteObject hands the display's
    // selected index back to the page.
    for (int i = 0; i < count; ++i)
        if (const QV_ConfigSceneObject *object = m_pOwner->GetSceneObject(i)) objects.push_back(*object);
    m_display.SetObjects(std::move(objects));
    m_display.Refresh();
}

// Refills the combo for the current ticks and keeps m_objectClasses in step, one class for each
// row. With people and cars ticked the classes are 4, 0, 1, so row 2 adds class 1; in vertical
// counting they are 4, 2, 3. The combo must keep insertion order for this to hold.
void CSceneObjectDialog::BuildObjectCombo() {
    if (!IsWindow()) return;
    UpdateData(TRUE);
    m_comboObjects.ResetContent();
    m_objectClasses.clear();
    auto add = [this](QV_GuiMessage message, int objectClass) {
        m_comboObjects.AddString(qv_get_gui_message(message, 0));
        m_objectClasses.push_back(objectClass);
    };
    // Row 0 is the resting entry: OnSelchangeObjects adds nothing for it, so its class is not
    // used.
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

// Sets the state of the whole panel from three things: the lock state passed in, whether a picture
// is shown, and the counting mode. The combo is rebuilt first because that enables it by the ticks
// alone, which the loop below then overrides.
void CSceneObjectDialog::EnablePanel(bool enable) {
    if (!IsWindow()) return;
    BuildObjectCombo();
    // Kept apart from the picture state, so that SetPicture and Reload can reapply the lock state
    // when something else changes.
    m_bEnabled = enable;
    const bool active = enable && m_bPictureShown;
    if (CWnd *button = GetDlgItem(IDC_SCENE_DELETE_OBJECT)) button->EnableWindow(enable);
    for (UINT id : {IDC_SCENE_DISPLAY, IDC_SCENE_PEOPLE, IDC_SCENE_CARS, IDC_SCENE_VERTICAL, IDC_SCENE_HIGH_SENSITIVITY,
                    IDC_SCENE_DOOR_WIDTH_LABEL, IDC_SCENE_DOOR_WIDTH, IDC_SCENE_DOOR_HEIGHT_LABEL, IDC_SCENE_DOOR_HEIGHT,
                    IDC_SCENE_INCH, IDC_SCENE_CM, IDC_SCENE_OBJECTS, IDC_SCENE_DELETE_OBJECT})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(active);
    // DoDataExchange leaves out the unit buttons, so they are set from m_bInch here.
    CheckDlgButton(IDC_SCENE_INCH, m_bInch ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_SCENE_CM, m_bInch ? BST_UNCHECKED : BST_CHECKED);
    // These branches only switch controls off, so they come after the loop that may have enabled
    // them: door fields without vertical counting, people and cars with it.
    if (!m_bVertical) {
        for (UINT id : kDoorControls)
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    } else {
        for (UINT id : {IDC_SCENE_CARS, IDC_SCENE_PEOPLE})
            if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    }
}

// Fits the display to a picture. Nothing is done for an empty size or for the size it already has,
// so a run of equal pictures does not move the window each time.
void CSceneObjectDialog::SetDisplaySize(int width, int height) {
    if (!IsWindow() || width <= 0 || height <= 0 || qv_scene::is_size(m_display.GetDisplaySize(), width, height)) return;
    CRect rect;
    m_display.GetWindowRect(&rect);
    // GetWindowRect answers in screen coordinates, while MoveWindow takes those of the dialog.
    ScreenToClient(&rect);
    // Two more pixels each way for the one-pixel border on both sides: 640 x 480 needs a window of
    // 642 x 482, just as the template's 322 x 242 holds 320 x 240.
    m_display.MoveWindow(rect.left, rect.top, width + 2, height + 2);
    m_display.Resize(width, height, false);
}

// A picture sizes the display before it is drawn; null clears the display and, through
// EnablePanel, switches the controls off until the next picture.
void CSceneObjectDialog::SetPicture(const QV_Image *picture) {
    if (!IsWindow()) return;
    if (picture != nullptr) {
        SetDisplaySize(qv_image_get_width(picture), qv_image_get_height(picture));
        m_display.DrawQVImage(picture, 0, 0, false);
        // Set before EnablePanel, which reads it.
        m_bPictureShown = true;
        EnablePanel(m_bEnabled);
        m_display.Refresh();
    } else {
        m_display.Clear();
        m_bPictureShown = false;
        EnablePanel(m_bEnabled);
    }
}

// Changes visibility only: a tick in the hidden box still counts in GetSceneType.
void CSceneObjectDialog::ShowHighSensitivity(bool show) {
    if (CWnd *check = GetDlgItem(IDC_SCENE_HIGH_SENSITIVITY)) check->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void CSceneObjectDialog::RepaintDisplay() {
    if (m_display.GetSafeHwnd() != nullptr) m_display.Refresh();
}

void CSceneObjectDialog::OnSceneTypeChanged() {
    // Also reads the boxes into the members, so the new ticks are known before the page stores the
    // type.
    BuildObjectCombo();
    if (m_pOwner != nullptr) m_pOwner->StoreSceneType(true);
}

void CSceneObjectDialog::OnVerticalCounting() {
    UpdateData(TRUE);
    if (m_bVertical) {
        m_bCars = 0;
        m_bPeople = 1;
        // Writes the forced ticks to the boxes before EnablePanel and BuildObjectCombo read them
        // back.
        UpdateData(FALSE);
    }
    EnablePanel(m_bEnabled);
    BuildObjectCombo();
    if (m_pOwner == nullptr) return;
    m_pOwner->StoreSceneType(true);
    // Switching the mode either way leaves no object of the other mode behind.
    m_pOwner->DeleteAllSceneObjects();
}

// The unit changes the fields only: the inch values stay as they are (no round trip through the text).
void CSceneObjectDialog::OnInch() {
    if (m_bInch) return;
    // Read while m_bInch still names the old unit, so typed text is converted by the unit it was
    // typed in. With a factor of 2.54, "30" typed in centimetres is stored as about 11.811 inches,
    // and the inch field then shows "11.811". The edited flags are cleared after this read so that
    // both fields are rewritten.
    UpdateData(TRUE);
    m_bInch = true;
    m_bWidthEdited = m_bHeightEdited = false;
    UpdateData(FALSE);
}

void CSceneObjectDialog::OnCentimetre() {
    if (!m_bInch) return;
    UpdateData(TRUE);
    m_bInch = false;
    m_bWidthEdited = m_bHeightEdited = false;
    UpdateData(FALSE);
}

// The combo works as a menu: choosing a row adds an object of its class. In vertical counting a
// second door threshold or door span is refused with a message.
void CSceneObjectDialog::OnSelchangeObjects() {
    const int selected = m_comboObjects.GetCurSel();
    if (selected > 0 && selected < static_cast<int>(m_objectClasses.size()) && m_pOwner != nullptr) {
        const int objectClass = m_objectClasses[static_cast<size_t>(selected)];
        // Asks the page for its type instead of using the panel's own tick.
        const bool vertical = (m_pOwner->GetSceneType() & QV_CONFIG_SCENE_DOOR_COUNTING) != 0;
        if (vertical && objectClass == QV_SCENE_OBJECT_DOOR_THRESHOLD && m_display.HasDoorThreshold())
            AfxMessageBox(qv_get_gui_message(31, 0));
        else if (vertical && objectClass == QV_SCENE_OBJECT_DOOR_SPAN && m_display.HasDoorSpan())
            AfxMessageBox(qv_get_gui_message(34, 0));
        else
            m_pOwner->AddSceneObject(objectClass);
    }
    // Back to the resting row, so the same object can be chosen again and still raise a change.
    // SetCurSel sends no CBN_SELCHANGE, so this handler is not entered again.
    m_comboObjects.SetCurSel(0);
}

void CSceneObjectDialog::OnDeleteObject() {
    // A negative index means that no object is selected.
    if (m_pOwner != nullptr && m_display.GetSelected() >= 0) m_pOwner->DeleteSceneObject(m_display.GetSelected());
}
