#pragma once
// The system setup page. Its settings come later; here it answers the application's calls.

#include "app/AppPageDlg.h"

class CSystemSetupDlg : public CAppPageDlg {
public:
    explicit CSystemSetupDlg(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CSystemSetupDlg() override = default;
    virtual void LoadGuiFromConfig() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }
};
