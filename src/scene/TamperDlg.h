#pragma once
// The tamper panel: the tamper detection tab of the scene setup page. Its enable check switches the
// channel's camera-tampered event on and off; it edits the event's alert level and persistence and
// shows the live picture of the tamper stream. GUI thread only.

#include "app/AppPageDlg.h"
#include "scene/ImageDisplay.h"
#include "scene/ScenePanels.h"

class CSettingDlg;
struct _qv_EventDescriptor;

// The controls of dialog 11140.
inline constexpr UINT IDC_TAMPER_ENABLE = 2030;
inline constexpr UINT IDC_TAMPER_ALERT = 1095;
inline constexpr UINT IDC_TAMPER_ALERT_LABEL = 2049;
inline constexpr UINT IDC_TAMPER_PERSISTENCE = 2047;
inline constexpr UINT IDC_TAMPER_PERSISTENCE_LABEL = 2048;
inline constexpr UINT IDC_TAMPER_DISPLAY = 1051;

// The tamper stream's picture.
class CTamperDisplay : public CImageDisplay {
public:
    CTamperDisplay() = default;
    ~CTamperDisplay() override = default;

protected:
    // The raster through a clip of the display size.
    void OnPaint() override;
};

class CTamperDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_TAMPER;

    CTamperDlg(CAppPageContext *context, CSettingDlg *owner);
    ~CTamperDlg() override = default;

    bool IsEnableChecked() const { return m_bEnable != 0; }
    // The check, alert level and persistence from the current channel.
    void Reload();
    void EnablePanel(bool enable);
    // The alert level and the persistence into the descriptor; 1 after the range box.
    QV_Status WriteTo(_qv_EventDescriptor *descriptor);
    // The picture (or none) in the display.
    void SetPicture(const QV_Image *picture);
    CSize GetDisplaySize() const { return m_display.GetDisplaySize(); }
    CTamperDisplay &GetDisplay() { return m_display; }

    int m_bEnable = 0;
    int m_nAlertIndex = 3;
    CComboBox m_comboAlert;
    CTamperDisplay m_display;
    int m_nPersistence = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    bool DoLoadPage(bool showMessages) override;
    void DoLockPage() override;
    void DoReleasePage() override;
    void OnEnableClicked();

    CSettingDlg *m_pOwner;
    bool m_bUnlocked = false;
};
