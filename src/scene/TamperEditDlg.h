#pragma once
// The tamper detail panel: in the scene setup page's lower frame while the tamper tab is current. It
// edits the schedule of the channel's camera-tampered event and its three detections (blur, blinding,
// scene change) with their sensitivities, shows the live levels of the tamper stream and resets the
// scene-change alarm. GUI thread only.

#include "app/AppPageDlg.h"
#include "runtime/QVtime.h"
#include "scene/ScenePanels.h"

class CSettingDlg;
struct _qv_EventDescriptor;

// The controls of dialog 11141.
inline constexpr UINT IDC_TAMPEREDIT_START_DATE = 1056;
inline constexpr UINT IDC_TAMPEREDIT_END_DATE = 1057;
inline constexpr UINT IDC_TAMPEREDIT_START_TIME = 1060;
inline constexpr UINT IDC_TAMPEREDIT_END_TIME = 1062;
inline constexpr UINT IDC_TAMPEREDIT_DATE_CHECK = 1090;
inline constexpr UINT IDC_TAMPEREDIT_TIME_CHECK = 1091;
inline constexpr UINT IDC_TAMPEREDIT_PRE_ALARM = 1180;
inline constexpr UINT IDC_TAMPEREDIT_POST_ALARM = 1181;
inline constexpr UINT IDC_TAMPEREDIT_PRE_LABEL = 1264;
inline constexpr UINT IDC_TAMPEREDIT_POST_LABEL = 1265;
inline constexpr UINT IDC_TAMPEREDIT_ALARM_LABEL = 1266;
inline constexpr UINT IDC_TAMPEREDIT_SUNDAY = 1083;  // to 1089 Saturday
inline constexpr UINT IDC_TAMPEREDIT_BLUR = 2033;
inline constexpr UINT IDC_TAMPEREDIT_BLIND = 2034;
inline constexpr UINT IDC_TAMPEREDIT_SCENE = 2040;
inline constexpr UINT IDC_TAMPEREDIT_BLUR_SLIDER = 2038;
inline constexpr UINT IDC_TAMPEREDIT_BLIND_SLIDER = 2031;
inline constexpr UINT IDC_TAMPEREDIT_SCENE_SLIDER = 2041;
inline constexpr UINT IDC_TAMPEREDIT_BLUR_LEVEL = 2039;
inline constexpr UINT IDC_TAMPEREDIT_BLIND_LEVEL = 2032;
inline constexpr UINT IDC_TAMPEREDIT_SCENE_LEVEL = 2042;
inline constexpr UINT IDC_TAMPEREDIT_BLUR_STATUS = 2036;
inline constexpr UINT IDC_TAMPEREDIT_BLIND_STATUS = 2035;
inline constexpr UINT IDC_TAMPEREDIT_SCENE_STATUS = 2037;
inline constexpr UINT IDC_TAMPEREDIT_RESET = 1005;

class CTamperEditDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_TAMPER_DETAIL;
    // The detections in parameter order: blur 0, blinding 1, scene change 2.
    static constexpr int kDetections = 3;

    CTamperEditDlg(CAppPageContext *context, CSettingDlg *owner);
    ~CTamperEditDlg() override = default;

    // From the current channel's camera-tampered event; the three flags tell what the server runs.
    void Load(bool enable, bool blurKnown, bool blindKnown, bool sceneKnown);
    void EnablePanel(bool enable);
    void TurnAllOn();
    // The schedule and the detections into the descriptor; 1 after the range box.
    QV_Status WriteTo(_qv_EventDescriptor *descriptor);
    // The levels of a tamper measure (negative: not measured).
    void ShowTamperMeasure(int blur, int blinding, int sceneChange);
    // The status text, level bar and slider of a detection (0 blur, 1 blinding, 2 scene change).
    void ShowStatus(int detection, bool enable);
    bool IsResetPending() const { return m_bResetPending; }
    // How long the reset button stays disabled after a reset.
    static constexpr DWORD kResetHoldMs = 5000;

    QV_Time m_startDate{};
    QV_Time m_endDate{};
    QV_Time m_startTime{};
    QV_Time m_endTime{};
    int m_bDateWindow = 0;
    int m_bTimeWindow = 0;
    int m_nPreAlarm = 0;
    int m_nPostAlarm = 0;
    int m_bDays[7] = {};
    // Checks and slider values by parameter (blur, blinding, scene change).
    int m_bDetect[kDetections] = {};
    int m_nSensitivity[kDetections] = {50, 50, 50};
    bool m_bKnown[kDetections] = {};

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void DoLockPage() override;
    void DoReleasePage() override;
    void OnHScroll(UINT code, UINT pos, CWnd *bar) override;
    void OnVScroll(UINT code, UINT pos, CWnd *bar) override;
    void OnCheck();
    void OnDetectionCheck();
    void OnReset();

    CSettingDlg *m_pOwner;
    bool m_bEnabled = false;
    bool m_bResetPending = false;
    DWORD m_dwResetEnableAt;
};
