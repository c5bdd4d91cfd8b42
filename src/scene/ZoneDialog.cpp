// The zones panel: the zone list with its shapes, the add-type and filter lists, the ground check, the
// display with its scroll bars and zoom, and the new event for the selected zone.
#include "scene/ZoneDialog.h"

#include <algorithm>
#include <cmath>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"
#include "runtime/QVGuiMessages.h"
#include "scene/DrawingUtilities.h"
#include "scene/GuiZoneType.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/SettingEventsDlg.h"
#include "scene/ZoneShapes.h"

using nsZone::CZone;

namespace {

// Runs the zone panel: it keeps the zone list, the drawn shapes, the filter and the scrolled
// display in step with the owner's current channel. Entry i of the zone list belongs to
// m_shapes[i], so both are changed together. Handlers act on the selected entry and pass channel
// changes to the owner, while display messages and scroll bars keep the view and the thumbs
// aligned. Shapes and list entries refer to zone types, so they must be cleared before the types
// are freed.
constexpr QV_GuiMessage kAddZone = 57;
constexpr QV_GuiMessage kDisable = 511;
constexpr int kRestartKind = 2;

// The template is absolute, so the numbers are pixel positions and sizes, top before left. The
// bars touch the display: 4 + 322 = 326 is the left of the vertical one and 124 + 242 = 366 the
// top of the horizontal one. PlaceScrollBars repeats this for other picture sizes.
constexpr UiDlgItem kZoneItems[] = {
    {IDC_ZONE_ADD_TYPE, UI_COMBO, nullptr, nullptr, 4, 4, 1, 1, WS_TABSTOP, 0, 170, 26},
    {IDC_ZONE_LIST_LABEL, UI_STATIC, "Zone", nullptr, 8, 180, 1, 1, 0, 0, 40, 20},
    {IDC_ZONE_LIST, UI_COMBO, nullptr, nullptr, 4, 222, 1, 1, WS_TABSTOP, 0, 130, 26},
    {IDC_ZONE_DELETE, UI_BUTTON, "Supprimer zone", nullptr, 34, 4, 1, 1, 0, 0, 120, 26},
    {IDC_ZONE_GROUND, UI_CHECK, "Zone au sol", nullptr, 36, 130, 1, 1, 0, 0, 110, 22},
    {IDC_ZONE_MAP_MODE, UI_CHECK, "Afficher le plan", nullptr, 36, 244, 1, 1, UI_HIDDEN, 0, 110, 22},
    {IDC_ZONE_FILTER_LABEL, UI_STATIC, "Afficher", nullptr, 68, 4, 1, 1, 0, 0, 56, 20},
    {IDC_ZONE_FILTER, UI_COMBO, nullptr, nullptr, 64, 62, 1, 1, WS_TABSTOP, 0, 190, 26},
    {IDC_ZONE_ZOOM_IN, UI_BUTTON, nullptr, "", 64, 262, 1, 1, BS_ICON, 0, 28, 26},
    {IDC_ZONE_ZOOM_OUT, UI_BUTTON, nullptr, "", 64, 294, 1, 1, BS_ICON, 0, 28, 26},
    {IDC_ZONE_ADD_EVENT, UI_BUTTON, "Ajouter un événement Zone", nullptr, 94, 4, 1, 1, 0, 0, 200, 26},
    {IDC_ZONE_DISPLAY, UI_PICTURE, nullptr, nullptr, 124, 4, 1, 1, WS_BORDER, 0, 322, 242},
    // The bars take the style's thickness at initialisation.
    {IDC_ZONE_VSCROLL, UI_VSCROLLBAR, nullptr, nullptr, 124, 326, 1, 1, 0, 0, 1, 242},
    {IDC_ZONE_HSCROLL, UI_HSCROLLBAR, nullptr, nullptr, 366, 4, 1, 1, 0, 0, 322, 1},
};
static_assert(UiIdsUnique(kZoneItems));
const UiDialogTemplate kZoneTemplate = [] {
    UiDialogTemplate t = UiTemplate(IDD_ZONES, nullptr, kZoneItems);
    t.absolute = true;
    return t;
}();
const UiTemplateRegistration kZoneRegistration(&kZoneTemplate);

// Categories of the types that make a filter entry's mask (the bits of the GUI zone types).
struct Contribution {
    int coreType;
    int bit;
};
// Several types may share a bit: 1 and 33 both give 0x10, so either one is enough to put it in the
// mask.
constexpr Contribution kRestricted[] = {{1, 0x10}, {33, 0x10}, {15, 0x2000}, {8, 0x10000}, {9, 0x20000}, {10, 0x40000}};
constexpr Contribution kDirection[] = {{3, 0x20}, {5, 0x4000}, {4, 0x8000}};

// Joins the bits of the types that made it into the add list. With types 1 and 15 present,
// kRestricted gives 0x10 | 0x2000 = 0x2010; with none present the result is 0, and FillTypeLists
// drops the entry.
int mask_of(const std::vector<int> &added, const Contribution *from, size_t count) {
    int mask = 0;
    for (size_t i = 0; i < count; ++i)
        if (std::find(added.begin(), added.end(), from[i].coreType) != added.end()) mask |= from[i].bit;
    return mask;
}

bool added_type(const std::vector<int> &added, int coreType) {
    return std::find(added.begin(), added.end(), coreType) != added.end();
}

// A missing shape or type counts as category 0, which matches no filter mask.
int category_of(const CZone *shape) {
    return shape != nullptr && shape->GetZoneType() != nullptr ? shape->GetZoneType()->m_nCategory : 0;
}

}  // namespace

// Pairs of message number and category mask. The zeros of 299 and 301 are replaced in
// FillTypeLists by masks computed from the listed types, while 297 keeps its 0. The -1 of 296 has
// all bits set, so it matches any category other than 0.
const CZoneDialog::FilterEntry CZoneDialog::kFilterEntries[16] = {
    {295, 1},         {296, -1},       {297, 0},         {298, 6},         {299, 0},         {300, 0x800},
    {301, 0},         {302, 192},      {743, 0x8000000}, {303, 0x400},     {304, 0x1000},    {305, 8},
    {306, 0x2000000}, {307, 0x400000}, {308, 0x800000},  {309, 0x4000000},
};

// The order shown in the add list. FillTypeLists walks this table, so a type that is not named
// here cannot be added from the list even if it exists.
const int CZoneDialog::kAddTypeOrder[26] = {0,  6,  14, 1,  33, 3, 16, 15, 21, 22, 30, 12, 19,
                                            26, 5,  8,  9,  4,  11, 10, 17, 7, 18, 20, 25, 28};

CZoneDialog::CZoneDialog(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_ZONES, context, owner), m_pOwner(owner) {
    nsDrawingUtilities::CDraw::LoadSettings();
    MapControl(CBN_SELCHANGE, IDC_ZONE_ADD_TYPE, &CZoneDialog::OnSelchangeAddType);
    MapControl(CBN_SELCHANGE, IDC_ZONE_LIST, &CZoneDialog::OnSelchangeZoneList);
    MapControl(CBN_SELCHANGE, IDC_ZONE_FILTER, &CZoneDialog::OnSelchangeFilter);
    MapClicked(IDC_ZONE_DELETE, &CZoneDialog::OnDeleteZone);
    MapClicked(IDC_ZONE_GROUND, &CZoneDialog::OnGround);
    MapClicked(IDC_ZONE_ADD_EVENT, &CZoneDialog::OnAddEvent);
    MapClicked(IDC_ZONE_MAP_MODE, &CZoneDialog::OnMapMode);
    MapClicked(IDC_ZONE_ZOOM_IN, &CZoneDialog::OnZoomInButton);
    MapClicked(IDC_ZONE_ZOOM_OUT, &CZoneDialog::OnZoomOutButton);
    MapUpdateUI(IDC_ZONE_DELETE, &CZoneDialog::OnUpdateDelete);
    // These two messages tell the panel that the zoom or scroll of the display changed, so that
    // the bars can follow.
    MapMessage(WM_DISPLAY_ZOOMED, &CZoneDialog::OnDisplayZoomed);
    MapMessage(WM_DISPLAY_SCROLLED, &CZoneDialog::OnDisplayScrolled);
}

CZoneDialog::~CZoneDialog() {
    // Shapes refer to their zone types, so they go before the types are freed.
    m_shapes.clear();
    FreeZoneTypes();
}

// The controls are attached before anything uses them, and the bars are placed from the display's
// final position. The panel starts locked and without a picture, so the last step disables it
// until ShowImage and a release allow more.
BOOL CZoneDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_comboAddType.SubclassDlgItem(IDC_ZONE_ADD_TYPE, this);
    m_comboZones.SubclassDlgItem(IDC_ZONE_LIST, this);
    m_comboFilter.SubclassDlgItem(IDC_ZONE_FILTER, this);
    m_display.SubclassDlgItem(IDC_ZONE_DISPLAY, this);
    m_barVertical.SubclassDlgItem(IDC_ZONE_VSCROLL, this);
    m_barHorizontal.SubclassDlgItem(IDC_ZONE_HSCROLL, this);
    m_display.InitDisplay();
    m_display.SetOwner(m_pOwner);
    PlaceScrollBars();
    ClearZoneList();
    FillTypeLists();
    if (auto *zoomIn = static_cast<CButton *>(GetDlgItem(IDC_ZONE_ZOOM_IN)))
        zoomIn->SetIcon(qv_scene_load_icon(IDI_ZOOM_IN));
    if (auto *zoomOut = static_cast<CButton *>(GetDlgItem(IDC_ZONE_ZOOM_OUT)))
        zoomOut->SetIcon(qv_scene_load_icon(IDI_ZOOM_OUT));
    UpdateScrollBars();
    EnablePanel(false);
    return TRUE;
}

void CZoneDialog::OnDestroy() {
    // The zone list and both combos are emptied before the types go, because entries of the add
    // list hold pointers to them.
    ClearZoneList();
    if (m_comboAddType.GetSafeHwnd() != nullptr) m_comboAddType.ResetContent();
    if (m_comboFilter.GetSafeHwnd() != nullptr) m_comboFilter.ResetContent();
    FreeZoneTypes();
    CAppPageDlg::OnDestroy();
}

void CZoneDialog::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    DDX_Check(dx, IDC_ZONE_GROUND, m_bGround);
    DDX_Check(dx, IDC_ZONE_MAP_MODE, m_bMapMode);
}

BOOL CZoneDialog::PreTranslateMessage(MSG *msg) {
    // Refreshes the command state before each message, so the Delete button follows selection and
    // lock changes made elsewhere.
    UpdateCommandState();
    return CAppPageDlg::PreTranslateMessage(msg);
}

void CZoneDialog::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CZoneDialog::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

// ---- type lists ----

void CZoneDialog::FillTypeLists() {
    if (!IsWindow()) return;
    m_comboAddType.ResetContent();
    // The filter is remembered by its mask rather than its position, since entries come and go
    // with the available types and the same filter may move to another index.
    const int remembered = m_comboFilter.GetCurSel() >= 0
                               ? static_cast<int>(m_comboFilter.GetItemData(m_comboFilter.GetCurSel()))
                               : m_nRememberedFilter;
    m_nRememberedFilter = remembered;
    m_comboFilter.ResetContent();
    FreeZoneTypes();
    InitZoneTypes(false);

    std::vector<int> added;
    for (int coreType : kAddTypeOrder) {
        CZoneType *type = FindZoneType(coreType);
        if (type == nullptr) continue;
        // A product type of -1 means that none is set, and then no type is ruled out.
        if (m_nProductType != -1 && !qv_zone_is_valid_type_for_product(coreType, m_nProductType)) continue;
        CString text = qv_app_message_index(kAddZone, {qv_arg_text("zoneName", type->GetUserName())});
        const int index = m_comboAddType.AddString(text);
        // The entry points to the type without owning it. The pointer holds until FreeZoneTypes,
        // which is why the list is emptied and rebuilt whenever the types are.
        m_comboAddType.SetItemData(index, reinterpret_cast<DWORD_PTR>(type));
        added.push_back(coreType);
    }
    // The first entry adds nothing: a type list without the type of no zone still gets one.
    if (added.empty() || added.front() != QV_ZONE_NONE) {
        const char *none = qv_zone_type_get_name(QV_ZONE_NONE, 0);
        m_comboAddType.InsertString(
            0, qv_app_message_index(kAddZone, {qv_arg_text("zoneName", none != nullptr ? none : qv_get_gui_text_by_code(
                                                                                           qv_gui_get_lang(), "KTRZN0000", 0))}));
        // A null pointer marks the entry that adds nothing; OnSelchangeAddType returns on it.
        m_comboAddType.SetItemData(0, 0);
    }
    m_comboAddType.SetCurSel(0);

    // These two filter entries depend on the type table, while the others look at the add list,
    // which the product may have shortened.
    const bool inTable6or14 = FindZoneType(6) != nullptr || FindZoneType(14) != nullptr;
    const bool inTable21or22 = FindZoneType(21) != nullptr || FindZoneType(22) != nullptr;
    for (const FilterEntry &entry : kFilterEntries) {
        int mask = entry.mask;
        bool present = true;
        switch (entry.message) {
        case 298: present = inTable6or14; break;
        case 299:
            mask = mask_of(added, kRestricted, std::size(kRestricted));
            present = mask != 0;
            break;
        case 300: present = added_type(added, 16); break;
        case 301:
            mask = mask_of(added, kDirection, std::size(kDirection));
            present = mask != 0;
            break;
        case 302: present = inTable21or22; break;
        case 303: present = added_type(added, 12); break;
        case 304: present = added_type(added, 18); break;
        case 305: present = added_type(added, 19); break;
        case 306: present = added_type(added, 26); break;
        case 307: present = added_type(added, 20); break;
        case 308: present = added_type(added, 25); break;
        case 309: present = added_type(added, 28); break;
        default: break;
        }
        if (!present) continue;
        const int index = m_comboFilter.AddString(qv_get_gui_message(entry.message, 0));
        // The step through unsigned keeps the mask at 32 bits: -1 is stored as 0xFFFFFFFF rather
        // than sign-extended on 64-bit platforms, and the cast to int in GetFilter gives -1 again.
        m_comboFilter.SetItemData(index, static_cast<DWORD_PTR>(static_cast<unsigned>(mask)));
        // The position of this entry is kept as the fallback that AdjustFilterFor selects when the
        // current filter would hide a zone.
        if (entry.message == 295) m_nSelectedZoneFilter = index;
    }
    m_comboFilter.SetCurSel(m_nSelectedZoneFilter);
    // Restores the earlier filter if an entry still has the same mask; otherwise the fallback
    // selected just above stays.
    for (int i = 0; i < m_comboFilter.GetCount(); ++i) {
        if (static_cast<int>(m_comboFilter.GetItemData(i)) == m_nRememberedFilter) {
            m_comboFilter.SetCurSel(i);
            break;
        }
    }
}

// The zone list is cleared first because FillTypeLists frees the types that its shapes refer to.
// The caller has to add the zones again afterwards.
void CZoneDialog::SetProduct(int productType) {
    m_nProductType = productType;
    ClearZoneList();
    FillTypeLists();
    m_display.ResetZoom();
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    if (CWnd *map = GetDlgItem(IDC_ZONE_MAP_MODE)) map->ShowWindow(app != nullptr && app->IsMappingSupported() ? SW_SHOW : SW_HIDE);
}

int CZoneDialog::GetFilter() const {
    const int selected = m_comboFilter.GetSafeHwnd() != nullptr ? m_comboFilter.GetCurSel() : -1;
    return selected < 0 ? 0 : static_cast<int>(m_comboFilter.GetItemData(selected));
}

// Keeps a zone from being selected but filtered out. With filter 0x400 and a shape of category
// 0x1000 the common bits are 0, so the fallback entry is selected; with filter 192 and category 64
// the filter stays.
void CZoneDialog::AdjustFilterFor(const CZone *shape) {
    if (shape == nullptr || m_nSelectedZoneFilter < 0) return;
    if ((GetFilter() & category_of(shape)) == 0) m_comboFilter.SetCurSel(m_nSelectedZoneFilter);
}

// ---- zone list ----

void CZoneDialog::ClearZoneList() {
    // The list and the shapes are emptied together, since a selected index is used directly in
    // m_shapes.
    if (m_comboZones.GetSafeHwnd() != nullptr) m_comboZones.ResetContent();
    m_shapes.clear();
    UpdateGroundCheck();
    UpdateCommandState();
}

// Lists an existing zone, or has the owner create a new one when zone is null. Returns the new
// list index, or -1 when there is no window, no owner for a new zone, no zone created or no entry
// added.
int CZoneDialog::AddZoneShape(CZoneType *type, _qv_Zone *zone) {
    if (!IsWindow()) return -1;
    std::unique_ptr<CZone> shape;
    CString text;
    if (zone != nullptr) {
        shape = nsZone::CreateZoneShape(type, zone);
    } else {
        if (m_pOwner == nullptr) return -1;
        const CSize display = m_display.GetDisplaySize();
        const CPoint scroll = m_display.GetScroll();
        // Passes the visible part of the picture, so a new zone can appear in view: a display 320
        // wide at zoom 2 shows 160 picture pixels, starting at the scroll position.
        shape = m_pOwner->AddZone(type, qv_scene::truncate(display.cx / static_cast<double>(m_display.GetZoomX())),
                                  qv_scene::truncate(display.cy / static_cast<double>(m_display.GetZoomY())), scroll.x,
                                  scroll.y);
        if (shape == nullptr) return -1;
    }
    if (shape != nullptr) {
        text = shape->GetLabel();
    } else {
        // A zone of a kind that has no shape: listed, never drawn.
        const char *name = qv_zone_type_get_name(qv_zone_get_type(zone), 0);
        text.Format(qv_get_gui_common_message(0, 0), qv_zone_get_id(zone), name != nullptr ? name : "");
        text += " ";
        text += qv_get_gui_message(kDisable, 0);
    }
    const int index = m_comboZones.AddString(text);
    if (index < 0) return -1;
    // The entry holds a plain pointer while m_shapes owns the shape. It is null for a zone without
    // a shape, which still takes a slot so that the indexes agree.
    m_comboZones.SetItemData(index, reinterpret_cast<DWORD_PTR>(shape.get()));
    AdjustFilterFor(shape.get());
    // Inserts at the index the combo returned rather than at the end, because the combo may place
    // the text elsewhere. The move comes last, as the lines above still use the pointer.
    m_shapes.insert(m_shapes.begin() + std::min<size_t>(static_cast<size_t>(index), m_shapes.size()), std::move(shape));
    UpdateCommandState();
    return index;
}

// An index out of range clears the selection and returns -1, which also covers the -1 that
// RemoveZoneShapeAt passes once the last entry is gone. On both paths the ground check and the
// Delete button follow.
int CZoneDialog::SelectZoneIndex(int index, bool adjustFilter) {
    if (m_comboZones.GetSafeHwnd() == nullptr) return -1;
    if (index < 0 || index >= m_comboZones.GetCount()) {
        m_comboZones.SetCurSel(-1);
        UpdateGroundCheck();
        UpdateCommandState();
        return -1;
    }
    m_comboZones.SetCurSel(index);
    if (adjustFilter) AdjustFilterFor(GetSelectedShape());
    UpdateGroundCheck();
    UpdateCommandState();
    return index;
}

// A null argument must not match, because m_shapes holds nulls for zones without a shape.
void CZoneDialog::SelectZoneShape(CZone *shape) {
    for (size_t i = 0; i < m_shapes.size(); ++i)
        if (m_shapes[i].get() == shape && shape != nullptr) {
            SelectZoneIndex(static_cast<int>(i), true);
            return;
        }
}

// Removes the entry and its shape but leaves the channel's zone to the caller. The entry that
// moves up becomes selected: of three entries, removing index 0 selects the new 0, and removing
// index 2 leaves two and selects 1.
void CZoneDialog::RemoveZoneShapeAt(int index) {
    if (index < 0 || index >= static_cast<int>(m_shapes.size()) || index >= m_comboZones.GetCount()) return;
    m_comboZones.DeleteString(static_cast<UINT>(index));
    m_shapes.erase(m_shapes.begin() + index);
    const int count = m_comboZones.GetCount();
    SelectZoneIndex(index < count ? index : count - 1, true);
    if (m_pOwner != nullptr) m_pOwner->UpdateChannel();
    UpdateGroundCheck();
}

int CZoneDialog::GetSelectedZoneIndex() const {
    return m_comboZones.GetSafeHwnd() != nullptr ? m_comboZones.GetCurSel() : -1;
}

// Null means either no selection or a selected zone without a shape; use GetSelectedZoneIndex to
// tell them apart.
CZone *CZoneDialog::GetSelectedShape() const {
    const int index = GetSelectedZoneIndex();
    return index >= 0 && index < static_cast<int>(m_shapes.size()) ? m_shapes[static_cast<size_t>(index)].get() : nullptr;
}

bool CZoneDialog::IsSelectedShape(const CZone *shape) const { return shape != nullptr && shape == GetSelectedShape(); }

// Compares zone ids rather than addresses, so the argument need not be the object the shape was
// made from.
CZone *CZoneDialog::FindShapeForZone(const _qv_Zone *zone) const {
    if (zone == nullptr) return nullptr;
    for (const auto &shape : m_shapes)
        if (shape != nullptr && shape->GetZoneId() == qv_zone_get_id(zone)) return shape.get();
    return nullptr;
}

// Skips the empty slots, so positions here do not match list indexes. The pointers hold only until
// the zone list changes.
std::vector<CZone *> CZoneDialog::BuildShapeList() const {
    std::vector<CZone *> list;
    list.reserve(m_shapes.size());
    for (const auto &shape : m_shapes)
        if (shape != nullptr) list.push_back(shape.get());
    return list;
}

// ---- handlers ----

void CZoneDialog::OnSelchangeAddType() {
    const int selected = m_comboAddType.GetCurSel();
    auto *type = selected >= 0 ? reinterpret_cast<CZoneType *>(m_comboAddType.GetItemData(selected)) : nullptr;
    if (type == nullptr || type->GetCoreType() == QV_ZONE_NONE) return;
    const int index = AddZoneShape(type, nullptr);
    if (index >= 0) {
        SelectZoneIndex(index, true);
        if (m_pOwner != nullptr) m_pOwner->UpdateChannel();
    }
    // Goes back to the first entry even when nothing was added, so picking the same type again
    // counts as a change and adds another zone.
    m_comboAddType.SetCurSel(0);
}

void CZoneDialog::OnSelchangeZoneList() {
    // The filter is adjusted before the refresh at the end, so the newly selected zone is not left
    // out of the drawing.
    AdjustFilterFor(GetSelectedShape());
    if (m_pOwner != nullptr) m_pOwner->UpdateChannel();
    // The view stays where the bars are (the zone's map points mean nothing on the camera picture).
    ScrollDisplayToBars();
    UpdateGroundCheck();
    m_display.Refresh();
}

void CZoneDialog::OnSelchangeFilter() {
    m_display.Refresh();
    if (m_pOwner != nullptr)
        if (CAppPageDlg *map = m_pOwner->GetPanel(QV_PANEL_MAP)) map->Invalidate(FALSE);
}

void CZoneDialog::OnDeleteZone() {
    if (m_pOwner != nullptr) m_pOwner->DeleteSelectedZone();
}

// Shows the selected zone's ground state, or an unchecked, disabled box when none is selected. It
// can be changed only for a type that allows both ground and image plane, and only while the panel
// is unlocked and has a picture.
void CZoneDialog::UpdateGroundCheck() {
    auto *check = static_cast<CButton *>(GetDlgItem(IDC_ZONE_GROUND));
    if (check == nullptr) return;
    _qv_Zone *zone = m_pOwner != nullptr && GetSelectedZoneIndex() >= 0 ? m_pOwner->GetSelectedZone() : nullptr;
    m_bGround = zone != nullptr && qv_zone_get_is_ground(zone) ? 1 : 0;
    check->SetCheck(m_bGround);
    const QV_ZoneType type = zone != nullptr ? qv_zone_get_type(zone) : QV_ZONE_NONE;
    check->EnableWindow(zone != nullptr && qv_zone_type_allow_ground(type) && qv_zone_type_allow_img_plane(type) &&
                        m_bUnlocked && m_bHasPicture);
}

void CZoneDialog::OnGround() {
    UpdateData(TRUE);
    _qv_Zone *zone = m_pOwner != nullptr ? m_pOwner->GetSelectedZone() : nullptr;
    if (zone == nullptr) return;
    const int before = qv_zone_get_is_ground(zone);
    (void)qv_zone_set_is_ground(zone, m_bGround);
    // Both values are reduced to true or false before comparing, so 1 and another nonzero value
    // count as equal and the channel is not marked as modified for nothing.
    if ((m_bGround != 0) != (before != 0)) m_pOwner->SetChannelModified(kRestartKind);
}

void CZoneDialog::OnAddEvent() {
    if (m_pOwner == nullptr) return;
    const int camera = m_pOwner->GetCurrentCameraIndex();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (camera < 0 || camera >= QV_SETTING_MAX_CAMERAS || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    const int index = GetSelectedZoneIndex();
    _qv_Zone *zone = qv_config_get_at_zone(config, channelId, index);
    // Only a zone with an id of 1 or more can be tied to an event.
    if (zone == nullptr || qv_zone_get_id(zone) < 1) return;
    // The list follows the channel's zones entry by entry; a list that no longer does names another zone.
    const CZone *shape = index < static_cast<int>(m_shapes.size()) ? m_shapes[static_cast<size_t>(index)].get() : nullptr;
    if (shape != nullptr && shape->GetZoneId() != qv_zone_get_id(zone)) {
        QV_ERROR_AT("CZoneDialog::OnAddEvent: zone list entry %d shows zone %d, the channel's zone %d is %d", index,
                    shape->GetZoneId(), index, qv_zone_get_id(zone));
        return;
    }
    CSettingEventsDlg *events = m_pOwner->GetEventsDialog();
    if (events == nullptr) return;
    const int zoneId = qv_zone_get_id(zone);
    int zoneType = 0;
    for (int i = 0; i < qv_config_get_num_zones(config, channelId); ++i) {
        _qv_Zone *z = qv_config_get_at_zone(config, channelId, i);
        if (z != nullptr && qv_zone_get_id(z) == zoneId) {
            zoneType = qv_zone_get_type(z);
            break;
        }
    }
    // The events dialog must know the zone before EditEvent opens on the new descriptor. A zone
    // type of 0 ends the action here, before any descriptor is created.
    events->SetZone(zoneType, zoneId);
    if (zoneType == 0) return;
    const int type = qv_event_get_user_event_type_at(0);
    _qv_EventDescriptor *descriptor = nullptr;
    if (qv_eventdescript_init(&descriptor, type, qv_event_get_default_severity(type)) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    // The event joins the channel only when the edit was accepted, and the item count is read back
    // from the configuration. The descriptor is finished on both paths.
    if (events->EditEvent(descriptor, CSettingEventsDlg::kModeAddToZone)) {
        if (qv_config_add_event_descriptor(config, channelId, descriptor) != QV_OK) QV_STACK_TRACE();
        events->SetItemCount(qv_config_get_num_events(config, channelId));
    }
    qv_eventdescript_finish(&descriptor);
    events->Refresh();
}

void CZoneDialog::OnMapMode() {
    UpdateData(TRUE);
    if (m_pOwner != nullptr) m_pOwner->ShowMapPanel(m_bMapMode != 0);
}

void CZoneDialog::OnZoomInButton() { ZoomIn(); }

void CZoneDialog::OnZoomOutButton() { ZoomOut(); }

void CZoneDialog::ZoomIn() { m_display.ZoomIn(1); }

void CZoneDialog::ZoomOut() { m_display.ZoomOut(1); }

BOOL CZoneDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
    (void)flags, (void)point;
    // Only the direction counts, not the distance: a delta of -120 or -240 zooms out by one step.
    if (delta < 0)
        ZoomOut();
    else
        ZoomIn();
    return TRUE;
}

void CZoneDialog::OnUpdateDelete(CCmdUI *ui) {
    // Only with a selection, and never while the panel is read-only.
    ui->Enable(GetSelectedZoneIndex() >= 0 && m_bUnlocked && m_bHasPicture);
}

void CZoneDialog::UpdateCommandState() {
    // FALSE leaves controls without an update handler alone; TRUE would disable them, and only the
    // Delete button has one here.
    if (IsWindow()) UpdateDialogControls(this, FALSE);
}

// ---- picture, lock, scroll ----

void CZoneDialog::ShowImage(const QV_Image *picture) {
    if (!IsWindow()) return;
    if (picture != nullptr) {
        // The display is resized before drawing, so the picture meets a surface of its own size.
        SetImageSize(qv_image_get_width(picture), qv_image_get_height(picture));
        m_display.DrawQVImage(picture, 0, 0, false);
        m_bHasPicture = true;
        // Passes the current lock state back in: the lock does not change, but the controls are
        // judged again with the new picture flag. The flag must therefore be set before this call.
        EnablePanel(m_bUnlocked);
        m_display.Refresh();
    } else {
        m_display.Clear();
        m_bHasPicture = false;
        EnablePanel(m_bUnlocked);
    }
}

// Controls for viewing, such as filter, zone list and zoom, work when the panel is unlocked or has
// a picture, so a locked page can still be looked through. Controls for editing need both.
void CZoneDialog::EnablePanel(bool enable) {
    if (!IsWindow()) return;
    for (UINT id : {IDC_ZONE_FILTER, IDC_ZONE_LIST, IDC_ZONE_LIST_LABEL, IDC_ZONE_FILTER_LABEL, IDC_ZONE_ZOOM_IN,
                    IDC_ZONE_ZOOM_OUT, IDC_ZONE_VSCROLL, IDC_ZONE_HSCROLL})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable || m_bHasPicture);
    m_bUnlocked = enable;
    for (UINT id : {IDC_ZONE_ADD_TYPE, IDC_ZONE_DELETE, IDC_ZONE_DISPLAY, IDC_ZONE_GROUND, IDC_ZONE_ADD_EVENT})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable && m_bHasPicture);
    // Overrides the loop above, which enabled this button without asking whether there is any zoom
    // to undo.
    if (CWnd *zoomOut = GetDlgItem(IDC_ZONE_ZOOM_OUT))
        zoomOut->EnableWindow((enable || m_bHasPicture) && m_display.IsZoomed());
    // The bars that cannot scroll stay disabled; the ground check and Delete follow their own rules.
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    for (CScrollBar *bar : {&m_barHorizontal, &m_barVertical}) {
        if (bar->GetSafeHwnd() == nullptr || !bar->GetScrollInfo(&info)) continue;
        // Enabling a bar above also enables one that has nothing to scroll. Setting its unchanged
        // values again with SIF_DISABLENOSCROLL lets the control disable itself where needed.
        info.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
        bar->SetScrollInfo(&info);
    }
    UpdateGroundCheck();
    UpdateCommandState();
}

// Does nothing for empty sizes, or when picture and display both have the size already, which
// spares a resize for each picture of a steady stream.
void CZoneDialog::SetImageSize(int width, int height) {
    if (!IsWindow() || width <= 0 || height <= 0) return;
    if (qv_scene::is_size(m_display.GetImageSize(), width, height) &&
        qv_scene::is_size(m_display.GetDisplaySize(), width, height))
        return;
    CRect rect;
    m_display.GetWindowRect(&rect);
    ScreenToClient(&rect);
    // The display's window is its picture and a frame of one pixel round it.
    m_display.MoveWindow(rect.left, rect.top, width + 2, height + 2);
    m_display.Resize(width, height, false);
    // The bars take their place from the display's window, so they are placed after it moved;
    // their ranges follow from its new size.
    PlaceScrollBars();
    UpdateScrollBars();
}

void CZoneDialog::PlaceScrollBars() {
    CRect rect;
    m_display.GetWindowRect(&rect);
    ScreenToClient(&rect);
    // Under and right of the display, as thick as the style's bars.
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL), barWidth = GetSystemMetrics(SM_CXVSCROLL);
    m_barHorizontal.MoveWindow(rect.left, rect.bottom, rect.Width(), barHeight);
    m_barVertical.MoveWindow(rect.right, rect.top, barWidth, rect.Height());
}

// The range is the whole display and the page is the part visible at the current zoom: 320 pixels
// at zoom 2 give a page of 160, so the thumb fills half the bar.
void CZoneDialog::UpdateScrollBars() {
    if (m_barHorizontal.GetSafeHwnd() == nullptr || m_barVertical.GetSafeHwnd() == nullptr) return;
    const CSize display = m_display.GetDisplaySize();
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, display.cx,
                    static_cast<UINT>(std::max(0, qv_scene::truncate(display.cx / static_cast<double>(m_display.GetZoomX())))),
                    0, 0};
    m_barHorizontal.SetScrollInfo(&info);
    info.nMax = display.cy;
    info.nPage =
        static_cast<UINT>(std::max(0, qv_scene::truncate(display.cy / static_cast<double>(m_display.GetZoomY()))));
    m_barVertical.SetScrollInfo(&info);
    // A larger page can push the thumb back, so the display takes its scroll from the bars once
    // both are set.
    ScrollDisplayToBars();
    if (CWnd *zoomOut = GetDlgItem(IDC_ZONE_ZOOM_OUT))
        zoomOut->EnableWindow((m_bUnlocked || m_bHasPicture) && m_display.IsZoomed());
}

// Carries the position from the bars to the display and then lets the display limit it.
// OnDisplayScrolled is the opposite direction.
void CZoneDialog::ScrollDisplayToBars() {
    if (m_barHorizontal.GetSafeHwnd() == nullptr || m_barVertical.GetSafeHwnd() == nullptr) return;
    m_display.SetScroll(m_barHorizontal.GetScrollPos(), m_barVertical.GetScrollPos());
    m_display.ClampScroll();
}

LRESULT CZoneDialog::OnDisplayZoomed(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    // A new zoom changes how much is visible, so the page sizes, the scroll position and the
    // zoom-out button all need updating.
    UpdateScrollBars();
    return 0;
}

LRESULT CZoneDialog::OnDisplayScrolled(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    // Writes only to the bars and does not scroll the display again, so the two directions do not
    // feed each other.
    const CPoint scroll = m_display.GetScroll();
    if (m_barHorizontal.GetSafeHwnd() != nullptr) m_barHorizontal.SetScrollPos(scroll.x);
    if (m_barVertical.GetSafeHwnd() != nullptr) m_barVertical.SetScrollPos(scroll.y);
    return 0;
}

void CZoneDialog::OnHScroll(UINT code, UINT pos, CWnd *bar) {
    // Handles only the panel's own bar; a message without a control or from another one is
    // ignored.
    if (bar != nullptr && bar->GetDlgCtrlID() == static_cast<int>(IDC_ZONE_HSCROLL)) ScrollRequest(&m_barHorizontal, code, pos);
}

void CZoneDialog::OnVScroll(UINT code, UINT pos, CWnd *bar) {
    if (bar != nullptr && bar->GetDlgCtrlID() == static_cast<int>(IDC_ZONE_VSCROLL)) ScrollRequest(&m_barVertical, code, pos);
}

void CZoneDialog::ScrollRequest(CScrollBar *bar, UINT code, UINT pos) {
    int next = 0;
    // The helper turns the scroll code into a position and returns false when there is nothing to
    // do.
    if (!qv_scene::scroll_request_position(bar, code, pos, m_display.GetZoomX(), &next)) return;
    // The thumb is moved first because ScrollDisplayToBars reads the positions from the bars.
    bar->SetScrollPos(next);
    ScrollDisplayToBars();
}

void CZoneDialog::RepaintDisplay() {
    // May be called before the display is attached, and then does nothing.
    if (m_display.GetSafeHwnd() != nullptr) m_display.Refresh();
}
