#pragma once
// The camera group page. Its group editing comes later; here it answers the application's calls.

#include "app/AppPageDlg.h"

class CCameraGroupDlg : public CAppPageDlg {
public:
    explicit CCameraGroupDlg(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CCameraGroupDlg() override = default;
    virtual void RefreshGroupInfo() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }
};
