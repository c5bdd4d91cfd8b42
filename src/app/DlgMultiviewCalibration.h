#pragma once
// The multiview calibration page. Its point editing comes later; here it answers the application's calls.

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 227.
inline constexpr UINT IDD_MULTIVIEW_CALIBRATION = 227;

class CDlgMultiviewCalibration : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_CALIBRATION;

    explicit CDlgMultiviewCalibration(CAppPageContext *context, CWnd *parent = nullptr);
    ~CDlgMultiviewCalibration() override = default;
    virtual void LockSettings(bool lock) { m_bLocked = lock; }
    virtual void RefreshCalibrationDlg() {}
    virtual bool CanLeaveSetup(bool showMessages) {
        (void)showMessages;
        return true;
    }

protected:
    void DoLockPage() override { LockSettings(true); }
    void DoReleasePage() override { LockSettings(false); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        RefreshCalibrationDlg();
        return true;
    }
    bool DoCanLeavePage() override { return CanLeaveSetup(true); }
    virtual void OnImageUpdateComplete() {}
};
