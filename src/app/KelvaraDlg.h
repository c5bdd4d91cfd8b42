#pragma once
// The main window: a tab control holding the setup pages, a status bar of two panes (the progress of
// the current request; the connection and the server's run state), the queue through which worker
// threads report errors, and the private commands the application object posts.

#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "app/AppPageDlg.h"
#include "app/QVConfigIds.h"
#include "ui/Ui.h"

class CKelvaraApp;

// Dialog 102 and its controls.
inline constexpr UINT IDD_KELVARA_DIALOG = 102;
inline constexpr UINT IDC_MAIN_TAB = 1004;
inline constexpr UINT IDC_STATUS_BAR = 0xE801;
inline constexpr UINT ID_INDICATOR_PROGRESS = 55116;
inline constexpr UINT ID_INDICATOR_SERVER = 55117;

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
    // Any thread: queues the text and posts ID_PRINT_MESSAGES.
    void ReportError(const char *text);
    // Any thread: stores the picture size and posts ID_RESIZE_DISPLAY when it changed.
    void ResizeDisplay(int width, int height);
    void ResetVideoChannels();
    void HandleResize(int width, int height, bool shrink, bool initial);
    void NextTab();
    void SwitchToSettingDlg();
    void SwitchToVideoSetup();
    void EnableFileMenu(bool enable);
    void EnableConnectMenu(bool enable);
    bool IsFileMenuEnabled() const { return m_bFileMenuEnabled; }
    bool IsConnectMenuEnabled() const { return m_bConnectMenuEnabled; }
    // Whether the tab of a page kind is in the tab control.
    bool IsTabShown(int kind) const;
    // The tab texts in their order.
    std::vector<CString> GetTabTexts() const;
    CAppPageDlg *GetPage(int kind) const;
    void GetPictureSize(int *width, int *height) const;
    // Replaces the make of a page kind's row for this window (before it is created; tests do).
    void SetPageMake(int kind, std::function<CAppPageDlg *(CAppPageContext *context)> make);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;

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
    void OnQuit();
    // The zone colours dialog (Ctrl+Shift+C), then the window and its children redrawn.
    void OnZoneColors();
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
    void ShowPage(int slot);
    int SlotOfKind(int kind) const;
    int TabIndexOfSlot(int slot) const;
    int SlotOfTabIndex(int index) const;
    void InsertTab(int slot);
    void RemoveTab(int slot);
    void DeletePages();
    void SavePlacement();
    void RestorePlacement();

    CTabCtrl m_tab;
    CStatusBar m_statusBar;
    CMenu m_menu;
    bool m_bFileMenuEnabled = true;
    bool m_bConnectMenuEnabled = true;
    std::map<int, std::function<CAppPageDlg *(CAppPageContext *context)>> m_pageMakes;
    CAppPageDlg *m_pages[QV_MAIN_PAGE_SLOTS] = {};  // views of the application's page list, by slot
    int m_kinds[QV_MAIN_PAGE_SLOTS];
    bool m_tabShown[QV_MAIN_PAGE_SLOTS] = {};
    int m_nShownSlot = -1;
    mutable QV_Lock m_sizeLock;
    int m_nPictureWidth QV_GUARDED_BY(m_sizeLock) = 0;
    int m_nPictureHeight QV_GUARDED_BY(m_sizeLock) = 0;
    QV_Lock m_messageLock;
    std::deque<CString> m_errorQueue QV_GUARDED_BY(m_messageLock);
    bool m_bPrinting = false;
};
