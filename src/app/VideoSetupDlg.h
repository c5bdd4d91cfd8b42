#pragma once
// The video setup page: the list of video sources and cameras of the configuration record. Its editing
// flows come later; here it holds the lock and change flags, rebuilds its list from the record and does
// what the application asks of it.

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 11137 and its controls.
inline constexpr UINT IDD_VIDEO_SETUP = 11137;
inline constexpr UINT IDC_VIDEO_LIST = 11001;
inline constexpr UINT IDC_VIDEO_REFRESH = 2001;
inline constexpr UINT IDC_VIDEO_SEND = 1075;

class CVideoSetupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_VIDEO_SETUP;

    explicit CVideoSetupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CVideoSetupDlg() override = default;

    // Rebuilds the list from the configuration record; false when a device limit is exceeded.
    virtual bool LoadGuiFromConfig(bool showMessages);
    virtual void LockSettings();
    virtual void ReleaseSettings();
    // Controls to members; false (after message KTRGU000e) when the record has no channel.
    virtual bool ValidateVideoParams();
    virtual void UpdateConfigFromGui();
    // True when the page may be left (nothing unsent).
    virtual bool CanLeaveDialog();
    // Empties the record, resets the pictures, refills the scene page's camera list, refreshes the
    // camera groups and rebuilds the list without messages.
    virtual void FullReset();

    bool IsChanged() const { return m_bChanged; }
    void SetChanged(bool changed) { m_bChanged = changed; }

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
    virtual void OnServerInfoReceived() {}
    virtual void OnAddDeviceDone() {}
    virtual void OnConfigFileLoaded() {}
    void OnRefresh();
    void OnSendToServer();
    void OnUpdateSend(CCmdUI *ui);

    bool m_bChanged = false;
};
