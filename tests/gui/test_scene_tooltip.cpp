// Tooltips: where a box goes, when the timed one shows and hides (on a clock and cursor of the test's
// own), what happens without a window or a parent, and the combo box that opens with Down.
#include <gtest/gtest.h>

#include <string>

#include "SceneTestSupport.h"
#include "scene/MouseComboBox.h"
#include "scene/SceneExceptions.h"
#include "scene/WndTooltip.h"

using namespace scenetest;

namespace {

// Checks tooltips on a clock and a cursor that the tests set by hand, and a combo box by key
// input. g_now and g_cursor feed two source functions, which the SceneTimedTooltip fixture
// installs in SetUp and takes out in TearDown. A timed test sets the cursor and a text, moves the
// clock on and calls tick(), so it does not wait in real time. The placement rule is checked apart
// from that, by calling PlaceBox without a window.
DWORD g_now = 0;
POINT g_cursor{0, 0};  // screen coordinates
DWORD testTicks() { return g_now; }
BOOL testCursor(POINT *p) {
    *p = g_cursor;
    return TRUE;
}

class TimedTip : public CWndTimedTooltip {
public:
    // Runs the timer handler directly, so a tick happens when the test wants it and not when a
    // real timer fires.
    void tick() { OnTimer(kTimerId); }
    // The box in the parent's client coordinates, so it can be compared with the points given to
    // moveTo.
    CRect placedIn(CWnd *parent) const {
        CRect r;
        GetWindowRect(&r);
        parent->ScreenToClient(&r);
        return r;
    }
};

// Placement 0 is right of and below the cursor, 1 left and below, 2 right and above, 3 left and
// above. With the cursor at (190, 95), a 40 x 16 box would end at (230, 111), outside 200 x 100
// both ways, so 3 gives (150, 79)-(190, 95).
TEST(SceneTooltip, PlacementNextToTheCursor) {
    struct Case {
        POINT cursor;
        SIZE box;
        bool strict;
        bool placed;
        int placement;
        RECT result;
    } cases[] = {
        {{10, 10}, {40, 16}, true, true, 0, {10, 10, 50, 26}},
        {{190, 95}, {40, 16}, true, true, 3, {150, 79, 190, 95}},
        {{190, 10}, {40, 16}, true, true, 1, {150, 10, 190, 26}},
        {{10, 95}, {40, 16}, true, true, 2, {10, 79, 50, 95}},
        {{160, 84}, {40, 16}, true, true, 0, {160, 84, 200, 100}},  // touching the edges is inside
        {{100, 50}, {300, 16}, true, false, -1, {0, 0, 200, 100}},  // fits nowhere: bounds left alone
        {{100, 50}, {300, 16}, false, true, 0, {100, 50, 400, 66}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x << "," << c.cursor.y << " strict " << c.strict);
        // Goes in as the area to stay inside and comes back as the placed box. Without strict, a
        // box may stick out: 300 wide from x 100, it ends at 400.
        RECT bounds{0, 0, 200, 100};
        int placement = -1;
        EXPECT_EQ(CWndTooltip::PlaceBox(c.box, c.cursor, bounds, c.strict, &placement), c.placed);
        EXPECT_EQ(placement, c.placement);
        EXPECT_EQ(CRect(bounds), CRect(c.result));
    }
}

class SceneTimedTooltip : public ::testing::Test {
protected:
    void SetUp() override {
        UiSetTickSource(testTicks);
        UiSetCursorSource(testCursor);
        // The clock is global and other tests move it, so each test sets it back here.
        g_now = 1000;
        ASSERT_TRUE(host.Create(hostTemplate()));
        ASSERT_TRUE(view.SubclassDlgItem(IDC_SCENE_VIEW, &host));
        host.ShowWindow(SW_SHOW);
        view.Initialize();
        ASSERT_TRUE(tip.Create(&view, 1));
    }
    void TearDown() override {
        host.DestroyWindow();
        UiSetTickSource(nullptr);
        UiSetCursorSource(nullptr);
    }
    // Takes view coordinates and stores screen ones, since that is what the cursor source reports.
    void moveTo(int x, int y) {
        POINT p{x, y};
        view.ClientToScreen(&p);
        g_cursor = p;
    }
    SpyHost host;
    CZoomableDisplay view;
    TimedTip tip;
};

TEST_F(SceneTimedTooltip, ShownOnceTheCursorRestedAndHiddenWhenItMoves) {
    EXPECT_FALSE(tip.IsShown());
    moveTo(30, 40);
    ASSERT_TRUE(tip.SetTipText("Zone 1"));
    EXPECT_EQ(tip.GetLastCursor(), CPoint(30, 40));
    EXPECT_EQ(tip.GetLastMoveTime(), 1000u);
    // A step either sets the text, which notes cursor and time, or runs one tick. The text at 1000
    // shows at 1751 but not at 1700. The text at 1800 has a new position, so the rest starts again
    // and ends at 2551.
    struct Step {
        DWORD now;
        POINT moveTo;  // {-1, -1}: the cursor stays
        bool setText;
        bool shown;
    } steps[] = {
        {1700, {-1, -1}, false, false},  // 700 ms of rest
        {1751, {-1, -1}, false, true},   // 751 ms
        {1760, {-1, -1}, false, true},
        {1800, {60, 50}, true, true},    // moved: hidden at the next tick
        {1825, {-1, -1}, false, false},
        {2551, {-1, -1}, false, true},   // rested again
        {2600, {90, 90}, false, true},   // moved without a new text: the state stays
        {3000, {-1, -1}, false, true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.now);
        g_now = s.now;
        if (s.moveTo.x >= 0) moveTo(s.moveTo.x, s.moveTo.y);
        if (s.setText) tip.SetTipText("Zone 1");
        else tip.tick();
        EXPECT_EQ(tip.IsShown(), s.shown);
    }
    // Shown right and below the rest point.
    const CSize text = tip.GetTextSize();
    // The box stands where the last SetTipText found the cursor, although the cursor has since
    // gone to (90, 90).
    EXPECT_EQ(tip.placedIn(&view), CRect(60, 50, 60 + text.cx, 50 + text.cy));
    EXPECT_EQ(tip.GetPlacement(), 0);
    // Near the bottom right corner it goes left and above.
    moveTo(318, 238);
    tip.SetTipText("Zone 1");
    g_now += 751;
    tip.tick();
    EXPECT_EQ(tip.placedIn(&view), CRect(318 - text.cx, 238 - text.cy, 318, 238));
    EXPECT_EQ(tip.GetPlacement(), 3);
}

// The difference is taken in unsigned 32-bit arithmetic, so it holds across the wrap: 0x2DF -
// 0xFFFFFFF0 is 0x2EF, or 751. The rest must be longer than 750 ms; exactly 750 is not enough.
TEST_F(SceneTimedTooltip, RestMeasuredAcrossTheTickCountWrap) {
    struct Case {
        DWORD moved, now;
        bool shown;
    } cases[] = {
        {0xFFFFFF00u, 0x2F0u, true},   // 1008 ms
        {0xFFFFFFF0u, 0x2DFu, true},   // 751 ms
        {0xFFFFFFF0u, 0x2DEu, false},  // 750 ms
    };
    int x = 5;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.moved << " to " << c.now);
        tip.Hide();
        // A new position for each case, because setting a text at the same position would let the
        // old rest go on.
        moveTo(x++, 5);
        g_now = c.moved;
        tip.SetTipText("Zone 2");
        ASSERT_EQ(tip.GetLastMoveTime(), c.moved);
        g_now = c.now;
        tip.tick();
        EXPECT_EQ(tip.IsShown(), c.shown);
    }
}

TEST_F(SceneTimedTooltip, ALabelThatFitsNowhereIsNotShownAndAShownBoxStays) {
    moveTo(100, 100);
    tip.SetTipText("Zone 3");
    g_now += 800;
    tip.tick();
    ASSERT_TRUE(tip.IsShown());
    const CRect shown = tip.placedIn(&view);
    tip.SetTipText(std::string(200, 'W').c_str());  // same cursor: the rest goes on
    ASSERT_GT(tip.GetTextSize().cx, 320);
    g_now += 100;
    tip.tick();
    EXPECT_TRUE(tip.IsShown());
    EXPECT_EQ(tip.placedIn(&view), shown);
    // Once hidden, the label does not come back: the rest is long enough, but there is still no
    // place for it.
    tip.Hide();
    g_now += 100;
    tip.tick();
    EXPECT_FALSE(tip.IsShown());
}

// Setting a text, hiding and ticking are quiet without a window or parent, and Create refuses a
// null parent by its result. GetCursorInParent and ShowNear throw instead, so their callers need a
// living parent.
TEST_F(SceneTimedTooltip, WithoutWindowOrParentNothingHappens) {
    TimedTip early;
    CWndTooltip plain;
    EXPECT_FALSE(early.SetTipText("x"));
    EXPECT_FALSE(plain.SetTipText("x"));
    EXPECT_FALSE(plain.Create(nullptr, 1));
    early.Hide();
    EXPECT_FALSE(early.IsShown());
    // The display goes: the next tick does nothing and throws nothing.
    moveTo(10, 10);
    tip.SetTipText("Zone 4");
    // The rest is already over, so this tick would show the box if the view were still there.
    g_now += 1000;
    view.DestroyWindow();
    EXPECT_NO_THROW(tip.tick());
    EXPECT_FALSE(tip.SetTipText("Zone 4"));
    EXPECT_THROW(tip.GetCursorInParent(), nsException::CExceptionEx);
    EXPECT_THROW(tip.ShowNear(POINT{1, 1}, true), nsException::CExceptionEx);
}

TEST(SceneComboBox, DownOpensAClosedList) {
    SpyHost host;
    ASSERT_TRUE(host.Create(hostTemplate()));
    host.ShowWindow(SW_SHOW);
    CMouseComboBox combo;
    ASSERT_TRUE(combo.SubclassDlgItem(IDC_SCENE_COMBO, &host));
    for (const char *text : {"Alpha", "Beta", "Gamma"}) combo.AddString(text);
    combo.SetCurSel(0);
    combo.SetFocus();
    ASSERT_FALSE(combo.GetDroppedState());
    UiUserKey(&combo, VK_DOWN);
    EXPECT_TRUE(combo.GetDroppedState());
    // A second Down must leave the list open rather than toggle it.
    UiUserKey(&combo, VK_DOWN);
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCount(), 3);
    // Closed again, so that Up is tried on a closed list.
    combo.ShowDropDown(FALSE);
    EXPECT_FALSE(combo.GetDroppedState());
    // Other keys are the combo's own.
    UiUserKey(&combo, VK_UP);
    EXPECT_FALSE(combo.GetDroppedState());
    host.DestroyWindow();
}

}  // namespace
