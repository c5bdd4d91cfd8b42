// Picture views: layout and scales, the zoom and scroll arithmetic with the messages to the parent, the
// keys, what the window shows when zoomed, and pictures the view refuses.
#include <gtest/gtest.h>

#include "SceneTestSupport.h"
#include "scene/ImageDisplay.h"

using namespace scenetest;

namespace {

constexpr COLORREF kGrey = 0xC0C0C0;

// Counts the refreshes a view asks for.
class CountingDisplay : public CZoomableDisplay {
public:
    // Tests set this to 0 just before the step they measure, because SetUp and earlier calls may
    // already have refreshed the view.
    int refreshes = 0;
    // Counts first and then forwards to the base class, so the counted view still refreshes as a
    // plain one would.
    void Refresh() override {
        ++refreshes;
        CZoomableDisplay::Refresh();
    }
};

// Each test gets its own dialog with a 320 x 240 view in it. Calls on the view send messages to
// the host, which records them in messages, and records in scrollAtZoomed the scroll position it
// finds when a zoom message arrives. The tests then compare these records with the state of the
// view. The pixel positions and scroll limits in the tests are worked out from the 320 x 240 size.
class SceneDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the dialog must exist before its control can be subclassed, and
        // watched is set before any message the tests look at.
        ASSERT_TRUE(host.Create(hostTemplate()));
        ASSERT_TRUE(view.SubclassDlgItem(IDC_SCENE_VIEW, &host));
        host.watched = &view;
        host.ShowWindow(SW_SHOW);
        UiPumpFor(20);
        view.Initialize();
        // Stops the test here if the control has another size, since the expected scroll positions
        // and scales below would all be wrong.
        ASSERT_EQ(view.GetDisplaySize(), CSize(320, 240));
        // Drops what setup itself sent, so a test sees only the messages of its own steps.
        host.messages.clear();
        host.scrollAtZoomed.clear();
    }
    // Destroys the window while host and view are both still alive as C++ objects; the fixture's
    // members are destroyed only later.
    void TearDown() override { host.DestroyWindow(); }

    // Fills the whole DIB, so afterwards raster pixel (x, y) equals gradient(x, y). A failed
    // ASSERT in here returns from this helper only, and the calling test goes on.
    void drawGradient() {
        Picture picture(320, 240, QV_COLOR_MODEL_BGR);
        ASSERT_TRUE(picture.ok());
        fillGradient(picture.get());
        ASSERT_TRUE(view.DrawQVImage(picture.get(), 0, 0, false));
    }

    // Declared before view, so it is destroyed after it.
    SpyHost host;
    CountingDisplay view;
};

TEST(SceneLayout, ResizeAndPictureLayouts) {
    CZoomableDisplay view;  // no window: the arithmetic alone
    ASSERT_TRUE(view.Resize(320, 240, false));
    EXPECT_TRUE(view.IsInitialised());
    EXPECT_EQ(view.GetImageSize(), CSize(320, 240));
    EXPECT_EQ(view.GetOffset(), CPoint(0, 0));
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 1.0);
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 1.0);
    EXPECT_EQ(view.GetRasterPixel(0, 0), kGrey);
    EXPECT_EQ(view.GetRasterPixel(319, 239), kGrey);
    ASSERT_NE(view.GetDib(), nullptr);
    EXPECT_EQ(view.GetDib()->GetSize(), CSize(320, 240));

    // Rows for a 200 x 200 display. Centring works on each axis alone: 100 x 50 gives offsets (200
    // - 100) / 2 = 50 and (200 - 50) / 2 = 75, while 400 x 100 is reduced in width only, to 200 at
    // scale 0.5, and keeps its height with offset (200 - 100) / 2 = 50. Stretching gives 200 / 100
    // = 2 and 200 / 50 = 4.
    struct Case {
        const char *what;
        int imageWidth, imageHeight;
        bool stretch, centre;
        CPoint offset;
        CSize drawn;
        double scaleX, scaleY;
    } cases[] = {
        {"smaller, centred", 100, 50, false, true, {50, 75}, {100, 50}, 1.0, 1.0},
        {"smaller, stretched", 100, 50, true, true, {0, 0}, {200, 200}, 2.0, 4.0},
        {"larger, centred", 400, 100, false, true, {0, 50}, {200, 100}, 0.5, 1.0},
        {"neither: drawn size left alone", 100, 50, false, false, {0, 0}, {200, 200}, 1.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Resizing before each case resets the drawn size. The last row depends on it: it expects
        // 200 x 200, but the row before leaves 200 x 100.
        ASSERT_TRUE(view.Resize(200, 200, false));
        view.SetImageLayout(c.imageWidth, c.imageHeight, c.stretch, c.centre);
        EXPECT_EQ(view.GetOffset(), c.offset);
        EXPECT_EQ(view.GetDrawnSize(), c.drawn);
        EXPECT_DOUBLE_EQ(view.GetScaleX(), c.scaleX);
        EXPECT_DOUBLE_EQ(view.GetScaleY(), c.scaleY);
    }
}

TEST(SceneLayout, SizesARasterCannotTakeLeaveTheViewAsItWas) {
    CZoomableDisplay view;
    ASSERT_TRUE(view.Resize(64, 48, false));
    // Kept to compare the pointer itself: a refused size must leave the same DIB object in place,
    // not an equal new one.
    const CDib *dib = view.GetDib();
    // A zero or negative side, one side too long, and a last pair whose sides look moderate but
    // multiply to about 1.07 thousand million pixels.
    const int sizes[][2] = {{0, 48}, {64, 0}, {-5, 10}, {40000, 10}, {10, 40000}, {32767, 32767}};
    for (const auto &s : sizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        EXPECT_FALSE(view.Resize(s[0], s[1], false));
        EXPECT_EQ(view.GetDisplaySize(), CSize(64, 48));
        EXPECT_EQ(view.GetDib(), dib);
        EXPECT_TRUE(view.HasRaster());
    }
    view.SetImageLayout(0, 10, false, true);  // ignored: no division by a zero size
    EXPECT_EQ(view.GetImageSize(), CSize(64, 48));
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 1.0);
}

TEST_F(SceneDisplay, ZoomStepsKeepTheCentreAndTellTheParentZoomedThenScrolled) {
    // The scroll keeps the raster point (160, 120) in the middle. At zoom 2 the visible part is
    // 160 x 120, so the scroll is 160 - 80 = 80 and 120 - 60 = 60. At zoom 3 it is 106 x 80, which
    // gives 160 - 53 = 107 and 120 - 40 = 80. The last row shows that a step out at zoom 1 still
    // sends both messages, although nothing changes.
    struct Step {
        const char *what;
        bool in;
        float zoom;
        CPoint scroll;
    } steps[] = {
        {"in to 2", true, 2.0f, {80, 60}},  {"in to 3", true, 3.0f, {107, 80}},  {"out to 2", false, 2.0f, {80, 60}},
        {"out to 1", false, 1.0f, {0, 0}}, {"out at 1", false, 1.0f, {0, 0}},
    };
    // The scroll before each step. The host must see this old value when the zoomed message
    // arrives, so it is carried forward at the end of every round.
    CPoint before = view.GetScroll();
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        host.messages.clear();
        host.scrollAtZoomed.clear();
        if (s.in)
            view.ZoomIn(1);
        else
            view.ZoomOut(1);
        EXPECT_FLOAT_EQ(view.GetZoomX(), s.zoom);
        EXPECT_FLOAT_EQ(view.GetZoomY(), s.zoom);
        EXPECT_EQ(view.GetScroll(), s.scroll);
        // Zoomed reaches the parent before the scroll is recomputed, scrolled after the clamp.
        EXPECT_EQ(host.messages, (std::vector<UINT>{WM_DISPLAY_ZOOMED, WM_DISPLAY_SCROLLED}));
        ASSERT_EQ(host.scrollAtZoomed.size(), 1u);
        EXPECT_EQ(host.scrollAtZoomed[0], before);
        before = view.GetScroll();
    }
    EXPECT_FALSE(view.IsZoomed());
    view.ZoomIn(1);
    EXPECT_EQ(view.GetVisibleSize(), CSize(160, 120));
    host.messages.clear();
    view.ResetZoom();
    EXPECT_FLOAT_EQ(view.GetZoomX(), 1.0f);
    EXPECT_EQ(view.GetScroll(), CPoint(0, 0));
    EXPECT_EQ(host.messages, (std::vector<UINT>{WM_DISPLAY_ZOOMED, WM_DISPLAY_SCROLLED}));
}

// Zoom 1 plus 15 single steps is 16, where 320 / 16 by 240 / 16 leaves 20 x 15 visible pixels. At
// this cap a further step in changes nothing and sends nothing, unlike a step out at zoom 1, which
// still sends its messages.
TEST_F(SceneDisplay, ZoomStopsAtSixteenOrWhereLessThanAPixelWouldShow) {
    for (int i = 0; i < 15; ++i) view.ZoomIn(1);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 16.0f);
    EXPECT_EQ(view.GetVisibleSize(), CSize(20, 15));
    host.messages.clear();
    const CPoint scroll = view.GetScroll();
    view.ZoomIn(1);
    view.ZoomIn(5);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 16.0f);
    EXPECT_EQ(view.GetScroll(), scroll);
    EXPECT_TRUE(host.messages.empty());
    // A step past the cap stops at it.
    view.ResetZoom();
    // From 1 this reaches 15; the next step of 5 would give 20 and has to end at 16.
    view.ZoomIn(14);
    view.ZoomIn(5);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 16.0f);
    // A display of 6 x 4 pixels: never less than one visible pixel.
    CZoomableDisplay small;
    ASSERT_TRUE(small.Resize(6, 4, false));
    // The shorter side sets the limit: at zoom 4 the height 4 / 4 is one pixel and the width 6 / 4
    // truncates to one, and at zoom 5 the height would fall below one.
    for (int i = 0; i < 10; ++i) small.ZoomIn(1);
    EXPECT_FLOAT_EQ(small.GetZoomX(), 4.0f);
    EXPECT_EQ(small.GetVisibleSize(), CSize(1, 1));
    // A large step out stops at 1.
    view.ZoomOut(40);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 1.0f);
    EXPECT_EQ(view.GetScroll(), CPoint(0, 0));
}

TEST_F(SceneDisplay, ScrollIsClampedIntoTheRaster) {
    view.ZoomIn(1);  // visible 160 x 120
    // The largest scroll is the raster less the visible part, 320 - 160 = 160 and 240 - 120 = 120.
    // The pair (159, 1) lies inside and must stay as it is. With the extreme pair, a clamp that
    // added the visible size before comparing would overflow.
    struct Case {
        CPoint set, clamped;
    } cases[] = {{{-30, -1}, {0, 0}}, {{500, 500}, {160, 120}}, {{159, 1}, {159, 1}}, {{INT32_MIN, INT32_MAX}, {0, 120}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.set.x << "," << c.set.y);
        host.messages.clear();
        view.SetScroll(c.set.x, c.set.y);
        EXPECT_TRUE(host.messages.empty());  // SetScroll does not clamp
        view.ClampScroll();
        EXPECT_EQ(view.GetScroll(), c.clamped);
        EXPECT_EQ(host.messages, std::vector<UINT>{WM_DISPLAY_SCROLLED});
    }
    view.SetScroll(100, 100);
    // Fixes (100, 100) as the start that PanBy counts from. The sum is formed before truncation:
    // -15.5 + 100 = 84.5 gives 84, while truncating -15.5 first would give 85.
    view.SetPanOrigin();
    view.PanBy(-31, 9);  // trunc(-31 / 2 + 100), trunc(9 / 2 + 100)
    EXPECT_EQ(view.GetScroll(), CPoint(84, 104));
}

TEST_F(SceneDisplay, KeysScrollZoomAndRedrawTheParent) {
    // The arrow step is in raster pixels and shrinks as the zoom grows: 10 at zoom 2, 6 at zoom 3,
    // and 2 at both 8 and 16. At zoom 1 the whole raster is visible, so arrows cannot move it. The
    // plus and minus rows start at zoom 2 with its centred scroll (80, 60) and end with the
    // centred scroll of zoom 3 or 1.
    struct Case {
        const char *what;
        int zoomSteps;  // from zoom 1
        CPoint start;
        UINT key, modifiers;
        CPoint scroll;
        float zoom;
    } cases[] = {
        {"Left at zoom 8", 7, {100, 100}, VK_LEFT, 0, {98, 100}, 8.0f},
        {"Left at zoom 3", 2, {100, 100}, VK_LEFT, 0, {94, 100}, 3.0f},
        {"Left at zoom 1, clamped", 0, {0, 0}, VK_LEFT, 0, {0, 0}, 1.0f},
        {"Right at zoom 1 stays", 0, {0, 0}, VK_RIGHT, 0, {0, 0}, 1.0f},
        {"Right at zoom 2", 1, {10, 10}, VK_RIGHT, 0, {20, 10}, 2.0f},
        {"Up at zoom 3", 2, {50, 50}, VK_UP, 0, {50, 44}, 3.0f},
        {"Down at zoom 16", 15, {50, 50}, VK_DOWN, 0, {50, 52}, 16.0f},
        {"keypad plus", 1, {80, 60}, VK_ADD, 0, {107, 80}, 3.0f},
        {"plus", 1, {80, 60}, VK_OEM_PLUS, MK_SHIFT, {107, 80}, 3.0f},
        {"=", 1, {80, 60}, VK_OEM_PLUS, 0, {107, 80}, 3.0f},
        {"keypad minus", 1, {80, 60}, VK_SUBTRACT, 0, {0, 0}, 1.0f},
        {"minus", 1, {80, 60}, VK_OEM_MINUS, 0, {0, 0}, 1.0f},
        {"another key", 1, {80, 60}, 'A', 0, {80, 60}, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The view keeps its zoom from the case before. The scroll must be set after the zoom,
        // because zooming recomputes it.
        view.ResetZoom();
        if (c.zoomSteps > 0) view.ZoomIn(c.zoomSteps);
        view.SetScroll(c.start.x, c.start.y);
        const int paints = host.paints;
        UiUserKey(&view, c.key, c.modifiers);
        EXPECT_EQ(view.GetScroll(), c.scroll);
        EXPECT_FLOAT_EQ(view.GetZoomX(), c.zoom);
        // Holds for keys that change nothing too, such as 'A', so the parent is redrawn whatever
        // the key did. Only an increase is asked for, not an exact number of paints.
        EXPECT_GT(host.paints, paints);
    }
}

TEST_F(SceneDisplay, KeysAreTakenExceptTabWhichMovesTheFocus) {
    // Enter and Esc would end the dialog if the view let them through.
    for (UINT key : {VK_ESCAPE, VK_RETURN, VK_HOME}) {
        const int paints = host.paints;
        UiUserKey(&view, key);
        EXPECT_FALSE(host.IsEnded()) << key;
        EXPECT_GT(host.paints, paints) << key;
    }
    host.GetDlgItem(IDC_SCENE_EDIT)->SetFocus();
    view.SetFocus();
    // Without this check the last line could pass even if the view had not had the focus before
    // Tab.
    ASSERT_EQ(CWnd::GetFocus(), &view);
    UiUserKey(&view, VK_TAB);
    EXPECT_NE(CWnd::GetFocus(), &view);
}

TEST_F(SceneDisplay, StretchChangesOnlyWhenTheFlagDoes) {
    view.refreshes = 0;
    view.SetStretch(false);
    EXPECT_EQ(view.refreshes, 0);
    // Passes stretch as false, so the flag is still off and SetStretch(true) is a real change. The
    // scales then become 320 / 100 = 3.2 and 240 / 50 = 4.8.
    view.SetImageLayout(100, 50, false, true);
    view.SetStretch(true);
    EXPECT_GT(view.refreshes, 0);
    EXPECT_TRUE(view.IsStretched());
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 3.2);
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 4.8);
}

TEST_F(SceneDisplay, TheWindowShowsTheZoomedPart) {
    drawGradient();
    // Drawing changed the raster; the samples below read the window, so it has to be repainted
    // first.
    view.Repaint();
    const POINT samples[] = {{0, 0}, {1, 1}, {3, 2}, {100, 57}, {319, 239}};
    for (const POINT &p : samples) EXPECT_EQ(UiWindowPixel(&view, p.x, p.y), gradient(p.x, p.y)) << p.x << "," << p.y;
    view.ZoomIn(1);
    ASSERT_EQ(view.GetScroll(), CPoint(80, 60));
    view.Repaint();
    // At zoom 2 each raster pixel covers 2 x 2 window pixels. Window (3, 2) shows raster (81, 61),
    // and the corner (319, 239) shows (239, 179).
    for (const POINT &p : samples)
        EXPECT_EQ(UiWindowPixel(&view, p.x, p.y), gradient(80 + p.x / 2, 60 + p.y / 2)) << p.x << "," << p.y;
    // An unclamped scroll: the part of the source past the raster shows the background.
    view.SetScroll(300, 0);
    view.Repaint();
    // Window x 10 is raster 300 + 5 = 305. Window x 40 is 320, the first column past the last one,
    // 319.
    EXPECT_EQ(UiWindowPixel(&view, 10, 10), gradient(305, 5));
    EXPECT_EQ(UiWindowPixel(&view, 40, 10), kGrey);
    EXPECT_EQ(UiWindowPixel(&view, 300, 200), kGrey);
}

TEST_F(SceneDisplay, PicturesTheViewRefusesLeaveItAsItWas) {
    drawGradient();
    Picture large(640, 480, QV_COLOR_MODEL_BGR);
    Picture odd(5, 4, QV_COLOR_MODEL_YUV420);
    Picture oddRows(4, 3, QV_COLOR_MODEL_YUV420);
    Picture empty(0, 0, QV_COLOR_MODEL_BGR);
    // In turn: no picture, a picture without size, one larger than the 320 x 240 DIB, and 4:2:0
    // pictures with an odd width and an odd height.
    QV_Image *refused[] = {nullptr, empty.get(), large.get(), odd.get(), oddRows.get()};
    for (QV_Image *picture : refused) {
        // Grey fill is asked for on purpose. If the fill ran before the checks, the gradient
        // pixels read below would have turned grey.
        EXPECT_FALSE(view.DrawQVImage(picture, 0, 0, true));
        EXPECT_EQ(view.GetRasterPixel(10, 20), gradient(10, 20));
        EXPECT_EQ(view.GetRasterPixel(319, 239), gradient(319, 239));
    }
    // Without a picture the DIB stays: the next picture is drawn.
    ASSERT_NE(view.GetDib(), nullptr);
    Picture grey(320, 240, QV_COLOR_MODEL_GREY);
    // Steps by the stride, since rows may be longer than their 320 bytes of pixels, and writes
    // only the pixels.
    for (int y = 0; y < 240; ++y) std::memset(grey->data + y * grey->size.stride, 77, 320);
    EXPECT_TRUE(view.DrawQVImage(grey.get(), 0, 0, false));
    EXPECT_EQ(view.GetRasterPixel(100, 100), RGB(77, 77, 77));
    // A smaller picture with grey fill: the rest of the DIB is 192.
    Picture small(100, 50, QV_COLOR_MODEL_BGR);
    fillGradient(small.get());
    EXPECT_TRUE(view.DrawQVImage(small.get(), 0, 0, true));
    // (99, 49) is the last pixel of the picture; the next two samples are the first ones outside
    // it, to the right and below.
    EXPECT_EQ(view.GetRasterPixel(99, 49), gradient(99, 49));
    EXPECT_EQ(view.GetRasterPixel(100, 49), RGB(192, 192, 192));
    EXPECT_EQ(view.GetRasterPixel(0, 50), RGB(192, 192, 192));
    // No window, or no DIB yet: nothing.
    CZoomableDisplay loose;
    EXPECT_FALSE(loose.DrawQVImage(small.get(), 0, 0, false));
    ASSERT_TRUE(loose.Resize(320, 240, false));
    EXPECT_FALSE(loose.DrawQVImage(small.get(), 0, 0, false));
}

TEST_F(SceneDisplay, FourTwoZeroPicturesAreDrawn) {
    Picture planar(320, 240, QV_COLOR_MODEL_YUV420);
    ASSERT_TRUE(planar.ok());
    ASSERT_EQ(qv_image_set_to_color_const(planar.get(), 76, 85, 255), QV_OK);  // red in JFIF
    ASSERT_TRUE(view.DrawQVImage(planar.get(), 0, 0, false));
    // By the JFIF formulas red is 76 + 1.402 * 127, about 254, and green and blue come out near 0.
    // The limits leave room for rounding.
    const COLORREF c = view.GetRasterPixel(160, 120);
    EXPECT_GE(GetRValue(c), 250);
    EXPECT_LE(GetGValue(c), 5);
    EXPECT_LE(GetBValue(c), 5);
}

TEST_F(SceneDisplay, MosaicCellsZoomAndBlank) {
    // At scale 2 the drawn picture is 640 x 480, and cell 1 is its top right quarter, so the
    // picture moves left by 320. At scale 4 it is 1280 x 960 with cells of 320 x 240, and cell 7
    // lies in the second column and second row. A cell of -1 goes back to the whole picture.
    view.ZoomChannel(1);
    EXPECT_EQ(view.GetZoomLevel(), 1);
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 2.0);
    EXPECT_EQ(view.GetOffset(), CPoint(-320, 0));
    view.ZoomChannel(7);  // 4x4: outer quadrant 0, inner 3
    EXPECT_EQ(view.GetZoomLevel(), 2);
    EXPECT_DOUBLE_EQ(view.GetScaleY(), 4.0);
    EXPECT_EQ(view.GetOffset(), CPoint(-320, -240));
    view.ZoomChannel(-1);
    EXPECT_EQ(view.GetZoomLevel(), 0);
    EXPECT_DOUBLE_EQ(view.GetScaleX(), 1.0);
    EXPECT_EQ(view.GetOffset(), CPoint(0, 0));
    drawGradient();
    // Blanks the bottom right quarter, which starts at (160, 120). The pixel diagonally before it
    // and one in the top right quarter must keep the gradient.
    view.BlankChannel(3);
    EXPECT_EQ(view.GetRasterPixel(160, 120), kGrey);
    EXPECT_EQ(view.GetRasterPixel(319, 239), kGrey);
    EXPECT_EQ(view.GetRasterPixel(159, 119), gradient(159, 119));
    EXPECT_EQ(view.GetRasterPixel(200, 100), gradient(200, 100));
}

}  // namespace
