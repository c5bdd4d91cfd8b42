#pragma once
// Zones: the zone-type registry and the zone record with its geometry.
//
// A zone is a polygon or polyline in image pixels. Its kind follows the
// attributes of its type: a four-point zone (rectangle, or directional for
// direction, bi-direction and sterile types), a U-turn of two four-point
// halves (points 0-3 and 2-5), a line (points 0-1, point 2 marks its side) or
// a multi-segment line (point 0 marks the side, points 1..n-1 the polyline).
// Every point change recomputes the geometry; a change it refuses is undone.
// Zones take no lock: one thread uses a zone at a time.

#include "domain/ZoneType.h"
#include "runtime/QVTypes.h"

// Smallest x, largest x, smallest y, largest y; -1 when cleared.
struct QV_BoundingBox {
    int left;
    int right;
    int top;
    int bottom;
};

#define QV_ZONE_MAP_POINTS 6
#define QV_ZONE_MAP_NAME_SIZE 64

struct QV_ZoneMapPoint {
    int x;
    int y;
};

// Where a zone lies on a site map: up to six map points and the map picture's name.
struct QV_ZoneMapLink {
    int count;
    QV_ZoneMapPoint points[QV_ZONE_MAP_POINTS];
    char name[QV_ZONE_MAP_NAME_SIZE];  // always NUL-terminated
};

// Points lie within +-QV_ZONE_COORD_LIMIT pixels, so the geometry never overflows.
#define QV_ZONE_COORD_LIMIT (1 << 24)

struct _qv_Zone {
    QV_ZoneType type;
    int id;
    char *name;  // owned, may be null
    int isGround;
    int multiview;
    int *xs;  // owned, numPoints entries
    int *ys;
    int numPoints;
    // First quadrilateral: inward edge normals, split diagonal start and normal.
    int nx[4];
    int ny[4];
    int midOffset;
    int midNx;
    int midNy;
    // Second quadrilateral of a U-turn zone (points 2-5).
    int nx2[4];
    int ny2[4];
    int midOffset2;
    int midNx2;
    int midNy2;
    // Direction of travel, and of a U-turn's second half.
    int dirX;
    int dirY;
    int dirX2;
    int dirY2;
    // Base point, base normal and its length.
    int baseX;
    int baseY;
    int baseNx;
    int baseNy;
    int baseNormalLength;
    QV_BoundingBox bbox;
    QV_ZoneMapLink mapLink;
    // Multi-segment zones: per point, the segment normal (times 256) and length.
    int *segNx;
    int *segNy;
    int *segLength;
    int orientation;
};
typedef struct _qv_Zone QV_Zone;

QV_Status qv_bounding_box_init(QV_BoundingBox *box);

// Life cycle. A negative id takes the next value of a process-wide counter (from 1).
QV_Status qv_zone_init(QV_Zone **out, QV_ZoneType type, int id, const int *xs, const int *ys, int numPoints);
QV_Status qv_zone_init_null(QV_Zone **out);
QV_Status qv_zone_set_null(QV_Zone *zone);  // clears every field, frees nothing
QV_Status qv_zone_copy(QV_Zone *dst, const QV_Zone *src);
QV_Status qv_zone_clone(const QV_Zone *src, QV_Zone **out);
QV_Status qv_zone_finish(QV_Zone **zone);

// Accessors.
int qv_zone_get_id(const QV_Zone *zone);
QV_ZoneType qv_zone_get_type(const QV_Zone *zone);
const char *qv_zone_get_name(const QV_Zone *zone);
QV_Status qv_zone_set_name(QV_Zone *zone, const char *name);
int qv_zone_get_num_points(const QV_Zone *zone);
QV_Status qv_zone_get_point(const QV_Zone *zone, int index, int *x, int *y);
QV_Status qv_zone_get_bbox(QV_BoundingBox *box, const QV_Zone *zone);
QV_Status qv_zone_get_bbox_ptr(const QV_BoundingBox **box, const QV_Zone *zone);
QV_Status qv_zone_set_is_ground(QV_Zone *zone, int flag);
int qv_zone_get_is_ground(const QV_Zone *zone);
QV_Status qv_zone_set_multiview_flag(QV_Zone *zone, int flag);
QV_Status qv_zone_get_map_link(const QV_Zone *zone, QV_ZoneMapLink *link);
QV_Status qv_zone_set_map_link(QV_Zone *zone, const QV_ZoneMapLink *link);
QV_Status qv_zone_map_link_clear(QV_ZoneMapLink *link);
// 0 when the two zones hold the same type, id, name, flags, points and map link; 1 otherwise.
int qv_zone_compare(const QV_Zone *a, const QV_Zone *b);

// Point edits. validate checks a moved polyline point (no bend under about
// 10 degrees, no crossing); only multi-segment zones take or lose points.
QV_Status qv_zone_set_point(QV_Zone *zone, int index, int x, int y, int validate);
QV_Status qv_zone_add_point(QV_Zone *zone, int index, int x, int y, int after);
QV_Status qv_zone_delete_point(QV_Zone *zone, int index);
// Moves every point by (dx, dy) in one step (the geometry is recomputed once); refused, with the zone
// unchanged, when a point would leave +-QV_ZONE_COORD_LIMIT.
QV_Status qv_zone_translate(QV_Zone *zone, int dx, int dy);

// Geometry.
QV_Status qv_zone_update_geometry(QV_Zone *zone);
// 1 when the point lies strictly inside (four-point, U-turn and line zones).
int qv_zone_point_inside(const QV_Zone *zone, int x, int y);
int qv_zone_point_uturn_inside(const QV_Zone *zone, int x, int y, int firstHalf);
// Signed distance from the base line, not divided by the normal's length
// (directional and line zones; 0 for others).
int qv_zone_get_distance_from_base(const QV_Zone *zone, int x, int y);
// Signed distance in pixels from a polyline segment; *segment in 1..n-1 picks
// it, otherwise the nearest is searched and stored (-1 and 9999 when none).
int qv_zone_get_distance_from_segment(const QV_Zone *zone, int x, int y, int *segment);
