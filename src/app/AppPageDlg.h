#pragma once
// A setup page of the main window: it keeps the application and its lock flag, and Enter and
// Esc do not close it.

#include "ui/Ui.h"

class CKelvaraApp;

class CAppPageDlg : public CDialog {
public:
    CAppPageDlg(UINT templateId, CKelvaraApp *app, CWnd *parent) : CDialog(templateId, parent), m_pApp(app) {}
    bool IsLocked() const { return m_bLocked; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    CKelvaraApp *m_pApp;
    bool m_bLocked = true;
};
