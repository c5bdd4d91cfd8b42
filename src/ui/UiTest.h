#pragma once
// Support for tests of windows: running the loop until something holds, acting as
// the user (so that the notifications of user actions are sent), scripted answers
// to message boxes and dialogs, and pictures of windows.

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "ui/UiCommonDialogs.h"
#include "ui/UiControls.h"

// Runs the GUI thread's loop until done() holds or the time-out (ms) passed; answers done().
bool UiPumpUntil(const std::function<bool()> &done, int timeoutMs);
// Runs the loop for about the given time.
void UiPumpFor(int milliseconds);

// Acting as the user.
void UiUserClick(CWnd *button);                      // push, check or radio button
void UiUserSelect(CComboBox *combo, int index);      // choose an entry
void UiUserSelect(CListBox *list, int index);        // click a row (a multiple list toggles it)
void UiUserType(CWnd *edit, const char *text);       // replace the text as if typed (edit or editable combo)
void UiUserSelectTab(CTabCtrl *tabs, int index);     // click a tab
// Click a row (-1: click empty space), with MK_CONTROL / MK_SHIFT held.
void UiUserSelectRow(CListCtrl *list, int row, UINT modifiers = 0);
void UiUserDoubleClickRow(CListCtrl *list, int row);
void UiUserSelect(CTreeCtrl *tree, HTREEITEM item);  // click an item
void UiUserSetTime(CDateTimeCtrl *picker, const CTime &time);
void UiUserFocus(CWnd *wnd);                         // give the focus (the one who had it loses it)
// Scroll bar request as by the arrows, the track or the thumb (SB_* code; pos for the thumb).
void UiUserScroll(CScrollBar *bar, UINT code, int pos = 0);
void UiUserSlide(CSliderCtrl *slider, int pos);
// Key press on the window that has the focus (or on wnd): virtual key, with
// MK_SHIFT / MK_CONTROL, through the application's filter and the windows' own.
void UiUserKey(CWnd *wnd, UINT key, UINT modifiers = 0);
// Mouse message (WM_LBUTTONDOWN ... WM_MOUSEMOVE, WM_MOUSEWHEEL with delta) at a client point.
void UiUserMouse(CWnd *wnd, UINT message, CPoint point, UINT flags = 0, int wheelDelta = 0);
// Opens the popup at a position of the window's menu bar and chooses a command of it
// (0: only opens and closes it).
void UiUserMenu(CWnd *owner, int popupIndex, UINT command);
// Closes a window as by its frame's close button.
void UiUserClose(CWnd *wnd);
// Writes what the window shows into a PNG file; answers success.
bool UiGrabWindow(CWnd *wnd, const char *pngPath);
// Pixel of the window's last painted picture (client coordinates), CLR_INVALID outside.
COLORREF UiWindowPixel(CWnd *wnd, int x, int y);

// Message boxes answered from a queue (then with the fallback) and recorded, for
// the life of the object; thread-safe.
class UiScriptedBoxes {
public:
    explicit UiScriptedBoxes(int fallback = IDOK);
    ~UiScriptedBoxes();
    UiScriptedBoxes(const UiScriptedBoxes &) = delete;
    UiScriptedBoxes &operator=(const UiScriptedBoxes &) = delete;
    void Answer(int result);
    std::vector<UiMessageBoxCall> Calls() const;
    size_t Count() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<int> answers_;
    std::vector<UiMessageBoxCall> calls_;
    int fallback_;
    UiMessageBoxHook previous_;
};

// A dialog hook for the life of the object.
class UiScriptedDialogs {
public:
    explicit UiScriptedDialogs(UiDialogHook hook) : previous_(UiSetDialogHook(std::move(hook))) {}
    ~UiScriptedDialogs() { UiSetDialogHook(std::move(previous_)); }
    UiScriptedDialogs(const UiScriptedDialogs &) = delete;
    UiScriptedDialogs &operator=(const UiScriptedDialogs &) = delete;

private:
    UiDialogHook previous_;
};
