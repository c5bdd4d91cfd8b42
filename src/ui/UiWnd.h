#pragma once
// Windows, message routing, dialogs with their layout tables, data exchange,
// command-UI updates and menus.
//
// Routing. A window message reaches the C++ object that owns or subclassed the
// window: WindowProc dispatches WM_COMMAND to OnCommand, WM_NOTIFY to OnNotify,
// messages registered with MapMessage to their handler, and the common window
// messages to the virtual OnXxx members (override what a class handles). The
// base OnXxx let the toolkit do its own handling (Default()). Commands and
// control notifications are mapped by id in the constructor:
//     MapClicked(1041, &CSettingDlg::OnSend);                 // BN_CLICKED
//     MapControl(CBN_SELCHANGE, 1068, &CSettingDlg::OnCamera);
//     MapNotify(TCN_SELCHANGING, 1004, &CKelvaraDlg::OnSelchangingMainTab);
//     MapCommand(ID_RELEASE_SETTINGS, &CKelvaraDlg::OnReleaseSettings);
//     MapCommandRange(57616, 57631, &CKelvaraDlg::OnRecentFile);
//     MapUpdateUI(1005, &CVideoSetupDlg::OnUpdateAdd);
//     MapMessage(WM_SET_STATUS, &CKelvaraDlg::OnSetStatus);
// A command the window does not handle goes on to the application object.
//
// Notifications follow the control that sends them: BN_CLICKED, CBN_SELCHANGE,
// LBN_SELCHANGE, TCN_SELCHANGING/TCN_SELCHANGE and CBN_EDITCHANGE come only from
// the user; EN_CHANGE, LVN_ITEMCHANGED and TVN_SELCHANGED also from the program's
// own changes.
//
// Threads. Windows belong to the GUI thread. PostMessage (and UiPostMessage) is
// safe from any thread: messages arrive in the order posted, on the GUI thread,
// and are dropped when the window is gone by then. Of the other members only
// GetSafeHwnd, IsWindow, Invalidate, InvalidateRect, ShowWindow, EnableWindow and
// SetWindowText may be called from another thread; those are carried out on the
// GUI thread in posting order. Everything else called off the GUI thread is
// refused (logged, nothing done).

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "ui/UiGdi.h"
#include "ui/UiString.h"
#include "ui/UiTypes.h"

class CWnd;
class CDialog;
class CMenu;
class CScrollBar;
class CCmdUI;
class CDataExchange;
struct UiRec;

class CObject {
public:
    virtual ~CObject() = default;
};

// Command handlers: the part of message routing shared by windows and the application.
class CCmdTarget : public CObject {
public:
    // Runs the handler of a command (true when there is one).
    virtual BOOL OnCmdMsg(UINT id);
    // Runs the command-UI handler of an id (true when there is one).
    virtual BOOL OnUpdateCmdUI(CCmdUI *ui);
    bool HasCommandHandler(UINT id) const;
    void BeginWaitCursor();
    void EndWaitCursor();

protected:
    template <class T>
    void MapCommand(UINT id, void (T::*handler)()) {
        T *self = static_cast<T *>(this);
        commands_.push_back({id, id, [self, handler](UINT) { (self->*handler)(); }});
    }
    template <class T>
    void MapCommandRange(UINT first, UINT last, void (T::*handler)(UINT)) {
        T *self = static_cast<T *>(this);
        commands_.push_back({first, last, [self, handler](UINT id) { (self->*handler)(id); }});
    }
    template <class T>
    void MapUpdateUI(UINT id, void (T::*handler)(CCmdUI *)) {
        T *self = static_cast<T *>(this);
        updates_.push_back({id, id, [self, handler](CCmdUI *ui) { (self->*handler)(ui); }});
    }

private:
    struct Command {
        UINT first, last;
        std::function<void(UINT)> run;
    };
    struct Update {
        UINT first, last;
        std::function<void(CCmdUI *)> run;
    };
    std::vector<Command> commands_;
    std::vector<Update> updates_;
    int waitCursors_ = 0;
};

// What an update handler changes on its control.
class CCmdUI {
public:
    UINT m_nID = 0;
    CWnd *m_pOther = nullptr;  // the control
    virtual ~CCmdUI() = default;
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetText(const char *text);
    bool enableChanged() const { return enableChanged_; }

private:
    bool enableChanged_ = false;
};

// Kinds of the controls of a layout table.
enum UiKind : int {
    UI_STATIC = 1,        // text label
    UI_PICTURE,           // static painted by its owner (views), or showing an icon
    UI_BUTTON,            // push button (BS_ICON: icon)
    UI_DEFBUTTON,         // default push button
    UI_CHECK,             // automatic check box
    UI_RADIO,             // automatic radio button; WS_GROUP starts a group
    UI_GROUP,             // group box with a caption; holds the items naming it as parent
    UI_FRAME,             // plain frame without caption (a holder for panels)
    UI_EDIT,              // single-line edit (ES_PASSWORD, ES_NUMBER, ES_READONLY)
    UI_COMBO,             // drop-down list (CBS_SORT)
    UI_COMBO_EDIT,        // drop-down with edit (CBS_SORT)
    UI_LISTBOX,           // single selection (LBS_SORT)
    UI_LISTBOX_MULTI,     // multiple selection
    UI_LISTCTRL,          // report list (LVS_OWNERDATA: virtual rows; LVS_SINGLESEL)
    UI_TREE,              // tree
    UI_TAB,               // tab control; child windows made with it as parent fill its page area
    UI_DATETIME,          // date picker (DTS_TIMEFORMAT: time picker)
    UI_SPIN,              // up-down buddy of the edit named by buddy
    UI_SLIDER,            // horizontal slider (TBS_VERT: vertical)
    UI_PROGRESS,          // progress bar
    UI_HSCROLLBAR,        // scroll bar control
    UI_VSCROLLBAR,
    UI_STATUSBAR,         // (made by CStatusBar::Create)
    UI_DIALOG,            // (a dialog window)
    UI_WINDOW,            // (a plain window)
    UI_SCROLLAREA         // holds the items naming it as parent; scrolls them when smaller than their minimum
};

// One control of a dialog's layout table. Positions are grid cells (row, col,
// spans) of the dialog, or of the group or frame named by parent. Text comes from
// text, else from the catalogue code (in the current catalogue language).
struct UiDlgItem {
    UINT id = 0;
    UiKind kind = UI_STATIC;
    const char *text = nullptr;
    const char *code = nullptr;
    int row = 0;
    int col = 0;
    int rowSpan = 1;
    int colSpan = 1;
    DWORD style = 0;  // kind styles; WS_DISABLED; UI_HIDDEN
    UINT parent = 0;  // id of a UI_GROUP, UI_FRAME or UI_SCROLLAREA of the same table, 0 for the dialog
    int cx = 0;       // minimum width, 0 for the toolkit's
    int cy = 0;       // minimum height
    UINT buddy = 0;   // UI_SPIN: the edit it steps
};
// Item style: created hidden.
inline constexpr DWORD UI_HIDDEN = 0x00000100u << 16;
// Item style: its column (or row) takes the extra width (height) of the grid.
inline constexpr DWORD UI_STRETCH_COL = 0x00000200u << 16;
inline constexpr DWORD UI_STRETCH_ROW = 0x00000400u << 16;
// Item style: while hidden it takes no room in the grid (others keep their place hidden), and a modal
// dialog that hides such items while it is initialised shrinks to what it shows.
inline constexpr DWORD UI_COLLAPSE = 0x00002000u << 16;

struct UiDialogTemplate {
    UINT id = 0;
    const char *caption = nullptr;
    const char *captionCode = nullptr;
    const UiDlgItem *items = nullptr;
    int count = 0;
    int width = 0;  // minimum client size, 0 for the layout's
    int height = 0;
    bool absolute = false;  // row and col are pixel y and x, cx and cy the size; no layout
};
template <size_t N>
constexpr UiDialogTemplate UiTemplate(UINT id, const char *caption, const UiDlgItem (&items)[N]) {
    UiDialogTemplate t;
    t.id = id, t.caption = caption, t.items = items, t.count = static_cast<int>(N);
    return t;
}
// True when no two items of a layout table share a control id (id 0 is free): checked at compile time
// beside each dialog's table, static_assert(UiIdsUnique(kItems)).
template <size_t N>
constexpr bool UiIdsUnique(const UiDlgItem (&items)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (items[i].id == 0) continue;
        for (size_t j = 0; j < i; ++j)
            if (items[j].id == items[i].id) return false;
    }
    return true;
}
// Templates found by id by CDialog(UINT id, ...). The template must outlive its use.
void UiRegisterDialogTemplate(const UiDialogTemplate *tpl);
const UiDialogTemplate *UiFindDialogTemplate(UINT id);
// A static object of this type registers a template during start-up.
struct UiTemplateRegistration {
    explicit UiTemplateRegistration(const UiDialogTemplate *tpl) { UiRegisterDialogTemplate(tpl); }
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd &) = delete;
    CWnd &operator=(const CWnd &) = delete;

    // The wrapper of a window: the object that owns or subclassed it, else a
    // permanent one of the control's class; null for a handle that is gone.
    static CWnd *FromHandle(HWND hwnd);
    HWND GetSafeHwnd() const { return hwnd_.load(std::memory_order_acquire); }
    operator HWND() const { return GetSafeHwnd(); }
    // True while the window exists (any thread).
    BOOL IsWindow() const;
    // Puts this object in front of an existing child control of the dialog
    // (its messages and notifications then reach this object).
    BOOL SubclassDlgItem(UINT id, CWnd *parent);
    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL DestroyWindow();

    CWnd *GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd *GetParent() const;
    CWnd *GetTopLevelParent() const;
    BOOL IsChild(const CWnd *wnd) const;
    void SetDlgItemText(int id, const char *text);
    int GetDlgItemText(int id, CString &text) const;
    void SetDlgItemInt(int id, int value, BOOL isSigned = TRUE);
    UINT GetDlgItemInt(int id, BOOL *translated = nullptr, BOOL isSigned = TRUE) const;
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;

    BOOL EnableWindow(BOOL enable = TRUE);  // answers whether it was disabled
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int command);  // answers whether it was visible
    BOOL IsWindowVisible() const;  // visible itself and all its parents
    BOOL IsIconic() const;
    BOOL IsZoomed() const;
    void SetWindowText(const char *text);
    void GetWindowText(CString &text) const;
    int GetWindowTextLength() const;
    CWnd *SetFocus();
    static CWnd *GetFocus();
    void SetFont(CFont *font, BOOL redraw = TRUE);
    // Off: changes are not painted until it is on again.
    void SetRedraw(BOOL redraw = TRUE);
    DWORD GetStyle() const;
    // Kind styles that change the look (SS_ICON, SS_CENTER, ES_PASSWORD, WS_DISABLED, WS_VISIBLE).
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);

    void GetClientRect(RECT *rect) const;
    void GetWindowRect(RECT *rect) const;  // screen coordinates
    void ClientToScreen(POINT *point) const;
    void ClientToScreen(RECT *rect) const;
    void ScreenToClient(POINT *point) const;
    void ScreenToClient(RECT *rect) const;
    // Position in the parent's client area. A control placed by its dialog's layout
    // keeps its place and takes the size as its fixed size.
    void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
    void MoveWindow(const RECT *rect, BOOL repaint = TRUE) {
        MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
    }
    BOOL SetWindowPos(const CWnd *insertAfter, int x, int y, int cx, int cy, UINT flags);
    // The smallest size its layout gives it (a window: its client area); inside a scroll area a
    // larger minimum is scrolled. 0, 0 lets the layout decide again.
    void SetMinimumSize(int cx, int cy);
    CSize GetMinimumSize() const;
    void CenterWindow(CWnd *alternateOwner = nullptr);
    BOOL GetWindowPlacement(WINDOWPLACEMENT *placement) const;
    BOOL SetWindowPlacement(const WINDOWPLACEMENT *placement);

    void Invalidate(BOOL erase = TRUE);
    void InvalidateRect(const RECT *rect, BOOL erase = TRUE);
    void UpdateWindow();
    BOOL RedrawWindow(const RECT *rect = nullptr, CRgn *region = nullptr,
                      UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    // The window's own scroll bars (not scroll bar controls).
    void ShowScrollBar(UINT bar, BOOL show = TRUE);
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int bar, int *minPos, int *maxPos) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    int GetScrollPos(int bar) const;
    BOOL SetScrollInfo(int bar, SCROLLINFO *info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, SCROLLINFO *info, UINT mask = SIF_ALL) const;
    // Moves the contents and the child windows by (dx, dy).
    void ScrollWindow(int dx, int dy);

    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void *unused = nullptr);
    BOOL KillTimer(UINT_PTR id);
    // A DC on the window's surface (as CClientDC); give it back with ReleaseDC.
    CDC *GetDC();
    int ReleaseDC(CDC *dc);
    CWnd *SetCapture();
    static CWnd *GetCapture();
    HICON SetIcon(HICON icon, BOOL big);
    HICON GetIcon(BOOL big) const;
    BOOL SetMenu(CMenu *menu);
    CMenu *GetMenu() const;
    void DrawMenuBar();

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    int MessageBox(const char *text, const char *caption = nullptr, UINT type = MB_OK);

    // Data exchange of a dialog's controls with its members; false when a check failed.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Runs the command-UI handlers of the child controls: first this window's, then
    // the target's; with disableIfNoHandler, push buttons without handler are disabled.
    void UpdateDialogControls(CCmdTarget *target, BOOL disableIfNoHandler);

    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL PreTranslateMessage(MSG *msg);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *result);
    virtual void DoDataExchange(CDataExchange *dx);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // After the window is gone (an object that deletes itself does it here).
    virtual void PostNcDestroy() {}

protected:
    // Lets the toolkit handle the message being handled (the base OnXxx do this).
    LRESULT Default();

    virtual int OnCreate();
    virtual void OnDestroy();
    virtual void OnPaint();
    virtual void OnSize(UINT type, int cx, int cy);
    virtual void OnShowWindow(BOOL show, UINT status);
    virtual void OnClose();
    virtual void OnTimer(UINT_PTR id);
    virtual void OnLButtonDown(UINT flags, CPoint point);
    virtual void OnLButtonUp(UINT flags, CPoint point);
    virtual void OnLButtonDblClk(UINT flags, CPoint point);
    virtual void OnRButtonDown(UINT flags, CPoint point);
    virtual void OnRButtonUp(UINT flags, CPoint point);
    virtual void OnMouseMove(UINT flags, CPoint point);
    virtual BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    virtual void OnKeyDown(UINT key, UINT repeat, UINT flags);
    virtual BOOL OnSetCursor(CWnd *wnd, UINT hitTest, UINT message);
    virtual void OnSetFocus(CWnd *oldWnd);
    virtual void OnKillFocus(CWnd *newWnd);
    // From the window's own scroll bars (bar null) and from scroll bar, slider and
    // up-down controls (the control: a CScrollBar, CSliderCtrl or CSpinButtonCtrl).
    virtual void OnHScroll(UINT code, UINT pos, CWnd *bar);
    virtual void OnVScroll(UINT code, UINT pos, CWnd *bar);
    // A popup of this window's menu bar is about to open (WM_MENUSELECT comes first).
    virtual void OnMenuSelect(UINT item, UINT flags, CMenu *menu);
    virtual void OnInitMenuPopup(CMenu *popup, UINT index, BOOL sysMenu);
    virtual void OnSysCommand(UINT id, LPARAM lParam);

    template <class T>
    void MapControl(UINT code, UINT id, void (T::*handler)()) {
        T *self = static_cast<T *>(this);
        controls_.push_back({code, id, id, [self, handler](UINT) { (self->*handler)(); }});
    }
    template <class T>
    void MapControlRange(UINT code, UINT first, UINT last, void (T::*handler)(UINT)) {
        T *self = static_cast<T *>(this);
        controls_.push_back({code, first, last, [self, handler](UINT id) { (self->*handler)(id); }});
    }
    template <class T>
    void MapClicked(UINT id, void (T::*handler)()) {
        MapControl(BN_CLICKED, id, handler);
    }
    template <class T>
    void MapNotify(UINT code, UINT id, void (T::*handler)(NMHDR *, LRESULT *)) {
        T *self = static_cast<T *>(this);
        notifies_.push_back({code, id, [self, handler](NMHDR *n, LRESULT *r) { (self->*handler)(n, r); }});
    }
    template <class T>
    void MapMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
        T *self = static_cast<T *>(this);
        messages_.push_back({message, [self, handler](WPARAM w, LPARAM l) { return (self->*handler)(w, l); }});
    }

public:
    // Layer internals (the record behind the handle).
    UiRec *rec() const;
    void setHandle(HWND hwnd) { hwnd_.store(hwnd, std::memory_order_release); }
    bool ownsWindow() const { return owns_; }
    void setOwnsWindow(bool owns) { owns_ = owns; }
    bool dispatchControl(UINT code, UINT id);
    bool dispatchNotify(NMHDR *header, LRESULT *result);
    bool hasMessageHandler(UINT message) const;

private:
    struct Control {
        UINT code, first, last;
        std::function<void(UINT)> run;
    };
    struct Notify {
        UINT code, id;
        std::function<void(NMHDR *, LRESULT *)> run;
    };
    struct Message {
        UINT message;
        std::function<LRESULT(WPARAM, LPARAM)> run;
    };
    std::atomic<HWND> hwnd_{nullptr};
    bool owns_ = false;
    std::vector<Control> controls_;
    std::vector<Notify> notifies_;
    std::vector<Message> messages_;
};

// Posting from any thread; the drop callback (if any) runs on the GUI thread when
// the message finds no window (to free a payload). FALSE when the handle is not a
// window at the time of the call, or when no application runs.
typedef void (*UiDropFunction)(UINT message, WPARAM wParam, LPARAM lParam);
BOOL UiPostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UiDropFunction dropped);
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// A message number unique to the name, from 0xC000 up.
UINT RegisterWindowMessage(const char *name);
BOOL IsWindow(HWND hwnd);
BOOL ReleaseCapture();

class CDataExchange {
public:
    CDataExchange(CWnd *dialog, BOOL saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
    CWnd *m_pDlgWnd;
    BOOL m_bSaveAndValidate;
    // The control the next check reports on.
    CWnd *PrepareCtrl(int id);
    CWnd *PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Ends the exchange: UpdateData answers false and the last control gets the focus.
    [[noreturn]] void Fail();
    int m_idLastControl = 0;
};

// Text and numbers of edits (and of static, combo-edit and other text controls).
// Numbers are read and written without the process locale: "1.5", never "1,5".
void DDX_Text(CDataExchange *dx, int id, CString &value);
void DDX_Text(CDataExchange *dx, int id, int &value);
void DDX_Text(CDataExchange *dx, int id, UINT &value);
void DDX_Text(CDataExchange *dx, int id, long &value);
void DDX_Text(CDataExchange *dx, int id, float &value);
void DDX_Text(CDataExchange *dx, int id, double &value);
void DDX_Check(CDataExchange *dx, int id, int &value);  // BOOL members too (BOOL is int)
// Index of the checked radio button of the group that starts at id (-1: none).
void DDX_Radio(CDataExchange *dx, int id, int &value);
void DDX_CBIndex(CDataExchange *dx, int id, int &value);
void DDX_CBString(CDataExchange *dx, int id, CString &value);
void DDX_LBIndex(CDataExchange *dx, int id, int &value);
void DDX_DateTimeCtrl(CDataExchange *dx, int id, CTime &value);
void DDX_Slider(CDataExchange *dx, int id, int &value);
void DDX_Control(CDataExchange *dx, int id, CWnd &control);
// Range checks: when saving, a value outside shows a message and fails the exchange.
void DDV_MinMaxInt(CDataExchange *dx, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange *dx, UINT value, UINT minValue, UINT maxValue);
void DDV_MinMaxLong(CDataExchange *dx, long value, long minValue, long maxValue);
void DDV_MinMaxFloat(CDataExchange *dx, float value, float minValue, float maxValue);
void DDV_MinMaxDouble(CDataExchange *dx, double value, double minValue, double maxValue);
void DDV_MaxChars(CDataExchange *dx, const CString &value, int count);

class CDialog : public CWnd {
public:
    // From a template registered under the id, or from a given one.
    explicit CDialog(UINT templateId, CWnd *parent = nullptr);
    explicit CDialog(const UiDialogTemplate *tpl, CWnd *parent = nullptr);
    ~CDialog() override;

    // Modal: runs until EndDialog; answers its result (-1 when it cannot be made).
    virtual INT_PTR DoModal();
    // Modeless: a child of the parent (a tab control's or frame's page area, or a
    // dialog), or a window of its own without parent. Answers whether it was made.
    virtual BOOL Create(UINT templateId, CWnd *parent = nullptr);
    BOOL Create(const UiDialogTemplate *tpl, CWnd *parent = nullptr);
    void EndDialog(int result);
    // True once EndDialog was called in the current run.
    bool IsEnded() const { return ended_; }
    int GetResult() const { return result_; }
    // Modal: runs its loop also on a platform without a user (UiIsUnattended), where it would be
    // cancelled at once otherwise; a program run that way ends the dialog itself.
    void RunWhenUnattended(bool run) { runUnattended_ = run; }
    void SetDefID(UINT id) { defId_ = id; }
    UINT GetDefID() const { return defId_; }
    void GotoDlgCtrl(CWnd *control);
    void NextDlgCtrl() const;

    // Enter sends the default button's command (IDOK unless SetDefID), Esc IDCANCEL.
    BOOL PreTranslateMessage(MSG *msg) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    virtual BOOL OnInitDialog();  // the base transfers the members to the controls
    virtual void OnOK();          // the base validates (UpdateData) and ends with IDOK
    virtual void OnCancel();      // the base ends with IDCANCEL
    const UiDialogTemplate *dialogTemplate() const;

protected:
    void OnClose() override;  // as Cancel

private:
    bool build(const UiDialogTemplate *tpl, CWnd *parent, bool modal);
    UINT templateId_ = 0;
    const UiDialogTemplate *tpl_ = nullptr;
    CWnd *parent_ = nullptr;
    UINT defId_ = IDOK;
    int result_ = IDCANCEL;
    bool ended_ = false;
    bool modal_ = false;
    bool runUnattended_ = false;
};

// Menus: a menu bar or popup whose items are found by command id (also inside
// sub-menus) or by position. Built in code from a table, then changed freely.
struct UiMenuItem {
    int level;         // 0 for the bar's popups, 1 for their items, 2 ...
    UINT id;           // command id (0 for popups and separators)
    const char *text;  // null for a separator
    UINT flags = 0;    // MF_POPUP, MF_GRAYED, MF_CHECKED, MF_SEPARATOR
};
struct UiMenu;
class CMenu {
public:
    CMenu();
    ~CMenu();
    CMenu(const CMenu &) = delete;
    CMenu &operator=(const CMenu &) = delete;
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL LoadMenu(const UiMenuItem *items, int count);
    template <size_t N>
    BOOL LoadMenu(const UiMenuItem (&items)[N]) {
        return LoadMenu(items, static_cast<int>(N));
    }
    BOOL DestroyMenu();
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char *text = nullptr);
    // A new sub-menu at the end, owned by this menu.
    CMenu *AppendPopup(const char *text);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id = 0, const char *text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id = 0, const char *text = nullptr);
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags) { return DeleteMenu(position, flags); }
    // Previous state (MF_ENABLED or MF_GRAYED), or 0xFFFFFFFF when there is no such item.
    UINT EnableMenuItem(UINT item, UINT flags);
    UINT CheckMenuItem(UINT item, UINT flags);
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuItemCount() const;
    // Command id at a position: 0 for a separator, 0xFFFFFFFF for a sub-menu or none.
    UINT GetMenuItemID(int position) const;
    int GetMenuString(UINT item, CString &text, UINT flags) const;
    CMenu *GetSubMenu(int position) const;
    // Shows the popup at screen (x, y); with TPM_RETURNCMD answers the chosen
    // command (0 for none), otherwise posts it to the window and answers TRUE.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd *wnd, const RECT *unused = nullptr);
    UiMenu *menu() const { return m_.get(); }

private:
    std::unique_ptr<UiMenu> m_;
};

// Message boxes (any thread; off the GUI thread the call waits for the answer).
// The caption is the application's name.
int AfxMessageBox(const char *text, UINT type = MB_OK, UINT helpId = 0);
int UiMessageBox(CWnd *owner, const char *text, const char *caption, UINT type);

// The wait cursor for the life of the object (nested ones count).
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;
    void Restore() {}
};
