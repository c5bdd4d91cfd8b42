/*
 * Gives the window layer its shared vocabulary and packs two 16-bit values into one message
 * parameter. A sender builds wParam or lParam with MAKEWPARAM or MAKELPARAM, and the receiver
 * splits it with LOWORD, HIWORD or the signed coordinate helpers. Both parameters are as wide as a
 * pointer, so a handle or a record address travels in them too. The C-prefixed geometry classes
 * add operations to the plain records but no data, so they can stand in wherever the plain record
 * is expected. Notification records begin with an NMHDR, which lets a receiver read the sender and
 * code before it knows the full type.
 */
#pragma once
// Base types of the window layer: integers with their usual GUI names, handles,
// points, sizes, rectangles, colours, message and notification numbers, styles
// and the small records that go with messages. No Qt here: the GUI classes
// include only these headers.

#include <cstddef>
#include <cstdint>

// An int, not a bool: any non-zero value counts as true, so test it against zero rather than
// comparing it with TRUE.
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
typedef unsigned char BYTE;
typedef unsigned short WORD;
// Fixed at 32 bits on purpose: unsigned long is 64 bits wide on many Unix systems, which would
// change masks, packed colours and the bitmap records below.
typedef uint32_t DWORD;
typedef unsigned int UINT;
// 32 bits for the same reason as DWORD; it is also a plain int in size, so the brace initialisers
// taking int below do not narrow.
typedef int32_t LONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
// Unsigned and pointer-sized: messages such as WM_INITMENUPOPUP pass an object's address here,
// which a 32-bit type would cut on a 64-bit platform.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
// Text is narrow char here; this type and LPCSTR are the same, so no conversion lies between them.
typedef const char *LPCTSTR;
typedef const char *LPCSTR;
typedef DWORD COLORREF;  // 0x00BBGGRR

// Opaque handles. A window handle stays unique for the life of the process, so a
// message posted to a window that is gone finds nothing and is dropped.
struct UiWindowHandle_;
// The structure behind it is only declared. UiWnd.cpp makes the value from a counter, so it is a
// key to look up and must not be dereferenced.
typedef UiWindowHandle_ *HWND;
struct UiIconHandle_;
typedef UiIconHandle_ *HICON;
struct UiCursorHandle_;
typedef UiCursorHandle_ *HCURSOR;
struct UiTreeItem_;
typedef UiTreeItem_ *HTREEITEM;

// Takes the full parameter width, so wParam and lParam can be passed directly; a negative lParam
// keeps its bits in the conversion. 0x00030064 gives 0x0064, which is 100.
inline constexpr WORD LOWORD(DWORD_PTR v) { return static_cast<WORD>(v & 0xFFFF); }
// Gives bits 16 to 31 and ignores what lies above them on a 64-bit platform: 0x00030064 gives 3.
inline constexpr WORD HIWORD(DWORD_PTR v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(UINT low, UINT high) {
    // Both halves are masked, so an oversized low value cannot spill into the high one. Control
    // 1001 with EN_CHANGE packs to 0x030003E9: 0x3E9 is the id, 0x300 the code.
    return static_cast<WPARAM>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
inline constexpr LPARAM MAKELPARAM(int low, int high) {
    // The step through uint32_t stops a negative high half from sign-extending into a 64-bit
    // lParam: (0, -1) becomes 0xFFFF0000 with the upper 32 bits zero.
    return static_cast<LPARAM>(static_cast<uint32_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16)));
}
// Signed coordinates of a mouse message's lParam.
inline constexpr int GET_X_LPARAM(LPARAM v) { return static_cast<short>(v & 0xFFFF); }
// The cast to short restores the sign: a high word of 0xFFF6 gives -10, where HIWORD would give
// 65526. Coordinates left of or above the origin depend on this.
inline constexpr int GET_Y_LPARAM(LPARAM v) { return static_cast<short>((v >> 16) & 0xFFFF); }

// Colours.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Red lies in the lowest byte: RGB(255, 128, 0) is 0x000080FF. This is the reverse of the byte
    // order in RGBQUAD.
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// A plain aggregate without default values: a local POINT declared without braces holds undefined
// coordinates, while a CPoint starts at (0, 0).
struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
// Right and bottom are the first coordinates outside: {10, 20, 110, 70} is 100 wide and 50 high.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x0, int y0) : POINT{x0, y0} {}
    CPoint(const POINT &p) : POINT(p) {}
    // Unpacks a mouse message's lParam with signs kept: 0x0019FFF6 gives (-10, 25). It is explicit
    // because LPARAM is an ordinary integer, and a number should not turn into a point unasked.
    explicit CPoint(LPARAM lParam) : POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)} {}
    void Offset(int dx, int dy) { x += dx, y += dy; }
    bool operator==(const POINT &o) const { return x == o.x && y == o.y; }
    bool operator!=(const POINT &o) const { return !(*this == o); }
    CPoint operator+(const POINT &o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const POINT &o) const { return CPoint(x - o.x, y - o.y); }
    // The comma runs Offset, which returns nothing, and then yields this object for chaining.
    CPoint &operator+=(const POINT &o) { return Offset(o.x, o.y), *this; }
    CPoint &operator-=(const POINT &o) { return Offset(-o.x, -o.y), *this; }
};

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
    CSize(const SIZE &s) : SIZE(s) {}
    bool operator==(const SIZE &o) const { return cx == o.cx && cy == o.cy; }
    bool operator!=(const SIZE &o) const { return !(*this == o); }
};

// Edges are stored as given, without sorting, so a rectangle may be inverted. Width and Height are
// then negative and PtInRect holds for no point.
class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT &r) : RECT(r) {}
    // Point (10, 20) with size 100 by 50 gives {10, 20, 110, 70}.
    CRect(POINT topLeft, SIZE size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division rounds toward zero: edges 10 and 15 give 12, edges -3 and 0 give -1.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Left and top edges inside, right and bottom outside.
    bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    // Inverted rectangles count as empty too.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: {5, 5, 5, 9} is empty because it has no width, but it is not
    // null.
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    void SetRect(int l, int t, int r, int b) { left = l, top = t, right = r, bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // Moves both opposite edges, so the width grows by twice dx and the height by twice dy, around
    // the same centre.
    void InflateRect(int dx, int dy) { left -= dx, right += dx, top -= dy, bottom += dy; }
    // Nothing stops the edges from crossing: a width of 10 deflated by 6 becomes -2, so check
    // IsRectEmpty afterwards.
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    // Keeps the size by shifting all edges together: {10, 20, 110, 70} moved to (0, 0) is shifted
    // by (-10, -20) and becomes {0, 0, 100, 50}.
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void NormalizeRect();
    // Both return whether the result is not empty; an empty result is (0, 0, 0, 0).
    bool IntersectRect(const RECT &a, const RECT &b);
    bool UnionRect(const RECT &a, const RECT &b);
    // Compares the edges and not the area, so two empty rectangles at different places are
    // unequal.
    bool EqualRect(const RECT &o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    bool operator==(const RECT &o) const { return EqualRect(o); }
    bool operator!=(const RECT &o) const { return !EqualRect(o); }
};

// Dialog results and message-box answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Message-box types (buttons | icon | default button).
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_OKCANCEL = 0x1;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
inline constexpr UINT MB_YESNOCANCEL = 0x3;
inline constexpr UINT MB_YESNO = 0x4;
inline constexpr UINT MB_RETRYCANCEL = 0x5;
// The button sets are numbers and not separate bits, so mask first and compare the whole value.
// MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 is 0x124, and each hex digit is read with its own
// mask.
inline constexpr UINT MB_TYPEMASK = 0xF;
inline constexpr UINT MB_ICONERROR = 0x10;
// Several icon names share one value, so a switch can hold only one name of each group as a case.
inline constexpr UINT MB_ICONHAND = 0x10;
inline constexpr UINT MB_ICONSTOP = 0x10;
inline constexpr UINT MB_ICONQUESTION = 0x20;
// 0x30 contains the bits of both the error and the question icon; testing a single bit would
// mistake a warning for either, so compare under MB_ICONMASK.
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONEXCLAMATION = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;
inline constexpr UINT MB_ICONASTERISK = 0x40;
inline constexpr UINT MB_ICONMASK = 0xF0;
inline constexpr UINT MB_DEFBUTTON1 = 0x000;
inline constexpr UINT MB_DEFBUTTON2 = 0x100;
inline constexpr UINT MB_DEFBUTTON3 = 0x200;
inline constexpr UINT MB_DEFMASK = 0xF00;

// Window messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
// Not delivered directly by SendMessage, which asks the widget to repaint instead, so painting
// runs inside the toolkit's own paint event.
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_MENUSELECT = 0x011F;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_KICKIDLE = 0x036A;  // sent to a running modal dialog when the loop goes idle
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// WM_SYSCOMMAND requests.
inline constexpr UINT SC_MINIMIZE = 0xF020;
// The low four bits of the request are not part of the code: DefWindowProc masks wParam with
// 0xFFF0 before comparing.
inline constexpr UINT SC_MAXIMIZE = 0xF030;
inline constexpr UINT SC_CLOSE = 0xF060;
inline constexpr UINT SC_RESTORE = 0xF120;

// WM_SIZE kinds.
inline constexpr UINT SIZE_RESTORED = 0;
inline constexpr UINT SIZE_MINIMIZED = 1;
inline constexpr UINT SIZE_MAXIMIZED = 2;

// Mouse message flags (wParam), and the wheel step.
inline constexpr UINT MK_LBUTTON = 0x0001;
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;
// The wheel distance is a signed multiple or fraction of this: -240 means two steps toward the
// user.
inline constexpr int WHEEL_DELTA = 120;

// Virtual keys.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_ADD = 0x6B;       // keypad plus
inline constexpr UINT VK_SUBTRACT = 0x6D;  // keypad minus
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_OEM_PLUS = 0xBB;   // main keyboard plus
inline constexpr UINT VK_OEM_MINUS = 0xBD;  // main keyboard minus
// Letters and digits are their upper-case ASCII codes ('A', '0').

// Control notifications carried by WM_COMMAND (high word of wParam).
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BN_DOUBLECLICKED = 5;
inline constexpr UINT STN_CLICKED = 0;
// These codes are unique only within one kind of control. The value 1 is also LBN_SELCHANGE, and 5
// is shared by CBN_EDITCHANGE, LBN_KILLFOCUS and BN_DOUBLECLICKED; the control id tells them
// apart.
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DBLCLK = 2;
inline constexpr UINT CBN_SETFOCUS = 3;
inline constexpr UINT CBN_KILLFOCUS = 4;
inline constexpr UINT CBN_EDITCHANGE = 5;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT LBN_SELCHANGE = 1;
inline constexpr UINT LBN_DBLCLK = 2;
inline constexpr UINT LBN_SETFOCUS = 4;
inline constexpr UINT LBN_KILLFOCUS = 5;
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
inline constexpr UINT EN_CHANGE = 0x0300;

// Control notifications carried by WM_NOTIFY (NMHDR::code).
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2);
// Negative numbers cast to unsigned, here 0xFFFFFFFD, which keeps them far from the small
// WM_COMMAND codes. Compare them as UINT, the type of NMHDR::code.
inline constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
inline constexpr UINT NM_RETURN = static_cast<UINT>(-4);
inline constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
inline constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
inline constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
inline constexpr UINT LVN_ITEMACTIVATE = static_cast<UINT>(-114);
inline constexpr UINT TVN_SELCHANGED = static_cast<UINT>(-402);
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551);
inline constexpr UINT TCN_SELCHANGING = static_cast<UINT>(-552);
inline constexpr UINT DTN_DATETIMECHANGE = static_cast<UINT>(-759);

// Scroll bars: bars, request codes (WM_HSCROLL/WM_VSCROLL low word), SCROLLINFO masks.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;
inline constexpr int SB_CTL = 2;
inline constexpr int SB_BOTH = 3;
inline constexpr UINT SB_LINEUP = 0;
// Horizontal and vertical names share values, so one routine can serve both scroll messages.
inline constexpr UINT SB_LINELEFT = 0;
inline constexpr UINT SB_LINEDOWN = 1;
inline constexpr UINT SB_LINERIGHT = 1;
inline constexpr UINT SB_PAGEUP = 2;
inline constexpr UINT SB_PAGELEFT = 2;
inline constexpr UINT SB_PAGEDOWN = 3;
inline constexpr UINT SB_PAGERIGHT = 3;
inline constexpr UINT SB_THUMBPOSITION = 4;
inline constexpr UINT SB_THUMBTRACK = 5;
inline constexpr UINT SB_TOP = 6;
inline constexpr UINT SB_LEFT = 6;
inline constexpr UINT SB_BOTTOM = 7;
inline constexpr UINT SB_RIGHT = 7;
inline constexpr UINT SB_ENDSCROLL = 8;
// Sliders send the same codes under these names.
inline constexpr UINT TB_LINEUP = 0;
inline constexpr UINT TB_LINEDOWN = 1;
inline constexpr UINT TB_PAGEUP = 2;
inline constexpr UINT TB_PAGEDOWN = 3;
inline constexpr UINT TB_THUMBPOSITION = 4;
inline constexpr UINT TB_THUMBTRACK = 5;
inline constexpr UINT TB_TOP = 6;
inline constexpr UINT TB_BOTTOM = 7;
inline constexpr UINT TB_ENDTRACK = 8;
inline constexpr UINT SIF_RANGE = 0x1;
inline constexpr UINT SIF_PAGE = 0x2;
inline constexpr UINT SIF_POS = 0x4;
inline constexpr UINT SIF_DISABLENOSCROLL = 0x8;
inline constexpr UINT SIF_TRACKPOS = 0x10;
// Comes to 0x17. SIF_DISABLENOSCROLL is left out because it is an option for setting and names no
// field.
inline constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize;
    // SIF_ bits that say which of the following fields take part.
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};

// ShowWindow commands (also WINDOWPLACEMENT::showCmd).
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
// Same value as SW_SHOWMAXIMIZED, so code that handles one handles both.
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001;
// The SWP_NO flags suppress a step: with flags of 0, SetWindowPos moves, resizes and raises the
// window.
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
// RedrawWindow looks at this bit only together with RDW_INVALIDATE; alone it has no effect.
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;
inline constexpr UINT RDW_UPDATENOW = 0x0100;

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    // Unsigned here, although the SW_ constants are int; SetWindowPlacement casts it before
    // calling ShowWindow.
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The restored position, frame included, also while the window is maximised or minimised.
    RECT rcNormalPosition;
};

// Styles. Window styles apply to every control; the others to their kind.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_GROUP = 0x00020000;  // starts a radio group
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
// GetStyle works out this bit and WS_DISABLED from the live widget, since the stored style can lag
// behind the real state.
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD SS_LEFT = 0x0000;
// The low 16 bits mean something different for each kind of control: 0x0002 is SS_RIGHT, LBS_SORT,
// TBS_VERT or UDS_SETBUDDYINT. Know the kind before testing such a bit.
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
// The static types are numbers within this field: SS_ICON (3) has the bits of SS_CENTER and
// SS_RIGHT, so compare the masked value and do not test bits.
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_CENTERIMAGE = 0x0200;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;
inline constexpr DWORD BS_ICON = 0x0040;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LVS_OWNERDATA = 0x1000;   // virtual rows: texts from a callback
inline constexpr DWORD LVS_SINGLESEL = 0x0004;
inline constexpr DWORD DTS_TIMEFORMAT = 0x0009;  // time only
inline constexpr DWORD TBS_VERT = 0x0002;        // slider: vertical
inline constexpr DWORD UDS_SETBUDDYINT = 0x0002;
inline constexpr DWORD SBPS_NORMAL = 0x0000;
inline constexpr DWORD SBPS_STRETCH = 0x0800;

// Button check states.
inline constexpr int BST_UNCHECKED = 0;
inline constexpr int BST_CHECKED = 1;

// List, combo and tab answers.
inline constexpr int CB_ERR = -1;
// Indexes start at 0, so a failed lookup has to be tested against -1; treating 0 as failure would
// lose the first row.
inline constexpr int LB_ERR = -1;
inline constexpr int LVNI_ALL = 0x0000;
inline constexpr int LVNI_SELECTED = 0x0002;
inline constexpr UINT LVIS_FOCUSED = 0x0001;
inline constexpr UINT LVIS_SELECTED = 0x0002;
inline constexpr UINT LVIF_TEXT = 0x0001;
inline constexpr UINT LVIF_STATE = 0x0008;
inline constexpr int LVCFMT_LEFT = 0x0000;
inline constexpr int LVCFMT_RIGHT = 0x0001;
inline constexpr int LVCFMT_CENTER = 0x0002;
inline constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
inline constexpr DWORD LVS_EX_ONECLICKACTIVATE = 0x0040;
inline constexpr DWORD LVS_EX_TWOCLICKACTIVATE = 0x0080;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr UINT TVE_COLLAPSE = 0x1;
inline constexpr UINT TVE_EXPAND = 0x2;
inline constexpr UINT TVC_UNKNOWN = 0x0;
inline constexpr UINT TVC_BYMOUSE = 0x1;
inline constexpr UINT TVC_BYKEYBOARD = 0x2;
// Markers and not real items, so they must not be dereferenced. They are macros because a
// reinterpret_cast is not allowed in a constexpr value.
#define TVI_ROOT (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x10000)))
#define TVI_FIRST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFF)))
#define TVI_LAST (reinterpret_cast<HTREEITEM>(static_cast<intptr_t>(-0x0FFFE)))
inline constexpr int GDT_VALID = 0;
inline constexpr int GDT_NONE = 1;

// Menus.
inline constexpr UINT MF_BYCOMMAND = 0x0000;
// MF_BYCOMMAND is 0 and cannot be tested for; the absence of this bit means that an item is named
// by its command id.
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_CENTERALIGN = 0x0004;
inline constexpr UINT TPM_RIGHTALIGN = 0x0008;
inline constexpr UINT TPM_RETURNCMD = 0x0100;
inline constexpr UINT TPM_LEFTBUTTON = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;

// Accelerator flags.
inline constexpr BYTE FVIRTKEY = 0x01;
inline constexpr BYTE FSHIFT = 0x04;
inline constexpr BYTE FCONTROL = 0x08;
inline constexpr BYTE FALT = 0x10;
struct ACCEL {
    // FVIRTKEY tells how to read key: a virtual key when set, a character otherwise. Ctrl+S as a
    // virtual key is FVIRTKEY | FCONTROL, 0x09, with key 'S'.
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

// File dialog flags.
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// System metrics, colours and parameters.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_INFOTEXT = 23;
inline constexpr int COLOR_INFOBK = 24;

// Wait results.
inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
// Same value as INFINITE, but that one is passed as a time limit and this one comes back as a
// result.
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Header of every WM_NOTIFY record.
struct NMHDR {
    // uiNotify fills all three fields just before delivery, so a sender need not set them.
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
// LVN_ITEMCHANGED and NM_DBLCLK of a list control (LVN_ITEMACTIVATE sends the longer NMITEMACTIVATE,
// which begins with these fields).
struct NMLISTVIEW {
    // Has to stay the first member: the handler receives the address of the header and casts it to
    // the whole record.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
// LVN_ITEMACTIVATE (and NM_CLICK-like activations) of a list control: the row, and the keys held
// (LVKF_*) when it was clicked.
struct NMITEMACTIVATE {
    // The fields up to lParam repeat NMLISTVIEW in order and type; keep both in step, since code
    // may read this record through the shorter one.
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};
inline constexpr UINT LVKF_ALT = 0x0001;
inline constexpr UINT LVKF_CONTROL = 0x0002;
inline constexpr UINT LVKF_SHIFT = 0x0004;
// TVN_SELCHANGED of a tree control.
struct NMTREEVIEW {
    NMHDR hdr;
    UINT action;
    HTREEITEM itemOld;
    HTREEITEM itemNew;
    POINT ptDrag;
};

// A message as the keyboard filters see it.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Bitmap header of a device-independent bitmap (the BMP file's info header).
struct BITMAPINFOHEADER {
    // The fields add up to 40 bytes without padding, the same layout as in a BMP file, so adding
    // or reordering members would break reading it.
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: rows bottom-up; negative: top-down
    WORD biPlanes;
    WORD biBitCount;  // 8 (with a colour table) or 24 here
    DWORD biCompression;
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and occupy
    // 16.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    // Blue comes first in memory, the opposite of COLORREF, so a colour has to be converted
    // channel by channel.
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // sizeof covers just one entry: a 256-colour table needs 40 + 256 * 4 = 1064 bytes allocated
    // for header and table.
    RGBQUAD bmiColors[1];  // the colour table continues past the record
};
inline constexpr DWORD BI_RGB = 0;
inline constexpr UINT DIB_RGB_COLORS = 0;

// Raster operations of StretchBlt, BitBlt and StretchDIBits.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
