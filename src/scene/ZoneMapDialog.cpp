// The site map panel: the map list, the map view, links, uploads, scroll bars and the download wait.
#include "scene/ZoneMapDialog.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVGuiMessages.h"
#include "scene/SceneInternal.h"
#include "scene/SettingDlg.h"
#include "scene/ZoneShapes.h"

using nsZone::CZone;

namespace {

// The map list and the wait button carry the same position values (0, 1, 1, 2), so only one of
// them may show at a time: StartMapWait and EndMapWait swap them. CBS_SORT makes the list order
// its own entries, so an index says nothing about the order FillMapList added them in.
constexpr UiDlgItem kMapItems[] = {
    {IDC_MAP_LABEL, UI_STATIC, "Plan", nullptr, 0, 0},
    {IDC_MAP_LIST, UI_COMBO, nullptr, nullptr, 0, 1, 1, 2, CBS_SORT | WS_TABSTOP | UI_STRETCH_COL},
    {IDC_MAP_WAIT, UI_BUTTON, "Téléchargement des plans – cliquez pour Annuler", nullptr, 0, 1, 1, 2, UI_HIDDEN},
    {IDC_MAP_UPLOAD, UI_BUTTON, "&Télécharger le plan", nullptr, 0, 3},
    {IDC_MAP_LINK, UI_BUTTON, nullptr, nullptr, 1, 0, 1, 2},
    {IDC_MAP_ZOOM_IN, UI_BUTTON, nullptr, nullptr, 1, 2, 1, 1, BS_ICON},
    {IDC_MAP_ZOOM_OUT, UI_BUTTON, nullptr, nullptr, 1, 3, 1, 1, BS_ICON},
    {IDC_MAP_DISPLAY, UI_PICTURE, nullptr, nullptr, 2, 0, 1, 4, WS_BORDER, 0, 240, 240},
    {IDC_MAP_VSCROLL, UI_VSCROLLBAR, nullptr, nullptr, 2, 4},
    {IDC_MAP_HSCROLL, UI_HSCROLLBAR, nullptr, nullptr, 3, 0, 1, 4},
};
static_assert(UiIdsUnique(kMapItems));
const UiDialogTemplate kMapTemplate = UiTemplate(IDD_ZONE_MAP, nullptr, kMapItems);
const UiTemplateRegistration kMapRegistration(&kMapTemplate);

// Enabled together.
constexpr UINT kPanelControls[] = {IDC_MAP_LIST,     IDC_MAP_LABEL,   IDC_MAP_UPLOAD,  IDC_MAP_ZOOM_IN, IDC_MAP_ZOOM_OUT,
                                   IDC_MAP_DISPLAY, IDC_MAP_VSCROLL, IDC_MAP_HSCROLL, IDC_MAP_LINK};
// Hidden while the panel waits for the downloads.
constexpr UINT kWaitHidden[] = {IDC_MAP_LIST, IDC_MAP_LABEL, IDC_MAP_UPLOAD, IDC_MAP_LINK};

constexpr QV_GuiMessage kFolderUnreadable = 312;
constexpr QV_GuiMessage kCancelWait = 313;
constexpr QV_GuiMessage kAddMapping = 314;
constexpr QV_GuiMessage kRemoveMapping = 315;
constexpr QV_GuiMessage kNoMap = 316;
constexpr QV_GuiMessage kNoZones = 317;
constexpr QV_GuiMessage kAlreadyMapped = 319;
constexpr const char *kUploadFilter = "JPG Files (*.jpg)|*.jpg|All Files (*.*)|*.*||";

// The name an upload stores the map under: the base name without quotes and line ends.
CString upload_name(const char *path) {
    // A path without a separator is taken whole; "plans/floor.jpg" gives "floor.jpg". OnUpload
    // needs this name to find the new map in the list.
    const char *slash = qv_path_last_separator(path);
    CString name(slash != nullptr ? slash + 1 : path);
    name.Remove('"');
    name.Remove('\r');
    name.Remove('\n');
    return name;
}

// A map picture's name: ".jpg" or ".bmp" in any case.
bool is_map_file(const char *name) {
    // The extension is compared without its dot, and a name that has none is refused. "A.JPG"
    // passes, "a.jpeg" does not.
    const char *extension = qv_path_extension(name);
    return extension != nullptr && (CString(extension).CompareNoCase("jpg") == 0 || CString(extension).CompareNoCase("bmp") == 0);
}

}  // namespace

// The wait worker: it waits and posts, touching no window.
unsigned CZoneMapDialog::RunMapWait(void *argument) {
    // The panel keeps ownership of the MapWait; the worker only reads it, so it must outlive the
    // thread.
    const MapWait *wait = static_cast<const MapWait *>(argument);
    // Without an application there is nothing to wait for, and the end message goes out at once.
    // The panel then leaves its waiting state by the usual path.
    if (wait->app != nullptr) wait->app->WaitForMapDownload();
    // Dropped when the panel is gone by then.
    UiPostMessage(wait->panel, WM_END_MAP_WAIT, 0, 0, [](UINT, WPARAM, LPARAM) {});
    return 0;
}

CZoneMapDialog::CZoneMapDialog(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_ZONE_MAP, context, owner), m_pOwner(owner) {
    MapControl(CBN_SELCHANGE, IDC_MAP_LIST, &CZoneMapDialog::OnSelchangeMap);
    MapClicked(IDC_MAP_LINK, &CZoneMapDialog::OnLink);
    MapClicked(IDC_MAP_UPLOAD, &CZoneMapDialog::OnUpload);
    MapClicked(IDC_MAP_WAIT, &CZoneMapDialog::OnCancelWait);
    MapClicked(IDC_MAP_ZOOM_IN, &CZoneMapDialog::OnZoomInButton);
    MapClicked(IDC_MAP_ZOOM_OUT, &CZoneMapDialog::OnZoomOutButton);
    MapMessage(WM_DISPLAY_ZOOMED, &CZoneMapDialog::OnDisplayZoomed);
    MapMessage(WM_DISPLAY_SCROLLED, &CZoneMapDialog::OnDisplayScrolled);
    MapMessage(WM_END_MAP_WAIT, &CZoneMapDialog::OnEndMapWait);
}

// Covers a panel destroyed without OnDestroy having run. After OnDestroy m_pWait is already null
// and the call does nothing.
CZoneMapDialog::~CZoneMapDialog() { StopMapWait(); }

BOOL CZoneMapDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_buttonLink.SubclassDlgItem(IDC_MAP_LINK, this);
    m_display.SubclassDlgItem(IDC_MAP_DISPLAY, this);
    m_comboMaps.SubclassDlgItem(IDC_MAP_LIST, this);
    m_barVertical.SubclassDlgItem(IDC_MAP_VSCROLL, this);
    m_barHorizontal.SubclassDlgItem(IDC_MAP_HSCROLL, this);
    // The display and both scroll bars must be attached to their controls before this point, since
    // InitDisplay and UpdateScrollBars work on them.
    m_display.InitDisplay();
    m_display.SetOwner(m_pOwner);
    if (auto *zoomIn = static_cast<CButton *>(GetDlgItem(IDC_MAP_ZOOM_IN))) zoomIn->SetIcon(qv_scene_load_icon(225));
    if (auto *zoomOut = static_cast<CButton *>(GetDlgItem(IDC_MAP_ZOOM_OUT))) zoomOut->SetIcon(qv_scene_load_icon(226));
    UpdateScrollBars();
    // The panel starts disabled; DoReleasePage or the end of a download wait enables it.
    EnablePanel(false);
    return TRUE;
}

void CZoneMapDialog::OnDestroy() {
    // Done while the window still exists, because the worker holds its handle and posts to it.
    StopMapWait();
    CAppPageDlg::OnDestroy();
}

// The one test for whether the link button may be used: there is an owner, it is not locked, and
// no download wait is on.
bool CZoneMapDialog::PageEnabled() const { return m_pOwner != nullptr && !m_pOwner->IsLocked() && !m_bWaiting; }

void CZoneMapDialog::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CZoneMapDialog::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    // A panel waiting for the downloads stays disabled until the wait ends.
    EnablePanel(!m_bWaiting);
}

void CZoneMapDialog::RedrawPanel() {
    if (IsWindow()) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void CZoneMapDialog::EnablePanel(bool enable) {
    if (!IsWindow()) return;
    for (UINT id : kPanelControls)
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
    // The loop has given every control the same state, but two depend on more than that: the link
    // button needs a selected map, and zoom out needs a zoomed picture. Both are set again here,
    // so these calls must follow the loop.
    RefreshLink(enable);
    EnableZoomOut();
}

void CZoneMapDialog::EnableZoomOut() {
    if (CWnd *zoomOut = GetDlgItem(IDC_MAP_ZOOM_OUT)) zoomOut->EnableWindow(m_display.IsZoomed());
}

void CZoneMapDialog::RefreshLink(bool enable) {
    if (!IsWindow()) return;
    // A filled list without a selection gets its first entry. SetCurSel sends no CBN_SELCHANGE,
    // hence the direct call of OnSelchangeMap. That calls RefreshLink again, but the nested call
    // finds a selection and goes no deeper.
    if (m_comboMaps.GetCount() > 0 && m_comboMaps.GetCurSel() < 0) {
        m_comboMaps.SetCurSel(0);
        OnSelchangeMap();
    }
    // Never enabled on a locked page or while the panel waits, whoever asks.
    m_buttonLink.EnableWindow(m_comboMaps.GetCurSel() >= 0 && enable && PageEnabled());
    UpdateLinkButton();
}

void CZoneMapDialog::UpdateLinkButton() {
    if (!IsWindow()) return;
    const CString map = GetSelectedMapName();
    CZone *shape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
    // The text depends on the map first and the zone second, but a missing zone has the last word:
    // the block at the end replaces whatever was set here and disables the button.
    if (map.IsEmpty()) {
        m_buttonLink.SetWindowText(qv_get_gui_message(kNoMap, 0));
    } else if (shape != nullptr) {
        // The zone counts as linked only to the map selected now, compared with case. A zone
        // linked to "a.jpg" while "b.jpg" is selected gets the kAddMapping text, and OnLink then
        // asks before moving the link.
        const bool linked = shape->GetMapPointCount() > 0 && std::strcmp(shape->GetMapName(), map) == 0;
        m_buttonLink.SetWindowText(
            qv_app_message_index(linked ? kRemoveMapping : kAddMapping, {qv_arg_text("zoneName", shape->GetLabel())}));
    }
    if (shape == nullptr) {
        m_buttonLink.EnableWindow(FALSE);
        m_buttonLink.SetWindowText(qv_get_gui_message(kNoZones, 0));
    }
}

CZone *CZoneMapDialog::ShowSelectedZoneMap() {
    if (!IsWindow()) return nullptr;
    // The zoom is reset even when no zone is selected. The shape is returned whether or not its
    // map was found in the list.
    m_display.ResetZoom();
    CZone *shape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
    if (shape != nullptr) {
        SelectMapByName(shape->GetMapName());
        RedrawPanel();
    }
    return shape;
}

void CZoneMapDialog::SelectMapByName(const char *name) {
    if (!IsWindow() || name == nullptr) return;
    const int count = m_comboMaps.GetCount();
    const int selected = m_comboMaps.GetCurSel();
    // The exact entry first; else the first entry equal without case that is not selected.
    int found = -1;
    // Set when the exact entry is the one already selected, so there is nothing to switch to. With
    // "A.jpg" selected, "a.jpg" next to it and "A.jpg" asked for, the second loop would otherwise
    // move the selection to "a.jpg".
    bool exactSelected = false;
    for (int i = 0; i < count && found < 0; ++i) {
        CString entry;
        m_comboMaps.GetLBText(i, entry);
        if (std::strcmp(entry, name) != 0) continue;
        if (i == selected)
            exactSelected = true;
        else
            found = i;
    }
    for (int i = 0; i < count && found < 0 && !exactSelected; ++i) {
        CString entry;
        m_comboMaps.GetLBText(i, entry);
        if (i != selected && entry.CompareNoCase(name) == 0) found = i;
    }
    if (found >= 0) {
        m_comboMaps.SetCurSel(found);
        CString entry;
        m_comboMaps.GetLBText(found, entry);
        // The path comes from the entry, never from the name asked for.
        m_display.LoadMapImage(GetMapPath(entry));
        UpdateScrollBars();
        // The button follows the map now selected.
        UpdateLinkButton();
        return;
    }
    // Reached when the map is already selected or is not in the list. A present selection stays as
    // it is and its picture is not loaded again; only a list with no selection falls back to its
    // first entry.
    if (count > 0 && m_comboMaps.GetCurSel() < 0) {
        m_comboMaps.SetCurSel(0);
        OnSelchangeMap();
    }
    m_buttonLink.EnableWindow(m_comboMaps.GetCurSel() >= 0 && PageEnabled());
    UpdateLinkButton();
}

CString CZoneMapDialog::GetSelectedMapName() const {
    CString name;
    // Gives an empty name before the list is attached or while nothing is selected.
    // UpdateLinkButton and LinkZoneToMap take the empty name to mean "no map".
    const int selected = m_comboMaps.GetSafeHwnd() != nullptr ? m_comboMaps.GetCurSel() : -1;
    if (selected >= 0) m_comboMaps.GetLBText(selected, name);
    return name;
}

CString CZoneMapDialog::GetMapPath(const char *name) const {
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    if (m_pOwner == nullptr || app == nullptr || name == nullptr) return CString();
    char path[QV_FULL_PATH_SIZE];
    // A path that does not fit the buffer, or any other failed join, gives an empty path instead
    // of a shortened one.
    if (qv_path_join(path, sizeof path, app->m_strMapFolder, name) != QV_OK) return CString();
    return CString(path);
}

void CZoneMapDialog::RepaintDisplay() {
    if (m_display.GetSafeHwnd() != nullptr) m_display.Refresh();
}

void CZoneMapDialog::FillMapList() {
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    if (!IsWindow() || m_pOwner == nullptr || app == nullptr) return;
    const CString folder = app->m_strMapFolder;
    std::vector<CString> names;
    QV_FileInfo info{};
    // A folder not made yet (nothing downloaded) holds no map.
    const int missing = qv_file_get_info(folder, &info);
    if (missing != ENOENT) {
        QV_DirWalk *walk = nullptr;
        QV_DirEntry entry{};
        QV_Status status = QV_OK;
        // The walk ends in two ways: a status other than QV_OK is a failure, a null walk with
        // QV_OK is the normal end. The status is therefore tested again after the close.
        while ((status = qv_dir_next(&walk, nullptr, folder, &entry)) == QV_OK && walk != nullptr)
            if (is_map_file(entry.name)) names.emplace_back(entry.name);
        qv_dir_close(&walk);
        if (status != QV_OK || folder.IsEmpty()) {
            AfxMessageBox(qv_app_message_index(kFolderUnreadable, {qv_arg_text("mapFileDir", folder)}), MB_ICONEXCLAMATION);
            return;
        }
    }
    // The old entries go only after the folder was read completely, so a failed read leaves the
    // list as it was. ResetContent also drops the selection, which callers restore through
    // SelectMapByName or RefreshLink.
    m_comboMaps.ResetContent();
    for (const CString &name : names) m_comboMaps.AddString(name);
}

void CZoneMapDialog::OnSelchangeMap() {
    const CString name = GetSelectedMapName();
    // Also called directly after SetCurSel, not just for the user's choice. The new picture starts
    // unzoomed, and the scroll bars are set after loading because their ranges come from the
    // display size.
    m_display.ResetZoom();
    m_display.LoadMapImage(GetMapPath(name));
    UpdateScrollBars();
    RefreshLink(PageEnabled());
    RedrawPanel();
}

// ---- links ----

void CZoneMapDialog::LinkZoneToMap(CZone *shape) {
    const CString map = GetSelectedMapName();
    // Without a loaded picture there is no scale or size to lay the figure out with, so the zone
    // is left unchanged.
    if (shape == nullptr || map.IsEmpty() || !m_display.HasMap()) return;
    CRect client;
    m_display.GetClientRect(&client);
    // The layout takes the client size, zoom, scroll and map scale as they are at this moment. The
    // owner is told last, when both the figure and the map name are set.
    shape->LayoutMapShape(client.Size(), m_display.GetZoomX(), m_display.GetZoomY(), m_display.GetScroll(),
                          m_display.GetMapScaleX(), m_display.GetMapScaleY(), m_display.GetMapSize());
    shape->SetMapName(map);
    UpdateMapLinkage(shape);
}

void CZoneMapDialog::UnlinkZoneFromMap(CZone *shape) {
    if (shape == nullptr) return;
    shape->ClearMapShape();
    UpdateMapLinkage(shape);
}

void CZoneMapDialog::UpdateMapLinkage(CZone *shape) {
    if (m_pOwner != nullptr) m_pOwner->UpdateMapLinkage(shape);
}

void CZoneMapDialog::OnLink() {
    CZone *shape = m_pOwner != nullptr ? m_pOwner->GetSelectedZoneShape() : nullptr;
    if (shape == nullptr) return;
    const CString map = GetSelectedMapName();
    // Any map points mean the zone is linked to some map. If that is another map than the selected
    // one, the user confirms the move; if it is the same one, the button removes the link; with no
    // points it adds one.
    const bool linked = shape->GetMapPointCount() > 0;
    if (linked && std::strcmp(shape->GetMapName(), map) != 0) {
        // Both arguments bear the name "zoneName" but hold map names: first the map linked now,
        // then the one selected.
        const CString question = qv_app_message_index(
            kAlreadyMapped, {qv_arg_text("zoneName", shape->GetMapName()), qv_arg_text("zoneName", map)});
        if (AfxMessageBox(question, MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
            UnlinkZoneFromMap(shape);
            LinkZoneToMap(shape);
        }
    } else if (linked) {
        UnlinkZoneFromMap(shape);
    } else {
        LinkZoneToMap(shape);
    }
    m_display.Refresh();
    UpdateLinkButton();
}

void CZoneMapDialog::OnUpload() {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kUploadFilter, this);
    if (dialog.DoModal() != IDOK || m_pOwner == nullptr) return;
    const CString path = dialog.GetPathName();
    m_pOwner->UploadMap(path);
    // Whatever the upload's result: the list again, and the map under the name the upload stores.
    FillMapList();
    // FillMapList has just cleared the selection, so if the stored name is not in the list, the
    // first map gets selected instead.
    SelectMapByName(upload_name(path));
    RedrawPanel();
    RefreshLink(PageEnabled());
}

// ---- zoom and scroll ----

void CZoneMapDialog::ZoomIn() {
    m_display.ZoomIn(1);
    RedrawPanel();
}

void CZoneMapDialog::ZoomOut() {
    m_display.ZoomOut(1);
    RedrawPanel();
}

void CZoneMapDialog::OnZoomInButton() { ZoomIn(); }

void CZoneMapDialog::OnZoomOutButton() { ZoomOut(); }

BOOL CZoneMapDialog::OnMouseWheel(UINT flags, short delta, CPoint point) {
    (void)flags, (void)point;
    // Each wheel message is one zoom step, however large its delta. Returning TRUE marks the
    // message as handled.
    if (delta < 0)
        ZoomOut();
    else
        ZoomIn();
    return TRUE;
}

void CZoneMapDialog::UpdateScrollBars() {
    if (m_barHorizontal.GetSafeHwnd() == nullptr || m_barVertical.GetSafeHwnd() == nullptr) return;
    const CSize display = m_display.GetDisplaySize();
    const auto page = [](int size, float zoom, float fill) {
        // The page is the visible part of the range plus 1, because Windows lets a bar reach nMax
        // - nPage + 1. For size 1000, zoom 2 and fill 1 the page is 501, so the last position is
        // 1000 - 501 + 1 = 500. At zoom 1 the page is 1001 and covers the whole range, which
        // disables the bar. The lower limit 0 keeps a negative result from becoming a huge UINT.
        return static_cast<UINT>(std::max(0, qv_scene::truncate(size / static_cast<double>(zoom) * fill + 1)));
    };
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, display.cx,
                    page(display.cx, m_display.GetZoomX(), m_display.GetFillFactorX()), 0, 0};
    m_barHorizontal.SetScrollInfo(&info);
    info.nMax = display.cy;
    info.nPage = page(display.cy, m_display.GetZoomY(), m_display.GetFillFactorY());
    m_barVertical.SetScrollInfo(&info);
    // No position is passed to SetScrollInfo, but Windows may move the thumb to fit the new range.
    // The display therefore reads the positions back from the bars.
    ScrollDisplayToBars();
    EnableZoomOut();
}

void CZoneMapDialog::ScrollDisplayToBars() {
    m_display.SetScroll(m_barHorizontal.GetScrollPos(), m_barVertical.GetScrollPos());
    m_display.ClampScroll();
}

LRESULT CZoneMapDialog::OnDisplayZoomed(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    UpdateScrollBars();
    return 0;
}

LRESULT CZoneMapDialog::OnDisplayScrolled(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    // The opposite direction of ScrollDisplayToBars: here the bars follow the display.
    // SetScrollPos sends no scroll message, so the two do not set each other off.
    const CPoint scroll = m_display.GetScroll();
    if (m_barHorizontal.GetSafeHwnd() != nullptr) m_barHorizontal.SetScrollPos(scroll.x);
    if (m_barVertical.GetSafeHwnd() != nullptr) m_barVertical.SetScrollPos(scroll.y);
    return 0;
}

void CZoneMapDialog::OnHScroll(UINT code, UINT pos, CWnd *bar) {
    if (bar != nullptr && bar->GetDlgCtrlID() == static_cast<int>(IDC_MAP_HSCROLL)) ScrollRequest(&m_barHorizontal, code, pos);
}

void CZoneMapDialog::OnVScroll(UINT code, UINT pos, CWnd *bar) {
    if (bar != nullptr && bar->GetDlgCtrlID() == static_cast<int>(IDC_MAP_VSCROLL)) ScrollRequest(&m_barVertical, code, pos);
}

void CZoneMapDialog::ScrollRequest(CScrollBar *bar, UINT code, UINT pos) {
    int next = 0;
    if (!qv_scene::scroll_request_position(bar, code, pos, m_display.GetZoomX(), &next)) return;
    // The bar moves first, since ScrollDisplayToBars reads both bars; the axis that was not
    // touched keeps its position.
    bar->SetScrollPos(next);
    ScrollDisplayToBars();
}

// ---- showing and the download wait ----

void CZoneMapDialog::OnShowWindow(BOOL show, UINT status) {
    CAppPageDlg::OnShowWindow(show, status);
    if (!show) return;
    // Comes before the rest so that PageEnabled is already false while the list fills and the link
    // button stays disabled. If the wait could not start, EndMapWait has already cleared the flag
    // and the panel is usable.
    StartMapWait();
    // Filled here, while the wait runs, and not again when it ends.
    FillMapList();
    ShowSelectedZoneMap();
    RefreshLink(PageEnabled());
}

void CZoneMapDialog::StartMapWait() {
    EnablePanel(false);
    for (UINT id : kWaitHidden)
        if (CWnd *control = GetDlgItem(id)) control->ShowWindow(SW_HIDE);
    if (CWnd *wait = GetDlgItem(IDC_MAP_WAIT)) wait->ShowWindow(SW_SHOW);
    // Set even when a waiter already runs: the end message of that waiter clears it.
    m_bWaiting = true;
    // One waiter at most: a showing while one waits starts nothing.
    if (m_pWait != nullptr) return;
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    auto wait = std::unique_ptr<MapWait>(new (std::nothrow) MapWait{});
    // Running out of memory or failing to start the thread only means that the panel does not
    // wait; EndMapWait shows its controls again.
    if (wait == nullptr || qv_thread_init(&wait->thread, "mapWait") != QV_OK) {
        EndMapWait();
        return;
    }
    wait->app = m_pOwner != nullptr ? app : nullptr;
    // The handle is taken here on the GUI thread, so the worker needs no access to the dialog
    // object.
    wait->panel = GetSafeHwnd();
    // Reset here, before the wait starts: a worker's own reset could undo a cancel made meanwhile.
    if (wait->app != nullptr) wait->app->m_hMapCancelEvent.ResetEvent();
    if (qv_thread_create(&wait->thread, wait.get(), RunMapWait) != QV_OK) {
        qv_thread_finish(&wait->thread);
        EndMapWait();
        return;
    }
    // Moving the unique_ptr leaves the MapWait at its address, so the worker's pointer stays
    // valid. Even if the worker has already finished, its posted message is handled only after
    // this function has returned, when m_pWait is set.
    m_pWait = std::move(wait);
    ++m_nWaitsStarted;
}

LRESULT CZoneMapDialog::OnEndMapWait(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    // The thread is finished before its MapWait is freed, because the worker reads from it.
    // m_pWait may be null here if StopMapWait has already cleaned up.
    if (m_pWait != nullptr) {
        qv_thread_finish(&m_pWait->thread);
        m_pWait.reset();
    }
    EndMapWait();
    return 0;
}

void CZoneMapDialog::EndMapWait() {
    // Cleared before EnablePanel, since PageEnabled tests it. A page locked in the meantime stays
    // disabled.
    m_bWaiting = false;
    if (!IsWindow()) return;
    if (CWnd *wait = GetDlgItem(IDC_MAP_WAIT)) wait->ShowWindow(SW_HIDE);
    for (UINT id : kWaitHidden)
        if (CWnd *control = GetDlgItem(id)) control->ShowWindow(SW_SHOW);
    EnablePanel(PageEnabled());
}

void CZoneMapDialog::StopMapWait() {
    if (m_pWait == nullptr) return;
    // The cancel goes out before the thread is finished, so that closing the panel need not sit
    // through the remaining downloads.
    if (m_pWait->app != nullptr) m_pWait->app->m_hMapCancelEvent.SetEvent();
    qv_thread_finish(&m_pWait->thread);
    m_pWait.reset();
}

void CZoneMapDialog::OnCancelWait() {
    CKelvaraApp *app = m_pContext != nullptr ? m_pContext->App() : nullptr;
    // This only signals the cancel; the panel keeps waiting until the worker's end message
    // arrives. If the wait ended while the question was open, the event stays set with no waiter,
    // and StartMapWait resets it before the next one.
    if (AfxMessageBox(qv_get_gui_message(kCancelWait, 0), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK && app != nullptr)
        app->m_hMapCancelEvent.SetEvent();
}
