// The tamper panels and the performance panel in the scene setup page against the test server: the
// camera-tampered event loaded and stored back, the detections' status texts, the live levels, the
// scene-change reset on its clock, the enable check; the JPEG quality, the processing-layer check and
// the picture source of a channel.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "SceneHarness.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "domain/EventDescriptor.h"

namespace {

using namespace scenepage;

// Channel 1's camera-tampered event: blur on at 30, blinding off at 70, scene change on at 55.
void tampered(_qv_config *config) {
    const int index = add_event(config, 1, kTampered);
    _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, index);
    qv_eventdescript_set_param(event, 0, 30);
    qv_eventdescript_set_param(event, 1, -70);
    qv_eventdescript_set_param(event, 2, 55);
    qv_eventdescript_set_param(event, 3, 12);
    qv_config_set_channel_tamper_valid(config, 1, 1);
}

std::atomic<DWORD> g_ticks{100000};
DWORD fake_ticks() { return g_ticks.load(); }

class SceneTamper : public ScenePageTest {
protected:
    void TearDown() override {
        UiSetTickSource(nullptr);
        ScenePageTest::TearDown();
    }
    CTamperDlg *tamper() const { return page()->GetTamperDialog(); }
    CTamperEditDlg *detail() const { return page()->GetTamperEditDialog(); }
    CWnd *item(UINT id) const { return detail()->GetDlgItem(id); }
    bool visible(UINT id) const { return (item(id)->GetStyle() & WS_VISIBLE) != 0; }
    std::string text(UINT id) const {
        CString t;
        item(id)->GetWindowText(t);
        return t.GetString();
    }
    int bar(UINT id) const { return static_cast<CProgressCtrl *>(item(id))->GetPos(); }
    std::vector<int> params() const {
        const int index = qv_config_exists_camera_tampered_events(config(), 1, QV_FALSE);
        const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config(), 1, index);
        std::vector<int> out(4);
        for (int i = 0; i < 4; ++i) qv_eventdescript_get_param(event, i, &out[static_cast<size_t>(i)]);
        return out;
    }
    void load_tamper() {
        apptest::ServerSetup setup;
        setup.options = {"CSD"};
        load(tampered, setup);
        ASSERT_TRUE(page()->HasTamperTab());
        choose_tab(2);
        ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load(); }));
    }
};

TEST_F(SceneTamper, TheEventLoadsAndStoresBackUnchanged) {
    load_tamper();
    EXPECT_TRUE(tamper()->IsEnableChecked());
    EXPECT_EQ(tamper()->m_nPersistence, 12);
    EXPECT_EQ((std::vector<int>{detail()->m_bDetect[0], detail()->m_bDetect[1], detail()->m_bDetect[2]}),
              (std::vector<int>{1, 0, 1}));
    EXPECT_EQ((std::vector<int>{detail()->m_nSensitivity[0], detail()->m_nSensitivity[1], detail()->m_nSensitivity[2]}),
              (std::vector<int>{30, 70, 55}));
    ASSERT_EQ(page()->StoreTamperSettings(), QV_OK);
    EXPECT_EQ(params(), (std::vector<int>{30, -70, 55, 12}));
}

TEST_F(SceneTamper, StatusTextsFollowWhatTheServerRuns) {
    load_tamper();
    // Blur and scene change run with the values shown: their bars, no text.
    EXPECT_TRUE(visible(IDC_TAMPEREDIT_BLUR_LEVEL));
    EXPECT_FALSE(visible(IDC_TAMPEREDIT_BLUR_STATUS));
    EXPECT_TRUE(visible(IDC_TAMPEREDIT_SCENE_LEVEL));
    // Blinding is off: no text, no bar, its slider disabled.
    EXPECT_FALSE(visible(IDC_TAMPEREDIT_BLIND_STATUS));
    EXPECT_FALSE(visible(IDC_TAMPEREDIT_BLIND_LEVEL));
    EXPECT_FALSE(item(IDC_TAMPEREDIT_BLIND_SLIDER)->IsWindowEnabled());
    // A new blur threshold asks for a send.
    UiUserSlide(static_cast<CSliderCtrl *>(item(IDC_TAMPEREDIT_BLUR_SLIDER)), 60);
    EXPECT_TRUE(visible(IDC_TAMPEREDIT_BLUR_STATUS));
    EXPECT_EQ(text(IDC_TAMPEREDIT_BLUR_STATUS), message(484));
    EXPECT_FALSE(visible(IDC_TAMPEREDIT_BLUR_LEVEL));
    // Blinding switched on, which the server does not run: its own text.
    UiUserClick(item(IDC_TAMPEREDIT_BLIND));
    EXPECT_TRUE(visible(IDC_TAMPEREDIT_BLIND_STATUS));
    EXPECT_EQ(text(IDC_TAMPEREDIT_BLIND_STATUS), message(486));
    EXPECT_TRUE(item(IDC_TAMPEREDIT_BLIND_SLIDER)->IsWindowEnabled());
    // Stored: the new value, blinding positive.
    ASSERT_EQ(page()->StoreTamperSettings(), QV_OK);
    EXPECT_EQ(params(), (std::vector<int>{60, 70, 55, 12}));
}

TEST_F(SceneTamper, MeasuresMoveTheBarsOfTheDetectionsOn) {
    load_tamper();
    struct Case {
        const char *what;
        int blur, blinding, scene;
        int blurBar, blindBar, sceneBar;
    } cases[] = {
        {"levels", 40, 50, 10, 42, 0, 12},
        {"not measured", -1, -1, -1, 42, 0, 12},
        {"the top", 100, 100, 150, 102, 0, 102},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        detail()->ShowTamperMeasure(c.blur, c.blinding, c.scene);
        EXPECT_EQ(bar(IDC_TAMPEREDIT_BLUR_LEVEL), c.blurBar);
        EXPECT_EQ(bar(IDC_TAMPEREDIT_BLIND_LEVEL), c.blindBar);
        EXPECT_EQ(bar(IDC_TAMPEREDIT_SCENE_LEVEL), c.sceneBar);
    }
}

TEST_F(SceneTamper, ResetComesBackWithTheFirstMeasureAfterFiveSeconds) {
    UiSetTickSource(fake_ticks);
    load_tamper();
    server.route("/resetSceneChangedAlarm.xml", qvtest::HttpReply::commandStatus(200, "OK", 0, "", ""));
    CWnd *reset = item(IDC_TAMPEREDIT_RESET);
    // Until the server's run of scene change is known the button waits for a measure too.
    g_ticks += 1;
    detail()->ShowTamperMeasure(10, 10, 10);
    ASSERT_TRUE(reset->IsWindowEnabled());
    server.clearLog();
    UiUserClick(reset);
    EXPECT_EQ(server.requestCount("/resetSceneChangedAlarm.xml"), 1u);
    EXPECT_FALSE(reset->IsWindowEnabled());
    // 4 s later, and after a switch of tabs: still disabled.
    g_ticks += 4000;
    detail()->ShowTamperMeasure(10, 10, 10);
    EXPECT_FALSE(reset->IsWindowEnabled());
    choose_tab(1);
    choose_tab(2);
    detail()->EnablePanel(true);
    EXPECT_FALSE(reset->IsWindowEnabled());
    // 6 s later: the next measure brings it back.
    g_ticks += 2000;
    EXPECT_FALSE(reset->IsWindowEnabled());
    detail()->ShowTamperMeasure(10, 10, 10);
    EXPECT_TRUE(reset->IsWindowEnabled());
}

TEST_F(SceneTamper, TheEnableCheckTurnsEveryDetectionOnAndStartsTheStream) {
    load_tamper();
    CWnd *check = tamper()->GetDlgItem(IDC_TAMPER_ENABLE);
    UiUserClick(check);
    ASSERT_FALSE(tamper()->IsEnableChecked());
    EXPECT_FALSE(page()->IsTamperStreamRunning());
    UiUserClick(check);
    EXPECT_EQ((std::vector<int>{detail()->m_bDetect[0], detail()->m_bDetect[1], detail()->m_bDetect[2]}),
              (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(page()->IsTamperStreamRunning());
    ASSERT_TRUE(pump_until([&] { return server.openStreams("/streamResults.xml") == 2; }));
}

// ---- performance ----

class ScenePerformance : public ScenePageTest {
protected:
    CChanPerfDlg *perf() const { return page()->GetPerformanceDialog(); }
    CWnd *quality() const { return perf()->GetDlgItem(IDC_PERF_QUALITY); }
    std::string quality_text() const {
        CString t;
        quality()->GetWindowText(t);
        return t.GetString();
    }
    int stored() const { return qv_config_get_jpeg_quality(config(), 1); }
    void load_perf(const std::function<void(_qv_config *config)> &shape = nullptr) {
        load(shape);
        page()->SendMessage(WM_COMMAND, ID_SHOW_PERFORMANCE_TAB);
        choose_tab(page()->GetPerformanceTabIndex());
    }
};

TEST_F(ScenePerformance, QualityIsStoredWhileTypedAndCheckedWhenTheEditEnds) {
    load_perf();
    ASSERT_EQ(stored(), 70);
    EXPECT_EQ(quality_text(), "70");
    UiUserFocus(quality());
    struct Case {
        const char *typed;
        int stored;
        size_t boxesWhileTyping;
    } cases[] = {{"85", 85, 0}, {"150", 85, 0}, {"0", 85, 0}, {"", 85, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        boxes->Clear();
        UiUserType(quality(), c.typed);
        EXPECT_EQ(stored(), c.stored);
        EXPECT_EQ(boxes->Count(), c.boxesWhileTyping);
    }
    // The focus leaves a text out of range: one box, the stored value back.
    boxes->Clear();
    UiUserType(quality(), "150");
    UiUserFocus(perf()->GetDlgItem(IDC_PERF_PROC_LAYER));
    EXPECT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(quality_text(), "85");
    EXPECT_EQ(stored(), 85);
    // Enter checks the same way.
    UiUserFocus(quality());
    boxes->Clear();
    UiUserType(quality(), "0");
    UiUserKey(quality(), VK_RETURN);
    EXPECT_EQ(boxes->Count(), 1u);
    EXPECT_EQ(quality_text(), "85");
    EXPECT_TRUE(perf()->IsWindow());
}

TEST_F(ScenePerformance, CheckAndSourceAreStoredAndAReloadStoresNothing) {
    load_perf([](_qv_config *config) {
        qv_config_set_image_stream_from_evproc(config, 2, 1);
        qv_config_set_jpeg_in_proc_layer(config, 2, 1);
        qv_config_set_jpeg_quality(config, 2, 40);
    });
    auto *source = static_cast<CComboBox *>(perf()->GetDlgItem(IDC_PERF_SOURCE));
    EXPECT_EQ(source->GetCurSel(), 0);
    UiUserClick(perf()->GetDlgItem(IDC_PERF_PROC_LAYER));
    EXPECT_EQ(qv_config_get_jpeg_in_proc_layer(config(), 1), 1);
    UiUserSelect(source, 1);
    EXPECT_EQ(qv_config_get_image_stream_from_evproc(config(), 1), 1);
    UiUserSelect(source, 0);
    EXPECT_EQ(qv_config_get_image_stream_from_evproc(config(), 1), 0);
    UiUserClick(perf()->GetDlgItem(IDC_PERF_PROC_LAYER));
    EXPECT_EQ(qv_config_get_jpeg_in_proc_layer(config(), 1), 0);
    // Camera 2: its own values shown, and neither channel changed by the reload.
    choose_camera(1);
    EXPECT_EQ(source->GetCurSel(), 1);
    EXPECT_EQ(quality_text(), "40");
    EXPECT_EQ(perf()->IsDlgButtonChecked(IDC_PERF_PROC_LAYER), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(qv_config_get_jpeg_quality(config(), 1), 70);
    EXPECT_EQ(qv_config_get_jpeg_quality(config(), 2), 40);
    EXPECT_EQ(qv_config_get_jpeg_in_proc_layer(config(), 1), 0);
}

}  // namespace
