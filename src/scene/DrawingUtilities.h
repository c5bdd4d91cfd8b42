#pragma once
// The scene editor's drawing toolkit: zone outlines with their fill, halo and handles (CDraw), arrow
// heads (CDrawArrow), the names of the drawing settings in the profile store, and the process-wide
// pen and handle sizes with their loader. Drawing failures throw nsDrawException::CDrawException.

#include "scene/SceneExceptions.h"
#include "ui/Ui.h"

namespace nsDrawingUtilities {

inline constexpr const char *strPROFILE = "Software\\Sentrova\\Kelvara\\Config\\GUI";
inline constexpr const char *strPROFILE_ZONELINECOLOR = "Zone Line Color";
inline constexpr const char *strPROFILE_ZONESELECTEDCOLOR = "Zone Selected Color";
inline constexpr const char *strPROFILE_ZONEDESELECTEDCOLOR = "Zone Deselected Color";
inline constexpr const char *strPROFILE_ZONEBRUSHCOLOR = "Zone Brush Color";
inline constexpr const char *strPROFILE_ZONEBRUSHSTYLE = "Zone Brush Style";
inline constexpr const char *strPROFILE_ZONESTYLES = "Zone Styles";
inline constexpr const char *strKEY_PENWIDTHFOREGROUND = "Pen Width Foreground";
inline constexpr const char *strKEY_PENWIDTHBACKGROUND = "Pen Width Background";
inline constexpr const char *strKEY_HANDLEWIDTH = "Handle Width";
inline constexpr const char *strKEY_ZONEARROWLENGTH = "Zone Arrow Length";
inline constexpr const char *strKEY_ZONEARROWWIDTH = "Zone Arrow Width";

inline constexpr SIZE DEFAULT_ZONEARROWSIZE = {10, 10};

// Ranges of the settings (a text outside gives the default).
inline constexpr int kPenWidthForegroundMin = 1, kPenWidthForegroundMax = 9;
inline constexpr int kPenWidthBackgroundMin = 0, kPenWidthBackgroundMax = 9;
inline constexpr int kHandleWidthMin = 1, kHandleWidthMax = 9;
inline constexpr int kArrowSizeMin = 1, kArrowSizeMax = 100;

// Brush styles: no fill, solid fill, or one of the six hatch styles (0 to 5).
inline constexpr int kBrushNone = -2;
inline constexpr int kBrushSolid = -1;

// A number under strPROFILE: the whole text a decimal integer within minimum..maximum, else the default
// (a value that is there but does not hold up is logged once as a warning).
int ReadSetting(const char *section, const char *name, int minimum, int maximum, int defaultValue);

class CDraw : public CObject {
public:
    CDraw(CDC *dc, const POINT *points, int count, bool selected, COLORREF lineColor, COLORREF selectedColor,
          COLORREF deselectedColor, COLORREF brushColor, int brushStyle, int foregroundWidth, int backgroundWidth,
          int penStyle, int handleWidth);
    // Single primitives (the calibration view): no points, widths of the settings, not selected.
    CDraw(CDC *dc, int foregroundWidth);

    void Initialize(CDC *dc, const POINT *points, int count, const RECT &rect, int foregroundWidth,
                    int backgroundWidth, int penStyle, int handleWidth, SIZE arrowSize, bool selected,
                    COLORREF lineColor, COLORREF selectedColor, COLORREF deselectedColor, COLORREF brushColor,
                    int brushStyle);

    // Fill (unless brush style -2), halo, outline, and the handles when selected.
    void DrawZone();
    void DrawHandles();
    void DrawHandle(int i);
    void DrawEdge(int i, int j);
    // An arrow whose tip is point i and whose back lies towards point j.
    void DrawArrow(int i, int j);
    void DrawArrowBetween(POINT a, POINT b);
    // The segment from a to b and an open head with its tip at a.
    void DrawArrowLine(POINT a, POINT b, int penStyle, int width, COLORREF color);
    // The head only: tip at a, pointing away from b.
    void DrawArrowHead(POINT a, POINT b, int penStyle, int width, COLORREF color, bool filled);
    void DrawPolyline(int penStyle, int width, COLORREF color);
    void FillPolygon(int penStyle, int width, COLORREF color, int brushStyle);
    void DrawStroke(POINT a, POINT b, int penStyle, int width, COLORREF color);
    // The centre lines of the rectangle: 3 pixels of white one pixel past it, then 1 pixel of the colour.
    void DrawCrosshair(const RECT &rect, COLORREF color);
    // A filled square of side 2 x halfSize centred on the point.
    void DrawHandleAt(POINT point, int halfSize, COLORREF color);
    void DrawHandleAt(int x, int y, int halfSize, COLORREF color) { DrawHandleAt(POINT{x, y}, halfSize, color); }
    // Point i; outside 0..count-1 throws common message 97.
    POINT GetPoint(int i) const;

    // Present for completeness; nothing in the program calls them.
    void DrawRect(int penStyle);
    void DrawFilledEllipse(const RECT &rect, int penStyle, int width, COLORREF color, COLORREF fillColor);
    void DrawCrossedBox(const RECT &rect, int penStyle, int width, COLORREF color);
    void DrawPolylineOf(const POINT *points, int count, int penStyle, int width, COLORREF color);
    void DrawSinglePoint();
    // The window's DC (give it back with ReleaseDC): 108 without a window, 93 when there is no DC.
    static CDC *AcquireDC(CWnd *wnd);
    // The square around a point: 105 without a window.
    static CRect GetHandleRect(CWnd *wnd, POINT point, int halfSize);

    // Reads the five settings of section strPROFILE_ZONESTYLES.
    static void LoadSettings();

    static int m_iDefaultPenWidthForeground;
    static int m_iDefaultPenWidthBackground;
    static int m_iDefaultHandleWidth;
    static CSize m_szDefaultZoneArrow;

private:
    CDC *checkedDC() const;
    void twoPasses(POINT a, POINT b, bool arrow);

    CDC *m_pDC = nullptr;
    COLORREF m_crLine = 0;
    COLORREF m_crSelected = 0xFFFFFF;
    COLORREF m_crDeselected = 0xFFFFFF;
    const POINT *m_pPoints = nullptr;
    CRect m_rect;
    int m_nPoints = 0;
    bool m_bSelected = false;
    int m_nHandleWidth = 4;
    int m_nForegroundWidth = 3;
    int m_nBackgroundWidth = 2;
    int m_nPenStyle = PS_SOLID;
    int m_nBrushStyle = kBrushNone;
    COLORREF m_crBrush = 0;
    CSize m_szArrow;
};

class CDrawArrow : public CObject {
public:
    CDrawArrow(POINT start, POINT end, SIZE size, bool drawShaft, bool filled);
    // The head's three points (tip in the middle); false when start equals end.
    bool ComputeHead(POINT out[3]) const;
    // Shaft (when asked) and head in the DC's pen and brush; false without DC or head.
    bool Draw(CDC *dc) const;

private:
    CSize m_size;
    CPoint m_end;
    CPoint m_start;
    bool m_bFilled;
    bool m_bDrawShaft;
    POINT m_head[3];
};

}  // namespace nsDrawingUtilities
