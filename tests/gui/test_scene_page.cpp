// The scene setup page against the test server: the picture cache, the tabs and the tamper stream, the
// camera switch, the send flow, the refill of the camera combo, the next-camera button, the layout for a
// picture size, the zones of the channel with their events and map links, panels that cannot be made,
// and the tamper stream's frames coalesced on their way to the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SceneHarness.h"
#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFileXml.h"
#include "domain/EventDescriptor.h"
#include "domain/ImageFunc.h"
#include "domain/ZoneBase.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVRuntimeInfo.h"
#include "scene/GuiZoneType.h"
#include "scene/SceneInternal.h"

namespace {

using apptest::command;
using apptest::ServerSetup;
using namespace scenepage;

// The load already opens one stream on this path, so the tamper tests read a count of 1 as the
// tamper stream being stopped and 2 as it running.
const std::string kStream = "/streamResults.xml";

// A picture whose pixel (x, y) is (x & 255, y & 255, (x + y) & 255) in bytes red, green, blue.
struct Mosaic {
    // Zeroed first, so the destructor still gets a defined structure if the initialisation below
    // fails.
    QV_Image image{};
    // Values wrap at 256, so a pixel tells its origin modulo 256: pixel (300, 10) holds 44, 10,
    // 54. A cell cut from the wrong place of a larger picture therefore shows different bytes at
    // its first pixel.
    Mosaic(int width, int height) {
        QV_ImageSize size;
        qv_image_size_init(&size, width, height, 3);
        // EXPECT rather than ASSERT, because an ASSERT returns from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(qv_image_init(&image, &size, QV_COLOR_MODEL_RGB, nullptr, 1), QV_OK);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // Rows start at multiples of the stride, which may be larger than 3 * width. The
                // cast comes before the multiplication so that the offset is computed in pointer
                // width.
                unsigned char *p = image.data + static_cast<ptrdiff_t>(y) * image.size.stride + 3 * x;
                p[0] = static_cast<unsigned char>(x), p[1] = static_cast<unsigned char>(y),
                p[2] = static_cast<unsigned char>(x + y);
            }
    }
    // The picture goes at the end of its scope. In the tamper frame test that is before the GUI
    // thread paints, so what the test later reads from the view must have been taken during the
    // call that handed the picture over.
    ~Mosaic() { qv_image_finish(&image); }
};

// The bytes of pixel (x, y) of a cached picture, as the Mosaic wrote them.
std::vector<int> pixel(const QV_Image *image, int x, int y) {
    // There is no range check: the caller keeps x and y inside the picture and passes a picture of
    // three bytes per pixel.
    const unsigned char *p = image->data + static_cast<ptrdiff_t>(y) * image->size.stride + 3 * x;
    return {p[0], p[1], p[2]};
}

// The camera-tampered event of channel 1 with blur on at 40, blinding off, scene change on at 60, a
// persistence of 12 seconds; the channel's tamper switch on.
void tampered(_qv_config *config) {
    // add_event returns the index of the event in the channel, which is needed to fetch the
    // descriptor that takes the parameters.
    const int index = add_event(config, 1, kTampered);
    _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 1, index);
    qv_eventdescript_set_param(event, 0, 40);
    // The minus sign is what marks blinding as off; the positive 40 and 60 around it are levels
    // that are on.
    qv_eventdescript_set_param(event, 1, -30);
    qv_eventdescript_set_param(event, 2, 60);
    qv_eventdescript_set_param(event, 3, 12);
    // This switch belongs to the channel and not to the event, so a test can turn tampering off
    // and leave the event and its levels as they are.
    qv_config_set_channel_tamper_valid(config, 1, 1);
}

// Tests of the tamper tab load with this setup. After a plain load() HasTamperTab() is false,
// which the performance tab test relies on.
ServerSetup tamper_setup() {
    ServerSetup setup;
    setup.options = {"CSD"};
    return setup;
}

// The helpers fetch the page and its controls anew at each call and keep no pointers, so they
// still work after a test closes the window and opens another.
class ScenePage : public ScenePageTest {
protected:
    CTabCtrl *tabs() const { return static_cast<CTabCtrl *>(page()->GetDlgItem(IDC_SETTING_TAB)); }
    std::vector<std::string> tab_texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < tabs()->GetItemCount(); ++i) out.emplace_back(tabs()->GetItemText(i).GetString());
        return out;
    }
    // Shown by the page (the main window itself is never shown here).
    bool shown(int kind) const { return (page()->GetPanel(kind)->GetStyle() & WS_VISIBLE) != 0; }
    // Converts from screen to page coordinates, so that a result does not depend on where the
    // window stands and can be compared before and after a layout.
    CRect rect_of(UINT id) const {
        CRect rect;
        page()->GetDlgItem(id)->GetWindowRect(&rect);
        page()->ScreenToClient(&rect);
        return rect;
    }
    // The user sends the page (its button).
    void send() {
        // The click runs the handler directly; the short pump afterwards lets posted messages
        // arrive. A test that must see the state right after the click, before a reload can change
        // it, clicks the button itself instead.
        UiUserClick(page()->GetDlgItem(IDC_SETTING_SEND));
        pump_for(20);
    }
};

// ---- picture cache ----

TEST_F(ScenePage, StoreMultiInputImagesCopiesTheMaskedCellsIntoTheirSlots) {
    open_window(false);
    CSettingDlg *scene = page();
    // Bit n of the mask picks cell n, and the picked cells are packed into consecutive slots from
    // the first one: mask 1010 from slot 10 puts cell 1 in slot 10 and cell 3 in slot 11. Cells
    // that would land past slot 63 are dropped, an odd width loses its last column (641 / 2 =
    // 320), and a grid of nine or a first slot of 64 stores nothing.
    struct Case {
        const char *what;
        int width, height, first, cells, mask;
        std::vector<int> slots;   // slots written, in order
        std::vector<int> source;  // the cell each one holds
        int cellWidth;
    } cases[] = {
        {"four cells, mask 1010", 640, 480, 10, 4, 0b1010, {10, 11}, {1, 3}, 320},
        {"sixteen cells from slot 60", 640, 480, 60, 16, 0xFFFF, {60, 61, 62, 63}, {0, 1, 2, 3}, 160},
        {"odd width, four cells", 641, 480, 20, 4, 0b0001, {20}, {0}, 320},
        {"one cell", 100, 80, 30, 1, 1, {30}, {0}, 100},
        {"nine cells", 600, 600, 40, 9, 0x1FF, {}, {}, 0},
        {"first slot 64", 640, 480, 64, 1, 1, {}, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The page is shared by all cases, so pictures left by the case before would otherwise be
        // taken for slots of this one.
        scene->ResetChannelCombo(false);  // an empty cache
        calls.clear();
        Mosaic mosaic(c.width, c.height);
        // Stored from another thread, as workers do. The GUI thread handles no messages while it
        // waits in join, so the store has to finish without an answer from it; the relayout can
        // come no earlier than the pump below.
        std::thread([&] { scene->StoreMultiInputImages(c.first, c.cells, c.mask, &mosaic.image); }).join();
        // Cells per row, which is also the number of rows: 4 for sixteen cells, 2 for four, 1 for
        // a single one. The nine-cell case gets 1 too, but it expects no slots and never uses it.
        const int perRow = c.cells == 16 ? 4 : c.cells == 4 ? 2 : 1;
        // Goes through the whole cache and not just the expected slots, so that a picture written
        // to a wrong slot is found as well.
        for (int slot = 0; slot < QV_SETTING_MAX_CAMERAS; ++slot) {
            const auto found = std::find(c.slots.begin(), c.slots.end(), slot);
            const QV_Image *image = scene->GetImage(slot);
            if (found == c.slots.end()) {
                EXPECT_EQ(image, nullptr) << "slot " << slot;
                continue;
            }
            ASSERT_NE(image, nullptr) << "slot " << slot;
            // The position of the slot in the list gives its source cell: in the first case slot
            // 11 is at position 1, so it holds cell 3.
            const int cell = c.source[static_cast<size_t>(found - c.slots.begin())];
            EXPECT_EQ(qv_image_get_width(image), c.cellWidth);
            EXPECT_EQ(qv_image_get_height(image), c.height / perRow);
            // The origin of the cell in the big picture. Cell 3 of 640 x 480 in a 2 x 2 grid
            // starts at (320, 240), so its first pixel must read 64, 240, 48, each value taken
            // modulo 256.
            const int x0 = (cell % perRow) * (c.width / perRow), y0 = (cell / perRow) * (c.height / perRow);
            EXPECT_EQ(pixel(image, 0, 0), (std::vector<int>{x0 & 255, y0 & 255, (x0 + y0) & 255})) << "cell " << cell;
            // A second pixel away from the corner proves that rows and columns inside the cell are
            // stepped correctly; 12 is 7 + 5, the growth of the blue sum.
            EXPECT_EQ(pixel(image, 7, 5), (std::vector<int>{(x0 + 7) & 255, (y0 + 5) & 255, (x0 + y0 + 12) & 255}));
        }
        // One past the last slot: asking for it gives null and not an access outside the cache.
        EXPECT_EQ(scene->GetImage(64), nullptr);
        // Looks for the relayout command in the recorded calls of the page, which were cleared at
        // the start of the case, so an earlier relayout does not count.
        const auto relaid = [&] { return calls.has(command("scene", ID_RELAYOUT_IMAGES)); };
        if (c.slots.empty()) {
            // That something does not happen cannot be waited for, so messages are pumped for a
            // fixed time before the check.
            pump_for(30);
            EXPECT_FALSE(relaid());
        } else {
            EXPECT_TRUE(pump_until(relaid, 2000));
        }
    }
    // A whole picture taken into a slot without a copy is laid out the same way.
    calls.clear();
    Mosaic taken(64, 48);
    std::thread([&] { EXPECT_TRUE(scene->StoreInputImage(5, &taken.image)); }).join();
    EXPECT_EQ(qv_image_get_width(scene->GetImage(5)), 64);
    EXPECT_TRUE(pump_until([&] { return calls.has(command("scene", ID_RELAYOUT_IMAGES)); }, 2000));
}

// Workers store while the GUI thread lays the pictures out and empties the cache.
TEST_F(ScenePage, WorkersStoreWhileTheGuiRelaysAndFreesTheCache) {
    load(nullptr, ServerSetup{}, 64, 48);
    CSettingDlg *scene = page();
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    // Each worker has a picture of its own width, 64 to 78, so replaced pictures differ in size.
    // The first store writes slots 0 to 3 or 1 to 4 and the second slot 4 * w, which makes several
    // workers compete for the low slots while the GUI thread empties them.
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&, w] {
            Mosaic mosaic(64 + 2 * w, 48);
            while (!stop.load()) {
                scene->StoreMultiInputImages(w % 2, 4, 0xF, &mosaic.image);
                scene->StoreMultiInputImages(w * 4, 1, 1, &mosaic.image);
            }
        });
    // Every fifth round, 12 of the 60, also frees the cache, so laying out meets full, partly
    // filled and empty caches.
    for (int round = 0; round < 60; ++round) {
        scene->RelayoutImages();
        if (round % 5 == 0) scene->ResetChannelCombo(false);
        // The lock is held for as long as the pointer from GetImage is used, since a worker could
        // replace that picture in the meantime. It is released before the pump, so no message is
        // handled with the lock held.
        app->LockInputImages(true);
        if (const QV_Image *image = scene->GetImage(0)) {
            EXPECT_GT(qv_image_get_width(image), 0);
        }
        app->LockInputImages(false);
        pump_for(2);
    }
    // Set before the joins, as the workers loop until they see it. They must have ended before
    // this function returns, because they use its locals by reference.
    stop = true;
    for (std::thread &worker : workers) worker.join();
    pump_for(50);
    // The last emptying is in round 55; the workers go on storing through the rounds after it, so
    // slot 0 is filled again.
    EXPECT_NE(scene->GetImage(0), nullptr);
}

// ---- tabs ----

TEST_F(ScenePage, PerformanceTabIsTheThirdTabWhileTamperIsAbsent) {
    load();
    ASSERT_FALSE(page()->HasTamperTab());
    // SendMessage returns after the handler has run, so the tabs can be checked without pumping.
    page()->SendMessage(WM_COMMAND, ID_SHOW_PERFORMANCE_TAB);
    EXPECT_EQ(tab_texts(), (std::vector<std::string>{message(282), message(283), message(284)}));
    // Positions in the tab control shift as optional tabs come and go, while the slot names the
    // tab itself; this maps the one to the other.
    EXPECT_EQ(page()->TabSlotOfIndex(2), QV_SETTING_SLOT_PERFORMANCE);
    choose_tab(2);
    EXPECT_TRUE(shown(QV_PANEL_PERFORMANCE));
    EXPECT_FALSE(shown(QV_PANEL_SCENE_OBJECTS));
    // Its index follows the tamper tab as it comes and goes.
    page()->SendMessage(WM_COMMAND, ID_SHOW_TAMPER_TAB);
    // The tamper tab is inserted at position 2, in front of the performance tab, which moves to 3.
    // The current index has to move along, or the page would switch to another tab without the
    // user having chosen it.
    EXPECT_EQ(page()->GetPerformanceTabIndex(), 3);
    EXPECT_EQ(page()->GetTamperTabIndex(), 2);
    EXPECT_EQ(page()->GetCurrentTab(), 3);
    EXPECT_EQ(tab_texts(), (std::vector<std::string>{message(282), message(283), message(495), message(284)}));
    page()->SendMessage(WM_COMMAND, ID_HIDE_TAMPER_TAB);
    EXPECT_EQ(page()->GetPerformanceTabIndex(), 2);
    EXPECT_EQ(page()->GetCurrentTab(), 2);
    EXPECT_TRUE(shown(QV_PANEL_PERFORMANCE));
    // Hiding it while it is shown goes back to the first tab.
    page()->SendMessage(WM_COMMAND, ID_HIDE_PERFORMANCE_TAB);
    // The tab that was current no longer exists, so the page falls back to index 0, and the index
    // of the hidden tab reads -1.
    EXPECT_EQ(page()->GetCurrentTab(), 0);
    EXPECT_EQ(page()->GetPerformanceTabIndex(), -1);
    EXPECT_TRUE(shown(QV_PANEL_SCENE_OBJECTS));
    EXPECT_FALSE(shown(QV_PANEL_PERFORMANCE));
}

TEST_F(ScenePage, TamperTabRunsTheStreamAndHidingItWhileShownStopsIt) {
    load(tampered, tamper_setup());
    ASSERT_TRUE(page()->HasTamperTab());
    // Waits for the stream that the load opens before the tab is chosen; otherwise the later count
    // of 2 could not be put down to the tamper tab.
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    choose_tab(2);
    EXPECT_TRUE(shown(QV_PANEL_TAMPER));
    EXPECT_TRUE(shown(QV_PANEL_TAMPER_DETAIL));
    EXPECT_FALSE(shown(QV_PANEL_EVENTS));
    // The button for a new picture is hidden on this tab and returns when the tab is left.
    EXPECT_EQ(page()->GetDlgItem(IDC_SETTING_NEW_IMAGE)->GetStyle() & WS_VISIBLE, 0u);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 2; }));
    // The stream is asked for by channel number, which starts at 1, whereas the page's camera
    // index of the same camera is 0.
    EXPECT_NE(server.requests(kStream).back().query.find("camera=1"), std::string::npos);
    EXPECT_TRUE(page()->IsTamperStreamRunning());

    // Program changes of other tabs leave the stream alone.
    page()->SendMessage(WM_COMMAND, ID_SHOW_PERFORMANCE_TAB);
    page()->SendMessage(WM_COMMAND, ID_HIDE_PERFORMANCE_TAB);
    // Showing a tamper tab that is already there must not start a second stream.
    page()->SendMessage(WM_COMMAND, ID_SHOW_TAMPER_TAB);
    // Gives a stream that was wrongly stopped or added time to reach the server before the count
    // is compared.
    pump_for(100);
    EXPECT_EQ(server.openStreams(kStream), 2);

    // Hidden while current: back to the first tab, the event list below it, the stream stopped.
    page()->SendMessage(WM_COMMAND, ID_HIDE_TAMPER_TAB);
    EXPECT_EQ(page()->GetCurrentTab(), 0);
    EXPECT_TRUE(shown(QV_PANEL_SCENE_OBJECTS));
    EXPECT_FALSE(shown(QV_PANEL_TAMPER));
    EXPECT_FALSE(shown(QV_PANEL_TAMPER_DETAIL));
    EXPECT_TRUE(shown(QV_PANEL_EVENTS));
    EXPECT_NE(page()->GetDlgItem(IDC_SETTING_NEW_IMAGE)->GetStyle() & WS_VISIBLE, 0u);
    // The page's own state changes at once, but the server notices the closed connection later, so
    // the count below is waited for.
    EXPECT_FALSE(page()->IsTamperStreamRunning());
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    EXPECT_EQ(tab_texts(), (std::vector<std::string>{message(282), message(283)}));
}

TEST_F(ScenePage, RefillOnTheTamperTabFollowsTheEnableCheck) {
    load(tampered, tamper_setup());
    choose_tab(2);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 2; }));
    // A switch away stops it, a switch back starts it.
    choose_tab(1);
    // Leaving the tab stops the stream although the tamper check stays on; the stream needs both
    // the tab and the check.
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
    EXPECT_TRUE(shown(QV_PANEL_EVENTS));
    choose_tab(2);
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 2; }));
    // The refill reads the check from the record again: switched off there, the stream stops.
    qv_config_set_channel_tamper_valid(config(), 1, 0);
    // The tab is not changed here, so the stream can stop only because the refill took the cleared
    // switch from the record.
    page()->ResetChannelCombo(true);
    EXPECT_FALSE(page()->GetTamperDialog()->IsEnableChecked());
    EXPECT_FALSE(page()->IsTamperStreamRunning());
    ASSERT_TRUE(pump_until([&] { return server.openStreams(kStream) == 1; }));
}

// ---- camera switch ----

TEST_F(ScenePage, EachCameraReopensOnItsLastZone) {
    // The two cameras have different numbers of zones, 3 and 2, so the count in the list shows
    // which camera it was filled from.
    load([](_qv_config *config) {
        for (int id = 1; id <= 3; ++id) add_zone(config, 1, kRestricted, id, points_for(kRestricted, id * 10));
        add_zone(config, 2, kDirection, 7, points_for(kDirection, 0));
        add_zone(config, 2, kRestricted, 8, points_for(kRestricted, 40));
    });
    UiUserSelect(zone_list(), 2);
    // choose_camera takes an index from 0, so this is channel 2 of the record.
    choose_camera(1);
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 1);
    EXPECT_EQ(zone_list()->GetCount(), 2);
    // Camera 2 has not been opened before, so it starts on its first zone and does not take over
    // index 2 from camera 1.
    EXPECT_EQ(zone_list()->GetCurSel(), 0);
    UiUserSelect(zone_list(), 1);
    choose_camera(0);
    EXPECT_EQ(zone_list()->GetCount(), 3);
    EXPECT_EQ(zone_list()->GetCurSel(), 2);
    // The page keeps a zone index per camera, and it must agree with the selection in the list.
    EXPECT_EQ(page()->GetCurrentZoneIndex(0), 2);
    choose_camera(1);
    EXPECT_EQ(zone_list()->GetCurSel(), 1);
}

TEST_F(ScenePage, PanelsAreStoredOnlyWhileUnlocked) {
    load();
    CSceneObjectDialog *objects = page()->GetSceneObjectDialog();
    // The starting value 3 is people and cars together; without it the check for an unchanged type
    // after the locked store would prove nothing.
    ASSERT_EQ(qv_config_get_scenetype(config(), 1), 3);
    page()->LockSettings(true);
    objects->m_bCars = 0;
    // UpdateData(FALSE) copies the members into the controls. Without it a store that reads the
    // controls would bring the old tick back.
    objects->UpdateData(FALSE);
    page()->UpdateChannel();
    EXPECT_EQ(qv_config_get_scenetype(config(), 1), 3);
    page()->LockSettings(false);
    // Cleared again so that this half does not depend on what the call under the lock left in the
    // panel.
    objects->m_bCars = 0;
    objects->UpdateData(FALSE);
    page()->UpdateChannel();
    // Taking cars out of the starting value leaves the people type alone.
    EXPECT_EQ(qv_config_get_scenetype(config(), 1), QV_CONFIG_SCENE_PEOPLE);
}

TEST_F(ScenePage, TamperStoreThatFailsKeepsTheCamera) {
    load(tampered, tamper_setup());
    CTamperDlg *tamper = page()->GetTamperDialog();
    ASSERT_TRUE(tamper->IsEnableChecked());
    tamper->m_nPersistence = 99;  // the type takes 1 to 60
    tamper->UpdateData(FALSE);
    boxes->Clear();
    // Switching cameras first stores the panels of the current one. The persistence of 99 is
    // refused, so both the page's index and the combo's selection have to be back at camera 0.
    choose_camera(1);
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 0);
    EXPECT_EQ(camera_combo()->GetCurSel(), 0);
    ASSERT_EQ(box_texts().size(), 1u);
    // The message names the refused value and the field, so the user can tell what to correct.
    EXPECT_NE(box_texts()[0].find("(99)"), std::string::npos) << box_texts()[0];
    EXPECT_NE(box_texts()[0].find("Persistance"), std::string::npos) << box_texts()[0];
}

TEST_F(ScenePage, ValidityAndChannelIcons) {
    load([](_qv_config *config) { add_zone(config, 2, kRestricted, 1, points_for(kRestricted, 0)); });
    auto *next = static_cast<CButton *>(page()->GetDlgItem(IDC_SETTING_NEXT_CAMERA));
    auto *status = static_cast<CStatic *>(page()->GetDlgItem(IDC_SETTING_STATUS));
    // The icon on the next-camera button sums up the selected cameras: green, amber when some are
    // incomplete, red when none is valid or none is selected. The status icon speaks for the
    // current camera, channel 1, so in the second case it warns because that very channel has
    // scene type 0.
    struct Case {
        const char *what;
        int sceneType1, sceneType2;
        bool selected;
        UINT validity, channel;
    } cases[] = {
        {"all valid", 3, 3, true, IDI_SETTING_GREEN, IDI_SETTING_CHECK},
        {"one incomplete", 0, 3, true, IDI_SETTING_AMBER, IDI_SETTING_WARNING},
        {"none valid", 0, 0, true, IDI_SETTING_RED, IDI_SETTING_WARNING},
        {"none selected", 3, 3, false, IDI_SETTING_RED, IDI_SETTING_WARNING},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        qv_config_set_scenetype(config(), 1, c.sceneType1);
        qv_config_set_scenetype(config(), 2, c.sceneType2);
        // Nothing in the loop selects the inputs again, so the case without a selection has to
        // stay the last one.
        if (!c.selected) qv_config_clear_selected(config());
        page()->ResetChannelCombo(true);
        // Compares icon handles, which works because loading the same icon id gives the same
        // handle again.
        EXPECT_EQ(next->GetIcon(), qv_scene_load_icon(c.validity));
        EXPECT_EQ(status->GetIcon(), qv_scene_load_icon(c.channel));
    }
    // Camera 1 has no zones: its zone is none; camera 2 has one.
    qv_config_set_selected_input(config(), 0, 1);
    // The second argument is the position in the selection, counted from 0, and the third the
    // channel number, counted from 1.
    qv_config_set_selected_input(config(), 1, 2);
    qv_config_set_scenetype(config(), 1, 3);
    page()->ResetChannelCombo(true);
    EXPECT_EQ(page()->GetCurrentZoneIndex(0), -1);
    EXPECT_EQ(status->GetIcon(), qv_scene_load_icon(IDI_SETTING_CHECK));
    choose_camera(1);
    EXPECT_EQ(page()->GetCurrentZoneIndex(1), 0);
    // Without cameras there is no channel: the warning, no zones, no rows.
    qv_config_reset(config());
    // An empty record must leave nothing of the former camera behind: the camera index is -1 and
    // lists and counts are empty.
    page()->ResetChannelCombo(true);
    EXPECT_EQ(page()->GetCurrentCameraIndex(), -1);
    EXPECT_EQ(status->GetIcon(), qv_scene_load_icon(IDI_SETTING_WARNING));
    EXPECT_EQ(zone_list()->GetCount(), 0);
    EXPECT_EQ(events()->GetList().GetItemCount(), 0);
    EXPECT_EQ(page()->GetNumZones(), 0);
    // Without a channel there is no next id, hence -1; a channel that merely has no zones would
    // give 1.
    EXPECT_EQ(page()->GetNextZoneId(), -1);
}

// ---- send flow ----

TEST_F(ScenePage, SendStopsOnATamperRangeFailureBeforeApplying) {
    load(tampered, tamper_setup());
    page()->GetTamperDialog()->m_nPersistence = 0;
    page()->GetTamperDialog()->UpdateData(FALSE);
    // Drops the requests of the load, so the counts below belong to the send.
    server.clearLog();
    boxes->Clear();
    send();
    // The range check comes before anything is sent, so neither configuration request may appear,
    // and the page stays unlocked for the user to correct the value.
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
    EXPECT_EQ(server.requestCount("/changeVideoConfig.xml"), 0u);
    EXPECT_EQ(boxes_with("(0)"), 1u);
    EXPECT_FALSE(page()->IsLocked());
}

TEST_F(ScenePage, SendLocksThePageAndItsPanelsUntilTheReload) {
    load();
    server.clearLog();
    // Clicked directly and not through send(): its pump could already let the reload run and
    // release the lock this test wants to see.
    UiUserClick(page()->GetDlgItem(IDC_SETTING_SEND));
    ASSERT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_TRUE(page()->IsLocked());
    // Takes the panels from the page's own table, so a panel added there is covered here as well.
    for (const CScenePanelRow &row : qv_scene_panel_table()) EXPECT_TRUE(page()->GetPanel(row.kind)->IsLocked()) << row.kind;
    EXPECT_FALSE(page()->GetDlgItem(IDC_SETTING_SEND)->IsWindowEnabled());
    // The reload releases it.
    ASSERT_TRUE(wait_loads(2));
    // The lock may outlast the arrival of the second load, the first being that of load(), so the
    // release is waited for separately.
    ASSERT_TRUE(pump_until([&] { return !page()->IsLocked(); }));
    EXPECT_TRUE(page()->GetDlgItem(IDC_SETTING_SEND)->IsWindowEnabled());
}

TEST_F(ScenePage, RefusedApplyLeavesThePageUnlocked) {
    load();
    // Makes the video setup page refuse its contents. The send asks that page too, so nothing goes
    // out, and the scene page must not stay locked waiting for a reload that never comes.
    apptest::recording(main->GetPage(QV_PAGE_VIDEO_SETUP))->force("ValidatePage", false);
    server.clearLog();
    send();
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 0u);
    EXPECT_FALSE(page()->IsLocked());
    EXPECT_TRUE(page()->GetDlgItem(IDC_SETTING_SEND)->IsWindowEnabled());
}

// A page whose scene-object panel is not the real one: its door sizes cannot be stored.
TEST_F(ScenePage, DoorSizeFailureIsLoggedAndTheSendGoesOn) {
    // Has to be set before load(), because it is called while the window is being built, when the
    // page can still be given another maker.
    prepare_window = [this](apptest::FakeMainDlg &window) {
        window.SetPageMake(QV_PAGE_SCENE_SETUP, [this](CAppPageContext *context) -> CAppPageDlg * {
            auto *scene = new apptest::Recording<CSettingDlg>(&calls, "scene", context);
            scene->SetPanelMake(QV_PANEL_SCENE_OBJECTS, [](CAppPageContext *c, CSettingDlg *p) -> CAppPageDlg * {
                return new CAppPageDlg(IDD_SCENE_OBJECTS, c, p);
            });
            return scene;
        });
    };
    load();
    ASSERT_EQ(page()->GetSceneObjectDialog(), nullptr);
    server.clearLog();
    log->clear();
    send();
    // The failure is logged and does not stop the send: the configuration still goes out once.
    EXPECT_EQ(server.requestCount("/setVideoConfig.xml"), 1u);
    EXPECT_TRUE(log->contains("STACK_TRACE at SettingDlg.cpp"));
}

// ---- camera combo ----

TEST_F(ScenePage, RefillKeepsTheSentCameraWhenTheCountStays) {
    ServerSetup setup;
    setup.streams = 3;
    load(nullptr, setup);
    // The third camera, not the first, since a refill that simply went back to index 0 would
    // otherwise pass unnoticed.
    choose_camera(2);
    send();
    ASSERT_TRUE(wait_loads(2));
    ASSERT_TRUE(pump_until([&] { return !page()->IsLocked(); }));
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 2);
    // Another count: the first camera.
    qv_config_delete_channel(config(), 3);
    // Pictures are kept here (true), so slot 0 still holds one afterwards; with the count down
    // from 3 to 2 the old index is given up for 0.
    page()->ResetChannelCombo(true);
    EXPECT_EQ(camera_combo()->GetCount(), 2);
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 0);
    EXPECT_FALSE(page()->IsLocked());
    EXPECT_NE(page()->GetImage(0), nullptr);
    // Without the pictures kept: the cache is empty and the page locked.
    page()->ResetChannelCombo(false);
    // With the pictures dropped, the page has nothing to show and stays locked.
    EXPECT_TRUE(page()->IsLocked());
    for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(page()->GetImage(slot), nullptr);
}

TEST_F(ScenePage, NextCameraShowsTheFirstIncompleteOne) {
    ServerSetup setup;
    setup.streams = 3;
    load(nullptr, setup);
    boxes->Clear();
    // With all three cameras complete the button does nothing: no message and no switch.
    UiUserClick(page()->GetDlgItem(IDC_SETTING_NEXT_CAMERA));
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 0);
    // Scene type 0 makes channel 3 incomplete. Cameras 1 and 2 are still complete, so the button
    // passes over them to index 2.
    qv_config_set_scenetype(config(), 3, 0);
    UiUserClick(page()->GetDlgItem(IDC_SETTING_NEXT_CAMERA));
    EXPECT_EQ(page()->GetCurrentCameraIndex(), 2);
    ASSERT_EQ(box_texts().size(), 1u);
    EXPECT_EQ(box_texts()[0], catalogue_prefix("KTRGU0019") + "Caméra 3\".");
}

// ---- layout ----

TEST_F(ScenePage, InitScreenMovesTheRightColumnAndTheNewImageButton) {
    open_window(false);
    const UINT right[] = {IDC_SETTING_FRAME, IDC_SETTING_SEND, IDC_SETTING_NEXT};
    std::vector<CRect> before;
    // The positions before the first layout. Each case is compared with these and not with the
    // case before, so InitScreen has to work from the original layout; moving the controls by each
    // call's difference would add up.
    for (UINT id : right) before.push_back(rect_of(id));
    const CRect image = rect_of(IDC_SETTING_NEW_IMAGE);
    // The shifts are what the picture has beyond 300 x 280, and never negative: 500 x 400 gives
    // 200 and 120, 200 x 100 gives 0 and 0, and one pixel more each way gives 1 and 1.
    struct Case {
        int width, height, dx, dy;
    } cases[] = {{300, 280, 0, 0}, {500, 400, 200, 120}, {200, 100, 0, 0}, {301, 281, 1, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        CSize minimum(0, 0);
        page()->InitScreen(c.width, c.height, &minimum);
        int extentX = 0, extentY = 0;
        for (size_t i = 0; i < std::size(right); ++i) {
            CRect expected = before[i];
            // The right column moves sideways only; the new-image button below moves down only.
            expected.OffsetRect(c.dx, 0);
            EXPECT_EQ(rect_of(right[i]), expected) << right[i];
            extentX = std::max<int>(extentX, expected.right), extentY = std::max<int>(extentY, expected.bottom);
        }
        CRect expected = image;
        expected.OffsetRect(0, c.dy);
        EXPECT_EQ(rect_of(IDC_SETTING_NEW_IMAGE), expected);
        extentX = std::max<int>(extentX, expected.right), extentY = std::max<int>(extentY, expected.bottom);
        // The minimum size is the furthest right and bottom edge of the moved controls plus a
        // margin of 5.
        EXPECT_EQ(minimum, CSize(extentX + 5, extentY + 5));
    }
}

TEST_F(ScenePage, PictureSizeGrowsThePanelsAndTheTabControl) {
    load(nullptr, ServerSetup{}, 480, 360);
    const CSize minimum = page()->GetMinimumImageSize();
    // The minimum stays at 320 x 240 although the loaded picture is larger; the growth of the
    // controls is measured from it.
    EXPECT_EQ(minimum, CSize(320, 240));
    EXPECT_EQ(zones()->GetDisplaySize(), CSize(480, 360));
    EXPECT_EQ(page()->GetSceneObjectDialog()->GetDisplaySize(), CSize(480, 360));
    CRect tab;
    tabs()->GetWindowRect(&tab);
    // The tab control measures 360 x 420 for the minimum picture and grows by the same amount as
    // the picture: 480 - 320 = 160 wide and 360 - 240 = 120 high.
    EXPECT_EQ(tab.Width(), 360 + 160);
    EXPECT_EQ(tab.Height(), 420 + 120);
    // The lower panels lie inside the frame.
    CRect frame = rect_of(IDC_SETTING_FRAME), events;
    page()->GetPanel(QV_PANEL_EVENTS)->GetWindowRect(&events);
    page()->ScreenToClient(&events);
    // The panel fills the frame with margins of 10 on the left, 15 at the top and 5 on the right
    // and at the bottom, so it follows the frame when that grows.
    EXPECT_EQ(events, CRect(frame.left + 10, frame.top + 15, frame.right - 5, frame.bottom - 5));
}

// ---- zones of the channel ----

TEST_F(ScenePage, AddZoneLaysItsShapeInTheVisiblePart) {
    load(nullptr, ServerSetup{}, 320, 240);
    zones()->ZoomIn();
    // With this scroll the visible part runs from (80, 60) to (240, 180). Each shape below takes
    // the middle half of it, x from 120 to 200 and y from 90 to 150; without the zoom the same
    // rule would give other points.
    ASSERT_EQ(zones()->GetDisplay().GetScroll(), CPoint(80, 60));
    struct Case {
        int type;
        std::vector<POINT> points;
    } cases[] = {
        {kRestricted, {{120, 90}, {200, 90}, {200, 150}, {120, 150}}},
        {kTrespass, {{160, 90}, {160, 150}, {200, 120}}},
        {kUturn, {{120, 150}, {200, 150}, {200, 120}, {120, 120}, {120, 90}, {200, 90}}},
        {kCountingLine, {{160, 150}, {120, 120}, {200, 120}}},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const int index = add_zone_of_type(c.type);
        ASSERT_GE(index, 0);
        const _qv_Zone *zone = page()->GetZoneAt(index);
        ASSERT_NE(zone, nullptr);
        // Ids count up from 1 on the empty camera, and zones of different types share the one
        // sequence.
        EXPECT_EQ(qv_zone_get_id(zone), id++);
        std::vector<POINT> points;
        for (int i = 0; i < qv_zone_get_num_points(zone); ++i) {
            POINT p{};
            qv_zone_get_point(zone, i, &p.x, &p.y);
            points.push_back(p);
        }
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_TRUE(points[i].x == c.points[i].x && points[i].y == c.points[i].y) << "point " << i;
        // The new zone is also the selected one, in the page and in the list, and the type combo
        // returns to its first entry, ready for the next choice.
        EXPECT_EQ(page()->GetCurrentZoneIndex(0), index);
        EXPECT_EQ(zone_list()->GetCurSel(), index);
        EXPECT_EQ(add_type()->GetCurSel(), 0);
    }
    // A size of zero, a negative one and a missing type are each refused with null, and the count
    // of 4 below shows that no half-made zone was left in the record.
    EXPECT_EQ(page()->AddZone(FindZoneType(kRestricted), 0, 120, 0, 0), nullptr);
    EXPECT_EQ(page()->AddZone(FindZoneType(kRestricted), 160, -1, 0, 0), nullptr);
    EXPECT_EQ(page()->AddZone(nullptr, 160, 120, 0, 0), nullptr);
    EXPECT_EQ(page()->GetNumZones(), 4);
}

TEST_F(ScenePage, NextZoneIdAndTheAutomaticEventsOfANewZone) {
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
        add_zone(config, 1, kDirection, 5, points_for(kDirection, 30));
    });
    // The highest id plus one: with 1 and 5 in use the next is 6, and the gap from 2 to 4 is not
    // filled. Ids are counted per camera, so camera 2 still starts at 1.
    EXPECT_EQ(page()->GetNextZoneId(), 6);
    choose_camera(1);
    EXPECT_EQ(page()->GetNextZoneId(), 1);
    // A restricted zone brings the product's single-zone automatic event of its type.
    const int index = add_zone_of_type(kRestricted);
    ASSERT_GE(index, 0);
    ASSERT_EQ(qv_config_get_num_events(config(), 2), 1);
    const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config(), 2, 0);
    EXPECT_EQ(qv_eventdescript_get_type(event), kLoitering);
    // The event refers to the zone by its id and not by its index, which would be 0 here.
    EXPECT_EQ(qv_eventdescript_get_zoneid(event, 0), 1);
    EXPECT_EQ(events()->GetRowCount(), 1);
    // A direction zone has no automatic event.
    ASSERT_GE(add_zone_of_type(kDirection), 0);
    EXPECT_EQ(qv_config_get_num_events(config(), 2), 1);
}

TEST_F(ScenePage, DeletingAZoneDeletesEveryEventNamingIt) {
    // Two neighbouring events name zone 3, so a walk that skips the next entry after a delete
    // would leave one of them. The last event names 3 in its second place, so every zone of an
    // event has to be looked at.
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 3, points_for(kRestricted, 0));
        add_zone(config, 1, kRestricted, 5, points_for(kRestricted, 30));
        add_event(config, 1, kEntered, {3});
        add_event(config, 1, kEntered, {3});
        add_event(config, 1, kEntered, {5});
        add_event(config, 1, kCountedIn, {5, 3});
    });
    page()->DeleteZoneEvents(3);
    // Three of the four go, whatever else they name; what remains is the event that names zone 5
    // alone.
    ASSERT_EQ(qv_config_get_num_events(config(), 1), 1);
    EXPECT_EQ(qv_eventdescript_get_zoneid(qv_config_get_at_event_descriptor(config(), 1, 0), 0), 5);
    EXPECT_EQ(events()->GetRowCount(), 1);
    // The delete button: the selected zone with its events.
    UiUserSelect(zone_list(), 1);
    // Entry 1 of the list is zone 5. The button removes the zone and its event together, so no
    // event is left that names a zone no longer there.
    UiUserClick(zones()->GetDlgItem(IDC_ZONE_DELETE));
    EXPECT_EQ(qv_config_get_num_zones(config(), 1), 1);
    EXPECT_EQ(qv_config_get_num_events(config(), 1), 0);
    EXPECT_EQ(texts(zone_list()), (std::vector<std::string>{" 3: Zone interdite"}));
}

TEST_F(ScenePage, MapLinkTakesTheShapesMapPointsAndAWholeCharacterName) {
    load([](_qv_config *config) { add_zone(config, 1, kRestricted, 4, points_for(kRestricted, 0)); });
    nsZone::CZone *shape = page()->GetSelectedZoneShape();
    ASSERT_NE(shape, nullptr);
    // The outline is closed: its fifth point repeats the first. The link stores the corners
    // without that repeat, hence a count of 4.
    const POINT square[] = {{10, 10}, {50, 10}, {50, 40}, {10, 40}, {10, 10}};
    const std::string seventy(70, 'p');
    // 62 letters and a two-byte character across byte 63.
    const std::string straddling = std::string(62, 'q') + "\xc3\xa9" + "z";
    // A stored name has room for 63 bytes. Seventy letters are cut to 63, but a cut never splits a
    // character: 62 letters and a two-byte one would need 64 bytes, so the name ends after the 62.
    // Without map points the link is emptied and even a given name is not kept.
    struct Case {
        const char *what;
        std::string name;
        int points;
        std::string stored;
        int count;
    } cases[] = {
        {"a square of five map points", "hall.jpg", 5, "hall.jpg", 4},
        {"a name of 70 characters", seventy, 5, seventy.substr(0, 63), 4},
        {"a character across byte 63", straddling, 5, std::string(62, 'q'), 4},
        {"no map points", "hall.jpg", 0, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The shape is the same in all cases, so the points of the case before have to go; the
        // last case depends on it.
        shape->ClearMapShape();
        if (c.points > 0) shape->SetMapShape(c.points, square);
        shape->SetMapName(c.name.c_str());
        page()->UpdateMapLinkage(shape);
        QV_ZoneMapLink link{};
        ASSERT_EQ(qv_zone_get_map_link(page()->FindZoneById(4), &link), QV_OK);
        EXPECT_EQ(std::string(link.name), c.stored);
        EXPECT_EQ(link.count, c.count);
        if (c.count > 0) {
            // The fourth point is the last real corner, (10, 40), and not the repeated (10, 10).
            EXPECT_TRUE(link.points[3].x == 10 && link.points[3].y == 40);
        }
    }
    // Both failures below are logged and return without a crash, each with its own text.
    log->clear();
    page()->UpdateMapLinkage(nullptr);
    EXPECT_TRUE(log->contains("Called CSettingDlg::UpdateMapLinkage with null zone"));
    // Deletes the zone from the record alone. The shape still exists, but its id no longer leads
    // to a zone, which is the second failure.
    qv_config_delete_zone(config(), 1, 4);
    page()->UpdateMapLinkage(shape);
    EXPECT_TRUE(log->contains("Could not get QVZone from pZone in CSettingDlg::UpdateMapLinkage"));
}

// ---- panels ----

int g_exitCode = -1;
// Notes the code and returns, so that the program goes on where it would have ended and the test
// can look at the result.
void record_exit(int code) { g_exitCode = code; }

TEST_F(ScenePage, APanelThatCannotBeMadeEndsTheProgram) {
    // The former hook is kept and put back at the end, since the setting is global and would reach
    // later tests.
    const QV_ExitHook before = qv_runtime_set_exit_hook(record_exit);
    for (const CScenePanelRow &row : qv_scene_panel_table()) {
        SCOPED_TRACE(row.kind);
        // Back to -1 for each panel, so that the 1 left by the panel before cannot pass for this
        // one.
        g_exitCode = -1;
        boxes->Clear();
        // Copied for the lambdas, which run later while the window is being built and capture it
        // by value.
        const int kind = row.kind;
        prepare_window = [this, kind](apptest::FakeMainDlg &window) {
            window.SetPageMake(QV_PAGE_SCENE_SETUP, [this, kind](CAppPageContext *context) -> CAppPageDlg * {
                auto *scene = new apptest::Recording<CSettingDlg>(&calls, "scene", context);
                scene->SetPanelMake(kind, [](CAppPageContext *, CSettingDlg *) -> CAppPageDlg * { return nullptr; });
                return scene;
            });
        };
        open_window(false);
        EXPECT_EQ(g_exitCode, 1);
        // The box shows the panel's own failure text followed by a common closing text, so each
        // row of the table is checked for its own message.
        const std::string expected =
            std::string(qv_get_gui_common_message(row.failureMessage, 0)) + qv_get_gui_message(112, 0);
        EXPECT_EQ(boxes_with(expected), 1u);
        // Each panel needs a window built from the start, because the panels are made while the
        // page is built.
        close_window();
    }
    qv_runtime_set_exit_hook(before);
}

// ---- tamper frames ----

TEST_F(ScenePage, TamperFramesFasterThanThePaintsEndInOnePaintOfTheLast) {
    load(tampered, tamper_setup());
    choose_tab(2);
    // Waits until the stream counts as started before the first count of shown pictures is taken.
    ASSERT_TRUE(pump_until([&] { return app->m_bTamperStreamStarted.load(); }));
    const int before = page()->GetTamperPicturesShown();
    // The GUI thread waits in join and handles no message, so all 100 frames are handed over
    // before it can paint one. That is what makes a single paint the right answer and not a matter
    // of timing.
    std::thread([&] {
        for (int frame = 0; frame < 100; ++frame) {
            Mosaic picture(80, 60);
            // Every byte becomes the frame number, so a painted grey tells which frame it was: the
            // last one is 99, 99, 99.
            std::memset(picture.image.data, frame, static_cast<size_t>(picture.image.size.stride) * 60);
            page()->DrawTamperImage(&picture.image);
            QV_CameraTamperMeasure measure{};
            measure.blurLevel = frame;
            // A level of -1 goes with the blinding check, which is off in this configuration.
            measure.blindedLevel = -1;
            measure.sceneChangeLevel = frame / 2;
            page()->ShowTamperMeasure(&measure);
        }
    }).join();
    pump_for(100);
    // One paint for 100 frames, and one measure likewise: a waiting frame is replaced by the newer
    // one and does not queue up behind it.
    EXPECT_EQ(page()->GetTamperPicturesShown(), before + 1);
    EXPECT_EQ(page()->GetTamperDialog()->GetDisplaySize(), CSize(80, 60));
    EXPECT_EQ(page()->GetTamperDialog()->GetDisplay().GetRasterPixel(10, 10), RGB(99, 99, 99));
    EXPECT_EQ(page()->GetTamperMeasuresShown(), 1);
    auto *blur = static_cast<CProgressCtrl *>(page()->GetTamperEditDialog()->GetDlgItem(IDC_TAMPEREDIT_BLUR_LEVEL));
    // The bar does not stand at the level itself: the last level, 99, is shown at position 101.
    EXPECT_EQ(blur->GetPos(), 101);
    // A frame of the camera shown before a switch is dropped.
    std::thread([&] {
        Mosaic picture(80, 60);
        page()->DrawTamperImage(&picture.image);
    }).join();
    // The switch comes before messages are pumped, so the frame is still waiting when the camera
    // changes. It belongs to the former camera and must not be painted over the new one.
    choose_camera(1);
    pump_for(50);
    EXPECT_EQ(page()->GetTamperPicturesShown(), before + 1);
}

}  // namespace

namespace {

// ---- a round trip through the server ----

// The record sent last, served as the configuration from then on.
class RoundTrip : public ScenePageTest {
protected:
    // The observer is set after the base class has prepared the server. It keeps the body of the
    // configuration requests and passes over all others, so a later request of another kind does
    // not overwrite it.
    void SetUp() override {
        ScenePageTest::SetUp();
        server.observe([this](const qvtest::LoggedRequest &request) {
            if (request.path != "/setVideoConfig.xml") return;
            std::lock_guard<std::mutex> guard(mutex_);
            sent_ = request.body;
        });
    }
    void TearDown() override {
        // Taken off first, because the observer holds a pointer to this object and must not be
        // called once the fixture is being taken down.
        server.observe(nullptr);
        ScenePageTest::TearDown();
    }
    // After the load's routes: the configuration answer is the last document sent, once there is one.
    void serve_what_was_sent(const std::string &first) {
        // The answer is chosen at each request and not here: the first load gets the starting
        // document, the reload what the page has sent by then. The starting document is copied
        // into the route, which outlives this call.
        server.route("/getVideoConfig.xml", qvtest::Route::answering([this, first](const qvtest::LoggedRequest &) {
                         std::lock_guard<std::mutex> guard(mutex_);
                         return qvtest::HttpReply::xml(sent_.empty() ? first : sent_);
                     }));
    }
    // Returns a copy made under the lock, so the caller can read it while the server takes further
    // requests.
    std::string sent() {
        std::lock_guard<std::mutex> guard(mutex_);
        return sent_;
    }

    // Guards sent_, which the server's callbacks write and read while the test reads it.
    std::mutex mutex_;
    std::string sent_;
};

TEST_F(RoundTrip, AZoneAddedAndAnEventEditedGoOutAndComeBack) {
    // Used twice below, for the routes of the scene and for the starting document, so that both
    // describe the same zone and event.
    const auto shape = [](_qv_config *config) {
        add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
        add_event(config, 1, kEntered, {1}, 3);
    };
    ServerSetup setup;
    // The steps are written out here and not left to load(), because the route for the
    // configuration has to be replaced after the usual ones are set and before the window asks for
    // it.
    route_load(setup);
    route_scene(setup, shape, 320, 240);
    serve_what_was_sent(config_xml(setup.streams, shape));
    open_window();
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(wait_loads(1));
    ASSERT_TRUE(pump_until([&] { return !app->m_bLoading.load() && !page()->IsLocked(); }));

    // A direction zone added by the user, the event's alert level and parameter edited.
    const int index = add_zone_of_type(kDirection);
    // Index 1 in the channel, behind the zone from the start; its id will be 2.
    ASSERT_EQ(index, 1);
    // Has to exist before the modify button is clicked: the editor is modal, and the click returns
    // only once the script has closed it with OK.
    UiScriptedDialogs editor([](CDialog &dialog) {
        UiUserSelect(static_cast<CComboBox *>(dialog.GetDlgItem(IDC_EVENT_ALERT)), 7);
        UiUserType(dialog.GetDlgItem(IDC_EVENT_PARAM1), "42");
        UiUserClick(dialog.GetDlgItem(IDOK));
    });
    // The modify button works on the selected row, so the event is selected first.
    events()->GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    UiUserClick(events()->GetDlgItem(IDC_EVENTS_MODIFY));
    UiUserClick(page()->GetDlgItem(IDC_SETTING_SEND));

    // What went out.
    const std::string document = sent();
    ASSERT_FALSE(document.empty());
    _qv_config *record = nullptr;
    // The sent document is read into a record of its own, so the checks concern what went over the
    // wire and not what the page still holds in memory.
    ASSERT_EQ(qv_config_init(&record, QV_FALSE, QV_FALSE), QV_OK);
    int guiMessage = 0;
    ASSERT_EQ(qv_config_readXml(document.c_str(), record, &guiMessage, QV_FALSE, QV_FALSE), QV_OK);
    ASSERT_EQ(qv_config_get_num_zones(record, 1), 2);
    // Looked up by id 2 and not by index.
    const _qv_Zone *added = qv_config_get_zone(record, 1, 2);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(qv_zone_get_type(added), kDirection);
    ASSERT_EQ(qv_config_get_num_events(record, 1), 1);
    const _qv_EventDescriptor *edited = qv_config_get_at_event_descriptor(record, 1, 0);
    int parameter = 0;
    qv_eventdescript_get_param(edited, 0, &parameter);
    EXPECT_EQ(parameter, 42);
    // Entry 7 of the alert combo is level 8, since the entries count from 0 and the levels from 1.
    EXPECT_EQ(qv_eventdescript_get_severity(edited), 8);
    qv_config_finish(&record);

    // The reload brings them back to the page.
    ASSERT_TRUE(wait_loads(2));
    // The load can be counted before the page has taken it over, so both the loading flag and the
    // lock are waited for.
    ASSERT_TRUE(pump_until([&] { return !app->m_bLoading.load() && !page()->IsLocked(); }));
    // One request from the first load and one from the reload; the second is answered with the
    // document the page sent.
    EXPECT_EQ(server.requestCount("/getVideoConfig.xml"), 2u);
    EXPECT_EQ(texts(zone_list()), (std::vector<std::string>{" 1: Zone interdite", " 2: Direction"}));
    ASSERT_EQ(events()->GetRowCount(), 1);
    EXPECT_EQ(std::string(events()->RowText(0, 1).GetString()), "8");
    qv_eventdescript_get_param(qv_config_get_at_event_descriptor(config(), 1, 0), 0, &parameter);
    EXPECT_EQ(parameter, 42);
}

}  // namespace

namespace {

class ScenePageCommands : public ScenePageTest {};

TEST_F(ScenePageCommands, ButtonsAndCommandsReachTheApplication) {
    load();
    CWnd *newImage = page()->GetDlgItem(IDC_SETTING_NEW_IMAGE);
    CWnd *refresh = page()->GetDlgItem(IDC_SETTING_REFRESH);
    // A new picture of the camera: the button waits for the picture's completion.
    server.clearLog();
    UiUserClick(newImage);
    // Disabled by the click itself, so a second picture cannot be asked for while the first is on
    // its way.
    EXPECT_FALSE(newImage->IsWindowEnabled());
    ASSERT_TRUE(pump_until([&] { return newImage->IsWindowEnabled() != FALSE; }));
    EXPECT_EQ(server.requestCount("/getImage.xml"), 1u);
    // A request that cannot start sends no completion: the button comes back at once.
    app->m_bConnected = false;
    // While the application counts as not connected, no request goes out and no completion would
    // ever enable the button again.
    UiUserClick(newImage);
    EXPECT_TRUE(newImage->IsWindowEnabled());
    // Restored, because the commands below need the connection.
    app->m_bConnected = true;

    // The run-state commands no control carries.
    struct Case {
        UINT command;
        const char *word;
    } cases[] = {{ID_STOP_PROCESSING, "stop"}, {ID_PAUSE_PROCESSING, "pause"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        server.clearLog();
        page()->SendMessage(WM_COMMAND, c.command);
        // The request is already logged when SendMessage returns, so no pumping is needed, and
        // clearing the log for each case lets the count of 1 stand for this command.
        ASSERT_EQ(server.requestCount("/setControl.xml"), 1u);
        EXPECT_NE(server.requests("/setControl.xml")[0].body.find(std::string("<setRunState>") + c.word),
                  std::string::npos);
    }

    // The refresh button follows the video setup tab, and reloads.
    page()->SendMessage(WM_COMMAND, ID_SHOW_VIDEO_SETUP);
    // The button is hidden while the video setup tab is shown and comes back with the command that
    // hides that tab.
    EXPECT_EQ(refresh->GetStyle() & WS_VISIBLE, 0u);
    page()->SendMessage(WM_COMMAND, ID_HIDE_VIDEO_SETUP);
    EXPECT_NE(refresh->GetStyle() & WS_VISIBLE, 0u);
    server.clearLog();
    UiUserClick(refresh);
    ASSERT_TRUE(wait_loads(2));
    // A refresh is a full load that asks for the server's information again, not just for the
    // configuration.
    EXPECT_EQ(server.requestCount("/getServerInfo.xml"), 1u);
    // The reload locks the page for a time; the next button is clicked once it is free again.
    ASSERT_TRUE(pump_until([&] { return !page()->IsLocked(); }));

    // Next: the main window's next page.
    UiUserClick(page()->GetDlgItem(IDC_SETTING_NEXT));
    EXPECT_EQ(page()->GetStyle() & WS_VISIBLE, 0u);
}

}  // namespace
