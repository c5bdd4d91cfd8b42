#pragma once
// The scene setup page: per camera the picture, zones, events and tamper settings. It owns the panels
// of the panel table (ScenePanels.h; their classes come later), keeps the cache of camera pictures
// (filled on worker threads under its picture lock), its lock flag and the tab flags the application
// sets, and hands tamper pictures on.

#include <atomic>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"
#include "domain/Image.h"
#include "runtime/QVMutex.h"
#include "scene/PictureRelease.h"
#include "server/QVXmlParse.h"

struct _qv_Zone;
namespace nsZone {
class CZone;
}

// Dialog 137 and its controls.
inline constexpr UINT IDD_SETTING_DIALOG = 137;
inline constexpr UINT IDC_SETTING_TAB = 1186;

inline constexpr int QV_SETTING_MAX_CAMERAS = 64;

class CSettingDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_SCENE_SETUP;

    explicit CSettingDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CSettingDlg() override;

    virtual void LockSettings(bool lock) { m_bLocked = lock; }
    // true locks, false releases the picture lock.
    virtual void LockInputImages(bool lock);
    virtual void ResetChannelCombo(bool keepPictures);
    virtual void ResetDlg(bool keepPictures);
    virtual void SetZoneData(int index, int largestZoneId);
    // Stores a picture of 1, 4 or 16 equal cells into the cache from the first slot on (any thread).
    virtual void StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture);
    // Takes a whole picture into a slot without copying it (any thread): the slot keeps the picture's
    // pixels, and the record comes back holding what the slot held (nothing when it was empty), for the
    // caller to finish outside the picture lock. A picture without pixels, or a slot outside the cache,
    // leaves both as they are; false then.
    virtual bool StoreInputImage(int slot, QV_Image *picture);
    // The cached picture of a camera index, or null (hold the picture lock while using it).
    QV_Image *GetImage(int index) const;
    // Tamper stream pictures and measures (the stream's worker thread).
    virtual void DrawTamperImage(QV_Image *picture) { (void)picture; }
    virtual void ShowTamperMeasure(QV_CameraTamperMeasure *measure) { (void)measure; }
    // Lays the page out for a picture size; raises the minimum size.
    virtual void InitScreen(int width, int height, CSize *minimumSize);
    virtual void SetCurrentDoorSize(bool store) { (void)store; }
    void SetAutoloaded(bool autoloaded) { m_bAutoloaded = autoloaded; }

    bool HasTamperTab() const { return m_bTamperTab; }
    bool HasPerformanceTab() const { return m_bPerformanceTab; }
    bool IsVideoSetupShown() const { return m_bVideoSetupShown; }
    // The panel of a kind (null while it does not exist).
    CAppPageDlg *GetPanel(int kind) const { return m_panels.Get(kind); }

    // ---- Zones of the current channel, as the zone and map displays ask for them ----
    // Neutral answers until the zones panel exists: no shapes, no zones, nothing selected.
    // A fresh list of the zones panel's shapes in list order (the shapes stay the panel's).
    virtual std::vector<nsZone::CZone *> GetZoneShapes();
    // Whether the panel's filter shows the shape; *isSelected tells whether it is the selected one.
    virtual bool IsZoneVisible(nsZone::CZone *shape, bool *isSelected);
    virtual int GetNumZones();
    virtual _qv_Zone *GetZoneAt(int index);
    virtual _qv_Zone *FindZoneById(int zoneId);
    virtual _qv_Zone *GetSelectedZone();
    virtual nsZone::CZone *GetSelectedZoneShape();
    virtual void SelectZoneShape(nsZone::CZone *shape);
    // Marks the current channel changed with the restart kind.
    virtual void SetChannelModified(int restartKind);
    // Loads the page and its panels for the current camera again.
    virtual void UpdateChannel();
    // Writes the shape's map points and map name into the map link of its core zone.
    void UpdateMapLinkage(nsZone::CZone *shape);

protected:
    BOOL OnInitDialog() override;
    void DoLockPage() override { LockSettings(true); }
    void DoReleasePage() override { LockSettings(false); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        ResetChannelCombo(false);
        return true;
    }
    virtual void OnImageUpdateComplete() {}
    void OnShowVideoSetup() { m_bVideoSetupShown = true; }
    void OnHideVideoSetup() { m_bVideoSetupShown = false; }
    void OnShowTamperTab() { m_bTamperTab = true; }
    void OnHideTamperTab() { m_bTamperTab = false; }
    void OnShowPerformanceTab() { m_bPerformanceTab = true; }
    void OnHidePerformanceTab() { m_bPerformanceTab = false; }
    // Empties the cache; the pictures are freed on a worker (GUI thread).
    void FreePictures();
    // Makes the panels of the panel table in its order (those whose class exists).
    void CreatePanels();

    bool m_bTamperTab = false;
    bool m_bPerformanceTab = true;
    bool m_bVideoSetupShown = true;
    bool m_bAutoloaded = false;
    int m_nCurrentZone[QV_SETTING_MAX_CAMERAS];
    QV_Image *m_pImages[QV_SETTING_MAX_CAMERAS] QV_GUARDED_BY(m_imageLock) = {};
    mutable QV_Mutex m_imageLock;
    CPictureRelease m_pictureRelease;  // GUI thread
    CAppPageList m_panels;
};
