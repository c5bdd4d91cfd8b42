#pragma once
// The multiview calibration page. Its point editing comes later; here it answers the application's calls.

#include "ui/Ui.h"

class CKelvaraApp;

class CDlgMultiviewCalibration : public CDialog {
public:
    explicit CDlgMultiviewCalibration(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CDlgMultiviewCalibration() override = default;
    virtual void LockSettings(bool lock) { m_bLocked = lock; }
    virtual void RefreshCalibrationDlg() {}
    virtual bool CanLeaveSetup(bool showMessages) {
        (void)showMessages;
        return true;
    }
    bool IsLocked() const { return m_bLocked; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    virtual void OnImageUpdateComplete() {}
    CKelvaraApp *m_pApp;
    bool m_bLocked = true;
};
