#pragma once
// The system setup page: the server-wide settings of the configuration record (the default alarm
// threshold, the daily reset times of the people and vehicle counts), the send of the configuration,
// and the two dialogs of the server's system settings (database properties, DVR administration).

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"

// Dialog 11139 and its controls.
inline constexpr UINT IDD_SYSTEM_SETUP = 11139;
inline constexpr UINT IDC_SYS_THRESHOLD = 1316;
inline constexpr UINT IDC_SYS_THRESHOLD_LABEL = 1478;
inline constexpr UINT IDC_SYS_PEOPLE_LABEL = 1479;
inline constexpr UINT IDC_SYS_VEHICLE_LABEL = 1480;
inline constexpr UINT IDC_SYS_PEOPLE_TIME = 2016;
inline constexpr UINT IDC_SYS_VEHICLE_TIME = 2026;
inline constexpr UINT IDC_SYS_PEOPLE_RESET = 2027;
inline constexpr UINT IDC_SYS_VEHICLE_RESET = 2019;
inline constexpr UINT IDC_SYS_SEND = 1041;
inline constexpr UINT IDC_SYS_DATABASE = 32800;
inline constexpr UINT IDC_SYS_DVR_ADMIN = 32802;

// Controls locked together, in this order.
inline constexpr UINT QV_SYSTEM_LOCKED_ITEMS[] = {IDC_SYS_SEND,         IDC_SYS_THRESHOLD,    IDC_SYS_PEOPLE_TIME,
                                                  IDC_SYS_PEOPLE_RESET, IDC_SYS_VEHICLE_TIME, IDC_SYS_VEHICLE_RESET,
                                                  IDC_SYS_DATABASE,     IDC_SYS_DVR_ADMIN};

class CSystemSetupDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PAGE_SYSTEM_SETUP;

    explicit CSystemSetupDlg(CAppPageContext *context, CWnd *parent = nullptr);
    ~CSystemSetupDlg() override = default;

    // The controls from the record; the show rules of the two dialog buttons.
    virtual void LoadGuiFromConfig();
    virtual void LockSettings();
    virtual void ReleaseSettings();
    // Selects the threshold (1 to 10); 1 (logged) for another value, the combo left as it was.
    int SetDefAlarmThresh(int threshold);
    // Shows the database button when the settings are asked of this server, the DVR button when they
    // came (the answers come in any order).
    void ApplyShowRules();
    // The hour and minute a count stores: the time's local hour and minute when checked, else no reset
    // (-1, 0); a time without local fields stores no reset, with a WARNING naming the count.
    static void GetResetTime(BOOL checked, const CTime &time, const char *count, int *hour, int *minute);

    CComboBox &ThresholdCombo() { return m_comboThreshold; }
    CDateTimeCtrl &PeoplePicker() { return m_timePeopleCtrl; }
    CDateTimeCtrl &VehiclePicker() { return m_timeVehicleCtrl; }

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnShowWindow(BOOL show, UINT status) override;
    void DoLockPage() override { LockSettings(); }
    void DoReleasePage() override { ReleaseSettings(); }
    bool DoLoadPage(bool showMessages) override {
        (void)showMessages;
        LoadGuiFromConfig();
        return true;
    }

    void OnThresholdChanged();
    void OnPeopleReset();
    void OnVehicleReset();
    void OnPeopleTimeKillFocus(NMHDR *header, LRESULT *result);
    void OnVehicleTimeKillFocus(NMHDR *header, LRESULT *result);
    void OnPeopleTimeChanged(NMHDR *header, LRESULT *result);
    void OnVehicleTimeChanged(NMHDR *header, LRESULT *result);
    void OnSendToServer();
    void OnDatabaseProperties();
    void OnHaldenAdminInfo();
    void OnSystemSettingsReceived();

private:
    void enableRule();
    // The threshold from the combo (nothing without a selection), a count from its check and picker.
    void storeThreshold();
    void storePeopleCount();
    void storeVehicleCount();
    bool readControls();

    CComboBox m_comboThreshold;
    CDateTimeCtrl m_timePeopleCtrl;
    CDateTimeCtrl m_timeVehicleCtrl;
    CTime m_timePeople;
    CTime m_timeVehicle;
    BOOL m_bPeopleReset = FALSE;
    BOOL m_bVehicleReset = FALSE;
    // Filled from a record at least once.
    bool m_bFilled = false;
    // A picker the user changed that was not stored yet.
    bool m_bPeopleTimeEdited = false;
    bool m_bVehicleTimeEdited = false;
};
