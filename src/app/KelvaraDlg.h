#pragma once
// The main window: a tab control holding the setup pages (in a page area that scrolls when the window
// is smaller than the largest page), a status bar of two panes (the progress of the current request;
// the connection and the server's run state), the menus, the queue through which worker threads
// report errors, and the private commands the application object posts.
//
// Pages sit in slots in tab order, one per page made. A hidden tab keeps its page: the video setup
// page stays in its slot, the camera group and calibration pages are held back until their tab is
// shown again.

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"
#include "app/StatusBarEx.h"
#include "ui/Ui.h"

class CKelvaraApp;

// Dialog 102 and its controls.
inline constexpr UINT IDD_KELVARA_DIALOG = 102;
inline constexpr UINT IDC_MAIN_TAB = 1004;
// Ours: the area that holds the tab control and scrolls it.
inline constexpr UINT IDC_MAIN_PAGE_AREA = 1990;
// Menu 128 and icon 128.
inline constexpr UINT IDR_MAIN_MENU = 128;
inline constexpr UINT IDR_MAIN_ICON = 128;

inline constexpr int QV_MAIN_PAGE_SLOTS = 10;

class CKelvaraDlg : public CDialog {
public:
    explicit CKelvaraDlg(CKelvaraApp *app, CWnd *parent = nullptr);
    ~CKelvaraDlg() override;

    // Any thread: posts a heap copy of the text as WM_SET_STATUS.
    void SetStatus(int pane, const char *text);
    // GUI thread: sets the pane at once.
    void SetStatusDirect(int pane, const char *text);
    CString GetStatusText(int pane) const;
    // Any thread: queues the text (unless the same text waits or is shown) and posts ID_PRINT_MESSAGES.
    void ReportError(const char *text);
    // Any thread: a message box with the text on the GUI thread (ID_SHOW_MESSAGE with a heap copy).
    bool PostMessageText(const char *text);
    // Any thread: stores the picture size and posts ID_RESIZE_DISPLAY when it changed.
    void ResizeDisplay(int width, int height);
    void ResetVideoChannels();
    void GetPictureSize(int *width, int *height) const;
    // The page area grows to at least width x height (never below the largest page); with shrink the
    // window keeps its size; the initial layout sizes the window to show the pages.
    void HandleResize(int width, int height, bool shrink, bool initial);
    void HandleResizeDiff(int widthChange, int heightChange);
    void NextTab();
    void SwitchToSettingDlg();
    void SwitchToVideoSetup();
    void EnableFileMenu(bool enable);
    void EnableConnectMenu(bool enable);
    bool IsFileMenuEnabled() const { return m_bFileMenuEnabled; }
    bool IsConnectMenuEnabled() const { return m_bConnectMenuEnabled; }
    // The page of a kind exists and its tab is shown.
    BOOL bDlgContentAvailable(int kind) const;
    // The page of a kind may be left now (the video setup and calibration pages may ask).
    BOOL bCanLeaveDlg(int kind);
    BOOL CanLeaveVideoSetup();
    BOOL CanLeaveCalibrationDlg();
    // The configuration file opened when the window starts (nothing sets it in this program).
    void SetAutoloadFile(const char *name);
    bool IsAutoload() const { return m_bAutoload; }
    // The last open read its file or the last Save As wrote one: Save writes the most recent file.
    bool IsConfigFileOpen() const { return m_bConfigFileOpen; }
    void SetConfigFileOpen(bool open) { m_bConfigFileOpen = open; }
    // The tab index of a slot: the tabs shown before it.
    int AdjustTabIndex(int slot) const;

    // What the window shows (tests and screenshots).
    bool IsTabShown(int kind) const;
    std::vector<CString> GetTabTexts() const;
    // The kind of the page shown, -1 for none.
    int GetShownKind() const;
    // The page of a kind (also while its tab is hidden), null when it was not made.
    CAppPageDlg *GetPage(int kind) const;
    CStatusBarEx &GetStatusBar() { return m_statusBar; }
    CMenu &GetMainMenu() { return m_menu; }
    // Replaces the make of a page kind's row for this window (before it is created; tests do).
    void SetPageMake(int kind, std::function<CAppPageDlg *(CAppPageContext *context)> make);

protected:
    BOOL OnInitDialog() override;
    int OnCreate() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnMenuSelect(UINT item, UINT flags, CMenu *menu) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    void OnPrintMessages();
    LRESULT OnSetStatus(WPARAM pane, LPARAM text);
    // A completion code posted by a worker thread: the dispatcher runs here, on the GUI thread.
    LRESULT OnNetCallbackDone(WPARAM code, LPARAM unused);
    // A command for the page of a kind (dropped when that page is gone).
    LRESULT OnPostToPage(WPARAM kind, LPARAM command);
    // Idle: the command state of every page's controls.
    LRESULT OnKickIdle(WPARAM wParam, LPARAM lParam);
    void OnSetConfiguration();
    void OnReleaseSettings();
    void OnDisconnect();
    void OnForceRefresh();
    void OnSendRunCommand();
    void OnReconnect();
    void OnResizeDisplayCommand();
    void OnShowWorkerMessages();
    void OnServerConfigChanged();
    void OnConnectRemote();
    void OnOfferLogin();
    void OnReleaseConnectMenu();
    void OnQuit();
    // The zone colours dialog (Ctrl+Shift+C), then the window and its children redrawn.
    void OnZoneColors();
    void OnAbout();
    void OnAutoloadToggle();
    void OnAutostart();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileImport();
    void OnRecentFile(UINT id);
    void OnSelchangeMainTab(NMHDR *header, LRESULT *result);
    void OnSelchangingMainTab(NMHDR *header, LRESULT *result);
    void OnShowVideoSetup();
    void OnHideVideoSetup();
    void OnShowCalibrationTab();
    void OnHideCalibrationTab();
    void OnShowCameraGroupTab();
    void OnHideCameraGroupTab();

    CKelvaraApp *m_pApp;

private:
    void CreatePages();
    CAppPageDlg *MakePage(const CAppPageRow &row);
    void LoadMainMenu();
    // Hides the shown page, shows the slot's, selects its tab and gives it the focus; a page whose
    // flag is 0 gets ID_DISABLE_PAGE.
    void ShowPage(int slot);
    // The tab of the slot is in the tab control.
    bool TabPresent(int slot) const;
    int SlotOfKind(int kind) const;
    int SlotOfTabIndex(int index) const;
    // A slot other than the given one whose tab is shown (the scene setup page's first), -1 for none.
    int OtherShownSlot(int slot) const;
    void InsertTab(int slot);
    void SelectShownTab();
    // Holds back the page of a slot while its tab is hidden, and puts it back.
    void HideHeldTab(int slot, bool *hidden, CAppPageDlg **held);
    void ShowHeldTab(int slot, bool *hidden, CAppPageDlg **held);
    // Saves "Status", "Top", "Left", "Bottom", "Right" of section "FrameConfig" (relative to the work area).
    void SavePlacement();
    void RestorePosition();
    void RestoreMax();
    // The scene setup page's controls into its members (before a save).
    void TransferScenePage();
    void DeletePages();

    CTabCtrl m_tab;
    HICON m_hIcon = nullptr;
    bool m_bFileMenuEnabled = true;
    bool m_bConnectMenuEnabled = true;
    // Views of the application's page list, by slot (null when empty or held back), and their kinds.
    CAppPageDlg *m_pages[QV_MAIN_PAGE_SLOTS] = {};
    int m_kinds[QV_MAIN_PAGE_SLOTS];
    int m_nShownSlot = -1;
    int m_nPageCount = 0;
    // The slot of each kind; the video setup slot is -1 while its tab is hidden.
    int m_nSettingDlgIndex = -1;
    int m_nSystemSetupIndex = -1;
    int m_nVideoSetupIndex = -1;
    int m_nCameraGroupIndex = -1;
    int m_nCalibrationIndex = -1;
    int m_nVideoSlot = -1;  // where the video setup page sits, hidden or not
    bool m_bVideoSetupHidden = false;
    bool m_bCalibrationHidden = false;
    bool m_bCameraGroupHidden = false;
    CAppPageDlg *m_pHeldCameraGroupDlg = nullptr;
    CAppPageDlg *m_pHeldCalibrationDlg = nullptr;
    bool m_bConfigFileOpen = false;
    bool m_bPlacementRestored = false;  // the profile's placement was applied
    // The window's client size when laid out and the largest page (-1 until laid out).
    int m_nLayoutWidth = -1;
    int m_nLayoutHeight = -1;
    int m_nMaxPageWidth = -1;
    int m_nMaxPageHeight = -1;
    mutable QV_Lock m_sizeLock;
    int m_nPictureWidth QV_GUARDED_BY(m_sizeLock) = 0;
    int m_nPictureHeight QV_GUARDED_BY(m_sizeLock) = 0;
    bool m_bAutoload = false;
    CString m_strAutoloadFile;
    QV_Lock m_messageLock;
    std::deque<CString> m_errorQueue QV_GUARDED_BY(m_messageLock);
    CString m_strShownError QV_GUARDED_BY(m_messageLock);
    bool m_bPrinting = false;
    CStatusBarEx m_statusBar;
    CMenu m_menu;
    std::vector<CString> m_menuTexts;
    std::map<int, std::function<CAppPageDlg *(CAppPageContext *context)>> m_pageMakes;
};
