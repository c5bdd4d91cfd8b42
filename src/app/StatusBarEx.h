#pragma once
// The main window's status bar: pane 0 the progress of the current request, pane 1 the connection and
// the server's run state, over the bottom 20 pixels of the window.

#include "ui/Ui.h"

inline constexpr UINT IDC_STATUS_BAR = 0xE801;
inline constexpr UINT ID_INDICATOR_PROGRESS = 55116;
inline constexpr UINT ID_INDICATOR_SERVER = 55117;

class CStatusBarEx : public CStatusBar {
public:
    CStatusBarEx() = default;
    ~CStatusBarEx() override = default;

    // Made on the parent with its two panes, both blank.
    BOOL CreateStatusBar(CWnd *parent);
    // Pane 0 stretches over two thirds of the parent's client width, pane 1 takes one third.
    void RecalcLayout();
    // GUI thread: the pane's text, shown at once.
    void SetStatus(int pane, const char *text);

private:
    CWnd *m_pParent = nullptr;
};
