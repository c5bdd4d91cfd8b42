// The pages whose editing comes later: their dialog layouts and the calls the application makes on them.
#include "app/AppInternal.h"
#include "app/CameraGroupDlg.h"
#include "app/DlgMultiviewCalibration.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/SystemSetupDlg.h"
#include "app/UtfHelper.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "scene/SettingDlg.h"

namespace {

constexpr UiDlgItem kVideoSetupItems[] = {
    {IDC_VIDEO_LIST, UI_LISTCTRL, nullptr, nullptr, 0, 0, 1, 2, LVS_SINGLESEL | UI_STRETCH_COL | UI_STRETCH_ROW, 0, 520,
     240},
    {IDC_VIDEO_SEND, UI_BUTTON, "Envoyer au serveur", nullptr, 1, 0},
    {IDC_VIDEO_REFRESH, UI_BUTTON, "Actualiser les caméras", nullptr, 1, 1},
};
static_assert(UiIdsUnique(kVideoSetupItems));
const UiDialogTemplate kVideoSetupTemplate = UiTemplate(IDD_VIDEO_SETUP, nullptr, kVideoSetupItems);

// The other pages show their title until their controls come.
constexpr UiDlgItem kGroupItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU005a", 0, 0, 1, 1, UI_STRETCH_COL}};
constexpr UiDlgItem kCalibrationItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU005b", 0, 0, 1, 1, UI_STRETCH_COL}};
constexpr UiDlgItem kSystemItems[] = {{IDC_PAGE_TEXT, UI_STATIC, nullptr, "KTRGU0058", 0, 0, 1, 1, UI_STRETCH_COL}};
const UiDialogTemplate kGroupTemplate = UiTemplate(IDD_CAMERA_GROUP, nullptr, kGroupItems);
const UiDialogTemplate kCalibrationTemplate = UiTemplate(IDD_MULTIVIEW_CALIBRATION, nullptr, kCalibrationItems);
const UiDialogTemplate kSystemTemplate = UiTemplate(IDD_SYSTEM_SETUP, nullptr, kSystemItems);

const UiTemplateRegistration kRegistrations[] = {
    UiTemplateRegistration(&kVideoSetupTemplate), UiTemplateRegistration(&kGroupTemplate),
    UiTemplateRegistration(&kCalibrationTemplate), UiTemplateRegistration(&kSystemTemplate)};

}  // namespace

// ---- video setup ----

CVideoSetupDlg::CVideoSetupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_VIDEO_SETUP, context, parent) {
    MapCommand(ID_ADD_DEVICE_DONE, &CVideoSetupDlg::OnAddDeviceDone);
    MapCommand(ID_CONFIG_FILE_LOADED, &CVideoSetupDlg::OnConfigFileLoaded);
    MapClicked(IDC_VIDEO_REFRESH, &CVideoSetupDlg::OnRefresh);
    MapClicked(IDC_VIDEO_SEND, &CVideoSetupDlg::OnSendToServer);
    MapUpdateUI(IDC_VIDEO_SEND, &CVideoSetupDlg::OnUpdateSend);
}

void CVideoSetupDlg::OnUpdateSend(CCmdUI *ui) {
    ui->Enable(!m_bLocked && m_pContext->IsConnected() && m_pContext->CanWriteConfiguration());
}

void CVideoSetupDlg::OnSendToServer() {
    if (m_pApp == nullptr || !m_pApp->StartVideoStreams()) return;
    m_bChanged = false;
    m_pApp->LockSettings();
}

BOOL CVideoSetupDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    auto *list = static_cast<CListCtrl *>(GetDlgItem(IDC_VIDEO_LIST));
    if (list != nullptr) {
        list->SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_ONECLICKACTIVATE);
        list->InsertColumn(0, qv_app_message("KTRGU01f8"), LVCFMT_LEFT, 250);
        list->InsertColumn(1, qv_app_message("KTRGU00e3"), LVCFMT_LEFT, 50);
        list->InsertColumn(2, qv_app_message("KTRGU01f9"), LVCFMT_LEFT, 150);
        list->InsertColumn(3, qv_app_message("KTRGU01fa"), LVCFMT_LEFT, 60);
    }
    return TRUE;
}

bool CVideoSetupDlg::LoadGuiFromConfig(bool showMessages) {
    (void)showMessages;
    auto *list = static_cast<CListCtrl *>(GetDlgItem(IDC_VIDEO_LIST));
    _qv_config *config = m_pContext->GetConfig();
    if (list == nullptr) return true;
    list->DeleteAllItems();
    if (config == nullptr) return true;
    int row = 0;
    for (int index = 0; index < qv_config_get_max_selected_inputs(); ++index) {
        int channelId = qv_config_map_index_to_channelId(config, index);
        if (channelId <= 0) continue;
        CString name, text;
        qv_utf_make_mbcs(name, qv_config_get_camera_name(config, channelId));
        list->InsertItem(row, name);
        text.Format("%d", channelId);
        list->SetItemText(row, 1, text);
        CString code;
        code.Format("KTRPN%04x", qv_config_get_channel_product(config, channelId));
        list->SetItemText(row, 2, qv_app_message(code));
        // Listed channels are the selected ones.
        list->SetItemText(row, 3, qv_app_message("KTRGU01f3"));
        ++row;
    }
    return true;
}

void CVideoSetupDlg::LockSettings() {
    m_bLocked = true;
    if (GetDlgItem(IDC_VIDEO_REFRESH) != nullptr) GetDlgItem(IDC_VIDEO_REFRESH)->EnableWindow(FALSE);
}

void CVideoSetupDlg::ReleaseSettings() {
    m_bLocked = false;
    if (GetDlgItem(IDC_VIDEO_REFRESH) != nullptr) GetDlgItem(IDC_VIDEO_REFRESH)->EnableWindow(TRUE);
}

bool CVideoSetupDlg::ValidateVideoParams() {
    UpdateConfigFromGui();
    _qv_config *config = m_pContext->GetConfig();
    if (config == nullptr || qv_config_get_numChannels(config) == 0) {
        AfxMessageBox(qv_app_message("KTRGU000e"));
        return false;
    }
    return true;
}

void CVideoSetupDlg::UpdateConfigFromGui() {
    if (IsWindow()) UpdateData(TRUE);
}

bool CVideoSetupDlg::CanLeaveDialog() { return !m_bChanged; }

void CVideoSetupDlg::FullReset() {
    if (m_pApp == nullptr) return;
    if (m_pContext->GetConfig() != nullptr) qv_config_reset(m_pContext->GetConfig());
    m_pApp->ResetVideoChannels();
    if (CSettingDlg *scene = m_pContext->Page<CSettingDlg>()) scene->ResetChannelCombo(false);
    if (CCameraGroupDlg *groups = m_pContext->Page<CCameraGroupDlg>()) groups->RefreshGroupInfo();
    LoadGuiFromConfig(false);
}

void CVideoSetupDlg::OnRefresh() { m_pContext->RefreshConfiguration(); }

// ---- the other pages ----

static_assert(UiIdsUnique(kGroupItems) && UiIdsUnique(kCalibrationItems) && UiIdsUnique(kSystemItems));

CCameraGroupDlg::CCameraGroupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_CAMERA_GROUP, context, parent) {}

CSystemSetupDlg::CSystemSetupDlg(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_SYSTEM_SETUP, context, parent) {}

CDlgMultiviewCalibration::CDlgMultiviewCalibration(CAppPageContext *context, CWnd *parent)
    : CAppPageDlg(IDD_MULTIVIEW_CALIBRATION, context, parent) {
    MapCommand(ID_IMAGE_UPDATE_COMPLETE, &CDlgMultiviewCalibration::OnImageUpdateComplete);
}
