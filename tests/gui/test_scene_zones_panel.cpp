// The zones panel on the loaded scene setup page: its type and filter lists by product, the filter that
// follows the selected zone, the zone list with its shapes, the ground check, the enabling rules, the
// display's size and scroll bars, and the zoom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SceneHarness.h"
#include "app/AppInternal.h"
#include "config/ConfigChange.h"
#include "config/ConfigChannelContents.h"
#include "domain/ZoneBase.h"
#include "domain/ZoneType.h"
#include "scene/GuiZoneType.h"

namespace {

using apptest::ServerSetup;
using namespace scenepage;

class ZonesPanel : public ScenePageTest {
protected:
    // The catalogue texts of the filter entries whose messages are given.
    std::vector<std::string> filter_texts(std::initializer_list<QV_GuiMessage> messages) const {
        std::vector<std::string> out;
        for (QV_GuiMessage m : messages) out.push_back(message(m));
        return out;
    }
    bool enabled(UINT id) const { return zones()->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    int filter_index(QV_GuiMessage entry) const {
        for (int i = 0; i < filter()->GetCount(); ++i) {
            CString text;
            filter()->GetLBText(i, text);
            if (text == message(entry).c_str()) return i;
        }
        return -1;
    }
    std::vector<int> offered_types() const {
        std::vector<int> out;
        for (int i = 0; i < add_type()->GetCount(); ++i) {
            auto *type = reinterpret_cast<CZoneType *>(add_type()->GetItemData(i));
            out.push_back(type != nullptr ? type->GetCoreType() : 0);
        }
        return out;
    }
    CScrollBar *bar(UINT id) const { return static_cast<CScrollBar *>(zones()->GetDlgItem(id)); }
};

TEST_F(ZonesPanel, TypeAndFilterListsFollowTheProduct) {
    load();
    // Product 1 offers every kind of the answers: in the list's order, the type of no zone first.
    EXPECT_EQ(offered_types(), (std::vector<int>{0, kExclusion, kObjectBlock, kRestricted, kSterile, kDirection, kTrespass,
                                                 kInside, kOutside, kCountingLine, kUturn, kStopSign}));
    EXPECT_EQ(texts(add_type())[3], qv_app_message_index(57, {qv_arg_text("zoneName", "Zone interdite")}).GetString());
    EXPECT_EQ(texts(filter()), filter_texts({295, 296, 297, 298, 299, 300, 301, 302, 743}));
    EXPECT_EQ(filter()->GetCurSel(), 0);
    EXPECT_EQ(static_cast<int>(filter()->GetItemData(static_cast<UINT>(filter_index(299)))), 0x10);
    EXPECT_EQ(static_cast<int>(filter()->GetItemData(static_cast<UINT>(filter_index(301)))), 0x20 | 0x4000 | 0x8000);

    struct Case {
        const char *what;
        int product;
        std::vector<QV_GuiMessage> filters;
    } cases[] = {
        // No direction, U-turn or stop-sign type, none of the added kinds: the four fixed entries and
        // those of the table.
        {"a product the table does not know", 99, {295, 296, 297, 298, 302, 743}},
        {"no product", -1, {295, 296, 297, 298, 299, 300, 301, 302, 743}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zones()->SetProduct(c.product);
        std::vector<std::string> expected;
        for (QV_GuiMessage m : c.filters) expected.push_back(message(m));
        EXPECT_EQ(texts(filter()), expected);
    }
    EXPECT_EQ(offered_types().size(), 12u);
    zones()->SetProduct(99);
    EXPECT_EQ(offered_types(), std::vector<int>{0});
}

TEST_F(ZonesPanel, CountingZonesAreNeverOfferedAndThe298EntryNeedsItsTypes) {
    load();
    // A type list with the counting zone 2 and the traffic counting zone 13, and neither 6 nor 14.
    std::vector<QV_ZoneTypeEntry> entries = {{0, "Aucune", "", 0, 0, 0, 0},
                                             {1, "Zone interdite", "", 4, 1, 1, 0x01},
                                             {2, "Comptage", "", 4, 1, 1, 0x01},
                                             {13, "Comptage routier", "", 4, 1, 1, 0x01},
                                             {21, "Intérieur", "", 4, 1, 1, 0x01}};
    ASSERT_EQ(qv_zone_type_list_refill(static_cast<int>(entries.size()), 41, entries.data(),
                                       static_cast<int>(entries.size())),
              QV_OK);
    zones()->SetProduct(-1);
    EXPECT_NE(FindZoneType(2), nullptr);
    EXPECT_NE(FindZoneType(13), nullptr);
    EXPECT_EQ(offered_types(), (std::vector<int>{0, 1, 21}));
    EXPECT_EQ(texts(filter()), filter_texts({295, 296, 297, 299, 302, 743}));
    install_zone_types();
}

TEST_F(ZonesPanel, FilterFollowsTheSelectedZoneAndIsKeptAcrossARebuild) {
    load([](_qv_config *config) {
        add_zone(config, 1, kTrespass, 1, points_for(kTrespass, 0));
        add_zone(config, 2, kRestricted, 1, points_for(kRestricted, 0));
    });
    UiUserSelect(filter(), filter_index(300));
    // A trespass zone is shown by its filter; a new restricted zone is not: "Selected zone".
    ASSERT_GE(add_zone_of_type(kTrespass), 0);
    EXPECT_EQ(filter()->GetCurSel(), filter_index(300));
    ASSERT_GE(add_zone_of_type(kRestricted), 0);
    EXPECT_EQ(filter()->GetCurSel(), filter_index(295));
    // The mask chosen survives the lists' rebuild of the next camera.
    UiUserSelect(filter(), filter_index(299));
    choose_camera(1);
    EXPECT_EQ(filter()->GetCurSel(), filter_index(299));
    // The page's view of the filter: the category, or the selected zone under bit 0.
    nsZone::CZone *restricted = zones()->GetSelectedShape();
    ASSERT_NE(restricted, nullptr);
    bool selected = false;
    EXPECT_TRUE(page()->IsZoneVisible(restricted, &selected));
    EXPECT_TRUE(selected);
    UiUserSelect(filter(), filter_index(300));
    EXPECT_FALSE(page()->IsZoneVisible(restricted, &selected));
    UiUserSelect(filter(), filter_index(295));
    EXPECT_TRUE(page()->IsZoneVisible(restricted, &selected));
    UiUserSelect(filter(), filter_index(297));
    EXPECT_FALSE(page()->IsZoneVisible(restricted, &selected));
    EXPECT_TRUE(selected);
}

TEST_F(ZonesPanel, ZonesWithoutShapeAreListedDisabledAndEntriesGoOnDelete) {
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
        add_zone(config, 1, kQueue, 2, points_for(kQueue, 20));
        add_zone(config, 1, kDirection, 3, points_for(kDirection, 40));
    });
    EXPECT_EQ(texts(zone_list()),
              (std::vector<std::string>{" 1: Zone interdite", " 2: File " + message(511), " 3: Direction"}));
    EXPECT_EQ(zone_list()->GetItemData(1), 0u);
    EXPECT_EQ(page()->GetZoneShapes().size(), 2u);
    // Deleting the last entry selects the new last one; deleting the only one leaves none.
    UiUserSelect(zone_list(), 2);
    UiUserClick(zones()->GetDlgItem(IDC_ZONE_DELETE));
    EXPECT_EQ(zone_list()->GetCount(), 2);
    EXPECT_EQ(zone_list()->GetCurSel(), 1);
    UiUserClick(zones()->GetDlgItem(IDC_ZONE_DELETE));
    UiUserClick(zones()->GetDlgItem(IDC_ZONE_DELETE));
    EXPECT_EQ(zone_list()->GetCount(), 0);
    EXPECT_EQ(zone_list()->GetCurSel(), -1);
    EXPECT_EQ(qv_config_get_num_zones(config(), 1), 0);
    EXPECT_FALSE(enabled(IDC_ZONE_DELETE));
    EXPECT_EQ(page()->GetCurrentZoneIndex(0), -1);
}

TEST_F(ZonesPanel, GroundCheckByTypePictureAndLockMarksOnlyChanges) {
    load([](_qv_config *config) {
        add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0));
        add_zone(config, 1, kExclusion, 2, points_for(kExclusion, 20));
    });
    EXPECT_TRUE(enabled(IDC_ZONE_GROUND));
    UiUserSelect(zone_list(), 1);
    EXPECT_FALSE(enabled(IDC_ZONE_GROUND));  // exclusion zones lie on the picture only
    UiUserSelect(zone_list(), 0);
    page()->LockSettings(true);
    EXPECT_FALSE(enabled(IDC_ZONE_GROUND));
    page()->LockSettings(false);
    EXPECT_TRUE(enabled(IDC_ZONE_GROUND));

    qv_config_clear_change_flags(config());
    UiUserClick(zones()->GetDlgItem(IDC_ZONE_GROUND));
    EXPECT_TRUE(qv_zone_get_is_ground(page()->FindZoneById(1)));
    EXPECT_EQ(qv_config_get_channel_change_restartNeeded(config(), 1), 2);
    qv_config_clear_change_flags(config());
    // The check as the zone already has it: nothing to mark.
    static_cast<CButton *>(zones()->GetDlgItem(IDC_ZONE_GROUND))->SetCheck(BST_CHECKED);
    zones()->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ZONE_GROUND, BN_CLICKED), 0);
    EXPECT_EQ(qv_config_get_channel_change_status(config(), 1), 0);

    // Without a picture the editing controls wait.
    zones()->ShowImage(nullptr);
    EXPECT_FALSE(enabled(IDC_ZONE_GROUND));
    EXPECT_FALSE(enabled(IDC_ZONE_ADD_TYPE));
    EXPECT_FALSE(enabled(IDC_ZONE_DELETE));
    EXPECT_TRUE(enabled(IDC_ZONE_LIST));
    EXPECT_TRUE(enabled(IDC_ZONE_FILTER));
}

TEST_F(ZonesPanel, LockedPanelKeepsDeleteAndTheEditingControlsOff) {
    load([](_qv_config *config) { add_zone(config, 1, kRestricted, 1, points_for(kRestricted, 0)); });
    EXPECT_TRUE(enabled(IDC_ZONE_DELETE));
    EXPECT_TRUE(enabled(IDC_ZONE_ADD_EVENT));
    page()->LockSettings(true);
    // With a picture: the views stay, the edits go.
    for (UINT id : {IDC_ZONE_LIST, IDC_ZONE_FILTER, IDC_ZONE_ZOOM_IN}) EXPECT_TRUE(enabled(id)) << id;
    for (UINT id : {IDC_ZONE_ADD_TYPE, IDC_ZONE_DELETE, IDC_ZONE_DISPLAY, IDC_ZONE_GROUND, IDC_ZONE_ADD_EVENT})
        EXPECT_FALSE(enabled(id)) << id;
    // The command update of the delete button leaves it off while locked.
    UiUserKey(zone_list(), VK_UP);
    EXPECT_FALSE(enabled(IDC_ZONE_DELETE));
    page()->LockSettings(false);
    EXPECT_TRUE(enabled(IDC_ZONE_DELETE));
    zones()->SelectZoneIndex(-1, false);
    EXPECT_FALSE(enabled(IDC_ZONE_DELETE));
}

TEST_F(ZonesPanel, DisplayTakesThePictureSizeAndItsBarsScrollTheZoomedPicture) {
    load(nullptr, ServerSetup{}, 320, 240);
    CRect display, horizontal, vertical;
    zones()->GetDisplay().GetWindowRect(&display);
    bar(IDC_ZONE_HSCROLL)->GetWindowRect(&horizontal);
    bar(IDC_ZONE_VSCROLL)->GetWindowRect(&vertical);
    EXPECT_EQ(display.Size(), CSize(322, 242));
    EXPECT_EQ(horizontal, CRect(display.left, display.bottom, display.right, display.bottom + GetSystemMetrics(SM_CYHSCROLL)));
    EXPECT_EQ(vertical, CRect(display.right, display.top, display.right + GetSystemMetrics(SM_CXVSCROLL), display.bottom));
    EXPECT_FALSE(enabled(IDC_ZONE_ZOOM_OUT));

    zones()->ZoomIn();
    EXPECT_TRUE(enabled(IDC_ZONE_ZOOM_OUT));
    CZoneDisplay &view = zones()->GetDisplay();
    ASSERT_EQ(view.GetScroll(), CPoint(80, 60));
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    bar(IDC_ZONE_HSCROLL)->GetScrollInfo(&info);
    EXPECT_EQ(info.nMax, 320);
    EXPECT_EQ(info.nPage, 160u);
    EXPECT_EQ(info.nPos, 80);
    struct Step {
        const char *what;
        UINT code;
        int pos;
        int expected;
    } steps[] = {
        {"line right", SB_LINERIGHT, 0, 96},      // a twentieth of 320
        {"line left", SB_LINELEFT, 0, 80},
        {"page right", SB_PAGERIGHT, 0, 160},     // 320 / 2, kept on the picture
        {"page left", SB_PAGELEFT, 0, 0},
        {"thumb past the end", SB_THUMBPOSITION, 200, 160},
        {"thumb", SB_THUMBTRACK, 40, 40},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        UiUserScroll(bar(IDC_ZONE_HSCROLL), s.code, s.pos);
        EXPECT_EQ(view.GetScroll().x, s.expected);
        EXPECT_EQ(bar(IDC_ZONE_HSCROLL)->GetScrollPos(), s.expected);
    }
    // The wheel: up zooms in, down out.
    const CPoint centre(100, 100);
    UiUserMouse(zones(), WM_MOUSEWHEEL, centre, 0, WHEEL_DELTA);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 3.0f);
    UiUserMouse(zones(), WM_MOUSEWHEEL, centre, 0, -WHEEL_DELTA);
    UiUserMouse(zones(), WM_MOUSEWHEEL, centre, 0, -WHEEL_DELTA);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 1.0f);
    EXPECT_FALSE(enabled(IDC_ZONE_ZOOM_OUT));
    // The page's zoom requests act on the panel's display.
    page()->SendMessage(WM_ZOOM_IN_REQUEST);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 2.0f);
    page()->SendMessage(WM_ZOOM_OUT_REQUEST);
    EXPECT_FLOAT_EQ(view.GetZoomX(), 1.0f);
}

}  // namespace
