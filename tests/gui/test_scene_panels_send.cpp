// An edit in each panel of the scene setup page goes out in the next send: a zone linked to a site
// map, a scene object dragged, a tamper threshold and persistence, the JPEG quality.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "SceneHarness.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFileXml.h"
#include "domain/EventDescriptor.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "domain/ZoneBase.h"
#include "runtime/QVDirectory.h"

namespace {

using namespace scenepage;

// Makes one edit in each panel of a loaded scene setup page, clicks Send once and reads the edits
// back out of the request body that reached the test server. The function below gives channel 1 a
// zone and a tampered event, so that the panels have something to change. The fixture's observer
// keeps the body of the newest config request under a mutex, and the test parses that body into a
// fresh record. What is compared is therefore what was sent, not the page's own state.
void shape(_qv_config *config) {
    add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
    const int index = add_event(config, 1, kTampered);
    _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, index);
    qv_eventdescript_set_param(event, 0, 30);
    qv_eventdescript_set_param(event, 1, 40);
    qv_eventdescript_set_param(event, 2, 50);
    qv_eventdescript_set_param(event, 3, 12);
    qv_config_set_channel_tamper_valid(config, 1, 1);
}

class ScenePanelsSend : public ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        // Both config paths count, and a later request replaces an earlier one. sent_ stays empty
        // until the first match, which is what the wait in the test looks for.
        server.observe([this](const qvtest::LoggedRequest &request) {
            if (request.path != "/setVideoConfig.xml" && request.path != "/changeVideoConfig.xml") return;
            std::lock_guard<std::mutex> guard(mutex_);
            sent_ = request.body;
        });
    }
    void TearDown() override {
        // The observer captures this, so it is taken out before the base teardown and before the
        // members go.
        server.observe(nullptr);
        ScenePageTest::TearDown();
    }
    std::string sent() {
        // The result is a copy made under the lock, so the caller can use it while the observer
        // replaces sent_.
        std::lock_guard<std::mutex> guard(mutex_);
        return sent_;
    }
    std::mutex mutex_;
    std::string sent_;
};

TEST_F(ScenePanelsSend, AnEditInEachPanelGoesOutInTheNextSend) {
    apptest::ServerSetup setup;
    setup.options = {"CSD", "ZONE_MAP"};
    load(shape, setup, 320, 240);
    ASSERT_TRUE(page()->HasTamperTab());

    // Site map: the zone linked to a map.
    ASSERT_EQ(qv_mkdirhier(app->m_strMapFolder), QV_OK);
    {
        // The file must be on disk before the map list is filled, or its name could not be
        // selected. Its pixels are not set, as only the name is checked later.
        QV_ImageSize size;
        qv_image_size_init(&size, 200, 100, 3);
        QV_Image image{};
        ASSERT_EQ(qv_image_init(&image, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
        ASSERT_EQ(qv_write_jpeg(&image, (std::string(app->m_strMapFolder.GetString()) + "/site.jpg").c_str()), QV_OK);
        qv_image_finish(&image);
    }
    page()->ShowMapPanel(true);
    CZoneMapDialog *map = page()->GetMapDialog();
    ASSERT_TRUE(pump_until([&] { return !map->IsWaiting(); }));
    map->FillMapList();
    map->SelectMapByName("site.jpg");
    UiUserClick(map->GetDlgItem(IDC_MAP_LINK));
    page()->ShowMapPanel(false);

    // Scene objects: the first person's corner 0 (10, 20) dragged to (15, 30).
    choose_tab(0);
    CSceneObjectDisplay &objects = page()->GetSceneObjectDialog()->m_display;
    UiUserMouse(&objects, WM_LBUTTONDOWN, CPoint(10, 20), MK_LBUTTON);
    UiUserMouse(&objects, WM_MOUSEMOVE, CPoint(15, 30), MK_LBUTTON);
    UiUserMouse(&objects, WM_LBUTTONUP, CPoint(15, 30));

    // Tamper: persistence 20, the blur threshold 65.
    choose_tab(2);
    // Both new values differ from those in shape (12 and 30), so an edit that was not sent would
    // show up in the parsed record.
    UiUserType(page()->GetTamperDialog()->GetDlgItem(IDC_TAMPER_PERSISTENCE), "20");
    UiUserSlide(static_cast<CSliderCtrl *>(page()->GetTamperEditDialog()->GetDlgItem(IDC_TAMPEREDIT_BLUR_SLIDER)), 65);

    // Performance: a quality of 85.
    page()->SendMessage(WM_COMMAND, ID_SHOW_PERFORMANCE_TAB);
    choose_tab(page()->GetPerformanceTabIndex());
    UiUserType(page()->GetPerformanceDialog()->GetDlgItem(IDC_PERF_QUALITY), "85");

    UiUserClick(page()->GetDlgItem(IDC_SETTING_SEND));
    // The body arrives while messages are pumped; reading it straight after the click could still
    // give an empty string.
    ASSERT_TRUE(pump_until([&] { return !sent().empty(); }));
    _qv_config *record = nullptr;
    ASSERT_EQ(qv_config_init(&record, QV_FALSE, QV_FALSE), QV_OK);
    int guiMessage = 0;
    ASSERT_EQ(qv_config_readXml(sent().c_str(), record, &guiMessage, QV_FALSE, QV_FALSE), QV_OK);

    QV_ZoneMapLink link{};
    ASSERT_EQ(qv_zone_get_map_link(qv_config_get_zone(record, 1, 1), &link), QV_OK);
    EXPECT_EQ(std::string(link.name), "site.jpg");
    // Points as well as a name: the click on the link button must have placed the zone on the map.
    EXPECT_GT(link.count, 0);
    const QV_ConfigSceneObject *person = qv_config_get_at_scene_object(record, 1, 0);
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->left, 15);
    EXPECT_EQ(person->top, 30);
    const int index = qv_config_exists_camera_tampered_events(record, 1, QV_FALSE);
    // The call gives an index and not a flag, and the lookups below use it.
    ASSERT_GE(index, 0);
    int blur = 0, persistence = 0;
    qv_eventdescript_get_param(qv_config_get_at_event_descriptor(record, 1, index), 0, &blur);
    qv_eventdescript_get_param(qv_config_get_at_event_descriptor(record, 1, index), 3, &persistence);
    EXPECT_EQ(blur, 65);
    EXPECT_EQ(persistence, 20);
    EXPECT_EQ(qv_config_get_jpeg_quality(record, 1), 85);
    qv_config_finish(&record);
}

}  // namespace
