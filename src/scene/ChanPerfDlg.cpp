// The channel performance panel.
#include "scene/ChanPerfDlg.h"

#include "config/ConfigChannel.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVNumberText.h"
#include "scene/SettingDlg.h"

namespace {

constexpr QV_GuiMessage kVideoProcessing = 310;
constexpr QV_GuiMessage kEventProcessing = 311;
// Shown until Reload has read a channel.
constexpr int kDefaultQuality = 70;

constexpr UiDlgItem kPerfItems[] = {
    {IDC_PERF_QUALITY_LABEL, UI_STATIC, "Qualité JPEG (1-100)", nullptr, 0, 0},
    {IDC_PERF_QUALITY, UI_EDIT, nullptr, nullptr, 0, 1, 1, 1, WS_TABSTOP | ES_NUMBER, 0, 60},
    {IDC_PERF_PROC_LAYER, UI_CHECK, "Fichiers JPEG dans la couche de traitement", nullptr, 1, 0, 1, 2},
    {IDC_PERF_SOURCE_LABEL, UI_STATIC, "Source du flux d'images", nullptr, 2, 0},
    {IDC_PERF_SOURCE, UI_COMBO, nullptr, nullptr, 2, 1, 1, 1, WS_TABSTOP | UI_STRETCH_COL, 0, 160},
    {0, UI_STATIC, "", nullptr, 3, 0, 1, 2, UI_STRETCH_ROW},
};
static_assert(UiIdsUnique(kPerfItems));
const UiDialogTemplate kPerfTemplate = UiTemplate(IDD_PERFORMANCE, nullptr, kPerfItems);
// Objects of one file are built in order, so the template is complete before its address is
// registered.
const UiTemplateRegistration kPerfRegistration(&kPerfTemplate);

}  // namespace

CChanPerfDlg::CChanPerfDlg(CAppPageContext *context, CSettingDlg *owner)
    : CAppPageDlg(IDD_PERFORMANCE, context, owner), m_pOwner(owner) {
    // The quality has two handlers: a change stores a valid text at once, and the loss of focus
    // deals with a text that is not valid.
    MapControl(EN_CHANGE, IDC_PERF_QUALITY, &CChanPerfDlg::OnChangeQuality);
    MapControl(EN_KILLFOCUS, IDC_PERF_QUALITY, &CChanPerfDlg::OnQualityDone);
    MapClicked(IDC_PERF_PROC_LAYER, &CChanPerfDlg::OnProcLayer);
    MapControl(CBN_SELCHANGE, IDC_PERF_SOURCE, &CChanPerfDlg::OnSelchangeSource);
}

BOOL CChanPerfDlg::OnInitDialog() {
    m_comboSource.SubclassDlgItem(IDC_PERF_SOURCE, this);
    m_nJpegQuality = kDefaultQuality;
    // The order of the two entries is a rule: index 0 is video processing, index 1 event
    // processing. Reload and OnSelchangeSource convert by index.
    m_comboSource.AddString(qv_get_gui_message(kVideoProcessing, 0));
    m_comboSource.AddString(qv_get_gui_message(kEventProcessing, 0));
    // UpdateData sets the edit's text, which raises EN_CHANGE. Without the flag OnChangeQuality
    // would store the default as the quality of the current channel.
    m_bLoading = true;
    UpdateData(FALSE);
    m_bLoading = false;
    return TRUE;
}

void CChanPerfDlg::DoDataExchange(CDataExchange *dx) {
    CAppPageDlg::DoDataExchange(dx);
    DDX_Text(dx, IDC_PERF_QUALITY, m_nJpegQuality);
    // Must directly follow the transfer of its field, since a failed check acts on the control
    // transferred last. The source combo has no line here; it is read and set by index.
    DDV_MinMaxInt(dx, m_nJpegQuality, 1, 100);
    DDX_Check(dx, IDC_PERF_PROC_LAYER, m_bJpegInProcLayer);
}

// Succeeds without a channel too: Reload then leaves the fields as they are.
bool CChanPerfDlg::DoLoadPage(bool showMessages) {
    (void)showMessages;
    Reload();
    return true;
}

void CChanPerfDlg::DoLockPage() {
    CAppPageDlg::DoLockPage();
    EnablePanel(false);
}

void CChanPerfDlg::DoReleasePage() {
    CAppPageDlg::DoReleasePage();
    EnablePanel(true);
}

void CChanPerfDlg::Reload() {
    _qv_config *config = nullptr;
    int channelId = -1;
    // Without a window, an owner or a current channel there is nothing to show, and the earlier
    // values stay.
    if (!IsWindow() || m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    m_nJpegQuality = qv_config_get_jpeg_quality(config, channelId);
    m_bJpegInProcLayer = qv_config_get_jpeg_in_proc_layer(config, channelId) ? 1 : 0;
    m_comboSource.SetCurSel(qv_config_get_image_stream_from_evproc(config, channelId) ? 1 : 0);
    // The text set here is no typing: it stores nothing.
    m_bLoading = true;
    UpdateData(FALSE);
    m_bLoading = false;
}

void CChanPerfDlg::EnablePanel(bool enable) {
    // Controls that do not exist yet are skipped, so a lock or release may come before the window
    // is built.
    for (UINT id : {IDC_PERF_QUALITY_LABEL, IDC_PERF_SOURCE_LABEL, IDC_PERF_QUALITY, IDC_PERF_PROC_LAYER, IDC_PERF_SOURCE})
        if (CWnd *control = GetDlgItem(id)) control->EnableWindow(enable);
}

// Typing: a text that is a quality of 1 to 100 is stored at once; any other text waits for the end of
// the edit and shows nothing meanwhile.
void CChanPerfDlg::OnChangeQuality() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (m_bLoading || m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    CString text;
    GetDlgItemText(IDC_PERF_QUALITY, text);
    int quality = 0;
    // While 85 is typed, 8 is stored first and then 85. An empty text, 0 or 250 leaves the stored
    // quality alone until OnQualityDone.
    if (!qv_read_int_in_range(text, 1, 100, &quality)) return;
    m_nJpegQuality = quality;
    if (qv_config_set_jpeg_quality(config, channelId, m_nJpegQuality) != QV_OK) QV_STACK_TRACE();
}

// Deals with the texts that OnChangeQuality left alone; a valid one is already stored, so it
// returns early.
void CChanPerfDlg::OnQualityDone() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (m_bLoading || m_bChecking || m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    CString text;
    GetDlgItemText(IDC_PERF_QUALITY, text);
    int quality = 0;
    if (qv_read_int_in_range(text, 1, 100, &quality)) return;
    // The range check's message, then the channel's quality back in the field.
    m_bChecking = true;
    // Called for the message of its range check. It can leave the refused number in the member,
    // which is why the stored quality is read again next.
    UpdateData(TRUE);
    m_nJpegQuality = qv_config_get_jpeg_quality(config, channelId);
    // The restored text raises EN_CHANGE as well; the flag keeps it from being stored once more.
    m_bLoading = true;
    SetDlgItemInt(IDC_PERF_QUALITY, static_cast<UINT>(m_nJpegQuality), FALSE);
    m_bLoading = false;
    m_bChecking = false;
}

// The base handler is not called, so Enter does not close the panel; in the quality field it ends
// the edit as a loss of focus does.
void CChanPerfDlg::OnOK() {
    CWnd *focus = GetFocus();
    if (focus != nullptr && focus->GetDlgCtrlID() == static_cast<int>(IDC_PERF_QUALITY)) OnQualityDone();
}

void CChanPerfDlg::OnProcLayer() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    // The check alone: a quality being typed is not checked here.
    m_bJpegInProcLayer = IsDlgButtonChecked(IDC_PERF_PROC_LAYER) == BST_CHECKED ? 1 : 0;
    if (qv_config_set_jpeg_in_proc_layer(config, channelId, m_bJpegInProcLayer) != QV_OK) QV_STACK_TRACE();
}

void CChanPerfDlg::OnSelchangeSource() {
    _qv_config *config = nullptr;
    int channelId = -1;
    if (m_pOwner == nullptr || !m_pOwner->GetCurrentChannel(&config, &channelId)) return;
    // Index 1 stores 1; index 0 and a missing selection (-1) store 0.
    if (qv_config_set_image_stream_from_evproc(config, channelId, m_comboSource.GetCurSel() == 1 ? 1 : 0) != QV_OK)
        QV_STACK_TRACE();
}
