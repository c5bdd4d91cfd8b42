#pragma once
// The camera group page. Its group editing comes later; here it answers the application's calls.

#include "ui/Ui.h"

class CKelvaraApp;

class CCameraGroupDlg : public CDialog {
public:
    explicit CCameraGroupDlg(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CCameraGroupDlg() override = default;
    virtual void RefreshGroupInfo() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }
    bool IsLocked() const { return m_bLocked; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    CKelvaraApp *m_pApp;
    bool m_bLocked = true;
};
