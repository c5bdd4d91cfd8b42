// Zone drawing, arrow heads and the drawing settings.
#include "scene/DrawingUtilities.h"

#include <cmath>
#include <cstdint>

#include "runtime/QVNumberText.h"
#include "runtime/QVProfile.h"
#include "scene/SceneInternal.h"

namespace nsDrawingUtilities {

// These four values hold until LoadSettings replaces them. A CDraw copies the ones it uses when it
// is constructed, so an object that already exists keeps its old sizes after a reload.
int CDraw::m_iDefaultPenWidthForeground = 3;
int CDraw::m_iDefaultPenWidthBackground = 2;
int CDraw::m_iDefaultHandleWidth = 4;
CSize CDraw::m_szDefaultZoneArrow(DEFAULT_ZONEARROWSIZE);

namespace {

using nsDrawException::CDrawException;

// Throws when the pen cannot be made, so the callers go on to select it without a test of their
// own.
CPen make_pen(int style, int width, COLORREF color) {
    CPen pen;
    if (!pen.CreatePen(style, width, color)) throw CDrawException(QV_CM_PEN_FAILED);
    return pen;
}

// A pen (and a brush) selected for the life of the object.
class Selection {
public:
    // Remembers the objects that were selected before. Declare it after the pen and brush it
    // selects: locals are destroyed in reverse order, so the DC gets its old objects back before
    // the new ones are deleted. GDI does not properly delete an object that is still selected.
    Selection(CDC *dc, CPen *pen, CBrush *brush = nullptr) : dc_(dc) {
        pen_ = dc_->SelectObject(pen);
        if (brush != nullptr) brush_ = dc_->SelectObject(brush);
    }
    ~Selection() {
        dc_->SelectObject(pen_);
        if (brush_ != nullptr) dc_->SelectObject(brush_);
    }
    // A copy would put the old objects back a second time, perhaps after another selection has
    // been made.
    Selection(const Selection &) = delete;
    Selection &operator=(const Selection &) = delete;

private:
    CDC *dc_;
    CPen *pen_ = nullptr;
    CBrush *brush_ = nullptr;
};

}  // namespace

// Reads in two steps, first the size and then the text. A failed read gives the default silently;
// a text that is too long, not a number or out of range gives it with a warning.
int ReadSetting(const char *section, const char *name, int minimum, int maximum, int defaultValue) {
    char text[11] = {};
    uint32_t size = 0;
    // With a null buffer this call only fetches the size, so a long text is refused before
    // anything is copied into the 11 bytes.
    if (qv_profile_get_string_at(strPROFILE, section, name, QV_PROFILE_TYPE_STRING_DEFAULT, nullptr, &size) != 0)
        return defaultValue;
    int value = defaultValue;
    if (size > sizeof text) {
        qv_log(QV_LOG_WARNING, "Setting \"%s\" of \"%s\" is too long: %d used", name, section, defaultValue);
        return defaultValue;
    }
    // The size goes in as the capacity of the buffer, so the length left by the first call has to
    // be replaced.
    size = sizeof text;
    if (qv_profile_get_string_at(strPROFILE, section, name, QV_PROFILE_TYPE_STRING_DEFAULT, text, &size) != 0)
        return defaultValue;
    if (!qv_read_int_in_range(text, minimum, maximum, &value)) {
        qv_log(QV_LOG_WARNING, "Setting \"%s\" of \"%s\" is \"%s\", not a number from %d to %d: %d used", name,
               section, text, minimum, maximum, defaultValue);
        return defaultValue;
    }
    return value;
}

// ---- CDraw ----

CDraw::CDraw(CDC *dc, const POINT *points, int count, bool selected, COLORREF lineColor, COLORREF selectedColor,
             COLORREF deselectedColor, COLORREF brushColor, int brushStyle, int foregroundWidth, int backgroundWidth,
             int penStyle, int handleWidth)
    : m_pDC(dc),
      m_crLine(lineColor),
      m_crSelected(selectedColor),
      m_crDeselected(deselectedColor),
      m_pPoints(points),
      m_nPoints(points != nullptr && count > 0 ? count : 0),
      m_bSelected(selected),
      m_nHandleWidth(handleWidth),
      m_nForegroundWidth(foregroundWidth),
      m_nBackgroundWidth(backgroundWidth),
      m_nPenStyle(penStyle),
      m_nBrushStyle(brushStyle),
      m_crBrush(brushColor),
      m_szArrow(m_szDefaultZoneArrow) {}

// Sets no points, so GetPoint throws for any index until Initialize supplies some.
CDraw::CDraw(CDC *dc, int foregroundWidth)
    : m_pDC(dc),
      m_nHandleWidth(m_iDefaultHandleWidth),
      m_nForegroundWidth(foregroundWidth),
      m_nBackgroundWidth(m_iDefaultPenWidthBackground),
      m_szArrow(m_szDefaultZoneArrow) {}

// Replaces the whole state, so one object can draw several zones in turn. Only the pointer to the
// points is kept: the caller's array must stay alive and in place while the object draws.
void CDraw::Initialize(CDC *dc, const POINT *points, int count, const RECT &rect, int foregroundWidth,
                       int backgroundWidth, int penStyle, int handleWidth, SIZE arrowSize, bool selected,
                       COLORREF lineColor, COLORREF selectedColor, COLORREF deselectedColor, COLORREF brushColor,
                       int brushStyle) {
    m_pDC = dc;
    m_pPoints = points;
    // A null array or a negative count becomes zero points, which lets the loops and the range
    // test in GetPoint rely on the count alone.
    m_nPoints = points != nullptr && count > 0 ? count : 0;
    m_rect = rect;
    m_nForegroundWidth = foregroundWidth;
    m_nBackgroundWidth = backgroundWidth;
    m_nPenStyle = penStyle;
    m_nHandleWidth = handleWidth;
    m_szArrow = arrowSize;
    m_bSelected = selected;
    m_crLine = lineColor;
    m_crSelected = selectedColor;
    m_crDeselected = deselectedColor;
    m_crBrush = brushColor;
    m_nBrushStyle = brushStyle;
}

CDC *CDraw::checkedDC() const {
    if (m_pDC == nullptr || !m_pDC->IsDrawable()) throw CDrawException(QV_CM_INVALID_DC);
    return m_pDC;
}

// The range test also covers a null array, because the count is then 0 and no index passes.
POINT CDraw::GetPoint(int i) const {
    if (i < 0 || i >= m_nPoints) throw CDrawException(QV_CM_INVALID_POINT);
    return m_pPoints[i];
}

void CDraw::DrawZone() {
    checkedDC();
    if (m_nBrushStyle != kBrushNone) FillPolygon(m_nPenStyle, m_nForegroundWidth, m_crBrush, m_nBrushStyle);
    DrawPolyline(m_nPenStyle, m_nForegroundWidth + m_nBackgroundWidth, m_bSelected ? m_crSelected : m_crDeselected);
    DrawPolyline(m_nPenStyle, m_nForegroundWidth, m_crLine);
    DrawHandles();
}

// The DC is tested before the selected flag, so an unusable DC throws even for a zone that has no
// handles to show.
void CDraw::DrawHandles() {
    CDC *dc = checkedDC();
    if (!m_bSelected) return;
    CPen pen = make_pen(m_nPenStyle, m_nForegroundWidth, m_crLine);
    Selection selection(dc, &pen);
    for (int i = 0; i < m_nPoints; ++i) DrawHandleAt(m_pPoints[i], m_nHandleWidth, m_crLine);
}

// Unlike DrawHandles this ignores the selected flag.
void CDraw::DrawHandle(int i) {
    checkedDC();
    DrawHandleAt(GetPoint(i), m_nHandleWidth, m_crLine);
}

void CDraw::DrawHandleAt(POINT point, int halfSize, COLORREF color) {
    CDC *dc = checkedDC();
    // Half size 4 at point (10, 10) gives 6 to 14 both ways. The right and bottom edges are
    // exclusive, so 8 by 8 pixels are filled.
    const RECT square{point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize};
    dc->FillSolidRect(&square, color);
}

// The same two layers as in DrawZone: the wide halo goes first, because drawn second it would
// cover the line.
void CDraw::twoPasses(POINT a, POINT b, bool arrow) {
    const COLORREF halo = m_bSelected ? m_crSelected : m_crDeselected;
    if (arrow) {
        DrawArrowLine(a, b, m_nPenStyle, m_nForegroundWidth + m_nBackgroundWidth, halo);
        DrawArrowLine(a, b, m_nPenStyle, m_nForegroundWidth, m_crLine);
    } else {
        DrawStroke(a, b, m_nPenStyle, m_nForegroundWidth + m_nBackgroundWidth, halo);
        DrawStroke(a, b, m_nPenStyle, m_nForegroundWidth, m_crLine);
    }
}

void CDraw::DrawEdge(int i, int j) {
    checkedDC();
    twoPasses(GetPoint(i), GetPoint(j), false);
}

void CDraw::DrawArrow(int i, int j) {
    checkedDC();
    DrawArrowBetween(GetPoint(i), GetPoint(j));
}

void CDraw::DrawArrowBetween(POINT a, POINT b) {
    checkedDC();
    twoPasses(a, b, true);
}

void CDraw::DrawArrowLine(POINT a, POINT b, int penStyle, int width, COLORREF color) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    Selection selection(dc, &pen);
    // The arguments are swapped on purpose: CDrawArrow puts its tip at the end point, so passing b
    // as start and a as end brings the tip to a. When a equals b nothing is drawn, not even the
    // shaft.
    CDrawArrow(b, a, m_szArrow, true, false).Draw(dc);
}

void CDraw::DrawArrowHead(POINT a, POINT b, int penStyle, int width, COLORREF color, bool filled) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    CBrush brush;
    // The brush is created only for a filled head; an open head is a polyline, which uses no
    // brush.
    if (filled && !brush.CreateSolidBrush(color)) throw CDrawException(QV_CM_BRUSH_FAILED);
    Selection selection(dc, &pen, filled ? &brush : nullptr);
    CDrawArrow(b, a, m_szArrow, false, filled).Draw(dc);
}

void CDraw::DrawPolyline(int penStyle, int width, COLORREF color) {
    DrawPolylineOf(m_pPoints, m_nPoints, penStyle, width, color);
}

void CDraw::DrawPolylineOf(const POINT *points, int count, int penStyle, int width, COLORREF color) {
    CDC *dc = checkedDC();
    if (points == nullptr || count < 2) return;
    CPen pen = make_pen(penStyle, width, color);
    Selection selection(dc, &pen);
    // Polyline does not join the last point to the first. A closed outline needs the first point
    // repeated at the end of the array.
    dc->Polyline(points, count);
}

// Styles -2, -1 and 0 to 5 each make their own kind of brush. Any other value, such as 6, leaves
// no brush and throws, even when there are too few points to fill.
void CDraw::FillPolygon(int penStyle, int width, COLORREF color, int brushStyle) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    CBrush brush;
    bool made = false;
    if (brushStyle == kBrushNone)
        made = brush.CreateNullBrush();
    else if (brushStyle == kBrushSolid)
        made = brush.CreateSolidBrush(color);
    else if (brushStyle >= HS_HORIZONTAL && brushStyle <= HS_DIAGCROSS)
        made = brush.CreateHatchBrush(brushStyle, color);
    if (!made) throw CDrawException(QV_CM_BRUSH_FAILED);
    if (m_pPoints == nullptr || m_nPoints < 2) return;
    // Saving the DC covers the background mode, pen and brush together. The restore must come
    // before the return, while the local pen and brush still exist.
    const int saved = dc->SaveDC();
    // Keeps what lies beneath visible between the hatch lines; in opaque mode the gaps would be
    // painted in the background colour.
    dc->SetBkMode(TRANSPARENT);
    dc->SelectObject(&pen);
    dc->SelectObject(&brush);
    dc->Polygon(m_pPoints, m_nPoints);
    dc->RestoreDC(saved);
}

void CDraw::DrawStroke(POINT a, POINT b, int penStyle, int width, COLORREF color) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    Selection selection(dc, &pen);
    dc->MoveTo(a);
    dc->LineTo(b);
}

void CDraw::DrawCrosshair(const RECT &rect, COLORREF color) {
    CDC *dc = checkedDC();
    // Adding half the width to the left edge rounds the same way at any position: -5 to 0 gives -3
    // and 5 to 10 gives 7, both 2 from the left.
    const int cx = rect.left + (rect.right - rect.left) / 2;
    const int cy = rect.top + (rect.bottom - rect.top) / 2;
    {
        // The inner block ends the white pen's selection before the coloured pen is made and
        // selected, so the thin line lands on top of the white.
        CPen white = make_pen(PS_SOLID, 3, 0xFFFFFF);
        Selection selection(dc, &white);
        dc->MoveTo(cx, rect.top - 1);
        dc->LineTo(cx, rect.bottom + 1);
        dc->MoveTo(rect.left - 1, cy);
        dc->LineTo(rect.right + 1, cy);
    }
    CPen line = make_pen(PS_SOLID, 1, color);
    Selection selection(dc, &line);
    dc->MoveTo(cx, rect.top);
    dc->LineTo(cx, rect.bottom);
    dc->MoveTo(rect.left, cy);
    dc->LineTo(rect.right, cy);
}

void CDraw::DrawRect(int penStyle) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, m_nForegroundWidth, m_crLine);
    const int saved = dc->SaveDC();
    // This mode combines the pen colour with the inverse of the pixels already there, so the
    // result depends on the background. RestoreDC brings back the former mode.
    dc->SetROP2(R2_MERGEPENNOT);
    dc->SelectObject(&pen);
    dc->SelectStockObject(NULL_BRUSH);
    // The rectangle is the one given to Initialize; the constructors take none.
    dc->Rectangle(&m_rect);
    dc->RestoreDC(saved);
}

void CDraw::DrawFilledEllipse(const RECT &rect, int penStyle, int width, COLORREF color, COLORREF fillColor) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    CBrush brush;
    if (!brush.CreateSolidBrush(fillColor)) throw CDrawException(QV_CM_BRUSH_FAILED);
    Selection selection(dc, &pen, &brush);
    dc->Ellipse(&rect);
}

// Draws the two diagonals only, without the sides of the rectangle.
void CDraw::DrawCrossedBox(const RECT &rect, int penStyle, int width, COLORREF color) {
    CDC *dc = checkedDC();
    CPen pen = make_pen(penStyle, width, color);
    Selection selection(dc, &pen);
    dc->MoveTo(rect.left, rect.top);
    dc->LineTo(rect.right, rect.bottom);
    dc->MoveTo(rect.right, rect.top);
    dc->LineTo(rect.left, rect.bottom);
}

void CDraw::DrawSinglePoint() {
    checkedDC();
    if (m_nPoints != 1) throw CDrawException(QV_CM_INVALID_POINT_COUNT);
    DrawHandle(0);
}

// Failures here and in GetHandleRect are thrown as CExceptionEx, not as the CDrawException of the
// drawing methods.
CDC *CDraw::AcquireDC(CWnd *wnd) {
    if (wnd == nullptr || !wnd->IsWindow()) throw nsException::CExceptionEx(QV_CM_NO_WINDOW);
    CDC *dc = wnd->GetDC();
    if (dc == nullptr) throw nsException::CExceptionEx(QV_CM_INVALID_DC);
    return dc;
}

CRect CDraw::GetHandleRect(CWnd *wnd, POINT point, int halfSize) {
    if (wnd == nullptr) throw nsException::CExceptionEx(QV_CM_BAD_PARAMETERS);
    // Logical and device coordinates are the same here (no mapping modes).
    return CRect(point.x - halfSize, point.y - halfSize, point.x + halfSize, point.y + halfSize);
}

// Each value falls back on its own, so one bad entry does not disturb the other four. The
// fallbacks 3, 2 and 4 repeat the initial values at the top and should change together with them.
void CDraw::LoadSettings() {
    m_iDefaultPenWidthForeground =
        ReadSetting(strPROFILE_ZONESTYLES, strKEY_PENWIDTHFOREGROUND, kPenWidthForegroundMin, kPenWidthForegroundMax, 3);
    m_iDefaultPenWidthBackground =
        ReadSetting(strPROFILE_ZONESTYLES, strKEY_PENWIDTHBACKGROUND, kPenWidthBackgroundMin, kPenWidthBackgroundMax, 2);
    m_iDefaultHandleWidth = ReadSetting(strPROFILE_ZONESTYLES, strKEY_HANDLEWIDTH, kHandleWidthMin, kHandleWidthMax, 4);
    m_szDefaultZoneArrow.cx = ReadSetting(strPROFILE_ZONESTYLES, strKEY_ZONEARROWLENGTH, kArrowSizeMin, kArrowSizeMax,
                                          DEFAULT_ZONEARROWSIZE.cx);
    m_szDefaultZoneArrow.cy = ReadSetting(strPROFILE_ZONESTYLES, strKEY_ZONEARROWWIDTH, kArrowSizeMin, kArrowSizeMax,
                                          DEFAULT_ZONEARROWSIZE.cy);
}

// ---- CDrawArrow ----

CDrawArrow::CDrawArrow(POINT start, POINT end, SIZE size, bool drawShaft, bool filled)
    : m_size(size), m_end(end), m_start(start), m_bFilled(filled), m_bDrawShaft(drawShaft) {
    // The head is kept as an arrow pointing right with its tip at the origin. The width reaches to
    // both sides of the shaft, so size 10, 10 gives a head 10 long and 20 across at its back.
    m_head[0] = POINT{-size.cx, -size.cy};
    m_head[1] = POINT{0, 0};
    m_head[2] = POINT{-size.cx, size.cy};
}

bool CDrawArrow::ComputeHead(POINT out[3]) const {
    // Equal points have no direction to turn the head to.
    if (out == nullptr || (m_start.x == m_end.x && m_start.y == m_end.y)) return false;
    // Screen y grows downwards: the angle is taken with y upwards. The angle, its cosine and sine are
    // single precision; the products and sums are not rounded again before the truncation.
    const float angle = std::atan2(static_cast<float>(m_start.y - m_end.y), static_cast<float>(m_end.x - m_start.x));
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < 3; ++i) {
        const double hx = m_head[i].x, hy = m_head[i].y;
        // Turns the stored head to the direction of the shaft and moves its tip to the end point.
        // From (0, 0) to (50, 0) the angle is 0 and the points are (40, -10), (50, 0) and (40,
        // 10). Truncating before the end point is added keeps the shape the same wherever the
        // arrow lies.
        out[i].x = qv_scene::truncate(hx * c + hy * s) + m_end.x;
        out[i].y = qv_scene::truncate(hy * c - hx * s) + m_end.y;
    }
    return true;
}

bool CDrawArrow::Draw(CDC *dc) const {
    POINT head[3];
    // The head is computed before anything is drawn, so a false result leaves the DC untouched.
    if (dc == nullptr || !ComputeHead(head)) return false;
    if (m_bDrawShaft) {
        dc->MoveTo(m_start);
        dc->LineTo(m_end);
    }
    // Polygon closes the back of the head and fills it with the selected brush; Polyline leaves
    // the back open.
    if (m_bFilled)
        dc->Polygon(head, 3);
    else
        dc->Polyline(head, 3);
    return true;
}

}  // namespace nsDrawingUtilities
