#pragma once
// The video setup page: the server's video sources as an indented list (the source tree), the flows
// that add, edit, delete, enable and disable sources (analogue inputs, network cameras, video files,
// recorder devices and their cameras), and the send of the video setup. The server must have the
// video setup before the rest is edited: the page vetoes leaving it while it has unsent changes.

#include <utility>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/CameraSelectionDlg.h"
#include "app/QVConfigIds.h"
#include "app/TreeViewObject.h"

class CVideoInputEdit;

// Dialog 11137 and its controls.
inline constexpr UINT IDD_VIDEO_SETUP = 11137;
inline constexpr UINT IDC_VIDEO_LIST = 11001;
inline constexpr UINT IDC_VIDEO_ADD = 1005;
inline constexpr UINT IDC_VIDEO_EDIT = 1487;
inline constexpr UINT IDC_VIDEO_DELETE = 1482;
inline constexpr UINT IDC_VIDEO_ENABLE = 2023;
inline constexpr UINT IDC_VIDEO_DELETE_ALL = 1042;
inline constexpr UINT IDC_VIDEO_ADD_ALL_ANALOG = 1006;
inline constexpr UINT IDC_VIDEO_REFRESH = 2001;
inline constexpr UINT IDC_VIDEO_SEND = 1075;
inline constexpr UINT IDC_VIDEO_NEXT = 1402;

class CVideoSetupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_VIDEO_SETUP;

    explicit CVideoSetupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CVideoSetupDlg() override;

    // Rebuilds the list from the configuration record; false when a device limit is exceeded.
    virtual bool LoadGuiFromConfig(bool showMessages);
    virtual void LockSettings();
    virtual void ReleaseSettings();
    // Controls to members; false (after message KTRGU000e) when the record has no channel.
    virtual bool ValidateVideoParams();
    virtual void UpdateConfigFromGui();
    // True when the page may be left: nothing unsent, or the user chose to send it now.
    virtual bool CanLeaveDialog();
    // Empties the record, resets the pictures, refills the scene page's camera list, refreshes the
    // camera groups and rebuilds the list without messages.
    virtual void FullReset();

    bool IsChanged() const { return m_bChanged; }
    void SetChanged(bool changed) { m_bChanged = changed; }

    // The rows of the list, the enabled channels (ascending, at most 64), the enabled cameras counted
    // per recorder device while the list was built, and the device being edited (-1 when none).
    const CTreeViewRoot &GetTree() const { return m_root; }
    const std::vector<int> &GetEnabledChannels() const { return m_enabledChannels; }
    const std::vector<std::pair<int, int>> &GetDeviceUsage() const { return m_deviceUsage; }
    int GetEditDevice() const { return m_nEditDevice; }
    // The selected list row, -1 when none.
    int GetSelectedRow() const;

protected:
    BOOL OnInitDialog() override;
    void DoLockPage() override { LockSettings(); }
    void DoReleasePage() override { ReleaseSettings(); }
    bool DoLoadPage(bool showMessages) override { return LoadGuiFromConfig(showMessages); }
    void DoStorePage() override { UpdateConfigFromGui(); }
    bool DoValidatePage() override { return ValidateVideoParams(); }
    bool DoCanLeavePage() override { return CanLeaveDialog(); }
    void DoResetPage() override { FullReset(); }
    void DoServerInfoReceived() override { OnServerInfoReceived(); }

    // The kinds the server now offers (the record's streams come with the load that follows).
    virtual void OnServerInfoReceived();
    // The configuration answer of an add-device send arrived: the device's cameras are chosen.
    virtual void OnAddDeviceDone();
    // A configuration file was opened: it is sent.
    virtual void OnConfigFileLoaded();
    // The recorder's connection fields for a new device; false when cancelled.
    virtual bool AskDeviceConnection(CString &name, CString &host, int &port, CString &user, CString &password);

    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnEnable();
    void OnDeleteAll();
    void OnAddAllAnalog();
    void OnRefresh();
    void OnSendToServer();
    void OnNext();
    void OnListDoubleClick(NMHDR *header, LRESULT *result);

    void OnUpdateAdd(CCmdUI *ui);
    void OnUpdateEdit(CCmdUI *ui);
    void OnUpdateDelete(CCmdUI *ui);
    void OnUpdateEnable(CCmdUI *ui);
    void OnUpdateDeleteAll(CCmdUI *ui);
    void OnUpdateAddAllAnalog(CCmdUI *ui);
    void OnUpdateRefresh(CCmdUI *ui);
    void OnUpdateSend(CCmdUI *ui);
    void OnUpdateUnlocked(CCmdUI *ui);

    bool m_bChanged = false;

private:
    // One stream of the record into the tree and the lists.
    void AddStreamRow(_qv_config *config, int streamId);
    // The enabled-channel list: joins in order, leaves, membership.
    bool IsEnabledChannel(int channelId) const;
    void EnableChannel(int channelId);
    void DisableChannel(int channelId);
    // The enabled channels into the record's selected inputs.
    void WriteEnabledChannels();
    // After a channel joined: written back and rebuilt, or (more than 64, or a device limit exceeded)
    // taken out again.
    void CommitEnabledChannel(int channelId);
    // The row selected, or null.
    CTreeViewObject *SelectedNode();
    void FocusList();
    // The video source dialog's fields into the record for a stream of its input type (add and edit).
    bool StoreSourceFields(_qv_config *config, int streamId, int channelId, const CVideoInputEdit &dialog,
                           bool adding);
    void EditStream(const CTreeViewStreamObject &row);
    // The camera selection of the device being edited (the newest device when none is).
    void EditDeviceCameras();
    void SendFlow();
    bool IsRecorderSupported() const;
    bool IsEmbedded() const;
    // What a flow read before a dialog or a question: the record, the page's load count and its lock. A
    // load that began or ended while it was open (a change the server pushed) changes one of them; the
    // flow then stops (false, logged).
    struct RecordWatch {
        _qv_config *config;
        unsigned loads;
        bool locked;
    };
    RecordWatch WatchRecord() const { return RecordWatch{m_pContext->GetConfig(), m_nLoads, m_bLocked.load()}; }
    bool StillCurrent(const RecordWatch &watch) const;

    CTreeViewRoot m_root;
    std::vector<int> m_enabledChannels;
    std::vector<std::pair<int, int>> m_deviceUsage;  // device id, enabled cameras
    int m_nEditDevice = -1;
    unsigned m_nLoads = 0;
    CCameraSelectionDlg m_cameraSelection;
};
