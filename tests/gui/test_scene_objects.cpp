// The scene objects panel in the scene setup page against the test server: new objects, the door
// measures in inches and centimetres, vertical counting, hit tests, drags and what the view paints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneHarness.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannelContents.h"
#include "scene/SceneInternal.h"
#include "scene/SceneObjectDisplay.h"

namespace {

using namespace scenepage;

bool same(const QV_ConfigSceneObject &o, std::vector<int> box) {
    return o.objectClass == box[0] && o.left == box[1] && o.right == box[2] && o.top == box[3] && o.bottom == box[4];
}

// Vertical counting with a door threshold (36 in) and a door span (48 in).
void doors(_qv_config *config) {
    qv_config_delete_all_scene_objects(config, 1);
    qv_config_set_scenetype(config, 1, QV_CONFIG_SCENE_DOOR_COUNTING);
    const QV_ConfigSceneObject threshold{2, 100, 220, 200, 180, 36.0f, 48.0f};
    const QV_ConfigSceneObject span{3, 140, 180, 40, 200, 36.0f, 48.0f};
    qv_config_add_scene_object(config, 1, &threshold);
    qv_config_add_scene_object(config, 1, &span);
}

class SceneObjects : public ScenePageTest {
protected:
    CSceneObjectDialog *objects() const { return page()->GetSceneObjectDialog(); }
    CSceneObjectDisplay &view() const { return objects()->m_display; }
    CComboBox *combo() const { return static_cast<CComboBox *>(objects()->GetDlgItem(IDC_SCENE_OBJECTS)); }
    CWnd *item(UINT id) const { return objects()->GetDlgItem(id); }
    std::string field(UINT id) const {
        CString text;
        item(id)->GetWindowText(text);
        return text.GetString();
    }
    void load_objects(const std::function<void(_qv_config *config)> &shape = nullptr) {
        load(shape, {}, 320, 240);
        choose_tab(0);
        ASSERT_TRUE(qv_scene::is_size(view().GetDisplaySize(), 320, 240));
    }
    int count() const { return qv_config_get_num_scene_objects(config(), 1); }
    const QV_ConfigSceneObject &object(int index) const { return *qv_config_get_at_scene_object(config(), 1, index); }
    void drag(CPoint from, CPoint to) {
        UiUserMouse(&view(), WM_LBUTTONDOWN, from, MK_LBUTTON);
        UiUserMouse(&view(), WM_MOUSEMOVE, to, MK_LBUTTON);
        UiUserMouse(&view(), WM_LBUTTONUP, to);
    }
};

TEST_F(SceneObjects, NewObjectsSitInTheMiddleWithTheDoorValues) {
    load_objects();
    EXPECT_EQ(texts(combo()), (std::vector<std::string>{message(276), message(279), message(280)}));
    struct Case {
        int entry;
        std::vector<int> box;
    } cases[] = {{1, {0, 150, 170, 95, 145}}, {2, {1, 125, 195, 100, 140}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        const int before = count();
        UiUserSelect(combo(), c.entry);
        ASSERT_EQ(count(), before + 1);
        const QV_ConfigSceneObject &added = object(before);
        EXPECT_TRUE(same(added, c.box));
        EXPECT_FLOAT_EQ(added.doorWidth, 36.0f);
        EXPECT_FLOAT_EQ(added.doorHeight, 48.0f);
        EXPECT_EQ(combo()->GetCurSel(), 0);
        // The new object is the selected one of the view.
        EXPECT_EQ(view().GetSelected(), before);
    }
    // Delete takes the selected object away.
    UiUserClick(item(IDC_SCENE_DELETE_OBJECT));
    EXPECT_EQ(count(), 5);
}

TEST_F(SceneObjects, DoorMeasuresKeepTheirInchesWhateverTheUnitShown) {
    load_objects(doors);
    EXPECT_EQ(field(IDC_SCENE_DOOR_WIDTH), "36");
    EXPECT_EQ(field(IDC_SCENE_DOOR_HEIGHT), "48");
    UiUserClick(item(IDC_SCENE_CM));
    EXPECT_EQ(field(IDC_SCENE_DOOR_WIDTH), "91.44");
    EXPECT_EQ(field(IDC_SCENE_DOOR_HEIGHT), "121.92");
    // Refreshes in centimetres change nothing.
    qv_config_clear_change_flags(config());
    for (int i = 0; i < 10; ++i) page()->UpdateChannel();
    EXPECT_EQ(qv_config_get_channel_change_status(config(), 1), 0);
    EXPECT_EQ(qv_config_get_door_threshold_width(config(), 1), 36.0f);
    // Back to inches twice: divided once, and exactly.
    UiUserClick(item(IDC_SCENE_INCH));
    UiUserClick(item(IDC_SCENE_INCH));
    EXPECT_EQ(field(IDC_SCENE_DOOR_WIDTH), "36");
    EXPECT_EQ(objects()->GetDoorThresholdWidth(), 36.0f);

    // What the user types: in centimetres, with a comma, and a text that is no number.
    struct Case {
        const char *what;
        UINT unit;
        const char *text;
        float inches;
    } cases[] = {
        {"centimetres", IDC_SCENE_CM, "50.8", 20.0f},
        {"a comma", IDC_SCENE_INCH, "12,5", 12.5f},
        {"no number", IDC_SCENE_INCH, "12x", 12.5f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        UiUserClick(item(c.unit));
        UiUserType(item(IDC_SCENE_DOOR_WIDTH), c.text);
        page()->UpdateChannel();
        EXPECT_FLOAT_EQ(qv_config_get_door_threshold_width(config(), 1), c.inches);
        EXPECT_FLOAT_EQ(qv_config_get_door_span_height(config(), 1), 48.0f);
    }
}

TEST_F(SceneObjects, VerticalCountingOffersTheDoorsOnceAndSwitchingDeletesEverything) {
    load_objects(doors);
    EXPECT_EQ(texts(combo()), (std::vector<std::string>{message(276), message(277), message(278)}));
    EXPECT_FALSE(item(IDC_SCENE_CARS)->IsWindowEnabled());
    EXPECT_EQ(objects()->m_bPeople, 1);
    struct Case {
        int entry;
        QV_GuiMessage box;
    } cases[] = {{1, 31}, {2, 34}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        boxes->Clear();
        UiUserSelect(combo(), c.entry);
        ASSERT_EQ(boxes->Count(), 1u);
        EXPECT_EQ(std::string(boxes->Calls()[0].text.GetString()), message(c.box));
        EXPECT_EQ(count(), 2);
    }
    // Off: every object goes, the scene type is people and cars again.
    UiUserClick(item(IDC_SCENE_VERTICAL));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(qv_config_get_scenetype(config(), 1) & QV_CONFIG_SCENE_DOOR_COUNTING, 0);
    EXPECT_TRUE(item(IDC_SCENE_CARS)->IsWindowEnabled());
    UiUserSelect(combo(), 1);
    ASSERT_EQ(count(), 1);
    // On again: people forced, cars cleared, the person gone, 0x80 stored alone.
    UiUserClick(item(IDC_SCENE_VERTICAL));
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(qv_config_get_scenetype(config(), 1), QV_CONFIG_SCENE_DOOR_COUNTING);
    EXPECT_EQ(objects()->m_bCars, 0);
    EXPECT_EQ(objects()->m_bPeople, 1);
}

TEST_F(SceneObjects, HitTestsTakeTheNearestCornerThenTheLastBox) {
    load_objects();
    view().SetObjects({{0, 100, 140, 100, 160, 0, 0}, {0, 100, 150, 100, 170, 0, 0}, {1, 20, 300, 20, 220, 0, 0}});
    struct Case {
        const char *what;
        CPoint point;
        int object, code;
    } cases[] = {
        {"a corner both objects share: the earlier one", {101, 101}, 0, 0},
        {"5 pixels off corner 1", {140, 105}, 0, 1},
        {"6 pixels off: the boxes, last to first", {140, 106}, 2, -1},
        {"inside every box: the last", {120, 130}, 2, -1},
        {"outside every box", {5, 5}, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int code = 7;
        EXPECT_EQ(view().HitTest(c.point, &code), c.object);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(SceneObjects, DragsAreNormalisedHeldOnThePictureAndStored) {
    load_objects();
    // Corner 3 of the first person dragged past its corner 0.
    drag(CPoint(40, 120), CPoint(5, 10));
    EXPECT_TRUE(same(object(0), {0, 5, 10, 10, 20}));
    // The second person moved far left and down: held at the picture's edges.
    drag(CPoint(75, 70), CPoint(-500, 900));
    EXPECT_TRUE(same(object(1), {0, 0, 30, 139, 239}));
    // A corner past the picture stays on its last pixel.
    drag(CPoint(220, 140), CPoint(1000, -40));
    EXPECT_TRUE(same(object(2), {1, 100, 319, 0, 60}));
}

TEST_F(SceneObjects, DoorLinesKeepTheirDirectionUnderVerticalCounting) {
    load_objects(doors);
    // The threshold's end (220, 180) dragged left of its start.
    drag(CPoint(220, 180), CPoint(60, 150));
    EXPECT_TRUE(same(object(0), {2, 100, 60, 200, 150}));
}

TEST_F(SceneObjects, ThePaintedViewShowsTheCentreMarkAndTheSelectedOutline) {
    load_objects(doors);
    view().Repaint();
    pump_for(20);
    // The centre mark of vertical counting: red from (120, 90) to (199, 149).
    for (int y : {90, 120, 149}) EXPECT_EQ(UiWindowPixel(&view(), 120, y), RGB(255, 0, 0)) << y;
    EXPECT_NE(UiWindowPixel(&view(), 120, 150), RGB(255, 0, 0));
    // The span (selected, the last object) is a line of 2 pixels with handles of side 6.
    EXPECT_EQ(UiWindowPixel(&view(), 160, 120), RGB(0, 0, 255));
    EXPECT_EQ(UiWindowPixel(&view(), 142, 42), RGB(0, 0, 255));
    // The threshold, not selected: handles of side 4.
    EXPECT_EQ(UiWindowPixel(&view(), 101, 201), RGB(127, 255, 127));
    EXPECT_NE(UiWindowPixel(&view(), 97, 197), RGB(127, 255, 127));
}

}  // namespace
