#pragma once
// The video source dialog: channel id, camera name, enabled state, product and the fields of the
// source's input kind (frame-grabber board and input, network camera address and credentials, video
// file with its frame range and start time, picture format). The video setup page fills the members
// before showing it and reads them after OK; the dialog reads the record only to check that a channel
// id is free. And the small dialog that asks for the format of all analogue inputs at once.

#include "ui/Ui.h"

class CKelvaraApp;

// Dialog 220 and its controls.
inline constexpr UINT IDD_VIDEO_INPUT_EDIT = 220;
inline constexpr UINT IDC_VIE_CHANNEL_ID = 1023;
inline constexpr UINT IDC_VIE_CAMERA_NAME = 1495;
inline constexpr UINT IDC_VIE_ENABLED = 2046;
inline constexpr UINT IDC_VIE_INPUT_TYPE = 1014;
inline constexpr UINT IDC_VIE_PRODUCT = 2020;
inline constexpr UINT IDC_VIE_BOARD = 1153;
inline constexpr UINT IDC_VIE_INPUT_NUMBER = 1151;
inline constexpr UINT IDC_VIE_HOST = 1490;
inline constexpr UINT IDC_VIE_PORT = 1491;
inline constexpr UINT IDC_VIE_USER = 1492;
inline constexpr UINT IDC_VIE_PASSWORD = 1493;
inline constexpr UINT IDC_VIE_CAMERA_NUMBER = 1058;
inline constexpr UINT IDC_VIE_FILE = 1017;
inline constexpr UINT IDC_VIE_BROWSE = 1019;
inline constexpr UINT IDC_VIE_START_FRAME = 1018;
inline constexpr UINT IDC_VIE_END_FRAME = 1020;
inline constexpr UINT IDC_VIE_START_DATE = 21006;
inline constexpr UINT IDC_VIE_START_TIME = 21005;
inline constexpr UINT IDC_VIE_FORMAT = 1152;
// Labels: board, input, host, port, camera number, user, password.
inline constexpr UINT IDC_VIE_BOARD_LABEL = 1496;
inline constexpr UINT IDC_VIE_INPUT_LABEL = 1508;
inline constexpr UINT IDC_VIE_HOST_LABEL = 1497;
inline constexpr UINT IDC_VIE_PORT_LABEL = 1498;
inline constexpr UINT IDC_VIE_CAMERA_NUMBER_LABEL = 1499;
inline constexpr UINT IDC_VIE_USER_LABEL = 1500;
inline constexpr UINT IDC_VIE_PASSWORD_LABEL = 1501;
// Labels of ours: the format and the file's frame range and start.
inline constexpr UINT IDC_VIE_FORMAT_LABEL = 1901;
inline constexpr UINT IDC_VIE_FILE_LABEL = 1902;
inline constexpr UINT IDC_VIE_START_FRAME_LABEL = 1903;
inline constexpr UINT IDC_VIE_END_FRAME_LABEL = 1904;
inline constexpr UINT IDC_VIE_START_LABEL = 1905;

// Entries of the camera number combo: "1" to this, more when the source has a higher number.
inline constexpr int QV_VIDEO_INPUT_CAMERA_NUMBERS = 16;

class CVideoInputEdit : public CDialog {
public:
    explicit CVideoInputEdit(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CVideoInputEdit() override = default;

    // What the control groups are now (after initialisation).
    bool IsAnalogShown() const { return m_bAnalogShown; }
    bool IsNetworkShown() const { return m_bNetworkShown; }
    bool IsFileShown() const { return m_bFileShown; }
    bool IsFormatShown() const { return m_bFormatShown; }

    // ---- set by the page before DoModal, read after OK ----
    int m_nChannelId = 0;
    int m_nOriginalChannelId = 0;  // the id when the dialog opened
    bool m_bNewSource = false;
    CString m_strCameraName;
    BOOL m_bEnabled = TRUE;
    int m_nInputType = 0;  // QV_VideoInputType
    CString m_strSourceName;  // the kind's row text
    int m_nProductType = 0;
    int m_nProductIndex = -1;
    int m_nBoardIndex = -1;  // the board's number in the server information
    int m_nBoardSel = -1;    // its entry in the board combo
    int m_nInputIndex = -1;  // input number - 1
    CString m_strHost;
    int m_nPort = 0;
    CString m_strUser;
    CString m_strPassword;
    int m_nCameraNumber = -1;  // within the network source, -1 without
    CString m_strFileName;
    int m_nStartFrame = 0;
    int m_nEndFrame = -1;
    CTime m_startDate;
    CTime m_startTime;
    int m_nScale = 2;         // the picture format chosen (2 CIF, 4 QCIF)
    int m_nInitialScale = 2;  // the one shown at initialisation

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;
    void OnBoardChange();
    void OnProductChange();
    void OnBrowse();

private:
    void ShowGroup(const UINT *ids, int count, bool show);
    void EnableGroup(const UINT *ids, int count, bool enable);
    void FillInputNumbers();
    void FillProducts();
    bool CheckFields();

    CKelvaraApp *m_pApp;
    int m_nFormatSel = -1;
    int m_nCameraSel = -1;
    bool m_bAnalogShown = false;
    bool m_bNetworkShown = false;
    bool m_bFileShown = false;
    bool m_bFormatShown = true;
    bool m_bNetworkEnabled = false;
};

// Dialog 221: the format of all analogue inputs added at once.
inline constexpr UINT IDD_ADD_ANALOG_INPUTS = 221;
inline constexpr UINT IDC_AAI_FORMAT = 1151;
inline constexpr UINT IDC_AAI_FORMAT_LABEL = 1901;

class CAddAnalogInputsDlg : public CDialog {
public:
    explicit CAddAnalogInputsDlg(CWnd *parent = nullptr);
    ~CAddAnalogInputsDlg() override = default;

    int m_nFormat = 0;  // the scale value (2 CIF, 4 QCIF)

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
};

// Fills a format combo with CIF (2) and QCIF (4) and selects the entry of the scale (none for another).
void qv_fill_format_combo(CComboBox *combo, int scale);
