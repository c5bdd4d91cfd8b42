// The site map panel: the map list, the link button and the page's calls.
#include "scene/ZoneMapDialog.h"

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneShapes.h"

namespace {

constexpr UiDlgItem kMapItems[] = {
    {IDC_MAP_LABEL, UI_STATIC, "Plan", nullptr, 0, 0},
    {IDC_MAP_LIST, UI_COMBO, nullptr, nullptr, 0, 1, 1, 2, CBS_SORT | WS_TABSTOP | UI_STRETCH_COL},
    {IDC_MAP_WAIT, UI_BUTTON, "Téléchargement des plans – cliquez pour Annuler", nullptr, 0, 1, 1, 2, UI_HIDDEN},
    {IDC_MAP_UPLOAD, UI_BUTTON, "&Télécharger le plan", nullptr, 0, 3},
    {IDC_MAP_LINK, UI_BUTTON, nullptr, nullptr, 1, 0, 1, 2},
    {IDC_MAP_ZOOM_IN, UI_BUTTON, nullptr, nullptr, 1, 2, 1, 1, BS_ICON},
    {IDC_MAP_ZOOM_OUT, UI_BUTTON, nullptr, nullptr, 1, 3, 1, 1, BS_ICON},
    {IDC_MAP_DISPLAY, UI_PICTURE, nullptr, nullptr, 2, 0, 1, 4, WS_BORDER | UI_STRETCH_ROW, 0, 200, 120},
    {IDC_MAP_VSCROLL, UI_VSCROLLBAR, nullptr, nullptr, 2, 4},
    {IDC_MAP_HSCROLL, UI_HSCROLLBAR, nullptr, nullptr, 3, 0, 1, 4},
};
static_assert(UiIdsUnique(kMapItems));
const UiDialogTemplate kMapTemplate = UiTemplate(IDD_ZONE_MAP, nullptr, kMapItems);
const UiTemplateRegistration kMapRegistration(&kMapTemplate);

constexpr UINT kPanelControls[] = {IDC_MAP_LIST,     IDC_MAP_LABEL,   IDC_MAP_UPLOAD,  IDC_MAP_ZOOM_IN, IDC_MAP_ZOOM_OUT,
                                   IDC_MAP_DISPLAY, IDC_MAP_VSCROLL, IDC_MAP_HSCROLL, IDC_MAP_LINK};

}  // namespace

CZoneMapDialog::CZoneMapDialog(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_ZONE_MAP, context, owner), m_pOwner(owner) {}

BOOL CZoneMapDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_buttonLink.SubclassDlgItem(IDC_MAP_LINK, this);
    m_display.SubclassDlgItem(IDC_MAP_DISPLAY, this);
    m_comboMaps.SubclassDlgItem(IDC_MAP_LIST, this);
    m_display.Initialize();
    if (auto *zoomIn = static_cast<CButton *>(GetDlgItem(IDC_MAP_ZOOM_IN))) zoomIn->SetIcon(qv_scene_load_icon(225));
    if (auto *zoomOut = static_cast<CButton *>(GetDlgItem(IDC_MAP_ZOOM_OUT))) zoomOut->SetIcon(qv_scene_load_icon(226));
    EnablePanel(false);
    return TRUE;
}

void CZoneMapDialog::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CZoneMapDialog::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

void CZoneMapDialog::EnablePanel(bool enable) {
    if (!IsWindow()) return;
    for (UINT id : kPanelControls)
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
    RefreshLink(enable);
    if (CWnd *zoomOut = GetDlgItem(IDC_MAP_ZOOM_OUT)) zoomOut->EnableWindow(m_display.IsZoomed());
}

void CZoneMapDialog::RefreshLink(bool enable) {
    if (!IsWindow()) return;
    if (m_comboMaps.GetCount() > 0 && m_comboMaps.GetCurSel() < 0) m_comboMaps.SetCurSel(0);
    m_buttonLink.EnableWindow(m_comboMaps.GetCurSel() >= 0 && enable);
    UpdateLinkButton();
}

void CZoneMapDialog::UpdateLinkButton() {
    if (!IsWindow()) return;
    const CString map = GetSelectedMapName();
    nsZone::CZone *shape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
    if (map.IsEmpty()) {
        m_buttonLink.SetWindowText(qv_get_gui_message(316, 0));
    } else if (shape != nullptr) {
        const bool linked = shape->GetMapPointCount() > 0 && shape->GetMapName() == map;
        m_buttonLink.SetWindowText(
            qv_app_message_index(linked ? 315 : 314, {qv_arg_text("zoneName", shape->GetLabel())}));
    }
    if (shape == nullptr) {
        m_buttonLink.EnableWindow(FALSE);
        m_buttonLink.SetWindowText(qv_get_gui_message(317, 0));
    }
}

nsZone::CZone *CZoneMapDialog::ShowSelectedZoneMap() {
    if (!IsWindow()) return nullptr;
    m_display.ResetZoom();
    nsZone::CZone *shape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
    if (shape != nullptr) {
        SelectMapByName(shape->GetMapName());
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    return shape;
}

void CZoneMapDialog::SelectMapByName(const char *name) {
    if (!IsWindow() || name == nullptr) return;
    for (int i = 0; i < m_comboMaps.GetCount(); ++i) {
        CString entry;
        m_comboMaps.GetLBText(i, entry);
        if (entry.CompareNoCase(name) != 0 || m_comboMaps.GetCurSel() == i) continue;
        m_comboMaps.SetCurSel(i);
        return;
    }
    if (m_comboMaps.GetCount() > 0 && m_comboMaps.GetCurSel() < 0) m_comboMaps.SetCurSel(0);
    m_buttonLink.EnableWindow(m_comboMaps.GetCurSel() >= 0);
    UpdateLinkButton();
}

CString CZoneMapDialog::GetSelectedMapName() const {
    CString name;
    const int selected = m_comboMaps.GetSafeHwnd() != nullptr ? m_comboMaps.GetCurSel() : -1;
    if (selected >= 0) m_comboMaps.GetLBText(selected, name);
    return name;
}

CString CZoneMapDialog::GetMapPath(const char *name) const {
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    if (m_pOwner == nullptr || app == nullptr || name == nullptr) return CString();
    char path[QV_FULL_PATH_SIZE];
    qv_path_join(path, sizeof path, app->m_strMapFolder, name);
    return CString(path);
}

void CZoneMapDialog::RepaintDisplay() {
    if (m_display.GetSafeHwnd() != nullptr) m_display.Refresh();
}
