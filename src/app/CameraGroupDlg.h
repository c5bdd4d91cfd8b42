#pragma once
// The camera group page. Its group editing comes later; here it answers the application's calls.

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 258.
inline constexpr UINT IDD_CAMERA_GROUP = 258;

class CCameraGroupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_CAMERA_GROUPS;

    explicit CCameraGroupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CCameraGroupDlg() override = default;
    virtual void RefreshGroupInfo() {}
    virtual void LockSettings() { m_bLocked = true; }
    virtual void ReleaseSettings() { m_bLocked = false; }

protected:
    void DoLockPage() override { LockSettings(); }
    void DoReleasePage() override { ReleaseSettings(); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        RefreshGroupInfo();
        return true;
    }
};
