// The scene setup page's picture cache, lock and tab flags.
#include "scene/SettingDlg.h"

#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "domain/ImageFunc.h"

namespace {

// Guard of the page's picture lock.
class ImageLock {
public:
    explicit ImageLock(QV_Mutex *mutex) : mutex_(mutex) { qv_mutex_lock(mutex_); }
    ~ImageLock() { qv_mutex_release(mutex_); }
    ImageLock(const ImageLock &) = delete;
    ImageLock &operator=(const ImageLock &) = delete;

private:
    QV_Mutex *mutex_;
};

}  // namespace

CSettingDlg::CSettingDlg(CKelvaraApp *app, CWnd *parent) : CDialog(IDD_SETTING_DIALOG, parent), m_pApp(app) {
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
    FreePictures();
    qv_mutex_finish(&m_imageLock);
}

void CSettingDlg::LockInputImages(bool lock) {
    if (lock)
        qv_mutex_lock(&m_imageLock);
    else
        qv_mutex_release(&m_imageLock);
}

void CSettingDlg::FreePictures() {
    ImageLock guard(&m_imageLock);
    for (QV_Image *&picture : m_pImages) {
        if (picture == nullptr) continue;
        qv_image_finish(picture);
        delete picture;
        picture = nullptr;
    }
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
    ImageLock guard(&m_imageLock);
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

QV_Image *CSettingDlg::GetImage(int index) const {
    if (index < 0 || index >= QV_SETTING_MAX_CAMERAS) return nullptr;
    ImageLock guard(&m_imageLock);
    return m_pImages[index];
}

void CSettingDlg::InitScreen(int width, int height, CSize *minimumSize) {
    if (minimumSize == nullptr) return;
    if (width > minimumSize->cx) minimumSize->cx = width;
    if (height > minimumSize->cy) minimumSize->cy = height;
}
