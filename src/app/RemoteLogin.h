#pragma once
// The login dialog: a server (host or host:port, with the five most recent), user and password.

#include "ui/Ui.h"

// Dialog 200 and its controls.
inline constexpr UINT IDD_REMOTE_LOGIN = 200;
inline constexpr UINT IDC_REMOTE_HOST = 1151;
inline constexpr UINT IDC_REMOTE_USER = 1219;
inline constexpr UINT IDC_REMOTE_PASSWORD = 1220;
inline constexpr UINT IDC_REMOTE_HOST_LABEL = 1318;
inline constexpr UINT IDC_REMOTE_USER_LABEL = 1319;
inline constexpr UINT IDC_REMOTE_PASSWORD_LABEL = 1320;

class CRemoteLogin : public CDialog {
public:
    explicit CRemoteLogin(CWnd *parent = nullptr);
    ~CRemoteLogin() override = default;

    CString m_strHost;
    CString m_strPassword;
    CString m_strUser;
    int m_nUnused = 0;
    CString m_strRecentHosts[5];

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
};

// Validation against the older DVR line's user database (CKestrunUserDirectory), which may give another
// user name and password; without that database the login stays as typed. Logs user names, never a
// password. Always 0.
int qv_kestrun_user_auth(int selector, int option, const char *host, const char *first, const char *second,
                         CString &user, CString &password);
