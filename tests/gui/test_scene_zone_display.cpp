// The zone display: what it paints over the picture at zoom 2, selecting, moving a zone whole and
// dragging a vertex (kept on the picture), the pan, zoom requests on modifiers, the point menu with
// Add and Delete, refused point moves, the hidden-zones filter, cursors, focus and the tooltip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "ZoneTestSupport.h"

using namespace zonetest;
using scenetest::gradient;

namespace {

// Drives the zone display with mouse messages and checks what it paints and what it does to the
// zones. The display takes zones, selection and filter from an owner, which also counts updates,
// modifications and zoom requests. A typical test adds zones, selects one, sends a press, moves
// and a release, and then compares the core zone's points, the capture and those counters. Mouse
// positions are window pixels: a picture point p lies at (p - scroll) * zoom. The menu hook and
// the tick and cursor sources are global, so a test that sets them takes them out at its end.
constexpr COLORREF kRed = 0x0000FF, kWhite = 0xFFFFFF, kGreen = 0x00FF00;

// Shared by several tests. Its corner (20, 20), its edge point (60, 20) and its inside point (60,
// 60) are the spots they probe.
const std::vector<POINT> kSquareA = {{20, 20}, {100, 20}, {100, 100}, {20, 100}};

class ZoneDisplayEditing : public ZoneDisplayTest {
protected:
    // A null shape is recorded as a failure with the zone's id, but the test goes on.
    nsZone::CZone *add(QV_ZoneType type, const std::vector<POINT> &points, int id) {
        nsZone::CZone *shape = owner.addZone(type, points, id);
        EXPECT_NE(shape, nullptr) << "zone " << id;
        return shape;
    }
    // Reads the core zone and not the shape's image points, so it shows what an edit has really
    // stored.
    std::vector<POINT> points(int id) { return pointsOf(owner.zone(id)); }
    // Screen position of a view point.
    CPoint screen(CPoint point) {
        view.ClientToScreen(&point);
        return point;
    }
};

// ---- painting ----

TEST_F(ZoneDisplayEditing, PaintsZonesOverThePictureSelectedLast) {
    // Green occurs in no outline or halo here, so a green pixel can only come from the hatch of
    // zone B.
    FindZoneType(kExclusion)->m_crBrush = kGreen;
    nsZone::CZone *a = add(kRectangle, kSquareA, 1);
    // B shares A's top edge and is later in the list; A is selected, so A's outline lies on top.
    add(kExclusion, {{20, 20}, {100, 20}, {100, 60}, {20, 60}}, 2);
    owner.selected = a;
    view.ZoomIn(1);
    view.SetScroll(0, 0);
    // Zoom 2: A spans window (40,40)-(200,200); outline 3 pixels, halo 5, handles of 8 x 8.
    EXPECT_EQ(UiWindowPixel(&view, 120, 40), kRed);
    // A 3 pixel outline on row 40 covers rows 39 to 41, and a 5 pixel halo reaches 38 and 42.
    // White on one of the two sides is enough.
    const COLORREF haloAbove = UiWindowPixel(&view, 120, 38), haloBelow = UiWindowPixel(&view, 120, 42);
    EXPECT_TRUE(haloAbove == kWhite || haloBelow == kWhite) << std::hex << haloAbove << " " << haloBelow;
    // An 8 x 8 handle around (40, 40) reaches (37, 37), while outline and halo end closer to the
    // corner. The same goes for (203, 203) at the opposite corner.
    EXPECT_EQ(UiWindowPixel(&view, 37, 37), kRed);  // handle of vertex 0
    EXPECT_EQ(UiWindowPixel(&view, 203, 203), kRed);
    EXPECT_EQ(UiWindowPixel(&view, 120, 30), gradient(60, 15));  // the picture, zoomed
    // B's hatch: green crossing lines over the picture along a row inside B, none inside A alone.
    int green = 0, picture = 0;
    // Window row 80 is picture row 40, inside both zones. Of its 120 pixels at least 10 must be
    // hatch and more than 60 still picture, so the hatch has to be see-through.
    for (int x = 60; x < 180; ++x) {
        const COLORREF c = UiWindowPixel(&view, x, 80);
        green += c == kGreen ? 1 : 0;
        picture += c == gradient(x / 2, 40) ? 1 : 0;
    }
    EXPECT_GE(green, 10);
    EXPECT_GT(picture, 60);
    // Window row 160 is picture row 80, inside A but below B, whose last row is 60.
    for (int x = 60; x < 180; ++x) ASSERT_NE(UiWindowPixel(&view, x, 160), kGreen) << x;
    // The points come from the core zone at every paint.
    ASSERT_EQ(qv_zone_set_point(owner.zone(1), 2, 140, 100, 0), QV_OK);
    EXPECT_EQ(UiWindowPixel(&view, 255, 150), kRed);  // on the moved edge 1-2, window (200,40)-(280,200)
    EXPECT_NE(UiWindowPixel(&view, 200, 180), kRed);
}

// A shape that fails to draw: logged, left out, the others drawn.
class BrokenShape : public nsZone::CZoneLine {
public:
    using CZoneLine::CZoneLine;
    // Index 99 is far beyond the points of this three-point line, so the call fails with the
    // message that the test looks for in the log.
    void DrawOnImage(CDC *, bool) override { SetImagePoint(99, 0, 0); }
};

TEST_F(ZoneDisplayEditing, AShapeThatCannotBeDrawnIsLeftOut) {
    LogCapture log;
    add(kRectangle, kSquareA, 1);
    Zone line(kLine, {{150, 50}, {250, 50}, {200, 90}}, 9);
    ASSERT_EQ(qv_config_add_zone(owner.config, ZoneOwner::kChannel, line.get()), QV_OK);
    // Put in front of the rectangle's shape, so that a failure which ended the painting would
    // leave the rectangle out too.
    owner.shapes.insert(owner.shapes.begin(), std::make_unique<BrokenShape>(FindZoneType(kLine), owner.zone(9)));
    EXPECT_EQ(UiWindowPixel(&view, 60, 20), kRed);
    EXPECT_TRUE(log.contains("CZoneDisplay::OnPaint: zone 9 not drawn: Invalid selected point"));
}

// ---- selecting and moving ----

TEST_F(ZoneDisplayEditing, AClickSelectsAZoneAndMovesNothing) {
    nsZone::CZone *a = add(kRectangle, kSquareA, 1);
    nsZone::CZone *b = add(kRectangle, {{150, 50}, {250, 50}, {250, 150}, {150, 150}}, 2);
    owner.selected = a;
    mouse(WM_LBUTTONDOWN, {200, 100}, MK_LBUTTON);
    mouse(WM_LBUTTONUP, {200, 100});
    EXPECT_EQ(owner.selected, b);
    // The changed selection asks the owner for one update. modified stays 0, because selecting
    // changes no point.
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.modified, 0);
    EXPECT_EQ(text(points(2)), "(150,50)(250,50)(250,150)(150,150)");
    EXPECT_EQ(text(points(1)), text(kSquareA));
    // Empty ground: nothing.
    mouse(WM_LBUTTONDOWN, {300, 220}, MK_LBUTTON);
    mouse(WM_LBUTTONUP, {300, 220});
    // A click on empty ground keeps the selection; it does not clear it.
    EXPECT_EQ(owner.selected, b);
    EXPECT_EQ(owner.updates, 1);
}

TEST_F(ZoneDisplayEditing, MovingTheSelectedZoneWhole) {
    owner.selected = add(kRectangle, {{10, 10}, {100, 10}, {100, 100}, {10, 100}}, 1);
    view.ZoomIn(1);
    view.SetScroll(0, 0);
    mouse(WM_LBUTTONDOWN, {40, 40}, MK_LBUTTON);
    EXPECT_TRUE(view.IsMovingZone());
    EXPECT_EQ(CWnd::GetCapture(), &view);
    // Positions are turned into picture points first and subtracted afterwards: (40, 40) is (20,
    // 20) and (53, 47) is (26, 23).
    mouse(WM_MOUSEMOVE, {53, 47}, MK_LBUTTON);
    EXPECT_EQ(text(points(1)), "(16,13)(106,13)(106,103)(16,103)");  // + (6, 3)
    EXPECT_EQ(owner.modified, 1);
    EXPECT_EQ(owner.restartNeeded(), 2);
    // Here (60, 60) is (30, 30), which gives (4, 7) from (26, 23). Halving the window distance of
    // (7, 13) would give (3, 6) and lose a pixel. Both moves together make (10, 10), exactly half
    // of the 20 window pixels travelled.
    mouse(WM_MOUSEMOVE, {60, 60}, MK_LBUTTON);  // from (53, 47): + (4, 7)
    EXPECT_EQ(text(points(1)), "(20,20)(110,20)(110,110)(20,110)");
    mouse(WM_LBUTTONUP, {60, 60});
    EXPECT_FALSE(view.IsMovingZone());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // (-1, -1) stands for no drag in progress.
    EXPECT_EQ(view.GetDragStart(), CPoint(-1, -1));
    // A move far across in one step keeps the zone's shape.
    drag({100, 100}, {300, 150});
    EXPECT_EQ(text(points(1)), "(120,45)(210,45)(210,135)(120,135)");
}

TEST_F(ZoneDisplayEditing, AMoveStopsAtThePictureEdges) {
    owner.selected = add(kRectangle, {{10, 10}, {60, 10}, {60, 60}, {10, 60}}, 1);
    // Each axis is limited on its own, and the points share one shift, so the zone keeps its
    // shape. The mouse asks for (-30, -5), but the left edge is at 10, so the shift is (-10, -5).
    drag({30, 30}, {0, 25});
    EXPECT_EQ(text(points(1)), "(0,5)(50,5)(50,55)(0,55)");
    // The mouse asks for (300, 270). The right edge at 50 can go to 319 and the bottom at 55 to
    // 239, the last pixels of a 320 x 240 picture, so the shift is (269, 184).
    drag({30, 30}, {330, 300});
    EXPECT_EQ(text(points(1)), "(269,189)(319,189)(319,239)(269,239)");
    // A point already outside is not pushed further out; the zone still moves the other way.
    owner.selected = add(kRectangle, {{-5, 100}, {60, 100}, {60, 150}, {-5, 150}}, 2);
    drag({30, 120}, {10, 120});
    EXPECT_EQ(text(points(2)), "(-5,100)(60,100)(60,150)(-5,150)");
    drag({30, 120}, {40, 130});
    EXPECT_EQ(text(points(2)), "(5,110)(70,110)(70,160)(5,160)");
}

TEST_F(ZoneDisplayEditing, DraggingAVertex) {
    owner.selected = add(kRectangle, {{30, 40}, {130, 40}, {130, 120}, {30, 120}}, 1);
    view.ZoomIn(1);
    view.SetScroll(10, 20);
    mouse(WM_LBUTTONDOWN, {40, 40}, MK_LBUTTON);  // vertex 0: ((30 - 10) * 2, (40 - 20) * 2)
    EXPECT_TRUE(view.IsDraggingVertex());
    EXPECT_EQ(view.GetVertexIndex(), 0);
    // Half of (101, 51), rounded down, is (50, 25); with the scroll of (10, 20) added, the vertex
    // lands on (60, 45).
    mouse(WM_MOUSEMOVE, {101, 51}, MK_LBUTTON);
    EXPECT_EQ(text(points(1)), "(60,45)(130,40)(130,120)(30,120)");
    mouse(WM_LBUTTONUP, {101, 51});
    // Captured, the mouse may leave the view: the point stays on the picture.
    owner.selected = add(kLine, {{30, 40}, {130, 40}, {80, 100}}, 2);
    mouse(WM_LBUTTONDOWN, {40, 40}, MK_LBUTTON);
    EXPECT_EQ(CWnd::GetCapture(), &view);
    // This would be picture point (-5, 270). It is held to (0, 239), each axis by itself.
    mouse(WM_MOUSEMOVE, {-30, 500}, MK_LBUTTON);
    EXPECT_EQ(text(points(2)), "(0,239)(130,40)(80,100)");
    mouse(WM_LBUTTONUP, {-30, 500});
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
}

TEST_F(ZoneDisplayEditing, ARefusedVertexMoveKeepsThePointAndMarksTheChannel) {
    owner.selected = add(kMultiSegment, {{150, 30}, {50, 150}, {150, 170}, {250, 150}}, 1);
    // Vertex 2 onto the line of its neighbours folds the polyline back on itself: refused.
    mouse(WM_LBUTTONDOWN, {150, 170}, MK_LBUTTON);
    // The press must have caught the vertex, or unchanged points below would prove nothing.
    ASSERT_TRUE(view.IsDraggingVertex());
    // Vertices 1 and 3 lie at (50, 150) and (250, 150). With vertex 2 at (330, 150), the last
    // segment would run back over the one before it.
    mouse(WM_MOUSEMOVE, {330, 150}, MK_LBUTTON);
    mouse(WM_LBUTTONUP, {330, 150});
    EXPECT_EQ(text(points(1)), "(150,30)(50,150)(150,170)(250,150)");
    // Counted although no point has changed, so modified tells of an attempted edit and not of new
    // geometry.
    EXPECT_EQ(owner.modified, 1);
}

// ---- panning and zoom requests ----

TEST_F(ZoneDisplayEditing, HiddenZonesAreNeitherDrawnNorHitAndADragPans) {
    owner.selected = add(kRectangle, kSquareA, 1);
    // The filter hides the selected zone as well. Its top edge passes through (60, 20), where only
    // the picture may show now.
    owner.filter = 0;  // "Hide zones"
    EXPECT_EQ(UiWindowPixel(&view, 60, 20), gradient(60, 20));
    int vertex = -1;
    // A vertex and an inside point of the hidden zone; 0 is the answer for no hit.
    EXPECT_EQ(view.HitTestAll(CPoint(20, 20), &vertex), 0);
    EXPECT_EQ(view.HitTestAll(CPoint(60, 60), &vertex), 0);
    view.ZoomIn(1);
    view.SetScroll(40, 40);
    mouse(WM_LBUTTONDOWN, {100, 100}, MK_LBUTTON);
    // The first move only starts the pan and leaves the scroll alone. Distances are counted from
    // (120, 100), not from the press at (100, 100).
    mouse(WM_MOUSEMOVE, {120, 100}, MK_LBUTTON);
    EXPECT_TRUE(view.IsPanning());
    EXPECT_EQ(view.GetCurrentCursor(), qv_zone_cursor(IDC_ZONE_MOVE_PRESSED));
    EXPECT_EQ(CWnd::GetCapture(), &view);
    mouse(WM_MOUSEMOVE, {60, 80}, MK_LBUTTON);  // 60 and 20 window pixels: 30 and 10 picture pixels
    // Pulling the picture left and up raises the scroll: (40, 40) + (30, 10).
    EXPECT_EQ(view.GetScroll(), CPoint(70, 50));
    mouse(WM_LBUTTONUP, {60, 80});
    EXPECT_FALSE(view.IsPanning());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(text(points(1)), text(kSquareA));
    EXPECT_EQ(owner.modified, 0);
    // A right-button drag does not pan.
    mouse(WM_MOUSEMOVE, {10, 10}, MK_RBUTTON);
    mouse(WM_MOUSEMOVE, {90, 90}, MK_RBUTTON);
    EXPECT_FALSE(view.IsPanning());
}

TEST_F(ZoneDisplayEditing, ZoomRequestsOnModifiers) {
    owner.selected = add(kMultiSegment, {{150, 30}, {50, 150}, {150, 170}, {250, 150}}, 1);
    int menus = 0;
    // The hook takes the place of the popup menu, counts it and returns 0, which means that
    // nothing was chosen.
    UiSetPopupMenuHook([&](const CMenu &, UINT, int, int) { return ++menus, 0u; });
    // The flags of a press include its own button and those of the release do not, as in real
    // mouse messages. On a vertex, Ctrl turns the right click into a zoom request and no point
    // menu opens.
    struct Case {
        const char *what;
        UINT down, up;
        UINT downFlags, upFlags;
        CPoint at;
        int zoomIns, zoomOuts, menus;
    } cases[] = {
        {"shift + left", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_SHIFT, MK_SHIFT, {300, 200}, 1, 0, 0},
        {"ctrl + left", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON | MK_CONTROL, MK_CONTROL, {300, 200}, 1, 0, 0},
        {"ctrl + right on a vertex", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_CONTROL, MK_CONTROL, {150, 170}, 0, 1, 0},
        {"right with the left held", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON | MK_LBUTTON, MK_LBUTTON, {300, 200}, 0, 1, 0},
        {"plain left", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, 0, {300, 200}, 0, 0, 0},
        {"plain right, empty ground", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0, {300, 200}, 0, 0, 0},
        {"plain right on a vertex", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON, 0, {150, 170}, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner.zoomIns = owner.zoomOuts = 0;
        menus = 0;
        mouse(c.down, c.at, c.downFlags);
        mouse(c.up, c.at, c.upFlags);
        EXPECT_EQ(owner.zoomIns, c.zoomIns);
        EXPECT_EQ(owner.zoomOuts, c.zoomOuts);
        EXPECT_EQ(menus, c.menus);
    }
    // The hook holds a reference to the local counter, so it must be gone before the test returns.
    UiSetPopupMenuHook(nullptr);
}

// ---- the point menu ----

struct Offered {
    // Each entry is the command id and the text, such as "1 Add", so a swapped id is noticed too.
    std::vector<std::string> items;
    UINT flags = 0;
    CPoint at;
    int shown = 0;
};

TEST_F(ZoneDisplayEditing, ThePointMenuOffersAddAndDelete) {
    nsZone::CZone *three = add(kMultiSegment, {{150, 30}, {50, 150}, {250, 150}}, 1);
    nsZone::CZone *four = add(kMultiSegment, {{150, 230}, {50, 200}, {150, 210}, {250, 200}}, 2);
    nsZone::CZone *rect = add(kRectangle, {{280, 20}, {310, 20}, {310, 60}, {280, 60}}, 3);
    Offered offered;
    UiSetPopupMenuHook([&](const CMenu &menu, UINT flags, int x, int y) {
        ++offered.shown;
        offered.flags = flags;
        offered.at = CPoint(x, y);
        offered.items.clear();
        for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
            CString item;
            menu.GetMenuString(static_cast<UINT>(i), item, MF_BYPOSITION);
            offered.items.push_back(std::to_string(menu.GetMenuItemID(i)) + " " + item.GetString());
        }
        return 0u;  // nothing chosen
    });
    // Add is offered on vertices 1 and 2 of the selected polyline, but not on vertex 0. Delete is
    // offered on the polyline with four points and not on the one with three. The rectangle's
    // corner gets no menu, and neither does a vertex of a zone that is not selected.
    struct Case {
        const char *what;
        nsZone::CZone *selected;
        CPoint at;
        std::vector<std::string> items;  // empty: no menu
    } cases[] = {
        {"3 points, vertex 2", three, {250, 150}, {"1 Add"}},
        {"3 points, vertex 1", three, {50, 150}, {"1 Add"}},
        {"3 points, vertex 0", three, {150, 30}, {}},
        {"4 points, vertex 2", four, {150, 210}, {"1 Add", "2 Delete"}},
        {"rectangle, vertex 1", rect, {310, 20}, {}},
        {"inside, not a vertex", four, {100, 205}, {}},
        {"a vertex of a zone not selected", rect, {250, 150}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        owner.selected = c.selected;
        offered = Offered{};
        mouse(WM_RBUTTONDOWN, c.at, MK_RBUTTON);
        mouse(WM_RBUTTONUP, c.at);
        EXPECT_EQ(offered.shown, c.items.empty() ? 0 : 1);
        EXPECT_EQ(offered.items, c.items);
        // Without a popup there are no flags and no position to compare.
        if (offered.shown == 0) continue;
        EXPECT_NE(offered.flags & TPM_CENTERALIGN, 0u);
        // The menu is placed in screen coordinates, while the mouse message carries view
        // coordinates.
        EXPECT_EQ(offered.at, screen(c.at));
    }
    EXPECT_EQ(qv_zone_get_num_points(owner.zone(1)), 3);
    EXPECT_EQ(owner.modified, 0);
    UiSetPopupMenuHook(nullptr);
}

TEST_F(ZoneDisplayEditing, AddedPointsFollowTheMouseUntilTheRelease) {
    nsZone::CZone *shape = add(kMultiSegment, {{150, 30}, {50, 150}, {150, 210}, {250, 150}}, 1);
    owner.selected = shape;
    // Answers each popup as if Add had been picked.
    UiSetPopupMenuHook([](const CMenu &, UINT, int, int) { return ID_ZONE_POINT_ADD; });
    // On vertex 1: inserted before it, followed as 1.
    mouse(WM_RBUTTONDOWN, {52, 152}, MK_RBUTTON);
    mouse(WM_RBUTTONUP, {52, 152});
    EXPECT_EQ(text(points(1)), "(150,30)(52,152)(50,150)(150,210)(250,150)");
    EXPECT_TRUE(view.IsDraggingVertex());
    EXPECT_EQ(view.GetVertexIndex(), 1);
    // The shape's image points must grow with the core zone, or an index would mean different
    // points in the two.
    EXPECT_EQ(shape->GetNumImagePoints(), 5);
    EXPECT_EQ(CWnd::GetCapture(), &view);
    EXPECT_EQ(owner.modified, 1);
    mouse(WM_MOUSEMOVE, {30, 170}, 0);  // no button held: it follows
    EXPECT_EQ(text(points(1)), "(150,30)(30,170)(50,150)(150,210)(250,150)");
    EXPECT_EQ(owner.modified, 2);
    // The release outside the view ends it (the view had the mouse); the point stays where it was.
    mouse(WM_LBUTTONUP, {-50, -40});
    EXPECT_FALSE(view.IsDraggingVertex());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // With the drag over, a move without a button changes nothing any more.
    mouse(WM_MOUSEMOVE, {40, 100}, 0);
    EXPECT_EQ(text(points(1)), "(150,30)(30,170)(50,150)(150,210)(250,150)");
    // On vertex 3: inserted at 4, followed as 4.
    mouse(WM_RBUTTONDOWN, {150, 210}, MK_RBUTTON);
    mouse(WM_RBUTTONUP, {150, 210});
    // On vertex 1 the new point took the vertex's own index. Here it goes behind the vertex: (150,
    // 210) stays at 3 and the former last point moves on to 5.
    EXPECT_EQ(view.GetVertexIndex(), 4);
    EXPECT_EQ(qv_zone_get_num_points(owner.zone(1)), 6);
    mouse(WM_MOUSEMOVE, {200, 230}, 0);
    EXPECT_EQ(text(points(1)), "(150,30)(30,170)(50,150)(150,210)(200,230)(250,150)");
    mouse(WM_LBUTTONDOWN, {200, 230}, MK_LBUTTON);  // ignored while the point follows
    mouse(WM_LBUTTONUP, {200, 230});
    EXPECT_FALSE(view.IsDraggingVertex());
    UiSetPopupMenuHook(nullptr);
}

TEST_F(ZoneDisplayEditing, DeleteTakesTheVertexAway) {
    nsZone::CZone *shape = add(kMultiSegment, {{150, 30}, {50, 150}, {150, 210}, {250, 150}}, 1);
    owner.selected = shape;
    UiSetPopupMenuHook([](const CMenu &, UINT, int, int) { return ID_ZONE_POINT_DELETE; });
    mouse(WM_RBUTTONDOWN, {150, 210}, MK_RBUTTON);
    mouse(WM_RBUTTONUP, {150, 210});
    // Vertex 2 is gone and its neighbours are joined, which leaves three points.
    EXPECT_EQ(text(points(1)), "(150,30)(50,150)(250,150)");
    EXPECT_EQ(shape->GetNumImagePoints(), 3);
    // Unlike Add, Delete leaves no point following the mouse.
    EXPECT_FALSE(view.IsDraggingVertex());
    EXPECT_EQ(owner.modified, 1);
    EXPECT_EQ(owner.restartNeeded(), 2);
    UiSetPopupMenuHook(nullptr);
}

// ---- cursors, focus, tooltip ----

TEST_F(ZoneDisplayEditing, CursorsAndFocus) {
    owner.selected = add(kRectangle, kSquareA, 1);
    add(kRectangle, {{150, 50}, {250, 50}, {250, 150}, {150, 150}}, 2);
    CWnd *edit = owner.GetDlgItem(scenetest::IDC_SCENE_EDIT);
    // The focus starts elsewhere, so finding it on the view later shows that mouse moves alone
    // brought it there.
    UiUserFocus(edit);
    ASSERT_EQ(CWnd::GetFocus(), edit);
    // In order: inside the selected zone, on its vertex 2, inside the other zone, and on empty
    // ground.
    struct Case {
        CPoint at;
        HCURSOR cursor;
    } cases[] = {
        {{60, 60}, qv_zone_cursor(IDC_ZONE_MOVE)},
        {{100, 100}, UiLoadCursor(IDC_SIZEALL)},
        {{200, 100}, UiLoadCursor(IDC_ARROW)},  // a zone not selected
        {{300, 220}, UiLoadCursor(IDC_ARROW)},
    };
    for (const Case &c : cases) {
        mouse(WM_MOUSEMOVE, c.at);
        EXPECT_EQ(view.GetCurrentCursor(), c.cursor) << c.at.x << "," << c.at.y;
    }
    EXPECT_EQ(CWnd::GetFocus(), &view);
    mouse(WM_LBUTTONDOWN, {60, 60}, MK_LBUTTON);
    EXPECT_EQ(view.GetCurrentCursor(), qv_zone_cursor(IDC_ZONE_MOVE_PRESSED));
    mouse(WM_LBUTTONUP, {60, 60});
    // If the two cursors were the same handle, the check on the pressed one would say nothing.
    EXPECT_NE(qv_zone_cursor(IDC_ZONE_MOVE), qv_zone_cursor(IDC_ZONE_MOVE_PRESSED));
}

// Moved on only by the test, so the time the cursor has rested does not depend on how fast the
// test runs.
DWORD g_ticks = 100000;
POINT g_cursor{0, 0};
DWORD testTicks() { return g_ticks; }
BOOL testCursor(POINT *p) {
    *p = g_cursor;
    return TRUE;
}

TEST_F(ZoneDisplayEditing, TheTooltipShowsTheLabelAfterRestAndHidesWhileDragging) {
    owner.selected = add(kRectangle, kSquareA, 1);
    UiSetTickSource(testTicks);
    UiSetCursorSource(testCursor);
    // The tooltip reads the cursor from the source and the hit test uses the message, so both must
    // name the same point.
    g_cursor = screen({60, 60});
    mouse(WM_MOUSEMOVE, {60, 60});
    CWndTimedTooltip &tip = view.GetTooltip();
    ASSERT_TRUE(tip.IsCreated());
    CString label;
    tip.GetWindowText(label);
    EXPECT_STREQ(label, (std::string(" 1: ") + qv_zone_type_get_name(kRectangle, 1)).c_str());
    EXPECT_FALSE(tip.IsShown());
    g_ticks += 800;
    // The tooltip's own timer runs here, so messages are pumped for up to 2 s, but the rest it
    // measures comes from g_ticks.
    EXPECT_TRUE(UiPumpUntil([&] { return tip.IsShown(); }, 2000));
    // A drag hides it, and it stays hidden while the mouse moves.
    mouse(WM_LBUTTONDOWN, {60, 60}, MK_LBUTTON);
    g_cursor = screen({70, 65});
    mouse(WM_MOUSEMOVE, {70, 65}, MK_LBUTTON);
    EXPECT_FALSE(tip.IsShown());
    // Long enough for a resting cursor to bring the box up, so only the drag can be what keeps it
    // hidden.
    g_ticks += 800;
    UiPumpFor(200);
    EXPECT_FALSE(tip.IsShown());
    mouse(WM_LBUTTONUP, {70, 65});
    // Over nothing: hidden.
    g_cursor = screen({300, 220});
    mouse(WM_MOUSEMOVE, {300, 220});
    g_ticks += 800;
    UiPumpFor(200);
    EXPECT_FALSE(tip.IsShown());
    UiSetTickSource(nullptr);
    UiSetCursorSource(nullptr);
}

// Without an owner, or with the page's own neutral answers, the display shows and hits nothing.
TEST(ZoneDisplayNeutral, ThePagesNeutralAnswers) {
    CZoneDisplay view;
    int vertex = -1;
    // Neither a window nor an owner exists yet, and the hit test still has to answer with 0.
    EXPECT_EQ(view.HitTestAll(CPoint(1, 1), &vertex), 0);
    CSettingDlg plain(nullptr);
    view.SetOwner(&plain);
    EXPECT_EQ(view.HitTestAll(CPoint(1, 1), &vertex), 0);
    // Starts as true, so that the false below shows that the call writes the flag even for a null
    // zone.
    bool selected = true;
    EXPECT_FALSE(plain.IsZoneVisible(nullptr, &selected));
    EXPECT_FALSE(selected);
    // The page by itself answers with empty lists, zero or null, so the display can be attached to
    // it before it has zones.
    EXPECT_TRUE(plain.GetZoneShapes().empty());
    EXPECT_EQ(plain.GetNumZones(), 0);
    EXPECT_EQ(plain.GetZoneAt(0), nullptr);
    EXPECT_EQ(plain.FindZoneById(1), nullptr);
    EXPECT_EQ(plain.GetSelectedZone(), nullptr);
    EXPECT_EQ(plain.GetSelectedZoneShape(), nullptr);
}

}  // namespace
