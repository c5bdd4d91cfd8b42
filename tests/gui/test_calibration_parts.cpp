// The parts of the calibration page: the store of point pairs by camera map, the pair colours, the
// picture views (stretch factor, pictures of any size, crosshairs) and the picture chooser.
#include <gtest/gtest.h>

#include <set>

#include "LogCapture.h"
#include "SceneTestSupport.h"
#include "SystemPagesSupport.h"
#include "app/CalibrationData.h"
#include "app/CalibrationImageDisplay.h"
#include "app/MultiviewImageControl.h"
#include "runtime/QVGuiMessages.h"

using namespace scenetest;

namespace {

// Keeps just the x values, so a list of points compares in one line; a wrong y goes unnoticed in
// comparisons made through it.
std::vector<int> xs(const std::vector<CPoint> &points) {
    std::vector<int> out;
    for (const CPoint &p : points) out.push_back(p.x);
    return out;
}

// Three pairs (10/110, 20/120, 30/130) of cameras 1 and 2, and one pair of cameras 2 and 1.
void fill(CalibrationData &store) {
    // AddPoint returns the position of the new pair within its own map, so the three calls give 0,
    // 1 and 2, and the first pair of the reversed cameras below starts at 0 again.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(store.AddPoint(1, 10 * i, 5, 2, 100 + 10 * i, 6), i - 1);
    EXPECT_EQ(store.AddPoint(2, 7, 7, 1, 8, 8), 0);
}

TEST(CalibrationStore, PairsByCameraMap) {
    CalibrationData store;
    fill(store);
    ASSERT_EQ(store.CameraMaps().size(), 2u);
    EXPECT_EQ(store.CameraMaps()[0].LeftChannelId(), 1);
    EXPECT_EQ(store.CameraMaps()[0].RightChannelId(), 2);
    EXPECT_EQ(store.CameraMaps()[1].LeftChannelId(), 2);  // (2, 1) is a map of its own
    // The first argument picks the side, the other two name the map: camera 1 yields the left
    // points 10, 20, 30 and camera 2 the right ones. A camera outside the map, or a map that does
    // not exist, yields an empty list.
    EXPECT_EQ(xs(store.GetCalibrationPoints(1, 1, 2)), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(xs(store.GetCalibrationPoints(2, 1, 2)), (std::vector<int>{110, 120, 130}));
    EXPECT_TRUE(store.GetCalibrationPoints(3, 1, 2).empty());
    EXPECT_TRUE(store.GetCalibrationPoints(1, 1, 3).empty());
    // The next colour index equals the number of pairs in the map, and is 0 for cameras that have
    // no map yet.
    EXPECT_EQ(store.GetNextPointColorIndex(1, 2), 3);
    EXPECT_EQ(store.GetNextPointColorIndex(1, 3), 0);
    const CameraMap *second = store.GetCameraMap(store.CameraMaps()[1].MapId());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->RightChannelId(), 1);
    EXPECT_EQ(store.GetCameraMap(99), nullptr);
    EXPECT_TRUE(store.SetPoint(1, 2, 1, CPoint(21, 5), CPoint(121, 6)));
    // Index 3 is one past the last of the three pairs. SetPoint refuses it instead of appending,
    // and the list below shows that just the middle pair has changed.
    EXPECT_FALSE(store.SetPoint(1, 2, 3, CPoint(0, 0), CPoint(0, 0)));
    EXPECT_EQ(xs(store.GetCalibrationPoints(1, 1, 2)), (std::vector<int>{10, 21, 30}));
}

// Each case starts from a freshly filled store, so its index refers to the same three pairs. A
// removal closes the gap: without index 0, the pairs 20 and 30 move down to 0 and 1. An index
// outside 0 to 2 is refused and leaves the list as it was.
TEST(CalibrationStore, Removals) {
    struct Case {
        const char *what;
        int index;
        bool removed;
        std::vector<int> left;
    } cases[] = {{"last", 2, true, {10, 20}},       {"middle", 1, true, {10, 30}},
                 {"first", 0, true, {20, 30}},      {"past the end", 3, false, {10, 20, 30}},
                 {"negative", -1, false, {10, 20, 30}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationData store;
        fill(store);
        EXPECT_EQ(store.RemovePoint(1, 2, c.index), c.removed);
        EXPECT_EQ(xs(store.GetCalibrationPoints(1, 1, 2)), c.left);
        EXPECT_EQ(store.GetNextPointColorIndex(1, 2), static_cast<int>(c.left.size()));
        // The map (2, 1) has the same two cameras in the other order, and must not lose its pair
        // when (1, 2) does.
        EXPECT_EQ(store.GetCalibrationPointCount(2, 1), 1);
    }
    CalibrationData store;
    fill(store);
    // Every pair: the map stays, empty.
    store.RemoveAllPoints(1, 2);
    EXPECT_EQ(store.GetCalibrationPointCount(1, 2), 0);
    EXPECT_EQ(store.CameraMaps().size(), 2u);
    // The map itself: the other keeps its pairs; a new map takes a new id.
    const int gone = store.CameraMaps()[0].MapId();
    // The id has to be read before this call, because the entry is gone afterwards. A second
    // removal with the same id and cameras is refused.
    EXPECT_TRUE(store.RemoveMap(store.CameraMaps()[0]));
    EXPECT_FALSE(store.RemoveMap(CameraMap(gone, 1, 2)));
    ASSERT_EQ(store.CameraMaps().size(), 1u);
    EXPECT_EQ(store.GetCalibrationPointCount(2, 1), 1);
    // The cameras 1 and 2 have no map any more, so this call creates one at the end of the list.
    // Its id differs from the removed one, so an id kept from before does not match the new map.
    store.AddPoint(1, 2, 2, 2, 3, 3);
    EXPECT_NE(store.CameraMaps().back().MapId(), gone);
    store.Clear();
    EXPECT_TRUE(store.CameraMaps().empty());
}

// Two equal colours would collapse in the set and leave fewer than 16 entries.
TEST(CalibrationStore, SixteenDistinctColoursNoneWhite) {
    std::set<COLORREF> colours;
    for (int i = 0; i < CalibrationColor::kCount; ++i) colours.insert(CalibrationColor::GetColorFromIndex(i));
    EXPECT_EQ(colours.size(), 16u);
    EXPECT_EQ(colours.count(RGB(255, 255, 255)), 0u);
    // The index wraps round in both directions: 16 gives colour 0 and -1 gives colour 15. The
    // negative case needs care, since -1 % 16 is -1 in C++.
    EXPECT_EQ(CalibrationColor::GetColorFromIndex(16), CalibrationColor::GetColorFromIndex(0));
    EXPECT_EQ(CalibrationColor::GetColorFromIndex(-1), CalibrationColor::GetColorFromIndex(15));
}

// AdjustPoint divides by the factor, which takes a point from view pixels to picture pixels: 50 /
// 0.5 is 100 and 31 / 0.5 is 62. Cutting off instead of rounding would turn 11 / 3 into 3 rather
// than 4.
TEST(CalibrationPoint, AdjustRoundsToTheNearestPixel) {
    CCalibrationPoint point(CPoint(50, 31), 2);
    point.AdjustPoint(0.5);
    EXPECT_EQ(point.GetPoint(), CPoint(100, 62));
    CCalibrationPoint third(CPoint(10, 11), 0);
    third.AdjustPoint(3.0);  // 3.33 and 3.67
    EXPECT_EQ(third.GetPoint(), CPoint(3, 4));
    EXPECT_FALSE(CCalibrationPoint().IsSet());
    EXPECT_EQ(CCalibrationPoint().GetIndex(), -1);
}

// ---- the views ----

enum : UINT { IDD_CAL_HOST = 9401, IDC_CAL_HOST_VIEW = 9402 };

// One picture control of 176 x 144, the size from which the expected factors and crosshair
// positions in the tests below follow. The items and the template are static because the returned
// pointer must outlive the call.
const UiDialogTemplate *calibrationHost() {
    static const UiDlgItem items[] = {{IDC_CAL_HOST_VIEW, UI_PICTURE, nullptr, nullptr, 0, 0, 1, 1, 0, 0, 176, 144}};
    static const UiDialogTemplate tpl = [] {
        UiDialogTemplate t = UiTemplate(IDD_CAL_HOST, "Calibration", items);
        t.absolute = true;
        t.width = 200;
        t.height = 170;
        return t;
    }();
    return &tpl;
}

// Puts the view on a real control of a host dialog. The view is declared after the host and so is
// destroyed before it.
class CalibrationView : public ::testing::Test {
protected:
    // The host must exist before its control can be subclassed, and the view is initialized last,
    // on a window that is already shown. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(host.Create(calibrationHost()));
        ASSERT_TRUE(view.SubclassDlgItem(IDC_CAL_HOST_VIEW, &host));
        host.ShowWindow(SW_SHOW);
        UiPumpFor(20);
        view.Initialize();
    }
    void TearDown() override { host.DestroyWindow(); }
    CDialog host{calibrationHost()};
    CCalibrationImageDisplay view;
};

// The factor is the smaller of view width / picture width and view height / picture height, and a
// side of 0 is left out. For 176 x 72 that is min(176 / 176, 144 / 72) = 1.0; 88 x 72 gives 2.0,
// so small pictures are enlarged.
TEST_F(CalibrationView, StretchFactorOfThePicture) {
    EXPECT_FLOAT_EQ(view.GetStretchFactor(), 1.0f);  // no picture: 1.0 both ways
    struct Case {
        CSize size;
        float factor;
    } cases[] = {{{352, 0}, 0.5f}, {{0, 288}, 0.5f}, {{352, 288}, 0.5f}, {{176, 72}, 1.0f}, {{88, 72}, 2.0f}};
    for (const Case &c : cases) {
        view.SetImageSize(c.size);
        EXPECT_FLOAT_EQ(view.GetStretchFactor(), c.factor) << c.size.cx << "x" << c.size.cy;
    }
}

// A view takes each picture's own size: a larger picture after a smaller one is drawn whole.
TEST_F(CalibrationView, PicturesOfAnySize) {
    Picture small(88, 72, QV_COLOR_MODEL_BGR), large(704, 576, QV_COLOR_MODEL_BGR);
    ASSERT_TRUE(small.ok() && large.ok());
    fillGradient(small.get());
    fillGradient(large.get());
    ASSERT_TRUE(view.ShowImage(3, small.get()));
    EXPECT_EQ(view.GetPictureSize(), CSize(88, 72));
    ASSERT_TRUE(view.ShowImage(4, large.get()));
    EXPECT_EQ(view.GetChannelId(), 4);
    EXPECT_EQ(view.GetPictureSize(), CSize(704, 576));
    EXPECT_FLOAT_EQ(view.GetStretchFactor(), 0.25f);
    // The pixel is addressed in picture coordinates, not in view coordinates. It lies far outside
    // the first picture's 88 x 72, so it is right only if the raster grew with the second picture.
    EXPECT_EQ(view.GetRasterPixel(700, 570), gradient(700, 570));
    // What does not decode into a picture leaves the view empty.
    EXPECT_FALSE(view.ShowImage(5, nullptr));
    // A failed call also drops the size of the picture shown before, so 704 x 576 does not linger.
    EXPECT_EQ(view.GetPictureSize(), CSize(0, 0));
    view.Reset();
    EXPECT_EQ(view.GetChannelId(), -1);
}

// Crosshairs at the points times the factor: half size 8 in the pair colours, 12 in the active colour.
TEST_F(CalibrationView, CrosshairsInTheRecording) {
    // Twice the size of the view in both directions, so the factor is 0.5 in this test.
    Picture picture(352, 288, QV_COLOR_MODEL_BGR);
    ASSERT_TRUE(picture.ok());
    ASSERT_TRUE(view.ShowImage(1, picture.get()));
    // Points are given in picture pixels. In the view they become (50, 30) and (100.5, 50.5), the
    // latter rounded to (101, 51).
    view.UpdatePoints({CPoint(100, 60), CPoint(201, 101)});
    CRect rect;
    view.GetCrosshairRectangle(&rect, CPoint(201, 101), 8);
    EXPECT_EQ(rect, CRect(93, 43, 109, 59));  // (100.5, 50.5) rounded up
    // A point with a negative coordinate has no place in the picture and gets an empty rectangle.
    view.GetCrosshairRectangle(&rect, CPoint(-1, 5), 8);
    EXPECT_TRUE(rect.IsRectEmpty());

    CRecordingDC dc;
    view.DrawPoints(&dc);
    auto ops = recorded(dc);
    // A crosshair takes four recorded operations, the third of which draws the vertical line.
    // Indexes 2 and 6 are therefore the vertical lines of the two points; the first runs from 30 -
    // 8 = 22 to 30 + 8 = 38.
    ASSERT_EQ(ops.size(), 8u);
    EXPECT_EQ(ops[2], "LineTo pen(solid,1," + std::string(UiColorText(CalibrationColor::GetColorFromIndex(0))) +
                          ") 50,22 50,38");
    EXPECT_EQ(ops[6], "LineTo pen(solid,1," + std::string(UiColorText(CalibrationColor::GetColorFromIndex(1))) +
                          ") 101,43 101,59");

    view.SetActivePoint(1);
    view.SetActiveColor(RGB(1, 2, 3));
    EXPECT_TRUE(view.HasActivePoint());
    EXPECT_EQ(view.GetLastPoint(), CPoint(201, 101));
    // Without clearing, the new operations would follow the old eight and the indexes below would
    // be off.
    dc.Clear();
    view.DrawPoints(&dc);
    ops = recorded(dc);
    // The active point adds four operations after the eight in pair colours. Index 10 is its
    // vertical line, from 51 - 12 = 39 to 51 + 12 = 63.
    ASSERT_EQ(ops.size(), 12u);
    EXPECT_EQ(ops[10], "LineTo pen(solid,1,rgb(1,2,3)) 101,39 101,63");
    // Flashing changes the active colour only while there is an active point.
    view.Flash(RGB(255, 255, 255));
    EXPECT_EQ(view.GetActiveColor(), RGB(255, 255, 255));
    view.SetActivePoint(-1);
    EXPECT_FALSE(view.HasActivePoint());
    view.Flash(RGB(9, 9, 9));
    EXPECT_EQ(view.GetActiveColor(), RGB(255, 255, 255));
    // Without the calibration page as parent there is no add mode: a click places nothing.
    EXPECT_FALSE(view.GetAddMode());
    UiUserMouse(&view, WM_LBUTTONDOWN, CPoint(50, 31), MK_LBUTTON);
    EXPECT_FALSE(view.HasActivePoint());
}

// ---- the picture chooser ----

class Chooser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.Create(hostTemplate()));
        control.SetCulture(qv_gui_get_lang());
        ASSERT_TRUE(control.Create(IDD_MULTIVIEW_IMAGE_CONTROL, &host));
        host.ShowWindow(SW_SHOW);
        updateMsg = control.RegisterForUpdateImageMessage(&host, "test.update");
        imageMsg = control.RegisterForSelectImageMessage(&host, "test.image");
        groupMsg = control.RegisterForSelectGroupMessage(&host, "test.group");
    }
    // The control goes before the host that is its parent, the reverse of the order in SetUp.
    void TearDown() override {
        control.DestroyWindow();
        host.DestroyWindow();
    }
    // Pumps first so that waiting messages reach the host, then hands them over and empties the
    // list. Each call thus returns what has arrived since the previous one.
    std::vector<std::pair<UINT, WPARAM>> posted() {
        UiPumpFor(20);
        auto out = host.received;
        host.received.clear();
        return out;
    }
    class Host : public CDialog {
    public:
        Host() : CDialog(hostTemplate()) {}
        std::vector<std::pair<UINT, WPARAM>> received;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // Message numbers registered by name start at 0xC000 in Windows, so the ordinary
            // window messages stay out of the record. All messages still go on to the base class.
            if (message >= 0xC000) received.emplace_back(message, wParam);
            return CDialog::WindowProc(message, wParam, lParam);
        }
    } host;
    LogCapture log;
    MultiviewImageControl control;
    UINT updateMsg = 0, imageMsg = 0, groupMsg = 0;
};

TEST_F(Chooser, GroupsThumbnailsAndTheUpdateButton) {
    EXPECT_NE(updateMsg, imageMsg);
    EXPECT_NE(imageMsg, groupMsg);
    EXPECT_EQ(control.SelectedGroupId(), -1);
    EXPECT_FALSE(control.UpdateButton()->IsWindowEnabled());
    control.UpdateGroups({{4, "Hall"}, {9, "Quai"}});
    // Row 1 is the second entry, the group with id 9; the message carries that id, not the row.
    UiUserSelect(control.GroupCombo(), 1);
    EXPECT_EQ(control.SelectedGroupId(), 9);
    EXPECT_EQ(posted(), (std::vector<std::pair<UINT, WPARAM>>{{groupMsg, 9}}));
    // Pressed: off until it is reset.
    UiUserClick(control.UpdateButton());
    EXPECT_EQ(posted(), (std::vector<std::pair<UINT, WPARAM>>{{updateMsg, 9}}));
    EXPECT_FALSE(control.UpdateButton()->IsWindowEnabled());
    UiUserClick(control.UpdateButton());
    EXPECT_TRUE(posted().empty());
    control.ResetUpdateImagesButton();
    EXPECT_TRUE(control.UpdateButton()->IsWindowEnabled());
    // The chosen group stays when it is offered again.
    control.UpdateGroups({{9, "Quai"}, {11, "Parc"}});
    EXPECT_EQ(control.SelectedGroupId(), 9);
    // The chosen group 9 is no longer offered. The selection falls back to none instead of moving
    // to group 11.
    control.UpdateGroups({{11, "Parc"}});
    EXPECT_EQ(control.SelectedGroupId(), -1);

    // Thumbnails: a click takes the left picture, Ctrl+click the right; one picture is on one side only.
    const qvtest::HttpReply jpeg = systest::picture_reply(64, 48);
    control.AddImage(std::vector<BYTE>(jpeg.body.begin(), jpeg.body.end()), 3, "Camera 4");
    // Empty data, and in the next call three bytes that form no picture. Both still get an entry
    // that can be chosen, and each writes one line to the log.
    control.AddImage({}, 5, "Camera 6");
    control.AddImage({0xFF, 0xD8, 0x00}, 6, "Camera 7");
    EXPECT_EQ(control.ImageIndexes(), (std::vector<int>{3, 5, 6}));
    size_t undecoded = 0;
    for (const std::string &line : log.lines()) undecoded += line.find("no picture to show") != std::string::npos;
    EXPECT_EQ(undecoded, 2u);
    // Rows and image indexes differ: rows 0, 1 and 2 hold the indexes 3, 5 and 6.
    UiUserSelectRow(control.Thumbnails(), 0);
    UiUserSelectRow(control.Thumbnails(), 2, MK_CONTROL);
    EXPECT_EQ(control.LeftImageIndex(), 3);
    EXPECT_EQ(control.RightImageIndex(), 6);
    EXPECT_EQ(posted().size(), 2u);
    // Image 3 is the left picture at this point. Ctrl+click moves it to the right, where it
    // replaces 6, and the left side is empty afterwards.
    UiUserSelectRow(control.Thumbnails(), 0, MK_CONTROL);
    EXPECT_EQ(control.LeftImageIndex(), -1);
    EXPECT_EQ(control.RightImageIndex(), 3);
    // Takes the group id and the two image indexes, not rows; group 11 is the one offered last.
    control.SelectThumbnails(11, 5, 6);
    EXPECT_EQ(control.SelectedGroupId(), 11);
    EXPECT_EQ(control.LeftImageIndex(), 5);
    EXPECT_EQ(control.RightImageIndex(), 6);
    control.ResetSelections();
    EXPECT_EQ(control.LeftImageIndex(), -1);
    EXPECT_EQ(control.RightImageIndex(), -1);
    control.ClearImages();
    EXPECT_TRUE(control.ImageIndexes().empty());
    control.SetEnabled(false);
    EXPECT_FALSE(control.GetEnabled());
}

}  // namespace
