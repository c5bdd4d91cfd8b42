// Zone record and geometry: kinds, splits and normals, inside and distance
// tests, point edits with undo, site-map link. Integer arithmetic throughout;
// products of coordinates are 64-bit.
#include "domain/ZoneBase.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "domain/DomainInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVNumeric.h"

// Builds zones from point lists and stores the geometry derived from them, which the inside and
// distance queries read. The attributes of a zone's type select a kind, and the kind decides how
// many points are taken, which precomputation runs and which inside test applies. qv_zone_init
// allocates the zone, copies the points and then calls qv_zone_update_geometry; the point edits
// and qv_zone_translate go through the same call, because stored normals would otherwise describe
// the former points. When that call fails, an edit puts the earlier points back. A zone of type 0
// is an empty one, which the edits refuse.
static_assert(std::is_trivial_v<QV_Zone>, "zones are calloc'ed");

namespace {

// Source of ids for callers that pass a negative one. Ids given explicitly do not advance it.
std::atomic<int> g_nextZoneId{1};

// None stands for a type without any of the geometry attributes; qv_zone_init and
// qv_zone_update_geometry refuse it.
enum class Kind { None, Rectangle, Directional, UTurn, Line, MultiSegment };

// The geometry kind of a type, by its attributes in this order.
Kind kind_of(QV_ZoneType type) {
    const int attributes = qv_zone_type_get_attributes(type);
    // The order matters for a type with several attributes: one marked both rectangle and
    // direction is treated as a rectangle and gets no direction vector.
    if (attributes & QV_ZONE_ATTR_RECTANGLE) return Kind::Rectangle;
    if (attributes & (QV_ZONE_ATTR_DIRECTION | QV_ZONE_ATTR_BIDIRECTION | QV_ZONE_ATTR_STERILE))
        return Kind::Directional;
    if (attributes & QV_ZONE_ATTR_UTURN) return Kind::UTurn;
    if (attributes & QV_ZONE_ATTR_LINE) return Kind::Line;
    if (attributes & QV_ZONE_ATTR_MULTI_SEGMENT) return Kind::MultiSegment;
    return Kind::None;
}

// Points a kind needs (and takes, but for multi-segment zones, which take all).
int points_of(Kind kind) {
    switch (kind) {
    case Kind::Rectangle:
    case Kind::Directional: return 4;
    case Kind::UTurn: return 6;
    case Kind::Line:
    // For a multi-segment zone three is the minimum: point 0 is a marker that tells the positive
    // side, and points 1 and 2 form the shortest polyline.
    case Kind::MultiSegment: return 3;
    case Kind::None: break;
    }
    return 0;
}

// 64-bit, so differences of int coordinates and the products built from them are not computed in
// int.
struct Point {
    int64_t x;
    int64_t y;
};

Point at(const QV_Zone *zone, int index) {
    return {zone->xs[index], zone->ys[index]};
}

int64_t dot(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * bx + ay * by;
}

// The sum is formed in 64 bits so it cannot overflow. Division truncates toward zero: 3 and 4 give
// 3, -3 and -4 give -3.
int mid(int a, int b) {
    return static_cast<int>((static_cast<int64_t>(a) + b) / 2);
}

int length_of(int64_t dx, int64_t dy) {
    return static_cast<int>(qv_isqrt64(dx * dx + dy * dy));
}

// The limit itself is allowed on both sides. Points are held to it on creation, edit and
// translation, since the precomputed normals are stored as int.
bool coordinate_ok(int value) {
    return value >= -QV_ZONE_COORD_LIMIT && value <= QV_ZONE_COORD_LIMIT;
}

bool points_ok(const int *xs, const int *ys, int count) {
    for (int i = 0; i < count; ++i)
        if (!coordinate_ok(xs[i]) || !coordinate_ok(ys[i])) return false;
    return true;
}

// Edge normal of A->B, (A.y - B.y, B.x - A.x), negated unless toward lies on its side.
void edge_normal(Point a, Point b, Point toward, int *nx, int *ny) {
    // The normal is as long as the edge, not a unit vector. For A (0,0), B (0,10) and toward (5,5)
    // it starts as (-10,0); the product -50 is negative, so it becomes (10,0). If toward lies on
    // the line itself, the normal stays as first computed.
    int64_t x = a.y - b.y;
    int64_t y = b.x - a.x;
    if (dot(toward.x - a.x, toward.y - a.y, x, y) < 0) {
        x = -x;
        y = -y;
    }
    *nx = static_cast<int>(x);
    *ny = static_cast<int>(y);
}

// Clamps a 64-bit result to the int a query returns.
int clamp_int(int64_t value) {
    // A distance from the base is scaled by the normal's length and may exceed int; clamping keeps
    // its sign, which a plain cast might not.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Splits the quadrilateral P[start..start+3] along the diagonal that separates
// the other two points, and sets its inward edge normals.
QV_Status qv_zone_midsplit_precomp(int start, QV_Zone *zone, int *midOffset, int *midNx, int *midNy, int *nx, int *ny) {
    // The inside test works on two triangles, so it needs a diagonal with the other two points on
    // opposite sides. In (0,0), (50,10), (100,0), (50,100) the diagonal from point 0 to 2 has both
    // others on one side, so the split moves to point 1.
    Point q[4];
    for (int k = 0; k < 4; ++k) q[k] = at(zone, start + k);
    int split = -1;
    int64_t mx = 0, my = 0;
    for (int u = 1; u <= 4 && split < 0; ++u) {
        // b and d are the ends of the diagonal being tried; a follows b and c precedes it.
        const int b = u - 1, a = u % 4, c = (u + 2) % 4, d = (u + 1) % 4;
        const int64_t x = q[b].y - q[d].y, y = q[d].x - q[b].x;
        const int64_t s1 = dot(q[a].x - q[b].x, q[a].y - q[b].y, x, y);
        const int64_t s2 = dot(q[c].x - q[b].x, q[c].y - q[b].y, x, y);
        // In both branches the stored normal points to a, the point after the split. For the
        // square (0,0), (100,0), (100,100), (0,100) the first diagonal gives s1 = -10000 and s2 =
        // 10000, so the normal is negated to (100,-100), toward (100,0).
        if (s1 > 0 && s2 < 0) {
            split = b;
            mx = x;
            my = y;
        } else if (s1 < 0 && s2 > 0) {
            split = b;
            mx = -x;
            my = -y;
        }
    }
    // No diagonal separates the others when the points lie on one line or the outline crosses
    // itself, as in (0,0), (100,100), (100,0), (0,100). Such a shape is refused unless the zone is
    // flagged multiview.
    if (split < 0) {
        if (!zone->multiview) return QV_BAD_PARAMETER;
        // Degenerate multiview points: split at the half's first point.
        qv_log_at(QV_LOG_WARNING, __FILE__, __LINE__, "qv_zone_midsplit_precomp: offset is negative");
        split = 0;
        mx = q[0].y - q[2].y;
        my = q[2].x - q[0].x;
    }
    *midOffset = start + split;
    *midNx = static_cast<int>(mx);
    *midNy = static_cast<int>(my);
    // Edges are numbered from the split point, not from point 0. Edges 0 and 1 belong to the
    // triangle before the diagonal and 2 and 3 to the one behind it; each normal is turned toward
    // the third corner of its own triangle, which keeps concave shapes right.
    static constexpr int kToward[4] = {2, 0, 0, 2};
    for (int j = 0; j < 4; ++j) {
        edge_normal(q[(split + j) % 4], q[(split + j + 1) % 4], q[(split + kToward[j]) % 4], &nx[j], &ny[j]);
    }
    return QV_OK;
}

QV_Status qv_zone_rect_precomp(QV_Zone *zone) {
    return qv_zone_midsplit_precomp(0, zone, &zone->midOffset, &zone->midNx, &zone->midNy, zone->nx, zone->ny);
}

// Needs the rectangle step first, for the split and edge normals that the inside test reads.
QV_Status qv_zone_dir_precomp(QV_Zone *zone) {
    QV_Status status = qv_zone_rect_precomp(zone);
    if (status != QV_OK) return status;
    const int *x = zone->xs, *y = zone->ys;
    // The direction runs from the middle of side P3-P0 to the middle of side P1-P2. For the square
    // (0,0), (100,0), (100,100), (0,100) it is (100,0).
    zone->dirX = mid(x[1], x[2]) - mid(x[3], x[0]);
    zone->dirY = mid(y[1], y[2]) - mid(y[3], y[0]);
    zone->baseX = mid(x[0], x[1]);
    zone->baseY = mid(y[0], y[1]);
    // The middle line joins the centres of P0-P1 and P2-P3; in the same square it runs from (50,0)
    // to (50,100).
    const Point base{zone->baseX, zone->baseY};
    const Point far{mid(x[2], x[3]), mid(y[2], y[3])};
    // Normal of the middle line base->far, oriented toward P[1].
    edge_normal(base, far, at(zone, 1), &zone->baseNx, &zone->baseNy);
    // Distances from the base are multiples of this length, so it is kept for turning them into
    // pixels.
    zone->baseNormalLength = length_of(zone->baseNx, zone->baseNy);
    return QV_OK;
}

// Six points make two quadrilaterals that share side P2-P3: points 0 to 3 and points 2 to 5.
QV_Status qv_zone_uturn_precomp(QV_Zone *zone) {
    QV_Status status = qv_zone_dir_precomp(zone);
    if (status != QV_OK) return status;
    // Starting at 2 makes midOffset2 an index from 2 to 5 into the zone's own points, which
    // quad_inside checks.
    status = qv_zone_midsplit_precomp(2, zone, &zone->midOffset2, &zone->midNx2, &zone->midNy2, zone->nx2, zone->ny2);
    if (status != QV_OK) return status;
    const int *x = zone->xs, *y = zone->ys;
    // The same rule as for the first half, shifted by two points: from the middle of P2-P5 to the
    // middle of P3-P4.
    zone->dirX2 = mid(x[3], x[4]) - mid(x[2], x[5]);
    zone->dirY2 = mid(y[3], y[4]) - mid(y[2], y[5]);
    return QV_OK;
}

// Each edge normal is turned toward the opposite corner, so a point inside the triangle has a
// positive product with all three. P0-P1 doubles as the base line, with P2 on its positive side.
QV_Status qv_zone_line_precomp(QV_Zone *zone) {
    const Point p0 = at(zone, 0), p1 = at(zone, 1), p2 = at(zone, 2);
    edge_normal(p0, p1, p2, &zone->nx[0], &zone->ny[0]);
    edge_normal(p1, p2, p0, &zone->nx[1], &zone->ny[1]);
    edge_normal(p2, p0, p1, &zone->nx[2], &zone->ny[2]);
    zone->baseX = zone->xs[0];
    zone->baseY = zone->ys[0];
    zone->baseNx = zone->nx[0];
    zone->baseNy = zone->ny[0];
    zone->midOffset = 0;
    return QV_OK;
}

// The walk over the polyline segments: i with its neighbour j, in the
// direction that puts the marker point on the normals' side.
struct Walk {
    int first, last, step;
};

Walk walk_of(const QV_Zone *zone) {
    // The polyline is points 1 to n-1; point 0 is not on it. A segment is named by the point the
    // walk leaves from, so the same piece between points 1 and 2 is segment 1 forward and segment
    // 2 in reverse.
    const int n = zone->numPoints;
    if (zone->orientation == 1) return {n - 1, 1, -1};  // i from n-1 down to 2
    return {1, n - 1, 1};                               // i from 1 up to n-2
}

QV_Status qv_zone_multi_segment_precomp(QV_Zone *zone) {
    const int n = zone->numPoints;
    const int *x = zone->xs, *y = zone->ys;
    // The side is judged at one middle segment: 1-2 for three points, 2-3 for five. The index m +
    // 1 stays in range from three points up.
    const int m = n / 2;
    // Equals the product of the segment's forward normal with the vector from point m to the
    // marker, so a negative value means the marker is on the wrong side and the walk must be
    // reversed. With marker (50,50) and points (0,0), (100,0) it is -5000, which sets orientation
    // 1.
    const int64_t cross = (static_cast<int64_t>(y[m + 1]) - y[m]) * (static_cast<int64_t>(x[0]) - x[m]) -
                          (static_cast<int64_t>(x[m + 1]) - x[m]) * (static_cast<int64_t>(y[0]) - y[m]);
    zone->orientation = cross < 0 ? 1 : 0;
    // Entries outside the walk are 0, whatever an earlier orientation left there.
    std::memset(zone->segNx, 0, sizeof(int) * static_cast<size_t>(n));
    std::memset(zone->segNy, 0, sizeof(int) * static_cast<size_t>(n));
    std::memset(zone->segLength, 0, sizeof(int) * static_cast<size_t>(n));
    const Walk walk = walk_of(zone);
    for (int i = walk.first; i != walk.last; i += walk.step) {
        const int j = i + walk.step;
        const int64_t dy = static_cast<int64_t>(y[j]) - y[i];
        const int64_t dx = static_cast<int64_t>(x[i]) - x[j];
        const int len = length_of(dx, dy);
        // Two coinciding neighbours have length 0 and would divide by zero; their entries stay
        // cleared.
        if (len > 0) {
            // Unit normal in 1/256 steps, which segment_distance shifts back out. Walking from
            // (100,0) to (0,0) gives (0,256), so the marker (50,50) measures 50.
            zone->segNx[i] = static_cast<int>((dy * 256) / len);
            zone->segNy[i] = static_cast<int>((dx * 256) / len);
            zone->segLength[i] = len;
        }
    }
    return QV_OK;
}

// The box is inclusive: right and bottom are the largest coordinates, not one past them. A zone
// without points gets -1 on all sides.
QV_Status qv_zone_compute_bbox(QV_Zone *zone) {
    if (zone == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (zone->numPoints <= 0 || zone->xs == nullptr || zone->ys == nullptr) {
        zone->bbox = {-1, -1, -1, -1};
        return QV_OK;
    }
    QV_BoundingBox box{zone->xs[0], zone->xs[0], zone->ys[0], zone->ys[0]};
    for (int i = 1; i < zone->numPoints; ++i) {
        if (zone->xs[i] < box.left) box.left = zone->xs[i];
        if (zone->xs[i] > box.right) box.right = zone->xs[i];
        if (zone->ys[i] < box.top) box.top = zone->ys[i];
        if (zone->ys[i] > box.bottom) box.bottom = zone->ys[i];
    }
    zone->bbox = box;
    return QV_OK;
}

// Recomputes the geometry of a zone of a known kind with enough points.
QV_Status precompute(QV_Zone *zone, Kind kind) {
    switch (kind) {
    case Kind::Rectangle: return qv_zone_rect_precomp(zone);
    case Kind::Directional: return qv_zone_dir_precomp(zone);
    case Kind::UTurn: return qv_zone_uturn_precomp(zone);
    case Kind::Line: return qv_zone_line_precomp(zone);
    case Kind::MultiSegment: return qv_zone_multi_segment_precomp(zone);
    case Kind::None: break;
    }
    return QV_BAD_PARAMETER;
}

// The four-point test of one half: first (points 0-3) or second (points 2-5).
int quad_inside(const QV_Zone *zone, int64_t x, int64_t y, bool first) {
    const int start = first ? 0 : 2;
    const int offset = first ? zone->midOffset : zone->midOffset2;
    const int *nx = first ? zone->nx : zone->nx2;
    const int *ny = first ? zone->ny : zone->ny2;
    // Also catches a second half that was never computed, since a cleared midOffset2 is 0 and the
    // half begins at 2.
    if (offset < start || offset > start + 3) {
        QV_ERROR_AT("qv_zone_point_inside: invalid midOffset");
        return 0;
    }
    const Point m = at(zone, offset);
    const int64_t side = dot(x - m.x, y - m.y, first ? zone->midNx : zone->midNx2, first ? zone->midNy : zone->midNy2);
    // The diagonal's normal points to the triangle of edges 0 and 1. A point exactly on the
    // diagonal goes to the other triangle, so it is tested once and no gap opens along the split.
    const int from = side < 1 ? 2 : 0;
    for (int j = from; j < from + 2; ++j) {
        // The start point of edge j, wrapping within the half: start 2, offset 3 and j = 3 give (1
        // + 3) % 4 = 0, that is point 2.
        const Point v = at(zone, start + (offset - start + j) % 4);
        // Less than 1 means on the edge or beyond it, so points on the outline are outside. In the
        // square (0,0), (100,0), (100,100), (0,100), point (50,50) scores 5000 on both edges and
        // is inside, while (0,50) scores 0 on the left edge and is not.
        if (dot(x - v.x, y - v.y, nx[j], ny[j]) < 1) return 0;
    }
    return 1;
}

// Rounded signed distance, in pixels, from the line of segment s.
int64_t segment_distance(const QV_Zone *zone, int64_t x, int64_t y, int s) {
    // Adding 128, half of 256, before the shift rounds to the nearest pixel: a sum of 300 gives 1
    // and 400 gives 2.
    return ((x - zone->xs[s]) * zone->segNx[s] + 128 + (y - zone->ys[s]) * zone->segNy[s]) >> 8;
}

// Frees what a zone owns.
void free_owned(QV_Zone *zone) {
    // The pointers are left as they were, so the caller must overwrite them or free the zone
    // itself right after.
    qv_free(zone->name);
    qv_free(zone->xs);
    qv_free(zone->ys);
    qv_free(zone->segNx);
    qv_free(zone->segNy);
    qv_free(zone->segLength);
}

// Allocates n ints, copied from source when it is not null (else zeroed).
int *int_array(int n, const int *source) {
    // Null means either no memory or nothing to allocate, so a caller that treats null as a
    // failure must rule out n of 0 first, as qv_zone_copy does.
    if (n <= 0) return nullptr;
    const size_t bytes = sizeof(int) * static_cast<size_t>(n);
    int *array = static_cast<int *>(qv_calloc(bytes));
    if (array != nullptr && source != nullptr) std::memcpy(array, source, bytes);
    return array;
}

// A zone's point arrays and per-segment arrays of a given size.
struct Arrays {
    // Holds bare pointers and has no destructor: ownership is passed by hand, through install to a
    // zone or through release to the heap.
    int *xs = nullptr, *ys = nullptr, *segNx = nullptr, *segNy = nullptr, *segLength = nullptr;
    // On failure some arrays may already exist, so the caller has to call release even after a
    // false result.
    bool allocate(int n, bool segments) {
        xs = int_array(n, nullptr);
        ys = int_array(n, nullptr);
        if (segments) {
            segNx = int_array(n, nullptr);
            segNy = int_array(n, nullptr);
            segLength = int_array(n, nullptr);
        }
        return xs != nullptr && ys != nullptr && (!segments || (segNx != nullptr && segNy != nullptr && segLength != nullptr));
    }
    void release() {
        qv_free(xs);
        qv_free(ys);
        qv_free(segNx);
        qv_free(segNy);
        qv_free(segLength);
        *this = Arrays();
    }
    // Overwrites the zone's pointers without freeing them; resize_points takes them with of
    // beforehand.
    void install(QV_Zone *zone) const {
        zone->xs = xs;
        zone->ys = ys;
        zone->segNx = segNx;
        zone->segNy = segNy;
        zone->segLength = segLength;
    }
    static Arrays of(const QV_Zone *zone) {
        Arrays a;
        a.xs = zone->xs;
        a.ys = zone->ys;
        a.segNx = zone->segNx;
        a.segNy = zone->segNy;
        a.segLength = zone->segLength;
        return a;
    }
};

// The initialiser of every kind: a cleared zone with the points the kind takes.
QV_Status init_kind(QV_Zone **out, Kind kind, QV_ZoneType type, int id, const int *xs, const int *ys, int numPoints,
                    const char *who) {
    if (out == nullptr) {
        QV_ERROR_AT("%s: Null Destination", who);
        return QV_BAD_PARAMETER;
    }
    if (numPoints < points_of(kind)) {
        QV_ERROR_AT("%s: Not enough input points", who);
        return QV_BAD_PARAMETER;
    }
    // Points beyond the kind's number are ignored: a rectangle given six points keeps the first
    // four.
    const int taken = kind == Kind::MultiSegment ? numPoints : points_of(kind);
    QV_Zone *zone = static_cast<QV_Zone *>(qv_calloc(sizeof(QV_Zone)));
    if (zone == nullptr) return QV_OUT_OF_MEMORY;
    Arrays arrays;
    // Other kinds leave the per-segment arrays null.
    if (!arrays.allocate(taken, kind == Kind::MultiSegment)) {
        arrays.release();
        qv_free(zone);
        return QV_OUT_OF_MEMORY;
    }
    std::memcpy(arrays.xs, xs, sizeof(int) * static_cast<size_t>(taken));
    std::memcpy(arrays.ys, ys, sizeof(int) * static_cast<size_t>(taken));
    arrays.install(zone);
    // Only type, id and points are filled in; the geometry is still zero until qv_zone_init
    // computes it.
    zone->type = type;
    zone->id = id;
    zone->numPoints = taken;
    *out = zone;
    return QV_OK;
}

QV_Status qv_zone_rect_init(QV_Zone **out, QV_ZoneType type, int id, const int *xs, const int *ys, int n) {
    return init_kind(out, Kind::Rectangle, type, id, xs, ys, n, "qv_zone_rect_init");
}

// Checks the type's attribute before the kind's own initialiser runs.
QV_Status checked_init(QV_Zone **out, Kind kind, int attributes, QV_ZoneType type, int id, const int *xs,
                       const int *ys, int n, const char *who) {
    if (out == nullptr) {
        QV_ERROR_AT("%s: Null Destination", who);
        return QV_BAD_PARAMETER;
    }
    // One matching attribute out of the mask is enough.
    if ((qv_zone_type_get_attributes(type) & attributes) == 0) {
        QV_ERROR_AT("%s: Incorrect zone type", who);
        return QV_BAD_PARAMETER;
    }
    // A directional zone is stored just like a rectangle. The count is tested here first so that
    // the log names the directional initialiser.
    if (kind == Kind::Directional) {
        if (n < 4) {
            QV_ERROR_AT("%s: Not enough input points", who);
            return QV_BAD_PARAMETER;
        }
        return qv_zone_rect_init(out, type, id, xs, ys, n);
    }
    return init_kind(out, kind, type, id, xs, ys, n, who);
}

QV_Status init_by_kind(QV_Zone **out, Kind kind, QV_ZoneType type, int id, const int *xs, const int *ys, int n) {
    switch (kind) {
    case Kind::Rectangle: return qv_zone_rect_init(out, type, id, xs, ys, n);
    case Kind::Directional:
        return checked_init(out, kind, QV_ZONE_ATTR_DIRECTION | QV_ZONE_ATTR_BIDIRECTION | QV_ZONE_ATTR_STERILE, type,
                            id, xs, ys, n, "qv_zone_dir_init");
    case Kind::UTurn: return init_kind(out, kind, type, id, xs, ys, n, "qv_zone_uturn_init");
    case Kind::Line: return checked_init(out, kind, QV_ZONE_ATTR_LINE, type, id, xs, ys, n, "qv_zone_line_init");
    case Kind::MultiSegment:
        return checked_init(out, kind, QV_ZONE_ATTR_MULTI_SEGMENT, type, id, xs, ys, n, "qv_zone_multi_segment_init");
    case Kind::None: break;
    }
    return QV_BAD_PARAMETER;
}

// Refuses a point change that would leave the kind's point count.
bool count_change_allowed(const QV_Zone *zone, int delta, const char *who) {
    const Kind kind = kind_of(zone->type);
    // Kinds other than multi-segment refuse any added or removed point, since their precomputation
    // addresses points by fixed positions.
    if (kind != Kind::MultiSegment) {
        QV_ERROR_AT("%s: zone type %d has a fixed number of points", who, zone->type);
        return false;
    }
    // A delete at three points would leave two, the marker and a single polyline point, and is
    // refused.
    if (zone->numPoints + delta < points_of(kind)) {
        QV_ERROR_AT("%s: a multi-segment zone keeps at least %d points", who, points_of(kind));
        return false;
    }
    return true;
}

// Replaces the zone's arrays with ones of newCount points made by fill, then
// recomputes; on failure the zone keeps its old arrays.
template <typename Fill>
QV_Status resize_points(QV_Zone *zone, int newCount, Fill fill) {
    Arrays fresh;
    if (!fresh.allocate(newCount, zone->segNx != nullptr || kind_of(zone->type) == Kind::MultiSegment)) {
        fresh.release();
        return QV_OUT_OF_MEMORY;
    }
    // fill reads the zone's current arrays, so it has to run before the fresh ones are installed.
    fill(fresh.xs, fresh.ys);
    // A shallow copy is enough for the undo: the old arrays are not written to, so restoring the
    // struct brings back the pointers, count and geometry together.
    const QV_Zone saved = *zone;
    Arrays old = Arrays::of(zone);
    fresh.install(zone);
    zone->numPoints = newCount;
    QV_Status status = qv_zone_update_geometry(zone);
    if (status != QV_OK) {
        *zone = saved;
        fresh.release();
        return status;
    }
    // The old arrays are freed only now, when nothing can fail any more.
    old.release();
    return QV_OK;
}

}  // namespace

// ---- Life cycle ----

QV_Status qv_bounding_box_init(QV_BoundingBox *box) {
    if (box == nullptr) {
        QV_ERROR_AT("qv_bounding_box_init: bad parameter");
        return QV_BAD_PARAMETER;
    }
    *box = {-1, -1, -1, -1};
    return QV_OK;
}

// Validates, builds the zone in a local pointer and hands it over only when its geometry could be
// computed, so out is untouched on a failure.
QV_Status qv_zone_init(QV_Zone **out, QV_ZoneType type, int id, const int *xs, const int *ys, int numPoints) {
    if (out == nullptr) {
        QV_ERROR_AT("qv_zone_init: Null Destination");
        return QV_BAD_PARAMETER;
    }
    if (xs == nullptr || ys == nullptr) {
        QV_ERROR_AT("qv_zone_init: Null point array");
        return QV_BAD_PARAMETER;
    }
    // Drawn before the type is checked, so a refused zone with a negative id still uses up a
    // number.
    if (id < 0) id = g_nextZoneId.fetch_add(1);
    const Kind kind = kind_of(type);
    if (kind == Kind::None) {
        QV_ERROR_AT("Invalid zone type %d", type);
        return QV_BAD_PARAMETER;
    }
    const int taken = kind == Kind::MultiSegment ? numPoints : points_of(kind);
    // Only the points that will be kept are checked. With too few points the test is skipped,
    // because reading taken entries would pass the end of the arrays; the initialiser then reports
    // the count.
    if (numPoints >= points_of(kind) && !points_ok(xs, ys, taken)) {
        QV_ERROR_AT("qv_zone_init: point out of range");
        return QV_BAD_PARAMETER;
    }
    QV_Zone *zone = nullptr;
    QV_Status status = init_by_kind(&zone, kind, type, id, xs, ys, numPoints);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    zone->name = nullptr;
    qv_zone_map_link_clear(&zone->mapLink);
    status = qv_zone_update_geometry(zone);
    // A new zone has multiview 0, so a four-point shape that cannot be split is refused here.
    if (status != QV_OK) {
        qv_zone_finish(&zone);
        QV_STACK_TRACE();
        return status;
    }
    *out = zone;
    return QV_OK;
}

// Gives a zone of type 0 without points or name, the empty state that point reads and edits turn
// away.
QV_Status qv_zone_init_null(QV_Zone **out) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_zone_init_null");
        return QV_BAD_PARAMETER;
    }
    QV_Zone *zone = static_cast<QV_Zone *>(qv_calloc(sizeof(QV_Zone)));
    if (zone == nullptr) return QV_OUT_OF_MEMORY;
    *out = zone;
    return QV_OK;
}

// Frees nothing, so it suits a record that owns nothing yet or whose pointers are held elsewhere.
QV_Status qv_zone_set_null(QV_Zone *zone) {
    if (zone == nullptr) {
        QV_NULL_PARAMETER("qv_zone_set_null");
        return QV_BAD_PARAMETER;
    }
    std::memset(zone, 0, sizeof(*zone));
    return QV_OK;
}

// dst must already be a valid or cleared zone, because its name and arrays are freed.
QV_Status qv_zone_copy(QV_Zone *dst, const QV_Zone *src) {
    if (dst == nullptr) {
        QV_ERROR_AT("qv_zone_copy: Null Destination");
        return QV_BAD_PARAMETER;
    }
    if (src == nullptr) {
        QV_ERROR_AT("qv_zone_copy: Null Source");
        return QV_BAD_PARAMETER;
    }
    if (dst == src) return QV_OK;
    // The copies are made first, so a failure leaves dst cleared and sharing nothing.
    const int n = src->numPoints;
    const int *theirs[5] = {src->xs, src->ys, src->segNx, src->segNy, src->segLength};
    int *ours[5] = {};
    char *name = nullptr;
    bool failed = src->name != nullptr && (name = qv_strdup(src->name)) == nullptr;
    // The loop stops at the first failed copy; entries not reached stay null, so the cleanup can
    // pass over all five.
    for (int i = 0; i < 5 && !failed; ++i)
        if (theirs[i] != nullptr && n > 0) failed = (ours[i] = int_array(n, theirs[i])) == nullptr;
    free_owned(dst);
    if (failed) {
        qv_free(name);
        for (int *array : ours) qv_free(array);
        std::memset(dst, 0, sizeof(*dst));
        return QV_OUT_OF_MEMORY;
    }
    *dst = *src;
    // The struct assignment has just put the source's pointers into dst; each must be replaced, or
    // both zones would free the same memory.
    dst->name = name;
    dst->xs = ours[0];
    dst->ys = ours[1];
    dst->segNx = ours[2];
    dst->segNy = ours[3];
    dst->segLength = ours[4];
    return QV_OK;
}

// A null source gives an empty zone and not an error.
QV_Status qv_zone_clone(const QV_Zone *src, QV_Zone **out) {
    if (out == nullptr) {
        QV_ERROR_AT("qv_zone_clone: Null Destination");
        return QV_BAD_PARAMETER;
    }
    QV_Zone *zone = nullptr;
    QV_Status status = qv_zone_init_null(&zone);
    if (status != QV_OK) return status;
    if (src != nullptr && src->type != 0) {
        // A deep copy whose geometry is computed anew; flags and map link come along.
        status = qv_zone_copy(zone, src);
        if (status == QV_OK) status = qv_zone_update_geometry(zone);
    } else if (src != nullptr) {
        // A source of type 0 has no geometry to compute, so only its id, map link and name are
        // carried over.
        zone->id = src->id;
        zone->mapLink = src->mapLink;
        if (src->name != nullptr && (zone->name = qv_strdup(src->name)) == nullptr) status = QV_OUT_OF_MEMORY;
    }
    if (status != QV_OK) {
        qv_zone_finish(&zone);
        QV_STACK_TRACE();
        return status;
    }
    *out = zone;
    return QV_OK;
}

// Clearing the caller's pointer makes a second call return QV_BAD_PARAMETER without freeing twice.
QV_Status qv_zone_finish(QV_Zone **zone) {
    if (zone == nullptr || *zone == nullptr) return QV_BAD_PARAMETER;
    free_owned(*zone);
    qv_free(*zone);
    *zone = nullptr;
    return QV_OK;
}

// ---- Accessors ----

int qv_zone_get_id(const QV_Zone *zone) {
    return zone != nullptr ? zone->id : 0;
}

QV_ZoneType qv_zone_get_type(const QV_Zone *zone) {
    return zone != nullptr ? zone->type : 0;
}

// The text belongs to the zone and ends with the next rename, copy into the zone or
// qv_zone_finish.
const char *qv_zone_get_name(const QV_Zone *zone) {
    return zone != nullptr ? zone->name : nullptr;
}

QV_Status qv_zone_set_name(QV_Zone *zone, const char *name) {
    if (zone == nullptr) {
        QV_ERROR_AT("qv_zone_set_name: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (name == nullptr) {
        QV_ERROR_AT("qv_zone_set_name: NULL name");
        return QV_BAD_PARAMETER;
    }
    // Copied before the old name is freed, so a failure keeps the old name and passing the zone's
    // own name works.
    char *copy = qv_strdup(name);
    if (copy == nullptr) return QV_OUT_OF_MEMORY;
    qv_free(zone->name);
    zone->name = copy;
    return QV_OK;
}

int qv_zone_get_num_points(const QV_Zone *zone) {
    if (zone == nullptr) {
        QV_NULL_PARAMETER("qv_zone_get_num_points");
        return 0;
    }
    return zone->numPoints;
}

// Fails without a log entry and leaves x and y unwritten.
QV_Status qv_zone_get_point(const QV_Zone *zone, int index, int *x, int *y) {
    if (zone == nullptr || zone->type == 0 || x == nullptr || y == nullptr || index < 0 || index >= zone->numPoints)
        return QV_BAD_PARAMETER;
    *x = zone->xs[index];
    *y = zone->ys[index];
    return QV_OK;
}

QV_Status qv_zone_get_bbox(QV_BoundingBox *box, const QV_Zone *zone) {
    if (box == nullptr || zone == nullptr) {
        QV_ERROR_AT("qv_zone_get_bbox: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    *box = zone->bbox;
    return QV_OK;
}

// The pointer goes into the zone itself: it shows later updates and ends with the zone.
QV_Status qv_zone_get_bbox_ptr(const QV_BoundingBox **box, const QV_Zone *zone) {
    if (box == nullptr || zone == nullptr) {
        QV_ERROR_AT("qv_zone_get_bbox_ptr: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    *box = &zone->bbox;
    return QV_OK;
}

QV_Status qv_zone_set_is_ground(QV_Zone *zone, int flag) {
    if (zone == nullptr) return QV_BAD_PARAMETER;
    // The type is asked only when setting the flag; clearing it is allowed for any type.
    if (flag != 0 && qv_zone_type_allow_ground(zone->type) == 0) return QV_BAD_PARAMETER;
    zone->isGround = flag;
    return QV_OK;
}

int qv_zone_get_is_ground(const QV_Zone *zone) {
    return zone != nullptr ? zone->isGround : 0;
}

QV_Status qv_zone_set_multiview_flag(QV_Zone *zone, int flag) {
    if (zone == nullptr) {
        QV_ERROR_AT("NULL pZone in qv_zone_set_multiview_flag");
        return QV_BAD_PARAMETER;
    }
    // Nothing is recomputed here. The flag takes effect at the next geometry update, where it lets
    // a four-point shape without a usable diagonal pass.
    zone->multiview = flag;
    return QV_OK;
}

QV_Status qv_zone_get_map_link(const QV_Zone *zone, QV_ZoneMapLink *link) {
    if (zone == nullptr || link == nullptr) {
        QV_NULL_PARAMETER("qv_zone_get_map_link");
        return QV_BAD_PARAMETER;
    }
    *link = zone->mapLink;
    return QV_OK;
}

QV_Status qv_zone_set_map_link(QV_Zone *zone, const QV_ZoneMapLink *link) {
    if (zone == nullptr || link == nullptr) {
        QV_NULL_PARAMETER("qv_zone_set_map_link");
        return QV_BAD_PARAMETER;
    }
    zone->mapLink = *link;
    // The count is held within the array so that loops over the points, like the one in
    // qv_zone_compare, stay inside it.
    if (zone->mapLink.count < 0) zone->mapLink.count = 0;
    if (zone->mapLink.count > QV_ZONE_MAP_POINTS) zone->mapLink.count = QV_ZONE_MAP_POINTS;
    // Terminates a name that filled the whole field, for readers that expect a C string.
    zone->mapLink.name[QV_ZONE_MAP_NAME_SIZE - 1] = '\0';
    return QV_OK;
}

QV_Status qv_zone_map_link_clear(QV_ZoneMapLink *link) {
    if (link == nullptr) {
        QV_NULL_PARAMETER("qv_zone_map_link_clear");
        return QV_BAD_PARAMETER;
    }
    std::memset(link, 0, sizeof(*link));
    return QV_OK;
}

// Says equal (0) or different (1) and gives no order. Normals and box are left out of the
// comparison; the points, type and multiview flag they are computed from are in it.
int qv_zone_compare(const QV_Zone *a, const QV_Zone *b) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    if (a == b) return 0;
    auto same_text = [](const char *x, const char *y) {
        return (x == nullptr || y == nullptr) ? x == y : std::strcmp(x, y) == 0;
    };
    auto same_ints = [](const int *x, const int *y, int n) {
        return n <= 0 || (x != nullptr && y != nullptr && std::memcmp(x, y, sizeof(int) * static_cast<size_t>(n)) == 0) ||
               (x == nullptr && y == nullptr);
    };
    if (a->type != b->type || a->id != b->id || a->isGround != b->isGround || a->multiview != b->multiview ||
        a->numPoints != b->numPoints || !same_text(a->name, b->name) || !same_ints(a->xs, b->xs, a->numPoints) ||
        !same_ints(a->ys, b->ys, a->numPoints))
        return 1;
    const QV_ZoneMapLink &la = a->mapLink, &lb = b->mapLink;
    if (la.count != lb.count || std::strncmp(la.name, lb.name, QV_ZONE_MAP_NAME_SIZE) != 0) return 1;
    for (int i = 0; i < la.count && i < QV_ZONE_MAP_POINTS; ++i)
        if (la.points[i].x != lb.points[i].x || la.points[i].y != lb.points[i].y) return 1;
    return 0;
}

// ---- Point edits ----

int qv_zone_multi_segment_check_point(const int *xs, const int *ys, int n, int k) {
    // Point 0 is the marker and not part of the polyline, so any place for it is accepted. The
    // result is 1 for acceptable and 0 for refused.
    if (k <= 0 || k >= n) return 1;
    auto p = [&](int i) { return Point{xs[i], ys[i]}; };
    // Refused when the angle at b between b->a and b->c is under about 10 degrees.
    auto too_sharp = [](Point a, Point b, Point c) {
        const int64_t ax = a.x - b.x, ay = a.y - b.y, cx = c.x - b.x, cy = c.y - b.y;
        // 0.985 is about the cosine of 10 degrees. With arms (100,0) and (100,10) the limit is
        // 9850 and the product 10000, so the bend is refused; with (100,50) the limit is above
        // 10900 and it passes.
        const int64_t limit = static_cast<int64_t>(length_of(ax, ay)) * length_of(cx, cy) * 985 / 1000;
        return dot(ax, ay, cx, cy) > limit;
    };
    // Side of point r against the line p->q: -1, 0 or 1.
    auto side = [](Point p0, Point q0, Point r) {
        const int64_t cross = (q0.x - p0.x) * (r.y - p0.y) - (q0.y - p0.y) * (r.x - p0.x);
        return (cross > 0) - (cross < 0);
    };
    // Segment s0-s1 properly crosses t0-t1: each strictly splits the other's ends.
    auto crosses = [&](Point s0, Point s1, Point t0, Point t1) {
        // Both products must be negative, so segments that only touch or lie on one line do not
        // count as crossing.
        return side(t0, t1, s0) * side(t0, t1, s1) < 0 && side(s0, s1, t0) * side(s0, s1, t1) < 0;
    };
    auto crosses_any = [&](int a, int b, int from, int to) {
        for (int i = from; i <= to; ++i)
            if (crosses(p(a), p(b), p(i), p(i + 1))) return true;
        return false;
    };
    // The segment arriving at k exists only from point 2 on, since point 1 begins the polyline.
    if (k > 1) {
        if (k < n - 1 && too_sharp(p(k + 1), p(k), p(k - 1))) return 0;
        if (k > 2 && too_sharp(p(k - 2), p(k - 1), p(k))) return 0;
        // Neighbouring segments are left out because they share an end with this one. With n = 7
        // and k = 4, segment 3-4 is tested against 1-2 and 5-6.
        if (crosses_any(k - 1, k, 1, k - 3) || crosses_any(k - 1, k, k + 1, n - 2)) return 0;
    }
    // The same tests for the segment leaving k, which the last point does not have. Here the bend
    // at k + 1 is checked as well, as moving k changes it.
    if (k < n - 1) {
        if (k > 1 && too_sharp(p(k - 1), p(k), p(k + 1))) return 0;
        if (k < n - 2 && too_sharp(p(k), p(k + 1), p(k + 2))) return 0;
        if (crosses_any(k, k + 1, 1, k - 2) || crosses_any(k, k + 1, k + 2, n - 2)) return 0;
    }
    return 1;
}

QV_Status qv_zone_set_point(QV_Zone *zone, int index, int x, int y, int validate) {
    if (zone == nullptr || zone->type == 0) {
        QV_ERROR_AT("qv_zone_set_point: bad pZone param");
        return QV_BAD_PARAMETER;
    }
    if (index < 0 || index >= zone->numPoints) {
        QV_ERROR_AT("qv_zone_set_point: bad idx");
        return QV_BAD_PARAMETER;
    }
    if (!coordinate_ok(x) || !coordinate_ok(y)) {
        QV_ERROR_AT("qv_zone_set_point: point out of range");
        return QV_BAD_PARAMETER;
    }
    // Saves the struct but not what the arrays hold, so the two old coordinates are kept
    // separately for the undo.
    const QV_Zone saved = *zone;
    const int oldX = zone->xs[index], oldY = zone->ys[index];
    zone->xs[index] = x;
    zone->ys[index] = y;
    const bool multi = kind_of(zone->type) == Kind::MultiSegment;
    // Only multi-segment zones have a shape check; for other kinds validate makes no difference.
    // The geometry has not been touched yet, so putting the point back is a full undo.
    if (validate && multi && !qv_zone_multi_segment_check_point(zone->xs, zone->ys, zone->numPoints, index)) {
        zone->xs[index] = oldX;
        zone->ys[index] = oldY;
        return QV_BAD_PARAMETER;
    }
    QV_Status status = qv_zone_update_geometry(zone);
    if (status != QV_OK) {
        *zone = saved;
        zone->xs[index] = oldX;
        zone->ys[index] = oldY;
        // The per-segment arrays are a function of the points: recompute them.
        if (multi && zone->segNx != nullptr) qv_zone_update_geometry(zone);
        return status;
    }
    return QV_OK;
}

QV_Status qv_zone_add_point(QV_Zone *zone, int index, int x, int y, int after) {
    if (zone == nullptr || zone->type == 0) {
        QV_ERROR_AT("qv_zone_add_point: bad pZone param");
        return QV_BAD_PARAMETER;
    }
    if (index < 0 || index >= zone->numPoints) {
        QV_ERROR_AT("qv_zone_add_point: bad idx");
        return QV_BAD_PARAMETER;
    }
    if (!coordinate_ok(x) || !coordinate_ok(y)) {
        QV_ERROR_AT("qv_zone_add_point: point out of range");
        return QV_BAD_PARAMETER;
    }
    if (!count_change_allowed(zone, 1, "qv_zone_add_point")) return QV_BAD_PARAMETER;
    const int n = zone->numPoints;
    // With index 1, a non-zero after puts the new point at 2 and a zero one at 1. Inserting before
    // index 0 makes the new point the marker.
    const int at_index = after ? index + 1 : index;
    QV_Status status = resize_points(zone, n + 1, [&](int *xs, int *ys) {
        for (int i = 0, from = 0; i <= n; ++i) {
            if (i == at_index) {
                xs[i] = x;
                ys[i] = y;
            } else {
                // from moves on only when an old point is used: A, B, C with position 1 becomes A,
                // new, B, C.
                xs[i] = zone->xs[from];
                ys[i] = zone->ys[from++];
            }
        }
    });
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_zone_delete_point(QV_Zone *zone, int index) {
    if (zone == nullptr || zone->type == 0) {
        QV_ERROR_AT("qv_zone_delete_point: bad pZone param");
        return QV_BAD_PARAMETER;
    }
    if (index < 0 || index >= zone->numPoints) {
        QV_ERROR_AT("qv_zone_delete_point: bad idx");
        return QV_BAD_PARAMETER;
    }
    if (!count_change_allowed(zone, -1, "qv_zone_delete_point")) return QV_BAD_PARAMETER;
    const int n = zone->numPoints;
    QV_Status status = resize_points(zone, n - 1, [&](int *xs, int *ys) {
        // Deleting index 0 makes the former point 1 the marker, which can reverse the orientation.
        for (int i = 0, to = 0; i < n; ++i) {
            if (i == index) continue;
            xs[to] = zone->xs[i];
            ys[to++] = zone->ys[i];
        }
    });
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_zone_translate(QV_Zone *zone, int dx, int dy) {
    if (zone == nullptr || zone->type == 0 || zone->xs == nullptr || zone->ys == nullptr) {
        QV_ERROR_AT("qv_zone_translate: bad pZone param");
        return QV_BAD_PARAMETER;
    }
    // All points are checked before the first one moves, so a refusal leaves the zone untouched.
    // The 64-bit sums keep a large shift from overflowing before the test.
    for (int i = 0; i < zone->numPoints; ++i) {
        const int64_t x = static_cast<int64_t>(zone->xs[i]) + dx, y = static_cast<int64_t>(zone->ys[i]) + dy;
        if (x < -QV_ZONE_COORD_LIMIT || x > QV_ZONE_COORD_LIMIT || y < -QV_ZONE_COORD_LIMIT || y > QV_ZONE_COORD_LIMIT) {
            QV_ERROR_AT("qv_zone_translate: point out of range");
            return QV_BAD_PARAMETER;
        }
    }
    // The base point and the bounding box are absolute positions, so they have to be recomputed
    // even though the normals stay the same.
    for (int i = 0; i < zone->numPoints; ++i) {
        zone->xs[i] += dx;
        zone->ys[i] += dy;
    }
    // A moved zone keeps its shape, so its geometry holds as before.
    QV_Status status = qv_zone_update_geometry(zone);
    if (status != QV_OK) {
        for (int i = 0; i < zone->numPoints; ++i) {
            zone->xs[i] -= dx;
            zone->ys[i] -= dy;
        }
        qv_zone_update_geometry(zone);
        QV_STACK_TRACE();
    }
    return status;
}

// ---- Geometry ----

QV_Status qv_zone_update_geometry(QV_Zone *zone) {
    if (zone == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const Kind kind = kind_of(zone->type);
    if (kind == Kind::None) {
        QV_ERROR_AT("Invalid zone type %d", zone->type);
        return QV_BAD_PARAMETER;
    }
    QV_Status status = QV_OK;
    // The precomputations index the arrays without checks of their own, so the count and the
    // pointers are settled here.
    if (zone->numPoints < points_of(kind) || zone->xs == nullptr || zone->ys == nullptr ||
        (kind == Kind::MultiSegment && (zone->segNx == nullptr || zone->segNy == nullptr || zone->segLength == nullptr))) {
        QV_ERROR_AT("qv_zone_update_geometry: zone %d has too few points for type %d", zone->id, zone->type);
        status = QV_BAD_PARAMETER;
    } else {
        status = precompute(zone, kind);
    }
    // Runs even when the precomputation failed, so the box matches the current points in either
    // case.
    qv_zone_compute_bbox(zone);
    return status;
}

int qv_zone_point_inside(const QV_Zone *zone, int x, int y) {
    if (zone == nullptr) {
        QV_ERROR_AT("qv_zone_point_inside: Null Zone");
        return 0;
    }
    const Kind kind = kind_of(zone->type);
    // A zone with fewer points than its kind needs contains nothing, and this keeps the tests
    // below from indexing past its arrays.
    if (zone->numPoints < points_of(kind)) return 0;
    switch (kind) {
    case Kind::Rectangle:
    case Kind::Directional:
        return quad_inside(zone, x, y, true);
    case Kind::UTurn:
        return quad_inside(zone, x, y, true) || quad_inside(zone, x, y, false) ? 1 : 0;
    case Kind::Line:
        for (int j = 0; j < 3; ++j) {
            const Point v = at(zone, j);
            // Outside as soon as one edge has the point on it or behind it, as in quad_inside.
            if (dot(x - v.x, y - v.y, zone->nx[j], zone->ny[j]) < 1) return 0;
        }
        return 1;
    // A polyline encloses no area, so the answer is 0; qv_zone_get_distance_from_segment is the
    // query for this kind.
    case Kind::MultiSegment:
    case Kind::None: break;
    }
    return 0;
}

int qv_zone_point_uturn_inside(const QV_Zone *zone, int x, int y, int firstHalf) {
    if (zone == nullptr) {
        QV_ERROR_AT("qv_zone_point_uturn_inside: Null Zone");
        return 0;
    }
    if (qv_zone_type_is_uturn(zone->type) == 0 || zone->numPoints < 6) return 0;
    // A non-zero firstHalf tests points 0 to 3, zero tests points 2 to 5.
    return quad_inside(zone, x, y, firstHalf != 0);
}

int qv_zone_get_distance_from_base(const QV_Zone *zone, int x, int y) {
    if (zone == nullptr) {
        QV_ERROR_AT("qv_zone_get_distance_from_base: Null Zone");
        return 0;
    }
    if (qv_zone_type_is_directional(zone->type) == 0 && qv_zone_type_is_line(zone->type) == 0) return 0;
    // The result is pixels times the length of the base normal. In the directional square (0,0),
    // (100,0), (100,100), (0,100), point (80,20) gives 30 * 100 = 3000. It is positive toward P1
    // for that kind and toward P2 for a line zone.
    return clamp_int(dot(static_cast<int64_t>(x) - zone->baseX, static_cast<int64_t>(y) - zone->baseY, zone->baseNx,
                         zone->baseNy));
}

int qv_zone_get_distance_from_segment(const QV_Zone *zone, int x, int y, int *segment) {
    if (zone == nullptr) {
        QV_ERROR_AT("qv_zone_get_distance_from_segment: Null Zone");
        return 0;
    }
    if (segment == nullptr) {
        QV_ERROR_AT("qv_zone_get_distance_from_segment: pSegment NULL");
        return 0;
    }
    if (kind_of(zone->type) != Kind::MultiSegment || zone->numPoints < 3 || zone->segNx == nullptr) return 0;
    const int n = zone->numPoints;
    // A valid index on entry asks for that one segment, so set it to -1 to search. Of the indexes
    // 1 to n-1 one lies outside the walk; its normal is zero and its distance comes out as 0.
    if (*segment >= 1 && *segment < n) return clamp_int(segment_distance(zone, x, y, *segment));
    *segment = -1;
    // Also the search limit: if every segment is 9999 or more away, the result is 9999 and segment
    // stays -1.
    int64_t bestOn = 9999, bestOut = 9999, onDistance = 9999, outDistance = 9999;
    int outIndex = -1;
    const Walk walk = walk_of(zone);
    for (int i = walk.first; i != walk.last; i += walk.step) {
        const int j = i + walk.step;
        const Point pi = at(zone, i), pj = at(zone, j);
        // The distance along the segment times its length, so the foot of the perpendicular lies
        // on the segment from 1 up to the squared length. From (0,0) to (100,0), point (30,40)
        // gives 3000 out of 10000.
        const int64_t proj = dot(pj.x - pi.x, pj.y - pi.y, x - pi.x, y - pi.y);
        const int64_t length = zone->segLength[i];
        const int64_t dist = segment_distance(zone, x, y, i);
        const int64_t size = dist < 0 ? -dist : dist;
        if (proj >= 1 && proj <= length * length) {
            // On equal distances the segment met first in the walk is kept.
            if (size < bestOn) {
                bestOn = size;
                onDistance = dist;
                *segment = i;
            }
        } else if (size < bestOut) {
            // Segments the point lies beside are remembered apart, measured to their extended line
            // and not to their nearer end.
            bestOut = size;
            outDistance = dist;
            outIndex = i;
        }
    }
    // Used only when the point is level with no segment, so a segment alongside it at 20 pixels
    // wins over an extended line at 3.
    if (*segment < 0) {
        *segment = outIndex;
        return clamp_int(outDistance);
    }
    return clamp_int(onDistance);
}
