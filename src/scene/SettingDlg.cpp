// The scene setup page: its layout, its panels, the picture cache, the lock and the tab flags.
#include "scene/SettingDlg.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "domain/ImageFunc.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "scene/ScenePanels.h"
#include "scene/ZoneShapes.h"

namespace {

// The page shows its title until its controls come.
constexpr UiDlgItem kSceneItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU005d", 0, 0, 1, 1, UI_STRETCH_COL}};
static_assert(UiIdsUnique(kSceneItems));
const UiDialogTemplate kSceneTemplate = UiTemplate(IDD_SETTING_DIALOG, nullptr, kSceneItems);
const UiTemplateRegistration kSceneRegistration(&kSceneTemplate);

}  // namespace

CSettingDlg::CSettingDlg(CAppPageContext *context, CWnd *parent) : CAppPageDlg(IDD_SETTING_DIALOG, context, parent) {
    qv_mutex_create(&m_imageLock);
    for (int &zone : m_nCurrentZone) zone = -1;
    MapCommand(ID_IMAGE_UPDATE_COMPLETE, &CSettingDlg::OnImageUpdateComplete);
    MapCommand(ID_SHOW_VIDEO_SETUP, &CSettingDlg::OnShowVideoSetup);
    MapCommand(ID_HIDE_VIDEO_SETUP, &CSettingDlg::OnHideVideoSetup);
    MapCommand(ID_SHOW_TAMPER_TAB, &CSettingDlg::OnShowTamperTab);
    MapCommand(ID_HIDE_TAMPER_TAB, &CSettingDlg::OnHideTamperTab);
    MapCommand(ID_SHOW_PERFORMANCE_TAB, &CSettingDlg::OnShowPerformanceTab);
    MapCommand(ID_HIDE_PERFORMANCE_TAB, &CSettingDlg::OnHidePerformanceTab);
}

CSettingDlg::~CSettingDlg() {
    m_pictureRelease.Wait();
    {
        QV_MutexGuard guard(&m_imageLock);
        for (QV_Image *&picture : m_pImages) {
            CPictureRelease::Free(picture);
            picture = nullptr;
        }
    }
    m_panels.DestroyAll();
    qv_mutex_finish(&m_imageLock);
}

BOOL CSettingDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CreatePanels();
    return TRUE;
}

void CSettingDlg::CreatePanels() {
    CWnd *tab = GetDlgItem(IDC_SETTING_TAB);
    for (const CScenePanelRow &row : qv_scene_panel_table()) {
        if (row.make == nullptr) continue;
        std::unique_ptr<CAppPageDlg> panel(row.make(m_pContext, this));
        CWnd *parent = row.inTabControl && tab != nullptr ? tab : this;
        if (panel == nullptr || !panel->Create(row.dialogId, parent)) {
            qv_log(QV_LOG_ERROR, "Scene setup panel %d (dialog %u) could not be made", row.kind, row.dialogId);
            continue;
        }
        m_panels.Add(row.kind, std::move(panel), row.destroyRank);
    }
}

// The lock is handed from the true call to the false one, which the analysis cannot follow.
void CSettingDlg::LockInputImages(bool lock) QV_NO_THREAD_SAFETY_ANALYSIS {
    if (lock)
        qv_mutex_lock(&m_imageLock);
    else
        qv_mutex_release(&m_imageLock);
}

void CSettingDlg::FreePictures() {
    std::vector<QV_Image *> pictures;
    bool handed = true;
    try {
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

void CSettingDlg::ResetChannelCombo(bool keepPictures) {
    if (keepPictures) return;
    FreePictures();
    LockSettings(true);
}

void CSettingDlg::ResetDlg(bool keepPictures) {
    for (int &zone : m_nCurrentZone) zone = -1;
    ResetChannelCombo(keepPictures);
}

void CSettingDlg::SetZoneData(int index, int largestZoneId) {
    (void)largestZoneId;
    if (index >= 0 && index < QV_SETTING_MAX_CAMERAS) m_nCurrentZone[index] = 0;
}

void CSettingDlg::StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture) {
    int perRow = cellCount == 1 ? 1 : cellCount == 4 ? 2 : cellCount == 16 ? 4 : 0;
    if (perRow == 0 || picture == nullptr || picture->data == nullptr) return;
    int cellWidth = qv_image_get_width(picture) / perRow;
    int cellHeight = qv_image_get_height(picture) / perRow;
    QV_MutexGuard guard(&m_imageLock);
    int slot = firstSlot;
    for (int cell = 0; cell < cellCount && slot < QV_SETTING_MAX_CAMERAS; ++cell) {
        if ((cellMask & (1 << cell)) == 0) continue;
        if (slot < 0) {
            ++slot;
            continue;
        }
        QV_Image view;
        QV_ImageSize size = *qv_image_get_size(picture);
        size.width = cellWidth;
        size.height = cellHeight;
        int x = (cell % perRow) * cellWidth;
        int y = (cell / perRow) * cellHeight;
        if (qv_image_init_subimage(&view, &size, qv_image_get_colormodel(picture), picture->data, x, y,
                                   qv_image_get_size(picture)) == QV_OK) {
            QV_Image *&stored = m_pImages[slot];
            if (stored == nullptr) {
                stored = new (std::nothrow) QV_Image;
                if (stored != nullptr) qv_image_init_real(stored, nullptr, 0, nullptr, 1);
            }
            if (stored != nullptr) qv_image_copy(stored, &view);
            qv_image_finish(&view);
        }
        ++slot;
    }
}

bool CSettingDlg::StoreInputImage(int slot, QV_Image *picture) {
    if (slot < 0 || slot >= QV_SETTING_MAX_CAMERAS || picture == nullptr || picture->data == nullptr ||
        qv_image_get_width(picture) < 1 || qv_image_get_height(picture) < 1)
        return false;
    QV_MutexGuard guard(&m_imageLock);
    QV_Image *&stored = m_pImages[slot];
    if (stored == nullptr) {
        stored = new (std::nothrow) QV_Image;
        if (stored == nullptr) return false;
        qv_image_init_real(stored, nullptr, 0, nullptr, 1);
    }
    std::swap(*stored, *picture);
    return true;
}

QV_Image *CSettingDlg::GetImage(int index) const {
    if (index < 0 || index >= QV_SETTING_MAX_CAMERAS) return nullptr;
    QV_MutexGuard guard(&m_imageLock);
    return m_pImages[index];
}

void CSettingDlg::InitScreen(int width, int height, CSize *minimumSize) {
    if (minimumSize == nullptr) return;
    if (width > minimumSize->cx) minimumSize->cx = width;
    if (height > minimumSize->cy) minimumSize->cy = height;
}

// ---- Zones of the current channel ----

std::vector<nsZone::CZone *> CSettingDlg::GetZoneShapes() { return {}; }

bool CSettingDlg::IsZoneVisible(nsZone::CZone *shape, bool *isSelected) {
    (void)shape;
    if (isSelected != nullptr) *isSelected = false;
    return false;
}

int CSettingDlg::GetNumZones() { return 0; }

_qv_Zone *CSettingDlg::GetZoneAt(int index) {
    (void)index;
    return nullptr;
}

_qv_Zone *CSettingDlg::FindZoneById(int zoneId) {
    (void)zoneId;
    return nullptr;
}

_qv_Zone *CSettingDlg::GetSelectedZone() { return nullptr; }

nsZone::CZone *CSettingDlg::GetSelectedZoneShape() { return nullptr; }

void CSettingDlg::SelectZoneShape(nsZone::CZone *shape) { (void)shape; }

void CSettingDlg::SetChannelModified(int restartKind) { (void)restartKind; }

void CSettingDlg::UpdateChannel() {}

void CSettingDlg::UpdateMapLinkage(nsZone::CZone *shape) {
    if (!UI_CHECK_GUI_THREAD()) return;
    if (shape == nullptr) {
        qv_log(QV_LOG_ERROR, "Called CSettingDlg::UpdateMapLinkage with null zone");
        return;
    }
    _qv_Zone *zone = FindZoneById(shape->GetZoneId());
    if (zone == nullptr) {
        qv_log(QV_LOG_ERROR, "Could not get QVZone from pZone in CSettingDlg::UpdateMapLinkage");
        return;
    }
    QV_ZoneMapLink link;
    qv_zone_map_link_clear(&link);
    if (shape->GetMapPointCount() > 0) {
        qv_snprintf(link.name, sizeof link.name, "%s", shape->GetMapName().GetString());
        link.count = std::clamp(shape->GetNumMapPoints(), 0, QV_ZONE_MAP_POINTS);
        for (int i = 0; i < link.count; ++i) {
            const CPoint point = shape->GetMapPoint(i);
            link.points[i].x = point.x;
            link.points[i].y = point.y;
        }
    }
    qv_zone_set_map_link(zone, &link);
}
