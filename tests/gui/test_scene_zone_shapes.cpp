// Zone shapes: the kind a type's geometry gives, hit tests of vertices, polygons and segments (the
// segment of no length), the point menu rules, window coordinates, the figure of each kind as drawn,
// the map link read at construction, map layouts and the link written back and read again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ZoneTestSupport.h"

using namespace nsZone;
using namespace zonetest;

namespace {

// Unlike green, red, white and black, which drawings also use, so Figure can tell a type's own
// line colour from the fixed ones.
constexpr COLORREF kLineColour = 0x563412;  // rgb(18,52,86)

// With the default style -2 the expected drawings below contain no fill; a hatch style such as
// HS_DIAGCROSS adds one in the brush colour. White and black match the halo those drawings expect
// for selected and unselected shapes.
CZoneType testType(int brushStyle = -2, COLORREF brush = 0xABCDEF) {
    return CZoneType(1, "test zone", kLineColour, 0xFFFFFF, 0x000000, brush, 0x10, brushStyle);
}

// Builds a shape without a core zone, so a test can choose the class directly instead of through
// the type list. The extra arguments go to the constructor, such as the point count of a
// multi-segment shape. An empty list is enough for tests that need only the kind and its count.
template <class Shape, class... A>
std::unique_ptr<Shape> shapeWith(CZoneType *type, const std::vector<POINT> &points, A... args) {
    auto shape = std::make_unique<Shape>(type, nullptr, args...);
    shape->SetImagePoints(points.data(), static_cast<int>(points.size()));
    return shape;
}

// ---- the kind of a type ----

TEST(ZoneShapeKinds, TheFirstGeometryOfTheTypeDecides) {
    // Declared first so that it also captures the warnings checked near the end of the test.
    LogCapture log;
    // A server list: 7 is both rectangle and direction; 0 and 23 have no geometry.
    std::vector<QV_ZoneTypeEntry> list = {
        {0, "None", "", 0, 0, 0, 0},
        {1, "Rect", "", 4, 1, 1, QV_ZONE_ATTR_RECTANGLE},
        {3, "Dir", "", 4, 1, 1, QV_ZONE_ATTR_DIRECTION},
        {4, "Bidir", "", 4, 1, 1, QV_ZONE_ATTR_BIDIRECTION},
        {5, "Uturn", "", 6, 1, 1, QV_ZONE_ATTR_UTURN},
        {7, "Both", "", 4, 1, 1, QV_ZONE_ATTR_RECTANGLE | QV_ZONE_ATTR_DIRECTION},
        {16, "Line", "", 3, 1, 1, QV_ZONE_ATTR_LINE},
        {23, "Inside or outside", "", 0, 0, 0, 0},
        {30, "Multi", "", 3, 1, 1, QV_ZONE_ATTR_MULTI_SEGMENT},
        {33, "Sterile", "", 4, 1, 1, QV_ZONE_ATTR_STERILE},
    };
    // This replaces the type list that the whole process uses, which is why the test ends by
    // restoring the built-in one. The attributes given here, not the names, decide which class is
    // made.
    ASSERT_EQ(qv_zone_type_list_refill(static_cast<int>(list.size()), 40, list.data(), static_cast<int>(list.size())),
              QV_OK);
    const std::vector<POINT> quad = {{10, 10}, {110, 10}, {110, 90}, {10, 90}};
    const std::vector<POINT> uturn = {{10, 80}, {110, 80}, {110, 50}, {10, 50}, {10, 20}, {110, 20}};
    const std::vector<POINT> line = {{10, 50}, {110, 50}, {60, 90}};
    const std::vector<POINT> multi = {{60, 10}, {10, 60}, {40, 70}, {80, 70}, {110, 60}};
    // The expected imagePoints is what the shape holds, not what the zone was given: a rectangle
    // of four corners holds five, the last closing the outline, while the other four-cornered
    // kinds keep four.
    struct Case {
        int type;
        const std::vector<POINT> *points;
        const char *kind;  // null: no shape
        int imagePoints;
    } cases[] = {
        {1, &quad, "rectangle", 5},   {3, &quad, "directional", 4}, {4, &quad, "bidirectional", 4},
        {33, &quad, "sterile", 4},    {5, &uturn, "uturn", 6},      {16, &line, "line", 3},
        {30, &multi, "multi", 5},     {7, &quad, "rectangle", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // The colours are irrelevant here; only the type number has to match an entry of the list.
        CZoneType type(c.type, "t", 0, 0, 0, 0, 1, -2);
        Zone zone(c.type, *c.points, 12);
        ASSERT_EQ(zone.status, QV_OK);
        std::unique_ptr<CZone> shape = CreateZoneShape(&type, zone.get());
        ASSERT_TRUE(shape);
        // A dynamic_cast to a base class also succeeds for its derived classes, so the narrower
        // kinds are asked before directional. Type 7, both rectangle and direction, must come out
        // as a rectangle.
        const std::string kind = dynamic_cast<CZoneRectangle *>(shape.get())       ? "rectangle"
                                 : dynamic_cast<CZoneBidirectional *>(shape.get()) ? "bidirectional"
                                 : dynamic_cast<CZoneSterile *>(shape.get())       ? "sterile"
                                 : dynamic_cast<CZoneUturn *>(shape.get())         ? "uturn"
                                 : dynamic_cast<CZoneDirectional *>(shape.get())   ? "directional"
                                 : dynamic_cast<CZoneLine *>(shape.get())          ? "line"
                                 : dynamic_cast<CZoneMultiSegment *>(shape.get())  ? "multi"
                                                                                   : "?";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(shape->GetNumImagePoints(), c.imagePoints);
        EXPECT_EQ(shape->GetZoneId(), 12);
        EXPECT_EQ(shape->GetCoreZone(), zone.get());
        // Of these types only 30, the multi-segment one, lets the number of points vary.
        EXPECT_EQ(shape->HasVariablePoints(), c.type == 30);
    }
    CZoneType none(0, "zone.....", 0, 0, 0, 0, 1, -2);
    CZoneType inside(23, "inside", 0, 0, 0, 0, 1, -2);
    EXPECT_FALSE(CreateZoneShape(&none, nullptr));
    EXPECT_FALSE(CreateZoneShape(&inside, nullptr));
    // No GUI type, or fewer points than the kind needs (a tampered zone): no shape, one warning each.
    Zone restricted(1, quad, 3);
    // Drops what the cases above logged, so the two texts below can come only from the refused
    // shapes.
    log.clear();
    EXPECT_FALSE(CreateZoneShape(nullptr, restricted.get()));
    EXPECT_TRUE(log.contains("Zone 3: type 1 has no zone colours here"));
    // The zone is created validly as type 30 with three points, then its type is overwritten
    // directly. This reaches the point count check in CreateZoneShape, which needs six points for
    // a U-turn.
    Zone short_(30, {{60, 10}, {10, 60}, {40, 70}}, 4);
    short_.zone->type = 5;  // now a U-turn of three points
    CZoneType uturnType(5, "u", 0, 0, 0, 0, 1, -2);
    EXPECT_FALSE(CreateZoneShape(&uturnType, short_.get()));
    EXPECT_TRUE(log.contains("Zone 4 has 3 points, its kind needs 6"));
    // Puts the type back so that it agrees with the three points again before the zone goes out of
    // scope.
    short_.zone->type = 30;
    // The label: common message 0 with the id and the type's user name.
    CZoneType rect(1, "restricted zone", 0, 0, 0, 0, 0x10, -2);
    // The name after the id is "Rect" from the refilled list, not the "restricted zone" of the GUI
    // type. The temporary shape lives until the comparison is finished.
    EXPECT_STREQ(CreateZoneShape(&rect, restricted.get())->GetLabel(), " 3: Rect");
    // Later tests rely on the built-in types, so the list of this test must not outlast it.
    qv_zone_type_list_restore_builtin();
}

TEST(ZoneShapeKinds, ShapesFromPointLists) {
    CZoneType rect(1, "restricted zone", 0, 0, 0, 0, 0x10, -2);
    const POINT four[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
    // No core zone is involved here, so the id is -1.
    std::unique_ptr<CZone> shape = CreateZoneShape(&rect, four, 4);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->GetZoneId(), -1);
    EXPECT_EQ(shape->GetImagePoint(3), CPoint(7, 8));
    // Index 4 is the closing point of the rectangle, so 5 is the first index out of range. Reading
    // there answers (-1,-1), whereas the writes tested below throw for the same index.
    EXPECT_EQ(shape->GetImagePoint(5), CPoint(-1, -1));
    // More points than the kind holds: common message 94.
    const POINT six[] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12}};
    try {
        // Six points against the five a rectangle holds. The ADD_FAILURE after it is reached only
        // if nothing was thrown; try and catch are used instead of EXPECT_THROW to check the
        // message as well.
        CreateZoneShape(&rect, six, 6);
        ADD_FAILURE();
    } catch (const nsDrawException::CDrawException &e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid number of points");
    }
    EXPECT_THROW(shape->SetImagePoint(5, 0, 0), nsDrawException::CDrawException);
    EXPECT_THROW(shape->SetImagePoint(-1, 0, 0), nsDrawException::CDrawException);
    // A multi-segment shape makes its own core zone of the points (a new id), and frees it.
    CZoneType counting(30, "counting line", 0, 0, 0, 0, 0x8000000, -2);
    const POINT multi[] = {{60, 10}, {10, 60}, {40, 70}, {80, 70}};
    std::unique_ptr<CZone> made = CreateZoneShape(&counting, multi, 4);
    ASSERT_TRUE(made);
    ASSERT_NE(made->GetCoreZone(), nullptr);
    // Unlike the rectangle made from points, which has id -1, this shape has a core zone and
    // therefore a real id.
    EXPECT_GT(made->GetZoneId(), 0);
    EXPECT_EQ(qv_zone_get_num_points(made->GetCoreZone()), 4);
    EXPECT_EQ(made->GetNumImagePoints(), 4);
    // Without points: the kind's count, or the type's number of points for a multi-segment one.
    EXPECT_EQ(CreateZoneShape(&counting)->GetNumImagePoints(), 3);
    // Five rather than four, because the count includes the closing point.
    EXPECT_EQ(CreateZoneShape(&rect)->GetNumImagePoints(), 5);
}

// ---- hit tests ----

TEST(ZoneShapeHits, VerticesInsideAndOutside) {
    CZoneType type = testType();
    auto rect = shapeWith<CZoneRectangle>(&type, {{100, 100}, {200, 100}, {200, 200}, {100, 200}, {100, 100}});
    // The result code depends on the selection: on a vertex 240 when selected and 2 when not,
    // inside the polygon 4 and 1, outside 0 in both. The vertex stays -1 unless a vertex is hit.
    // At (100,100) points 0 and 4 coincide and 0 is reported.
    struct Case {
        POINT at;
        int selectedCode, unselectedCode, vertex;
    } cases[] = {
        {{100, 100}, 240, 2, 0}, {{107, 100}, 4, 1, -1}, {{150, 150}, 4, 1, -1}, {{250, 250}, 0, 0, -1},
        {{200, 200}, 240, 2, 2},
        // The ellipse of a vertex: the platform's box of 12 x 12 pixels around it.
        {{94, 100}, 240, 2, 0},  {{93, 100}, 0, 0, -1},  {{105, 100}, 240, 2, 0}, {{106, 100}, 4, 1, -1},
        {{100, 94}, 240, 2, 0},  {{100, 93}, 0, 0, -1},
    };
    // The cases around (100,100) show an uneven reach: 94 to 105 hits the vertex, because the box
    // runs from 94 to 106 and its right and bottom sides do not count. So 106 misses the vertex
    // but still lies on the polygon, while 93 is outside both.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        int vertex = -1;
        EXPECT_EQ(rect->HitTestImage(CPoint(c.at), &vertex, true), c.selectedCode);
        EXPECT_EQ(vertex, c.vertex);
        // Reset so that the second call does not start with the index found by the first.
        vertex = -1;
        EXPECT_EQ(rect->HitTestImage(CPoint(c.at), &vertex, false), c.unselectedCode);
    }
    // Two vertices 8 pixels apart: the lower index wins between them.
    auto close = shapeWith<CZoneDirectional>(&type, {{100, 100}, {108, 100}, {108, 200}, {100, 200}});
    int vertex = -1;
    // With boxes of 94 to 105 and 102 to 113 across, x = 104 lies in both and index 0 is answered;
    // x = 109 lies only in the second.
    EXPECT_EQ(close->HitTestImage(CPoint(104, 100), &vertex, true), 240);
    EXPECT_EQ(vertex, 0);
    EXPECT_EQ(close->HitTestImage(CPoint(109, 100), &vertex, true), 240);
    EXPECT_EQ(vertex, 1);
    // The same over the map points, in map window coordinates.
    rect->SetMapShape(5, std::vector<POINT>{{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}}.data());
    // With origin 0 and scale 2, map point 1 at (50,10) appears at (100,20), the position tested
    // next. Window position (60,60) is map position (30,30), inside the square of 10 to 50.
    rect->SetMapView(CPoint(0, 0), 2.0f, 2.0f);
    EXPECT_EQ(rect->HitTestMap(CPoint(100, 20), &vertex, false), 2);
    EXPECT_EQ(vertex, 1);
    EXPECT_EQ(rect->HitTestMap(CPoint(60, 60), &vertex, false), 1);
}

TEST(ZoneShapeHits, SegmentsWithinFourPixels) {
    // Point p is tested against the segment from a to b. A distance of exactly 4 still counts as
    // near and 5 does not. Past an end, the distance to that end point counts, measured in a
    // straight line: (-3,-3) is within 4 on each axis, but the root of 18 is about 4.2, so it
    // misses.
    struct Case {
        POINT p, a, b;
        bool near;
        const char *why;
    } cases[] = {
        {{25, 4}, {0, 0}, {100, 0}, true, "beside"},
        {{25, 5}, {0, 0}, {100, 0}, false, "beside, too far"},
        {{-4, 0}, {0, 0}, {100, 0}, true, "before A"},
        {{-5, 0}, {0, 0}, {100, 0}, false, "before A, too far"},
        {{104, 0}, {0, 0}, {100, 0}, true, "beyond B"},
        {{105, 0}, {0, 0}, {100, 0}, false, "beyond B, too far"},
        {{-3, -3}, {0, 0}, {100, 0}, false, "before A, 4.2 away"},
        {{25, -4}, {100, 0}, {0, 0}, true, "reversed"},
        {{104, 0}, {100, 0}, {0, 0}, true, "reversed, before A"},
        {{4, 50}, {0, 0}, {0, 100}, true, "vertical"},
        {{0, -5}, {0, 0}, {0, 100}, false, "vertical, before A"},
        {{0, 104}, {0, 100}, {0, 0}, true, "upwards, before A"},
        {{0, 105}, {0, 100}, {0, 0}, false, "upwards, before A, too far"},
        {{0, 104}, {0, 0}, {0, 100}, true, "downwards, beyond B"},
        // A segment of no length is its point.
        {{10, 14}, {10, 10}, {10, 10}, true, "no length, 4 away"},
        {{10, 15}, {10, 10}, {10, 10}, false, "no length, 5 away"},
        {{300, 300}, {10, 10}, {10, 10}, false, "no length, far away"},
        // Far coordinates stay exact.
        {{2000000000, 4}, {-2000000000, 0}, {2000000000, 0}, true, "long"},
    };
    // The long case guards the arithmetic: its segment is 4,000,000,000 units long, more than a
    // 32-bit integer holds, and the square of that, 1.6e19, is also beyond a signed 64-bit one.
    for (const Case &c : cases) EXPECT_EQ(PointNearSegment(c.p, c.a, c.b), c.near) << c.why;
}

TEST(ZoneShapeHits, LinesAndMultiSegments) {
    CZoneType type = testType();
    // Points 0 and 1 are the ends of the line; the arrow runs from their midpoint (50,0) to point
    // 2. So (53,20) hits although it is 20 away from the line, being 3 away from the arrow.
    auto line = shapeWith<CZoneLine>(&type, {{0, 0}, {100, 0}, {50, 40}});
    int vertex = -1;
    EXPECT_EQ(line->HitTestImage(CPoint(25, 4), &vertex, false), 1);
    EXPECT_EQ(line->HitTestImage(CPoint(25, 5), &vertex, false), 0);
    EXPECT_EQ(line->HitTestImage(CPoint(53, 20), &vertex, false), 1);  // near the arrow
    EXPECT_EQ(line->HitTestImage(CPoint(50, 40), &vertex, true), 240);
    EXPECT_EQ(vertex, 2);
    // Point 2 on the midpoint of 0-1: the arrow has no length and hits only near its point.
    auto flat = shapeWith<CZoneLine>(&type, {{0, 0}, {100, 0}, {50, 0}});
    EXPECT_EQ(flat->HitTestImage(CPoint(300, 300), &vertex, false), 0);
    EXPECT_EQ(flat->HitTestImage(CPoint(50, 200), &vertex, false), 0);
    // The polyline runs over points 1 to 4; point 0 is only the tip of the arrow. At x = 25 the
    // segment 1-2 is at y = 65, so (25,67) is about 2 away; at x = 95 the segment 3-4 is also at
    // 65, so (95,68) is just under 3 away.
    auto multi = shapeWith<CZoneMultiSegment>(&type, {{60, 10}, {10, 60}, {40, 70}, {80, 70}, {110, 60}}, 5);
    EXPECT_EQ(multi->HitTestImage(CPoint(25, 67), &vertex, false), 1);   // polyline 1-2
    EXPECT_EQ(multi->HitTestImage(CPoint(95, 68), &vertex, false), 1);   // polyline 3-4
    EXPECT_EQ(multi->HitTestImage(CPoint(60, 40), &vertex, false), 1);   // arrow from mid(2,3) to 0
    EXPECT_EQ(multi->HitTestImage(CPoint(60, 100), &vertex, false), 0);
    // The arrow's midpoint on point 0: no capture of every click.
    auto folded = shapeWith<CZoneMultiSegment>(&type, {{50, 0}, {0, 0}, {100, 0}}, 3);
    EXPECT_EQ(folded->HitTestImage(CPoint(300, 300), &vertex, false), 0);
    // The polyline from (0,0) to (100,0) must still be hit, here 3 pixels away, although the arrow
    // has shrunk to a point.
    EXPECT_EQ(folded->HitTestImage(CPoint(30, 3), &vertex, false), 1);
}

TEST(ZoneShapeHits, PointMenuRules) {
    CZoneType type = testType();
    auto rect = shapeWith<CZoneRectangle>(&type, {});
    auto line = shapeWith<CZoneLine>(&type, {});
    auto three = shapeWith<CZoneMultiSegment>(&type, {}, 3);
    auto four = shapeWith<CZoneMultiSegment>(&type, {}, 4);
    // The rules expected: only a multi-segment shape has the menu, and there not on vertex 0, the
    // arrow tip, nor on -1, which is no vertex. Adding is allowed wherever the menu is; deleting
    // also needs more than three points. The shape pointers are borrowed from the unique_ptrs
    // above.
    struct Case {
        CZone *shape;
        int vertex;
        bool menu, add, remove;
    } cases[] = {
        {rect.get(), 0, false, false, false}, {rect.get(), 2, false, false, false},
        {line.get(), 1, false, false, false}, {three.get(), 0, false, false, false},
        {three.get(), 1, true, true, false},  {three.get(), 2, true, true, false},
        {four.get(), 0, false, false, false}, {four.get(), 3, true, true, true},
        {four.get(), -1, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.shape->GetNumImagePoints()) + " points, vertex " + std::to_string(c.vertex));
        EXPECT_EQ(c.shape->PointMenuAllowed(c.vertex), c.menu);
        EXPECT_EQ(c.shape->CanAddPoint(c.vertex), c.add);
        EXPECT_EQ(c.shape->CanDeletePoint(c.vertex), c.remove);
    }
}

// ---- drawing ----

TEST(ZoneShapeDrawing, WindowCoordinatesTruncateTowardZero) {
    clearZoneProfile();
    CZoneType type = testType();
    auto line = shapeWith<CZoneLine>(&type, {{15, 7}, {5, 7}, {10, 5}});
    // The origin is subtracted before scaling, so it is in image pixels: point 0 gives (15-10)*2 =
    // 10 and (7-5)*2 = 4.
    line->SetImageView(CPoint(10, 5), 2.0f, 2.0f);
    EXPECT_EQ(CPoint(line->ImagePointsOnWindow()[0]), CPoint(10, 4));
    line->SetImageView(CPoint(10, 5), 1.5f, 1.5f);
    // Here (5-10)*1.5 is -7.5, which becomes -7; rounding down would give -8. The case needs a
    // point left of the origin, since for positive values both agree.
    EXPECT_EQ(CPoint(line->ImagePointsOnWindow()[1]), CPoint(-7, 3));
    // The drawing uses them.
    CRecordingDC dc;
    line->DrawOnImage(&dc, false);
    // The first operation is the halo of edge 0-1, drawn before the line itself. Its width 5 is
    // the default line width 3 plus 2.
    EXPECT_EQ(scenetest::recorded(dc).front(), "LineTo pen(solid,5,rgb(0,0,0)) 7,3 -7,3");
}

// What a drawing shows, in words: "edge 1-2 line/black" (points by index, the outline's colour, then the
// halo's), "arrow 0>1 green/black" (from the back to the tip), "handle 3 green", "outline line/white",
// "fill ..." with the brush. Halo and outline passes are merged when they match.
class Figure {
public:
    // Works in two steps: every recorded line becomes an Op, then merge turns runs of them into
    // words. The loop always ends because merge consumes at least one operation per call.
    Figure(const std::vector<POINT> &points, const CRecordingDC &dc) : points_(points) {
        for (const std::string &line : scenetest::recorded(dc)) ops_.push_back(parse(line));
        for (size_t i = 0; i < ops_.size();) i += merge(i);
    }
    // The result that tests compare, in drawing order, so a changed order fails just like a
    // changed figure.
    std::vector<std::string> words;

private:
    // One recorded drawing call. Width stays 0 for a call without a pen, a filled rectangle is
    // reduced to its centre point, and raw keeps the full text for calls that merge does not
    // recognise.
    struct Op {
        std::string what;  // LineTo, Polyline, FillSolidRect, Polygon
        int width = 0;
        COLORREF colour = 0;
        std::vector<POINT> points;
        std::string brush;
        std::string raw;
    };
    static Op parse(const std::string &line) {
        Op op;
        op.raw = line;
        op.what = line.substr(0, line.find(' '));
        int r = 0, g = 0, b = 0;
        const size_t pen = line.find("pen(");
        // The pen style is matched but not stored (%*). Without a pen the zeros set above remain.
        if (pen != std::string::npos) std::sscanf(line.c_str() + pen, "pen(%*[^,],%d,rgb(%d,%d,%d))", &op.width, &r, &g, &b);
        if (op.what == "FillSolidRect") {
            int left = 0, top = 0, right = 0, bottom = 0;
            std::sscanf(line.c_str(), "FillSolidRect rgb(%d,%d,%d) %d,%d,%d,%d", &r, &g, &b, &left, &top, &right, &bottom);
            // A handle is drawn around its vertex, so the centre leads back to the point: a
            // rectangle from 8,8 to 12,12 gives 10,10, which name can look up.
            op.points.push_back({(left + right) / 2, (top + bottom) / 2});
        } else {
            // The coordinates follow the last closing bracket, after the pen and the brush. From
            // "... rgb(0,0,0)) 7,3 -7,3" the points (7,3) and (-7,3) remain.
            std::string rest = line.substr(line.rfind(')') + 1);
            int x = 0, y = 0, used = 0;
            // %n stores how many characters were read and is not counted in the result, so 2 means
            // a whole pair was found. The pointer then advances by that length until no pair is
            // left.
            for (const char *s = rest.c_str(); std::sscanf(s, " %d,%d%n", &x, &y, &used) == 2; s += used)
                op.points.push_back({x, y});
        }
        const size_t brush = line.find("brush(");
        // Cut at the last bracket of the line rather than the next one, because the brush text
        // contains an rgb(...) of its own.
        if (brush != std::string::npos) op.brush = line.substr(brush, line.rfind(')') - brush + 1);
        op.colour = RGB(r, g, b);
        return op;
    }
    // Answers the index of the first point with these coordinates. The closing corner of a
    // rectangle is therefore named 0 again, and a computed position such as an arrow's back
    // appears as "(60,50)".
    std::string name(POINT p) const {
        for (size_t i = 0; i < points_.size(); ++i)
            if (points_[i].x == p.x && points_[i].y == p.y) return std::to_string(i);
        return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }
    // The values have red in the lowest byte, so 0x0000FF is red. A colour outside this list is
    // written out, which makes it visible in a failed comparison.
    static std::string colour(COLORREF c) {
        switch (c) {
        case kLineColour: return "line";
        case 0x00FF00: return "green";
        case 0x0000FF: return "red";
        case 0xFFFFFF: return "white";
        case 0x000000: return "black";
        default: return UiColorText(c).GetString();
        }
    }
    // Compares only the call and its points, not width or colour, since the halo and the line over
    // it differ in exactly those.
    static bool same(const Op &a, const Op &b) {
        if (a.what != b.what || a.points.size() != b.points.size()) return false;
        for (size_t i = 0; i < a.points.size(); ++i)
            if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) return false;
        return true;
    }
    // Consumes the ops of one figure; answers how many.
    size_t merge(size_t i) {
        const Op &op = ops_[i];
        // Answers null past the end, so looking ahead near the last operations stays within the
        // vector.
        auto at = [&](size_t k) -> const Op * { return i + k < ops_.size() ? &ops_[i + k] : nullptr; };
        if (op.what == "LineTo" && op.width == 5) {
            // An arrow is four operations: halo shaft, halo head, shaft, head. It is tried before
            // the edge because both begin with a LineTo of width 5. The fixed widths 5 and 3 mean
            // that Figure understands only drawings made with the default settings.
            const Op *head = at(1), *shaft = at(2), *head2 = at(3);
            if (head && head->what == "Polyline" && head->points.size() == 3 && shaft && same(*shaft, op) && head2 &&
                same(*head2, *head) && shaft->width == 3) {
                words.push_back("arrow " + name(op.points[0]) + ">" + name(op.points[1]) + " " + colour(shaft->colour) +
                                "/" + colour(op.colour));
                return 4;
            }
            // Without an arrow head between them, the two passes of an edge follow each other
            // directly, so the upper line is the next operation.
            if (shaft = at(1); shaft && same(*shaft, op) && shaft->width == 3) {
                words.push_back("edge " + name(op.points[0]) + "-" + name(op.points[1]) + " " + colour(shaft->colour) +
                                "/" + colour(op.colour));
                return 2;
            }
        }
        // Like an edge, but as one Polyline for the whole outline. The points are not named, so
        // the words do not show which corners it passes.
        if (op.what == "Polyline" && op.width == 5 && at(1) && same(*at(1), op) && at(1)->width == 3) {
            words.push_back("outline " + colour(at(1)->colour) + "/" + colour(op.colour));
            return 2;
        }
        if (op.what == "FillSolidRect") {
            words.push_back("handle " + name(op.points[0]) + " " + colour(op.colour));
            return 1;
        }
        if (op.what == "Polygon") {
            words.push_back("fill " + op.brush);
            return 1;
        }
        // An operation that fits no pattern is kept with its full text, so an unexpected or
        // unpaired call fails the comparison instead of vanishing.
        words.push_back("? " + op.raw);
        return 1;
    }
    std::vector<POINT> points_;
    std::vector<Op> ops_;
};

TEST(ZoneShapeDrawing, TheFigureOfEachKind) {
    // Figure depends on these defaults: the halo pen is 3 + 2 = 5 wide, and merge looks for 5 and
    // 3.
    clearZoneProfile();  // widths 3 + 2, handles 4
    CZoneType type = testType();
    CZoneType hatched = testType(HS_DIAGCROSS, 0x00FF00);
    const std::vector<POINT> quad = {{10, 10}, {110, 10}, {110, 90}, {10, 90}};
    const std::vector<POINT> uturn = {{10, 80}, {110, 80}, {110, 50}, {10, 50}, {10, 20}, {110, 20}};
    const std::vector<POINT> line = {{10, 50}, {110, 50}, {60, 90}};
    const std::vector<POINT> multi = {{60, 10}, {10, 60}, {40, 70}, {80, 70}, {110, 60}};
    // Kept apart because the U-turn shape draws the same sequence over its points 0 to 3 after its
    // own red part; see uturnWords.
    const std::vector<std::string> direction = {"edge 1-2 line/black",  "edge 0-3 line/black", "arrow 0>1 green/black",
                                                "arrow 3>2 green/black", "handle 0 green",      "handle 3 green"};
    struct Case {
        const char *kind;
        std::unique_ptr<CZone> shape;
        const std::vector<POINT> *points;
        bool selected;
        std::vector<std::string> words;
    };
    // Filled with push_back, which moves each case in. A braced list would have to copy them, and
    // the unique_ptr inside cannot be copied.
    std::vector<Case> cases;
    cases.push_back({"rectangle", shapeWith<CZoneRectangle>(&type, quad), &quad, false, {"outline line/black"}});
    // Selection turns the halo white and adds handles. All five stored points get one, so the
    // closing corner shows up as a second "handle 0". Unselected, a rectangle has no handles.
    cases.push_back({"rectangle, selected", shapeWith<CZoneRectangle>(&type, quad), &quad, true,
                     {"outline line/white", "handle 0 line", "handle 1 line", "handle 2 line", "handle 3 line",
                      "handle 0 line"}});
    cases.push_back({"rectangle, hatched", shapeWith<CZoneRectangle>(&hatched, quad), &quad, false,
                     {"fill brush(hatch 5,rgb(0,255,0),transparent)", "outline line/black"}});
    cases.push_back({"directional", shapeWith<CZoneDirectional>(&type, quad), &quad, false, direction});
    // Both directions are open, so each side has two arrows, one each way, and the edges are green
    // too.
    cases.push_back({"bidirectional", shapeWith<CZoneBidirectional>(&type, quad), &quad, false,
                     {"edge 1-2 green/black", "edge 0-3 green/black", "arrow 0>1 green/black", "arrow 1>0 green/black",
                      "arrow 3>2 green/black", "arrow 2>3 green/black", "handle 0 green", "handle 3 green"}});
    // Even when selected, this kind shows handles only on points 0 and 3. Only edge 1-2 is green;
    // the arrows have the line colour.
    cases.push_back({"sterile", shapeWith<CZoneSterile>(&type, quad), &quad, true,
                     {"edge 1-2 green/white", "edge 0-3 line/white", "arrow 0>1 line/white", "arrow 3>2 line/white",
                      "handle 0 line", "handle 3 line"}});
    // The red part uses points 2 to 5 and comes first; the words of a directional zone over points
    // 0 to 3 follow.
    std::vector<std::string> uturnWords = {"edge 3-4 red/black", "arrow 5>4 red/black", "edge 5-2 red/black",
                                           "handle 5 red"};
    uturnWords.insert(uturnWords.end(), direction.begin(), direction.end());
    cases.push_back({"uturn", shapeWith<CZoneUturn>(&type, uturn), &uturn, false, uturnWords});
    // The arrow starts halfway between points 0 and 1, at ((10+110)/2, 50) = (60,50). No point
    // lies there, so the words give the coordinates.
    cases.push_back({"line", shapeWith<CZoneLine>(&type, line), &line, false,
                     {"edge 0-1 line/black", "handle 0 line", "handle 1 line", "arrow (60,50)>2 green/black"}});
    // The arrow starts in the middle of the polyline's middle segment, between (40,70) and
    // (80,70), and ends on point 0. Handles appear only in the selected case that follows.
    cases.push_back({"multi-segment", shapeWith<CZoneMultiSegment>(&type, multi, 5), &multi, false,
                     {"edge 1-2 line/black", "edge 2-3 line/black", "edge 3-4 line/black", "arrow (60,70)>0 green/black"}});
    cases.push_back({"multi-segment, selected", shapeWith<CZoneMultiSegment>(&type, multi, 5), &multi, true,
                     {"edge 1-2 line/white", "edge 2-3 line/white", "edge 3-4 line/white", "handle 0 line",
                      "handle 1 line", "handle 2 line", "handle 3 line", "handle 4 line", "arrow (60,70)>0 green/white"}});
    for (Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // A new recorder for each case, so that no operations of the previous shape are counted.
        CRecordingDC dc;
        c.shape->DrawOnImage(&dc, c.selected);
        EXPECT_EQ(Figure(*c.points, dc).words, c.words);
    }
    // The map points draw the same figure; a rectangle of fewer than four map points refuses to draw.
    auto rect = shapeWith<CZoneRectangle>(&type, quad);
    rect->SetMapShape(3, quad.data());
    CRecordingDC dc;
    EXPECT_THROW(rect->DrawOnMap(&dc, false), nsDrawException::CDrawException);
    // Four corners are enough: the outline is closed while drawing, and the words equal those of
    // the image points.
    rect->SetMapShape(4, quad.data());
    rect->DrawOnMap(&dc, false);
    EXPECT_EQ(Figure(quad, dc).words, std::vector<std::string>{"outline line/black"});
    // The widths are the global settings.
    nsDrawingUtilities::CDraw::m_iDefaultPenWidthForeground = 6;
    dc.Clear();
    rect->DrawOnImage(&dc, false);
    // Checked on the raw text, since Figure would not recognise the changed width: 6 + 2 gives a
    // halo of 8. The recorded points also show the outline closed back to 10,10.
    EXPECT_EQ(scenetest::recorded(dc).front(), "Polyline pen(solid,8,rgb(0,0,0)) 10,10 110,10 110,90 10,90 10,10");
    // The width is a static shared by all drawings, so it is read back from the settings;
    // otherwise later tests would draw with 6.
    nsDrawingUtilities::CDraw::LoadSettings();
}

// ---- the map ----

TEST(ZoneShapeMap, TheLinkReadAtConstruction) {
    LogCapture log;
    CZoneType rect(1, "restricted zone", 0, 0, 0, 0, 0x10, -2);
    const std::vector<POINT> quad = {{10, 10}, {110, 10}, {110, 90}, {10, 90}};
    Zone zone(1, quad, 5);
    std::unique_ptr<CZone> unlinked = CreateZoneShape(&rect, zone.get());
    // Without a link both counts are 0. They differ once a rectangle is linked: GetMapPointCount
    // includes the closing point and GetNumMapPoints does not.
    EXPECT_EQ(unlinked->GetMapPointCount(), 0);
    EXPECT_EQ(unlinked->GetNumMapPoints(), 0);
    EXPECT_STREQ(unlinked->GetMapName(), "");
    // A link of the four corners: the fifth map point closes the outline; four are reported.
    QV_ZoneMapLink link{};
    link.count = 4;
    // Every point is different, so a swapped or shifted index would be noticed.
    for (int i = 0; i < 4; ++i) link.points[i] = {100 + i, 200 + i};
    std::snprintf(link.name, sizeof link.name, "floor 1.bmp");
    ASSERT_EQ(qv_zone_set_map_link(zone.get(), &link), QV_OK);
    std::unique_ptr<CZone> linked = CreateZoneShape(&rect, zone.get());
    EXPECT_EQ(linked->GetMapPointCount(), 5);
    EXPECT_EQ(linked->GetNumMapPoints(), 4);
    EXPECT_EQ(linked->GetMapPoint(4), CPoint(100, 200));
    EXPECT_EQ(linked->GetMapPoint(3), CPoint(103, 203));
    EXPECT_EQ(linked->GetMapPoint(6), CPoint(-1, -1));
    EXPECT_STREQ(linked->GetMapName(), "floor 1.bmp");
    // A tampered link: more than six points and a name without its end: six points, 63 characters.
    log.clear();
    // Written straight into the zone, past qv_zone_set_map_link, to show that the constructor
    // itself limits the count and the name length.
    zone.zone->mapLink.count = 9;
    std::memset(zone.zone->mapLink.name, 'a', sizeof zone.zone->mapLink.name);
    std::unique_ptr<CZone> tampered = CreateZoneShape(&rect, zone.get());
    EXPECT_EQ(tampered->GetMapPointCount(), 6);
    EXPECT_EQ(tampered->GetMapName().GetLength(), 63);
    EXPECT_TRUE(log.contains("its map link has 9 points"));
    EXPECT_TRUE(log.contains("its map name is longer than 63 characters"));
    // Map point edits.
    linked->MoveMapPoint(0, 5, -5);
    EXPECT_EQ(linked->GetMapPoint(0), CPoint(105, 195));
    // Index 9 and index -1 are out of range. Unlike SetImagePoint, which throws, these calls must
    // simply return.
    linked->SetMapPoint(9, POINT{1, 1});
    linked->MoveMapPoint(-1, 1, 1);
    linked->ClearMapShape();
    EXPECT_EQ(linked->GetNumMapPoints(), 0);
}

TEST(ZoneShapeMap, LayoutOnTheVisibleMap) {
    CZoneType type = testType();
    // The visible part of the map is the client size divided by zoom times map scale, cut off at
    // the map size, and begins at the scroll position. With client 400, zoom 1 and scale 0.5 that
    // is 800; on a map 400 high the height stays 400. Corners are placed at a quarter and three
    // quarters of it.
    struct Case {
        const char *what;
        std::unique_ptr<CZone> shape;
        CSize client;
        float zoom;
        CPoint scroll;
        float mapScale;
        CSize map;
        std::vector<POINT> expected;
    };
    std::vector<Case> cases;
    // 400 x 400 at zoom 1 over an 800 x 400 map at scale 0.5: the map does not cover the view.
    cases.push_back({"rectangle", shapeWith<CZoneRectangle>(&type, {}), {400, 400}, 1.0f, {0, 0}, 0.5f, {800, 400},
                     {{200, 100}, {600, 100}, {600, 300}, {200, 300}, {200, 100}}});
    // Here 400 / (2 * 0.5) is 400, less than the map, so the map size plays no part. A quarter is
    // 100 and three quarters 300; adding the scroll of 10 and 20 gives 110 to 310 and 120 to 320.
    cases.push_back({"directional, covered, zoom 2", shapeWith<CZoneDirectional>(&type, {}), {400, 400}, 2.0f,
                     {10, 20}, 0.5f, {800, 800}, {{110, 120}, {310, 120}, {310, 320}, {110, 320}}});
    cases.push_back({"uturn", shapeWith<CZoneUturn>(&type, {}), {400, 400}, 1.0f, {0, 0}, 0.5f, {800, 400},
                     {{200, 300}, {600, 300}, {600, 200}, {200, 200}, {200, 100}, {600, 100}}});
    // The line stands upright at half the width, and its third point lies at three quarters of the
    // width and half the height.
    cases.push_back({"line", shapeWith<CZoneLine>(&type, {}), {400, 400}, 1.0f, {0, 0}, 0.5f, {800, 400},
                     {{400, 100}, {400, 300}, {600, 200}}});
    // Every stored point is defined: the points after the third step right along the map.
    cases.push_back({"multi-segment of 5", shapeWith<CZoneMultiSegment>(&type, {}, 5), {400, 400}, 1.0f, {0, 0}, 0.5f,
                     {800, 400}, {{400, 100}, {400, 300}, {600, 200}, {608, 200}, {616, 200}}});
    // A shape of nine points gets only six on the map. Fractions are cut off: three quarters of
    // 610 is 457.5 and becomes 457. Each further point is 8 to the right.
    cases.push_back({"multi-segment of 9", shapeWith<CZoneMultiSegment>(&type, {}, 9), {400, 400}, 1.0f, {0, 0}, 0.5f,
                     {610, 400}, {{305, 100}, {305, 300}, {457, 200}, {465, 200}, {473, 200}, {481, 200}}});
    // The last step would reach 88 + 8 = 96, which is outside a map 96 wide, so it is held at 95.
    cases.push_back({"multi-segment of 6, kept on a narrow map", shapeWith<CZoneMultiSegment>(&type, {}, 6), {400, 400},
                     1.0f, {0, 0}, 0.5f, {96, 400},
                     {{48, 100}, {48, 300}, {72, 200}, {80, 200}, {88, 200}, {95, 200}}});
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.shape->LayoutMapShape(c.client, c.zoom, c.zoom, c.scroll, c.mapScale, c.mapScale, c.map);
        std::vector<POINT> got;
        for (int i = 0; i < c.shape->GetMapPointCount(); ++i) got.push_back(c.shape->GetMapPoint(i));
        // Compared as text so that a failure prints both point lists.
        EXPECT_EQ(text(got), text(c.expected));
        EXPECT_FLOAT_EQ(c.shape->GetMapIconScaleX(), c.mapScale);
    }
    // Five points are stored for the rectangle, as its expected list shows, but the closing one is
    // not reported.
    EXPECT_EQ(cases[0].shape->GetNumMapPoints(), 4);
}

TEST(ZoneShapeMap, TheLinkWrittenAndReadAgainKeepsFourCorners) {
    LogCapture log;
    ZoneOwner owner;
    ASSERT_TRUE(owner.ready);
    CZoneType rect(1, "restricted zone", 0, 0, 0, 0, 0x10, -2);
    Zone zone(1, {{10, 10}, {110, 10}, {110, 90}, {10, 90}}, 8);
    ASSERT_EQ(qv_config_add_zone(owner.config, ZoneOwner::kChannel, zone.get()), QV_OK);
    // The shape must be built on the zone that the channel holds, because UpdateMapLinkage looks
    // the zone up there and writes the link into it.
    _qv_Zone *stored = owner.zone(8);
    ASSERT_NE(stored, nullptr);
    std::unique_ptr<CZone> shape = CreateZoneShape(&rect, stored);
    shape->LayoutMapShape({400, 400}, 1.0f, 1.0f, {0, 0}, 0.5f, 0.5f, {800, 400});
    shape->SetMapName("site.bmp");
    // Each round writes the link, checks it and builds the next shape from it. If the closing
    // point were written too, the count would be 5 instead of 4, so the repetition proves that the
    // link does not grow.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        owner.UpdateMapLinkage(shape.get());
        QV_ZoneMapLink link{};
        ASSERT_EQ(qv_zone_get_map_link(stored, &link), QV_OK);
        EXPECT_EQ(link.count, 4);
        EXPECT_STREQ(link.name, "site.bmp");
        // Corner 2 of the layout: three quarters of 800 is 600 and three quarters of 400 is 300.
        EXPECT_EQ(link.points[2].x, 600);
        EXPECT_EQ(link.points[2].y, 300);
        shape = CreateZoneShape(&rect, stored);
        EXPECT_EQ(shape->GetNumMapPoints(), 4);
        EXPECT_EQ(shape->GetMapPoint(0), CPoint(200, 100));
        EXPECT_EQ(shape->GetMapPoint(3), CPoint(200, 300));
    }
    // Without map points the zone is unlinked.
    shape->ClearMapShape();
    // Clearing alone changes only the shape; this call carries the change to the zone, where the
    // map name must go together with the points.
    owner.UpdateMapLinkage(shape.get());
    QV_ZoneMapLink link{};
    qv_zone_get_map_link(stored, &link);
    EXPECT_EQ(link.count, 0);
    EXPECT_STREQ(link.name, "");
    // No shape, or a shape of a zone the channel does not have: an ERROR line each, nothing written.
    owner.UpdateMapLinkage(nullptr);
    EXPECT_TRUE(log.contains("Called CSettingDlg::UpdateMapLinkage with null zone"));
    // Made before the deletion and from the test's own zone, so the shape still has an id to look
    // up when the channel no longer knows it.
    std::unique_ptr<CZone> stray = CreateZoneShape(&rect, zone.get());
    ASSERT_EQ(qv_config_delete_zone(owner.config, ZoneOwner::kChannel, 8), QV_OK);
    owner.UpdateMapLinkage(stray.get());
    EXPECT_TRUE(log.contains("Could not get QVZone from pZone in CSettingDlg::UpdateMapLinkage"));
}

}  // namespace
