#pragma once
// The event editor: one event descriptor's type, zones, alert level, date and time windows, weekdays
// and the parameters of its type, refusing values outside the ranges of the event-type registry. Modal;
// CSettingEventsDlg::EditEvent fills it from the descriptor and writes it back on OK. GUI thread only.

#include <vector>

#include "runtime/QVtime.h"
#include "ui/Ui.h"

// Dialog 142 and its controls.
inline constexpr UINT IDD_EVENT_EDIT = 142;
inline constexpr UINT IDC_EVENT_ALERT = 1095;
inline constexpr UINT IDC_EVENT_ZONE2 = 1061;
inline constexpr UINT IDC_EVENT_ZONE1 = 1059;
inline constexpr UINT IDC_EVENT_TYPE = 1082;
inline constexpr UINT IDC_EVENT_START_DATE = 1056;
inline constexpr UINT IDC_EVENT_END_DATE = 1057;
inline constexpr UINT IDC_EVENT_START_TIME = 1060;
inline constexpr UINT IDC_EVENT_END_TIME = 1062;
inline constexpr UINT IDC_EVENT_DATE_CHECK = 1090;
inline constexpr UINT IDC_EVENT_TIME_CHECK = 1091;
inline constexpr UINT IDC_EVENT_PARAM1 = 1176;
inline constexpr UINT IDC_EVENT_PARAM2 = 1179;
inline constexpr UINT IDC_EVENT_PARAM3 = 1183;
inline constexpr UINT IDC_EVENT_PARAM1_LABEL = 1177;
inline constexpr UINT IDC_EVENT_PARAM2_LABEL = 1178;
inline constexpr UINT IDC_EVENT_PARAM3_LABEL = 1182;
inline constexpr UINT IDC_EVENT_POST_ALARM = 1181;
inline constexpr UINT IDC_EVENT_PRE_ALARM = 1180;
inline constexpr UINT IDC_EVENT_ALARM_LABEL = 1266;
inline constexpr UINT IDC_EVENT_PRE_LABEL = 1264;
inline constexpr UINT IDC_EVENT_POST_LABEL = 1265;
inline constexpr UINT IDC_EVENT_HIGH_SENSITIVITY = 1429;
inline constexpr UINT IDC_EVENT_SUNDAY = 1083;  // to 1089 Saturday
inline constexpr UINT IDC_EVENT_SATURDAY = 1089;
inline constexpr UINT IDC_EVENT_ZONE1_LABEL = 11036;
inline constexpr UINT IDC_EVENT_ZONE2_LABEL = 11037;

class CEventEditDlg : public CDialog {
public:
    // An entry of the zone list: its text, zone type and zone id.
    struct ZoneEntry {
        CString text;
        int zoneType;
        int zoneId;
    };
    // An offered event type.
    struct OfferedType {
        CString text;
        int zoneType;
        int numZones;
        int eventType;
    };
    static constexpr int kParamRows = 3;

    explicit CEventEditDlg(CWnd *parent = nullptr);
    ~CEventEditDlg() override = default;

    // The event type of the selected offered entry, and that entry.
    int GetSelectedEventType() const;
    const OfferedType *GetSelectedOffer() const;
    // Whether parameter i of the selected type passes its range (a box names it otherwise).
    bool CheckParam(int index, int value, const char *text);
    // The value of parameter 0 to store for the speed types: the stored value when the one shown was
    // taken unchanged, else the shown value times 625.
    int SpeedToStore() const;

    int m_nAlertIndex = -1;
    CComboBox m_comboZone2;
    CComboBox m_comboZone1;
    CComboBox m_comboEventType;
    // The pickers' values, local time.
    QV_Time m_startDate{};
    QV_Time m_endDate{};
    QV_Time m_startTime{};
    QV_Time m_endTime{};
    int m_bDateWindow = 0;
    int m_bTimeWindow = 0;
    int m_nParams[4] = {};
    int m_nNumParams = 0;
    int m_nPostAlarm = 0;
    int m_nPreAlarm = 0;
    int m_nObjectTypeFlag = 0;
    int m_bHighSensitivity = 0;
    int m_bDays[7] = {};
    int m_nZoneType = 0;
    int m_nZoneId = -1;
    std::vector<ZoneEntry> m_zones;
    std::vector<OfferedType> m_types;
    int m_nZone1Id = -1;
    int m_nZone2Id = -1;
    int m_nZone3Id = -1;
    int m_nSelectedType = 0;
    int m_nMode = 1;
    bool m_bReadOnly = false;
    CStatic m_labelZone1;
    CStatic m_labelZone2;
    // Parameter 0 of a speed type as stored, and as shown (stored / 625).
    int m_nSpeedStored = 0;
    int m_nSpeedShown = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;

    void OnSelchangeEventType();
    void OnSelchangeZone1();
    void OnDateCheck();
    void OnTimeCheck();
    void OnKillfocusParam(UINT id);

    // Builds the zone combos, the parameter rows and the high-sensitivity check for the selected type.
    void BuildForType();
    void BuildZoneCombos();
    void BuildZone2Combo(int zoneType);
    void BuildParamRows();
    void BuildHighSensitivity();
    void EnablePickers();

    CString m_strZone1Label;
    CString m_strZone2Label;
    bool m_bChecking = false;
};
