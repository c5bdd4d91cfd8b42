#pragma once
// The scene setup page against the test server: answers with zone types of every kind, the events the
// page's flows use (one of them for each editor rule), one product offering them (and one event it does
// not), camera pictures of a chosen size, and a record whose channels the test shapes; the page and its
// panels as the application made them.

#include <functional>
#include <string>
#include <vector>

#include "AppHarness.h"
#include "config/ConfigTypes.h"
#include "scene/ChanPerfDlg.h"
#include "scene/EventEditDlg.h"
#include "scene/SceneObjectDialog.h"
#include "scene/SettingDlg.h"
#include "scene/SettingEventsDlg.h"
#include "scene/TamperDlg.h"
#include "scene/TamperEditDlg.h"
#include "scene/ZoneDialog.h"
#include "scene/ZoneMapDialog.h"
#include "scene/ZoneShapes.h"

namespace scenepage {

// Event types of the answers.
enum : int {
    kEntered = 17,        // zone type 1, one zone
    kLoitering = 18,      // zone type 1, one zone, added with each new zone of type 1
    kSpeed = 0x40,        // zone type 3, one zone, parameter 0 a speed (stored x 625)
    kCountedIn = 0x65,    // a car entering the lot: the in/out pair, two zones
    kCountedOut = 0x66,   // a car leaving the lot: the in/out pair, two zones
    kPassage = 0x57,      // zone type 1, two zones
    kLeftUnattended = 0x88,  // no zone, two ordered sizes
    kVideoLost = 0xc0,    // no zone
    kTamperKind = 0xc2,   // no zone, never offered
    kTampered = 0xcc,     // the camera-tampered event
    kOther = 210,         // known, but not offered by the product
};
// Zone types of the answers (one of each kind; 40, a rectangle, has no colours and so no shape).
enum : int {
    kRestricted = 1,
    kDirection = 3,
    kStopSign = 4,
    kUturn = 5,
    kExclusion = 6,
    kObjectBlock = 14,
    kTrespass = 16,
    kInside = 21,
    kOutside = 22,
    kCountingLine = 30,
    kSterile = 33,
    kQueue = 40,
};

std::string supported_zones_xml();
// The zone types of supported_zones_xml in the zone-type registry (zones are made against them).
void install_zone_types();
std::string supported_events_xml();
// Product 1 offers every zone type above and every event type but kOther.
std::string product_info_xml();
// Network cameras with one selected channel each (product 1, scene type 3, complete scene objects),
// changed by shape, change records cleared.
std::string config_xml(int streams, const std::function<void(_qv_config *config)> &shape);
// A JPEG of a gradient picture.
qvtest::HttpReply picture_reply(int width, int height);

// Adds a zone of a type with the points to a channel; QV_OK or the failure.
QV_Status add_zone(_qv_config *config, int channelId, int type, int id, const std::vector<POINT> &points);
// The usual points of a zone of the type, shifted by offset.
std::vector<POINT> points_for(int type, int offset);
// Adds an event with up to three zones; its index, or -1.
int add_event(_qv_config *config, int channelId, int type, std::vector<int> zones = {}, int severity = 3);

class ScenePageTest : public apptest::AppTest {
protected:
    void TearDown() override;
    // Routes a whole load with the scene answers and the shaped record, opens the window and waits for
    // the pages' release after the pictures.
    void load(const std::function<void(_qv_config *config)> &shape = nullptr, apptest::ServerSetup setup = {},
              int pictureWidth = 40, int pictureHeight = 30);
    // Routes the scene answers over a load already routed.
    void route_scene(const apptest::ServerSetup &setup, const std::function<void(_qv_config *config)> &shape,
                     int pictureWidth, int pictureHeight);

    CSettingDlg *page() const { return static_cast<CSettingDlg *>(app->m_pSettingDlg); }
    CZoneDialog *zones() const { return page()->GetZoneDialog(); }
    CSettingEventsDlg *events() const { return page()->GetEventsDialog(); }
    _qv_config *config() const { return app->GetConfig(); }
    int channel() const;
    CComboBox *camera_combo() const { return static_cast<CComboBox *>(page()->GetDlgItem(IDC_SETTING_CAMERA)); }
    CComboBox *zone_list() const { return static_cast<CComboBox *>(zones()->GetDlgItem(IDC_ZONE_LIST)); }
    CComboBox *filter() const { return static_cast<CComboBox *>(zones()->GetDlgItem(IDC_ZONE_FILTER)); }
    CComboBox *add_type() const { return static_cast<CComboBox *>(zones()->GetDlgItem(IDC_ZONE_ADD_TYPE)); }
    // The texts of a combo's entries.
    static std::vector<std::string> texts(CComboBox *combo);
    std::string message(QV_GuiMessage index) const;
    // The user chooses the camera (through the combo) and the tab.
    void choose_camera(int index);
    void choose_tab(int index);
    // The user chooses the add-type entry of a core type; the new zone's list index, or -1.
    int add_zone_of_type(int coreType);
};

}  // namespace scenepage
