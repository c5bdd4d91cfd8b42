// The main window's status bar.
#include "app/StatusBarEx.h"

BOOL CStatusBarEx::CreateStatusBar(CWnd *parent) {
    if (parent == nullptr || !Create(parent, WS_CHILD | WS_VISIBLE | 0x8200, IDC_STATUS_BAR)) return FALSE;
    m_pParent = parent;
    const UINT indicators[] = {ID_INDICATOR_PROGRESS, ID_INDICATOR_SERVER};
    if (!SetIndicators(indicators, 2)) return FALSE;
    SetPaneText(0, " ");
    SetPaneText(1, " ");
    RecalcLayout();
    return TRUE;
}

void CStatusBarEx::RecalcLayout() {
    if (m_pParent == nullptr || GetSafeHwnd() == nullptr) return;
    CRect client;
    m_pParent->GetClientRect(&client);
    const int third = client.Width() / 3;
    // The stretching pane takes what the fixed one leaves: two thirds less the bar's borders.
    SetPaneInfo(0, ID_INDICATOR_PROGRESS, SBPS_STRETCH, 0);
    SetPaneInfo(1, ID_INDICATOR_SERVER, SBPS_NORMAL, third);
}

void CStatusBarEx::SetStatus(int pane, const char *text) {
    if (GetSafeHwnd() != nullptr) SetPaneText(pane, text, TRUE);
}
