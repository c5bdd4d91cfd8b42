#pragma once
// Control classes. Each is a view of a control window: its state lives with the
// window, so the permanent object of GetDlgItem and an object attached through
// DDX_Control see the same control. Indexes are 0-based; -1 (CB_ERR, LB_ERR)
// answers "none".

#include <functional>

#include "ui/UiWnd.h"

class CStatic : public CWnd {
public:
    // A child static made at run time (for example a tooltip) at rect in the parent.
    BOOL Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id = 0xFFFF);
    // Shows the icon instead of the text (SS_ICON look).
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
    // Background and text colours (the info colours of tooltips, for example).
    void SetColors(COLORREF background, COLORREF text);
};

class CButton : public CWnd {
public:
    BOOL Create(const char *text, DWORD style, const RECT &rect, CWnd *parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};

class CEdit : public CWnd {
public:
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetLimitText(UINT max);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
};

class CComboBox : public CWnd {
public:
    // Sorted combos insert in order (ASCII letters without case); the index is answered.
    int AddString(const char *text);
    int InsertString(int index, const char *text);  // -1 appends
    int DeleteString(UINT index);                   // answers the count left
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // -1 clears; CB_ERR for an index outside
    void GetLBText(int index, CString &text) const;
    int GetLBTextLen(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // Whole text without regard to ASCII case, after start (-1: from the top).
    int FindStringExact(int start, const char *text) const;
    int FindString(int start, const char *prefix) const;
    int SelectString(int start, const char *prefix);
    void ShowDropDown(BOOL show = TRUE);
    BOOL GetDroppedState() const;
};

class CListBox : public CWnd {
public:
    int AddString(const char *text);
    int InsertString(int index, const char *text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;  // single selection
    int SetCurSel(int index);
    int GetSel(int index) const;  // multiple selection: >0 selected
    int SetSel(int index, BOOL select = TRUE);  // -1: all
    int GetSelCount() const;
    int GetSelItems(int max, int *indexes) const;
    void GetText(int index, CString &text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    int FindStringExact(int start, const char *text) const;
};

// Report list: columns, rows with sub-item texts or a text callback (virtual rows),
// row selection, a 16 x 16 image per row, a text colour per row.
class CListCtrl : public CWnd {
public:
    int InsertColumn(int index, const char *heading, int format = LVCFMT_LEFT, int width = -1, int subItem = -1);
    BOOL DeleteColumn(int index);
    int GetColumnCount() const;
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
    void SetImageList(CImageList *images, int which);
    int InsertItem(int index, const char *text, int image = -1);
    BOOL SetItemText(int index, int subItem, const char *text);
    CString GetItemText(int index, int subItem) const;
    BOOL SetItem(int index, int subItem, const char *text, int image);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    // Virtual rows (LVS_OWNERDATA): the count, and the texts asked for when shown.
    void SetItemCountEx(int count, DWORD flags = 0);
    void SetItemCount(int count) { SetItemCountEx(count); }
    void SetTextCallback(std::function<CString(int row, int column)> texts);
    // Text colour of a row (default: the window text colour).
    void SetRowColorCallback(std::function<COLORREF(int row)> colors);
    BOOL SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // State bits LVIS_SELECTED and LVIS_FOCUSED; changes send LVN_ITEMCHANGED.
    BOOL SetItemState(int index, UINT state, UINT mask);
    UINT GetItemState(int index, UINT mask) const;
    int GetNextItem(int start, int flags) const;  // LVNI_SELECTED: the next selected row after start
    UINT GetSelectedCount() const;
    BOOL EnsureVisible(int index, BOOL partialOk);
    BOOL RedrawItems(int first, int last);
    int GetTopIndex() const;
};

class CTreeCtrl : public CWnd {
public:
    HTREEITEM InsertItem(const char *text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, const char *text);
    BOOL Expand(HTREEITEM item, UINT code);
    BOOL SelectItem(HTREEITEM item);  // null clears; sends TVN_SELCHANGED
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    UINT GetCount() const;
};

// Tab bar over a page area: windows made with the tab control as parent fill the area
// (show the one of the selected tab). Program changes send nothing; a user's
// choice sends TCN_SELCHANGING (a non-zero result keeps the old tab) and then
// TCN_SELCHANGE.
class CTabCtrl : public CWnd {
public:
    int InsertItem(int index, const char *text);  // answers the index, -1 on failure
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);  // answers the previous one
    CString GetItemText(int index) const;
    // The page area in this control's client coordinates.
    void AdjustRect(BOOL larger, RECT *rect) const;
};

// Date or time picker. Formats are written as on the Windows platform
// ("HH':'mm", "hh:mm tt", "dd/MM/yyyy") or as C library patterns ("%H:%M:%S", as the
// runtime gives the locale's time format); the user's change sends DTN_DATETIMECHANGE.
class CDateTimeCtrl : public CWnd {
public:
    BOOL SetFormat(const char *format);
    DWORD GetTime(CTime &time) const;  // GDT_VALID
    BOOL SetTime(const CTime &time);
};

class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(int lower, int upper);
    void SetRange32(int lower, int upper) { SetRange(lower, upper); }
    void GetRange(int &lower, int &upper) const;
    int SetPos(int pos);
    int GetPos() const;
    CWnd *SetBuddy(CWnd *buddy);
};

// Slider: the user's moves send WM_HSCROLL (WM_VSCROLL when vertical) to the
// parent with the TB_* code, the position and the slider as the bar.
class CSliderCtrl : public CWnd {
public:
    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    void GetRange(int &minPos, int &maxPos) const;
    void SetPos(int pos);
    int GetPos() const;
    void SetTicFreq(int frequency);
    void SetPageSize(int size);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    void SetRange32(int lower, int upper);
    int SetPos(int pos);
    int GetPos() const;
};

// Scroll bar control with the platform's model: positions run from nMin to
// nMax - max(nPage - 1, 0); the bar does not move by itself: a request
// (SB_LINEUP ... SB_ENDSCROLL) goes to the parent, whose handler sets the position.
// A bar that cannot scroll is disabled with SIF_DISABLENOSCROLL (inert otherwise).
class CScrollBar : public CWnd {
public:
    BOOL SetScrollInfo(SCROLLINFO *info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(SCROLLINFO *info, UINT mask = SIF_ALL) const;
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    int GetScrollPos() const;
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int *minPos, int *maxPos) const;
    int GetScrollLimit() const;  // the largest position
    BOOL EnableScrollBar(UINT arrows = 0);
};

// Status bar with panes along the bottom of its parent.
class CStatusBar : public CWnd {
public:
    BOOL Create(CWnd *parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0xE801);
    BOOL SetIndicators(const UINT *ids, int count);
    // A width of -1 keeps the pane's width; SBPS_STRETCH takes the rest of the bar.
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT &id, UINT &style, int &width) const;
    BOOL SetPaneText(int index, const char *text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    int GetCount() const;
    // Where a pane lies in the bar's client area (empty for no such pane).
    void GetItemRect(int index, RECT *rect) const;
};
