#pragma once
// Drawing: pens, brushes, fonts, regions, bitmaps (offscreen RGB32 rasters),
// icons, cursors, image lists, and the device context CDC over them.
//
// A CDC draws into one raster: a CBitmap selected into a memory DC
// (CreateCompatibleDC + SelectObject), a window's paint surface (CPaintDC inside
// OnPaint, CClientDC elsewhere), or nothing at all (CRecordingDC, which writes down
// what was drawn, in order, for tests). Drawing follows the GDI model: no
// anti-aliasing, a 1-pixel pen is cosmetic, wider solid pens have round caps and
// joins, polygons fill odd-even unless SetPolyFillMode(WINDING), hatches are
// drawn over the background colour unless SetBkMode(TRANSPARENT), stretch blits
// pick the nearest pixel and paint source parts outside the source raster in the
// destination's background colour.

#include <functional>
#include <memory>
#include <vector>

#include "ui/UiString.h"
#include "ui/UiTypes.h"

class CDC;
class CWnd;

inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_NULL = 5;

inline constexpr int HS_HORIZONTAL = 0;
inline constexpr int HS_VERTICAL = 1;
inline constexpr int HS_FDIAGONAL = 2;  // downward, "\"
inline constexpr int HS_BDIAGONAL = 3;  // upward, "/"
inline constexpr int HS_CROSS = 4;
inline constexpr int HS_DIAGCROSS = 5;

// Stock objects.
inline constexpr int WHITE_BRUSH = 0;
inline constexpr int BLACK_BRUSH = 4;
inline constexpr int NULL_BRUSH = 5;
inline constexpr int HOLLOW_BRUSH = 5;
inline constexpr int WHITE_PEN = 6;
inline constexpr int BLACK_PEN = 7;
inline constexpr int NULL_PEN = 8;
inline constexpr int DEFAULT_GUI_FONT = 17;

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int WINDING = 2;
inline constexpr int COLORONCOLOR = 3;

// Raster operations of the pen (SetROP2).
inline constexpr int R2_NOT = 6;
inline constexpr int R2_XORPEN = 7;
inline constexpr int R2_NOTXORPEN = 10;
inline constexpr int R2_COPYPEN = 13;
inline constexpr int R2_MERGEPENNOT = 14;  // pen OR (NOT destination)

// DrawText formats.
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;

// Region combination.
inline constexpr int RGN_AND = 1;
inline constexpr int RGN_OR = 2;
inline constexpr int RGN_XOR = 3;
inline constexpr int RGN_DIFF = 4;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;
inline constexpr int RGN_ERROR = 0;

inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CGdiObject {
public:
    virtual ~CGdiObject() = default;
    // Non-null while the object holds something.
    const void *GetSafeHandle() const { return created_ ? this : nullptr; }
    virtual BOOL DeleteObject() { return (created_ = false), TRUE; }

protected:
    bool created_ = false;
};

class CPen : public CGdiObject {
public:
    CPen() = default;
    CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
    BOOL CreatePen(int style, int width, COLORREF color) {
        style_ = style, width_ = width < 0 ? 0 : width, color_ = color & 0xFFFFFF;
        return (created_ = true), TRUE;
    }
    int style() const { return style_; }
    int width() const { return width_; }
    COLORREF color() const { return color_; }

private:
    int style_ = PS_SOLID;
    int width_ = 1;
    COLORREF color_ = 0;
};

class CBrush : public CGdiObject {
public:
    enum Kind { Null, Solid, Hatch };
    CBrush() = default;
    explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
    CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
    BOOL CreateSolidBrush(COLORREF color) { return set(Solid, 0, color, 255); }
    BOOL CreateHatchBrush(int hatch, COLORREF color) {
        return (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) ? FALSE : set(Hatch, hatch, color, 255);
    }
    // A solid brush blended over what lies below (alpha 0 invisible, 255 opaque).
    BOOL CreateTranslucentBrush(COLORREF color, BYTE alpha) { return set(Solid, 0, color, alpha); }
    BOOL CreateNullBrush() { return set(Null, 0, 0, 255); }
    Kind kind() const { return kind_; }
    int hatch() const { return hatch_; }
    COLORREF color() const { return color_; }
    BYTE alpha() const { return alpha_; }

private:
    BOOL set(Kind kind, int hatch, COLORREF color, BYTE alpha) {
        kind_ = kind, hatch_ = hatch, color_ = color & 0xFFFFFF, alpha_ = alpha;
        return (created_ = true), TRUE;
    }
    Kind kind_ = Solid;
    int hatch_ = 0;
    COLORREF color_ = 0xFFFFFF;
    BYTE alpha_ = 255;
};

class CFont : public CGdiObject {
public:
    // Size in tenths of a point; an empty face name takes the default GUI face.
    BOOL CreatePointFont(int pointSize10, const char *faceName) {
        pointSize10_ = pointSize10 > 0 ? pointSize10 : 90;
        face_ = faceName ? faceName : "";
        return (created_ = true), TRUE;
    }
    void SetBold(bool bold) { bold_ = bold; }
    int pointSize10() const { return pointSize10_; }
    const CString &face() const { return face_; }
    bool bold() const { return bold_; }

private:
    int pointSize10_ = 90;
    CString face_;
    bool bold_ = false;
};

struct UiRegion;
class CRgn : public CGdiObject {
public:
    CRgn();
    ~CRgn() override;
    CRgn(const CRgn &) = delete;
    CRgn &operator=(const CRgn &) = delete;
    BOOL CreateRectRgn(int l, int t, int r, int b);
    BOOL CreateRectRgnIndirect(const RECT *rect);
    // The ellipse inscribed in (l, t, r, b), right and bottom edges outside.
    BOOL CreateEllipticRgn(int l, int t, int r, int b);
    BOOL CreatePolygonRgn(const POINT *points, int count, int fillMode);
    // Into this region (created first with any form): a op b.
    int CombineRgn(const CRgn *a, const CRgn *b, int mode);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    int OffsetRgn(int dx, int dy);
    int GetRgnBox(RECT *box) const;
    BOOL DeleteObject() override;
    const UiRegion *region() const { return r_.get(); }

private:
    std::unique_ptr<UiRegion> r_;
};

// An offscreen raster of 32-bit pixels; created black.
struct UiRaster;
class CBitmap : public CGdiObject {
public:
    CBitmap();
    ~CBitmap() override;
    CBitmap(const CBitmap &) = delete;
    CBitmap &operator=(const CBitmap &) = delete;
    BOOL CreateCompatibleBitmap(CDC *dc, int width, int height);
    BOOL CreateRaster(int width, int height);
    BOOL DeleteObject() override;
    CSize GetSize() const;
    COLORREF GetPixel(int x, int y) const;  // CLR_INVALID outside
    // Copies the pixels into rows of blue-green-red bytes (stride bytes apart); false when sizes differ.
    bool CopyToBgr24(BYTE *out, int width, int height, int stride) const;
    UiRaster *raster() const { return r_.get(); }

private:
    std::unique_ptr<UiRaster> r_;
};

// Icons and cursors. Icons with program ids are registered by the program
// (drawn with a CDC); the standard ids name the toolkit's own pictures.
inline constexpr UINT IDI_APPLICATION = 32512;
inline constexpr UINT IDI_ERROR = 32513;
inline constexpr UINT IDI_QUESTION = 32514;
inline constexpr UINT IDI_WARNING = 32515;
inline constexpr UINT IDI_INFORMATION = 32516;
// Draws an icon of cx x cy pixels on a transparent ground.
HICON UiCreateIcon(int cx, int cy, const std::function<void(CDC &dc)> &draw);
void UiRegisterIcon(UINT id, HICON icon);
// Frees an icon made by UiCreateIcon that is not registered (GUI thread; null does nothing).
BOOL DestroyIcon(HICON icon);
// The registered icon of the id, else the standard one, else null.
HICON UiLoadIcon(UINT id);

inline constexpr UINT IDC_ARROW = 32512;
inline constexpr UINT IDC_IBEAM = 32513;
inline constexpr UINT IDC_WAIT = 32514;
inline constexpr UINT IDC_CROSS = 32515;
inline constexpr UINT IDC_SIZEALL = 32646;
inline constexpr UINT IDC_HAND = 32649;
inline constexpr UINT UI_CURSOR_GRAB = 1;  // closed hand (the program's move-while-pressed cursor)
inline constexpr UINT UI_CURSOR_OPEN_HAND = 2;
// IDC_* or UI_CURSOR_*; null for another id.
HCURSOR UiLoadCursor(UINT id);
// Sets the cursor of the window being handled (the one that receives the current
// mouse or WM_SETCURSOR message), else of the window under the mouse; returns the
// cursor before.
HCURSOR SetCursor(HCURSOR cursor);
BOOL GetCursorPos(POINT *point);

// A list of same-size icons (16 x 16 for the list controls).
class CImageList {
public:
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow) {
        (void)flags, (void)initial, (void)grow;
        cx_ = cx, cy_ = cy, icons_.clear();
        return TRUE;
    }
    int Add(HICON icon) { return icons_.push_back(icon), static_cast<int>(icons_.size()) - 1; }
    int GetImageCount() const { return static_cast<int>(icons_.size()); }
    HICON GetIcon(int i) const { return (i >= 0 && i < GetImageCount()) ? icons_[i] : nullptr; }
    CSize GetIconSize() const { return CSize(cx_, cy_); }

private:
    int cx_ = 16, cy_ = 16;
    std::vector<HICON> icons_;
};
inline constexpr UINT ILC_COLOR8 = 0x0008;
inline constexpr UINT ILC_MASK = 0x0001;

struct UiDcTarget;

class CDC {
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC &) = delete;
    CDC &operator=(const CDC &) = delete;

    // A memory DC: it draws into the bitmap selected into it.
    BOOL CreateCompatibleDC(CDC *dc);
    BOOL DeleteDC();
    // True while the DC can draw (a recording DC always can).
    virtual bool IsDrawable() const;

    // Selection returns what was selected before (for putting it back).
    CPen *SelectObject(CPen *pen);
    CBrush *SelectObject(CBrush *brush);
    CFont *SelectObject(CFont *font);
    CBitmap *SelectObject(CBitmap *bitmap);
    CGdiObject *SelectStockObject(int index);
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const { return textColor_; }
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const { return bkColor_; }
    int SetBkMode(int mode);
    int GetBkMode() const { return bkMode_; }
    int SetROP2(int rop);
    int GetROP2() const { return rop2_; }
    int SetPolyFillMode(int mode);
    int SetStretchBltMode(int mode) { return (void)mode, COLORONCOLOR; }
    // Saves pen, brush, font, colours, modes and clip; RestoreDC(-1) takes the last back.
    int SaveDC();
    BOOL RestoreDC(int saved);
    // Null removes the clip; the region is copied.
    int SelectClipRgn(CRgn *region);
    int IntersectClipRect(int l, int t, int r, int b);
    int IntersectClipRect(const RECT *rect) { return IntersectClipRect(rect->left, rect->top, rect->right, rect->bottom); }
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return position_; }

    // Primitives, in the current pen and brush.
    virtual BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    virtual BOOL Polyline(const POINT *points, int count);
    virtual BOOL Polygon(const POINT *points, int count);
    virtual BOOL PolyBezier(const POINT *points, int count);  // 1 + 3n points
    virtual BOOL Rectangle(int l, int t, int r, int b);       // right and bottom edges outside
    BOOL Rectangle(const RECT *rect) { return Rectangle(rect->left, rect->top, rect->right, rect->bottom); }
    virtual BOOL Ellipse(int l, int t, int r, int b);
    BOOL Ellipse(const RECT *rect) { return Ellipse(rect->left, rect->top, rect->right, rect->bottom); }
    // Counter-clockwise from the ray through (x1, y1) to the ray through (x2, y2);
    // equal points draw the whole ellipse.
    virtual BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2);
    virtual void FillRect(const RECT *rect, CBrush *brush);
    virtual void FillSolidRect(const RECT *rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
        RECT r{x, y, x + cx, y + cy};
        FillSolidRect(&r, color);
    }
    virtual void FrameRect(const RECT *rect, CBrush *brush);
    virtual COLORREF SetPixel(int x, int y, COLORREF color);
    virtual COLORREF GetPixel(int x, int y) const;
    // Text, top-left at (x, y), in the text colour over the background colour when opaque.
    virtual BOOL TextOut(int x, int y, const char *text);
    BOOL TextOut(int x, int y, const CString &text) { return TextOut(x, y, text.GetString()); }
    // Single line in the rectangle; DT_CALCRECT only measures (the rectangle gets the size).
    virtual int DrawText(const char *text, RECT *rect, UINT format);
    virtual CSize GetTextExtent(const char *text) const;
    CSize GetTextExtent(const CString &text) const { return GetTextExtent(text.GetString()); }
    virtual BOOL DrawIcon(int x, int y, HICON icon);
    // Copies from another DC's raster (only SRCCOPY).
    virtual BOOL BitBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, DWORD rop);
    virtual BOOL StretchBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, int wSrc,
                            int hSrc, DWORD rop);
    // Draws a 24-bit (blue-green-red) or 8-bit (colour table) buffer; a negative
    // destination height flips the rows. Answers the rows drawn, 0 on failure.
    virtual int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                              const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop);

    // The raster drawn into (null for a recording DC or a DC without target).
    UiDcTarget *target() const { return target_.get(); }
    const CPen &pen() const { return pen_; }
    const CBrush &brush() const { return brush_; }
    const CFont &font() const { return font_; }
    int polyFillMode() const { return polyFill_; }

protected:
    // For CPaintDC and CClientDC.
    void attachWindow(CWnd *wnd, bool painting);
    std::unique_ptr<UiDcTarget> target_;

private:
    struct Saved;
    void stateChanged();
    CPen pen_;
    CBrush brush_;
    CFont font_;
    CPen *selectedPen_ = nullptr;
    CBrush *selectedBrush_ = nullptr;
    CFont *selectedFont_ = nullptr;
    CBitmap *selectedBitmap_ = nullptr;
    COLORREF textColor_ = 0;
    COLORREF bkColor_ = 0xFFFFFF;
    int bkMode_ = OPAQUE;
    int rop2_ = R2_COPYPEN;
    int polyFill_ = ALTERNATE;
    CPoint position_;
    std::vector<Saved> saved_;
};

// The DC of OnPaint: clipped to the part of the window to be painted.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd *wnd);
    ~CPaintDC() override;
    struct {
        RECT rcPaint;
        BOOL fErase;
    } m_ps;
};

// A DC on a window's surface outside OnPaint; what it draws shows at once.
class CClientDC : public CDC {
public:
    explicit CClientDC(CWnd *wnd);
    ~CClientDC() override;
};

// Draws nothing; writes down each drawing call with the state it used, one line
// per call, for example
//   "Polygon pen(solid,3,rgb(255,0,0)) brush(hatch 2,rgb(0,255,0),transparent) 10,10 20,10 20,20"
// Text extents are 7 pixels per character by 13.
class CRecordingDC : public CDC {
public:
    bool IsDrawable() const override { return true; }
    const std::vector<CString> &Ops() const { return ops_; }
    void Clear() { ops_.clear(); }

    BOOL LineTo(int x, int y) override;
    BOOL Polyline(const POINT *points, int count) override;
    BOOL Polygon(const POINT *points, int count) override;
    BOOL PolyBezier(const POINT *points, int count) override;
    BOOL Rectangle(int l, int t, int r, int b) override;
    BOOL Ellipse(int l, int t, int r, int b) override;
    BOOL Arc(int l, int t, int r, int b, int x1, int y1, int x2, int y2) override;
    void FillRect(const RECT *rect, CBrush *brush) override;
    void FillSolidRect(const RECT *rect, COLORREF color) override;
    void FrameRect(const RECT *rect, CBrush *brush) override;
    COLORREF SetPixel(int x, int y, COLORREF color) override;
    COLORREF GetPixel(int x, int y) const override;
    BOOL TextOut(int x, int y, const char *text) override;
    int DrawText(const char *text, RECT *rect, UINT format) override;
    CSize GetTextExtent(const char *text) const override;
    BOOL DrawIcon(int x, int y, HICON icon) override;
    BOOL BitBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, DWORD rop) override;
    BOOL StretchBlt(int x, int y, int width, int height, CDC *source, int xSrc, int ySrc, int wSrc, int hSrc,
                    DWORD rop) override;
    int StretchDIBits(int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                      const void *bits, const BITMAPINFO *info, UINT usage, DWORD rop) override;

private:
    void add(const CString &line) { ops_.push_back(line); }
    CString penText() const;
    CString brushText(const CBrush &b) const;
    std::vector<CString> ops_;
};

// Text for colours in recordings and messages: "rgb(r,g,b)".
CString UiColorText(COLORREF color);
