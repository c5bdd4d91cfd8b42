// The main window: its pages and tabs, layout and placement, menus, status bar, error queue, file
// commands and the private commands.
#include "app/KelvaraDlg.h"

#include <algorithm>
#include <memory>

#include "app/AboutDlg.h"
#include "app/AppInternal.h"
#include "app/AppResources.h"
#include "app/QVConfigApp.h"
#include "app/QVConfigIds.h"
#include "app/VideoSetupDlg.h"
#include "config/Config.h"
#include "scene/DlgZoneColors.h"
#include "scene/SettingDlg.h"

namespace {

// The tab control's row refers to the scroll area of the first row. HandleResize depends on that
// pairing: it may make the tab control larger than the window and leaves the page area to scroll
// it.
constexpr UiDlgItem kMainItems[] = {
    {IDC_MAIN_PAGE_AREA, UI_SCROLLAREA, nullptr, nullptr, 0, 0, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW},
    {IDC_MAIN_TAB, UI_TAB, nullptr, nullptr, 0, 0, 1, 1, UI_STRETCH_COL | UI_STRETCH_ROW, IDC_MAIN_PAGE_AREA, 640, 420},
};
// Stops the build when the check on the ids fails. OnInitDialog attaches m_tab by IDC_MAIN_TAB
// alone, so an id used twice would leave it unclear which control is meant.
static_assert(UiIdsUnique(kMainItems));
const UiDialogTemplate kMainTemplate = UiTemplate(IDD_KELVARA_DIALOG, "Sentrova", kMainItems);
// Built during static initialisation, before a dialog can be created. It keeps the template's
// address, so the template has to stay at namespace scope.
const UiTemplateRegistration kMainRegistration(&kMainTemplate);

// Menu 128: level, command, catalogue code of the text (null: a separator), flags.
struct MainMenuRow {
    // 0 for a popup of the menu bar, 1 for an item inside the level 0 row before it, so the order
    // of the rows defines the menu's structure.
    int level;
    // 0 for popups and separators, which send no command and cannot be found by command id.
    UINT id;
    const char *code;
    UINT flags;
};
// The recent file row is a single grayed entry; OnMenuSelect hands the popup to the application's
// UpdateFileMruFile each time the file menu opens.
constexpr MainMenuRow kMainMenu[] = {
    {0, 0, "KTRTL0001", MF_POPUP},
    {1, ID_FILE_OPEN, "KTRTL0002", 0},
    {1, ID_FILE_SAVE, "KTRTL0003", 0},
    {1, ID_FILE_SAVE_AS, "KTRTL0004", 0},
    {1, ID_FILE_IMPORT, "KTRTL0005", 0},
    {1, ID_FILE_AUTOLOAD, "KTRTL0006", 0},
    {1, 0, nullptr, MF_SEPARATOR},
    {1, ID_FILE_CONNECT_DVR, "KTRTL0007", 0},
    {1, ID_FILE_CONNECT_REMOTE, "KTRTL0008", 0},
    {1, ID_FILE_REFRESH, "KTRTL0009", 0},
    {1, ID_FILE_USER_CONFIG, "KTRTL000a", 0},
    {1, 0, nullptr, MF_SEPARATOR},
    {1, ID_APP_EXIT, "KTRTL000b", 0},
    {1, ID_FILE_MRU_FILE1, "KTRTL000c", MF_GRAYED},
    {0, 0, "KTRTL000d", MF_POPUP},
    {1, ID_APP_ABOUT, "KTRTL000e", 0},
    {1, ID_HELP_ADMIN_GUIDE, "KTRTL000f", 0},
    {1, ID_HELP_OPERATOR_GUIDE, "KTRTL0010", 0},
    {1, ID_HELP_REPORTS, "KTRTL0011", 0},
    {1, ID_HELP_ADDENDUM, "KTRTL0012", 0},
};

// Removed whenever a menu opens: the programs and documents the desktop would open, and the items of
// the file menu nothing here serves.
constexpr UINT kLaunchedItems[] = {ID_FILE_USER_CONFIG, ID_HELP_ADMIN_GUIDE, ID_HELP_REPORTS, ID_HELP_OPERATOR_GUIDE,
                                   ID_HELP_ADDENDUM};
// These are deleted only from the popup that contains ID_FILE_OPEN, whereas kLaunchedItems are
// deleted through the menu that OnMenuSelect receives.
constexpr UINT kUnservedFileItems[] = {ID_FILE_EMAILSETTINGS, ID_FILE_AUTOLOAD, ID_FILE_CONNECT_DVR};

// A restored window is never smaller than this.
constexpr int kMinimumWindowWidth = 320;
constexpr int kMinimumWindowHeight = 240;
// The page area's grid margins around the tab control.
constexpr int kPageAreaMargin = 9;

// Frees the heap text of a WM_SET_STATUS or ID_SHOW_MESSAGE that found no window.
void drop_text(UINT message, WPARAM wParam, LPARAM lParam) {
    (void)message, (void)wParam;
    // Both messages carry the text in lParam, allocated with new by SetStatus or PostMessageText,
    // so one function can free either without looking at the message or wParam.
    delete reinterpret_cast<CString *>(lParam);
}

}  // namespace

CKelvaraDlg::CKelvaraDlg(CKelvaraApp *app, CWnd *parent) : CDialog(IDD_KELVARA_DIALOG, parent), m_pApp(app) {
    // Kind -1 marks an unused slot. SlotOfKind compares against this array, so a slot left at its
    // default value could be mistaken for the page whose kind has that value.
    for (int &kind : m_kinds) kind = -1;
    MapMessage(WM_SET_STATUS, &CKelvaraDlg::OnSetStatus);
    MapMessage(WM_NET_CALLBACK_DONE, &CKelvaraDlg::OnNetCallbackDone);
    MapMessage(WM_POST_TO_PAGE, &CKelvaraDlg::OnPostToPage);
    MapMessage(WM_KICKIDLE, &CKelvaraDlg::OnKickIdle);
    MapCommand(ID_PRINT_MESSAGES, &CKelvaraDlg::OnPrintMessages);
    MapCommand(ID_SET_CONFIGURATION, &CKelvaraDlg::OnSetConfiguration);
    MapCommand(ID_RELEASE_SETTINGS, &CKelvaraDlg::OnReleaseSettings);
    MapCommand(ID_DISCONNECT, &CKelvaraDlg::OnDisconnect);
    // This command and ID_FILE_REFRESH below share one handler, so a refresh asked for by the
    // program and one chosen in the menu take the same path.
    MapCommand(ID_FORCE_REFRESH_CONFIGURATION, &CKelvaraDlg::OnForceRefresh);
    MapCommand(ID_FILE_REFRESH, &CKelvaraDlg::OnForceRefresh);
    MapCommand(ID_SEND_RUN_COMMAND, &CKelvaraDlg::OnSendRunCommand);
    MapCommand(ID_RECONNECT, &CKelvaraDlg::OnReconnect);
    MapCommand(ID_SWITCH_TO_SETTINGS, &CKelvaraDlg::SwitchToSettingDlg);
    MapCommand(ID_RESIZE_DISPLAY, &CKelvaraDlg::OnResizeDisplayCommand);
    MapCommand(ID_SHOW_WORKER_MESSAGES, &CKelvaraDlg::OnShowWorkerMessages);
    MapCommand(ID_SERVER_CONFIG_CHANGED, &CKelvaraDlg::OnServerConfigChanged);
    MapCommand(ID_FILE_CONNECT_REMOTE, &CKelvaraDlg::OnConnectRemote);
    MapCommand(ID_OFFER_LOGIN, &CKelvaraDlg::OnOfferLogin);
    MapCommand(ID_RELEASE_CONNECT_MENU, &CKelvaraDlg::OnReleaseConnectMenu);
    MapCommand(ID_APP_EXIT, &CKelvaraDlg::OnQuit);
    MapCommand(ID_ZONE_COLORS, &CKelvaraDlg::OnZoneColors);
    MapCommand(ID_APP_ABOUT, &CKelvaraDlg::OnAbout);
    MapCommand(ID_FILE_AUTOLOAD, &CKelvaraDlg::OnAutoloadToggle);
    MapCommand(ID_AUTOSTART, &CKelvaraDlg::OnAutostart);
    MapCommand(ID_FILE_OPEN, &CKelvaraDlg::OnFileOpen);
    MapCommand(ID_FILE_SAVE, &CKelvaraDlg::OnFileSave);
    MapCommand(ID_FILE_SAVE_AS, &CKelvaraDlg::OnFileSaveAs);
    MapCommand(ID_FILE_IMPORT, &CKelvaraDlg::OnFileImport);
    // The handler receives the id itself and derives the list position from its distance to
    // ID_FILE_MRU_FILE1, so the ids of this range must stay consecutive.
    MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_LAST, &CKelvaraDlg::OnRecentFile);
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

// Returning -1 refuses the window, so the status bar is made only after the base class has
// succeeded. It then exists before OnInitDialog posts the first status texts and lays it out.
int CKelvaraDlg::OnCreate() {
    int result = CDialog::OnCreate();
    if (result == -1) return -1;
    m_statusBar.CreateStatusBar(this);
    return result;
}

// The order matters. The tab control is attached before CreatePages, because the pages are its
// children. The client size is recorded before HandleResize, which uses it as an upper limit, and
// RestorePosition runs before HandleResize, which leaves a restored size alone. Maximizing comes
// after both, so the normal size is settled first. Connecting and autostart come last, when the
// pages exist.
BOOL CKelvaraDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_tab.SubclassDlgItem(IDC_MAIN_TAB, this);
    qv_app_register_resources();
    m_hIcon = UiLoadIcon(IDR_MAIN_ICON);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    LoadMainMenu();
    SetStatus(0, qv_get_gui_common_message(11, 0));
    SetStatus(1, qv_app_message("KTRGU0080"));

    CreatePages();
    int first = m_pApp != nullptr ? m_pApp->m_nFirstPage : 0;
    // The wanted first page may not have been made or permitted. OtherShownSlot(-1) excludes no
    // slot, so it yields the scene page if present, else the lowest slot with a tab, else -1, in
    // which case no page is shown.
    if (!TabPresent(first)) first = OtherShownSlot(-1);
    CRect client;
    GetClientRect(&client);
    m_nLayoutWidth = client.Width();
    m_nLayoutHeight = client.Height();
    ShowWindow(SW_SHOW);
    if (first >= 0) m_tab.SetCurSel(AdjustTabIndex(first));

    RestorePosition();
    HandleResize(0, 0, true, true);
    RestoreMax();
    if (first >= 0) ShowPage(first);

    // The application sets the title of its own main window; a window opened in another role
    // formats a title from two catalogue texts and sets it itself.
    if (m_pApp != nullptr && m_pApp->GetMainDlg() == this) {
        m_pApp->SetWindowTitle(qv_app_message("KTRGU0041"));
    } else {
        CString title;
        title.Format(qv_get_gui_common_message(1, 0), qv_app_message("KTRGU0041").GetString(),
                     qv_app_message("KTRGU003e").GetString());
        SetWindowText(title);
    }
    m_statusBar.RecalcLayout();

    if (m_pApp != nullptr) {
        m_pApp->LockSettings();
        m_pApp->InitialConnectRemote();
    }
    OnAutostart();
    return TRUE;
}

void CKelvaraDlg::LoadMainMenu() {
    std::vector<UiMenuItem> items;
    m_menuTexts.clear();
    // The menu items hold pointers into the strings of m_menuTexts. Each row pushes exactly one
    // string, separators included, so reserving the row count prevents a reallocation that would
    // move strings already pointed to. The vector is a member so that the texts outlive this call.
    m_menuTexts.reserve(std::size(kMainMenu));
    for (const MainMenuRow &row : kMainMenu) {
        m_menuTexts.push_back(row.code != nullptr ? qv_app_message(row.code) : CString());
        items.push_back(UiMenuItem{row.level, row.id, row.code != nullptr ? m_menuTexts.back().GetString() : nullptr,
                                   row.flags});
    }
    m_menu.LoadMenu(items.data(), static_cast<int>(items.size()));
    SetMenu(&m_menu);
}

// Replaces the table's way of making pages of this kind. It has to be called before OnInitDialog
// runs CreatePages to have an effect; an empty function leaves the table's own maker in use.
void CKelvaraDlg::SetPageMake(int kind, std::function<CAppPageDlg *(CAppPageContext *context)> make) {
    m_pageMakes[kind] = std::move(make);
}

// The caller owns the returned page. A replacement from SetPageMake wins over the table row; null
// means there is no way to make the page, which CreatePages reports like a failed creation. m_pApp
// must not be null here, which CreatePages checks first.
CAppPageDlg *CKelvaraDlg::MakePage(const CAppPageRow &row) {
    CAppPageContext *context = m_pApp->GetPageContext();
    auto replaced = m_pageMakes.find(row.kind);
    if (replaced != m_pageMakes.end() && replaced->second) return replaced->second(context);
    return row.make != nullptr ? row.make(context) : nullptr;
}

// Fills the slots in table order without gaps, since a row that is not permitted or fails does not
// advance the slot. With rows A, B and C where B fails, A gets slot 0 and C slot 1. Slots are
// therefore not table positions, and code looks pages up by kind or by the remembered indexes.
void CKelvaraDlg::CreatePages() {
    if (m_pApp == nullptr) return;
    int slot = 0;
    for (const CAppPageRow &row : qv_app_page_table()) {
        if (slot >= QV_MAIN_PAGE_SLOTS || !m_pApp->bShowDlg(row.kind)) continue;
        std::unique_ptr<CAppPageDlg> page(MakePage(row));
        // A page that cannot be made: its box, and the window runs without it and its tab.
        if (page == nullptr || !page->Create(row.dialogId, &m_tab)) {
            qv_log(QV_LOG_ERROR, "Page %d (dialog %u) could not be made", row.kind, row.dialogId);
            AfxMessageBox(qv_app_page_failure_text(row), MB_OK | MB_ICONERROR);
            continue;
        }
        page->ShowWindow(SW_HIDE);
        CRect size;
        page->GetWindowRect(&size);
        // Taken before the move below empties the unique_ptr. From SetPage on the application owns
        // the page, and m_pages holds only a borrowed pointer.
        CAppPageDlg *made = page.get();
        if (!m_pApp->SetPage(row.kind, std::move(page))) continue;
        // The largest page in each direction becomes the lower limit of the layout in
        // HandleResize, so the tab control can hold whichever page is shown.
        m_nMaxPageWidth = std::max(m_nMaxPageWidth, size.Width());
        m_nMaxPageHeight = std::max(m_nMaxPageHeight, size.Height());
        m_pages[slot] = made;
        m_kinds[slot] = row.kind;
        switch (row.kind) {
            // Two indexes for one page: m_nVideoSlot stays fixed, while m_nVideoSetupIndex turns
            // -1 while the tab is hidden, so SwitchToVideoSetup then does nothing.
            case QV_PAGE_VIDEO_SETUP: m_nVideoSetupIndex = m_nVideoSlot = slot; break;
            case QV_PAGE_SCENE_SETUP: m_nSettingDlgIndex = slot; break;
            case QV_PAGE_CAMERA_GROUPS: m_nCameraGroupIndex = slot; break;
            case QV_PAGE_CALIBRATION: m_nCalibrationIndex = slot; break;
            case QV_PAGE_SYSTEM_SETUP: m_nSystemSetupIndex = slot; break;
            default: break;
        }
        // Must come after m_pages and m_kinds are filled: InsertTab ignores a slot without a page
        // and takes the caption from the slot's kind.
        InsertTab(slot);
        ++slot;
    }
    m_nPageCount = slot;
}

// Clears every borrowed pointer, the held ones included, before the application destroys the
// pages, so that nothing here can reach a page that is going away. It runs from OnDestroy and
// again from the destructor, where the slots are already empty.
void CKelvaraDlg::DeletePages() {
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        m_pages[slot] = nullptr;
        m_kinds[slot] = -1;
    }
    m_pHeldCameraGroupDlg = m_pHeldCalibrationDlg = nullptr;
    m_nShownSlot = -1;
    m_nPageCount = 0;
    // The list destroys them (held-back ones too) from the last made to the first.
    if (m_pApp != nullptr) m_pApp->DestroyPages();
}

// ---- tabs ----

bool CKelvaraDlg::TabPresent(int slot) const {
    if (slot < 0 || slot >= QV_MAIN_PAGE_SLOTS || m_pages[slot] == nullptr) return false;
    return !(slot == m_nVideoSlot && m_bVideoSetupHidden);
}

// Turns a slot into the position of its tab by counting the tabs before it. With pages in slots 0
// to 3 and slot 1 hidden, slot 3 gives index 2. The slot itself is not counted, so the result is
// also the right place to insert its tab.
int CKelvaraDlg::AdjustTabIndex(int slot) const {
    // Counted over the tabs shown, so it holds whichever pages were made.
    int index = 0;
    for (int s = 0; s < slot && s < QV_MAIN_PAGE_SLOTS; ++s)
        if (TabPresent(s)) ++index;
    return index;
}

// The inverse of AdjustTabIndex. With slot 1 of 0 to 3 hidden, index 2 passes slot 0, skips slot
// 1, passes slot 2 and returns slot 3. A negative index, as for no selection, or one past the last
// tab gives -1, which ShowPage ignores.
int CKelvaraDlg::SlotOfTabIndex(int index) const {
    if (index < 0) return -1;
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        if (!TabPresent(slot)) continue;
        if (index-- == 0) return slot;
    }
    return -1;
}

// Also finds a page whose tab is hidden or held back, because m_kinds keeps its entry until
// DeletePages.
int CKelvaraDlg::SlotOfKind(int kind) const {
    for (int slot = 0; slot < QV_MAIN_PAGE_SLOTS; ++slot)
        if (m_kinds[slot] == kind) return slot;
    return -1;
}

// Picks the page to fall back on when the given slot is about to lose its tab: the scene page
// first, then the lowest other slot with a tab, or -1 when there is none.
int CKelvaraDlg::OtherShownSlot(int slot) const {
    if (m_nSettingDlgIndex != slot && TabPresent(m_nSettingDlgIndex)) return m_nSettingDlgIndex;
    for (int s = 0; s < QV_MAIN_PAGE_SLOTS; ++s)
        if (s != slot && TabPresent(s)) return s;
    return -1;
}

void CKelvaraDlg::InsertTab(int slot) {
    if (!TabPresent(slot)) return;
    const CAppPageRow *row = qv_app_page_row(m_kinds[slot]);
    m_tab.InsertItem(AdjustTabIndex(slot), qv_app_message(row != nullptr ? row->tabCaption : ""));
    // A tab inserted in front of the shown page's tab shifts it by one position, so the selection
    // is set again from the slot.
    SelectShownTab();
}

void CKelvaraDlg::SelectShownTab() {
    if (TabPresent(m_nShownSlot)) m_tab.SetCurSel(AdjustTabIndex(m_nShownSlot));
}

// The one place that changes the shown page: it hides the previous page, records the slot, then
// shows and focuses the new page and moves the tab selection along. An invalid or empty slot
// changes nothing, which lets callers pass -1.
void CKelvaraDlg::ShowPage(int slot) {
    if (slot < 0 || slot >= QV_MAIN_PAGE_SLOTS || m_pages[slot] == nullptr) return;
    if (m_nShownSlot >= 0 && m_nShownSlot != slot && m_pages[m_nShownSlot] != nullptr)
        m_pages[m_nShownSlot]->ShowWindow(SW_HIDE);
    m_nShownSlot = slot;
    m_pages[slot]->ShowWindow(SW_SHOW);
    SelectShownTab();
    m_pages[slot]->SetFocus();
    // Posted rather than sent, so the page handles it only after this switch has finished. It
    // concerns a page that still has a tab although the application no longer permits its kind.
    if (m_pApp != nullptr && !m_pApp->bShowDlg(m_kinds[slot]))
        m_pages[slot]->PostMessage(WM_COMMAND, ID_DISABLE_PAGE, 0);
}

bool CKelvaraDlg::IsTabShown(int kind) const { return TabPresent(SlotOfKind(kind)); }

std::vector<CString> CKelvaraDlg::GetTabTexts() const {
    std::vector<CString> texts;
    for (int i = 0; i < m_tab.GetItemCount(); ++i) texts.push_back(m_tab.GetItemText(i));
    return texts;
}

int CKelvaraDlg::GetShownKind() const {
    return m_nShownSlot >= 0 && m_pages[m_nShownSlot] != nullptr ? m_kinds[m_nShownSlot] : -1;
}

// Returns a page whose tab is hidden too: the hidden video page is still in m_pages, and the other
// two are found through their held pointers. Use IsTabShown to learn whether the user can see the
// tab.
CAppPageDlg *CKelvaraDlg::GetPage(int kind) const {
    int slot = SlotOfKind(kind);
    if (slot < 0) return nullptr;
    if (m_pages[slot] != nullptr) return m_pages[slot];
    if (slot == m_nCameraGroupIndex) return m_pHeldCameraGroupDlg;
    if (slot == m_nCalibrationIndex) return m_pHeldCalibrationDlg;
    return nullptr;
}

BOOL CKelvaraDlg::bDlgContentAvailable(int kind) const { return TabPresent(SlotOfKind(kind)) ? TRUE : FALSE; }

BOOL CKelvaraDlg::bCanLeaveDlg(int kind) {
    if (kind == QV_PAGE_VIDEO_SETUP) return CanLeaveVideoSetup();
    if (kind == QV_PAGE_CALIBRATION) return CanLeaveCalibrationDlg();
    return TRUE;
}

// A page that was never made cannot object, so leaving is then allowed. The page itself may ask
// the user, so the call can open a box.
BOOL CKelvaraDlg::CanLeaveVideoSetup() {
    CAppPageDlg *page = GetPage(QV_PAGE_VIDEO_SETUP);
    return page == nullptr || page->CanLeavePage() ? TRUE : FALSE;
}

BOOL CKelvaraDlg::CanLeaveCalibrationDlg() {
    CAppPageDlg *page = GetPage(QV_PAGE_CALIBRATION);
    return page == nullptr || page->CanLeavePage() ? TRUE : FALSE;
}

// Sent before the selection moves; a result of 1 keeps the current tab. Only the video setup and
// calibration pages are asked, the two kinds for which bCanLeaveDlg consults the page.
void CKelvaraDlg::OnSelchangingMainTab(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    int kind = GetShownKind();
    if ((kind == QV_PAGE_VIDEO_SETUP || kind == QV_PAGE_CALIBRATION) && !bCanLeaveDlg(kind)) *result = 1;
}

void CKelvaraDlg::OnSelchangeMainTab(NMHDR *header, LRESULT *result) {
    (void)header;
    *result = 0;
    // The control reports a position among the visible tabs, which differs from the slot as soon
    // as a tab before it is hidden, hence the conversion.
    ShowPage(SlotOfTabIndex(m_tab.GetCurSel()));
}

// Moves forward to the next slot that has a tab and is permitted. It does not wrap around: from
// the last usable page the loop ends and the current page stays.
void CKelvaraDlg::NextTab() {
    if (m_nShownSlot < 0) return;
    if (GetShownKind() == QV_PAGE_VIDEO_SETUP && !CanLeaveVideoSetup()) return;
    _qv_config *config = m_pApp != nullptr ? m_pApp->GetConfig() : nullptr;
    for (int slot = m_nShownSlot + 1; slot < QV_MAIN_PAGE_SLOTS; ++slot) {
        if (!TabPresent(slot) || m_pApp == nullptr || !m_pApp->bShowDlg(m_kinds[slot])) continue;
        if (slot == m_nCameraGroupIndex && m_bCameraGroupHidden) continue;
        // The calibration page is passed over when there is no configuration yet or when it does
        // not allow multiview, even if its tab exists.
        if (slot == m_nCalibrationIndex &&
            (m_bCalibrationHidden || config == nullptr || !qv_config_allow_multiview(config)))
            continue;
        ShowPage(slot);
        return;
    }
}

void CKelvaraDlg::SwitchToSettingDlg() { ShowPage(TabPresent(m_nSettingDlgIndex) ? m_nSettingDlgIndex : -1); }

void CKelvaraDlg::SwitchToVideoSetup() { ShowPage(TabPresent(m_nVideoSetupIndex) ? m_nVideoSetupIndex : -1); }

// Unlike ShowHeldTab, this also switches to the page. The flag has to be cleared before InsertTab,
// which ignores a slot that TabPresent rejects.
void CKelvaraDlg::OnShowVideoSetup() {
    if (m_nVideoSlot < 0 || !m_bVideoSetupHidden) return;
    m_bVideoSetupHidden = false;
    m_nVideoSetupIndex = m_nVideoSlot;
    InsertTab(m_nVideoSlot);
    ShowPage(m_nVideoSlot);
}

// Another page is shown first so that the shown page does not lose its tab. The flag must be set
// before SelectShownTab: with the video page in slot 0 and slot 2 shown, the index is 2 while the
// video tab is counted, but 1 once it is gone.
void CKelvaraDlg::OnHideVideoSetup() {
    if (m_nVideoSlot < 0 || m_bVideoSetupHidden) return;
    if (m_nShownSlot == m_nVideoSlot) ShowPage(OtherShownSlot(m_nVideoSlot));
    m_tab.DeleteItem(AdjustTabIndex(m_nVideoSlot));
    m_bVideoSetupHidden = true;
    m_nVideoSetupIndex = -1;
    SelectShownTab();
}

// Takes the page out of m_pages and keeps it, undestroyed, in *held; the window and its contents
// survive until ShowHeldTab puts it back. If the slot is already empty only the flag is set, so a
// second call does not overwrite the held pointer with null.
void CKelvaraDlg::HideHeldTab(int slot, bool *hidden, CAppPageDlg **held) {
    if (slot < 0 || m_pages[slot] == nullptr) {
        if (slot >= 0) *hidden = true;
        return;
    }
    if (m_nShownSlot == slot) ShowPage(OtherShownSlot(slot));
    m_tab.DeleteItem(AdjustTabIndex(slot));
    *held = m_pages[slot];
    m_pages[slot] = nullptr;
    *hidden = true;
    SelectShownTab();
}

// Puts a held page back and inserts its tab without switching to it. When nothing is held, only
// the flag is cleared, so repeated calls do not add a second tab.
void CKelvaraDlg::ShowHeldTab(int slot, bool *hidden, CAppPageDlg **held) {
    if (slot < 0) return;
    if (m_pages[slot] == nullptr && *held != nullptr) {
        m_pages[slot] = *held;
        *held = nullptr;
        InsertTab(slot);
    }
    *hidden = false;
}

void CKelvaraDlg::OnShowCalibrationTab() {
    ShowHeldTab(m_nCalibrationIndex, &m_bCalibrationHidden, &m_pHeldCalibrationDlg);
}

void CKelvaraDlg::OnHideCalibrationTab() {
    HideHeldTab(m_nCalibrationIndex, &m_bCalibrationHidden, &m_pHeldCalibrationDlg);
}

void CKelvaraDlg::OnShowCameraGroupTab() {
    ShowHeldTab(m_nCameraGroupIndex, &m_bCameraGroupHidden, &m_pHeldCameraGroupDlg);
}

void CKelvaraDlg::OnHideCameraGroupTab() {
    HideHeldTab(m_nCameraGroupIndex, &m_bCameraGroupHidden, &m_pHeldCameraGroupDlg);
}

// ---- status bar and message boxes ----

void CKelvaraDlg::SetStatus(int pane, const char *text) {
    auto *copy = new (std::nothrow) CString(text);
    if (copy == nullptr) return;
    if (!UiPostMessage(GetSafeHwnd(), WM_SET_STATUS, static_cast<WPARAM>(pane), reinterpret_cast<LPARAM>(copy),
                       drop_text))
        delete copy;
}

void CKelvaraDlg::SetStatusDirect(int pane, const char *text) { m_statusBar.SetStatus(pane, text); }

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

// Ownership of the copy passes with the message, and OnCommand frees it after the box. True means
// only that the message was posted, not that the user has seen the text.
bool CKelvaraDlg::PostMessageText(const char *text) {
    auto *copy = new (std::nothrow) CString(text);
    if (copy == nullptr) return false;
    if (UiPostMessage(GetSafeHwnd(), WM_COMMAND, ID_SHOW_MESSAGE, reinterpret_cast<LPARAM>(copy), drop_text))
        return true;
    delete copy;
    return false;
}

BOOL CKelvaraDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // ID_SHOW_MESSAGE carries its text on the heap; the box shows it, then it is freed.
    if (LOWORD(wParam) == ID_SHOW_MESSAGE) {
        std::unique_ptr<CString> text(reinterpret_cast<CString *>(lParam));
        // A command without a text opens no box but still counts as handled, so it does not go on
        // to the base class.
        if (text != nullptr) AfxMessageBox(*text);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CKelvaraDlg::OnNetCallbackDone(WPARAM code, LPARAM unused) {
    (void)unused;
    if (m_pApp != nullptr) m_pApp->NetCallbackDone(static_cast<int>(code));
    return 0;
}

// Sends the command, so a result of 0 means the page has already processed it. A page that is
// unknown or has no window gives -1.
LRESULT CKelvaraDlg::OnPostToPage(WPARAM kind, LPARAM command) {
    CAppPageDlg *page = m_pApp != nullptr ? m_pApp->GetPageContext()->Page(static_cast<int>(kind)) : nullptr;
    if (page == nullptr || !page->IsWindow()) return -1;
    page->SendMessage(WM_COMMAND, static_cast<WPARAM>(command), 0);
    return 0;
}

LRESULT CKelvaraDlg::OnKickIdle(WPARAM wParam, LPARAM lParam) {
    (void)wParam, (void)lParam;
    // Only pages in m_pages are updated. A page held back by HideHeldTab gets no updates until its
    // tab returns, whereas the hidden video page still does.
    for (CAppPageDlg *page : m_pages)
        if (page != nullptr && page->IsWindow()) page->UpdateDialogControls(this, FALSE);
    return 0;
}

// Queues a text for OnPrintMessages. While a box shows A and B is waiting, a further A or B is
// dropped and C is added. The message is posted after the lock is released. A thread other than
// the window's may call this, as it does not open a box itself.
void CKelvaraDlg::ReportError(const char *text) {
    CString copy(text);
    {
        // After an outage many requests fail with one text: it waits once.
        QV_LockGuard guard(m_messageLock);
        if (copy == m_strShownError || std::find(m_errorQueue.begin(), m_errorQueue.end(), copy) != m_errorQueue.end())
            return;
        m_errorQueue.push_back(copy);
    }
    PostMessage(WM_COMMAND, ID_PRINT_MESSAGES, 0);
}

void CKelvaraDlg::OnPrintMessages() {
    // Texts queued while a box is open are shown by the run that opened it.
    if (m_bPrinting) return;
    m_bPrinting = true;
    // The shown text is cleared and the queue found empty under one lock. A text added earlier is
    // still picked up by this loop, and one added later brings its own ID_PRINT_MESSAGES, which is
    // handled after m_bPrinting is false again, so no text is left waiting.
    for (;;) {
        CString text;
        {
            QV_LockGuard guard(m_messageLock);
            if (m_errorQueue.empty()) {
                m_strShownError.Empty();
                break;
            }
            text = m_errorQueue.front();
            m_errorQueue.pop_front();
            m_strShownError = text;
        }
        // The lock is not held here, since the box stays open until the user answers. Holding it
        // would block ReportError on other threads, and this one as well when the box's message
        // loop leads back to it.
        AfxMessageBox(text);
    }
    m_bPrinting = false;
}

// ---- size, layout and placement ----

void CKelvaraDlg::ResizeDisplay(int width, int height) {
    {
        QV_LockGuard guard(m_sizeLock);
        if (width == m_nPictureWidth && height == m_nPictureHeight) return;
        m_nPictureWidth = width;
        m_nPictureHeight = height;
    }
    PostMessage(WM_COMMAND, ID_RESIZE_DISPLAY, 0);
}

// Both values are read under one lock, so a width is not paired with the height of another
// picture.
void CKelvaraDlg::GetPictureSize(int *width, int *height) const {
    QV_LockGuard guard(m_sizeLock);
    *width = m_nPictureWidth;
    *height = m_nPictureHeight;
}

// Forgets the last size. The next picture then differs from 0 by 0 and triggers a resize even if
// it is as large as the one before.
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
    if (m_tab.GetSafeHwnd() == nullptr) return;
    // The request is raised to the largest page. A call with 0, as from OnInitDialog, thus means
    // "as large as the pages need".
    width = std::max(width, m_nMaxPageWidth);
    height = std::max(height, m_nMaxPageHeight);
    // The tab control around pages of that size; the page area scrolls it when the window is smaller.
    CRect tab(0, 0, std::max(width, 0), std::max(height, 0));
    // With TRUE the rectangle goes from the page area to the whole control, adding room for the
    // tabs and borders. The minimum size set below only grows, so a smaller request later does not
    // shrink the tab control.
    m_tab.AdjustRect(TRUE, &tab);
    CSize minimum = m_tab.GetMinimumSize();
    m_tab.SetMinimumSize(std::max<int>(minimum.cx, tab.Width()), std::max<int>(minimum.cy, tab.Height()));
    int clientWidth = tab.Width() + 2 * kPageAreaMargin;
    int clientHeight = tab.Height() + 2 * kPageAreaMargin;
    // Caps the result at the previous layout. A tab control 808 wide needs 808 + 2 * 9 = 826, but
    // with a recorded width of 700 the layout stays at 700 and the page area scrolls.
    if (shrink && m_nLayoutWidth > 0) {
        clientWidth = std::min(clientWidth, m_nLayoutWidth);
        clientHeight = std::min(clientHeight, m_nLayoutHeight);
    }
    // A restored placement keeps its size; otherwise the first layout fits the window to the pages.
    if (initial && !m_bPlacementRestored) {
        CRect client, window;
        GetClientRect(&client);
        GetWindowRect(&window);
        RECT work;
        UiGetWorkArea(&work);
        // Adds the frame to the wanted client size. A window of 916 with a client of 900 has a
        // frame of 16, so a client of 826 gives 842, limited to the width of the work area.
        int windowWidth = std::min<int>(window.Width() + clientWidth - client.Width(), work.right - work.left);
        int windowHeight = std::min<int>(window.Height() + clientHeight - client.Height(), work.bottom - work.top);
        SetWindowPos(nullptr, 0, 0, windowWidth, windowHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    m_nLayoutWidth = clientWidth;
    m_nLayoutHeight = clientHeight;
    m_statusBar.RecalcLayout();
}

// The change applies to the recorded layout size, not to the window's current one. A size that was
// never set counts as 0, and HandleResize still raises the sum to the largest page.
void CKelvaraDlg::HandleResizeDiff(int widthChange, int heightChange) {
    HandleResize(std::max(m_nLayoutWidth, 0) + widthChange, std::max(m_nLayoutHeight, 0) + heightChange, false, false);
}

void CKelvaraDlg::OnSize(UINT type, int cx, int cy) {
    CDialog::OnSize(type, cx, cy);
    m_statusBar.RecalcLayout();
}

void CKelvaraDlg::SavePlacement() {
    CWinApp *app = AfxGetApp();
    WINDOWPLACEMENT placement{};
    // GetWindowPlacement requires the length to be filled in beforehand.
    placement.length = sizeof(placement);
    if (app == nullptr || !GetWindowPlacement(&placement)) return;
    // Kept relative to the work area, as the restore reads it.
    RECT work;
    UiGetWorkArea(&work);
    // The normal position is the size the window returns to, even if it is maximized now. The
    // maximized state is saved separately as Status and applied by RestoreMax.
    const RECT &normal = placement.rcNormalPosition;
    app->WriteProfileInt("FrameConfig", "Status", static_cast<int>(placement.showCmd));
    app->WriteProfileInt("FrameConfig", "Top", normal.top - work.top);
    app->WriteProfileInt("FrameConfig", "Left", normal.left - work.left);
    app->WriteProfileInt("FrameConfig", "Bottom", normal.bottom - work.top);
    app->WriteProfileInt("FrameConfig", "Right", normal.right - work.left);
}

void CKelvaraDlg::RestorePosition() {
    m_bPlacementRestored = false;
    CWinApp *app = AfxGetApp();
    if (app == nullptr) return;
    const int top = static_cast<int>(app->GetProfileInt("FrameConfig", "Top", -1));
    const int left = static_cast<int>(app->GetProfileInt("FrameConfig", "Left", -1));
    const int right = static_cast<int>(app->GetProfileInt("FrameConfig", "Right", -1));
    const int bottom = static_cast<int>(app->GetProfileInt("FrameConfig", "Bottom", -1));
    // All four edges are needed; if one entry is missing the window keeps its place, and
    // m_bPlacementRestored stays false so that HandleResize fits the window to the pages.
    if (top == -1 || left == -1 || right == -1 || bottom == -1) return;
    RECT work;
    UiGetWorkArea(&work);
    const int workWidth = work.right - work.left, workHeight = work.bottom - work.top;
    // Above: the icon stays on the screen; below: the work area's corner; the size fits the work area.
    int x = std::min(work.left + left, GetSystemMetrics(SM_CXSCREEN) - GetSystemMetrics(SM_CXICON));
    int y = std::min(work.top + top, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYICON));
    x = std::max<int>(x, work.left);
    y = std::max<int>(y, work.top);
    // A saved width of 100 becomes 320, or 300 on a work area only 300 wide. Lowering the minimum
    // to the work area and keeping the upper limit at 1 or more ensures the range is never
    // inverted, which std::clamp requires.
    const int width = std::clamp(right - left, std::min(kMinimumWindowWidth, workWidth), std::max(workWidth, 1));
    const int height = std::clamp(bottom - top, std::min(kMinimumWindowHeight, workHeight), std::max(workHeight, 1));
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    m_bPlacementRestored = true;
}

void CKelvaraDlg::RestoreMax() {
    CWinApp *app = AfxGetApp();
    if (app != nullptr && static_cast<int>(app->GetProfileInt("FrameConfig", "Status", -1)) == SW_SHOWMAXIMIZED)
        ShowWindow(SW_MAXIMIZE);
}

// ---- menus ----

void CKelvaraDlg::EnableFileMenu(bool enable) {
    m_bFileMenuEnabled = enable;
    if (m_menu.menu() != nullptr) m_menu.EnableMenuItem(ID_FILE_REFRESH, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// The flag does more than gray the item: OnConnectRemote and OnOfferLogin check it too, so a
// command already posted has no effect while connecting is disabled.
void CKelvaraDlg::EnableConnectMenu(bool enable) {
    m_bConnectMenuEnabled = enable;
    if (m_menu.menu() != nullptr)
        m_menu.EnableMenuItem(ID_FILE_CONNECT_REMOTE, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// With MF_POPUP set, item is a position rather than a command id, and a popup is being opened; its
// items are brought up to date here, just before the user sees them. Other selections go straight
// to the base class.
void CKelvaraDlg::OnMenuSelect(UINT item, UINT flags, CMenu *menu) {
    if (menu == nullptr || (flags & MF_POPUP) == 0) {
        CDialog::OnMenuSelect(item, flags, menu);
        return;
    }
    for (UINT id : kLaunchedItems) menu->DeleteMenu(id, MF_BYCOMMAND);
    CMenu *popup = menu->GetSubMenu(static_cast<int>(item));
    // The file menu is recognised by its open item, not by its position or text. 0xFFFFFFFF is the
    // answer of GetMenuState for an item that does not exist.
    if (popup != nullptr && popup->GetMenuState(ID_FILE_OPEN, MF_BYCOMMAND) != 0xFFFFFFFF) {
        const UINT state = m_bFileMenuEnabled ? MF_ENABLED : MF_GRAYED;
        for (UINT id : {ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_REFRESH})
            popup->EnableMenuItem(id, MF_BYCOMMAND | state);
        if (m_pApp != nullptr) m_pApp->UpdateFileMruFile(popup, state);
        // Import asks for more than the other file items: a connection to a server that is not
        // embedded.
        const bool import = m_bFileMenuEnabled && m_pApp != nullptr && m_pApp->IsConnected() && !m_pApp->IsServerEmbedded();
        popup->EnableMenuItem(ID_FILE_IMPORT, MF_BYCOMMAND | (import ? MF_ENABLED : MF_GRAYED));
        for (UINT id : kUnservedFileItems) popup->DeleteMenu(id, MF_BYCOMMAND);
        popup->EnableMenuItem(ID_FILE_CONNECT_REMOTE, MF_BYCOMMAND | (m_bConnectMenuEnabled ? MF_ENABLED : MF_GRAYED));
    }
    CDialog::OnMenuSelect(item, flags, menu);
}

// ---- file commands ----

void CKelvaraDlg::OnFileOpen() {
    if (m_pApp == nullptr) return;
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    m_pApp->OpenConfigFile(dialog.GetPathName());
}

void CKelvaraDlg::OnRecentFile(UINT id) {
    if (m_pApp == nullptr) return;
    CString name;
    // The first id of the range gives index 0, the third gives 2. A position without a file leaves
    // the name empty, and the command is then ignored.
    m_pApp->GetRecentFile(name, static_cast<int>(id - ID_FILE_MRU_FILE1));
    if (!name.IsEmpty()) m_pApp->OpenConfigFile(name);
}

// Moves the values in the scene page's controls into its members. Both save paths call it before
// GetVideoParams, so edits not yet transferred are not missing from the file.
void CKelvaraDlg::TransferScenePage() {
    if (CAppPageDlg *scene = GetPage(QV_PAGE_SCENE_SETUP)) scene->UpdateData(TRUE);
}

// Falls back to asking for a name until OnFileSaveAs has succeeded or a file is otherwise marked
// as open. If GetVideoParams refuses, nothing is written.
void CKelvaraDlg::OnFileSave() {
    if (m_pApp == nullptr) return;
    if (!m_bConfigFileOpen) {
        OnFileSaveAs();
        return;
    }
    TransferScenePage();
    if (!m_pApp->GetVideoParams()) return;
    m_pApp->SaveConfigFile("");
}

void CKelvaraDlg::OnFileSaveAs() {
    if (m_pApp == nullptr) return;
    CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    TransferScenePage();
    if (!m_pApp->GetVideoParams()) return;
    // The flag is set only after a successful save, so after a failure the next plain save asks
    // for a name again.
    if (m_pApp->SaveConfigFile(dialog.GetPathName())) m_bConfigFileOpen = true;
}

void CKelvaraDlg::OnFileImport() {
    if (m_pApp == nullptr) return;
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    m_pApp->ImportConfigFile(dialog.GetPathName());
}

// Null is stored as an empty name, which makes OnAutostart do nothing. OnInitDialog runs
// OnAutostart at its end, so a name set later takes effect only through ID_AUTOSTART.
void CKelvaraDlg::SetAutoloadFile(const char *name) { m_strAutoloadFile = name != nullptr ? name : ""; }

void CKelvaraDlg::OnAutoloadToggle() { m_bAutoload = !m_bAutoload; }

void CKelvaraDlg::OnAutostart() {
    if (m_pApp == nullptr || m_strAutoloadFile.IsEmpty()) return;
    // The scene page is marked before the file is opened, so that the mark is already set while
    // the load runs.
    if (CSettingDlg *scene = m_pApp->GetPageContext()->Page<CSettingDlg>()) scene->SetAutoloaded(true);
    m_pApp->OpenConfigFile(m_strAutoloadFile);
}

void CKelvaraDlg::OnAbout() {
    CAboutDlg about(this);
    about.DoModal();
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

// The old connection is ended before the new one is started; the two calls must keep this order.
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

void CKelvaraDlg::OnOfferLogin() {
    if (m_pApp != nullptr && m_bConnectMenuEnabled) m_pApp->OfferLoginAgain();
}

void CKelvaraDlg::OnReleaseConnectMenu() {
    if (m_pApp != nullptr) m_pApp->ReleaseConnectMenu();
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
    // Has to happen while the window still exists, since the placement is read from it.
    SavePlacement();
    EndDialog(IDCANCEL);
}

void CKelvaraDlg::OnDestroy() {
    // Every request ends before the pages go (workers reach pages only through the page list, under
    // its lock, and never once the pages are unlisted).
    if (m_pApp != nullptr) m_pApp->CloseApp();
    // Before the base class handles the destruction, so the pages, which are children of the tab
    // control, are destroyed by their owner while this window is still there.
    DeletePages();
    CDialog::OnDestroy();
}
