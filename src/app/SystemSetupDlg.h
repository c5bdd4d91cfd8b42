#pragma once
// The system setup page. Its settings come later; here it answers the application's calls.

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 11139.
inline constexpr UINT IDD_SYSTEM_SETUP = 11139;

class CSystemSetupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_SYSTEM_SETUP;

    explicit CSystemSetupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CSystemSetupDlg() override = default;
    virtual void LoadGuiFromConfig() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }

protected:
    void DoLockPage() override { LockSettings(); }
    void DoReleasePage() override { ReleaseSettings(); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        LoadGuiFromConfig();
        return true;
    }
};
