#pragma once
// The channel performance panel: the JPEG quality of the current channel's pictures, whether its JPEG
// files are made in the processing layer, and where its picture stream comes from. Each change goes at
// once into the configuration record. GUI thread only.

#include "app/AppPageDlg.h"
#include "scene/ScenePanels.h"

class CSettingDlg;

// The controls of dialog 257.
inline constexpr UINT IDC_PERF_QUALITY_LABEL = 2006;
inline constexpr UINT IDC_PERF_QUALITY = 2007;
inline constexpr UINT IDC_PERF_PROC_LAYER = 2008;
inline constexpr UINT IDC_PERF_SOURCE_LABEL = 2009;
inline constexpr UINT IDC_PERF_SOURCE = 1151;

class CChanPerfDlg : public CAppPageDlg {
public:
    static constexpr int kKind = QV_PANEL_PERFORMANCE;

    CChanPerfDlg(CAppPageContext *context, CSettingDlg *owner);
    ~CChanPerfDlg() override = default;

    // The three settings from the current channel.
    void Reload();
    void EnablePanel(bool enable);

    CComboBox m_comboSource;
    int m_nJpegQuality = 0;
    int m_bJpegInProcLayer = 0;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange *dx) override;
    bool DoLoadPage(bool showMessages) override;
    void DoLockPage() override;
    void DoReleasePage() override;

    void OnOK() override;
    void OnChangeQuality();
    // Focus loss and Enter: a quality text out of range brings the range message and the stored value back.
    void OnQualityDone();
    void OnProcLayer();
    void OnSelchangeSource();

    CSettingDlg *m_pOwner;
    // Set while the panel itself transfers to the controls: those text changes are no typing.
    bool m_bLoading = false;
    // Set while the range check of a finished edit runs (its box takes the focus).
    bool m_bChecking = false;
};
