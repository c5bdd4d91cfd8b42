// Zone drawing: the calls a zone makes (fill, halo, outline, handles) per brush and selection, the
// other figures, arrow heads, the pixels of a selected hatched zone, bad point indexes at a handler,
// and the drawing settings read from the profile store.
#include <gtest/gtest.h>

#include <set>

#include "LogCapture.h"
#include "SceneTestSupport.h"
#include "runtime/QVProfile.h"
#include "scene/DrawingUtilities.h"

using namespace nsDrawingUtilities;
using namespace scenetest;

namespace {

// Every role in a zone gets its own colour, so a recorded call or a pixel tells which part drew
// it. Navy serves as a background that no part of the zone uses.
constexpr COLORREF kRed = RGB(255, 0, 0), kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0),
                   kGreen = RGB(0, 255, 0), kNavy = RGB(0, 0, 128);

// The last point repeats the first, because a polyline does not close itself. The first corner
// therefore also gets its handle twice.
const POINT kTriangle[] = {{10, 10}, {50, 10}, {30, 40}, {10, 10}};
constexpr const char *kTrianglePoints = " 10,10 50,10 30,40 10,10";

// Draws one zone into a recording DC and returns the calls as text, in drawing order. The line is
// 3 wide and the halo adds 2, so halo pens appear as 5 wide. handleWidth is half the side of a
// handle.
std::vector<std::string> drawZone(bool selected, int brushStyle, int handleWidth = 4) {
    CRecordingDC dc;
    CDraw draw(&dc, kTriangle, 4, selected, kRed, kWhite, kBlack, kGreen, brushStyle, 3, 2, PS_SOLID, handleWidth);
    draw.DrawZone();
    return recorded(dc);
}

TEST(SceneDraw, ZoneFillHaloOutlineAndHandles) {
    const std::string outline = std::string("Polyline pen(solid,3,rgb(255,0,0))") + kTrianglePoints;
    // The order is what counts: fill, halo, outline, handles. The fill has a 3 wide border of its
    // own along the outline, which the later halo covers. Handles come last so that nothing hides
    // them; the one at (10, 10) spans 10 - 4 = 6 to 10 + 4 = 14.
    EXPECT_EQ(drawZone(true, HS_FDIAGONAL),
              (std::vector<std::string>{
                  std::string("Polygon pen(solid,3,rgb(0,255,0)) brush(hatch 2,rgb(0,255,0),transparent)") +
                      kTrianglePoints,
                  std::string("Polyline pen(solid,5,rgb(255,255,255))") + kTrianglePoints, outline,
                  "FillSolidRect rgb(255,0,0) 6,6,14,14", "FillSolidRect rgb(255,0,0) 46,6,54,14",
                  "FillSolidRect rgb(255,0,0) 26,36,34,44", "FillSolidRect rgb(255,0,0) 6,6,14,14"}));
    // Not selected: the deselected halo, no handles.
    EXPECT_EQ(drawZone(false, kBrushNone),
              (std::vector<std::string>{std::string("Polyline pen(solid,5,rgb(0,0,0))") + kTrianglePoints, outline}));
    // All brushes are drawn deselected, so a zone without fill makes two calls, halo and outline,
    // and any fill adds exactly one before them.
    struct Brush {
        int style;
        const char *fill;  // null: no fill drawn
    } brushes[] = {
        {kBrushNone, nullptr},
        {kBrushSolid, "brush(solid,rgb(0,255,0))"},
        {0, "brush(hatch 0,rgb(0,255,0),transparent)"},
        {1, "brush(hatch 1,rgb(0,255,0),transparent)"},
        {2, "brush(hatch 2,rgb(0,255,0),transparent)"},
        {3, "brush(hatch 3,rgb(0,255,0),transparent)"},
        {4, "brush(hatch 4,rgb(0,255,0),transparent)"},
        {5, "brush(hatch 5,rgb(0,255,0),transparent)"},
    };
    for (const Brush &b : brushes) {
        SCOPED_TRACE(b.style);
        const std::vector<std::string> ops = drawZone(false, b.style);
        if (b.fill == nullptr) {
            EXPECT_EQ(ops.size(), 2u);
        } else {
            ASSERT_EQ(ops.size(), 3u);
            EXPECT_EQ(ops[0], std::string("Polygon pen(solid,3,rgb(0,255,0)) ") + b.fill + kTrianglePoints);
        }
    }
    // Hatch styles run from 0 to 5, so 6 is the first one past the end. The failure line is
    // reached only if nothing was thrown.
    for (int bad : {-3, 6, 9}) {
        try {
            drawZone(false, bad);
            ADD_FAILURE() << bad;
        } catch (const nsDrawException::CDrawException &e) {
            EXPECT_STREQ(e.GetMessage(), "Brush could not be created");
        }
    }
}

TEST(SceneDraw, EdgesArrowsCrosshairAndSquares) {
    const POINT line[] = {{0, 0}, {20, 0}};
    CRecordingDC dc;
    CDraw draw(&dc, line, 2, true, kRed, kWhite, kBlack, kGreen, kBrushNone, 3, 2, PS_SOLID, 4);
    // The indexes give the direction: the line runs from point 1 at (20, 0) to point 0. The wide
    // halo goes first, or it would cover the line.
    draw.DrawEdge(1, 0);
    EXPECT_EQ(recorded(dc), (std::vector<std::string>{"LineTo pen(solid,5,rgb(255,255,255)) 20,0 0,0",
                                                      "LineTo pen(solid,3,rgb(255,0,0)) 20,0 0,0"}));
    // The recorder keeps adding calls, so it is emptied between figures and each list holds one
    // step only.
    dc.Clear();
    // Tip at the first point (20, 0), the back towards the second; halo first.
    draw.DrawArrow(1, 0);
    // The two wings lie 10 back from the tip and 10 to either side, hence (10, -10) and (10, 10).
    EXPECT_EQ(recorded(dc),
              (std::vector<std::string>{"LineTo pen(solid,5,rgb(255,255,255)) 0,0 20,0",
                                        "Polyline pen(solid,5,rgb(255,255,255)) 10,-10 20,0 10,10",
                                        "LineTo pen(solid,3,rgb(255,0,0)) 0,0 20,0",
                                        "Polyline pen(solid,3,rgb(255,0,0)) 10,-10 20,0 10,10"}));
    dc.Clear();
    // Here the tip comes first and the back second. The last argument asks for a filled head,
    // which is a Polygon with pen and brush in the same colour, and without a halo.
    draw.DrawArrowHead(POINT{20, 0}, POINT{0, 0}, PS_SOLID, 1, kGreen, true);
    EXPECT_EQ(recorded(dc), std::vector<std::string>{
                                "Polygon pen(solid,1,rgb(0,255,0)) brush(solid,rgb(0,255,0)) 10,-10 20,0 10,10"});
    dc.Clear();
    // The centre of the rectangle is (20, 15). The coloured lines span the rectangle, and the halo
    // lines run one pixel further at each end: 9 to 21 down and 9 to 31 across.
    draw.DrawCrosshair(RECT{10, 10, 30, 20}, kRed);
    EXPECT_EQ(recorded(dc), (std::vector<std::string>{"LineTo pen(solid,3,rgb(255,255,255)) 20,9 20,21",
                                                      "LineTo pen(solid,3,rgb(255,255,255)) 9,15 31,15",
                                                      "LineTo pen(solid,1,rgb(255,0,0)) 20,10 20,20",
                                                      "LineTo pen(solid,1,rgb(255,0,0)) 10,15 30,15"}));
    dc.Clear();
    // This handle takes its own centre, half width and colour: 7 - 3 = 4 to 7 + 3 = 10. DrawHandle
    // uses the figure's values at point 1, (20, 0), so it spans 16 to 24 and -4 to 4.
    draw.DrawHandleAt(7, 8, 3, kBlack);
    draw.DrawHandle(1);
    EXPECT_EQ(recorded(dc), (std::vector<std::string>{"FillSolidRect rgb(0,0,0) 4,5,10,11",
                                                      "FillSolidRect rgb(255,0,0) 16,-4,24,4"}));
    // No DC: every figure refuses with 93.
    CDraw none(nullptr, 3);
    // Constructing with a null DC is allowed; the exception comes only when a figure is drawn.
    try {
        none.DrawZone();
        ADD_FAILURE();
    } catch (const nsDrawException::CDrawException &e) {
        EXPECT_STREQ(e.GetMessage(), "Invalid device context");
    }
    EXPECT_THROW(none.DrawCrosshair(RECT{0, 0, 1, 1}, 0), nsDrawException::CDrawException);
    // A CDC object with no device context behind it has to be refused as well, which a test for a
    // null pointer alone would let through.
    CDC unattached;
    EXPECT_THROW(CDraw(&unattached, 3).DrawStroke(POINT{0, 0}, POINT{1, 1}, PS_SOLID, 1, 0),
                 nsDrawException::CDrawException);
    // A one-point figure only.
    EXPECT_THROW(draw.DrawSinglePoint(), nsDrawException::CDrawException);
}

TEST(SceneDraw, ArrowHeads) {
    // The head is listed as wing, tip, wing, and the tip is the end point. For the arrow to the
    // right the wings are at x 20 - 10 = 10, with y -10 and 10.
    struct Case {
        POINT start, end;
        POINT head[3];
    } cases[] = {
        {{0, 0}, {20, 0}, {{10, -10}, {20, 0}, {10, 10}}},
        // Truncation after the single-precision rotation: one pixel off the exact values.
        {{0, 0}, {0, 20}, {{10, 11}, {0, 20}, {-9, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.end.x << "," << c.end.y);
        POINT head[3];
        ASSERT_TRUE(CDrawArrow(c.start, c.end, SIZE{10, 10}, true, false).ComputeHead(head));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(head[i].x, c.head[i].x) << i;
            EXPECT_EQ(head[i].y, c.head[i].y) << i;
        }
    }
    // Equal ends have no direction to turn the head to. ComputeHead and Draw both return false,
    // and nothing reaches the DC.
    CDrawArrow still(POINT{5, 5}, POINT{5, 5}, SIZE{10, 10}, true, true);
    POINT head[3];
    EXPECT_FALSE(still.ComputeHead(head));
    CRecordingDC dc;
    EXPECT_FALSE(still.Draw(&dc));
    EXPECT_TRUE(dc.Ops().empty());
    // This class reports a null DC by its return value, where CDraw throws.
    EXPECT_FALSE(CDrawArrow(POINT{0, 0}, POINT{9, 9}, SIZE{10, 10}, true, true).Draw(nullptr));
}

TEST(SceneDraw, PixelsOfASelectedHatchedZone) {
    CBitmap raster;
    ASSERT_TRUE(raster.CreateRaster(140, 120));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    RECT all{0, 0, 140, 120};
    dc.FillSolidRect(&all, kNavy);
    // The 5 wide halo on the top edge covers y 18 to 22 and the 3 wide outline covers 19 to 21.
    // The samples at x 61 keep clear of the handles, which reach only 4 pixels from the corners.
    const POINT box[] = {{20, 20}, {100, 20}, {100, 80}, {20, 80}, {20, 20}};
    CDraw(&dc, box, 5, true, kRed, kWhite, kBlack, kGreen, HS_VERTICAL, 3, 2, PS_SOLID, 4).DrawZone();
    dc.DeleteDC();
    // Centre of the top edge: outline; 2 pixels off: halo; 4 pixels off: background outside, fill inside.
    EXPECT_EQ(raster.GetPixel(61, 20), kRed);
    EXPECT_EQ(raster.GetPixel(61, 18), kWhite);
    EXPECT_EQ(raster.GetPixel(61, 22), kWhite);
    EXPECT_EQ(raster.GetPixel(61, 16), kNavy);
    // Either colour is right: the pixel may fall on a hatch line or between two, depending on
    // where the pattern starts.
    const COLORREF inside = raster.GetPixel(61, 24);
    EXPECT_TRUE(inside == kNavy || inside == kGreen) << std::hex << inside;
    // Left edge: the same across.
    EXPECT_EQ(raster.GetPixel(20, 50), kRed);
    EXPECT_EQ(raster.GetPixel(18, 50), kWhite);
    EXPECT_EQ(raster.GetPixel(16, 50), kNavy);
    // Handles: 8 x 8 squares of the line colour centred on the points.
    for (const POINT &p : {POINT{17, 17}, POINT{23, 23}, POINT{97, 77}, POINT{103, 83}, POINT{103, 17}})
        EXPECT_EQ(raster.GetPixel(p.x, p.y), kRed) << p.x << "," << p.y;
    // A handle's right and bottom edges are exclusive: the one on (100, 80) ends at (103, 83), so
    // this pixel is already background.
    EXPECT_EQ(raster.GetPixel(104, 84), kNavy);
    // The hatch along a scan line inside: green every 8 pixels, the background between.
    std::vector<int> hatch;
    // The range stays inside the box, away from the halo on both sides, so only hatch and
    // background can occur.
    for (int x = 30; x < 90; ++x) {
        const COLORREF c = raster.GetPixel(x, 50);
        ASSERT_TRUE(c == kGreen || c == kNavy) << x;
        if (c == kGreen) hatch.push_back(x);
    }
    // 60 columns with a line every 8 hold at least 7 lines. Only the spacing is checked, not the
    // position of the first line.
    ASSERT_GE(hatch.size(), 7u);
    for (size_t i = 1; i < hatch.size(); ++i) EXPECT_EQ(hatch[i] - hatch[i - 1], 8);
}

// A view whose paint draws a figure with a point that is not there.
class BadPointView : public CStatic {
public:
    // The second point of the edge to draw. The test sets it before the control is attached,
    // because showing the dialog may already paint the view.
    int index = -1;
    bool painted = false;
    // Set only after the drawing call has returned, so it stays false when that call throws.
    bool finished = false;

protected:
    void OnPaint() override {
        painted = true;
        // Built outside the guarded part, so the paint is ended properly when the exception is
        // caught there.
        CPaintDC dc(this);
        // The guard catches what the drawing throws, so it does not leave the handler, and logs
        // the given name in front of the message.
        qv_scene_guard("BadPointView::OnPaint", [&] {
            const POINT points[] = {{1, 1}, {5, 5}, {9, 1}};
            CDraw(&dc, points, 3, true, kRed, kWhite, kBlack, kGreen, kBrushNone, 3, 2, PS_SOLID, 4).DrawEdge(0, index);
            finished = true;
        });
    }
};

TEST(SceneDraw, PointsOutsideTheFigureEndTheHandlerWithOneErrorLine) {
    const POINT points[] = {{1, 1}, {5, 5}, {9, 1}};
    CRecordingDC recording;
    CDraw draw(&recording, points, 3, false, 0, 0, 0, 0, kBrushNone, 3, 2, PS_SOLID, 4);
    // The figure has points 0 to 2; these are the nearest indexes on either side.
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        try {
            draw.GetPoint(index);
            ADD_FAILURE() << "no exception";
        } catch (const nsException::CExceptionEx &e) {
            EXPECT_STREQ(e.GetMessage(), "Invalid selected point");
        }
        SpyHost host;
        ASSERT_TRUE(host.Create(hostTemplate()));
        BadPointView view;
        view.index = index;
        ASSERT_TRUE(view.SubclassDlgItem(IDC_SCENE_VIEW, &host));
        host.ShowWindow(SW_SHOW);
        UiPumpFor(20);
        // Starts only now, so an error logged while the dialog was first shown is not counted. The
        // painted flag is cleared for the same reason.
        LogCapture log;
        view.painted = false;
        view.Invalidate(FALSE);
        // Sends the pending paint at once, so painted and the log can be checked on the next lines
        // without pumping messages.
        view.UpdateWindow();
        ASSERT_TRUE(view.painted);
        EXPECT_FALSE(view.finished);
        int errors = 0;
        for (const std::string &line : log.lines()) {
            // Other log lines are skipped; every error line must carry both the guard's name and
            // the exception's text.
            if (line.find("ERROR") == std::string::npos) continue;
            ++errors;
            EXPECT_NE(line.find("BadPointView::OnPaint: Invalid selected point"), std::string::npos) << line;
        }
        EXPECT_GE(errors, 1);
        EXPECT_FALSE(log.contains("the handler of message"));
        // Done while view still exists; it is declared after host and would otherwise go first.
        host.DestroyWindow();
    }
    // The refused indexes leave the figure usable, and the last valid index still works.
    EXPECT_EQ(draw.GetPoint(2).x, 9);
}

// The settings live in static members of CDraw and in the profile store, so they outlast a test.
// TearDown removes the values and then loads again, which puts the defaults back for the tests
// that follow.
class DrawSettings : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char *name : {strKEY_PENWIDTHFOREGROUND, strKEY_PENWIDTHBACKGROUND, strKEY_HANDLEWIDTH,
                                 strKEY_ZONEARROWLENGTH, strKEY_ZONEARROWWIDTH})
            qv_profile_delete_value_at(strPROFILE, strPROFILE_ZONESTYLES, name);
        CDraw::LoadSettings();
    }
    // Stores a value as text. Nothing changes in CDraw until LoadSettings runs.
    static void put(const char *name, const char *text) {
        ASSERT_EQ(qv_profile_write_string_at(strPROFILE, strPROFILE_ZONESTYLES, name, QV_REG_SZ, text), 0);
    }
};

TEST_F(DrawSettings, ValuesInRangeAreTakenTheOthersGiveTheDefault) {
    // Kept to show that loading leaves the profile root as it found it, after good and refused
    // values alike.
    const std::string root = qv_profile_get_root();
    put(strKEY_HANDLEWIDTH, "7");
    // Zero is accepted here, as a halo may add no width, while the loop below shows it refused for
    // the handle width and the foreground pen.
    put(strKEY_PENWIDTHBACKGROUND, "0");
    put(strKEY_ZONEARROWLENGTH, "25");
    put(strKEY_ZONEARROWWIDTH, "100");
    CDraw::LoadSettings();
    EXPECT_EQ(CDraw::m_iDefaultHandleWidth, 7);
    EXPECT_EQ(CDraw::m_iDefaultPenWidthBackground, 0);
    EXPECT_EQ(CDraw::m_szDefaultZoneArrow, CSize(25, 100));
    // No value was written for this one, so it has the default.
    EXPECT_EQ(CDraw::m_iDefaultPenWidthForeground, 3);
    // A zone drawn with the setting: 14 x 14 handles.
    CRecordingDC dc;
    const POINT one[] = {{10, 10}};
    CDraw(&dc, one, 1, true, kRed, kWhite, kBlack, 0, kBrushNone, 3, 2, PS_SOLID, CDraw::m_iDefaultHandleWidth)
        .DrawHandles();
    EXPECT_EQ(recorded(dc), std::vector<std::string>{"FillSolidRect rgb(255,0,0) 3,3,17,17"});
    // A value that goes away gives the default again, not the last value read.
    ASSERT_EQ(qv_profile_delete_value_at(strPROFILE, strPROFILE_ZONESTYLES, strKEY_ZONEARROWLENGTH), 0);
    CDraw::LoadSettings();
    EXPECT_EQ(CDraw::m_szDefaultZoneArrow.cx, 10);
    EXPECT_EQ(qv_profile_get_root(), root);

    // 4294967300 is 2^32 + 4 and would become 4 if cut to 32 bits. That equals the default handle
    // width, so only the pen width, with default 3, would show it. In " 12 " the blanks are not
    // what is refused for the handle width, since " 9 " is accepted below; 12 is too large.
    for (const char *text : {"abc", "0", "-3", "99", "6x", "", "4294967300", " 12 "}) {
        SCOPED_TRACE(text);
        put(strKEY_HANDLEWIDTH, text);
        put(strKEY_PENWIDTHFOREGROUND, text);
        // A new capture for each text, so a warning from an earlier round cannot satisfy the
        // check.
        LogCapture log;
        CDraw::LoadSettings();
        EXPECT_EQ(CDraw::m_iDefaultHandleWidth, 4);
        EXPECT_EQ(CDraw::m_iDefaultPenWidthForeground, 3);
        EXPECT_TRUE(log.contains("Handle Width")) << "one warning per refused value";
    }
    put(strKEY_HANDLEWIDTH, " 9 ");
    CDraw::LoadSettings();
    EXPECT_EQ(CDraw::m_iDefaultHandleWidth, 9);
    // A value that is not text.
    ASSERT_EQ(qv_profile_write_dword_at(strPROFILE, strPROFILE_ZONESTYLES, strKEY_HANDLEWIDTH, 6), 0);
    CDraw::LoadSettings();
    EXPECT_EQ(CDraw::m_iDefaultHandleWidth, 4);
    EXPECT_EQ(qv_profile_get_root(), root);
    // With no such value stored, the last argument comes back unchanged.
    EXPECT_EQ(ReadSetting("Zone Line Color", "nothing here", 0, 0xFFFFFF, 0x123456), 0x123456);
}

}  // namespace
