// The main window: its pages and tabs, status bar, error queue and the private commands.
#include "app/KelvaraDlg.h"

#include <memory>

#include "app/AppInternal.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/VideoSetupDlg.h"
#include "scene/DlgZoneColors.h"
#include "scene/SettingDlg.h"

namespace {

constexpr UiDlgItem kMainItems[] = {
    {IDC_MAIN_TAB, UI_TAB, nullptr, nullptr, 0, 0, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW, 0, 640, 420},
};
static_assert(UiIdsUnique(kMainItems));
const UiDialogTemplate kMainTemplate = UiTemplate(IDD_KELVARA_DIALOG, "Sentrova", kMainItems);
const UiTemplateRegistration kMainRegistration(&kMainTemplate);

const UiMenuItem kMainMenu[] = {
    {0, 0, "&Fichier", MF_POPUP},
    {1, ID_FILE_CONNECT_REMOTE, "Se connecter au serveur distant..."},
    {1, ID_FILE_REFRESH, "Obtenir la configuration du serveur"},
    {1, 0, nullptr, MF_SEPARATOR},
    {1, ID_APP_EXIT, "&Quitter"},
};

void drop_status(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message, (void)wParam;
    delete reinterpret_cast<CString *>(lParam);
}

}  // namespace

CKelvaraDlg::CKelvaraDlg(CKelvaraApp *app, CWnd *parent) : CDialog(IDD_KELVARA_DIALOG, parent), m_pApp(app) {
    for (int &kind : m_kinds) kind = -1;
    MapMessage(WM_SET_STATUS, &CKelvaraDlg::OnSetStatus);
    MapMessage(WM_NET_CALLBACK_DONE, &CKelvaraDlg::OnNetCallbackDone);
    MapMessage(WM_POST_TO_PAGE, &CKelvaraDlg::OnPostToPage);
    MapMessage(WM_KICKIDLE, &CKelvaraDlg::OnKickIdle);
    MapCommand(ID_PRINT_MESSAGES, &CKelvaraDlg::OnPrintMessages);
    MapCommand(ID_SET_CONFIGURATION, &CKelvaraDlg::OnSetConfiguration);
    MapCommand(ID_RELEASE_SETTINGS, &CKelvaraDlg::OnReleaseSettings);
    MapCommand(ID_DISCONNECT, &CKelvaraDlg::OnDisconnect);
    MapCommand(ID_FORCE_REFRESH_CONFIGURATION, &CKelvaraDlg::OnForceRefresh);
    MapCommand(ID_FILE_REFRESH, &CKelvaraDlg::OnForceRefresh);
    MapCommand(ID_SEND_RUN_COMMAND, &CKelvaraDlg::OnSendRunCommand);
    MapCommand(ID_RECONNECT, &CKelvaraDlg::OnReconnect);
    MapCommand(ID_SWITCH_TO_SETTINGS, &CKelvaraDlg::SwitchToSettingDlg);
    MapCommand(ID_RESIZE_DISPLAY, &CKelvaraDlg::OnResizeDisplayCommand);
    MapCommand(ID_SHOW_WORKER_MESSAGES, &CKelvaraDlg::OnShowWorkerMessages);
    MapCommand(ID_SERVER_CONFIG_CHANGED, &CKelvaraDlg::OnServerConfigChanged);
    MapCommand(ID_FILE_CONNECT_REMOTE, &CKelvaraDlg::OnConnectRemote);
    MapCommand(ID_APP_EXIT, &CKelvaraDlg::OnQuit);
    MapCommand(ID_ZONE_COLORS, &CKelvaraDlg::OnZoneColors);
    MapCommand(ID_SHOW_VIDEO_SETUP, &CKelvaraDlg::OnShowVideoSetup);
    MapCommand(ID_HIDE_VIDEO_SETUP, &CKelvaraDlg::OnHideVideoSetup);
    MapCommand(ID_SHOW_CALIBRATION_TAB, &CKelvaraDlg::OnShowCalibrationTab);
    MapCommand(ID_HIDE_CALIBRATION_TAB, &CKelvaraDlg::OnHideCalibrationTab);
    MapCommand(ID_SHOW_CAMERA_GROUP_TAB, &CKelvaraDlg::OnShowCameraGroupTab);
    MapCommand(ID_HIDE_CAMERA_GROUP_TAB, &CKelvaraDlg::OnHideCameraGroupTab);
    MapNotify(TCN_SELCHANGE, IDC_MAIN_TAB, &CKelvaraDlg::OnSelchangeMainTab);
    MapNotify(TCN_SELCHANGING, IDC_MAIN_TAB, &CKelvaraDlg::OnSelchangingMainTab);
}

CKelvaraDlg::~CKelvaraDlg() { DeletePages(); }

BOOL CKelvaraDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_MAIN_TAB, this);
    m_menu.LoadMenu(kMainMenu);
    SetMenu(&m_menu);
    m_statusBar.Create(this);
    const UINT indicators[] = {ID_INDICATOR_PROGRESS, ID_INDICATOR_SERVER};
    m_statusBar.SetIndicators(indicators, 2);
    m_statusBar.SetPaneInfo(1, ID_INDICATOR_SERVER, SBPS_NORMAL, 220);
    SetStatus(0, qv_get_gui_common_message(11, 0));
    SetStatus(1, qv_app_message("KTRGU0080"));

    CreatePages();
    int first = -1;
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS && first < 0; ++slot)
        if (m_pages[slot] != nullptr) first = slot;
    if (first >= 0) ShowPage(first);

    CString title;
    title.Format(qv_get_gui_common_message(1, 0), qv_app_message("KTRGU0041").GetString(),
                 qv_app_message("KTRGU003e").GetString());
    SetWindowText(title);
    RestorePlacement();

    if (m_pApp != nullptr) {
        m_pApp->LockSettings();
        m_pApp->InitialConnectRemote();
    }
    return TRUE;
}

void CKelvaraDlg::SetPageMake(int kind, std::function<CAppPageDlg *(CAppPageContext *context)> make) {
    m_pageMakes[kind] = std::move(make);
}

CAppPageDlg *CKelvaraDlg::MakePage(const CAppPageRow &row) {
    CAppPageContext *context = m_pApp->GetPageContext();
    auto replaced = m_pageMakes.find(row.kind);
    if (replaced != m_pageMakes.end() && replaced->second) return replaced->second(context);
    return row.make != nullptr ? row.make(context) : nullptr;
}

void CKelvaraDlg::CreatePages() {
    if (m_pApp == nullptr) return;
    int slot = 0;
    for (const CAppPageRow &row : qv_app_page_table()) {
        if (slot >= QV_MAIN_PAGE_SLOTS || !m_pApp->bShowDlg(row.kind)) continue;
        std::unique_ptr<CAppPageDlg> page(MakePage(row));
        if (page == nullptr) continue;
        if (!page->Create(row.dialogId, &m_tab)) {
            AfxMessageBox(qv_get_gui_common_message(70, 0));
            continue;
        }
        page->ShowWindow(SW_HIDE);
        CAppPageDlg *made = page.get();
        if (!m_pApp->SetPage(row.kind, std::move(page))) continue;
        m_pages[slot] = made;
        m_kinds[slot] = row.kind;
        InsertTab(slot);
        ++slot;
    }
}

void CKelvaraDlg::DeletePages() {
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        m_pages[slot] = nullptr;
        m_kinds[slot] = -1;
        m_tabShown[slot] = false;
    }
    m_nShownSlot = -1;
    // The list destroys them from the last made to the first.
    if (m_pApp != nullptr) m_pApp->DestroyPages();
}

// ---- tabs ----

int CKelvaraDlg::SlotOfKind(int kind) const {
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot)
        if (m_kinds[slot] == kind) return slot;
    return -1;
}

int CKelvaraDlg::TabIndexOfSlot(int slot) const {
    int index = 0;
    for (int s = 0; s < slot; ++s)
        if (m_tabShown[s]) ++index;
    return index;
}

int CKelvaraDlg::SlotOfTabIndex(int index) const {
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        if (!m_tabShown[slot]) continue;
        if (index-- == 0) return slot;
    }
    return -1;
}

void CKelvaraDlg::InsertTab(int slot) {
    if (slot < 0 || m_tabShown[slot] || m_pages[slot] == nullptr) return;
    const CAppPageRow *row = qv_app_page_row(m_kinds[slot]);
    m_tab.InsertItem(TabIndexOfSlot(slot), qv_app_message(row != nullptr ? row->tabCaption : ""));
    m_tabShown[slot] = true;
    if (m_nShownSlot >= 0 && m_tabShown[m_nShownSlot]) m_tab.SetCurSel(TabIndexOfSlot(m_nShownSlot));
}

void CKelvaraDlg::RemoveTab(int slot) {
    if (slot < 0 || !m_tabShown[slot]) return;
    m_tab.DeleteItem(TabIndexOfSlot(slot));
    m_tabShown[slot] = false;
    if (m_nShownSlot >= 0 && m_tabShown[m_nShownSlot]) m_tab.SetCurSel(TabIndexOfSlot(m_nShownSlot));
}

void CKelvaraDlg::ShowPage(int slot) {
    if (slot < 0 || slot >= QV_MAIN_PAGE_SLOTS || m_pages[slot] == nullptr) return;
    if (m_nShownSlot >= 0 && m_nShownSlot != slot && m_pages[m_nShownSlot] != nullptr)
        m_pages[m_nShownSlot]->ShowWindow(SW_HIDE);
    m_nShownSlot = slot;
    m_pages[slot]->ShowWindow(SW_SHOW);
    if (m_tabShown[slot]) m_tab.SetCurSel(TabIndexOfSlot(slot));
    if (m_pApp != nullptr && !m_pApp->bShowDlg(m_kinds[slot]))
        m_pages[slot]->PostMessage(WM_COMMAND, ID_DISABLE_PAGE, 0);
}

bool CKelvaraDlg::IsTabShown(int kind) const {
    int slot = SlotOfKind(kind);
    return slot >= 0 && m_tabShown[slot];
}

std::vector<CString> CKelvaraDlg::GetTabTexts() const {
    std::vector<CString> texts;
    for (int i = 0; i < m_tab.GetItemCount(); ++i) texts.push_back(m_tab.GetItemText(i));
    return texts;
}

CAppPageDlg *CKelvaraDlg::GetPage(int kind) const {
    int slot = SlotOfKind(kind);
    return slot >= 0 ? m_pages[slot] : nullptr;
}

void CKelvaraDlg::OnSelchangingMainTab(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    if (m_nShownSlot < 0 || m_pages[m_nShownSlot] == nullptr) return;
    if (!m_pages[m_nShownSlot]->CanLeavePage()) *result = 1;
}

void CKelvaraDlg::OnSelchangeMainTab(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    ShowPage(SlotOfTabIndex(m_tab.GetCurSel()));
}

void CKelvaraDlg::NextTab() {
    if (m_nShownSlot < 0) return;
    // Only the video setup page may hold the user here.
    if (m_kinds[m_nShownSlot] == QV_PAGE_VIDEO_SETUP && !m_pages[m_nShownSlot]->CanLeavePage()) return;
    for (int slot = m_nShownSlot + 1; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        if (m_pages[slot] == nullptr || !m_tabShown[slot] || !m_pApp->bShowDlg(m_kinds[slot])) continue;
        ShowPage(slot);
        return;
    }
}

void CKelvaraDlg::SwitchToSettingDlg() { ShowPage(SlotOfKind(QV_PAGE_SCENE_SETUP)); }

void CKelvaraDlg::SwitchToVideoSetup() { ShowPage(SlotOfKind(QV_PAGE_VIDEO_SETUP)); }

void CKelvaraDlg::OnShowVideoSetup() {
    int slot = SlotOfKind(QV_PAGE_VIDEO_SETUP);
    if (slot < 0 || m_tabShown[slot]) return;
    InsertTab(slot);
    ShowPage(slot);
}

void CKelvaraDlg::OnHideVideoSetup() {
    int slot = SlotOfKind(QV_PAGE_VIDEO_SETUP);
    if (slot < 0 || !m_tabShown[slot]) return;
    if (m_nShownSlot == slot) SwitchToSettingDlg();
    RemoveTab(slot);
}

void CKelvaraDlg::OnShowCalibrationTab() { InsertTab(SlotOfKind(QV_PAGE_CALIBRATION)); }

void CKelvaraDlg::OnHideCalibrationTab() {
    int slot = SlotOfKind(QV_PAGE_CALIBRATION);
    if (slot >= 0 && m_nShownSlot == slot) ShowPage(SlotOfTabIndex(0) == slot ? SlotOfTabIndex(1) : SlotOfTabIndex(0));
    RemoveTab(slot);
}

void CKelvaraDlg::OnShowCameraGroupTab() { InsertTab(SlotOfKind(QV_PAGE_CAMERA_GROUPS)); }

void CKelvaraDlg::OnHideCameraGroupTab() {
    int slot = SlotOfKind(QV_PAGE_CAMERA_GROUPS);
    if (slot >= 0 && m_nShownSlot == slot) ShowPage(SlotOfTabIndex(0) == slot ? SlotOfTabIndex(1) : SlotOfTabIndex(0));
    RemoveTab(slot);
}

// ---- status bar and error queue ----

void CKelvaraDlg::SetStatus(int pane, const char *text) {
    auto *copy = new (std::nothrow) CString(text);
    if (copy == nullptr) return;
    if (!UiPostMessage(GetSafeHwnd(), WM_SET_STATUS, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(copy),
                       drop_status))
        delete copy;
}

void CKelvaraDlg::SetStatusDirect(int pane, const char *text) {
    if (m_statusBar.GetSafeHwnd() != nullptr) m_statusBar.SetPaneText(pane, text);
}

CString CKelvaraDlg::GetStatusText(int pane) const {
    return m_statusBar.GetSafeHwnd() != nullptr ? m_statusBar.GetPaneText(pane) : CString();
}

LRESULT CKelvaraDlg::OnSetStatus(WPARAM pane, LPARAM text) {
    auto *copy = reinterpret_cast<CString *>(text);
    if (copy == nullptr) return -1;
    SetStatusDirect(static_cast<int>(pane), *copy);
    delete copy;
    return 0;
}

LRESULT CKelvaraDlg::OnNetCallbackDone(WPARAM code, LPARAM unused) {
    (void)unused;
    if (m_pApp != nullptr) m_pApp->NetCallbackDone(static_cast<int>(code));
    return 0;
}

LRESULT CKelvaraDlg::OnPostToPage(WPARAM kind, LPARAM command) {
    CAppPageDlg *page = m_pApp != nullptr ? m_pApp->GetPageContext()->Page(static_cast<int>(kind)) : nullptr;
    if (page == nullptr || !page->IsWindow()) return -1;
    page->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
    return 0;
}

LRESULT CKelvaraDlg::OnKickIdle(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    for (CAppPageDlg *page : m_pages)
        if (page != nullptr && page->IsWindow()) page->UpdateDialogControls(this, FALSE);
    return 0;
}

void CKelvaraDlg::ReportError(const char *text) {
    {
        QV_LockGuard guard(m_messageLock);
        m_errorQueue.emplace_back(text);
    }
    PostMessage(WM_COMMAND, ID_PRINT_MESSAGES, 0);
}

void CKelvaraDlg::OnPrintMessages() {
    // Texts queued while a box is open are shown by the run that opened it.
    if (m_bPrinting) return;
    m_bPrinting = true;
    for (;;) {
        CString text;
        {
            QV_LockGuard guard(m_messageLock);
            if (m_errorQueue.empty()) break;
            text = m_errorQueue.front();
            m_errorQueue.pop_front();
        }
        AfxMessageBox(text);
    }
    m_bPrinting = false;
}

// ---- picture size ----

void CKelvaraDlg::ResizeDisplay(int width, int height) {
    {
        QV_LockGuard guard(m_sizeLock);
        if (width == m_nPictureWidth && height == m_nPictureHeight) return;
        m_nPictureWidth = width;
        m_nPictureHeight = height;
    }
    PostMessage(WM_COMMAND, ID_RESIZE_DISPLAY, 0);
}

void CKelvaraDlg::GetPictureSize(int *width, int *height) const {
    QV_LockGuard guard(m_sizeLock);
    *width = m_nPictureWidth;
    *height = m_nPictureHeight;
}

void CKelvaraDlg::ResetVideoChannels() {
    QV_LockGuard guard(m_sizeLock);
    m_nPictureWidth = 0;
    m_nPictureHeight = 0;
}

void CKelvaraDlg::OnResizeDisplayCommand() {
    int width = 0, height = 0;
    GetPictureSize(&width, &height);
    if (m_pApp != nullptr) m_pApp->DoResizeDisplay(width, height);
}

void CKelvaraDlg::HandleResize(int width, int height, bool shrink, bool initial) {
    (void)shrink, (void)initial;
    CRect client;
    GetClientRect(&client);
    if (width + 20 <= client.Width() && height + 40 <= client.Height()) return;
    CRect window;
    GetWindowRect(&window);
    int growX = width + 20 > client.Width() ? width + 20 - client.Width() : 0;
    int growY = height + 40 > client.Height() ? height + 40 - client.Height() : 0;
    SetWindowPos(nullptr, 0, 0, window.Width() + growX, window.Height() + growY, SWP_NOMOVE | SWP_NOZORDER);
}

void CKelvaraDlg::OnSize(UINT type, int cx, int cy) { CDialog::OnSize(type, cx, cy); }

// ---- menus ----

void CKelvaraDlg::EnableFileMenu(bool enable) {
    m_bFileMenuEnabled = enable;
    if (m_menu.menu() != nullptr) m_menu.EnableMenuItem(ID_FILE_REFRESH, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

void CKelvaraDlg::EnableConnectMenu(bool enable) {
    m_bConnectMenuEnabled = enable;
    if (m_menu.menu() != nullptr)
        m_menu.EnableMenuItem(ID_FILE_CONNECT_REMOTE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// ---- commands of the application object ----

void CKelvaraDlg::OnSetConfiguration() {
    if (m_pApp != nullptr) m_pApp->OnFinalizeConfiguration();
}

void CKelvaraDlg::OnReleaseSettings() {
    if (m_pApp != nullptr) m_pApp->ReleaseSettings();
}

void CKelvaraDlg::OnDisconnect() {
    if (m_pApp != nullptr) m_pApp->Disconnect();
}

void CKelvaraDlg::OnForceRefresh() {
    if (m_pApp != nullptr) m_pApp->RefreshConfiguration();
}

void CKelvaraDlg::OnSendRunCommand() {
    if (m_pApp == nullptr) return;
    m_pApp->StartProcessing();
    m_pApp->ShowUploadResult();
}

void CKelvaraDlg::OnReconnect() {
    if (m_pApp == nullptr) return;
    m_pApp->Disconnect();
    m_pApp->ConnectToServer();
}

void CKelvaraDlg::OnShowWorkerMessages() {
    if (m_pApp != nullptr) m_pApp->ShowQueuedMessageBoxes();
}

void CKelvaraDlg::OnServerConfigChanged() {
    if (m_pApp != nullptr) m_pApp->OnServerConfigChanged();
}

void CKelvaraDlg::OnConnectRemote() {
    if (m_pApp != nullptr && m_bConnectMenuEnabled) m_pApp->OnConnectRemote();
}

void CKelvaraDlg::OnQuit() { EndDialog(IDCANCEL); }

void CKelvaraDlg::OnZoneColors() {
    if (!UI_CHECK_GUI_THREAD()) return;
    CDlgZoneColors dialog(this);
    dialog.DoModal();
    // Whatever it answered: the edits acted on the live zone colours.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---- closing ----

void CKelvaraDlg::OnClose() {
    if (m_pApp != nullptr) m_pApp->Disconnect();
    SavePlacement();
    EndDialog(IDCANCEL);
}

void CKelvaraDlg::OnDestroy() {
    // Every request ends before the pages go (workers reach pages only through the page list, under
    // its lock, and never once the pages are unlisted).
    if (m_pApp != nullptr) m_pApp->CloseApp();
    DeletePages();
    CDialog::OnDestroy();
}

void CKelvaraDlg::SavePlacement() {
    CWinApp *app = AfxGetApp();
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (app == nullptr || !GetWindowPlacement(&placement)) return;
    app->WriteProfileInt("FrameConfig", "Status", static_cast<int>(placement.showCmd));
    app->WriteProfileInt("FrameConfig", "Top", placement.rcNormalPosition.top);
    app->WriteProfileInt("FrameConfig", "Left", placement.rcNormalPosition.left);
    app->WriteProfileInt("FrameConfig", "Bottom", placement.rcNormalPosition.bottom);
    app->WriteProfileInt("FrameConfig", "Right", placement.rcNormalPosition.right);
}

void CKelvaraDlg::RestorePlacement() {
    CWinApp *app = AfxGetApp();
    if (app == nullptr) return;
    int top = static_cast<int>(app->GetProfileInt("FrameConfig", "Top", -1));
    int left = static_cast<int>(app->GetProfileInt("FrameConfig", "Left", -1));
    int bottom = static_cast<int>(app->GetProfileInt("FrameConfig", "Bottom", -1));
    int right = static_cast<int>(app->GetProfileInt("FrameConfig", "Right", -1));
    if (top == -1 || left == -1 || bottom == -1 || right == -1 || right <= left || bottom <= top) return;
    SetWindowPos(nullptr, left, top, right - left, bottom - top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (app->GetProfileInt("FrameConfig", "Status", 1) == SW_SHOWMAXIMIZED) ShowWindow(SW_MAXIMIZE);
}
