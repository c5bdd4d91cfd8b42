#pragma once
// The multiview calibration page: for a pair of cameras of a camera group the user marks matching
// points in both pictures (at least 6 and at most 16 pairs), which are saved as the calibration point
// pairs of the pair's mosaic channel in the configuration record and sent with it.
//
// The picture chooser (MultiviewImageControl) offers the groups that permit multiview and thumbnails
// of their cameras; the two views show the chosen left and right pictures with the pairs; the pairs
// list shows the pairs of the current view pair; the calibrated views list shows the camera pairs
// whose mosaic channel holds at least 6 pairs. The pairs being edited live in a CalibrationData store,
// refilled from the record whenever the page is shown and after loads (unsaved edits are then lost,
// with a warning in the log). GUI thread only.

#include <memory>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/CalibrationData.h"
#include "app/CalibrationImageDisplay.h"
#include "app/MultiviewImageControl.h"
#include "app/QVConfigIds.h"

// Dialog 227 and its controls.
inline constexpr UINT IDD_MULTIVIEW_CALIBRATION = 227;
inline constexpr UINT IDC_CAL_IMAGE_CONTROL = 2021;
inline constexpr UINT IDC_CAL_LEFT_VIEW = 1447;
inline constexpr UINT IDC_CAL_RIGHT_VIEW = 1448;
inline constexpr UINT IDC_CAL_PAIRS = 11001;
inline constexpr UINT IDC_CAL_VIEWS = 1462;
inline constexpr UINT IDC_CAL_SAVE = 2024;
inline constexpr UINT IDC_CAL_SEND = 1041;
inline constexpr UINT IDC_CAL_ADD_POINT = 1435;
inline constexpr UINT IDC_CAL_SET_POINT = 1449;
inline constexpr UINT IDC_CAL_DELETE_POINT = 1436;
inline constexpr UINT IDC_CAL_MODIFY_POINT = 1437;
inline constexpr UINT IDC_CAL_RESET = 1452;
inline constexpr UINT IDC_CAL_NEXT = 1402;
inline constexpr UINT IDC_CAL_RESET_ALL = 1454;
inline constexpr UINT IDC_CAL_DELETE_MAPPING = 1005;
inline constexpr UINT IDC_CAL_LEFT_LABEL = 1463;
inline constexpr UINT IDC_CAL_RIGHT_LABEL = 1464;
inline constexpr UINT IDC_CAL_PAIRS_LABEL = 1465;
inline constexpr UINT IDC_CAL_VIEWS_LABEL = 1466;

// Controls locked together, and those disabled while a pair is placed.
inline constexpr UINT DLG_ITEMS[] = {IDC_CAL_SAVE,   IDC_CAL_SEND, IDC_CAL_SET_POINT, IDC_CAL_DELETE_POINT,
                                     IDC_CAL_MODIFY_POINT, IDC_CAL_PAIRS, IDC_CAL_VIEWS, IDC_CAL_RESET,
                                     IDC_CAL_NEXT,   IDC_CAL_RESET_ALL, IDC_CAL_DELETE_MAPPING};
inline constexpr UINT DLG_POINTS_ITEMS[] = {IDC_CAL_SEND, IDC_CAL_PAIRS, IDC_CAL_NEXT, IDC_CAL_RESET_ALL,
                                            IDC_CAL_ADD_POINT};

class CDlgMultiviewCalibration : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_CALIBRATION;
    // The flash timer: its id and period.
    static constexpr UINT_PTR kFlashTimerId = 1;
    static constexpr UINT kFlashPeriodMs = 250;
    static constexpr COLORREF kFlashColor = 0xFFFFFF;

    explicit CDlgMultiviewCalibration(CAppPageContext *context, CWnd *parent = nullptr);
    ~CDlgMultiviewCalibration() override;

    // The locked flag; the locked controls and both views enabled exactly when not locked.
    virtual void LockSettings(bool lock);
    // The store refilled from the record's mosaic channels, then the page reset.
    virtual void RefreshCalibrationDlg();
    // Whether the page may be left now (asking the user when showMessages).
    virtual bool CanLeaveSetup(bool showMessages);
    bool GetAddMode() const { return m_bAddMode; }
    bool IsModifyingPoint() const { return m_bModifyingPoint; }
    // No pairs, or at least 6, for the current view pair.
    bool ValidatePoints() const;
    // Deletes the mosaic channel of the two channels from the record.
    void RemoveMosaicChannel(int channel1, int channel2);
    // The page's dispatcher of the chooser's registered messages; true when the message was one.
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result);

    // For the tests and the main window.
    bool IsMappingModified() const { return m_bMappingModified; }
    bool IsPairSelected() const { return m_bPairSelected; }
    int GetSelectedPairIndex() const { return m_nSelectedPairIndex; }
    COLORREF GetCurrentColor() const { return m_crCurrent; }
    COLORREF GetPairColor() const { return m_crPair; }
    bool IsFlashTimerRunning() const { return m_bTimerRunning; }
    UINT GetUpdateImagesMessage() const { return m_nUpdateImagesMsg; }
    UINT GetSelectImageMessage() const { return m_nSelectImageMsg; }
    UINT GetSelectGroupMessage() const { return m_nSelectGroupMsg; }
    MultiviewImageControl &ImageControl() { return m_imageControl; }
    CCalibrationImageDisplay &LeftView() { return m_leftView; }
    CCalibrationImageDisplay &RightView() { return m_rightView; }
    const CalibrationData &Store() const { return *m_pCalibrationData; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void OnTimer(UINT_PTR id) override;
    void DoLockPage() override { LockSettings(true); }
    void DoReleasePage() override { LockSettings(false); }
    // After a load the groups are offered again too (a reset emptied them).
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        RefreshGroups();
        RefreshCalibrationDlg();
        return true;
    }
    bool DoCanLeavePage() override { return CanLeaveSetup(true); }
    void DoResetPage() override;
    virtual void OnImageUpdateComplete();

    // The chooser's messages.
    void OnUpdateImages(int groupId);
    void UpdateCalibrationThumbnails(int groupId);
    void OnImageSelected();
    void RefreshGroups();
    void ResetSettings();
    void ResetModes();
    // The cached picture of a camera index as JPEG bytes (quality 100), empty when there is none.
    std::vector<BYTE> GetImageArray(int index);
    void UpdateCalibrationImages(int leftIndex, int rightIndex);
    void UpdateDisplayedPoints();
    void UpdatePairList();
    void UpdateImageList();
    void UpdateSelectedPointGui(int row);

    // Buttons and lists.
    void OnAddPoint();
    void OnSetPoint();
    void OnDeletePoint();
    void OnModifyPoint();
    void OnResetMapping();
    void OnResetAll();
    void OnDeleteMapping();
    void OnSaveMapping();
    void OnNext();
    void OnSendToServer();
    void OnCalibratedViewSelected();
    void OnPairItemChanged(NMHDR *header, LRESULT *result);
    void OnUpdateSaveMapping(CCmdUI *ui);
    void OnUpdateSetPoint(CCmdUI *ui);
    void OnUpdateDeletePoint(CCmdUI *ui);
    void OnUpdateModifyPoint(CCmdUI *ui);
    void OnUpdateCalibratedViews(CCmdUI *ui);
    void OnUpdateResetMapping(CCmdUI *ui);
    void OnUpdateDeleteMapping(CCmdUI *ui);

private:
    // The registered messages, each handed to the dispatcher.
    LRESULT onUpdateImagesMessage(WPARAM wParam, LPARAM lParam);
    LRESULT onSelectImageMessage(WPARAM wParam, LPARAM lParam);
    LRESULT onSelectGroupMessage(WPARAM wParam, LPARAM lParam);
    void enableItems(const UINT *ids, size_t count, bool enable);
    void enableControl(UINT id, bool enable);
    void startFlashTimer();
    bool bothChannels() const;
    int selectedPairRow() const;
    void warnIfUnsaved(const char *what) const;

    MultiviewImageControl m_imageControl;
    CListBox m_calibratedViews;
    CListCtrl m_pairList;
    CCalibrationImageDisplay m_rightView;
    CCalibrationImageDisplay m_leftView;
    bool m_bMappingModified = false;
    UINT_PTR m_nTimerId = 0;
    bool m_bTimerRunning = false;
    COLORREF m_crCurrent = 0;
    COLORREF m_crPair = 0;
    int m_nPairColorIndex = 0;
    UINT m_nUpdateImagesMsg = 0;
    UINT m_nSelectImageMsg = 0;
    UINT m_nSelectGroupMsg = 0;
    std::unique_ptr<CalibrationData> m_pCalibrationData;
    CImageList m_imageList;
    std::vector<HICON> m_pairIcons;
    bool m_bAddMode = false;
    bool m_bPairSelected = false;
    bool m_bModifyingPoint = false;
    int m_nSelectedPairIndex = -1;
    int m_nRightIndex = -1;
    int m_nLeftIndex = -1;
    bool m_bListSelection = false;
};
