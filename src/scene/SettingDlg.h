#pragma once
// The scene setup page: one camera at a time, everything the configuration record keeps per channel.
// It owns the seven panels of the panel table (ScenePanels.h): scene objects, zones, tamper and
// performance on its tab control, and the event list, site map and tamper detail in its lower frame. It
// keeps the still picture of every camera in a cache of 64 slots (filled on worker threads under its
// picture lock), switches cameras and tabs, runs the send flow and owns the channel's camera-tampered
// event. Every panel reaches the current channel through the accessors below, which derive the channel
// id from the camera combo's index on each call; without a current channel they answer neutral values.
//
// Threads: StoreMultiInputImages, DrawTamperImage and ShowTamperMeasure are called on worker threads.
// They copy what they are given under a lock of the page and post to the page; everything else runs on
// the GUI thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"
#include "domain/Image.h"
#include "runtime/QVMutex.h"
#include "scene/PictureRelease.h"
#include "server/QVXmlParse.h"

struct _qv_Zone;
struct _qv_config;
struct _qv_EventDescriptor;
struct QV_ConfigSceneObject;
class CZoneType;
class CZoneDialog;
class CSettingEventsDlg;
class CSceneObjectDialog;
class CChanPerfDlg;
class CZoneMapDialog;
class CTamperDlg;
class CTamperEditDlg;
namespace nsZone {
class CZone;
}

// Dialog 137 and its controls.
inline constexpr UINT IDD_SETTING_DIALOG = 137;
inline constexpr UINT IDC_SETTING_CAMERA = 1068;
inline constexpr UINT IDC_SETTING_TAB = 1186;
inline constexpr UINT IDC_SETTING_REFRESH = 1512;
inline constexpr UINT IDC_SETTING_NEW_IMAGE = 1322;
inline constexpr UINT IDC_SETTING_SEND = 1041;
inline constexpr UINT IDC_SETTING_NEXT = 1402;
inline constexpr UINT IDC_SETTING_NEXT_CAMERA = 1007;
inline constexpr UINT IDC_SETTING_STATUS = 2005;
inline constexpr UINT IDC_SETTING_FRAME = 1526;
inline constexpr UINT IDC_SETTING_NOTHING = 1005;

// Commands of the page: the cached pictures changed (posted by the page to itself), and the run-state
// commands no control carries.
inline constexpr UINT ID_RELAYOUT_IMAGES = 1124;
inline constexpr UINT ID_STOP_PROCESSING = 1043;
inline constexpr UINT ID_PAUSE_PROCESSING = 1044;
// A tamper picture or measure handed over by the tamper stream's thread (the page takes the latest).
inline constexpr UINT WM_TAMPER_IMAGE_READY = WM_APP + 120;
inline constexpr UINT WM_TAMPER_MEASURE_READY = WM_APP + 121;

// Icons of the page: validity of the whole record (amber, green, red traffic lights) on 1007 and the
// current channel's state on 2005 (check mark, or the standard warning triangle).
inline constexpr UINT IDI_SETTING_AMBER = 252;
inline constexpr UINT IDI_SETTING_CHECK = 253;
inline constexpr UINT IDI_SETTING_GREEN = 254;
inline constexpr UINT IDI_SETTING_RED = 255;
inline constexpr UINT IDI_SETTING_WARNING = 32515;

inline constexpr int QV_SETTING_MAX_CAMERAS = 64;
// Tab slots: the panel shown for each.
inline constexpr int QV_SETTING_TAB_SLOTS = 4;
inline constexpr int QV_SETTING_SLOT_SCENE_OBJECTS = 0;
inline constexpr int QV_SETTING_SLOT_ZONES = 1;
inline constexpr int QV_SETTING_SLOT_TAMPER = 2;
inline constexpr int QV_SETTING_SLOT_PERFORMANCE = 3;

class CSettingDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_SCENE_SETUP;
    using PanelMake = std::function<CAppPageDlg *(CAppPageContext *context, CSettingDlg *page)>;

    explicit CSettingDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CSettingDlg() override;

    // ---- called by the application and the main window ----
    // Stores the lock, enables or disables the lock list and locks or releases the panels.
    virtual void LockSettings(bool lock);
    // true locks, false releases the picture lock.
    virtual void LockInputImages(bool lock);
    // Refills the camera combo, then loads the selected camera; without keepPictures the cache is
    // emptied and the page locked.
    virtual void ResetChannelCombo(bool keepPictures);
    virtual void ResetDlg(bool keepPictures);
    // That camera's current zone becomes its first (the largest zone id is not kept: GetNextZoneId
    // derives it from the zones).
    virtual void SetZoneData(int cameraIndex, int largestZoneId = -1);
    // Any thread: stores a picture of 1, 4 or 16 equal cells into the cache from the first slot on
    // (the cells whose bit is set in the mask), then posts ID_RELAYOUT_IMAGES.
    virtual void StoreMultiInputImages(int firstSlot, int cellCount, int cellMask, const QV_Image *picture);
    // Takes a whole picture into a slot without copying it (any thread): the slot keeps the picture's
    // pixels, and the record comes back holding what the slot held (nothing when it was empty), for the
    // caller to finish outside the picture lock. A picture without pixels, or a slot outside the cache,
    // leaves both as they are; false then. A picture taken posts ID_RELAYOUT_IMAGES.
    virtual bool StoreInputImage(int slot, QV_Image *picture);
    // The cached picture of a camera index, or null (hold the picture lock while using it).
    QV_Image *GetImage(int index) const;
    // The tamper stream's thread: a copy of the picture or measure, tagged with the current camera, is
    // posted; the page keeps only the latest and hands it to the tamper panels on the GUI thread.
    virtual void DrawTamperImage(QV_Image *picture);
    virtual void ShowTamperMeasure(QV_CameraTamperMeasure *measure);
    // Stores the door sizes of the scene-object panel into the current channel.
    virtual QV_Status SetCurrentDoorSize(bool reload);
    void SetAutoloaded(bool autoloaded) { m_bAutoloaded = autoloaded; }
    bool IsAutoloaded() const { return m_bAutoloaded; }
    // Moves the right-hand controls and the new-image button for a picture size; raises the minimum size.
    virtual void InitScreen(int width, int height, CSize *minimumSize);
    // Replaces the make of a panel kind's row for this page (before it is created; tests do).
    void SetPanelMake(int kind, PanelMake make);

    // ---- the current channel ----
    // The record and the channel id of the current camera; false without one.
    bool GetCurrentChannel(_qv_config **config, int *channelId) const;
    int GetCurrentCameraIndex() const { return m_nCurrentCamera.load(); }
    int GetCurrentZoneIndex(int cameraIndex) const;
    // Loads the page and its panels for the camera the combo shows (the central refresh).
    virtual void UpdateChannel();

    // ---- zones ----
    virtual int GetNumZones();
    virtual _qv_Zone *GetZoneAt(int index);
    virtual _qv_Zone *FindZoneById(int zoneId);
    virtual _qv_Zone *GetSelectedZone();
    // The largest zone id of the channel plus 1 (1 without zones); -1 without a channel.
    int GetNextZoneId();
    // A new zone of the type's default shape in the rectangle at (x0, y0) of that size, added to the
    // channel with its automatic events, and its shape; null when nothing was added.
    std::unique_ptr<nsZone::CZone> AddZone(CZoneType *type, int width, int height, int x0, int y0);
    void DeleteSelectedZone();
    // The product's single-zone automatic events of the zone at the index.
    void AddZoneEvents(int zoneIndex);
    // Deletes every event naming the zone.
    void DeleteZoneEvents(int zoneId);
    // Marks the current channel changed with the restart kind.
    virtual void SetChannelModified(int restartKind);
    // Writes the shape's map points and map name into the map link of its core zone.
    void UpdateMapLinkage(nsZone::CZone *shape);

    // ---- the zones panel's shapes (neutral without it) ----
    // A fresh list of the zones panel's shapes in list order (the shapes stay the panel's).
    virtual std::vector<nsZone::CZone *> GetZoneShapes();
    int GetSelectedZoneIndex();
    virtual nsZone::CZone *GetSelectedZoneShape();
    virtual void SelectZoneShape(nsZone::CZone *shape);
    // Whether the panel's filter shows the shape: its category in the filter mask, or bit 0 in the mask
    // and the shape selected; *isSelected tells whether it is the selected one.
    virtual bool IsZoneVisible(nsZone::CZone *shape, bool *isSelected);

    // ---- site map ----
    void SelectMap(const char *name);
    virtual CString GetCurrentMapName();
    bool UploadMap(const char *path);
    void ShowMapPanel(bool map);

    // ---- scene objects ----
    int GetSceneType();
    QV_Status StoreSceneType(bool reload);
    int GetNumSceneObjects();
    QV_ConfigSceneObject *GetSceneObject(int index);
    float GetDoorThresholdWidth();
    float GetDoorSpanHeight();
    QV_Status StoreDoorThresholdWidth();
    QV_Status StoreDoorSpanHeight();
    QV_Status AddSceneObject(int objectClass);
    QV_Status SetSceneObject(int index, const QV_ConfigSceneObject *object);
    QV_Status DeleteSceneObject(int index);
    QV_Status DeleteAllSceneObjects();

    // ---- tamper ----
    void OnTamperEnabledChanged(bool enabled);
    bool ResetSceneChangeAlarm();
    // True when the channel has no camera-tampered event, its parameter (0 blur, 1 blinding, 2 scene
    // change) cannot be read, or it differs from the value.
    bool IsTamperParamChanged(int param, int value);
    // Writes the tamper panels into the channel's camera-tampered event (or deletes it); 0 or a status.
    QV_Status StoreTamperSettings();
    void StartTamperStream();
    bool IsTamperStreamRunning() const { return m_bTamperStreamRunning; }

    // ---- layout ----
    void LayoutLowerPanels();
    void ShowLowerPanel(bool tamper);
    void RelayoutImages();

    // ---- state, for the panels and tests ----
    bool HasTamperTab() const { return m_bTamperTab; }
    int GetTamperTabIndex() const { return m_nTamperTabIndex; }
    int GetPerformanceTabIndex() const { return m_nPerformanceTabIndex; }
    int GetCurrentTab() const { return m_nCurrentTab; }
    // The panel of a tab slot, or null.
    CAppPageDlg *GetTabSlot(int slot) const;
    // A tab index as a tab slot (the performance tab is the third tab while tamper is absent).
    int TabSlotOfIndex(int index) const;
    CSize GetMinimumImageSize() const { return CSize(m_nMinImageWidth, m_nMinImageHeight); }
    // The panel of a kind (null while it does not exist).
    CAppPageDlg *GetPanel(int kind) const { return m_panels.Get(kind); }
    CZoneDialog *GetZoneDialog() const;
    CSettingEventsDlg *GetEventsDialog() const;
    CSceneObjectDialog *GetSceneObjectDialog() const;
    CChanPerfDlg *GetPerformanceDialog() const;
    CZoneMapDialog *GetMapDialog() const;
    CTamperDlg *GetTamperDialog() const;
    CTamperEditDlg *GetTamperEditDialog() const;
    // Tamper pictures and measures handed to the panels so far (tests of the coalescing).
    int GetTamperPicturesShown() const { return m_nTamperPicturesShown; }
    int GetTamperMeasuresShown() const { return m_nTamperMeasuresShown; }

protected:
    BOOL OnInitDialog() override;
    void OnDestroy() override;
    void DoLockPage() override { LockSettings(true); }
    void DoReleasePage() override { LockSettings(false); }
    bool DoLoadPage(bool showMessages) override;

    // Commands and notifications.
    void OnShowVideoSetup();
    void OnHideVideoSetup();
    void OnImageUpdateComplete();
    void OnShowTamperTab();
    void OnHideTamperTab();
    void OnShowPerformanceTab();
    void OnHidePerformanceTab();
    void OnDisablePage();
    void OnRelayoutImages();
    void OnStopProcessing();
    void OnPauseProcessing();
    void OnSendToServer();
    void OnSelchangeCamera();
    void OnSelchangeTab(NMHDR *header, LRESULT *result);
    void OnNextCamera();
    void OnNext();
    void OnNewImage();
    void OnRefreshCameras();
    void OnNothing() {}
    // The zone and map displays' zoom requests: the zones panel's display zooms by one step.
    virtual LRESULT OnZoomInRequest(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnZoomOutRequest(WPARAM wParam, LPARAM lParam);
    LRESULT OnTamperImageReady(WPARAM wParam, LPARAM lParam);
    LRESULT OnTamperMeasureReady(WPARAM wParam, LPARAM lParam);

    // Makes the panels in the table's order; false (after the box) when one cannot be made.
    bool CreatePanels();
    // Empties the cache; the pictures are freed on a worker (GUI thread).
    void FreePictures();
    // The tamper stream rule after a camera change or a refill of the combo.
    void ApplyTamperStreamRule();
    void StopTamperStream();
    void ShowValidity();
    void ShowChannelStatus(int zoneIndex);
    void HideTabSlot(int slot);
    void ShowTabSlot(int slot);
    // Moves a control of the lock list from its remembered rectangle.
    void MoveFromInitial(UINT id, int dx, int dy, CRect *moved);
    // Drops the tamper picture and measure waiting for the GUI thread.
    void DropPendingTamper();

    CComboBox m_comboCamera;
    CTabCtrl m_tabCtrl;
    std::map<int, CRect> m_mapInitialRects;
    CAppPageDlg *m_pTabSlots[QV_SETTING_TAB_SLOTS] = {};
    int m_nCurrentTab = -1;
    int m_nRestoreIndex = 0;
    int m_nPreviousCount = 0;
    int m_nTamperTabIndex = -1;
    int m_nPerformanceTabIndex = -1;
    int m_nMinImageWidth = -1;
    int m_nMinImageHeight = -1;
    std::atomic<int> m_nCurrentCamera{-1};
    QV_Image *m_pImages[QV_SETTING_MAX_CAMERAS] QV_GUARDED_BY(m_imageLock) = {};
    int m_nCurrentZone[QV_SETTING_MAX_CAMERAS];
    bool m_bTamperTab = false;
    bool m_bTamperStreamRunning = false;
    bool m_bAutoloaded = false;
    mutable QV_Mutex m_imageLock;
    CPictureRelease m_pictureRelease;  // GUI thread
    CAppPageList m_panels;
    std::map<int, PanelMake> m_panelMakes;

    // The latest tamper picture and measure of the stream's thread, waiting for the GUI thread.
    struct PendingTamperImage {
        int cameraIndex;
        QV_Image picture;
    };
    struct PendingTamperMeasure {
        int cameraIndex;
        int blur, blinding, sceneChange;
    };
    QV_Lock m_tamperLock;
    std::unique_ptr<PendingTamperImage> m_pPendingImage QV_GUARDED_BY(m_tamperLock);
    std::unique_ptr<PendingTamperMeasure> m_pPendingMeasure QV_GUARDED_BY(m_tamperLock);
    bool m_bImagePosted QV_GUARDED_BY(m_tamperLock) = false;
    bool m_bMeasurePosted QV_GUARDED_BY(m_tamperLock) = false;
    int m_nTamperPicturesShown = 0;
    int m_nTamperMeasuresShown = 0;
};
