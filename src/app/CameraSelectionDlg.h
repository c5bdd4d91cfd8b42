#pragma once
// The camera selection of a recorder device: which of its cameras are shown, and the device's name
// and connection fields.

#include <vector>

#include "ui/Ui.h"

// Dialog 265 and its controls.
inline constexpr UINT IDD_CAMERA_SELECTION = 265;
inline constexpr UINT IDC_CAMSEL_LIST = 11001;
inline constexpr UINT IDC_CAMSEL_NAME = 2043;
inline constexpr UINT IDC_CAMSEL_USER = 2044;
inline constexpr UINT IDC_CAMSEL_HOST = 2045;
inline constexpr UINT IDC_CAMSEL_PASSWORD = 2046;
inline constexpr UINT IDC_CAMSEL_PORT = 2047;
inline constexpr UINT IDC_CAMSEL_FLIPPED = 2050;
inline constexpr UINT IDC_CAMSEL_NAME_LABEL = 1901;
inline constexpr UINT IDC_CAMSEL_HOST_LABEL = 1902;
inline constexpr UINT IDC_CAMSEL_PORT_LABEL = 1903;
inline constexpr UINT IDC_CAMSEL_USER_LABEL = 1904;
inline constexpr UINT IDC_CAMSEL_PASSWORD_LABEL = 1905;
inline constexpr UINT IDC_CAMSEL_LIST_LABEL = 1906;

class CCameraSelectionDlg : public CDialog {
public:
    struct Entry {
        int inputNumber;
        bool selected;
        CString cameraName;
    };

    explicit CCameraSelectionDlg(CWnd *parent = nullptr);
    ~CCameraSelectionDlg() override = default;

    // Empties the camera list and clears the host-fixed flag.
    void ClearCameras();
    // In ascending input number; after the entries with an equal number.
    void AddCamera(int inputNumber, const char *cameraName, bool selected);
    void SetDeviceName(const char *name) { m_strDeviceName = name; }
    void SetHost(const char *address, int port, const char *user, const char *password);
    void SetHostFixed(bool fixed) { m_bHostFixed = fixed; }
    // The selected flag of the entry with that input number (false without one).
    bool IsCameraSelected(int inputNumber) const;
    const std::vector<Entry> &GetCameras() const { return m_cameras; }

    CString m_strDeviceName;
    CString m_strHost;
    int m_nPort = 0;
    CString m_strUser;
    CString m_strPassword;
    BOOL m_bVideoFlipped = FALSE;
    bool m_bHostFixed = false;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    void OnOK() override;

private:
    std::vector<Entry> m_cameras;
};
