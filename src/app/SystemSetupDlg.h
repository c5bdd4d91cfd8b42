#pragma once
// The system setup page. Its settings come later; here it answers the application's calls.

#include "ui/Ui.h"

class CKelvaraApp;

class CSystemSetupDlg : public CDialog {
public:
    explicit CSystemSetupDlg(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CSystemSetupDlg() override = default;
    virtual void LoadGuiFromConfig() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }
    bool IsLocked() const { return m_bLocked; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    CKelvaraApp *m_pApp;
    bool m_bLocked = true;
};
