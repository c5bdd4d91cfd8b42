// Zone geometry: building every kind, splits and normals, inside and distance
// tests, point edits with their refusals and undo, copies and the map link.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "domain/DomainInternal.h"
#include "domain/ZoneBase.h"

namespace {

struct Pt {
    int x, y;
};

// Owns a zone built from points; null when the build failed.
class Zone {
public:
    // Splits the points into the two parallel coordinate arrays that qv_zone_init takes. The
    // status is kept instead of asserted so that tests can build zones that must fail. The default
    // id is not negative and is therefore stored as given.
    Zone(QV_ZoneType type, std::vector<Pt> points, int id = 7) {
        std::vector<int> xs, ys;
        for (const Pt &p : points) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        status = qv_zone_init(&zone, type, id, xs.data(), ys.data(), static_cast<int>(points.size()));
    }
    // A failed build leaves the pointer null, and qv_zone_finish reports null as a bad parameter,
    // hence the check.
    ~Zone() {
        if (zone != nullptr) qv_zone_finish(&zone);
    }
    // A copy would hold the same pointer, and both destructors would finish the same zone.
    Zone(const Zone &) = delete;
    Zone &operator=(const Zone &) = delete;
    QV_Zone *operator->() const { return zone; }
    QV_Zone *get() const { return zone; }
    // Goes through the public getters rather than the raw arrays, so it shows the points as a
    // caller would get them.
    std::vector<Pt> points() const {
        std::vector<Pt> result;
        for (int i = 0; i < qv_zone_get_num_points(zone); ++i) {
            Pt p{};
            qv_zone_get_point(zone, i, &p.x, &p.y);
            result.push_back(p);
        }
        return result;
    }

    QV_Zone *zone = nullptr;
    QV_Status status = QV_OK;
};

// Order matters: the same corners starting from another point count as different.
bool same(const std::vector<Pt> &a, const std::vector<Pt> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

// The simplest quadrilateral for hand checks: the centre is (5,5), and y grows downwards, so the
// edge at y = 10 is the bottom.
const std::vector<Pt> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// Zone kinds follow the built-in types.
class ZoneGeometry : public ::testing::Test {
protected:
    // Which types are valid and whether they allow the ground flag comes from a shared list that
    // other tests may have replaced.
    void SetUp() override { qv_zone_type_list_restore_builtin(); }
};

}  // namespace

TEST_F(ZoneGeometry, SquareInsideInEitherPointOrder) {
    Zone forward(QV_ZONE_RESTRICTED, kSquare);
    Zone backward(QV_ZONE_RESTRICTED, {{0, 10}, {10, 10}, {10, 0}, {0, 0}});
    ASSERT_EQ(forward.status, QV_OK);
    ASSERT_EQ(backward.status, QV_OK);
    // The offset names the point where the splitting diagonal starts: 0 means the diagonal from
    // point 0 to point 2.
    EXPECT_EQ(forward->midOffset, 0);
    // Points on the outline count as outside, but points on the diagonal, such as (3,3) and (5,5)
    // in the forward zone, must count as inside even though they are on the border of both
    // triangles.
    struct Case {
        int x, y, inside;
    } cases[] = {
        {5, 5, 1},  {1, 1, 1},   {9, 9, 1},  {3, 3, 1},  {7, 3, 1},  {3, 7, 1},  // diagonal and both triangles
        {0, 5, 0},  {10, 5, 0},  {5, 0, 0},  {5, 10, 0},                     // on an edge
        {0, 0, 0},  {10, 10, 0}, {-1, 5, 0}, {11, 5, 0}, {5, -1, 0}, {5, 11, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qv_zone_point_inside(forward.get(), c.x, c.y), c.inside) << c.x << "," << c.y;
        EXPECT_EQ(qv_zone_point_inside(backward.get(), c.x, c.y), c.inside) << c.x << "," << c.y;
    }
    // Every edge normal points into the zone.
    for (int j = 0; j < 4; ++j) {
        // Normals are numbered from the split, not from point 0, so normal j belongs to the edge
        // that starts at point (midOffset + j) % 4.
        int vx = forward->xs[(forward->midOffset + j) % 4], vy = forward->ys[(forward->midOffset + j) % 4];
        // The dot product of the normal with the vector from the corner to the centre (5,5) is
        // positive when the normal points inwards.
        EXPECT_GT((5 - vx) * forward->nx[j] + (5 - vy) * forward->ny[j], 0) << j;
    }
    QV_BoundingBox box;
    ASSERT_EQ(qv_zone_get_bbox(&box, forward.get()), QV_OK);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 10);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.bottom, 10);
}

TEST_F(ZoneGeometry, DartTakesTheDiagonalThatLiesInside) {
    // The reflex point (3,5) puts the diagonal 0-2 outside the zone.
    Zone dart(QV_ZONE_RESTRICTED, {{0, 0}, {10, 5}, {0, 10}, {3, 5}});
    ASSERT_EQ(dart.status, QV_OK);
    // The split runs from point 1 at (10,5) to point 3 at (3,5), with (0,0) above it and (0,10)
    // below, so both triangles stay within the outline.
    EXPECT_EQ(dart->midOffset, 1);
    // (5,5) is on the diagonal and inside. (1,5), (1,4) and (2,5) are in the notch to the left of
    // the reflex point: outside the zone, although inside the triangle of the other three corners.
    struct Case {
        int x, y, inside;
    } cases[] = {{5, 5, 1}, {6, 4, 1}, {2, 2, 1}, {6, 6, 1}, {1, 5, 0}, {1, 4, 0}, {2, 5, 0}, {9, 7, 0}};
    for (const Case &c : cases) EXPECT_EQ(qv_zone_point_inside(dart.get(), c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST_F(ZoneGeometry, DegenerateQuadrilateralsAreRefused) {
    LogCapture log;
    // Each shape lacks a diagonal with the other two points on opposite sides. In the crossing
    // one, diagonal 0-2 runs along y = 0 with both others at y = 10, and diagonal 1-3 runs along y
    // = 10 with both others at y = 0.
    const std::vector<Pt> refused[] = {
        {{0, 0}, {5, 0}, {10, 0}, {20, 0}},    // collinear
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},  // self-crossing
        {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const std::vector<Pt> &points : refused) {
        for (QV_ZoneType type : {QV_ZONE_RESTRICTED, QV_ZONE_DIRECTION, QV_ZONE_STERILE}) {
            Zone zone(type, points);
            EXPECT_EQ(zone.status, QV_BAD_PARAMETER) << type;
            // After a refusal there must be no half-built zone left for the caller to finish.
            EXPECT_EQ(zone.get(), nullptr);
        }
    }
}

TEST_F(ZoneGeometry, InitChecksItsArguments) {
    LogCapture log;
    const int xs[8] = {0, 10, 10, 0, 0, 10, 20, 30}, ys[8] = {0, 0, 10, 10, 20, 20, 5, 5};
    QV_Zone *zone = nullptr;
    // The first five counts are one short of what each kind needs: 4 for the rectangle and
    // direction kinds, 6 for the U-turn, 3 for the line and the polyline. The last two types are
    // refused although four points are enough for a rectangle.
    struct Case {
        QV_ZoneType type;
        int count;
        const char *message;
    } cases[] = {
        {QV_ZONE_RESTRICTED, 3, "qv_zone_rect_init: Not enough input points"},
        {QV_ZONE_DIRECTION, 3, "qv_zone_dir_init: Not enough input points"},
        {QV_ZONE_UTURN, 5, "qv_zone_uturn_init: Not enough input points"},
        {QV_ZONE_TRESPASS, 2, "qv_zone_line_init: Not enough input points"},
        {QV_ZONE_COUNTING_LINE, 2, "qv_zone_multi_segment_init: Not enough input points"},
        {QV_ZONE_INSIDE_OR_OUTSIDE, 4, "Invalid zone type 23"},
        {2, 4, "Invalid zone type 2"},
    };
    for (const Case &c : cases) {
        // Cleared for every case, so that a message from an earlier one cannot satisfy the check.
        log.clear();
        EXPECT_EQ(qv_zone_init(&zone, c.type, 1, xs, ys, c.count), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        EXPECT_EQ(zone, nullptr);
    }
    log.clear();
    EXPECT_EQ(qv_zone_init(nullptr, QV_ZONE_RESTRICTED, 1, xs, ys, 4), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_init: Null Destination"));
    EXPECT_EQ(qv_zone_init(&zone, QV_ZONE_RESTRICTED, 1, xs, nullptr, 4), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_init: Null point array"));
    // Points far outside any picture are refused before any product of them is formed.
    const int far[4] = {0, QV_ZONE_COORD_LIMIT + 1, 10, 0};
    log.clear();
    // One past the limit is enough to be refused, so the limit is enforced exactly at its edge.
    EXPECT_EQ(qv_zone_init(&zone, QV_ZONE_RESTRICTED, 1, far, ys, 4), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("point out of range"));

    // Extra points are dropped by the fixed kinds; a polyline keeps them all.
    ASSERT_EQ(qv_zone_init(&zone, QV_ZONE_RESTRICTED, 1, xs, ys, 7), QV_OK);
    EXPECT_EQ(qv_zone_get_num_points(zone), 4);
    // A new zone has no name, reported as null, while its map link is present but empty.
    EXPECT_EQ(qv_zone_get_name(zone), nullptr);
    QV_ZoneMapLink link;
    qv_zone_get_map_link(zone, &link);
    EXPECT_EQ(link.count, 0);
    EXPECT_STREQ(link.name, "");
    qv_zone_finish(&zone);
    // Finishing sets the caller's pointer to null, so finishing a second time is a reported error
    // and not a double release.
    EXPECT_EQ(zone, nullptr);
    EXPECT_EQ(qv_zone_finish(&zone), QV_BAD_PARAMETER);
    const int lineXs[5] = {5, 0, 10, 20, 30}, lineYs[5] = {5, 0, 0, 3, 0};
    ASSERT_EQ(qv_zone_init(&zone, QV_ZONE_COUNTING_LINE, 1, lineXs, lineYs, 5), QV_OK);
    EXPECT_EQ(qv_zone_get_num_points(zone), 5);
    qv_zone_finish(&zone);
}

// Any negative id asks for a generated one and its size does not matter: -1 and -5 take
// neighbouring values. An id of 0 is a real id and is kept.
TEST_F(ZoneGeometry, NegativeIdsTakeConsecutiveCounterValues) {
    Zone first(QV_ZONE_RESTRICTED, kSquare, -1);
    Zone second(QV_ZONE_RESTRICTED, kSquare, -5);
    Zone given(QV_ZONE_RESTRICTED, kSquare, 0);
    // The counter runs on across zones, so only its lower bound and the step between two zones can
    // be checked, not a fixed value.
    ASSERT_GE(qv_zone_get_id(first.get()), 1);
    EXPECT_EQ(qv_zone_get_id(second.get()), qv_zone_get_id(first.get()) + 1);
    EXPECT_EQ(qv_zone_get_id(given.get()), 0);
}

TEST_F(ZoneGeometry, DirectionalBaseAndDistance) {
    for (QV_ZoneType type : {QV_ZONE_DIRECTION, QV_ZONE_STERILE}) {
        Zone zone(type, kSquare);
        ASSERT_EQ(zone.status, QV_OK);
        // Travel goes from the middle of edge 3-0 at (0,5) to the middle of edge 1-2 at (10,5),
        // which gives (10,0). The base point is the middle of edge 0-1.
        EXPECT_EQ(zone->dirX, 10);
        EXPECT_EQ(zone->dirY, 0);
        EXPECT_EQ(zone->baseX, 5);
        EXPECT_EQ(zone->baseY, 0);
        EXPECT_EQ(zone->baseNx, 10);  // toward (10,0)
        EXPECT_EQ(zone->baseNy, 0);
        EXPECT_EQ(zone->baseNormalLength, 10);
        // The distance is the dot product with the base normal and is not divided by its length:
        // (9 - 5) * 10 + (5 - 0) * 0 = 40, that is 4 pixels times the normal length 10. The sign
        // tells the side.
        EXPECT_EQ(qv_zone_get_distance_from_base(zone.get(), 9, 5), 40);
        EXPECT_EQ(qv_zone_get_distance_from_base(zone.get(), 1, 5), -40);
        EXPECT_EQ(qv_zone_get_distance_from_base(zone.get(), 5, 9), 0);
        EXPECT_EQ(qv_zone_point_inside(zone.get(), 5, 5), 1);
    }
    // Travel runs from the middle of edge 3-0 toward the middle of edge 1-2, truncating.
    Zone slanted(QV_ZONE_DIRECTION, {{0, 0}, {7, -3}, {9, 6}, {-1, 5}});
    ASSERT_EQ(slanted.status, QV_OK);
    // The middle of -1 and 0 is -1 / 2, which C++ truncates to 0. Rounding down would give -1 here
    // and a travel of 9 instead of 8.
    EXPECT_EQ(slanted->dirX, 8 - 0);  // mid(7,9) - mid(-1,0) = 8 - 0
    EXPECT_EQ(slanted->dirY, 1 - 2);  // mid(-3,6) - mid(5,0) = 1 - 2
    EXPECT_EQ(slanted->baseX, 3);     // mid(0,7)
    EXPECT_EQ(slanted->baseY, -1);    // mid(0,-3)
    Zone rectangle(QV_ZONE_RESTRICTED, kSquare);
    // A kind without a base line also answers 0, the same value as a point exactly on the base.
    EXPECT_EQ(qv_zone_get_distance_from_base(rectangle.get(), 9, 5), 0);
}

// The six points form two quadrilaterals that share edge 2-3: points 0 to 3 are the first half,
// points 2 to 5 the second.
TEST_F(ZoneGeometry, UturnHalves) {
    Zone uturn(QV_ZONE_UTURN, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 20}, {10, 20}});
    ASSERT_EQ(uturn.status, QV_OK);
    // The second offset counts in the whole point list, so 2 is the first point of the second half
    // and the split runs from point 2 to point 4.
    EXPECT_EQ(uturn->midOffset2, 2);
    // Travel turns round in the second half: from the middle of edge 5-2 at (10,15) to the middle
    // of edge 3-4 at (0,15).
    EXPECT_EQ(uturn->dirX2, -10);
    EXPECT_EQ(uturn->dirY2, 0);
    // (5,10) is on the shared edge. It counts as outline for both halves, so the zone has a gap of
    // one line there.
    struct Case {
        int x, y, inside, first, second;
    } cases[] = {{5, 5, 1, 1, 0}, {5, 15, 1, 0, 1}, {5, 10, 0, 0, 0}, {5, 25, 0, 0, 0}, {12, 5, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(qv_zone_point_inside(uturn.get(), c.x, c.y), c.inside);
        // The last argument picks the half: 1 is the first, 0 the second.
        EXPECT_EQ(qv_zone_point_uturn_inside(uturn.get(), c.x, c.y, 1), c.first);
        EXPECT_EQ(qv_zone_point_uturn_inside(uturn.get(), c.x, c.y, 0), c.second);
    }
    Zone square(QV_ZONE_RESTRICTED, kSquare);
    // For any other kind the answer is 0, even for a point in the middle of the zone.
    EXPECT_EQ(qv_zone_point_uturn_inside(square.get(), 5, 5, 1), 0);
}

TEST_F(ZoneGeometry, MultiviewDegenerateHalvesSplitAtTheirFirstPoint) {
    LogCapture log;
    Zone uturn(QV_ZONE_UTURN, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 20}, {10, 20}});
    ASSERT_EQ(uturn.status, QV_OK);
    // Point 4 onto point 5 leaves no separating diagonal in the second half:
    // refused and undone without the flag.
    EXPECT_EQ(qv_zone_set_point(uturn.get(), 4, 10, 20, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(uturn->xs[4], 0);
    EXPECT_EQ(uturn->ys[4], 20);
    // With the flag set, the same move is taken. The missing split is only logged, and the second
    // half falls back to its first point, index 2.
    ASSERT_EQ(qv_zone_set_multiview_flag(uturn.get(), 1), QV_OK);
    ASSERT_EQ(qv_zone_set_point(uturn.get(), 4, 10, 20, 0), QV_OK);
    EXPECT_TRUE(log.contains("qv_zone_midsplit_precomp: offset is negative"));
    EXPECT_EQ(uturn->midOffset2, 2);
    // The first half keeps its own split and still works while the second is degenerate.
    EXPECT_EQ(qv_zone_point_inside(uturn.get(), 5, 5), 1);
    EXPECT_EQ(qv_zone_set_multiview_flag(nullptr, 1), QV_BAD_PARAMETER);
}

// The first two points are the base and the third closes the triangle. The base normal points to
// the side of the third point and is as long as the base, here (0,10).
TEST_F(ZoneGeometry, LineTriangleAndBase) {
    Zone line(QV_ZONE_TRESPASS, {{0, 0}, {10, 0}, {5, 5}});
    ASSERT_EQ(line.status, QV_OK);
    EXPECT_EQ(line->midOffset, 0);
    EXPECT_EQ(line->baseNx, 0);
    EXPECT_EQ(line->baseNy, 10);
    // At x = 5 the triangle reaches from y = 0 to y = 5, both borders excluded, so (5,4) is inside
    // and the tip (5,5) is not. At x = 1 the slanted side is already at y = 1, which leaves (1,3)
    // outside.
    struct Case {
        int x, y, inside;
    } cases[] = {{5, 2, 1}, {5, 4, 1}, {5, 0, 0}, {5, -1, 0}, {5, 5, 0}, {1, 3, 0}, {9, 0, 0}};
    for (const Case &c : cases) EXPECT_EQ(qv_zone_point_inside(line.get(), c.x, c.y), c.inside) << c.x << "," << c.y;
    // Scaled by the normal length like the directional kinds: 4 * 10 = 40 on the side of the third
    // point, -2 * 10 = -20 on the other.
    EXPECT_EQ(qv_zone_get_distance_from_base(line.get(), 3, 4), 40);
    EXPECT_EQ(qv_zone_get_distance_from_base(line.get(), 3, -2), -20);
}

// Point 0 of a polyline is a marker and not part of the line; the segments start at point 1. The
// marker chooses the side to which the normals point, and with it the walking direction.
TEST_F(ZoneGeometry, PolylineOrientationFollowsTheMarker) {
    Zone above(QV_ZONE_COUNTING_LINE, {{5, 5}, {0, 0}, {10, 0}});
    Zone below(QV_ZONE_COUNTING_LINE, {{5, -5}, {0, 0}, {10, 0}});
    ASSERT_EQ(above.status, QV_OK);
    ASSERT_EQ(below.status, QV_OK);
    EXPECT_EQ(above->orientation, 1);  // walked backwards: the normal sits at index 2
    // Normals are unit vectors scaled by 256, so (0,1) is stored as (0,256). Walking backwards
    // files the segment under index 2 and leaves index 1 at zero; walking forwards does the
    // reverse.
    EXPECT_EQ(above->segNx[2], 0);
    EXPECT_EQ(above->segNy[2], 256);
    EXPECT_EQ(above->segLength[2], 10);
    EXPECT_EQ(above->segNy[1], 0);
    EXPECT_EQ(below->orientation, 0);
    EXPECT_EQ(below->segNy[1], -256);
    EXPECT_EQ(below->segNy[2], 0);
    EXPECT_EQ(qv_zone_point_inside(above.get(), 5, 1), 0);  // a polyline has no inside
}

TEST_F(ZoneGeometry, DistanceFromAGivenSegmentRounds) {
    // Segment (0,0)->(30,40) of length 50, marker on the side of (0.8, -0.6).
    Zone zone(QV_ZONE_COUNTING_LINE, {{10, 0}, {0, 0}, {30, 40}});
    ASSERT_EQ(zone.status, QV_OK);
    ASSERT_EQ(zone->orientation, 0);
    // The truncated normals come out slightly short: 204.8 becomes 204 and -153.6 becomes -153.
    // The distances below must absorb that.
    EXPECT_EQ(zone->segNx[1], 204);   // 40 * 256 / 50, truncated
    EXPECT_EQ(zone->segNy[1], -153);  // -30 * 256 / 50, truncated toward zero
    // Rounding makes up for the short normals. For (4,-3) the sum is 4 * 204 + 3 * 153 = 1275, and
    // 1275 / 256 = 4.98, which rounds to 5 where truncation would give 4. Negative results round
    // the same way, so (-1,0) gives -1.
    struct Case {
        int x, y, distance;
    } cases[] = {{4, -3, 5}, {40, -30, 50}, {-4, 3, -5}, {15, 20, 0}, {1, 0, 1}, {-1, 0, -1}};
    for (const Case &c : cases) {
        int segment = 1;
        EXPECT_EQ(qv_zone_get_distance_from_segment(zone.get(), c.x, c.y, &segment), c.distance) << c.x << "," << c.y;
        // A usable segment index is an instruction: the distance is measured to that segment, and
        // the index comes back unchanged.
        EXPECT_EQ(segment, 1);
    }
}

TEST_F(ZoneGeometry, DistanceSearchPrefersSegmentsWithTheFootOnThem) {
    // Polyline (0,0)-(10,0)-(20,5), marker above: walked from the end.
    Zone zone(QV_ZONE_COUNTING_LINE, {{10, 10}, {0, 0}, {10, 0}, {20, 5}});
    ASSERT_EQ(zone.status, QV_OK);
    ASSERT_EQ(zone->orientation, 1);
    // The zone is walked backwards, so the first segment has index 2 and the last index 3. For
    // (15,9) the foot on the first line falls beyond its end, so the last segment wins: (5 * -5 +
    // 9 * 10) / 11.18 = 5.8, rounded to 6.
    struct Case {
        int x, y, distance, segment;
    } cases[] = {
        {5, 4, 4, 2},    // foot on the first segment
        {-5, 3, 3, 2},   // beyond both ends: the nearest outside line
        {15, 9, 6, 3},   // foot on the last segment
        {30, 0, 0, 2},   // beyond the end, on the line of the first segment
    };
    for (const Case &c : cases) {
        // None of these values names a segment of this zone, so each one starts the search, and
        // the segment found is written back.
        for (int start : {-1, 0, 4, 99}) {
            int segment = start;
            EXPECT_EQ(qv_zone_get_distance_from_segment(zone.get(), c.x, c.y, &segment), c.distance)
                << c.x << "," << c.y << " from " << start;
            EXPECT_EQ(segment, c.segment);
        }
    }
    LogCapture log;
    EXPECT_EQ(qv_zone_get_distance_from_segment(zone.get(), 0, 0, nullptr), 0);
    EXPECT_TRUE(log.contains("qv_zone_get_distance_from_segment: pSegment NULL"));
    int segment = -1;
    Zone square(QV_ZONE_RESTRICTED, kSquare);
    // Only polylines have segments; other kinds answer 0.
    EXPECT_EQ(qv_zone_get_distance_from_segment(square.get(), 0, 0, &segment), 0);
}

TEST_F(ZoneGeometry, PolylineMoveChecks) {
    // Marker, then the polyline (0,0)-(100,0)-(100,100)-(200,100).
    const std::vector<Pt> base = {{50, 50}, {0, 0}, {100, 0}, {100, 100}, {200, 100}};
    // Example for the fourth case: the new last segment from (100,100) to (50,-50) meets y = 0 at
    // x = 66.7, which is within the first segment. In the third case the bend at point 2 is about
    // 2 degrees, as the new segment rises 3 over a run of 95.
    struct Case {
        int index;
        Pt to;
        bool accepted;
        const char *why;
    } cases[] = {
        {0, {-500, 900}, true, "the marker moves freely"},
        {4, {200, 150}, true, "a plain move"},
        {3, {5, 3}, false, "folds back onto its neighbour (bend under 10 degrees)"},
        {4, {105, 5}, false, "folds back at point 3"},
        {4, {50, -50}, false, "crosses the first segment"},
        {4, {50, 0}, true, "ends on a segment without crossing it"},
        {1, {150, 150}, false, "the first segment crosses the last"},
        {2, {100, 50}, true, "straight on is no bend"},
    };
    for (const Case &c : cases) {
        std::vector<int> xs, ys;
        for (const Pt &p : base) {
            xs.push_back(p.x);
            ys.push_back(p.y);
        }
        // The check expects arrays in which the move has already been made; the index only tells
        // it which point is new.
        xs[c.index] = c.to.x;
        ys[c.index] = c.to.y;
        EXPECT_EQ(qv_zone_multi_segment_check_point(xs.data(), ys.data(), 5, c.index), c.accepted ? 1 : 0) << c.why;

        Zone zone(QV_ZONE_COUNTING_LINE, base);
        ASSERT_EQ(zone.status, QV_OK);
        // Orientation and normals are derived from the points, so they are saved to show that a
        // refused move restores them as well.
        const int orientation = zone->orientation;
        const std::vector<int> normals(zone->segNy, zone->segNy + 5);
        // The final 1 switches validation on. The status must agree with what the separate check
        // said about the same points.
        QV_Status status = qv_zone_set_point(zone.get(), c.index, c.to.x, c.to.y, 1);
        EXPECT_EQ(status, c.accepted ? QV_OK : QV_BAD_PARAMETER) << c.why;
        if (!c.accepted) {
            EXPECT_TRUE(same(zone.points(), base)) << c.why;
            EXPECT_EQ(zone->orientation, orientation);
            EXPECT_EQ(std::vector<int>(zone->segNy, zone->segNy + 5), normals);
        }
        // Without validation every move is taken.
        EXPECT_EQ(qv_zone_set_point(zone.get(), c.index, c.to.x, c.to.y, 0), QV_OK) << c.why;
    }
}

TEST_F(ZoneGeometry, HdSizedSegmentsDoNotOverflow) {
    // Arms of 1,500 px: |a| * |b| * 985 passes 2^31.
    const std::vector<Pt> base = {{900, 600}, {100, 100}, {1600, 100}, {1600, 900}};
    Zone zone(QV_ZONE_COUNTING_LINE, base);
    ASSERT_EQ(zone.status, QV_OK);
    // From (1600,100) one arm goes 1500 to the left, the other by (-1299, 750), also about 1500
    // long. 1500 * 1500 * 985 is 2,216,250,000, more than a 32-bit signed integer holds, and a
    // wrapped product could turn the decision round.
    EXPECT_EQ(qv_zone_set_point(zone.get(), 3, 301, 850, 1), QV_OK);  // a 30 degree bend
    EXPECT_EQ(qv_zone_set_point(zone.get(), 3, 106, 231, 1), QV_BAD_PARAMETER);  // 5 degrees
    // A refusal goes back to the last accepted position, which is 301 and no longer the 1600 the
    // zone was built with.
    EXPECT_EQ(zone->xs[3], 301);
    // Crossing long segments across a 1920x1080 picture.
    Zone wide(QV_ZONE_COUNTING_LINE, {{960, 300}, {0, 540}, {1900, 540}, {1900, 1000}, {1000, 1070}});
    ASSERT_EQ(wide.status, QV_OK);
    // The new segment from (1900,1000) to (950,10) passes y = 540 near x = 1459 and so cuts the
    // long first segment. The next move stays below that line and is accepted.
    EXPECT_EQ(qv_zone_set_point(wide.get(), 4, 950, 10, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_set_point(wide.get(), 4, 950, 1079, 1), QV_OK);
    // The big rectangle of the whole picture.
    Zone picture(QV_ZONE_RESTRICTED, {{0, 0}, {1919, 0}, {1919, 1079}, {0, 1079}});
    ASSERT_EQ(picture.status, QV_OK);
    // The last pixel column and row are the outline itself, so (1918,1078) is the outermost inside
    // point at that corner.
    EXPECT_EQ(qv_zone_point_inside(picture.get(), 1918, 1078), 1);
    EXPECT_EQ(qv_zone_point_inside(picture.get(), 1919, 500), 0);
}

TEST_F(ZoneGeometry, DegenerateMoveIsUndone) {
    Zone zone(QV_ZONE_RESTRICTED, kSquare);
    ASSERT_EQ(zone.status, QV_OK);
    // A plain struct copy that serves as a snapshot of the derived values. It must not be
    // finished, because the live zone owns whatever it points to.
    const QV_Zone before = *zone.get();
    EXPECT_EQ(qv_zone_set_point(zone.get(), 2, 0, 0, 1), QV_BAD_PARAMETER);  // onto point 0
    EXPECT_TRUE(same(zone.points(), kSquare));
    EXPECT_EQ(std::memcmp(zone->nx, before.nx, sizeof(before.nx)), 0);
    EXPECT_EQ(zone->midOffset, before.midOffset);
    EXPECT_EQ(zone->bbox.right, 10);
    // An accepted move refreshes the bounding box and the split as well: (12,15) was outside the
    // old square and is inside the new shape.
    ASSERT_EQ(qv_zone_set_point(zone.get(), 2, 20, 30, 1), QV_OK);
    EXPECT_EQ(zone->bbox.right, 20);
    EXPECT_EQ(zone->bbox.bottom, 30);
    EXPECT_EQ(qv_zone_point_inside(zone.get(), 12, 15), 1);

    LogCapture log;
    // The zone has four points, so 4 is the first bad index. INT_MAX is turned down by the range
    // check, before it can enter a product.
    struct Refusal {
        QV_Zone *zone;
        int index;
        int x;
        const char *message;
    } refusals[] = {
        {nullptr, 0, 0, "qv_zone_set_point: bad pZone param"},
        {zone.get(), 4, 0, "qv_zone_set_point: bad idx"},
        {zone.get(), -1, 0, "qv_zone_set_point: bad idx"},
        {zone.get(), 1, INT_MAX, "qv_zone_set_point: point out of range"},
    };
    for (const Refusal &r : refusals) {
        log.clear();
        EXPECT_EQ(qv_zone_set_point(r.zone, r.index, r.x, 0, 1), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(r.message)) << r.message;
    }
}

// A zone moved whole keeps its shape however far it goes in one step (moved point by point, a far move
// passes through quadrilaterals the geometry refuses and the zone comes out bent).
TEST_F(ZoneGeometry, TranslationMovesEveryPointAtOnce) {
    Zone zone(QV_ZONE_RESTRICTED, {{10, 10}, {50, 10}, {50, 40}, {10, 40}});
    ASSERT_EQ(zone.status, QV_OK);
    // The shift is added to each point, so (10,10) becomes (110,5). The new outline does not
    // overlap the old one, which would catch a stale split or bounding box.
    ASSERT_EQ(qv_zone_translate(zone.get(), 100, -5), QV_OK);
    EXPECT_TRUE(same(zone.points(), {{110, 5}, {150, 5}, {150, 35}, {110, 35}}));
    EXPECT_EQ(zone->bbox.left, 110);
    EXPECT_EQ(qv_zone_point_inside(zone.get(), 130, 20), 1);
    EXPECT_EQ(qv_zone_point_inside(zone.get(), 30, 20), 0);
    // A polyline's segments move with it.
    Zone polyline(QV_ZONE_COUNTING_LINE, {{5, 5}, {0, 0}, {10, 0}, {20, 5}});
    Zone moved(QV_ZONE_COUNTING_LINE, {{5, 5}, {0, 0}, {10, 0}, {20, 5}});
    ASSERT_EQ(qv_zone_translate(moved.get(), -300, 200), QV_OK);
    EXPECT_TRUE(same(moved.points(), {{-295, 205}, {-300, 200}, {-290, 200}, {-280, 205}}));
    // (-295,209) is (5,9) moved by the same (-300,200), so its distance to each segment must not
    // change. The index is passed by address and may be written, hence one variable for each call.
    for (int s = 1; s <= 2; ++s) {
        int a = s, b = s;
        EXPECT_EQ(qv_zone_get_distance_from_segment(moved.get(), -295, 209, &b),
                  qv_zone_get_distance_from_segment(polyline.get(), 5, 9, &a));
    }

    LogCapture log;
    // The left edge is at 110, so a shift by the whole limit takes every point out of range. The
    // zone must then stay where it was, with no point moved.
    EXPECT_EQ(qv_zone_translate(zone.get(), QV_ZONE_COORD_LIMIT, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_translate: point out of range"));
    EXPECT_TRUE(same(zone.points(), {{110, 5}, {150, 5}, {150, 35}, {110, 35}}));
    EXPECT_EQ(qv_zone_translate(nullptr, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_translate: bad pZone param"));
}

TEST_F(ZoneGeometry, OnlyPolylinesGainOrLosePoints) {
    LogCapture log;
    Zone square(QV_ZONE_RESTRICTED, kSquare);
    Zone line(QV_ZONE_TRESPASS, {{0, 0}, {10, 0}, {5, 5}});
    Zone polyline(QV_ZONE_COUNTING_LINE, {{5, 5}, {0, 0}, {10, 0}});
    // Both kinds must refuse to gain or lose a point, and the refusal must leave their points
    // untouched.
    for (Zone *fixed : {&square, &line}) {
        const std::vector<Pt> points = fixed->points();
        EXPECT_EQ(qv_zone_delete_point(fixed->get(), 0), QV_BAD_PARAMETER);
        EXPECT_EQ(qv_zone_add_point(fixed->get(), 0, 3, 3, 1), QV_BAD_PARAMETER);
        EXPECT_TRUE(same(fixed->points(), points));
    }
    EXPECT_TRUE(log.contains("has a fixed number of points"));
    // Three points are the least a polyline can have: the marker and the two ends of one segment.
    EXPECT_EQ(qv_zone_delete_point(polyline.get(), 2), QV_BAD_PARAMETER);  // would leave 2
    EXPECT_TRUE(log.contains("a multi-segment zone keeps at least 3 points"));

    // The last argument gives the side of the insertion: 1 places the point after the index, 0
    // before it. The first call therefore puts (20,5) at index 3, and the second puts (5,-2) at
    // index 2 and pushes the rest up.
    ASSERT_EQ(qv_zone_add_point(polyline.get(), 2, 20, 5, 1), QV_OK);  // after the last
    ASSERT_EQ(qv_zone_add_point(polyline.get(), 2, 5, -2, 0), QV_OK);  // before point 2
    EXPECT_TRUE(same(polyline.points(), {{5, 5}, {0, 0}, {5, -2}, {10, 0}, {20, 5}}));
    EXPECT_EQ(polyline->bbox.right, 20);
    int segment = -1;
    // The segment from (10,0) to (20,5) now has index 4, as the inserted point moved it up by one.
    // The distance is (5 * -5 + 12 * 10) / 11.18 = 8.5, and the stored integer normals bring it to
    // 8.6, rounded to 9.
    EXPECT_EQ(qv_zone_get_distance_from_segment(polyline.get(), 15, 12, &segment), 9);
    EXPECT_EQ(segment, 4);
    ASSERT_EQ(qv_zone_delete_point(polyline.get(), 2), QV_OK);
    EXPECT_TRUE(same(polyline.points(), {{5, 5}, {0, 0}, {10, 0}, {20, 5}}));
    // The length of (10,5) is 11.18, stored as 11. A segment is filed under the point where the
    // walk starts, so its index depends on the orientation.
    EXPECT_EQ(polyline->segLength[polyline->orientation == 1 ? 3 : 2], 11);
    // With four points the last index is 3, so inserting after index 4 is refused too.
    EXPECT_EQ(qv_zone_add_point(polyline.get(), 4, 0, 0, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_delete_point(polyline.get(), -1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_add_point(nullptr, 0, 0, 0, 1), QV_BAD_PARAMETER);
}

TEST_F(ZoneGeometry, CopyCloneAndCompare) {
    Zone original(QV_ZONE_COUNTING_LINE, {{5, 5}, {0, 0}, {10, 0}, {20, 5}}, 12);
    ASSERT_EQ(original.status, QV_OK);
    ASSERT_EQ(qv_zone_set_name(original.get(), "Entry"), QV_OK);
    QV_ZoneMapLink link;
    qv_zone_map_link_clear(&link);
    link.count = 2;
    link.points[0] = {1, 2};
    link.points[1] = {3, 4};
    std::strcpy(link.name, "hall.jpg");
    ASSERT_EQ(qv_zone_set_map_link(original.get(), &link), QV_OK);

    QV_Zone *copy = nullptr;
    // qv_zone_copy fills an existing zone, so a blank one is made first; qv_zone_clone further
    // down creates its own.
    ASSERT_EQ(qv_zone_init_null(&copy), QV_OK);
    ASSERT_EQ(qv_zone_copy(copy, original.get()), QV_OK);
    EXPECT_EQ(qv_zone_compare(copy, original.get()), 0);
    // The copy needs its own arrays and name. With shared ones, moving a point of the copy would
    // change the original, and finishing both would release the same memory twice.
    EXPECT_NE(copy->xs, original->xs);
    EXPECT_NE(copy->segNx, original->segNx);
    EXPECT_NE(copy->name, original->name);
    ASSERT_EQ(qv_zone_set_point(copy, 3, 30, 5, 0), QV_OK);
    EXPECT_EQ(original->xs[3], 20);
    // The comparison only tells equal, 0, from different, 1; it gives no order.
    EXPECT_EQ(qv_zone_compare(copy, original.get()), 1);
    // Copying a zone onto itself must not release the arrays it is about to read.
    EXPECT_EQ(qv_zone_copy(copy, copy), QV_OK);  // onto itself: unchanged
    EXPECT_EQ(copy->xs[3], 30);
    qv_zone_finish(&copy);

    Zone ground(QV_ZONE_RESTRICTED, kSquare, 3);
    ASSERT_EQ(qv_zone_set_is_ground(ground.get(), 1), QV_OK);
    QV_Zone *clone = nullptr;
    ASSERT_EQ(qv_zone_clone(ground.get(), &clone), QV_OK);
    EXPECT_EQ(qv_zone_compare(clone, ground.get()), 0);
    EXPECT_EQ(qv_zone_get_is_ground(clone), 1);
    EXPECT_EQ(clone->midOffset, 0);
    // Finishing also resets the pointer to null, so the variable can receive the next clone.
    qv_zone_finish(&clone);
    ASSERT_EQ(qv_zone_clone(original.get(), &clone), QV_OK);
    EXPECT_STREQ(qv_zone_get_name(clone), "Entry");
    EXPECT_STREQ(clone->mapLink.name, "hall.jpg");
    EXPECT_EQ(qv_zone_compare(clone, original.get()), 0);
    qv_zone_finish(&clone);

    // A zone without a type clones to a cleared zone with its id.
    QV_Zone *empty = nullptr;
    ASSERT_EQ(qv_zone_init_null(&empty), QV_OK);
    empty->id = 44;
    ASSERT_EQ(qv_zone_clone(empty, &clone), QV_OK);
    EXPECT_EQ(qv_zone_get_id(clone), 44);
    EXPECT_EQ(qv_zone_get_num_points(clone), 0);
    qv_zone_finish(&clone);
    // A null source is accepted and gives a cleared zone with id 0. That zone is real and has to
    // be finished like any other.
    ASSERT_EQ(qv_zone_clone(nullptr, &clone), QV_OK);
    EXPECT_EQ(qv_zone_get_id(clone), 0);
    qv_zone_finish(&clone);
    qv_zone_finish(&empty);

    EXPECT_EQ(qv_zone_compare(original.get(), nullptr), 1);
    EXPECT_EQ(qv_zone_compare(original.get(), original.get()), 0);
    LogCapture log;
    EXPECT_EQ(qv_zone_copy(nullptr, original.get()), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_copy: Null Destination"));
    EXPECT_EQ(qv_zone_clone(original.get(), nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_clone: Null Destination"));
}

TEST_F(ZoneGeometry, MapLinkStaysWithinItsBlock) {
    Zone zone(QV_ZONE_RESTRICTED, kSquare);
    QV_ZoneMapLink link;
    std::memset(&link, 'x', sizeof(link));  // an unterminated name
    // The count is cut to the six points that the link can hold, since 9 would let later readers
    // run past the array.
    link.count = 9;
    ASSERT_EQ(qv_zone_set_map_link(zone.get(), &link), QV_OK);
    QV_ZoneMapLink stored;
    ASSERT_EQ(qv_zone_get_map_link(zone.get(), &stored), QV_OK);
    EXPECT_EQ(stored.count, 6);
    // The name is cut to 63 characters and gets its terminator, although the source had none.
    EXPECT_EQ(std::strlen(stored.name), 63u);
    // A negative count becomes 0 instead of being refused.
    link.count = -4;
    ASSERT_EQ(qv_zone_set_map_link(zone.get(), &link), QV_OK);
    qv_zone_get_map_link(zone.get(), &stored);
    EXPECT_EQ(stored.count, 0);
    EXPECT_EQ(qv_zone_set_map_link(zone.get(), nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_get_map_link(nullptr, &stored), QV_BAD_PARAMETER);
}

TEST_F(ZoneGeometry, AccessorsOnBadArguments) {
    LogCapture log;
    Zone exclusion(QV_ZONE_EXCLUSION, kSquare);  // allowGround 0
    // Only setting the flag is refused for this type. Clearing it is accepted, as it asks for
    // nothing the type does not allow.
    EXPECT_EQ(qv_zone_set_is_ground(exclusion.get(), 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_get_is_ground(exclusion.get()), 0);
    EXPECT_EQ(qv_zone_set_is_ground(exclusion.get(), 0), QV_OK);
    EXPECT_EQ(qv_zone_set_is_ground(nullptr, 0), QV_BAD_PARAMETER);

    QV_Zone *blank = nullptr;
    ASSERT_EQ(qv_zone_init_null(&blank), QV_OK);
    int x = 0, y = 0;
    // A blank zone has no points, so even index 0 is out of range there. Either output pointer
    // being null is refused as well.
    struct PointCase {
        const QV_Zone *zone;
        int index;
        int *x, *y;
    } pointCases[] = {{nullptr, 0, &x, &y}, {blank, 0, &x, &y}, {exclusion.get(), 4, &x, &y},
                      {exclusion.get(), -1, &x, &y}, {exclusion.get(), 0, nullptr, &y}, {exclusion.get(), 0, &x, nullptr}};
    for (const PointCase &c : pointCases) EXPECT_EQ(qv_zone_get_point(c.zone, c.index, c.x, c.y), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_get_point(exclusion.get(), 2, &x, &y), QV_OK);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(qv_zone_set_point(blank, 0, 1, 1, 0), QV_BAD_PARAMETER);
    qv_zone_finish(&blank);

    // The answers for a null zone look like ordinary values, and 0 is also a valid id, so callers
    // cannot detect a null zone from them.
    EXPECT_EQ(qv_zone_get_id(nullptr), 0);
    EXPECT_EQ(qv_zone_get_type(nullptr), 0);
    EXPECT_EQ(qv_zone_get_name(nullptr), nullptr);
    log.clear();
    EXPECT_EQ(qv_zone_get_num_points(nullptr), 0);
    // Only the fact that something was logged is checked, not the wording.
    EXPECT_FALSE(log.lines().empty());
    EXPECT_EQ(qv_zone_set_name(exclusion.get(), nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_set_name: NULL name"));
    EXPECT_EQ(qv_zone_point_inside(nullptr, 0, 0), 0);
    EXPECT_TRUE(log.contains("qv_zone_point_inside: Null Zone"));
    EXPECT_EQ(qv_zone_get_distance_from_base(nullptr, 0, 0), 0);
    EXPECT_EQ(qv_zone_update_geometry(nullptr), QV_BAD_PARAMETER);
    // The nonzero start values make sure that the init call really writes the box.
    QV_BoundingBox box{1, 2, 3, 4};
    ASSERT_EQ(qv_bounding_box_init(&box), QV_OK);
    EXPECT_EQ(box.left + box.right + box.top + box.bottom, -4);
    EXPECT_EQ(qv_bounding_box_init(nullptr), QV_BAD_PARAMETER);
    const QV_BoundingBox *pbox = nullptr;
    EXPECT_EQ(qv_zone_get_bbox_ptr(&pbox, exclusion.get()), QV_OK);
    EXPECT_EQ(pbox->right, 10);
    EXPECT_EQ(qv_zone_get_bbox_ptr(&pbox, nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_zone_get_bbox(nullptr, exclusion.get()), QV_BAD_PARAMETER);
}
