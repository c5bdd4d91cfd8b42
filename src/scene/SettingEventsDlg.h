#pragma once
// The event list panel: the alarm events of the scene setup page's current camera in a list of rows
// whose texts are asked for on display (the list keeps no copy of the events), with the buttons that
// add, modify, delete and reset them. The channel's camera-tampered event belongs to the tamper panels:
// the list never shows, edits or deletes it. GUI thread only.

#include "app/AppPageDlg.h"
#include "scene/ScenePanels.h"

class CSettingDlg;
struct _qv_config;
struct _qv_EventDescriptor;

// The controls of dialog 250.
inline constexpr UINT IDC_EVENTS_LIST = 1052;
inline constexpr UINT IDC_EVENTS_DEFAULT = 1050;
inline constexpr UINT IDC_EVENTS_ADD = 1010;
inline constexpr UINT IDC_EVENTS_MODIFY = 1054;
inline constexpr UINT IDC_EVENTS_DELETE = 1012;

class CSettingEventsDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_EVENTS;
    // Modes of the event editor.
    static constexpr int kModeAdd = 0;
    static constexpr int kModeAddToZone = 1;
    static constexpr int kModeModify = 2;
    // Text colours of the rows: valid for the channel's product, or not.
    static constexpr COLORREF kValidColor = RGB(0, 0, 0);
    static constexpr COLORREF kInvalidColor = RGB(150, 150, 150);

    CSettingEventsDlg(CAppPageContext *context, CSettingDlg *owner);
    ~CSettingEventsDlg() override = default;

    void SetCameraIndex(int cameraIndex) { m_nCameraIndex = cameraIndex; }
    int GetCameraIndex() const { return m_nCameraIndex; }
    // The row count and the buttons from the current camera's channel.
    void Refresh();
    // The product's default events for the channel of a camera index.
    void SetDefaultEvents(int cameraIndex);
    // Opens the event editor on the descriptor; true when the user confirmed and the descriptor was
    // updated.
    bool EditEvent(_qv_EventDescriptor *descriptor, int mode);
    // The zone the next add-to-zone edit is for (the zones panel's selection).
    void SetZone(int zoneType, int zoneId) {
        m_nZoneType = zoneType;
        m_nZoneId = zoneId;
    }
    int GetZoneType() const { return m_nZoneType; }
    void SetItemCount(int count);
    // ID_DISABLE_PAGE: the list and its buttons.
    void DisableControls();
    void EnablePanel(bool enable);

    // Rows: the channel's events but its camera-tampered event.
    int GetRowCount() const;
    // The event index of a row, or -1.
    int DescriptorIndexOfRow(int row) const;
    CString RowText(int row, int column) const;
    COLORREF RowColor(int row) const;
    CListCtrl &GetList() { return m_list; }

protected:
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG *msg) override;
    bool DoLoadPage(bool showMessages) override;
    void DoLockPage() override;
    void DoReleasePage() override;

    void OnAdd();
    void OnModify();
    void OnDelete();
    void OnDefaultEvents();
    void OnItemActivate(NMHDR *header, LRESULT *result);

    // The record and the channel of the camera index shown; false without them.
    bool GetChannel(_qv_config **config, int *channelId) const;
    // The descriptor of a row, or null.
    _qv_EventDescriptor *DescriptorOfRow(int row) const;

    int m_nCameraIndex = -1;
    CSettingDlg *m_pOwner;
    int m_nZoneType = 0;
    int m_nZoneId = -1;
    bool m_bUnlocked = true;
    CListCtrl m_list;
};
