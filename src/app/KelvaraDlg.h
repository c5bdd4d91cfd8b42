#pragma once
// The main window: a tab control holding the setup pages, a status bar of two panes (the progress of
// the current request; the connection and the server's run state), the queue through which worker
// threads report errors, and the private commands the application object posts.

#include <deque>
#include <mutex>
#include <vector>

#include "ui/Ui.h"

class CKelvaraApp;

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
    CDialog *GetPage(int kind) const;
    void GetPictureSize(int *width, int *height) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    // Makes the page of a kind (null when it cannot be made); the window creates and registers it.
    virtual CDialog *MakePage(int kind);

    void OnPrintMessages();
    LRESULT OnSetStatus(WPARAM pane, LPARAM text);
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
    CDialog *m_pages[QV_MAIN_PAGE_SLOTS] = {};
    int m_kinds[QV_MAIN_PAGE_SLOTS];
    bool m_tabShown[QV_MAIN_PAGE_SLOTS] = {};
    int m_nShownSlot = -1;
    mutable std::mutex m_sizeLock;
    int m_nPictureWidth = 0;
    int m_nPictureHeight = 0;
    std::mutex m_messageLock;
    std::deque<CString> m_errorQueue;
    bool m_bPrinting = false;
};
