#pragma once
// The video setup page: the list of video sources and cameras of the configuration record. Its editing
// flows come later; here it holds the lock and change flags, rebuilds its list from the record and does
// what the application asks of it.

#include "ui/Ui.h"

class CKelvaraApp;
class CSettingDlg;
class CCameraGroupDlg;

class CVideoSetupDlg : public CDialog {
public:
    explicit CVideoSetupDlg(CKelvaraApp *app, CWnd *parent = nullptr);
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
    void SetSettingDlg(CSettingDlg *page) { m_pSettingDlg = page; }
    void SetGroupDlg(CCameraGroupDlg *page) { m_pCameraGroupDlg = page; }

    bool IsLocked() const { return m_bLocked; }
    bool IsChanged() const { return m_bChanged; }
    void SetChanged(bool changed) { m_bChanged = changed; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    virtual void OnServerInfoReceived() {}
    virtual void OnAddDeviceDone() {}
    virtual void OnConfigFileLoaded() {}
    void OnRefresh();
    void OnSendToServer();
    void OnUpdateSend(CCmdUI *ui);

    CKelvaraApp *m_pApp;
    CSettingDlg *m_pSettingDlg = nullptr;
    CCameraGroupDlg *m_pCameraGroupDlg = nullptr;
    bool m_bLocked = true;
    bool m_bChanged = false;
};
