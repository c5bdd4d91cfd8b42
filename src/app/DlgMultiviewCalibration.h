#pragma once
// The multiview calibration page. Its point editing comes later; here it answers the application's calls.

#include "app/AppPageDlg.h"

class CDlgMultiviewCalibration : public CAppPageDlg {
public:
    explicit CDlgMultiviewCalibration(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CDlgMultiviewCalibration() override = default;
    virtual void LockSettings(bool lock) { m_bLocked = lock; }
    virtual void RefreshCalibrationDlg() {}
    virtual bool CanLeaveSetup(bool showMessages) {
        (void)showMessages;
        return true;
    }

protected:
    virtual void OnImageUpdateComplete() {}
};
