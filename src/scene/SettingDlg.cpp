// The scene setup page: its layout, its panels, the camera switch, the tabs, the lower frame, the send
// flow, the tamper event, the picture cache and the tamper stream's pictures and measures.
#include "scene/SettingDlg.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/AppInternal.h"
#include "app/KelvaraDlg.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/UtfHelper.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/EventBase.h"
#include "domain/ImageFunc.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVRuntimeInfo.h"
#include "scene/ChanPerfDlg.h"
#include "scene/GuiZoneType.h"
#include "scene/SceneInternal.h"
#include "scene/SceneObjectDialog.h"
#include "scene/ScenePanels.h"
#include "scene/SettingEventsDlg.h"
#include "scene/TamperDlg.h"
#include "scene/TamperEditDlg.h"
#include "scene/ZoneDialog.h"
#include "scene/ZoneDisplay.h"
#include "scene/ZoneMapDialog.h"
#include "scene/ZoneShapes.h"

namespace {

// Catalogue messages of the page.
constexpr QV_GuiMessage kSupport = 112;
// The next message, 287, is the frame's title in map mode: ShowMapPanel adds 1 to this code, so
// the two must stay adjacent.
constexpr QV_GuiMessage kEventDefinitions = 286;
constexpr QV_GuiMessage kPerformanceTab = 284;
constexpr QV_GuiMessage kTamperTab = 495;
constexpr QV_GuiMessage kTamperProperties = 496;

// Layout of dialog 137 (pixels): the camera row, the tab control with the picture panels, the new-image
// button below it, and on the right the lower frame with the send and Next buttons.
constexpr UiDlgItem kSceneItems[] = {
    {IDC_SETTING_CAMERA, UI_COMBO, nullptr, nullptr, 8, 8, 1, 1, WS_TABSTOP, 0, 220, 26},
    {IDC_SETTING_REFRESH, UI_BUTTON, "Actualiser les caméras", nullptr, 6, 236, 1, 1, 0, 0, 150, 30},
    {IDC_SETTING_NEXT_CAMERA, UI_BUTTON, nullptr, nullptr, 2, 394, 1, 1, BS_ICON, 0, 40, 40},
    {IDC_SETTING_STATUS, UI_STATIC, nullptr, nullptr, 12, 440, 1, 1, SS_CENTER, 0, 22, 22},
    {IDC_SETTING_NOTHING, UI_BUTTON, nullptr, nullptr, 8, 470, 1, 1, UI_HIDDEN, 0, 24, 24},
    {IDC_SETTING_TAB, UI_TAB, nullptr, nullptr, 44, 5, 1, 1, 0, 0, 360, 420},
    {IDC_SETTING_NEW_IMAGE, UI_BUTTON, "Nouvelle image", nullptr, 508, 5, 1, 1, 0, 0, 150, 30},
    {IDC_SETTING_FRAME, UI_GROUP, nullptr, nullptr, 44, 375, 1, 1, 0, 0, 470, 380},
    {IDC_SETTING_SEND, UI_BUTTON, "Envoyer au serveur", nullptr, 432, 375, 1, 1, 0, 0, 170, 30},
    {IDC_SETTING_NEXT, UI_BUTTON, "Suivant >>", nullptr, 432, 555, 1, 1, 0, 0, 120, 30},
};
static_assert(UiIdsUnique(kSceneItems));
const UiDialogTemplate kSceneTemplate = [] {
    UiDialogTemplate t = UiTemplate(IDD_SETTING_DIALOG, nullptr, kSceneItems);
    t.absolute = true;
    return t;
}();
const UiTemplateRegistration kSceneRegistration(&kSceneTemplate);

// The lock list, in its order.
constexpr UINT kLockList[] = {IDC_SETTING_SEND, IDC_SETTING_NEXT, IDC_SETTING_NEW_IMAGE, IDC_SETTING_FRAME};
// The panels the page's lock passes on to (the tamper detail panel has its own rule).
constexpr int kLockedPanels[] = {QV_PANEL_ZONES,  QV_PANEL_SCENE_OBJECTS, QV_PANEL_PERFORMANCE,
                                 QV_PANEL_TAMPER, QV_PANEL_EVENTS,        QV_PANEL_MAP};
// The window size the right-hand controls and the new-image button are laid out for.
constexpr int kBaseWidth = 300;
// InitScreen moves controls only by what the window exceeds these base sizes; a smaller window
// leaves them at their first places.
constexpr int kBaseHeight = 280;

bool valid_camera(int index) { return index >= 0 && index < QV_SETTING_MAX_CAMERAS; }

// A missing panel is passed over, so callers can hand in the result of a lookup unchecked.
void set_lock(CAppPageDlg *panel, bool lock) {
    if (panel == nullptr) return;
    if (lock)
        panel->LockPage();
    else
        panel->ReleasePage();
}

// A control's rectangle in its parent's client coordinates.
CRect rect_in_parent(CWnd *control) {
    CRect rect;
    control->GetWindowRect(&rect);
    // MoveWindow takes a child's place in its parent's client area, while GetWindowRect gives
    // screen coordinates.
    if (CWnd *parent = control->GetParent()) parent->ScreenToClient(&rect);
    return rect;
}

// The heap copy of a picture, or false.
bool copy_picture(const QV_Image *source, QV_Image *copy) {
    // After false there is nothing for the caller to finish; after true the copy is the caller's
    // to finish.
    if (qv_image_init_real(copy, nullptr, 0, nullptr, 1) != QV_OK) return false;
    if (qv_image_copy(copy, source) != QV_OK) {
        qv_image_finish(copy);
        return false;
    }
    return true;
}

}  // namespace

// ---- life ----

CSettingDlg::CSettingDlg(CAppPageContext *context, CWnd *parent) : CAppPageDlg(IDD_SETTING_DIALOG, context, parent) {
    qv_mutex_create(&m_imageLock);
    // -1 means that no zone is remembered for the camera.
    for (int &zone : m_nCurrentZone) zone = -1;
    MapCommand(ID_IMAGE_UPDATE_COMPLETE, &CSettingDlg::OnImageUpdateComplete);
    MapCommand(ID_SHOW_VIDEO_SETUP, &CSettingDlg::OnShowVideoSetup);
    MapCommand(ID_HIDE_VIDEO_SETUP, &CSettingDlg::OnHideVideoSetup);
    MapCommand(ID_SHOW_TAMPER_TAB, &CSettingDlg::OnShowTamperTab);
    MapCommand(ID_HIDE_TAMPER_TAB, &CSettingDlg::OnHideTamperTab);
    MapCommand(ID_SHOW_PERFORMANCE_TAB, &CSettingDlg::OnShowPerformanceTab);
    MapCommand(ID_HIDE_PERFORMANCE_TAB, &CSettingDlg::OnHidePerformanceTab);
    MapCommand(ID_DISABLE_PAGE, &CSettingDlg::OnDisablePage);
    // The picture stores post this command after filling slots, so the new layout runs from the
    // message queue and not inside the store call.
    MapCommand(ID_RELAYOUT_IMAGES, &CSettingDlg::OnRelayoutImages);
    MapCommand(ID_STOP_PROCESSING, &CSettingDlg::OnStopProcessing);
    MapCommand(ID_PAUSE_PROCESSING, &CSettingDlg::OnPauseProcessing);
    MapClicked(IDC_SETTING_SEND, &CSettingDlg::OnSendToServer);
    MapClicked(IDC_SETTING_NEXT_CAMERA, &CSettingDlg::OnNextCamera);
    MapClicked(IDC_SETTING_NEXT, &CSettingDlg::OnNext);
    MapClicked(IDC_SETTING_NEW_IMAGE, &CSettingDlg::OnNewImage);
    MapClicked(IDC_SETTING_REFRESH, &CSettingDlg::OnRefreshCameras);
    MapClicked(IDC_SETTING_NOTHING, &CSettingDlg::OnNothing);
    MapControl(CBN_SELCHANGE, IDC_SETTING_CAMERA, &CSettingDlg::OnSelchangeCamera);
    MapNotify(TCN_SELCHANGE, IDC_SETTING_TAB, &CSettingDlg::OnSelchangeTab);
    MapMessage(WM_ZOOM_IN_REQUEST, &CSettingDlg::OnZoomInRequest);
    MapMessage(WM_ZOOM_OUT_REQUEST, &CSettingDlg::OnZoomOutRequest);
    MapMessage(WM_TAMPER_IMAGE_READY, &CSettingDlg::OnTamperImageReady);
    MapMessage(WM_TAMPER_MEASURE_READY, &CSettingDlg::OnTamperMeasureReady);
}

// The order matters: the background release is waited for first, and the image lock goes last
// because the pictures are freed under it.
CSettingDlg::~CSettingDlg() {
    m_pictureRelease.Wait();
    {
        QV_MutexGuard guard(&m_imageLock);
        for (QV_Image *&picture : m_pImages) {
            CPictureRelease::Free(picture);
            picture = nullptr;
        }
    }
    // OnDestroy does this too; the call here covers a page that is deleted without having passed
    // through it.
    m_panels.DestroyAll();
    DropPendingTamper();
    qv_mutex_finish(&m_imageLock);
}

// Has an effect only before OnInitDialog, where CreatePanels looks the makers up. An empty
// function falls back to the row's own maker, and the page owns what the maker returns.
void CSettingDlg::SetPanelMake(int kind, PanelMake make) { m_panelMakes[kind] = std::move(make); }

// The panel getters look the panel up at each call, and the callers test the result for null. A
// new caller must do the same.
CZoneDialog *CSettingDlg::GetZoneDialog() const { return m_panels.Get<CZoneDialog>(); }
CSettingEventsDlg *CSettingDlg::GetEventsDialog() const { return m_panels.Get<CSettingEventsDlg>(); }
CSceneObjectDialog *CSettingDlg::GetSceneObjectDialog() const { return m_panels.Get<CSceneObjectDialog>(); }
CChanPerfDlg *CSettingDlg::GetPerformanceDialog() const { return m_panels.Get<CChanPerfDlg>(); }
CZoneMapDialog *CSettingDlg::GetMapDialog() const { return m_panels.Get<CZoneMapDialog>(); }
CTamperDlg *CSettingDlg::GetTamperDialog() const { return m_panels.Get<CTamperDlg>(); }
CTamperEditDlg *CSettingDlg::GetTamperEditDialog() const { return m_panels.Get<CTamperEditDlg>(); }

BOOL CSettingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_comboCamera.SubclassDlgItem(IDC_SETTING_CAMERA, this);
    m_tabCtrl.SubclassDlgItem(IDC_SETTING_TAB, this);
    // Both controls must be subclassed by now: CreatePanels inserts tabs into m_tabCtrl and makes
    // it the parent of the tab panels.
    if (!CreatePanels()) return FALSE;
    // Negative means not measured yet; the first RelayoutImages takes the display size it finds as
    // the minimum.
    m_nMinImageWidth = m_nMinImageHeight = -1;
    for (UINT id : {IDC_SETTING_NEW_IMAGE, IDC_SETTING_SEND, IDC_SETTING_NEXT})
        if (CWnd *button = GetDlgItem(id)) button->ShowWindow(SW_SHOW);
    UpdateData(FALSE);
    m_tabCtrl.SetCurSel(0);
    m_nCurrentTab = 0;
    for (int slot = 1; slot < QV_SETTING_TAB_SLOTS; ++slot) HideTabSlot(slot);
    ShowTabSlot(0);
    m_bAutoloaded = false;
    // Taken once, before any resize. InitScreen works from these places and not from the current
    // ones, so repeated resizes do not add up.
    for (UINT id : {IDC_SETTING_FRAME, IDC_SETTING_SEND, IDC_SETTING_NEXT, IDC_SETTING_NEW_IMAGE})
        if (CWnd *control = GetDlgItem(id)) m_mapInitialRects[static_cast<int>(id)] = rect_in_parent(control);
    LayoutLowerPanels();
    SetDlgItemText(IDC_SETTING_FRAME, qv_get_gui_message(kEventDefinitions, 0));
    if (CAppPageDlg *events = GetPanel(QV_PANEL_EVENTS)) events->ShowWindow(SW_SHOW);
    if (CAppPageDlg *map = GetPanel(QV_PANEL_MAP)) map->ShowWindow(SW_HIDE);
    // The page starts locked, which also keeps UpdateChannel from writing the panels' initial
    // values into a channel.
    LockSettings(true);
    return TRUE;
}

// Makes the panels in row order. A panel belongs to the local pointer until m_panels takes it
// over, so each early way out frees it.
bool CSettingDlg::CreatePanels() {
    for (const CScenePanelRow &row : qv_scene_panel_table()) {
        // Captions are appended in row order, so the first two tabs get indices 0 and 1, the same
        // as the slots their rows name.
        if (row.tabCaption != nullptr) m_tabCtrl.InsertItem(m_tabCtrl.GetItemCount(), qv_app_message(row.tabCaption));
        auto replaced = m_panelMakes.find(row.kind);
        std::unique_ptr<CAppPageDlg> panel;
        if (replaced != m_panelMakes.end() && replaced->second)
            panel.reset(replaced->second(m_pContext, this));
        else if (row.make != nullptr)
            panel.reset(row.make(m_pContext, this));
        CWnd *parent = row.inTabControl ? static_cast<CWnd *>(&m_tabCtrl) : this;
        // A page without one of its panels is not usable: the failure is logged, shown in a box
        // and ends the program. The false is for a runtime exit that returns.
        if (panel == nullptr || !panel->Create(row.dialogId, parent)) {
            qv_log(QV_LOG_FATAL, "Scene setup panel %d (dialog %u) could not be made", row.kind, row.dialogId);
            CString text;
            text.Format("%s%s", qv_get_gui_common_message(row.failureMessage, 0), qv_get_gui_message(kSupport, 0));
            AfxMessageBox(text, MB_OK | MB_ICONERROR);
            qv_runtime_exit(1);
            return false;
        }
        panel->ShowWindow(SW_HIDE);
        // Taken before the move below, which leaves the owning pointer empty.
        CAppPageDlg *made = panel.get();
        if (!m_panels.Add(row.kind, std::move(panel), row.destroyRank)) continue;
        // The tamper and performance rows name no slot here. Their slots are filled when their
        // tabs are shown, and a null slot is how those handlers know that the tab is absent.
        if (row.tabSlot >= 0 && row.tabSlot < QV_SETTING_TAB_SLOTS) m_pTabSlots[row.tabSlot] = made;
    }
    return true;
}

void CSettingDlg::OnDestroy() {
    // The panels go while the page's window still exists, in the rows' destroy order.
    m_panels.DestroyAll();
    // The slots only point at panels that m_panels owned, so they must be cleared once those are
    // destroyed.
    for (CAppPageDlg *&slot : m_pTabSlots) slot = nullptr;
    CAppPageDlg::OnDestroy();
}

bool CSettingDlg::DoLoadPage(bool showMessages) {
    (void)showMessages;
    // A load starts from nothing: the cached pictures are dropped, the page is locked and the
    // camera is loaded anew.
    ResetChannelCombo(false);
    return true;
}

// ---- lock ----

void CSettingDlg::LockSettings(bool lock) {
    // Set even without a window, because UpdateChannel consults the lock state before it stores
    // anything.
    m_bLocked = lock;
    if (!IsWindow()) return;
    for (UINT id : kLockList)
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(!lock);
    for (int kind : kLockedPanels) set_lock(GetPanel(kind), lock);
    CTamperDlg *tamper = GetTamperDialog();
    // The detail panel is editable only when the page is unlocked and tamper detection is checked.
    // Without a tamper panel the page's lock alone decides.
    set_lock(GetPanel(QV_PANEL_TAMPER_DETAIL), lock || (tamper != nullptr && !tamper->IsEnableChecked()));
}

// ---- pictures ----

// The lock is handed from the true call to the false one, which the analysis cannot follow.
void CSettingDlg::LockInputImages(bool lock) QV_NO_THREAD_SAFETY_ANALYSIS {
    // Each call with true needs one with false from the same thread. While the lock is held,
    // stores and relayouts on other threads wait.
    if (lock)
        qv_mutex_lock(&m_imageLock);
    else
        qv_mutex_release(&m_imageLock);
}

// The pointers are only collected under the lock and the freeing is left to m_pictureRelease, so
// threads storing pictures are held up briefly.
void CSettingDlg::FreePictures() {
    std::vector<QV_Image *> pictures;
    bool handed = true;
    try {
        // The room is reserved up front so that push_back cannot run out of memory halfway through
        // the slots. If even this fails, the pictures are freed on the spot.
        pictures.reserve(QV_SETTING_MAX_CAMERAS);
    } catch (const std::bad_alloc &) {
        handed = false;
    }
    {
        QV_MutexGuard guard(&m_imageLock);
        for (QV_Image *&picture : m_pImages) {
            if (picture == nullptr) continue;
            if (handed)
                pictures.push_back(picture);
            else
                CPictureRelease::Free(picture);
            picture = nullptr;
        }
    }
    m_pictureRelease.Release(std::move(pictures));
}

// Cuts a grid picture into 1, 4 or 16 equal cells and puts those named in the mask into
// consecutive slots. With 4 cells, mask 11 (binary 1011) and first slot 2, cells 0, 1 and 3 go to
// slots 2, 3 and 4.
void CSettingDlg::StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture) {
    const int perRow = cellCount == 1 ? 1 : cellCount == 4 ? 2 : cellCount == 16 ? 4 : 0;
    if (perRow == 0 || picture == nullptr || picture->data == nullptr || firstSlot >= QV_SETTING_MAX_CAMERAS) return;
    // Starts as the whole picture's size record, so its other fields carry over. A 640 x 480
    // picture of 4 cells gives 320 x 240, with cell 3 at (320, 240).
    QV_ImageSize cell = *qv_image_get_size(picture);
    cell.width = qv_image_get_width(picture) / perRow;
    cell.height = qv_image_get_height(picture) / perRow;
    const QV_ImageColorModel model = qv_image_get_colormodel(picture);
    int stored = 0;
    {
        QV_MutexGuard guard(&m_imageLock);
        int slot = firstSlot;
        for (int i = 0; i < cellCount && slot < QV_SETTING_MAX_CAMERAS; ++i) {
            if ((cellMask & (1 << i)) == 0) continue;
            // A negative first slot uses up masked cells without storing them: from -1, the first
            // one is skipped and the second lands in slot 0.
            if (slot < 0) {
                ++slot;
                continue;
            }
            QV_Image view;
            if (qv_image_init_subimage(&view, &cell, model, picture->data, (i % perRow) * cell.width,
                                       (i / perRow) * cell.height, qv_image_get_size(picture)) != QV_OK) {
                QV_STACK_TRACE();
                break;
            }
            // A reference, so a record allocated below goes straight into the slot. While size and
            // colour model stay the same the record is reused without being set up again.
            QV_Image *&record = m_pImages[slot];
            QV_ImageSize owned;
            qv_image_size_init(&owned, cell.width, cell.height, cell.nchannels);
            QV_Status status = QV_OK;
            if (record == nullptr) {
                record = new (std::nothrow) QV_Image;
                status = record != nullptr ? qv_image_init_real(record, &owned, model, nullptr, 1) : QV_OUT_OF_MEMORY;
            } else if (qv_image_get_width(record) != cell.width || qv_image_get_height(record) != cell.height ||
                       qv_image_get_colormodel(record) != model) {
                status = qv_image_init_real(record, &owned, model, nullptr, 0);
            }
            if (status == QV_OK) status = qv_image_copy(record, &view);
            qv_image_finish(&view);
            // A failure ends the loop, but the cells stored before it remain and still bring about
            // a relayout.
            if (status != QV_OK) {
                QV_STACK_TRACE();
                break;
            }
            ++stored;
            ++slot;
        }
    }
    // One post for the whole grid, made after the lock is released, since the relayout takes the
    // same lock.
    if (stored > 0) PostMessage(WM_COMMAND, ID_RELAYOUT_IMAGES, 0);
}

// On success the caller's picture and the slot's change places. The caller gets the previous
// picture back, or an empty one for a new slot, and still has to finish it.
bool CSettingDlg::StoreInputImage(int slot, QV_Image *picture) {
    if (slot < 0 || slot >= QV_SETTING_MAX_CAMERAS || picture == nullptr || picture->data == nullptr ||
        qv_image_get_width(picture) < 1 || qv_image_get_height(picture) < 1)
        return false;
    {
        QV_MutexGuard guard(&m_imageLock);
        QV_Image *&stored = m_pImages[slot];
        if (stored == nullptr) {
            stored = new (std::nothrow) QV_Image;
            if (stored == nullptr) return false;
            // Set up empty because the swap below hands this record's content to the caller.
            qv_image_init_real(stored, nullptr, 0, nullptr, 1);
        }
        // Only the records are exchanged, no pixels, so the lock is held for a moment whatever the
        // picture's size.
        std::swap(*stored, *picture);
    }
    PostMessage(WM_COMMAND, ID_RELAYOUT_IMAGES, 0);
    return true;
}

// The lock covers just the reading of the pointer. The picture stays the page's: FreePictures may
// free it and a store may change its content after the return.
QV_Image *CSettingDlg::GetImage(int index) const {
    if (!valid_camera(index)) return nullptr;
    QV_MutexGuard guard(&m_imageLock);
    return m_pImages[index];
}

void CSettingDlg::OnRelayoutImages() { RelayoutImages(); }

// Fits the tab control and its panels to the current camera's picture, then hands the picture to
// the displays. The image lock is held throughout, so no store can change the picture while the
// panels take it.
void CSettingDlg::RelayoutImages() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CZoneDialog *zones = GetZoneDialog();
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    {
        QV_MutexGuard guard(&m_imageLock);
        const int camera = m_nCurrentCamera.load();
        QV_Image *picture = valid_camera(camera) ? m_pImages[camera] : nullptr;
        int pictureWidth = picture != nullptr ? qv_image_get_width(picture) : 0;
        int pictureHeight = picture != nullptr ? qv_image_get_height(picture) : 0;
        CSize display;
        // The zone display is the measure; the scene-object display stands in for it only when
        // there is no zone panel.
        if (zones != nullptr)
            display = zones->GetDisplaySize();
        else if (objects != nullptr)
            display = objects->GetDisplaySize();
        else
            return;
        // The size met first, before any picture has enlarged the display, becomes the lower limit
        // for good.
        if (m_nMinImageWidth < 0 || m_nMinImageHeight < 0) {
            m_nMinImageWidth = display.cx;
            m_nMinImageHeight = display.cy;
        }
        pictureWidth = std::max(pictureWidth, m_nMinImageWidth);
        pictureHeight = std::max(pictureHeight, m_nMinImageHeight);
        display.cx = std::max<int>(display.cx, m_nMinImageWidth);
        display.cy = std::max<int>(display.cy, m_nMinImageHeight);
        if (pictureWidth != display.cx || pictureHeight != display.cy) {
            // The change is relative, so the borders around the display keep their widths. From a
            // 320 x 240 display a 640 x 480 picture gives +320 and +240; going back to no picture
            // gives -320 and -240.
            const int dx = pictureWidth - display.cx, dy = pictureHeight - display.cy;
            CWnd *grown[] = {zones, objects, GetPerformanceDialog(), &m_tabCtrl};
            for (CWnd *wnd : grown) {
                if (wnd == nullptr || !wnd->IsWindow()) continue;
                const CRect rect = rect_in_parent(wnd);
                wnd->MoveWindow(rect.left, rect.top, rect.Width() + dx, rect.Height() + dy, FALSE);
            }
        }
        // Without a picture there is nothing to take a size from, so the displays are told the
        // minimum size outright.
        if (picture == nullptr) {
            if (zones != nullptr) zones->SetImageSize(pictureWidth, pictureHeight);
            if (objects != nullptr) objects->SetDisplaySize(pictureWidth, pictureHeight);
        }
        if (zones != nullptr) zones->ShowImage(picture);
        if (objects != nullptr) objects->SetPicture(picture);
        if (CTamperDlg *tamper = GetTamperDialog()) tamper->SetPicture(picture);
    }
    // The grown windows may have been moved over, so the lower panels are placed again, now
    // outside the image lock.
    LayoutLowerPanels();
}

// ---- camera combo ----

void CSettingDlg::ResetChannelCombo(bool keepPictures) {
    if (!UI_CHECK_GUI_THREAD() || !IsWindow()) return;
    // Only a filled list is counted, so a reset that finds no channels does not lose the count the
    // next one compares with.
    if (m_comboCamera.GetCount() > 0) m_nPreviousCount = m_comboCamera.GetCount();
    m_comboCamera.ResetContent();
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (m_pApp == nullptr || config == nullptr) return;
    // Limited to the size of the per-camera arrays, which are indexed by the combo's position.
    const int channels = std::min(qv_config_get_num_channels(config), QV_SETTING_MAX_CAMERAS);
    for (int index = 0; index < channels; ++index) {
        CString name;
        // A channel without a usable id or name still gets an entry, with empty text: the combo's
        // index has to stay equal to the channel's index.
        const int channelId = qv_config_map_index_to_channelId(config, index);
        const char *utf8 = channelId > 0 ? qv_config_get_camera_name(config, channelId) : nullptr;
        qv_utf_make_mbcs(name, utf8 != nullptr ? utf8 : "");
        m_comboCamera.AddString(name);
    }
    // The camera saved by OnSendToServer is taken up again only if the number of channels is
    // unchanged. Index 3 of 8 is restored when 8 come back; with 6 the first camera is chosen.
    if (channels > 0 && (m_nRestoreIndex >= channels || channels != m_nPreviousCount)) m_nRestoreIndex = 0;
    if (m_nRestoreIndex < 0) m_nRestoreIndex = 0;
    m_comboCamera.SetCurSel(m_nRestoreIndex);
    if (!keepPictures) {
        FreePictures();
        LockSettings(true);
    }
    // Does two things for the UpdateChannel below: any selected camera counts as new and is loaded
    // in full, and, with no channel current, the panels' old values are not stored into the
    // configuration.
    m_nCurrentCamera = -1;
    if (CSettingEventsDlg *events = GetEventsDialog()) events->SetCameraIndex(-1);
    UpdateChannel();
    ApplyTamperStreamRule();
}

void CSettingDlg::ResetDlg(bool keepPictures) {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    CSettingEventsDlg *events = GetEventsDialog();
    // Runs over all camera slots, not just the present channels; the id test below leaves out
    // indices without a channel. Only selected channels get people and cars back as their scene
    // type.
    for (int index = 0; index < QV_SETTING_MAX_CAMERAS; ++index) {
        m_nCurrentZone[index] = -1;
        if (events != nullptr) events->SetDefaultEvents(index);
        if (config == nullptr) continue;
        const int channelId = qv_config_map_index_to_channelId(config, index);
        if (channelId > 0 && qv_config_is_channel_selected(config, channelId))
            qv_config_set_scenetype(config, channelId, QV_CONFIG_SCENE_PEOPLE | QV_CONFIG_SCENE_CARS);
    }
    // Comes after the scene types are written, so that the reload shows them.
    ResetChannelCombo(keepPictures);
    if (IsWindow()) UpdateData(FALSE);
}

void CSettingDlg::SetZoneData(int cameraIndex, int largestZoneId) {
    (void)largestZoneId;
    // The camera goes back to its first zone; the new index takes effect when UpdateChannel next
    // loads that camera.
    if (valid_camera(cameraIndex)) m_nCurrentZone[cameraIndex] = 0;
}

int CSettingDlg::GetCurrentZoneIndex(int cameraIndex) const {
    return valid_camera(cameraIndex) ? m_nCurrentZone[cameraIndex] : -1;
}

// Both results are optional. They are reset first, so after false the configuration is null and
// the id -1.
bool CSettingDlg::GetCurrentChannel(_qv_config **config, int *channelId) const {
    if (config != nullptr) *config = nullptr;
    if (channelId != nullptr) *channelId = -1;
    _qv_config *record = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    const int camera = m_nCurrentCamera.load();
    if (record == nullptr || !valid_camera(camera)) return false;
    const int id = qv_config_map_index_to_channelId(record, camera);
    if (id == -1 || !qv_config_channel_exists(record, id)) return false;
    if (config != nullptr) *config = record;
    if (channelId != nullptr) *channelId = id;
    return true;
}

void CSettingDlg::OnSelchangeCamera() {
    UpdateChannel();
    ApplyTamperStreamRule();
}

// While the tamper tab is in front, the stream runs exactly when detection is checked. After a
// camera change the start call directs it to the new channel. With another tab in front nothing is
// done, as OnSelchangeTab has dealt with the stream.
void CSettingDlg::ApplyTamperStreamRule() {
    if (!m_bTamperTab || m_nCurrentTab != m_nTamperTabIndex || m_nTamperTabIndex < 0) return;
    CTamperDlg *tamper = GetTamperDialog();
    if (tamper != nullptr && tamper->IsEnableChecked())
        StartTamperStream();
    else if (m_bTamperStreamRunning)
        StopTamperStream();
}

// Stores what the panels hold into the camera shown so far, then loads the one chosen in the combo
// if it differs, and finally refreshes the status and displays. With an unchanged choice it just
// stores and refreshes.
void CSettingDlg::UpdateChannel() {
    if (!UI_CHECK_GUI_THREAD() || !IsWindow()) return;
    CZoneDialog *zones = GetZoneDialog();
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    CSettingEventsDlg *events = GetEventsDialog();
    CTamperDlg *tamper = GetTamperDialog();
    CTamperEditDlg *tamperEdit = GetTamperEditDialog();
    // 1. The panels' controls to their members.
    if (objects != nullptr) objects->UpdateData(TRUE);
    if (m_bTamperTab) {
        if (tamper != nullptr) tamper->UpdateData(TRUE);
        if (tamperEdit != nullptr) tamperEdit->UpdateData(TRUE);
    }
    UpdateData(TRUE);
    // 2.
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (m_pApp == nullptr || config == nullptr) return;
    int zoneIndex = -1;
    int camera = m_nCurrentCamera.load();
    if (zones != nullptr) {
        // 3. The zone the camera being shown was left on.
        if (valid_camera(camera)) {
            // The zone list still shows the old camera here, so its selection is remembered under
            // the old index. If zones exist but none is validly selected, the first one is.
            const int count = GetNumZones();
            const int selected = zones->GetSelectedZoneIndex();
            if (selected >= 0 && selected < count) {
                m_nCurrentZone[camera] = selected;
            } else if (count > 0) {
                m_nCurrentZone[camera] = 0;
                zones->SelectZoneIndex(0, true);
            }
        }
        // 4. What the panels hold goes into the channel being shown.
        int channelId = -1;
        // While locked, the panels need not hold the user's values for this channel, so nothing is
        // written back.
        if (!IsLocked() && GetCurrentChannel(nullptr, &channelId)) {
            StoreSceneType(false);
            SetCurrentDoorSize(false);
            // If the tamper settings cannot be stored, the switch is called off: the combo returns
            // to the old camera and m_nCurrentCamera is still unchanged.
            if (m_bTamperTab && StoreTamperSettings() != QV_OK) {
                m_comboCamera.SetCurSel(camera);
                return;
            }
        }
        // 5.
        const int selected = m_comboCamera.GetCurSel();
        // No selection takes the other branch even when no camera was shown before, so the panels
        // are brought to their empty state.
        if (selected == camera && selected != -1) {
            zoneIndex = zones->GetSelectedZoneIndex();
        } else {
            // 6. The new camera.
            camera = selected;
            // Set before the panels load, because GetCurrentChannel answers for this index. A
            // tamper picture taken earlier carries the old index and is refused when it arrives.
            m_nCurrentCamera = camera;
            DropPendingTamper();
            if (events != nullptr) {
                events->SetCameraIndex(camera);
                events->LoadPage(false);
            }
            if (objects != nullptr) objects->LoadPage(false);
            // 7.
            if (GetCurrentChannel(nullptr, &channelId)) {
                if (CChanPerfDlg *performance = GetPerformanceDialog()) performance->LoadPage(false);
                zones->SetProduct(qv_config_get_channel_product(config, channelId));
                const int count = qv_config_get_num_zones(config, channelId);
                for (int i = 0; i < count; ++i) {
                    _qv_Zone *zone = qv_config_get_at_zone(config, channelId, i);
                    if (zone == nullptr) continue;
                    zones->AddZoneShape(FindZoneType(qv_zone_get_type(zone)), zone);
                }
                if (valid_camera(camera)) {
                    // Zones may have been deleted since the camera was last shown: a remembered
                    // index 4 with only 3 zones left falls back to 0.
                    if (m_nCurrentZone[camera] >= count) m_nCurrentZone[camera] = 0;
                    zoneIndex = m_nCurrentZone[camera];
                    zones->SelectZoneIndex(zoneIndex, true);
                }
                if (m_bTamperTab) {
                    // The tamper panel loads first, since the detail panel's load depends on its
                    // enable check.
                    if (tamper != nullptr) tamper->LoadPage(false);
                    if (tamperEdit != nullptr)
                        tamperEdit->Load(tamper != nullptr && tamper->IsEnableChecked(),
                                         m_pApp->IsBlurDetectEnabled(channelId), m_pApp->IsBlindDetectEnabled(channelId),
                                         m_pApp->IsSceneChangeDetectEnabled(channelId));
                }
            }
            // 8.
            RelayoutImages();
        }
    } else {
        // Without a zone panel nothing is stored back; a changed selection just loads the event
        // list and the scene objects.
        const int selected = m_comboCamera.GetCurSel();
        if (selected != camera || selected == -1) {
            camera = selected;
            m_nCurrentCamera = camera;
            DropPendingTamper();
            if (events != nullptr) {
                events->SetCameraIndex(camera);
                events->LoadPage(false);
            }
            if (objects != nullptr) objects->LoadPage(false);
        }
    }
    // 9, 10.
    ShowValidity();
    // -1, as after a switch to a camera with no remembered zone, becomes the first zone in there.
    ShowChannelStatus(zoneIndex);
    // 11.
    UpdateData(FALSE);
    if (zones != nullptr) zones->RepaintDisplay();
    if (objects != nullptr) {
        objects->ShowHighSensitivity(m_pApp->IsHighSensitivitySupported());
        objects->RepaintDisplay();
    }
    // Done last, because the map follows the zone that the steps above selected.
    if (CZoneMapDialog *map = GetMapDialog()) {
        map->RefreshLink(true);
        map->ShowSelectedZoneMap();
        map->RepaintDisplay();
    }
}

void CSettingDlg::ShowValidity() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    auto *button = static_cast<CButton *>(GetDlgItem(IDC_SETTING_NEXT_CAMERA));
    if (config == nullptr || button == nullptr) return;
    // Judges the whole configuration, not just the camera shown. Level 3 gives the green icon, 2
    // amber and everything else red.
    const QV_ConfigValidityLevel level = qv_config_validate(config, nullptr, nullptr, QV_FALSE);
    const UINT icon = level == 2 ? IDI_SETTING_AMBER : level == 3 ? IDI_SETTING_GREEN : IDI_SETTING_RED;
    button->SetIcon(qv_scene_load_icon(icon));
}

void CSettingDlg::ShowChannelStatus(int zoneIndex) {
    auto *status = static_cast<CStatic *>(GetDlgItem(IDC_SETTING_STATUS));
    if (status == nullptr) return;
    CZoneDialog *zones = GetZoneDialog();
    status->SetWindowText("");
    // The dialog makes this control as centred text; SetIcon shows an icon only in a static with
    // the icon style.
    status->ModifyStyle(SS_TYPEMASK, SS_ICON | SS_CENTERIMAGE);
    const int camera = m_nCurrentCamera.load();
    // The warning stays unless the camera has an existing channel that is valid.
    UINT icon = IDI_SETTING_WARNING;
    if (!valid_camera(camera)) {
        if (zones != nullptr) zones->ClearZoneList();
    } else {
        _qv_config *config = nullptr;
        int channelId = -1;
        const bool channel = GetCurrentChannel(&config, &channelId);
        if (!channel || qv_config_get_num_zones(config, channelId) == 0) {
            // With no zones the remembered index is dropped as well, so no stale zone is selected
            // when the camera is shown again.
            m_nCurrentZone[camera] = -1;
            if (zones != nullptr) zones->ClearZoneList();
        } else if (zones != nullptr) {
            zones->SelectZoneIndex(zoneIndex < 0 ? 0 : zoneIndex, true);
        }
        if (channel && qv_config_is_channel_valid(config, channelId)) icon = IDI_SETTING_CHECK;
    }
    status->SetIcon(qv_scene_load_icon(icon));
    status->ShowWindow(SW_SHOW);
}

void CSettingDlg::OnNextCamera() {
    _qv_config *config = m_pContext != nullptr ? m_pContext->GetConfig() : nullptr;
    if (config == nullptr) return;
    int message = 0, channelId = 0;
    // Names the first problem and the channel it belongs to. Both are taken before the switch, so
    // the box tells of the state the user clicked on.
    qv_config_validate(config, &message, &channelId, QV_FALSE);
    if (channelId > 0) m_comboCamera.SetCurSel(qv_config_map_channelId_to_index(config, channelId));
    // Setting the combo's selection from code sends no change notification, so the switch has to
    // be called for here.
    UpdateChannel();
    if (channelId <= 0) return;
    CString camera;
    qv_utf_make_mbcs(camera, qv_config_get_camera_name(config, channelId));
    char text[512] = {};
    const QV_MsgArg args[] = {qv_arg_text("cameraName", camera)};
    const char *code = qv_get_gui_global_code(message);
    // The camera is already switched by now; without a usable text only the message box is left
    // out.
    if (code == nullptr || qv_build_string_with_args(text, sizeof text, 0, qv_gui_get_lang(), code, 1, args) != QV_OK)
        return;
    AfxMessageBox(text);
}

// ---- tabs ----

int CSettingDlg::TabSlotOfIndex(int index) const {
    // Without the tamper tab, the performance tab sits at the index the tamper tab would have, so
    // that index has to lead to the performance slot.
    if (!m_bTamperTab && index == QV_SETTING_SLOT_TAMPER) return QV_SETTING_SLOT_PERFORMANCE;
    return index;
}

CAppPageDlg *CSettingDlg::GetTabSlot(int slot) const {
    return slot >= 0 && slot < QV_SETTING_TAB_SLOTS ? m_pTabSlots[slot] : nullptr;
}

void CSettingDlg::HideTabSlot(int slot) {
    if (CAppPageDlg *panel = GetTabSlot(slot)) panel->ShowWindow(SW_HIDE);
}

void CSettingDlg::ShowTabSlot(int slot) {
    if (CAppPageDlg *panel = GetTabSlot(slot)) panel->ShowWindow(SW_SHOW);
}

void CSettingDlg::OnSelchangeTab(NMHDR *header, LRESULT *result) {
    (void)header;
    if (result != nullptr) *result = 0;
    const int selected = m_tabCtrl.GetCurSel();
    if (selected == m_nCurrentTab) return;
    // A picture still waiting for the tab being left must not be shown later.
    DropPendingTamper();
    const int old = m_nCurrentTab;
    if (old >= 0) HideTabSlot(TabSlotOfIndex(old));
    // Leaving the tamper tab gives the lower frame back to the event list or the map.
    if (m_bTamperTab && old == m_nTamperTabIndex && old >= 0) ShowLowerPanel(false);
    m_nCurrentTab = selected;
    ShowTabSlot(TabSlotOfIndex(selected));
    if (!m_bTamperTab) return;
    if (selected == m_nTamperTabIndex) {
        ShowLowerPanel(true);
        CTamperDlg *tamper = GetTamperDialog();
        if (tamper != nullptr && tamper->IsEnableChecked()) {
            StartTamperStream();
            return;
        }
    }
    // Reached for each other tab, and for the tamper tab itself when detection is unchecked.
    if (m_bTamperStreamRunning) StopTamperStream();
}

void CSettingDlg::OnShowTamperTab() {
    // A filled slot means the tab exists, so repeated commands insert it once.
    if (m_pTabSlots[QV_SETTING_SLOT_TAMPER] == nullptr && GetTamperDialog() != nullptr) {
        const int index = m_tabCtrl.InsertItem(QV_SETTING_SLOT_TAMPER, qv_get_gui_message(kTamperTab, 0));
        m_nTamperTabIndex = index;
        m_pTabSlots[QV_SETTING_SLOT_TAMPER] = GetTamperDialog();
        // Read back because inserting a tab can shift the selected one's index.
        m_nCurrentTab = m_tabCtrl.GetCurSel();
        // A performance tab at or after the insertion point moves one place right: inserted at 2,
        // a tab at 2 is now at 3.
        if (m_nPerformanceTabIndex >= 0 && m_nPerformanceTabIndex <= index) ++m_nPerformanceTabIndex;
    }
    m_bTamperTab = true;
}

void CSettingDlg::OnHideTamperTab() {
    if (m_pTabSlots[QV_SETTING_SLOT_TAMPER] != nullptr) {
        // A tab in front is left before it is deleted, because deleting the selected tab leaves
        // the control with no selection.
        if (m_nTamperTabIndex == m_nCurrentTab) {
            m_tabCtrl.SetCurSel(0);
            m_nCurrentTab = 0;
            m_pTabSlots[QV_SETTING_SLOT_TAMPER]->ShowWindow(SW_HIDE);
            ShowTabSlot(0);
            // As a switch away from the tab does: the detail panel goes and the stream stops.
            ShowLowerPanel(false);
            if (m_bTamperStreamRunning) StopTamperStream();
        }
        // Kept in a local, since the index is compared again after the tab is gone and then reset.
        const int removed = m_nTamperTabIndex;
        m_tabCtrl.DeleteItem(removed);
        m_nCurrentTab = m_tabCtrl.GetCurSel();
        // The reverse of the shift on insertion: with tamper removed at 2, a performance tab at 3
        // is now at 2.
        if (m_nPerformanceTabIndex > 0 && m_nPerformanceTabIndex >= removed) --m_nPerformanceTabIndex;
        m_nTamperTabIndex = -1;
        m_pTabSlots[QV_SETTING_SLOT_TAMPER] = nullptr;
    }
    m_bTamperTab = false;
}

void CSettingDlg::OnShowPerformanceTab() {
    // Does nothing if the tab is already there or its panel does not exist.
    if (m_pTabSlots[QV_SETTING_SLOT_PERFORMANCE] != nullptr || GetPerformanceDialog() == nullptr) return;
    m_nPerformanceTabIndex = m_tabCtrl.InsertItem(QV_SETTING_SLOT_PERFORMANCE, qv_get_gui_message(kPerformanceTab, 0));
    m_nCurrentTab = m_tabCtrl.GetCurSel();
    m_pTabSlots[QV_SETTING_SLOT_PERFORMANCE] = GetPerformanceDialog();
}

void CSettingDlg::OnHidePerformanceTab() {
    if (m_pTabSlots[QV_SETTING_SLOT_PERFORMANCE] == nullptr) return;
    // As for the tamper tab, the first tab is brought to the front before the selected one is
    // deleted.
    if (m_nPerformanceTabIndex == m_nCurrentTab) {
        m_tabCtrl.SetCurSel(0);
        m_nCurrentTab = 0;
        m_pTabSlots[QV_SETTING_SLOT_PERFORMANCE]->ShowWindow(SW_HIDE);
        ShowTabSlot(0);
    }
    m_tabCtrl.DeleteItem(m_nPerformanceTabIndex);
    m_nCurrentTab = m_tabCtrl.GetCurSel();
    m_nPerformanceTabIndex = -1;
    m_pTabSlots[QV_SETTING_SLOT_PERFORMANCE] = nullptr;
}

// ---- lower frame ----

void CSettingDlg::LayoutLowerPanels() {
    CWnd *frame = GetDlgItem(IDC_SETTING_FRAME);
    if (frame == nullptr) return;
    const CRect rect = rect_in_parent(frame);
    frame->ShowWindow(SW_SHOW);
    for (int kind : {QV_PANEL_EVENTS, QV_PANEL_MAP, QV_PANEL_TAMPER_DETAIL}) {
        CAppPageDlg *panel = GetPanel(kind);
        if (panel == nullptr || !panel->IsWindow()) continue;
        // Leaves 10 pixels at the left, 15 at the top for the caption, and 5 at the right and
        // bottom: a frame of 470 x 380 holds a panel of 455 x 360. All three panels share this
        // place, and at most one is meant to be seen.
        panel->MoveWindow(rect.left + 10, rect.top + 15, rect.Width() - 15, rect.Height() - 20, FALSE);
    }
}

// With true, the tamper details replace the event list, the map and the new-image button. With
// false, the zone panel's map mode decides between event list and map.
void CSettingDlg::ShowLowerPanel(bool tamper) {
    CWnd *newImage = GetDlgItem(IDC_SETTING_NEW_IMAGE);
    CAppPageDlg *events = GetPanel(QV_PANEL_EVENTS);
    CAppPageDlg *map = GetPanel(QV_PANEL_MAP);
    CAppPageDlg *detail = GetPanel(QV_PANEL_TAMPER_DETAIL);
    if (tamper) {
        SetDlgItemText(IDC_SETTING_FRAME, qv_get_gui_message(kTamperProperties, 0));
        if (events != nullptr) events->ShowWindow(SW_HIDE);
        if (map != nullptr) map->ShowWindow(SW_HIDE);
        if (detail != nullptr) {
            detail->ShowWindow(SW_SHOW);
            CTamperDlg *tamperPanel = GetTamperDialog();
            // Read-only while the page is locked, as every other panel.
            set_lock(detail, IsLocked() || tamperPanel == nullptr || !tamperPanel->IsEnableChecked());
        }
        if (newImage != nullptr) newImage->ShowWindow(SW_HIDE);
        return;
    }
    CZoneDialog *zones = GetZoneDialog();
    ShowMapPanel(zones != nullptr && zones->IsMapMode());
    if (detail != nullptr) detail->ShowWindow(SW_HIDE);
    if (newImage != nullptr) newImage->ShowWindow(SW_SHOW);
}

void CSettingDlg::ShowMapPanel(bool map) {
    // Message 286 titles the event list and 287 the map.
    SetDlgItemText(IDC_SETTING_FRAME, qv_get_gui_message(kEventDefinitions + (map ? 1 : 0), 0));
    CAppPageDlg *events = GetPanel(QV_PANEL_EVENTS);
    CAppPageDlg *mapPanel = GetPanel(QV_PANEL_MAP);
    if (mapPanel != nullptr) mapPanel->ShowWindow(map ? SW_SHOW : SW_HIDE);
    if (events != nullptr) events->ShowWindow(map ? SW_HIDE : SW_SHOW);
}

// Places a control at its first position plus the offset, whatever its position now. If the
// control does not exist, *moved is left untouched.
void CSettingDlg::MoveFromInitial(UINT id, int dx, int dy, CRect *moved) {
    CWnd *control = GetDlgItem(id);
    if (control == nullptr) return;
    auto found = m_mapInitialRects.find(static_cast<int>(id));
    CRect rect = found != m_mapInitialRects.end() ? found->second : CRect();
    rect.OffsetRect(dx, dy);
    control->MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), FALSE);
    if (moved != nullptr) *moved = rect;
}

void CSettingDlg::InitScreen(int width, int height, CSize *minimumSize) {
    if (!UI_CHECK_GUI_THREAD() || !IsWindow()) return;
    // Only the excess counts: a window of 1000 x 700 gives dx 700 and dy 420, one of 250 x 200
    // gives 0 and 0.
    const int dx = width > kBaseWidth ? width - kBaseWidth : 0;
    const int dy = height > kBaseHeight ? height - kBaseHeight : 0;
    CSize extent(0, 0);
    // The right-hand controls move sideways only and the new-image button downwards only. The
    // furthest right and bottom edges are collected for the minimum size.
    for (UINT id : {IDC_SETTING_FRAME, IDC_SETTING_SEND, IDC_SETTING_NEXT, IDC_SETTING_NEW_IMAGE}) {
        CRect moved;
        if (id == IDC_SETTING_NEW_IMAGE)
            MoveFromInitial(id, 0, dy, &moved);
        else
            MoveFromInitial(id, dx, 0, &moved);
        extent.cx = std::max<int>(extent.cx, moved.right);
        extent.cy = std::max<int>(extent.cy, moved.bottom);
    }
    if (minimumSize != nullptr) {
        // Raised but never lowered, so a larger demand already in *minimumSize stands. The 5 is a
        // margin.
        minimumSize->cx = std::max<int>(minimumSize->cx, extent.cx + 5);
        minimumSize->cy = std::max<int>(minimumSize->cy, extent.cy + 5);
    }
    Invalidate();
    LayoutLowerPanels();
}

// ---- commands ----

void CSettingDlg::OnShowVideoSetup() {
    // The refresh button is shown only while the video setup is hidden; the next handler brings it
    // back.
    if (CWnd *button = GetDlgItem(IDC_SETTING_REFRESH)) button->ShowWindow(SW_HIDE);
}

void CSettingDlg::OnHideVideoSetup() {
    if (CWnd *button = GetDlgItem(IDC_SETTING_REFRESH)) button->ShowWindow(SW_SHOW);
}

void CSettingDlg::OnImageUpdateComplete() {
    // Ends the wait that OnNewImage began when it disabled the button.
    if (CWnd *button = GetDlgItem(IDC_SETTING_NEW_IMAGE)) button->EnableWindow(TRUE);
}

void CSettingDlg::OnNewImage() {
    UpdateData(TRUE);
    CWnd *button = GetDlgItem(IDC_SETTING_NEW_IMAGE);
    // Disabled until the completion command arrives, so a second request cannot be started
    // meanwhile.
    if (button != nullptr) button->EnableWindow(FALSE);
    // A request that could not start sends no completion: the button comes back at once.
    if ((m_pApp == nullptr || !m_pApp->GetRemoteChannelImage(m_nCurrentCamera.load())) && button != nullptr)
        button->EnableWindow(TRUE);
}

void CSettingDlg::OnRefreshCameras() {
    if (m_pContext != nullptr) m_pContext->RefreshConfiguration();
}

void CSettingDlg::OnNext() {
    if (CKelvaraDlg *main = m_pContext != nullptr ? m_pContext->GetMainDlg() : nullptr) main->NextTab();
}

void CSettingDlg::OnStopProcessing() {
    if (m_pApp != nullptr) m_pApp->StopProcessing();
}

void CSettingDlg::OnPauseProcessing() {
    if (m_pApp != nullptr) m_pApp->PauseProcessing();
}

void CSettingDlg::OnDisablePage() {
    // Goes further than the lock: unlocking through LockSettings enables the send and Next buttons
    // again, but not the tabs, the camera combo or the next-camera button.
    for (UINT id : {IDC_SETTING_TAB, IDC_SETTING_CAMERA, IDC_SETTING_SEND, IDC_SETTING_NEXT, IDC_SETTING_NEXT_CAMERA})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    if (CSettingEventsDlg *events = GetEventsDialog()) events->DisableControls();
}

LRESULT CSettingDlg::OnZoomInRequest(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    if (CZoneDialog *zones = GetZoneDialog()) zones->ZoomIn();
    return 0;
}

LRESULT CSettingDlg::OnZoomOutRequest(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    if (CZoneDialog *zones = GetZoneDialog()) zones->ZoomOut();
    return 0;
}

// ---- send flow ----

void CSettingDlg::OnSendToServer() {
    UpdateData(TRUE);
    // Lets ResetChannelCombo return to this camera when the configuration is loaded again.
    m_nRestoreIndex = m_nCurrentCamera.load();
    if (m_bTamperTab) {
        // Tamper settings that cannot be stored stop the send, before the stream is touched.
        if (StoreTamperSettings() != QV_OK) return;
        if (m_bTamperStreamRunning) StopTamperStream();
    }
    if (CSceneObjectDialog *objects = GetSceneObjectDialog()) objects->UpdateData(TRUE);
    // A failure here is only traced and the send goes on. If the width fails, the height is not
    // tried.
    if (StoreDoorThresholdWidth() != QV_OK || StoreDoorSpanHeight() != QV_OK) QV_STACK_TRACE();
    if (m_pApp == nullptr || !m_pApp->ApplySettings()) return;
    // Locks more than LockSettings does: each panel of the table, the tamper detail included,
    // whatever its enable check says.
    m_bLocked = true;
    for (UINT id : kLockList)
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(FALSE);
    for (const CScenePanelRow &row : qv_scene_panel_table()) set_lock(GetPanel(row.kind), true);
}

QV_Status CSettingDlg::SetCurrentDoorSize(bool reload) {
    CSceneObjectDialog *objects = GetSceneObjectDialog();
    // Brings typed but unread door values into the panel's members before they are stored.
    if (objects != nullptr && objects->IsWindow()) objects->UpdateData(TRUE);
    QV_Status status = StoreDoorThresholdWidth();
    if (status == QV_OK) status = StoreDoorSpanHeight();
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // UpdateChannel itself calls this method with false; with true the two would call each other
    // without end.
    if (reload) UpdateChannel();
    return QV_OK;
}

// ---- tamper ----

void CSettingDlg::StartTamperStream() {
    int channelId = -1;
    // Without a current channel enabled for tamper detection this returns quietly, and the running
    // flag keeps its value.
    if (m_pApp == nullptr || !GetCurrentChannel(nullptr, &channelId) || !m_pApp->IsTamperEnabled(channelId)) return;
    m_pApp->StartTamperImageStream(channelId);
    m_bTamperStreamRunning = true;
}

void CSettingDlg::StopTamperStream() {
    if (m_pApp != nullptr) m_pApp->DisconnectTamper();
    // Cleared even without an application object, so callers do not ask for the stop again.
    m_bTamperStreamRunning = false;
}

void CSettingDlg::OnTamperEnabledChanged(bool enabled) {
    CTamperEditDlg *detail = GetTamperEditDialog();
    if (enabled) {
        if (detail != nullptr) detail->UpdateData(TRUE);
        StartTamperStream();
    } else if (m_bTamperStreamRunning) {
        StopTamperStream();
    }
    // The detail panel can be edited only while detection is on, the same rule LockSettings
    // applies.
    set_lock(detail, !enabled);
}

bool CSettingDlg::ResetSceneChangeAlarm() {
    return m_pApp != nullptr && m_pApp->ResetSceneChangedAlarm(m_nCurrentCamera.load());
}

// Answers true whenever the stored value cannot be read: no channel, no tamper event or no such
// parameter. Only a value that was read and is equal counts as unchanged.
bool CSettingDlg::IsTamperParamChanged(int param, int value) {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (!GetCurrentChannel(&config, &channelId)) return true;
    const int index = qv_config_exists_camera_tampered_events(config, channelId, QV_FALSE);
    if (index < 0) return true;
    int stored = 0;
    const _qv_EventDescriptor *descriptor = qv_config_get_at_event_descriptor(config, channelId, index);
    if (descriptor == nullptr || qv_eventdescript_get_param(descriptor, param, &stored) != QV_OK) return true;
    return stored != value;
}

// Detection counts as on when the channel has a tamper event. Unchecking deletes that event and
// clears the valid mark; checking sets the mark and then updates the event or adds one. With no
// event and no check there is nothing to do and the result is OK.
QV_Status CSettingDlg::StoreTamperSettings() {
    CTamperDlg *tamper = GetTamperDialog();
    CTamperEditDlg *detail = GetTamperEditDialog();
    _qv_config *config = nullptr;
    int channelId = -1;
    if (tamper == nullptr || detail == nullptr || !GetCurrentChannel(&config, &channelId)) return QV_BAD_PARAMETER;
    const int index = qv_config_exists_camera_tampered_events(config, channelId, QV_FALSE);
    QV_Status status = QV_OK;
    if (!tamper->IsEnableChecked()) {
        if (index >= 0) {
            status = qv_config_delete_at_event_descriptor(config, channelId, index);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
            status = qv_config_set_channel_tamper_valid(config, channelId, 0);
            if (status != QV_OK) QV_STACK_TRACE();
        }
        return status;
    }
    status = qv_config_set_channel_tamper_valid(config, channelId, 1);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // The panels write into a working descriptor, so if one of them fails, the event in the
    // configuration keeps its old parameters.
    _qv_EventDescriptor *working = nullptr;
    if (index >= 0) {
        status = qv_eventdescript_copy(qv_config_get_at_event_descriptor(config, channelId, index), &working);
    } else {
        const int type = qv_event_get_camera_tampered_type();
        // A first tamper event starts with the default severity of its type.
        status = qv_eventdescript_init(&working, type, qv_event_get_default_severity(type));
    }
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    status = tamper->WriteTo(working);
    if (status == QV_OK) status = detail->WriteTo(working);
    if (status == QV_OK)
        status = index >= 0 ? qv_config_set_at_event_descriptor(config, channelId, index, working)
                            : qv_config_add_event_descriptor(config, channelId, working);
    if (status != QV_OK) QV_STACK_TRACE();
    // Reached on success and on failure alike once the working descriptor exists.
    qv_eventdescript_finish(&working);
    return status;
}

// The tamper stream's pictures and measures: the latest of each waits for the GUI thread, with one post
// outstanding, so that a stream faster than the paints never queues frames.

void CSettingDlg::DrawTamperImage(QV_Image *picture) {
    if (picture == nullptr || picture->data == nullptr || GetSafeHwnd() == nullptr) return;
    auto pending = std::unique_ptr<PendingTamperImage>(new (std::nothrow) PendingTamperImage);
    if (pending == nullptr) return;
    // Stamped now, so that the GUI side can refuse the picture if the camera has changed by the
    // time it is handled.
    pending->cameraIndex = m_nCurrentCamera.load();
    // The copying is done before the tamper lock is taken, so the GUI thread does not wait for it.
    if (!copy_picture(picture, &pending->picture)) {
        qv_log(QV_LOG_ERROR, "CSettingDlg::DrawTamperImage: the picture could not be copied");
        return;
    }
    bool post = false;
    std::unique_ptr<PendingTamperImage> replaced;
    {
        QV_LockGuard guard(m_tamperLock);
        replaced = std::move(m_pPendingImage);
        m_pPendingImage = std::move(pending);
        // Only the first picture since the last handling posts. If three arrive between two
        // paints, one message is sent and the third picture is shown.
        post = !m_bImagePosted;
        m_bImagePosted = true;
    }
    // A replaced picture was not shown by anyone; its record has to be finished by hand, as
    // deleting the holder alone is not relied on.
    if (replaced != nullptr) qv_image_finish(&replaced->picture);
    if (post && !UiPostMessage(GetSafeHwnd(), WM_TAMPER_IMAGE_READY, 0, 0, nullptr)) {
        QV_LockGuard guard(m_tamperLock);
        // If the flag stayed set after a failed post, no later picture would post again. The
        // waiting picture stays until the next one replaces it.
        m_bImagePosted = false;
    }
}

void CSettingDlg::ShowTamperMeasure(QV_CameraTamperMeasure *measure) {
    if (measure == nullptr || GetSafeHwnd() == nullptr) return;
    auto pending = std::unique_ptr<PendingTamperMeasure>(new (std::nothrow) PendingTamperMeasure{
        m_nCurrentCamera.load(), measure->blurLevel, measure->blindedLevel, measure->sceneChangeLevel});
    if (pending == nullptr) return;
    bool post = false;
    {
        QV_LockGuard guard(m_tamperLock);
        // The same scheme as for the pictures, but a replaced measure holds only numbers and needs
        // no finishing.
        m_pPendingMeasure = std::move(pending);
        post = !m_bMeasurePosted;
        m_bMeasurePosted = true;
    }
    if (post && !UiPostMessage(GetSafeHwnd(), WM_TAMPER_MEASURE_READY, 0, 0, nullptr)) {
        QV_LockGuard guard(m_tamperLock);
        m_bMeasurePosted = false;
    }
}

// Empties both waiting places but leaves the posted flags alone, since their messages are still
// queued. The handlers then find nothing and clear the flags.
void CSettingDlg::DropPendingTamper() {
    std::unique_ptr<PendingTamperImage> image;
    {
        QV_LockGuard guard(m_tamperLock);
        image = std::move(m_pPendingImage);
        m_pPendingMeasure.reset();
    }
    if (image != nullptr) qv_image_finish(&image->picture);
}

LRESULT CSettingDlg::OnTamperImageReady(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    std::unique_ptr<PendingTamperImage> image;
    {
        QV_LockGuard guard(m_tamperLock);
        image = std::move(m_pPendingImage);
        // Cleared under the same lock that takes the picture, so one arriving right after this
        // posts a new message and is not left waiting.
        m_bImagePosted = false;
    }
    if (image == nullptr) return 0;
    CTamperDlg *tamper = GetTamperDialog();
    // A picture of another camera, or one arriving after the connection is gone, is dropped
    // without being shown.
    if (image->cameraIndex == m_nCurrentCamera.load() && m_pContext != nullptr && m_pContext->IsConnected() &&
        IsWindow() && tamper != nullptr && tamper->IsWindow()) {
        tamper->SetPicture(&image->picture);
        ++m_nTamperPicturesShown;
    }
    // Finished whether shown or not, so the panel must not go on using this record after
    // SetPicture returns.
    qv_image_finish(&image->picture);
    return 0;
}

LRESULT CSettingDlg::OnTamperMeasureReady(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    std::unique_ptr<PendingTamperMeasure> measure;
    {
        QV_LockGuard guard(m_tamperLock);
        measure = std::move(m_pPendingMeasure);
        m_bMeasurePosted = false;
    }
    CTamperEditDlg *detail = GetTamperEditDialog();
    // A null measure means that it was dropped after its message was posted; one of another camera
    // is ignored.
    if (measure == nullptr || detail == nullptr || measure->cameraIndex != m_nCurrentCamera.load()) return 0;
    detail->ShowTamperMeasure(measure->blur, measure->blinding, measure->sceneChange);
    ++m_nTamperMeasuresShown;
    return 0;
}
