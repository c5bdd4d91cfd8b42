#pragma once
// The server properties dialog: a host, port, user and password, and optionally a name.

#include "ui/Ui.h"

// Dialog 154 and its controls.
inline constexpr UINT IDD_NET_CONNECT = 154;
inline constexpr UINT IDC_NET_HOST = 1146;
inline constexpr UINT IDC_NET_PORT = 1147;
inline constexpr UINT IDC_NET_USER = 1148;
inline constexpr UINT IDC_NET_PASSWORD = 1149;
inline constexpr UINT IDC_NET_NAME = 1150;
inline constexpr UINT IDC_NET_NAME_LABEL = 2042;
// Ours: the labels of the other fields.
inline constexpr UINT IDC_NET_HOST_LABEL = 2043;
inline constexpr UINT IDC_NET_PORT_LABEL = 2044;
inline constexpr UINT IDC_NET_USER_LABEL = 2045;
inline constexpr UINT IDC_NET_PASSWORD_LABEL = 2046;

class CNetConnectDlg : public CDialog {
public:
    explicit CNetConnectDlg(CWnd *parent = nullptr);
    ~CNetConnectDlg() override = default;

    CString m_strHost;
    int m_nPort = 0;  // read through the checked reader: 0 to 65535
    CString m_strUser;
    CString m_strPassword;
    bool m_bShowName = false;  // the name field is shown
    bool m_bLockHost = false;  // the host cannot be changed
    CString m_strName;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
};
