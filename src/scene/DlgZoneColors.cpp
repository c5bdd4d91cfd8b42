// The zone colours dialog and its previews.
#include "scene/DlgZoneColors.h"

#include "runtime/QVGuiMessages.h"
#include "runtime/QVProfile.h"
#include "scene/DrawingUtilities.h"

using namespace nsDrawingUtilities;

namespace {

// Each spin entry ends with the id of the edit it steps. The list is sorted by its text, so a
// row's position says nothing about the order of the zone types; the code reaches a type through
// the row's item data instead. The two picture entries are the places where DoDataExchange binds
// the preview windows.
constexpr UiDlgItem kZoneColorItems[] = {
    {IDC_ZONECOLORS_TYPES, UI_LISTBOX, nullptr, nullptr, 0, 0, 8, 1, LBS_SORT | UI_STRETCH_ROW, 0, 200, 220},
    {IDC_ZONECOLORS_FOREGROUND_LABEL, UI_STATIC, "Largeur de ligne de zone :", nullptr, 0, 1},
    {IDC_ZONECOLORS_FOREGROUND_WIDTH, UI_EDIT, nullptr, nullptr, 0, 2, 1, 1, ES_NUMBER, 0, 40},
    {IDC_ZONECOLORS_FOREGROUND_SPIN, UI_SPIN, nullptr, nullptr, 0, 3, 1, 1, 0, 0, 0, 0, IDC_ZONECOLORS_FOREGROUND_WIDTH},
    {IDC_ZONECOLORS_BACKGROUND_LABEL, UI_STATIC, "Largeur zone surlignée:", nullptr, 1, 1},
    {IDC_ZONECOLORS_BACKGROUND_WIDTH, UI_EDIT, nullptr, nullptr, 1, 2, 1, 1, ES_NUMBER, 0, 40},
    {IDC_ZONECOLORS_BACKGROUND_SPIN, UI_SPIN, nullptr, nullptr, 1, 3, 1, 1, 0, 0, 0, 0, IDC_ZONECOLORS_BACKGROUND_WIDTH},
    {IDC_ZONECOLORS_HANDLE_LABEL, UI_STATIC, "Taille de l’indicateur :", nullptr, 2, 1},
    {IDC_ZONECOLORS_HANDLE_WIDTH, UI_EDIT, nullptr, nullptr, 2, 2, 1, 1, ES_NUMBER, 0, 40},
    {IDC_ZONECOLORS_HANDLE_SPIN, UI_SPIN, nullptr, nullptr, 2, 3, 1, 1, 0, 0, 0, 0, IDC_ZONECOLORS_HANDLE_WIDTH},
    {IDC_ZONECOLORS_HATCH, UI_COMBO, nullptr, nullptr, 3, 1, 1, 3, 0, 0, 200},
    {IDC_ZONECOLORS_LINE_COLOR, UI_BUTTON, "Changer couleur de zone", nullptr, 4, 1, 1, 3},
    {IDC_ZONECOLORS_SELECTED_COLOR, UI_BUTTON, "Changer zone surlignée", nullptr, 5, 1, 1, 3},
    {IDC_ZONECOLORS_BRUSH_COLOR, UI_BUTTON, "Changer couleur hachurée", nullptr, 6, 1, 1, 3},
    {IDC_ZONECOLORS_SAMPLE_SELECTED, UI_PICTURE, nullptr, nullptr, 7, 1, 1, 1, 0, 0, 110, 70},
    {IDC_ZONECOLORS_SAMPLE_DESELECTED, UI_PICTURE, nullptr, nullptr, 7, 2, 1, 2, 0, 0, 110, 70},
    {IDOK, UI_DEFBUTTON, "Oui", nullptr, 8, 2},
    {IDCANCEL, UI_BUTTON, "Annuler", nullptr, 8, 3},
};
// Handlers, data exchange and GetDlgItem all find controls by id, so a duplicate id stops the
// build here.
static_assert(UiIdsUnique(kZoneColorItems));
const UiDialogTemplate kZoneColorTemplate =
    UiTemplate(IDD_ZONE_COLORS, "Sélection de couleurs de zone", kZoneColorItems);
// The constructor hands CDialog just IDD_ZONE_COLORS, so the template has to be registered under
// that id before a dialog is created.
const UiTemplateRegistration kZoneColorRegistration(&kZoneColorTemplate);

// Ties a width edit to its spin button and range. The same limits appear again in DoDataExchange,
// which checks typed text; change both together, or the spin could step to a value the check
// refuses.
struct WidthField {
    UINT edit;
    UINT spin;
    int minimum, maximum;
};
constexpr WidthField kWidthFields[] = {
    {IDC_ZONECOLORS_HANDLE_WIDTH, IDC_ZONECOLORS_HANDLE_SPIN, kHandleWidthMin, kHandleWidthMax},
    {IDC_ZONECOLORS_BACKGROUND_WIDTH, IDC_ZONECOLORS_BACKGROUND_SPIN, kPenWidthBackgroundMin, kPenWidthBackgroundMax},
    {IDC_ZONECOLORS_FOREGROUND_WIDTH, IDC_ZONECOLORS_FOREGROUND_SPIN, kPenWidthForegroundMin, kPenWidthForegroundMax},
};

// Stores the number as decimal text, colours included: 0x0000FF is written as "255". The longest
// int, "-2147483648", takes 12 bytes with its terminator, so 16 are enough.
void write_int(const char *section, const char *name, int value) {
    char text[16];
    qv_snprintf(text, sizeof text, "%d", value);
    // Write failures are not reported: the values are read back with their defaults.
    (void)qv_profile_write_string_at(strPROFILE, section, name, QV_REG_SZ, text);
}

}  // namespace

// ---- CDlgZoneColorsSample ----

CDlgZoneColorsSample::CDlgZoneColorsSample()
    : m_nForegroundWidth(CDraw::m_iDefaultPenWidthForeground),
      m_nBackgroundWidth(CDraw::m_iDefaultPenWidthBackground),
      m_nHandleWidth(CDraw::m_iDefaultHandleWidth) {}

// Keeps a borrowed pointer and does not repaint. Call SetWidths afterwards to make the change
// visible; the type must outlive its use here.
void CDlgZoneColorsSample::SetZoneType(CZoneType *type, bool selected) {
    m_pZoneType = type;
    m_bSelected = selected;
}

// Repaints at once when the window exists. Before that the widths are just kept for the first
// paint.
void CDlgZoneColorsSample::SetWidths(int foreground, int background, int handle) {
    m_nForegroundWidth = foreground;
    m_nBackgroundWidth = background;
    m_nHandleWidth = handle;
    if (GetSafeHwnd() != nullptr) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CDlgZoneColorsSample::OnPaint() {
    if (!UI_CHECK_GUI_THREAD()) return;
    // Created before the early return below, so the paint request is answered even when there is
    // no type to draw.
    CPaintDC dc(this);
    qv_scene_guard("CDlgZoneColorsSample::OnPaint", [&] {
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        // Leaves the lambda with the plain button-face background, which is what an empty
        // selection shows.
        if (m_pZoneType == nullptr) return;
        // The fifth point repeats the first to close the rectangle: a 110 x 70 client gives (0,0),
        // (110,0), (110,70), (0,70), (0,0).
        const POINT outline[5] = {{client.left, client.top},
                                  {client.right, client.top},
                                  {client.right, client.bottom},
                                  {client.left, client.bottom},
                                  {client.left, client.top}};
        // The widths come from the dialog's current fields rather than the CDraw defaults, so the
        // preview shows values that are not saved yet.
        CDraw(&dc, outline, 5, m_bSelected, m_pZoneType->m_crLine, m_pZoneType->m_crSelected,
              m_pZoneType->m_crDeselected, m_pZoneType->m_crBrush, m_pZoneType->m_nBrushStyle, m_nForegroundWidth,
              m_nBackgroundWidth, PS_SOLID, m_nHandleWidth)
            .DrawZone();
    });
}

// ---- CDlgZoneColors ----

const CDlgZoneColors::HatchEntry CDlgZoneColors::kHatchEntries[8] = {
    {118, kBrushNone}, {119, kBrushSolid}, {123, HS_FDIAGONAL}, {124, HS_BDIAGONAL},
    {125, HS_DIAGCROSS}, {120, HS_CROSS},  {121, HS_HORIZONTAL}, {122, HS_VERTICAL},
};

// The three edits share one handler because UpdatePreview reads all the widths together.
CDlgZoneColors::CDlgZoneColors(CWnd *parent) : CDialog(IDD_ZONE_COLORS, parent) {
    MapControl(LBN_SELCHANGE, IDC_ZONECOLORS_TYPES, &CDlgZoneColors::OnSelchangeTypes);
    MapControl(CBN_SELCHANGE, IDC_ZONECOLORS_HATCH, &CDlgZoneColors::OnSelchangeHatch);
    for (const WidthField &field : kWidthFields) MapControl(EN_CHANGE, field.edit, &CDlgZoneColors::OnChangeWidth);
    MapClicked(IDC_ZONECOLORS_LINE_COLOR, &CDlgZoneColors::OnLineColor);
    MapClicked(IDC_ZONECOLORS_SELECTED_COLOR, &CDlgZoneColors::OnSelectedColor);
    MapClicked(IDC_ZONECOLORS_BRUSH_COLOR, &CDlgZoneColors::OnBrushColor);
}

// Runs in both directions: members to edits when the dialog opens, edits to members on
// UpdateData(TRUE). Each range check directly follows the transfer of its own field, so a refusal
// concerns that edit. A refused number may already be in its member by then, which is why
// UpdatePreview restores the widths.
void CDlgZoneColors::DoDataExchange(CDataExchange *dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ZONECOLORS_TYPES, m_listTypes);
    DDX_Control(dx, IDC_ZONECOLORS_HATCH, m_comboHatch);
    DDX_Control(dx, IDC_ZONECOLORS_SAMPLE_SELECTED, m_sampleSelected);
    DDX_Control(dx, IDC_ZONECOLORS_SAMPLE_DESELECTED, m_sampleDeselected);
    DDX_Text(dx, IDC_ZONECOLORS_HANDLE_WIDTH, m_nHandleWidth);
    DDV_MinMaxInt(dx, m_nHandleWidth, kHandleWidthMin, kHandleWidthMax);
    DDX_Text(dx, IDC_ZONECOLORS_BACKGROUND_WIDTH, m_nBackgroundWidth);
    DDV_MinMaxInt(dx, m_nBackgroundWidth, kPenWidthBackgroundMin, kPenWidthBackgroundMax);
    DDX_Text(dx, IDC_ZONECOLORS_FOREGROUND_WIDTH, m_nForegroundWidth);
    DDV_MinMaxInt(dx, m_nForegroundWidth, kPenWidthForegroundMin, kPenWidthForegroundMax);
}

BOOL CDlgZoneColors::OnInitDialog() {
    if (!UI_CHECK_GUI_THREAD()) return FALSE;
    // The stored settings are loaded first, then copied to the members, and only then does the
    // base OnInitDialog put the members into the edits. It also binds the list and combo that are
    // filled further down.
    CDraw::LoadSettings();
    m_nHandleWidth = CDraw::m_iDefaultHandleWidth;
    m_nBackgroundWidth = CDraw::m_iDefaultPenWidthBackground;
    m_nForegroundWidth = CDraw::m_iDefaultPenWidthForeground;
    // The table is filled by the zones panel; opened before any panel, the dialog fills it itself.
    InitZoneTypes(false);
    CDialog::OnInitDialog();
    for (const WidthField &field : kWidthFields)
        if (auto *spin = dynamic_cast<CSpinButtonCtrl *>(GetDlgItem(static_cast<int>(field.spin))))
            spin->SetRange(field.minimum, field.maximum);
    // The combo shows message texts while its item data holds the brush style. The casts go
    // through intptr_t so that a negative style would come back unchanged.
    for (const HatchEntry &entry : kHatchEntries) {
        const char *text = qv_get_gui_common_message(entry.commonMessage, 1);
        const int index = m_comboHatch.AddString(text != nullptr ? text : "");
        m_comboHatch.SetItemData(index, static_cast<DWORD_PTR>(static_cast<intptr_t>(entry.brushStyle)));
    }
    // The rows point at the shared zone types, not at copies, so edits take effect on them
    // immediately and they must stay alive while the list is in use.
    for (CZoneType *type : g_mapZoneTypes.Rows()) {
        const int index = m_listTypes.AddString(type->GetUserName());
        m_listTypes.SetItemData(index, reinterpret_cast<DWORD_PTR>(type));
    }
    m_listTypes.SetCurSel(0);
    // Filling the edits can raise change notifications while the dialog is half built.
    // UpdatePreview ignores them until this flag is set, so it is called explicitly once
    // afterwards.
    m_bReady = true;
    UpdatePreview();
    return TRUE;
}

// Returns null before the list window exists and when no row is selected, as with an empty table;
// callers must check.
CZoneType *CDlgZoneColors::GetSelectedType() const {
    const int index = m_listTypes.GetSafeHwnd() != nullptr ? m_listTypes.GetCurSel() : LB_ERR;
    if (index == LB_ERR) return nullptr;
    return reinterpret_cast<CZoneType *>(m_listTypes.GetItemData(index));
}

// Every change handler ends here: it reads the widths, brings the combo in line with the selected
// type, then passes both to the previews.
void CDlgZoneColors::UpdatePreview() {
    if (!m_bReady) return;
    const int handle = m_nHandleWidth, background = m_nBackgroundWidth, foreground = m_nForegroundWidth;
    if (!UpdateData(TRUE)) {
        // The refused text stays in its edit; the previews keep the last accepted widths.
        m_nHandleWidth = handle, m_nBackgroundWidth = background, m_nForegroundWidth = foreground;
        return;
    }
    CZoneType *type = GetSelectedType();
    if (type != nullptr) {
        // Matches by item data rather than text. With the rows in table order, a type using
        // HS_CROSS selects index 5.
        for (int i = 0; i < m_comboHatch.GetCount(); ++i) {
            if (static_cast<int>(static_cast<intptr_t>(m_comboHatch.GetItemData(i))) == type->m_nBrushStyle) {
                m_comboHatch.SetCurSel(i);
                break;
            }
        }
    }
    // Both previews get the same type and differ in the selected flag. The types go first because
    // SetWidths triggers the repaint.
    m_sampleSelected.SetZoneType(type, true);
    m_sampleDeselected.SetZoneType(type, false);
    m_sampleSelected.SetWidths(m_nForegroundWidth, m_nBackgroundWidth, m_nHandleWidth);
    m_sampleDeselected.SetWidths(m_nForegroundWidth, m_nBackgroundWidth, m_nHandleWidth);
    Invalidate();
}

void CDlgZoneColors::OnSelchangeTypes() { UpdatePreview(); }

void CDlgZoneColors::OnChangeWidth() {
    // An edit can report a change before data exchange has bound the list.
    if (m_listTypes.GetSafeHwnd() != nullptr) UpdatePreview();
}

// The style is written to the shared type before the preview runs, so it is kept even if a width
// is refused there.
void CDlgZoneColors::OnSelchangeHatch() {
    CZoneType *type = GetSelectedType();
    const int index = m_comboHatch.GetCurSel();
    if (type == nullptr || index == CB_ERR) return;
    type->m_nBrushStyle = static_cast<int>(static_cast<intptr_t>(m_comboHatch.GetItemData(index)));
    UpdatePreview();
}

// The member pointer picks the colour to edit, letting three buttons share this code. Cancelling
// the chooser leaves the type untouched.
void CDlgZoneColors::ChooseColor(COLORREF CZoneType::*member) {
    CZoneType *type = GetSelectedType();
    if (type == nullptr) return;
    CColorDialog chooser(type->*member, 0, this);
    if (chooser.DoModal() != IDOK) return;
    // Keeps the three colour bytes and drops the top one: 0x02FF8000 becomes 0x00FF8000.
    type->*member = chooser.GetColor() & 0xFFFFFF;
    UpdatePreview();
}

void CDlgZoneColors::OnLineColor() { ChooseColor(&CZoneType::m_crLine); }
// No button edits m_crDeselected; it is passed to the previews and written back as it was.
void CDlgZoneColors::OnSelectedColor() { ChooseColor(&CZoneType::m_crSelected); }
void CDlgZoneColors::OnBrushColor() { ChooseColor(&CZoneType::m_crBrush); }

// Each attribute has its own section, with the type's user name as the value name. A type without
// a name has no key of its own and is skipped.
void CDlgZoneColors::WriteSettings() const {
    for (int i = 0; i < m_listTypes.GetCount(); ++i) {
        const auto *type = reinterpret_cast<const CZoneType *>(m_listTypes.GetItemData(i));
        if (type == nullptr) continue;
        const char *name = type->GetUserName();
        if (name[0] == '\0') continue;
        write_int(strPROFILE_ZONELINECOLOR, name, static_cast<int>(type->m_crLine));
        write_int(strPROFILE_ZONESELECTEDCOLOR, name, static_cast<int>(type->m_crSelected));
        write_int(strPROFILE_ZONEDESELECTEDCOLOR, name, static_cast<int>(type->m_crDeselected));
        write_int(strPROFILE_ZONEBRUSHCOLOR, name, static_cast<int>(type->m_crBrush));
        write_int(strPROFILE_ZONEBRUSHSTYLE, name, type->m_nBrushStyle);
    }
    // The widths apply to all zone types, so they are written once, outside the loop.
    write_int(strPROFILE_ZONESTYLES, strKEY_PENWIDTHFOREGROUND, m_nForegroundWidth);
    write_int(strPROFILE_ZONESTYLES, strKEY_PENWIDTHBACKGROUND, m_nBackgroundWidth);
    write_int(strPROFILE_ZONESTYLES, strKEY_HANDLEWIDTH, m_nHandleWidth);
}

void CDlgZoneColors::OnOK() {
    if (!UI_CHECK_GUI_THREAD()) return;
    // A width outside its range keeps the dialog open (the range message was shown).
    if (!UpdateData(TRUE)) return;
    WriteSettings();
    // Reloads after writing so that the CDraw defaults match what was just stored.
    CDraw::LoadSettings();
    EndDialog(IDOK);
}

void CDlgZoneColors::OnCancel() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CDraw::LoadSettings();
    // The handlers changed the shared types in place, so closing alone would not undo them. The
    // table is initialised again with true, where OnInitDialog passes false.
    InitZoneTypes(true);
    EndDialog(IDCANCEL);
}
