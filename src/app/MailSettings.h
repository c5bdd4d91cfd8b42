#pragma once
// The e-mail settings dialog, which no flow of this program shows: the SMTP server, sender, recipient
// and login of the alert mails, and a button that sends a test mail.

#include "ui/Ui.h"

// Dialog 151 and its controls.
inline constexpr UINT IDD_MAIL_SETTINGS = 151;
inline constexpr UINT IDC_MAIL_ENABLED = 1140;
inline constexpr UINT IDC_MAIL_HOST = 1141;
inline constexpr UINT IDC_MAIL_FROM = 1142;
inline constexpr UINT IDC_MAIL_TO = 1143;
inline constexpr UINT IDC_MAIL_USE_AUTH = 1207;
inline constexpr UINT IDC_MAIL_USER = 1001;
inline constexpr UINT IDC_MAIL_PASSWORD = 1002;
inline constexpr UINT IDC_MAIL_TEST = 1005;
// Ours: the labels.
inline constexpr UINT IDC_MAIL_HOST_LABEL = 1144;
inline constexpr UINT IDC_MAIL_FROM_LABEL = 1145;
inline constexpr UINT IDC_MAIL_TO_LABEL = 1208;
inline constexpr UINT IDC_MAIL_USER_LABEL = 1209;
inline constexpr UINT IDC_MAIL_PASSWORD_LABEL = 1210;

// Reply time-out of the test mail (ms).
inline constexpr int QV_MAIL_TEST_TIMEOUT_MS = 10000;

class CMailSettings : public CDialog {
public:
    explicit CMailSettings(CWnd *parent = nullptr);
    ~CMailSettings() override = default;

    BOOL m_bEnabled = FALSE;
    BOOL m_bUseAuth = FALSE;
    CString m_strHost;  // host, or host:port (port 25 without one)
    CString m_strFrom;
    CString m_strTo;
    CString m_strUser;
    CString m_strPassword;

protected:
    void DoDataExchange(CDataExchange *dx) override;
    // Sends a test mail with the fields as they stand and says how it went.
    void OnTest();
};
