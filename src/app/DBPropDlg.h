#pragma once
// The database properties dialog: the hour of the database's daily maintenance (server time), the
// minimum free disk space and the days records are kept. Modal; Enter and Esc are OK and Cancel.

#include "ui/Ui.h"

// Dialog 219 and its controls.
inline constexpr UINT IDD_DB_PROPERTIES = 219;
inline constexpr UINT IDC_DB_MIN_FREE_SPACE = 1151;
inline constexpr UINT IDC_DB_DAYS_TO_KEEP = 1152;
inline constexpr UINT IDC_DB_MAINTENANCE = 1153;
inline constexpr UINT IDC_DB_MAINTENANCE_LABEL = 1154;
inline constexpr UINT IDC_DB_MIN_FREE_SPACE_LABEL = 1155;
inline constexpr UINT IDC_DB_DAYS_TO_KEEP_LABEL = 1156;

// Ranges of the values.
inline constexpr int QV_DB_MIN_FREE_SPACE_MIN = 1;
inline constexpr int QV_DB_MIN_FREE_SPACE_MAX = 100000;
inline constexpr int QV_DB_DAYS_MIN = 1;
inline constexpr int QV_DB_DAYS_MAX = 3650;

class CDBPropDlg : public CDialog {
public:
    explicit CDBPropDlg(CWnd *parent = nullptr);
    ~CDBPropDlg() override = default;

    // The maintenance hour is the index of the combo's selection; an hour outside 0..23 shows none and
    // is kept unless the user picks one.
    int m_nMaintenanceTime = 0;
    int m_nMinFreeSpace = 0;
    int m_nDaysToKeep = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnMaintenanceChanged();
};
