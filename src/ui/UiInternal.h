#pragma once
// Internals of the window layer (only src/ui includes this: it includes Qt).

#include <QColor>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ui/UiApp.h"
#include "ui/UiCommonDialogs.h"
#include "ui/UiControls.h"
#include "ui/UiGdi.h"
#include "ui/UiWnd.h"

// A hook that tests install, read and replaced under its own lock. Slots are built on first
// use and never destroyed.
template <typename Hook>
class UiHookSlot {
public:
    Hook exchange(Hook hook) {
        std::lock_guard<std::mutex> guard(lock_);
        std::swap(hook_, hook);
        return hook;
    }
    Hook get() const {
        std::lock_guard<std::mutex> guard(lock_);
        return hook_;
    }

private:
    mutable std::mutex lock_;
    Hook hook_;
};

class QGridLayout;
class QScrollBar;
class QTimer;
class QButtonGroup;

// Texts: CString holds UTF-8 (the ANSI code page of this platform).
inline QString uiQ(const char *text) { return QString::fromUtf8(text ? text : ""); }
inline QString uiQ(const CString &text) { return QString::fromUtf8(text.GetString(), text.GetLength()); }
inline CString uiC(const QString &text) { return CString(text.toUtf8().toStdString()); }
inline QColor uiColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF uiColorRef(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }
inline QRect uiRect(const RECT &r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
inline CRect uiCRect(const QRect &r) { return CRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

// The scroll model of the platform: position from min to max - max(page - 1, 0).
struct UiScrollModel {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int track = 0;
    bool disableNoScroll = false;
    int limit() const;
    bool scrollable() const { return limit() > min; }
    int clamp(int p) const;
};

// One window: the record behind its handle.
struct UiRec {
    HWND hwnd = nullptr;
    QPointer<QWidget> widget;        // the client area (what paints and gets the mouse)
    QWidget *frame = nullptr;        // a border around it (the window as placed), or null
    QWidget *content = nullptr;      // where child windows go
    QGridLayout *grid = nullptr;     // layout of content; null for absolute placement
    UiKind kind = UI_WINDOW;
    UINT id = 0;
    HWND parent = nullptr;           // logical parent (the dialog of a control)
    DWORD style = 0;
    CWnd *attached = nullptr;        // the object in front (owner or subclass)
    std::unique_ptr<CWnd> permanent; // the object of GetDlgItem when none is attached
    std::map<UINT, HWND> childById;
    std::vector<HWND> children;      // in creation order
    std::map<UINT_PTR, QTimer *> timers;
    // Painting.
    QImage surface;
    QRegion erase;                   // to fill with the background before the next paint
    QRegion pending;                 // invalidated and not painted yet
    bool inLayout = false;           // placed by its parent's grid
    bool clientDcOnly = false;       // the next paint only shows what a CClientDC drew
    // Controls.
    int programmatic = 0;            // >0 while the program changes the control
    std::vector<DWORD_PTR> itemData; // combo and list box rows
    UiScrollModel scroll;            // scroll bar control
    QButtonGroup *radioGroup = nullptr;
    HWND buddy = nullptr;            // spin: the edit it steps
    int spinLower = 0, spinUpper = 100;
    HICON icon = nullptr;            // static and button icon
    HICON bigIcon = nullptr, smallIcon = nullptr;
    CMenu *menu = nullptr;
    std::unique_ptr<struct UiListData> list;
    std::unique_ptr<struct UiWindowBars> bars;
    QString dateFormat;
    int lastTab = -1;                // tab control: the selection the program knows
    std::vector<std::pair<UINT, int>> panes;  // status bar: id, width (-1 stretch)
    std::vector<DWORD> paneStyles;
    bool destroying = false;
};

// Registry of live windows.
UiRec *uiRec(HWND hwnd);                      // GUI thread
// The widget placed in the parent: the border frame when there is one, else the window.
inline QWidget *uiOuter(UiRec *rec) { return rec ? (rec->frame ? rec->frame : rec->widget.data()) : nullptr; }
UiRec *uiRecOf(const QObject *widget);        // the record whose window this is
UiRec *uiNearestRec(const QObject *object);   // itself or the nearest ancestor with a record
bool uiHandleAlive(HWND hwnd);                // any thread
UiRec *uiRegister(QWidget *widget, UiKind kind, UINT id, HWND parent, DWORD style);
CWnd *uiWrapper(UiRec *rec);                  // attached object, else the permanent one
UiRec *uiRecChecked(const CWnd *wnd, const char *what);  // null (and logged) off the GUI thread
// Creates a control window as a child of parent (a dialog, group, frame or tab page area).
UiRec *uiCreateControl(UiRec *parent, const UiDlgItem &item, const CString &text, bool absolute);
// owner: the dialog that gets the notifications; area: the record whose client area holds it.
UiRec *uiCreateControlIn(UiRec *owner, UiRec *area, const UiDlgItem &item, const CString &text, bool absolute);
// A control made at run time at a place of the parent's client area.
UiRec *uiCreateControlAt(UiRec *parent, UiKind kind, const char *text, DWORD style, const RECT &rect, UINT id);
QWidget *uiChildArea(UiRec *parent);
// Puts a child window into its parent's area: into the grid (cell 0, 0 over the whole
// area) when the area has one, else at its geometry.
void uiPlaceChild(UiRec *parent, QWidget *child, const QRect *geometry);
void uiDestroyRec(UiRec *rec);
// Gives the focus to the next control that takes it by tab inside area, after from (null: the first).
void uiFocusNext(QWidget *area, QWidget *from);
// Lays out a window and everything in it at once (the toolkit would wait for the loop).
void uiActivateLayouts(QWidget *top);

// Messages to the objects.
LRESULT uiDeliver(UiRec *rec, UINT message, WPARAM wParam, LPARAM lParam);
void uiNotifyCommand(UiRec *control, UINT code);
LRESULT uiNotify(UiRec *control, UINT code, NMHDR *header);

// Default handling of a message delivered from a toolkit event: the handler asks for it with Default().
struct UiMessageContext {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    bool fromToolkit = false;
    bool defaultAsked = false;
    UiMessageContext *outer = nullptr;
};
UiMessageContext *uiCurrentMessage();
struct UiMessageScope {
    UiMessageContext ctx;
    UiMessageScope(UINT message, WPARAM wParam, LPARAM lParam, bool fromToolkit);
    ~UiMessageScope();
};
// Delivers a toolkit event as a message; answers true when the toolkit should handle it too.
bool uiDeliverToolkit(UiRec *rec, UINT message, WPARAM wParam, LPARAM lParam);

// Painting: the toolkit's paint event of a window of the layer.
void uiPaintEvent(QWidget *widget, class QPaintEvent *event, const std::function<void()> &toolkitPaint);
QImage *uiSurface(UiRec *rec);
// True (with the region to paint) while the window's WM_PAINT is being handled.
bool uiPaintingNow(UiRec *rec, QRegion *region);
// A picker format of the Windows platform in the toolkit's words.
QString uiDateFormat(const char *windowsFormat);
QColor uiBackground(QWidget *widget);

// The loop.
void uiInstall();                       // event filter, dispatcher, idle hook (once)
void uiNoteActivity();                  // something happened that the idle work should follow
int uiWaitDepth();                      // >0 inside UiWaitWhile
void uiRunOnGui(std::function<void()> call);  // FIFO with posted messages
bool uiOffGuiThread(const char *what);  // logs and answers true off the GUI thread
void uiServeWorkerBoxes();              // shows the message boxes worker threads wait for
void uiRunTimer(HWND hwnd, UINT_PTR id);
void uiPushModal(CDialog *dialog);
void uiPopModal(CDialog *dialog);
CDialog *uiTopModal();

// The client area widget of a dialog reports its size as the dialog's.
void uiMarkClientArea(QWidget *content, HWND owner);
// The window whose mouse message is being handled (for SetCursor).
HWND uiMouseWindow();
// Message boxes: a worker thread's request waits for the GUI thread's answer.
int uiAskGuiForBox(const UiMessageBoxCall &call);
int uiShowBox(CWnd *owner, const UiMessageBoxCall &call);

// Keys.
UINT uiVirtualKey(int qtKey, Qt::KeyboardModifiers modifiers, bool keypad);
int uiQtKey(UINT vk);
UINT uiMouseFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// Runs the key filters (application, PreTranslateMessage chain) and the window's own
// WM_KEYDOWN; answers true when the key was used up.
bool uiHandleKey(QWidget *receiver, class QKeyEvent *event);

// Icons and cursors.
QIcon uiIcon(HICON icon);
QImage uiIconImage(HICON icon);
QCursor uiCursor(HCURSOR cursor);

// Drawing targets of a CDC.
struct UiRaster {
    QImage image;
};
struct UiRegion {
    QRegion region;
};
struct UiDcTarget {
    QImage *image = nullptr;       // the raster drawn into
    QWidget *window = nullptr;     // a window surface: shown when the DC ends
    QRegion paintClip;             // a CPaintDC's update region
    bool hasPaintClip = false;
    QRegion clip;                  // SelectClipRgn / IntersectClipRect
    bool hasClip = false;
    std::unique_ptr<QPainter> painter;
    bool stateDirty = true;
    QRegion drawn;                 // CClientDC: what to show
    // What the painter holds now, so that unchanged pens and brushes are not set again.
    struct PenKey {
        int style = -1, width = -1;
        COLORREF color = 0;
        bool operator==(const PenKey &) const = default;
    } pen;
    struct BrushKey {
        int kind = -1, hatch = 0, alpha = 0, bkMode = 0;
        COLORREF color = 0, bk = 0;
        bool operator==(const BrushKey &) const = default;
    } brush;
    bool penValid = false, brushValid = false;
    int mode = -1;                 // composition mode set
    std::vector<QRect> fillClip;   // where the layer's own fills may write (clip and raster)
    bool fillClipValid = false;
    QPainter *begin();             // the painter, begun and set up on first use
    void end();
};
void uiApplyDcState(const CDC &dc, UiDcTarget &target, QPainter &painter);

// Lists: row data of list controls.
struct UiListData {
    struct Row {
        std::vector<QString> texts;
        int image = -1;
        DWORD_PTR data = 0;
    };
    std::vector<Row> rows;
    std::vector<QString> headings;
    std::vector<int> formats;
    bool virtualRows = false;
    int virtualCount = 0;
    std::function<CString(int, int)> texts;
    std::function<COLORREF(int)> colors;
    CImageList *images = nullptr;
    DWORD extended = 0;
    int structural = 0;  // >0 while rows are added or removed wholesale: no LVN_ITEMCHANGED
    class UiListModel *model = nullptr;
};

// Scroll bars of a window (not controls).
struct UiWindowBars {
    QScrollBar *bar[2] = {nullptr, nullptr};
    UiScrollModel model[2];
    bool shown[2] = {false, false};
};
void uiLayoutWindowBars(UiRec *rec);
void uiConnectScrollBar(QScrollBar *bar, HWND owner, int which, bool control);
void uiApplyScrollModel(QScrollBar *bar, const UiScrollModel &model, bool control);

// Test and screenshot support.
QImage uiGrab(UiRec *rec);
