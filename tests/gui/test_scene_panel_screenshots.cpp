// Pictures of the four panels of the scene setup page under a virtual X display, after a load from the
// test server: the site map panel with an 800 x 400 plan and three linked icons (one selected), the
// scene objects panel with both doors, the tamper panel with a frame of the tamper stream, and the
// performance panel. The suite runs itself again under xvfb-run with only the child test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ScreenshotRun.h"
#include "SceneHarness.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventDescriptor.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "domain/ZoneBase.h"
#include "runtime/QVDirectory.h"

namespace fs = std::filesystem;
using namespace scenepage;

namespace {

constexpr const char *kShotDirVariable = "QV_SCENE_PANEL_SHOT_DIR";
const char *const kNames[] = {"scene_panel_map.png", "scene_panel_objects.png", "scene_panel_tamper.png",
                              "scene_panel_performance.png"};

// A picture of stripes.
void fill_picture(QV_Image *image, int width, int height, int seed) {
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, 3);
    ASSERT_EQ(qv_image_init(image, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = image->data + static_cast<ptrdiff_t>(y) * image->size.stride + 3 * x;
            const bool line = (x % 100) < 4 || (y % 100) < 4;
            p[0] = line ? 60 : static_cast<unsigned char>(200 + seed);
            p[1] = line ? 60 : static_cast<unsigned char>(190 + (x * 40) / width);
            p[2] = line ? 90 : static_cast<unsigned char>(170 + (y * 60) / height);
        }
}

void link(_qv_config *config, int zoneId, std::vector<POINT> points) {
    QV_ZoneMapLink link;
    qv_zone_map_link_clear(&link);
    std::snprintf(link.name, sizeof link.name, "%s", "plan.jpg");
    link.count = static_cast<int>(points.size());
    for (int i = 0; i < link.count; ++i) link.points[i].x = points[i].x, link.points[i].y = points[i].y;
    qv_zone_set_map_link(qv_config_get_zone(config, 1, zoneId), &link);
}

// Three zones linked to the plan; camera 2 counts through a door.
void panels(_qv_config *config) {
    add_zone(config, 1, kRestricted, 1, {{30, 30}, {190, 30}, {190, 150}, {30, 150}});
    add_zone(config, 1, kExclusion, 2, {{230, 30}, {390, 30}, {390, 150}, {230, 150}});
    add_zone(config, 1, kSterile, 3, {{430, 190}, {600, 190}, {600, 300}, {430, 300}});
    link(config, 1, {{80, 60}, {240, 60}, {240, 180}, {80, 180}, {80, 60}});
    link(config, 2, {{340, 120}, {520, 120}, {520, 300}, {340, 300}, {340, 120}});
    link(config, 3, {{600, 220}, {760, 220}, {760, 360}, {600, 360}, {600, 220}});
    const int index = add_event(config, 1, kTampered);
    _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, index);
    qv_eventdescript_set_param(event, 0, 30);
    qv_eventdescript_set_param(event, 1, -70);
    qv_eventdescript_set_param(event, 2, 55);
    qv_eventdescript_set_param(event, 3, 12);
    qv_config_set_channel_tamper_valid(config, 1, 1);
    qv_config_delete_all_scene_objects(config, 2);
    qv_config_set_scenetype(config, 2, QV_CONFIG_SCENE_DOOR_COUNTING);
    const QV_ConfigSceneObject threshold{2, 200, 440, 380, 360, 36.0f, 48.0f};
    const QV_ConfigSceneObject span{3, 300, 340, 80, 400, 36.0f, 48.0f};
    qv_config_add_scene_object(config, 2, &threshold);
    qv_config_add_scene_object(config, 2, &span);
}

class ScenePanelShotChild : public ScenePageTest {};

TEST_F(ScenePanelShotChild, Pictures) {
    const char *dir = std::getenv(kShotDirVariable);
    if (dir == nullptr) GTEST_SKIP() << "runs only as the child of ScenePanelShots";
    const fs::path out(dir);
    apptest::ServerSetup setup;
    setup.options = {"CSD", "ZONE_MAP"};
    load(panels, setup, 640, 480);
    main->ShowWindow(SW_SHOW);
    main->SetWindowPos(nullptr, 0, 0, 1240, 980, SWP_NOZORDER);
    main->SwitchToSettingDlg();

    // The site map panel below the zones.
    ASSERT_EQ(qv_mkdirhier(app->m_strMapFolder), QV_OK);
    QV_Image plan{};
    fill_picture(&plan, 800, 400, 0);
    ASSERT_EQ(qv_write_jpeg(&plan, (std::string(app->m_strMapFolder.GetString()) + "/plan.jpg").c_str()), QV_OK);
    qv_image_finish(&plan);
    choose_tab(1);
    zones()->SelectZoneIndex(1, true);
    filter()->SetCurSel(1);  // all zones
    page()->UpdateChannel();
    page()->ShowMapPanel(true);
    ASSERT_TRUE(pump_until([&] { return !page()->GetMapDialog()->IsWaiting(); }));
    page()->GetMapDialog()->FillMapList();
    page()->GetMapDialog()->SelectMapByName("plan.jpg");
    pump_for(300);
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[0]).c_str()));
    page()->ShowMapPanel(false);

    // The scene objects of camera 2 with both doors.
    choose_camera(1);
    choose_tab(0);
    pump_for(300);
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[1]).c_str()));

    // The tamper panel of camera 1 with a frame of its stream.
    choose_camera(0);
    choose_tab(2);
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load(); }));
    std::thread([&] {
        QV_Image frame{};
        fill_picture(&frame, 320, 240, 30);
        page()->DrawTamperImage(&frame);
        QV_CameraTamperMeasure measure{};
        measure.blurLevel = 40;
        measure.blindedLevel = -1;
        measure.sceneChangeLevel = 70;
        page()->ShowTamperMeasure(&measure);
        qv_image_finish(&frame);
    }).join();
    pump_for(300);
    EXPECT_GT(page()->GetTamperPicturesShown(), 0);
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[2]).c_str()));

    // The performance panel.
    page()->SendMessage(WM_COMMAND, ID_SHOW_PERFORMANCE_TAB);
    choose_tab(page()->GetPerformanceTabIndex());
    pump_for(300);
    EXPECT_TRUE(UiGrabWindow(main, (out / kNames[3]).c_str()));
}

TEST(ScenePanelShots, MapObjectsTamperAndPerformancePanels) {
    shots::run_child({kShotDirVariable, "ScenePanelShotChild.Pictures", "scene_panel_pictures.log", "scene panel", 13000, kNames});
}

}  // namespace
