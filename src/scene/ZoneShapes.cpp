// Zone shapes: points, drawing, hit tests, map layout and the creators.
#include "scene/ZoneShapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/QVGuiMessages.h"
#include "scene/SceneInternal.h"

namespace nsZone {

namespace {

using nsDrawException::CDrawException;
using nsDrawingUtilities::CDraw;

// Window coordinates far outside any view are brought in, so the segment products stay in 64 bits.
constexpr int64_t kFar = int64_t{1} << 29;

// With both ends held to +-2^29, a difference is at most 2^30 and a product at most 2^60, so the
// sums and differences of two products below stay within 2^61. hitTest also uses it as a range
// check: a coordinate that changes here is too far out.
int64_t bounded(int64_t v) { return std::clamp(v, -kFar, kFar); }

// The sum is made in 64 bits because two large ints could overflow. Halves are cut toward zero: 3
// and 4 give 3, -3 and 0 give -1.
POINT midpoint(POINT a, POINT b) {
    return POINT{static_cast<int>((static_cast<int64_t>(a.x) + b.x) / 2),
                 static_cast<int>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

// Compares squares, so no root is needed, and the rim counts as inside. With reach 4, an offset of
// (4, 0) passes (16 <= 16) and (3, 3) fails (18 > 16).
bool within(int64_t dx, int64_t dy, int reach) { return dx * dx + dy * dy <= static_cast<int64_t>(reach) * reach; }

// Guards a division by a zoom or scale that is not a positive number.
double positive(double value) { return (value > 0.0 && std::isfinite(value)) ? value : 1.0; }

// Positions in quarters of the laid-out area, in the order of the point indices. (1, 1) to (3, 3)
// is the middle half. As the arrows run from 0 to 1 and from 3 to 2, a new direction zone points
// to the right.
const POINT kQuadGrid[] = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
// The first four entries are the quad that drawDirection uses, with its arrows to the right in the
// lower half. Entries 4 and 5 lie above it and carry the arrow back to the left, so changing the
// order breaks CZoneUturn::Draw.
const POINT kUturnGrid[] = {{1, 3}, {3, 3}, {3, 2}, {1, 2}, {1, 1}, {3, 1}};
// Points 0 and 1 form a vertical line through the middle, and point 2 lies a quarter to the right
// of its midpoint (2, 2), so the arrow starts out perpendicular to the line.
const POINT kLineGrid[] = {{2, 1}, {2, 3}, {3, 2}};

enum class Kind { None, Rectangle, Directional, Bidirectional, Sterile, Uturn, Line, MultiSegment };

// The first match decides, so the order matters for a type that answers yes to more than one of
// these questions.
Kind kind_of(QV_ZoneType type) {
    if (qv_zone_type_is_rectangle(type)) return Kind::Rectangle;
    if (qv_zone_type_is_direction(type)) return Kind::Directional;
    if (qv_zone_type_is_bidirection(type)) return Kind::Bidirectional;
    if (qv_zone_type_is_sterile(type)) return Kind::Sterile;
    if (qv_zone_type_is_uturn(type)) return Kind::Uturn;
    if (qv_zone_type_is_line(type)) return Kind::Line;
    if (qv_zone_type_is_multi_segment(type)) return Kind::MultiSegment;
    return Kind::None;
}

// These are the points the core zone must have, not the size of the shape: a rectangle needs 4
// although its shape keeps 5, the last repeating the first.
int minimum_points(Kind kind) {
    switch (kind) {
    case Kind::Rectangle:
    case Kind::Directional:
    case Kind::Bidirectional:
    case Kind::Sterile: return 4;
    case Kind::Uturn: return 6;
    case Kind::Line:
    case Kind::MultiSegment: return 3;
    case Kind::None: break;
    }
    return 0;
}

// The point count matters for the multi-segment kind alone, and there just without a core zone;
// the other kinds have fixed sizes set in their constructors.
std::unique_ptr<CZone> make_kind(Kind kind, CZoneType *type, _qv_Zone *zone, int points) {
    switch (kind) {
    case Kind::Rectangle: return std::make_unique<CZoneRectangle>(type, zone);
    case Kind::Directional: return std::make_unique<CZoneDirectional>(type, zone);
    case Kind::Bidirectional: return std::make_unique<CZoneBidirectional>(type, zone);
    case Kind::Sterile: return std::make_unique<CZoneSterile>(type, zone);
    case Kind::Uturn: return std::make_unique<CZoneUturn>(type, zone);
    case Kind::Line: return std::make_unique<CZoneLine>(type, zone);
    case Kind::MultiSegment: return std::make_unique<CZoneMultiSegment>(type, zone, points);
    case Kind::None: break;
    }
    return nullptr;
}

}  // namespace

bool PointNearSegment(POINT p, POINT a, POINT b, int reach) {
    const int64_t px = bounded(p.x), py = bounded(p.y), ax = bounded(a.x), ay = bounded(a.y), bx = bounded(b.x),
                  by = bounded(b.y);
    const int64_t dx = bx - ax, dy = by - ay;
    // A segment of no length would pass the product test everywhere: it is its point.
    if (dx == 0 && dy == 0) return within(px - ax, py - ay, reach);
    // An axis in which the segment does not extend takes no part in the end tests: for a
    // horizontal segment only x decides whether P is past A or, below, past B.
    if ((dx > 0 && px < ax) || (dy < 0 && py > ay) || (dx < 0 && px > ax) || (dy > 0 && py < ay))
        return within(px - ax, py - ay, reach);
    if ((dx > 0 && px > bx) || (dy < 0 && py < by) || (dx < 0 && px < bx) || (dy > 0 && py > by))
        return within(px - bx, py - by, reach);
    // The cross product is the distance from the line times the segment's length, so comparing it
    // with reach * length avoids a division. For A (0, 0), B (100, 0) and P (50, 4) it is -200 -
    // 200 = -400; the length is 100, and 400 <= 4 * 100 is a hit, while P (50, 5) gives 500 and
    // misses.
    const int64_t cross = (bx - px) * (ay - py) - (by - py) * (ax - px);
    const auto length = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
    return (cross < 0 ? -cross : cross) <= reach * length;
}

// ---- CZone ----

CZone::CZone(CZoneType *type, _qv_Zone *zone, int imagePoints, bool variablePoints)
    : m_pZone(zone),
      m_nImagePoints(std::max(imagePoints, 0)),
      m_pImagePoints(static_cast<size_t>(std::max(imagePoints, 0)), POINT{0, 0}),
      m_bVariablePoints(variablePoints),
      m_pZoneType(type),
      m_nZoneId(zone != nullptr ? qv_zone_get_id(zone) : -1),
      m_szArrow(CDraw::m_szDefaultZoneArrow) {
    // A shape without a core zone keeps the id -1, an empty map name and no map points.
    if (zone == nullptr) return;
    QV_ZoneMapLink link;
    if (qv_zone_get_map_link(zone, &link) != QV_OK || link.count < 1) return;
    int count = link.count;
    // The count comes from the link while the points sit in a fixed array, so it is cut before the
    // loop below reads them.
    if (count > QV_ZONE_MAP_POINTS) {
        qv_log(QV_LOG_WARNING, "Zone %d: its map link has %d points, the first %d are kept", m_nZoneId, count,
               QV_ZONE_MAP_POINTS);
        count = QV_ZONE_MAP_POINTS;
    }
    // Sizes the vector first, since the loop writes by index.
    setMapPoints(count);
    for (int i = 0; i < count; ++i) m_pMapPoints[static_cast<size_t>(i)] = POINT{link.points[i].x, link.points[i].y};
    // The name may fill its array without a terminating zero, so the search is bounded. If none is
    // found the length equals the array size, and one character is dropped further down.
    const size_t length = strnlen(link.name, sizeof link.name);
    if (length == sizeof link.name)
        qv_log(QV_LOG_WARNING, "Zone %d: its map name is longer than %d characters and is cut", m_nZoneId,
               static_cast<int>(sizeof link.name) - 1);
    // The temporary string gets an explicit length and adds the terminator that the name in the
    // link may lack.
    m_strMapName = CString(std::string(link.name, std::min(length, sizeof link.name - 1)).c_str());
}

// Releases just a zone taken over through AdoptCoreZone. The zone handed to the constructor
// belongs to someone else and must outlive the shape's use of it.
CZone::~CZone() {
    if (m_pOwnedZone != nullptr) qv_zone_finish(&m_pOwnedZone);
}

// From here on the shape owns the zone and the caller must not finish it. A zone adopted earlier
// is finished first, unless it is the same one, which would otherwise be left dangling. Null drops
// the owned zone and sets the id back to -1.
void CZone::AdoptCoreZone(_qv_Zone *zone) {
    if (m_pOwnedZone != nullptr && m_pOwnedZone != zone) qv_zone_finish(&m_pOwnedZone);
    m_pOwnedZone = zone;
    m_pZone = zone;
    m_nZoneId = zone != nullptr ? qv_zone_get_id(zone) : -1;
}

CString CZone::GetLabel() const {
    // The message is used as a format string, so its text must take an integer and then a string,
    // as the fallback does.
    const char *format = qv_get_gui_common_message(0, 1);
    const char *name = m_pZoneType != nullptr ? m_pZoneType->GetUserName() : "";
    CString label;
    label.Format(format != nullptr ? format : " %d: %s", m_nZoneId, name);
    return label;
}

// The old coordinates are not kept: the points become (0, 0), and the caller has to fill them
// again, for example with ReadCorePoints. The count and the vector size must change together,
// because the index checks use the count.
void CZone::resizeImagePoints(int count) {
    m_nImagePoints = std::max(count, 0);
    m_pImagePoints.assign(static_cast<size_t>(m_nImagePoints), POINT{0, 0});
}

// Like resizeImagePoints, this wipes the points even when the count stays the same. A negative
// count gives an empty shape.
void CZone::setMapPoints(int count) {
    m_nMapPoints = std::max(count, 0);
    m_pMapPoints.assign(static_cast<size_t>(m_nMapPoints), POINT{0, 0});
}

void CZone::SetImagePoint(int i, int x, int y) {
    if (i < 0 || i >= m_nImagePoints) throw CDrawException(QV_CM_INVALID_POINT);
    m_pImagePoints[static_cast<size_t>(i)] = POINT{x, y};
}

CPoint CZone::GetImagePoint(int i) const {
    if (i < 0 || i >= m_nImagePoints) return CPoint(-1, -1);
    return CPoint(m_pImagePoints[static_cast<size_t>(i)]);
}

void CZone::SetImagePoints(const POINT *points, int count) {
    // Checked before the null test and before a point is written, so a count that is too large
    // throws even without a list and leaves the shape unchanged.
    if (count > m_nImagePoints) throw CDrawException(QV_CM_INVALID_POINT_COUNT);
    if (points == nullptr) return;
    for (int i = 0; i < count; ++i) SetImagePoint(i, points[i].x, points[i].y);
}

// On false the shape keeps its present points.
bool CZone::ReadCorePoints(const _qv_Zone *zone) {
    const int available = zone != nullptr ? qv_zone_get_num_points(zone) : 0;
    if (available <= 0) return false;
    // Declared outside the loop so that the last point read carries over. A rectangle with 4 core
    // points gets corner 3 again in slot 4, which DrawOnImage then replaces with corner 0.
    int x = 0, y = 0;
    for (int i = 0; i < m_nImagePoints; ++i) {
        if (i < available) qv_zone_get_point(zone, i, &x, &y);
        m_pImagePoints[static_cast<size_t>(i)] = POINT{x, y};
    }
    return true;
}

CPoint CZone::GetMapPoint(int i) const {
    if (i < 0 || i >= m_nMapPoints) return CPoint(-1, -1);
    return CPoint(m_pMapPoints[static_cast<size_t>(i)]);
}

// A bad index is ignored here, whereas SetImagePoint throws for one.
void CZone::SetMapPoint(int i, POINT point) {
    if (i < 0 || i >= m_nMapPoints) return;
    m_pMapPoints[static_cast<size_t>(i)] = point;
}

// The sum is formed in double, where two ints cannot overflow, and is then brought back to an int.
// The result is not held inside the map picture; a caller that needs this has to limit dx and dy.
void CZone::MoveMapPoint(int i, int dx, int dy) {
    if (i < 0 || i >= m_nMapPoints) return;
    POINT &p = m_pMapPoints[static_cast<size_t>(i)];
    p.x = qv_scene::saturate(static_cast<double>(p.x) + dx);
    p.y = qv_scene::saturate(static_cast<double>(p.y) + dy);
}

// Drops the points but leaves the map name and the icon scale as they are.
void CZone::ClearMapShape() { setMapPoints(0); }

void CZone::SetMapShape(int count, const POINT *points) {
    // A null list empties the shape whatever the count says. The list must not point into this
    // shape's own map points, which are zeroed here before they are copied.
    setMapPoints(points != nullptr ? count : 0);
    for (int i = 0; i < m_nMapPoints; ++i) m_pMapPoints[static_cast<size_t>(i)] = points[i];
}

void CZone::SetImageView(CPoint offset, float scaleX, float scaleY) {
    m_nImageOffsetX = offset.x;
    m_nImageOffsetY = offset.y;
    m_fImageScaleX = scaleX;
    m_fImageScaleY = scaleY;
}

void CZone::SetMapView(CPoint offset, float scaleX, float scaleY) {
    m_nMapOffsetX = offset.x;
    m_nMapOffsetY = offset.y;
    m_fMapScaleX = scaleX;
    m_fMapScaleY = scaleY;
}

// The offset is taken off before scaling, so it is in picture pixels, not window pixels. Point 150
// with offset 100 and scale 0.5 lands at window position 25, and point 90 at -5, left of the view.
std::vector<POINT> CZone::ImagePointsOnWindow() const {
    std::vector<POINT> out(m_pImagePoints.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const POINT &p = m_pImagePoints[i];
        out[i].x = qv_scene::truncate((static_cast<double>(p.x) - m_nImageOffsetX) * m_fImageScaleX);
        out[i].y = qv_scene::truncate((static_cast<double>(p.y) - m_nImageOffsetY) * m_fImageScaleY);
    }
    return out;
}

// Two scales are multiplied: the one from SetMapView and the icon scale set by layoutGrid or
// SetMapIconScale. Map point 300 with offset 100, map scale 2 and icon scale 0.5 lands at 200. All
// of them must be current before drawing or hit testing.
std::vector<POINT> CZone::MapPointsOnWindow() const {
    std::vector<POINT> out(m_pMapPoints.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const POINT &p = m_pMapPoints[i];
        const double sx = static_cast<double>(m_fMapScaleX) * m_fMapIconScaleX;
        const double sy = static_cast<double>(m_fMapScaleY) * m_fMapIconScaleY;
        out[i].x = qv_scene::truncate((static_cast<double>(p.x) - m_nMapOffsetX) * sx);
        out[i].y = qv_scene::truncate((static_cast<double>(p.y) - m_nMapOffsetY) * sy);
    }
    return out;
}

// Vertices are tried before the inside, so a corner can be grabbed although it also touches the
// figure. Where vertices overlap the lowest index wins, so the closing fifth point of a rectangle
// reports as vertex 0. The vertex output is left alone unless a vertex is hit.
int CZone::hitTest(const std::vector<POINT> &points, CPoint point, int *vertex, bool selected) const {
    for (size_t i = 0; i < points.size(); ++i) {
        const POINT &p = points[i];
        // Skips a vertex far outside any view, where adding or subtracting the radius could
        // overflow an int.
        if (bounded(p.x) != p.x || bounded(p.y) != p.y) continue;
        CRgn handle;
        if (!handle.CreateEllipticRgn(p.x - kVertexRadius, p.y - kVertexRadius, p.x + kVertexRadius,
                                      p.y + kVertexRadius))
            continue;
        if (handle.PtInRegion(point)) {
            if (vertex != nullptr) *vertex = static_cast<int>(i);
            return selected ? kHitSelectedVertex : kHitVertex;
        }
    }
    // This call is virtual: the line and multi-segment kinds answer with the distance to their
    // strokes instead of a polygon.
    if (HitsInside(points, point)) return selected ? kHitSelectedInside : kHitInside;
    return kHitNone;
}

// The region closes itself from the last point to the first, so it works for the rectangle's five
// points as well as for four. A region that cannot be made counts as no hit.
bool CZone::HitsInside(const std::vector<POINT> &points, CPoint point) const {
    if (points.size() < 3) return false;
    CRgn area;
    if (!area.CreatePolygonRgn(points.data(), static_cast<int>(points.size()), ALTERNATE)) return false;
    return area.PtInRegion(point) != FALSE;
}

int CZone::HitTestImage(CPoint point, int *vertex, bool selected) {
    return hitTest(ImagePointsOnWindow(), point, vertex, selected);
}

int CZone::HitTestMap(CPoint point, int *vertex, bool selected) {
    return hitTest(MapPointsOnWindow(), point, vertex, selected);
}

bool CZone::PointMenuAllowed(int vertex) { return vertex >= 0 && m_bVariablePoints; }
// The default for kinds with a fixed number of points; the multi-segment kind overrides this and
// the delete test.
bool CZone::CanAddPoint(int vertex) {
    (void)vertex;
    return false;
}
bool CZone::CanDeletePoint(int vertex) {
    (void)vertex;
    return false;
}
// Kinds with a fixed number of points have nothing to resize.
void CZone::SyncWithCore(_qv_Zone *zone) { (void)zone; }
// Virtual, unlike GetMapPointCount: this is the number of distinct points, from which the
// rectangle leaves out its closing one.
int CZone::GetNumMapPoints() { return m_nMapPoints; }

CDraw CZone::makeDraw(CDC *dc, const POINT *points, int count, bool selected) const {
    // The 0 merely avoids reading through a null type here; the overload called next throws in
    // that case.
    return makeDraw(dc, points, count, selected, m_pZoneType != nullptr ? m_pZoneType->m_crLine : 0);
}

CDraw CZone::makeDraw(CDC *dc, const POINT *points, int count, bool selected, COLORREF line) const {
    if (m_pZoneType == nullptr) throw CDrawException(QV_CM_BAD_PARAMETERS);
    CDraw draw(dc, CDraw::m_iDefaultPenWidthForeground);
    draw.Initialize(dc, points, count, RECT{0, 0, 0, 0}, CDraw::m_iDefaultPenWidthForeground,
                    CDraw::m_iDefaultPenWidthBackground, PS_SOLID, CDraw::m_iDefaultHandleWidth, m_szArrow, selected,
                    line, m_pZoneType->m_crSelected, m_pZoneType->m_crDeselected, m_pZoneType->m_crBrush,
                    m_pZoneType->m_nBrushStyle);
    return draw;
}

// Turns a quarter-grid position into map pixels in one of two ways, depending on whether the map
// fills the client area. It relies on SetMapView having been called with the current scale, since
// the test reads m_fMapScaleX and m_fMapScaleY.
POINT CZone::gridToMap(const MapLayout &l, int gx, int gy) const {
    const double cw = l.client.cx, ch = l.client.cy, W = l.mapSize.cx, H = l.mapSize.cy;
    const double zx = positive(l.zoomX), zy = positive(l.zoomY), mx = positive(l.mapScaleX),
                 my = positive(l.mapScaleY);
    // Both axes must be filled, or both take the second way. The 1 lets a map one pixel short
    // still count: a scaled width of 399 fills a client width of 400.
    const bool covers = cw <= W * mx * m_fMapScaleX + 1 && ch <= H * my * m_fMapScaleY + 1;
    POINT p;
    if (covers) {
        // The inverse of MapPointsOnWindow. With client width 400, zoom 2, map scale 0.5 and
        // scroll 100, grid position 1 gives 100 + 400 / (4 * 2 * 0.5) = 200; drawn with map scale
        // 2 and icon scale 0.5, that is window position 100, a quarter of the width.
        p.x = qv_scene::saturate(l.scroll.x + std::trunc(cw * gx / (4 * zx * mx)));
        p.y = qv_scene::saturate(l.scroll.y + std::trunc(ch * gy / (4 * zy * my)));
        return p;
    }
    // Here the grid divides the map picture itself instead of the client area: position 3 on a map
    // 400 wide is 300.
    const int64_t ax = static_cast<int64_t>(gx) * l.mapSize.cx / 4;
    const int64_t ay = static_cast<int64_t>(gy) * l.mapSize.cy / 4;
    // Tests the third quarter whatever gx is, so the points of one shape are treated alike in an
    // axis and keep their proportions. At scroll 0 and client width 500, a map 400 wide (300) is
    // not divided by the zoom, and one 800 wide (600) is.
    const bool scaleX = static_cast<int64_t>(l.scroll.x) + 3 * static_cast<int64_t>(l.mapSize.cx) / 4 > l.client.cx;
    const bool scaleY = static_cast<int64_t>(l.scroll.y) + 3 * static_cast<int64_t>(l.mapSize.cy) / 4 > l.client.cy;
    p.x = qv_scene::saturate(l.scroll.x + (scaleX ? std::trunc(static_cast<double>(ax) / zx) : static_cast<double>(ax)));
    p.y = qv_scene::saturate(l.scroll.y + (scaleY ? std::trunc(static_cast<double>(ay) / zy) : static_cast<double>(ay)));
    return p;
}

// Replaces the whole map shape. Points beyond the grid stay at (0, 0), and the caller must place
// them: the rectangle its fifth, the multi-segment kind those from 3 on.
void CZone::layoutGrid(const MapLayout &layout, const POINT *grid, int gridCount, int mapCount) {
    setMapPoints(mapCount);
    // Stored so that MapPointsOnWindow later multiplies by the same scale that gridToMap divides
    // by.
    m_fMapIconScaleX = layout.mapScaleX;
    m_fMapIconScaleY = layout.mapScaleY;
    for (int i = 0; i < gridCount && i < mapCount; ++i)
        m_pMapPoints[static_cast<size_t>(i)] = gridToMap(layout, grid[i].x, grid[i].y);
}

// ---- CZoneRectangle ----

CZoneRectangle::CZoneRectangle(CZoneType *type, _qv_Zone *zone) : CZone(type, zone, 5, false) {
    // A link holds the four corners; the fifth map point closes the outline and is not stored.
    if (m_nMapPoints == 4) {
        m_pMapPoints.push_back(m_pMapPoints.front());
        // Raised by hand because push_back bypasses setMapPoints, which would have zeroed the
        // corners.
        m_nMapPoints = 5;
    }
}

// Four points are closed here; five or more are drawn as they come, so the caller must have closed
// them. Fewer than four throw, which includes DrawOnMap on a rectangle that has no map shape yet.
void CZoneRectangle::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    if (points == nullptr || count < 4) throw CDrawException(QV_CM_INVALID_POINT);
    if (count == 4) {
        const POINT closed[5] = {points[0], points[1], points[2], points[3], points[0]};
        makeDraw(dc, closed, 5, selected).DrawZone();
        return;
    }
    makeDraw(dc, points, count, selected).DrawZone();
}

void CZoneRectangle::DrawOnImage(CDC *dc, bool selected) {
    // Moving corner 0 changes slot 0 alone, so the closing point is renewed before drawing;
    // otherwise the outline would end at the old corner.
    if (m_nImagePoints >= 5) m_pImagePoints[4] = m_pImagePoints[0];
    const std::vector<POINT> window = ImagePointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneRectangle::DrawOnMap(CDC *dc, bool selected) {
    if (m_nMapPoints > 4) m_pMapPoints[4] = m_pMapPoints[0];
    const std::vector<POINT> window = MapPointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneRectangle::LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                                    float mapScaleY, CSize mapSize) {
    // The map count is the image count, 5, while the grid supplies 4; the next line fills the last
    // slot.
    layoutGrid({client, zoomX, zoomY, scroll, mapScaleX, mapScaleY, mapSize}, kQuadGrid, 4, m_nImagePoints);
    if (m_nMapPoints >= 5) m_pMapPoints[4] = m_pMapPoints[0];
}

// Five stored points give 4, and an empty shape gives 0 instead of -1.
int CZoneRectangle::GetNumMapPoints() { return m_nMapPoints > 0 ? m_nMapPoints - 1 : 0; }

// ---- CZoneDirectional ----

CZoneDirectional::CZoneDirectional(CZoneType *type, _qv_Zone *zone, int imagePoints)
    : CZone(type, zone, imagePoints, false) {}

// A CDraw has one line colour, so two are used. Green comes second and lies on top where the
// strokes meet. Points 0 to 3 must be present.
void CZoneDirectional::drawDirection(CDC *dc, bool selected, const POINT *points, int count) {
    CDraw edges = makeDraw(dc, points, count, selected);
    edges.DrawEdge(1, 2);
    edges.DrawEdge(0, 3);
    CDraw green = makeDraw(dc, points, count, selected, kGreen);
    green.DrawArrow(1, 0);
    green.DrawArrow(2, 3);
    green.DrawHandle(0);
    green.DrawHandle(3);
}

void CZoneDirectional::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    drawDirection(dc, selected, points, count);
}

void CZoneDirectional::DrawOnImage(CDC *dc, bool selected) {
    const std::vector<POINT> window = ImagePointsOnWindow();
    // Draw is virtual, so the derived kinds reuse this conversion to window coordinates and supply
    // just their own figure.
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneDirectional::DrawOnMap(CDC *dc, bool selected) {
    const std::vector<POINT> window = MapPointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneDirectional::LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                                      float mapScaleY, CSize mapSize) {
    layoutGrid({client, zoomX, zoomY, scroll, mapScaleX, mapScaleY, mapSize}, kQuadGrid, 4, m_nImagePoints);
}

// ---- CZoneBidirectional ----

CZoneBidirectional::CZoneBidirectional(CZoneType *type, _qv_Zone *zone) : CZoneDirectional(type, zone) {}

// Each side gets two arrows with the ends swapped, so both directions carry a tip, and the whole
// figure is green.
void CZoneBidirectional::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    CDraw green = makeDraw(dc, points, count, selected, kGreen);
    green.DrawEdge(1, 2);
    green.DrawEdge(0, 3);
    green.DrawArrow(1, 0);
    green.DrawArrow(0, 1);
    green.DrawArrow(2, 3);
    green.DrawArrow(3, 2);
    green.DrawHandle(0);
    green.DrawHandle(3);
}

void CZoneBidirectional::DrawOnImage(CDC *dc, bool selected) { CZoneDirectional::DrawOnImage(dc, selected); }
void CZoneBidirectional::DrawOnMap(CDC *dc, bool selected) { CZoneDirectional::DrawOnMap(dc, selected); }

// ---- CZoneSterile ----

CZoneSterile::CZoneSterile(CZoneType *type, _qv_Zone *zone) : CZoneDirectional(type, zone) {}

// The arrows run as in the directional kind, but the colours differ: the edge 1-2 they lead to is
// green, and the arrows, handles and edge 0-3 have the type's line colour.
void CZoneSterile::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    makeDraw(dc, points, count, selected, kGreen).DrawEdge(1, 2);
    CDraw line = makeDraw(dc, points, count, selected);
    line.DrawEdge(0, 3);
    line.DrawArrow(1, 0);
    line.DrawArrow(2, 3);
    line.DrawHandle(0);
    line.DrawHandle(3);
}

void CZoneSterile::DrawOnImage(CDC *dc, bool selected) { CZoneDirectional::DrawOnImage(dc, selected); }
void CZoneSterile::DrawOnMap(CDC *dc, bool selected) { CZoneDirectional::DrawOnMap(dc, selected); }

// ---- CZoneUturn ----

CZoneUturn::CZoneUturn(CZoneType *type, _qv_Zone *zone) : CZoneDirectional(type, zone, 6) {}

// The red return path hangs on points 2 and 3 of the directional quad: edge 3-4, the arrow between
// 5 and 4 with its tip at 4, and edge 5-2. It is drawn first, so the quad covers it at the shared
// points.
void CZoneUturn::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    CDraw red = makeDraw(dc, points, count, selected, kRed);
    red.DrawEdge(3, 4);
    red.DrawArrow(4, 5);
    red.DrawEdge(5, 2);
    red.DrawHandle(5);
    // The quad must see just its own four points; 4 and 5 belong to the red part.
    drawDirection(dc, selected, points, std::min(count, 4));
}

void CZoneUturn::DrawOnImage(CDC *dc, bool selected) { CZoneDirectional::DrawOnImage(dc, selected); }
void CZoneUturn::DrawOnMap(CDC *dc, bool selected) { CZoneDirectional::DrawOnMap(dc, selected); }

void CZoneUturn::LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                                float mapScaleY, CSize mapSize) {
    layoutGrid({client, zoomX, zoomY, scroll, mapScaleX, mapScaleY, mapSize}, kUturnGrid, 6, m_nImagePoints);
}

// ---- CZoneLine ----

CZoneLine::CZoneLine(CZoneType *type, _qv_Zone *zone) : CZone(type, zone, 3, false) {}

void CZoneLine::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    CDraw line = makeDraw(dc, points, count, selected);
    line.DrawEdge(0, 1);
    line.DrawHandle(0);
    line.DrawHandle(1);
    CDraw green = makeDraw(dc, points, count, selected, kGreen);
    // The arrow runs from the middle of the line to point 2. That point gets no handle, yet
    // hitTest still finds it as a vertex.
    green.DrawArrowBetween(green.GetPoint(2), midpoint(green.GetPoint(0), green.GetPoint(1)));
}

void CZoneLine::DrawOnImage(CDC *dc, bool selected) {
    const std::vector<POINT> window = ImagePointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneLine::DrawOnMap(CDC *dc, bool selected) {
    const std::vector<POINT> window = MapPointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneLine::LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                               float mapScaleY, CSize mapSize) {
    layoutGrid({client, zoomX, zoomY, scroll, mapScaleX, mapScaleY, mapSize}, kLineGrid, 3, m_nImagePoints);
}

// Three points would make a triangle in the base test, but the figure is just two strokes, so the
// distance to each is tested. The strokes must match those in Draw.
bool CZoneLine::HitsInside(const std::vector<POINT> &p, CPoint point) const {
    if (p.size() < 3) return false;
    return PointNearSegment(point, p[0], p[1]) || PointNearSegment(point, midpoint(p[0], p[1]), p[2]);
}

// ---- CZoneMultiSegment ----

CZoneMultiSegment::CZoneMultiSegment(CZoneType *type, _qv_Zone *zone, int points)
    : CZone(type, zone, zone != nullptr ? qv_zone_get_num_points(zone) : points, true), m_nPoints(m_nImagePoints) {}

void CZoneMultiSegment::Draw(CDC *dc, bool selected, int count, const POINT *points) {
    CDraw line = makeDraw(dc, points, count, selected);
    // The polyline starts at point 1, because point 0 is the tip of the arrow. With 5 points the
    // edges are 1-2, 2-3 and 3-4.
    for (int i = 1; i + 1 < count; ++i) line.DrawEdge(i, i + 1);
    line.DrawHandles();
    CDraw green = makeDraw(dc, points, count, selected, kGreen);
    // The arrow starts at the middle segment: with 5 points that is 2-3, and with 4 points, which
    // have two segments, the later one, 2-3. At least three points are needed for index count / 2
    // + 1 to exist.
    green.DrawArrowBetween(green.GetPoint(0), midpoint(green.GetPoint(count / 2), green.GetPoint(count / 2 + 1)));
}

void CZoneMultiSegment::DrawOnImage(CDC *dc, bool selected) {
    const std::vector<POINT> window = ImagePointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneMultiSegment::DrawOnMap(CDC *dc, bool selected) {
    const std::vector<POINT> window = MapPointsOnWindow();
    Draw(dc, selected, static_cast<int>(window.size()), window.data());
}

void CZoneMultiSegment::LayoutMapShape(CSize client, float zoomX, float zoomY, CPoint scroll, float mapScaleX,
                                       float mapScaleY, CSize mapSize) {
    // A longer polyline gets fewer map points than image points, so the two counts must not be
    // taken as equal for this kind.
    const int count = std::min(m_nImagePoints, QV_ZONE_MAP_POINTS);
    layoutGrid({client, zoomX, zoomY, scroll, mapScaleX, mapScaleY, mapSize}, kLineGrid, 3, count);
    if (count <= 3) return;
    const POINT third = m_pMapPoints[2];
    // The last pixel column of the map, or 0 for a map without width, so that the clamp below has
    // a valid range.
    const int64_t right = std::max<int64_t>(int64_t{mapSize.cx} - 1, 0);
    for (int k = 3; k < count; ++k) {
        // With point 2 at x = 300, points 3, 4 and 5 go to 308, 316 and 324. On a map 310 wide
        // they end at 308, 309 and 309, so points may coincide at the edge.
        const int64_t x = std::clamp<int64_t>(int64_t{third.x} + 8 * (k - 2), 0, right);
        m_pMapPoints[static_cast<size_t>(k)] = POINT{static_cast<int>(x), third.y};
    }
}

// Point 0 is the arrow tip and not part of the polyline, so it has no point menu and can be
// neither doubled nor removed.
bool CZoneMultiSegment::PointMenuAllowed(int vertex) { return vertex > 0; }
bool CZoneMultiSegment::CanAddPoint(int vertex) { return vertex > 0; }
// Four points before the deletion leave the three that this kind needs. The count is the one from
// the last SyncWithCore, which therefore has to follow each change of the core zone.
bool CZoneMultiSegment::CanDeletePoint(int vertex) { return vertex > 0 && m_nPoints >= 4; }

// A changed count zeroes the image points, so ReadCorePoints must follow before the shape is
// drawn. An unchanged count keeps them, and an unreadable or empty zone is ignored. The map points
// are not touched.
void CZoneMultiSegment::SyncWithCore(_qv_Zone *zone) {
    const int count = zone != nullptr ? qv_zone_get_num_points(zone) : 0;
    if (count <= 0 || count == m_nPoints) return;
    resizeImagePoints(count);
    m_nPoints = count;
}

bool CZoneMultiSegment::HitsInside(const std::vector<POINT> &p, CPoint point) const {
    const size_t n = p.size();
    if (n < 3) return false;
    // The same middle segment as in Draw. The size check above keeps the index in range: 3 points
    // give 1 and 2.
    if (PointNearSegment(point, midpoint(p[n / 2], p[n / 2 + 1]), p[0])) return true;
    for (size_t i = 1; i + 1 < n; ++i)
        if (PointNearSegment(point, p[i], p[i + 1])) return true;
    return false;
}

// ---- creators ----

int ZoneShapeMinimumPoints(QV_ZoneType coreType) { return minimum_points(kind_of(coreType)); }

std::unique_ptr<CZone> CreateZoneShape(CZoneType *type, _qv_Zone *zone) {
    if (type == nullptr) {
        if (zone != nullptr)
            qv_log(QV_LOG_WARNING, "Zone %d: type %d has no zone colours here, it is not shown", qv_zone_get_id(zone),
                   qv_zone_get_type(zone));
        return nullptr;
    }
    const Kind kind = kind_of(type->GetCoreType());
    if (kind == Kind::None) return nullptr;
    const int points = zone != nullptr ? qv_zone_get_num_points(zone) : 0;
    // Checked before construction because the drawing code uses fixed point indices. A shape asked
    // for without a core zone skips this test.
    if (zone != nullptr && points < minimum_points(kind)) {
        qv_log(QV_LOG_WARNING, "Zone %d has %d points, its kind needs %d: it is not shown", qv_zone_get_id(zone),
               points, minimum_points(kind));
        return nullptr;
    }
    try {
        return make_kind(kind, type, zone, points);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "CreateZoneShape: out of memory");
        return nullptr;
    }
}

std::unique_ptr<CZone> CreateZoneShape(CZoneType *type) { return CreateZoneShape(type, nullptr, -1); }

std::unique_ptr<CZone> CreateZoneShape(CZoneType *type, const POINT *points, int count) {
    if (type == nullptr) return nullptr;
    const QV_ZoneType coreType = type->GetCoreType();
    const Kind kind = kind_of(coreType);
    if (kind == Kind::None) return nullptr;
    // A negative count asks for the type's own number of points; if that is negative too, 0 is
    // used.
    if (count < 0) count = qv_zone_type_get_num_points(coreType);
    if (count < 0) count = 0;
    try {
        if (kind != Kind::MultiSegment || points == nullptr) {
            // The minimum is a floor for the multi-segment kind without a list, whose size comes
            // from this argument. These shapes get no core zone.
            std::unique_ptr<CZone> shape = make_kind(kind, type, nullptr, std::max(count, minimum_points(kind)));
            // A list longer than the shape throws CDrawException, which passes through the handler
            // below, as that catches just bad_alloc; the unique_ptr frees the shape.
            if (points != nullptr) shape->SetImagePoints(points, count);
            return shape;
        }
        // The core takes x and y as separate arrays, so the points are split up.
        std::vector<int> xs(static_cast<size_t>(count)), ys(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) xs[static_cast<size_t>(i)] = points[i].x, ys[static_cast<size_t>(i)] = points[i].y;
        // Made before the core zone, so a failed allocation here cannot leave a zone without an
        // owner.
        auto shape = std::make_unique<CZoneMultiSegment>(type, nullptr, count);
        _qv_Zone *zone = nullptr;
        if (qv_zone_init(&zone, coreType, -1, xs.data(), ys.data(), count) != QV_OK) {
            qv_log(QV_LOG_WARNING, "CreateZoneShape: the %d points do not make a zone of type %d", count, coreType);
            return nullptr;
        }
        // Hands the new zone to the shape, whose destructor finishes it. If qv_zone_init fails
        // instead, null is returned and the shape is freed.
        shape->AdoptCoreZone(zone);
        shape->SetImagePoints(points, count);
        return shape;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "CreateZoneShape: out of memory");
        return nullptr;
    }
}

}  // namespace nsZone
