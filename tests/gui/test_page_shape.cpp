// The shape of the GUI: pages made from the page table into one owned list that the typed views read,
// the page contract checked on the GUI thread, the completion dispatcher on the GUI thread, panels
// destroyed by their rows' ranks, and the picture batch that stops when its connection changes inside
// one of its waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppHarness.h"
#include "app/AppInternal.h"
#include "scene/ScenePanels.h"

namespace {

using apptest::AppTest;
using apptest::ServerSetup;

class PageShape : public AppTest {};

TEST_F(PageShape, TableMakesOnePagePerRowAndTheViewsReadTheList) {
    open_window(false);
    std::vector<CString> captions;
    for (const CAppPageRow &row : qv_app_page_table()) {
        SCOPED_TRACE(row.kind);
        captions.push_back(qv_app_message(row.tabCaption));
        CAppPageDlg *page = main->GetPage(row.kind);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(app->GetPageContext()->Page(row.kind), page);
        EXPECT_TRUE(page->IsLocked());  // locked at start
    }
    EXPECT_EQ(main->GetTabTexts(), captions);
    EXPECT_NE(apptest::recording(main->GetPage(QV_PAGE_VIDEO_SETUP)), nullptr);  // the harness replaced its make
    EXPECT_EQ(static_cast<CAppPageDlg *>(app->m_pVideoSetupDlg), main->GetPage(QV_PAGE_VIDEO_SETUP));
    EXPECT_EQ(static_cast<CAppPageDlg *>(app->m_pSettingDlg), main->GetPage(QV_PAGE_SCENE_SETUP));
    EXPECT_EQ(static_cast<CAppPageDlg *>(app->m_pCameraGroupDlg), main->GetPage(QV_PAGE_CAMERA_GROUPS));
    EXPECT_EQ(static_cast<CAppPageDlg *>(app->m_pCalibrationDlg), main->GetPage(QV_PAGE_CALIBRATION));
    EXPECT_EQ(static_cast<CAppPageDlg *>(app->m_pSystemSetupDlg), main->GetPage(QV_PAGE_SYSTEM_SETUP));

    // The coordination runs over the list: every page is released, then locked again.
    calls.clear();
    app->ReleaseSettings();
    app->LockSettings();
    for (const char *who : {"video", "scene", "groups", "calibration", "system"}) {
        EXPECT_TRUE(calls.has(std::string(who) + " ReleasePage")) << who;
        EXPECT_TRUE(calls.has(std::string(who) + " LockPage")) << who;
    }

    // The window's going empties the list: no view keeps a page.
    close_window();
    EXPECT_EQ(static_cast<CSettingDlg *>(app->m_pSettingDlg), nullptr);
    EXPECT_EQ(static_cast<CVideoSetupDlg *>(app->m_pVideoSetupDlg), nullptr);
    EXPECT_EQ(app->GetPageContext()->Page(QV_PAGE_CALIBRATION), nullptr);
}

TEST_F(PageShape, ARowThatMakesNothingLeavesNoTabAndNoView) {
    prepare_window = [](apptest::FakeMainDlg &window) {
        window.SetPageMake(QV_PAGE_CAMERA_GROUPS, [](CAppPageContext *) -> CAppPageDlg * { return nullptr; });
    };
    open_window(false);
    EXPECT_EQ(main->GetPage(QV_PAGE_CAMERA_GROUPS), nullptr);
    EXPECT_EQ(static_cast<CCameraGroupDlg *>(app->m_pCameraGroupDlg), nullptr);
    EXPECT_FALSE(main->IsTabShown(QV_PAGE_CAMERA_GROUPS));
    EXPECT_EQ(main->GetTabTexts().size(), qv_app_page_table().size() - 1);
    // The pages that exist still get every call.
    calls.clear();
    app->LockSettings();
    EXPECT_TRUE(calls.has("calibration LockPage"));
    EXPECT_FALSE(calls.has("groups LockPage"));
}

TEST_F(PageShape, ContractEntryPointsRefuseOtherThreads) {
#ifndef NDEBUG
    GTEST_SKIP() << "debug builds abort on a call off the GUI thread";
#endif
    open_window(false);
    app->ReleaseSettings();
    CAppPageDlg *video = main->GetPage(QV_PAGE_VIDEO_SETUP);
    ASSERT_FALSE(video->IsLocked());
    calls.clear();
    bool validated = true;
    std::thread([&] {
        video->LockPage();
        validated = video->ValidatePage();
    }).join();
    EXPECT_FALSE(video->IsLocked());
    EXPECT_FALSE(validated);
    EXPECT_FALSE(calls.has("video LockPage"));
    EXPECT_TRUE(log->contains("LockPage: called off the GUI thread"));
    EXPECT_TRUE(log->contains("ValidatePage: called off the GUI thread"));
}

// A worker's completion code reaches the dispatcher only on the GUI thread, in order.
TEST_F(PageShape, CompletionCodesFromWorkersRunOnTheGuiThread) {
    open_window(false);
    app->m_nSingleImageIndex = 3;
    std::thread([&] { app->NetCallbackDone(8); }).join();
    EXPECT_EQ(app->m_nSingleImageIndex.load(), 3);  // posted, not run on the worker
    ASSERT_TRUE(pump_until([&] { return app->m_nSingleImageIndex.load() == -1; }));

    // Commands for a page go through the main window and reach only a page that exists.
    calls.clear();
    std::thread([&] {
        EXPECT_TRUE(app->PostToPage(QV_PAGE_SCENE_SETUP, ID_IMAGE_UPDATE_COMPLETE));
        EXPECT_TRUE(app->PostToPage(QV_PAGE_CALIBRATION, ID_IMAGE_UPDATE_COMPLETE));
    }).join();
    EXPECT_FALSE(calls.has(apptest::command("scene", ID_IMAGE_UPDATE_COMPLETE)));
    ASSERT_TRUE(pump_until([&] { return calls.has(apptest::command("calibration", ID_IMAGE_UPDATE_COMPLETE)); }));
    EXPECT_TRUE(calls.has(apptest::command("scene", ID_IMAGE_UPDATE_COMPLETE)));
}

// ---- the page list ----

// A page that writes down when it goes.
class Goner : public CAppPageDlg {
public:
    Goner(int kind, std::vector<int> *gone) : CAppPageDlg(IDD_SETTING_DIALOG, nullptr), kind_(kind), gone_(gone) {}
    ~Goner() override { gone_->push_back(kind_); }
    static constexpr int kKind = QV_PANEL_TAMPER;

private:
    int kind_;
    std::vector<int> *gone_;
};

TEST(PageList, PanelsGoByTheirRowsRanksAndWorkersReachOnlyListedPages) {
    std::vector<int> gone;
    {
        CAppPageList list;
        for (const CScenePanelRow &row : qv_scene_panel_table())
            ASSERT_TRUE(list.Add(row.kind, std::make_unique<Goner>(row.kind, &gone), row.destroyRank));
        EXPECT_FALSE(list.Add(QV_PANEL_ZONES, std::make_unique<Goner>(99, &gone)));  // once per kind
        EXPECT_EQ(gone, std::vector<int>{99});
        gone.clear();
        bool visited = false;
        EXPECT_TRUE(list.Visit<Goner>([&](Goner *) { visited = true; }));
        EXPECT_TRUE(visited);
        list.DestroyAll();
        EXPECT_FALSE(list.Visit<Goner>([&](Goner *) { ADD_FAILURE() << "visited a destroyed page"; }));
        EXPECT_EQ(list.Get(QV_PANEL_ZONES), nullptr);
    }
    // Zones, performance, scene objects, event list, site map, tamper, tamper detail.
    EXPECT_EQ(gone, (std::vector<int>{QV_PANEL_ZONES, QV_PANEL_PERFORMANCE, QV_PANEL_SCENE_OBJECTS, QV_PANEL_EVENTS,
                                      QV_PANEL_MAP, QV_PANEL_TAMPER, QV_PANEL_TAMPER_DETAIL}));
    // Made in the rows' order: scene objects, zones, tamper, performance, event list, site map, tamper detail.
    std::vector<int> made;
    for (const CScenePanelRow &row : qv_scene_panel_table()) made.push_back(row.kind);
    EXPECT_EQ(made, (std::vector<int>{QV_PANEL_SCENE_OBJECTS, QV_PANEL_ZONES, QV_PANEL_TAMPER, QV_PANEL_PERFORMANCE,
                                      QV_PANEL_EVENTS, QV_PANEL_MAP, QV_PANEL_TAMPER_DETAIL}));

    // Pages without ranks go from the last made to the first.
    gone.clear();
    {
        CAppPageList list;
        for (int kind : {1, 3, 2}) ASSERT_TRUE(list.Add(kind, std::make_unique<Goner>(kind, &gone)));
    }
    EXPECT_EQ(gone, (std::vector<int>{2, 3, 1}));
}

// ---- nested waits ----

constexpr UINT IDD_PAINT_TRAP = 39001;
constexpr UiDlgItem kTrapItems[] = {{1, UI_STATIC, "trap", nullptr, 0, 0}};
const UiDialogTemplate kTrapTemplate = UiTemplate(IDD_PAINT_TRAP, "trap", kTrapItems);

// A window that disconnects the application when it is painted once armed: painting runs inside the
// waits of the GUI thread, like any handler there.
class DisconnectWhenPainted : public CDialog {
public:
    explicit DisconnectWhenPainted(CKelvaraApp *app) : CDialog(&kTrapTemplate), app_(app) {}
    bool armed = false;
    int disconnects = 0;

protected:
    void OnPaint() override {
        if (armed) {
            armed = false;
            ++disconnects;
            app_->Disconnect();
        }
        CDialog::OnPaint();
    }

private:
    CKelvaraApp *app_;
};

// The camera batch waits 50 ms between cameras; a disconnection inside such a wait ends the batch (the
// freed client is never used for the next camera).
TEST_F(PageShape, PictureBatchStopsWhenDisconnectedInsideItsWait) {
    ServerSetup setup;
    setup.streams = 6;
    route_load(setup);
    open_window();
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return server.requestCount("/getImage.xml") == 6 && !app->m_bLoading.load(); }));
    pump_for(100);

    // The client's record goes as soon as its threads have ended (no linger). Going on with the old
    // client after the wait used a deleted (or freed) record: a failure box and no stop.
    const int second = qv_httpd_client_get_second_ms();
    qv_httpd_client_set_second_ms(1);
    DisconnectWhenPainted trap(app.get());
    ASSERT_TRUE(trap.Create(&kTrapTemplate));
    trap.ShowWindow(SW_SHOW);
    pump_for(100);
    server.clearLog();
    trap.armed = true;
    trap.Invalidate();
    // True: the batch ended elsewhere, so a load that started it does not release the pages after it.
    EXPECT_TRUE(app->GetRemoteImages());
    EXPECT_EQ(trap.disconnects, 1);
    EXPECT_EQ(app->m_pClient.load(), nullptr);
    EXPECT_TRUE(log->contains("Picture requests stopped after 1 of 6 cameras"));
    pump_for(100);
    EXPECT_LE(server.requestCount("/getImage.xml"), 1u);
    EXPECT_TRUE(box_texts().empty());
    trap.DestroyWindow();
    qv_httpd_client_set_second_ms(second);
}

}  // namespace
