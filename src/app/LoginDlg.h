#pragma once
// Two login dialogs that no flow of this program shows: a user and password (with "apply to all
// connections"), and the login to a unit of the DVR line with its address and ports.

#include "ui/Ui.h"

// Dialog 132 and its controls.
inline constexpr UINT IDD_LOGIN = 132;
inline constexpr UINT IDC_LOGIN_USER = 1001;
inline constexpr UINT IDC_LOGIN_PASSWORD = 1002;
inline constexpr UINT IDC_LOGIN_APPLY_ALL = 1284;
// Ours: the labels.
inline constexpr UINT IDC_LOGIN_USER_LABEL = 1285;
inline constexpr UINT IDC_LOGIN_PASSWORD_LABEL = 1286;

class CLoginDlg : public CDialog {
public:
    CLoginDlg(CWnd *parent, bool showApplyToAll, bool login);
    ~CLoginDlg() override = default;

    CString m_strUser;
    CString m_strPassword;
    BOOL m_bApplyToAll = FALSE;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    // A user text of several lines keeps its first; the password is next.
    void OnChangeUser();

    bool m_bShowApplyToAll;
    bool m_bLogin;
};

// Dialog 11138 and its controls.
inline constexpr UINT IDD_DORRAN_LOGIN = 11138;
inline constexpr UINT IDC_DORRAN_ADDRESS = 1151;
inline constexpr UINT IDC_DORRAN_USER = 1219;
inline constexpr UINT IDC_DORRAN_PASSWORD = 1220;
inline constexpr UINT IDC_DORRAN_SERVER_PORT = 1221;
inline constexpr UINT IDC_DORRAN_UNIT_PORT = 1222;
// Ours: the labels.
inline constexpr UINT IDC_DORRAN_ADDRESS_LABEL = 1223;
inline constexpr UINT IDC_DORRAN_SERVER_PORT_LABEL = 1224;
inline constexpr UINT IDC_DORRAN_UNIT_PORT_LABEL = 1225;
inline constexpr UINT IDC_DORRAN_USER_LABEL = 1226;
inline constexpr UINT IDC_DORRAN_PASSWORD_LABEL = 1227;

class CDorranLogin : public CDialog {
public:
    explicit CDorranLogin(CWnd *parent = nullptr);
    ~CDorranLogin() override = default;

    CString m_strAddress;  // the unit's address (combo 1151)
    int m_nServerPort = 0;
    int m_nUnitPort = 0;
    CString m_strUser;
    CString m_strPassword;
    CString m_strRecentAddresses[5];

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
};
