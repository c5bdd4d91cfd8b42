// The scene setup page's answers and fixture.
#include "SceneHarness.h"

#include <cstdio>

#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigStream.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/Image.h"
#include "domain/JpegIO.h"
#include "domain/ZoneBase.h"
#include "domain/ZoneType.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "scene/GuiZoneType.h"

namespace scenepage {

namespace {

constexpr const char *kNamespace = "http://www.sentrova.com/kelvara";

// One zone type as the server describes it: the number of its points, whether it may lie in the
// image plane or on the ground, and its attribute bits, which are sent as hexadecimal text.
struct ZoneRow {
    int type;
    const char *name;
    int points;
    bool image, ground;
    int attributes;
};
// The one source for the supported zones, the product information and the installed registry, so a
// new row reaches all three. Type 23 has no points and allows neither plane; the two counting
// events name it as their zone type.
constexpr ZoneRow kZones[] = {
    {0, "Aucune", 0, false, false, 0},
    {kRestricted, "Zone interdite", 4, true, true, 0x01},
    {kDirection, "Direction", 4, true, true, 0x02},
    {kStopSign, "Stop", 4, true, true, 0x04},
    {kUturn, "Demi-tour", 6, true, true, 0x08},
    {kExclusion, "Exclusion", 4, true, false, 0x01},
    {kObjectBlock, "Blocage", 4, true, false, 0x01},
    {kTrespass, "Franchissement", 3, true, true, 0x10},
    {kInside, "Intérieur", 4, true, true, 0x01},
    {kOutside, "Extérieur", 4, true, true, 0x01},
    {23, "Intérieur ou extérieur", 0, false, false, 0},
    {kCountingLine, "Ligne de comptage", 3, true, true, 0x20},
    {kSterile, "Stérile", 4, true, true, 0x40},
    {kQueue, "File", 4, true, true, 0x01},
};

// The numbers stand in the order default, minimum, maximum: {"Durée", 30, 1, 600} starts at 30 and
// may go from 1 to 600.
struct Param {
    const char *description;
    int defaultValue, minimum, maximum;
};
// One event type. The field zones is how many zones the event takes and zoneType is the type they
// must have; events without a zone have 0 in both.
struct EventRow {
    int type;
    const char *name;
    int zoneType, zones;
    bool autoAdd;
    std::vector<Param> params;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid.
const std::vector<EventRow> &event_rows() {
    static const std::vector<EventRow> rows = {
        {kEntered, "Objet entré", kRestricted, 1, false, {{"Taille minimale", 10, 1, 99}}},
        {kLoitering, "Flânerie", kRestricted, 1, true, {}},
        {kSpeed, "Vitesse excessive", kDirection, 1, false, {{"Vitesse (mph)", 6250, 625, 62500}, {"Durée", 2, 1, 9}}},
        {kCountedIn, "Voiture entrée", 23, 2, false, {}},
        {kCountedOut, "Voiture sortie", 23, 2, false, {}},
        {kPassage, "Passage", kRestricted, 2, false, {}},
        {kLeftUnattended, "Objet abandonné", 0, 0, false,
         {{"Durée", 30, 1, 600}, {"Taille minimale", 10, 1, 100}, {"Taille maximale", 50, 1, 100}}},
        {kVideoLost, "Vidéo perdue", 0, 0, false, {}},
        {kTamperKind, "Caméra masquée", 0, 0, false, {}},
        {kTampered,
         "Caméra sabotée",
         0,
         0,
         false,
         {{"Flou", 50, 1, 100}, {"Aveuglement", 50, 1, 100}, {"Changement", 50, 1, 100}, {"Persistance", 10, 1, 60}}},
        {kOther, "Autre", kRestricted, 1, false, {}},
    };
    return rows;
}

std::string escape(const char *text) { return text; }

// Makes cameras 1 to streams with a subnet and a name prefix of their own. The change flags are
// left set, because config_xml shapes the record first and clears them afterwards. The caller
// releases the record.
_qv_config *camera_config(int streams) {
    _qv_config *config = nullptr;
    EXPECT_EQ(qv_config_init(&config, QV_FALSE, QV_FALSE), QV_OK);
    for (int id = 1; id <= streams; ++id) apptest::add_camera(config, id, "10.0.1", "Caméra ");
    qv_config_selected_configured(config);
    return config;
}

}  // namespace

// The count is taken from the table, so it includes the row of type 0: 14 rows give 14 zones.
std::string supported_zones_xml() {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<supportedZones xmlns=\"") + kNamespace +
                      "\" version=\"5.24\">\n  <lastUnused>41</lastUnused>\n  <numZones>" +
                      std::to_string(std::size(kZones)) + "</numZones>\n  <zones>\n";
    for (const ZoneRow &row : kZones) {
        char hex[16];
        // Two digits at least, with leading zero: 1 becomes "0x01" and 64 becomes "0x40".
        std::snprintf(hex, sizeof hex, "0x%02x", row.attributes);
        xml += "    <zone><type>" + std::to_string(row.type) + "</type><name>" + escape(row.name) +
               "</name><description>" + escape(row.name) + "</description><numPoints>" + std::to_string(row.points) +
               "</numPoints><allowImgPlane>" + (row.image ? "yes" : "no") + "</allowImgPlane><allowGround>" +
               (row.ground ? "yes" : "no") + "</allowGround><attributes><combinedHex>" + hex +
               "</combinedHex></attributes></zone>\n";
    }
    return xml + "  </zones>\n</supportedZones>\n";
}

// Both counts come from the number of rows, while the user events are listed by hand further down.
// A new row therefore has to be added to that list too, or numUserEvents no longer fits it.
std::string supported_events_xml() {
    const auto &rows = event_rows();
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<supportedEvents xmlns=\"") + kNamespace +
                      "\" version=\"5.24\">\n  <lastUnused>220</lastUnused><numEvents>" + std::to_string(rows.size()) +
                      "</numEvents><numUserEvents>" + std::to_string(rows.size()) + "</numUserEvents>\n  <events>\n";
    for (const EventRow &row : rows) {
        // The column name is "c" followed by the type number, which keeps it different for each
        // type.
        xml += "    <event><type>" + std::to_string(row.type) + "</type><name>" + row.name + "</name><fullName>" +
               row.name + "</fullName><description>" + row.name + "</description><columnName>c" +
               std::to_string(row.type) + "</columnName><hidden>no</hidden><objectRequired>no</objectRequired><autoAdd>" +
               (row.autoAdd ? "yes" : "no") + "</autoAdd><category>1</category><zoneType>" +
               std::to_string(row.zoneType) + "</zoneType><numZones>" + std::to_string(row.zones) +
               "</numZones><defaultSeverity>4</defaultSeverity><numParameters>" + std::to_string(row.params.size()) +
               "</numParameters><numObjects>0</numObjects>";
        // An event without parameters gets no parameters element at all; its numParameters is
        // already 0.
        if (!row.params.empty()) {
            xml += "<parameters>";
            for (const Param &p : row.params)
                xml += std::string("<parameter><description>") + p.description + "</description><defaultValue>" +
                       std::to_string(p.defaultValue) + "</defaultValue><minValue>" + std::to_string(p.minimum) +
                       "</minValue><maxValue>" + std::to_string(p.maximum) + "</maxValue></parameter>";
            xml += "</parameters>";
        }
        xml += "</event>\n";
    }
    xml += "  </events>\n  <userEvents>";
    // The first user event type is the one the add flows start from.
    for (int type : {kVideoLost, kEntered, kLoitering, kSpeed, kCountedIn, kCountedOut, kPassage, kLeftUnattended,
                     kTamperKind, kTampered, kOther})
        xml += "<event><type>" + std::to_string(type) + "</type></event>";
    return xml + "</userEvents>\n</supportedEvents>\n";
}

// Describes what the product offers, which is less than what the server supports: the event kOther
// is declared by supported_events_xml but left out here. The counts are taken while the lists are
// built, so they always fit them.
std::string product_info_xml() {
    std::string zones, events;
    int zoneCount = 0, eventCount = 0;
    for (const ZoneRow &row : kZones) {
        // Type 0 is the "no zone" row and not a zone the product offers, so 13 of the 14 rows are
        // listed.
        if (row.type == 0) continue;
        zones += "<type>" + std::to_string(row.type) + "</type>";
        ++zoneCount;
    }
    for (int type : {kEntered, kLoitering, kSpeed, kCountedIn, kCountedOut, kPassage, kLeftUnattended, kVideoLost,
                     kTamperKind, kTampered}) {
        events += "<type>" + std::to_string(type) + "</type>";
        ++eventCount;
    }
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<getProductInfo xmlns=\"") + kNamespace +
           "\">\n  <product><productType>1</productType><productTypeStr>Kelvara</productTypeStr><numZones>" +
           std::to_string(zoneCount) + "</numZones><numEvents>" + std::to_string(eventCount) + "</numEvents><zones>" +
           zones + "</zones><events>" + events + "</events></product>\n</getProductInfo>\n";
}

// Refills the zone type registry of the test process from the table. The registry is global and
// outlives the test, which is why TearDown restores the built-in types.
void install_zone_types() {
    std::vector<QV_ZoneTypeEntry> entries;
    for (const ZoneRow &row : kZones)
        entries.push_back({row.type, row.name, row.name, row.points, row.image ? 1 : 0, row.ground ? 1 : 0, row.attributes});
    // The 41 is the same number that supported_zones_xml sends as lastUnused; the two must be
    // changed together.
    EXPECT_EQ(qv_zone_type_list_refill(static_cast<int>(entries.size()), 41, entries.data(), static_cast<int>(entries.size())),
              QV_OK);
}

// Makes the record, lets the test shape it, and returns it as XML. Because the types are installed
// first, a shape function can call add_zone with any type of the table that has points.
std::string config_xml(int streams, const std::function<void(_qv_config *config)> &shape) {
    // The zones are made against the server's types, as the program will read them.
    install_zone_types();
    _qv_config *config = camera_config(streams);
    if (shape) shape(config);
    // After the shaping, so that the zones and events added there are served as the saved state
    // and not as changes.
    qv_config_clear_change_flags(config);
    QV_String out;
    qv_string_init_null(&out);
    EXPECT_EQ(qv_config_writeXml(config, &out, QV_FALSE, QV_FALSE), QV_OK);
    // Copied out before the string is finished, as its characters belong to it.
    std::string xml = qv_string_get_charptr_or_empty(&out);
    qv_string_finish(&out);
    qv_config_finish(&config);
    return xml;
}

// Draws a test picture and returns it as JPEG: red grows from left to right, green from top to
// bottom, and blue alternates in squares of 40 pixels. When the image cannot be made, the reply is
// returned without a body or content type being set.
qvtest::HttpReply picture_reply(int width, int height) {
    QV_Image picture;
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, 3);
    qvtest::HttpReply reply;
    if (qv_image_init(&picture, &size, QV_COLOR_MODEL_RGB, nullptr, 1) != QV_OK) return reply;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The row offset uses the stride, since a row may be longer than 3 * width bytes, and
            // is calculated in ptrdiff_t so that a large picture does not overflow int.
            unsigned char *p = picture.data + static_cast<ptrdiff_t>(y) * picture.size.stride + 3 * x;
            // At a width of 320, x = 0 gives 0 and x = 319 gives 255. The max keeps a picture one
            // pixel wide from dividing by zero.
            p[0] = static_cast<unsigned char>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<unsigned char>(y * 255 / std::max(1, height - 1));
            // Blue is 128 or 188: at (0, 0) the sum is 0 and gives 128, at (40, 0) it is 1 and
            // gives 188, at (40, 40) it is 2 and gives 128 again.
            p[2] = static_cast<unsigned char>(128 + ((x / 40 + y / 40) % 2) * 60);
        }
    void *buffer = nullptr;
    int bytes = 0, capacity = 0;
    EXPECT_EQ(qv_jpeg_store_in_memory(&picture, &buffer, &bytes, &capacity, 85, 0), QV_OK);
    reply.contentType = "image/jpeg";
    // The bytes are copied into the reply before the encoder's buffer is freed.
    reply.body.assign(static_cast<const char *>(buffer), static_cast<size_t>(bytes));
    qv_free(buffer);
    qv_image_finish(&picture);
    return reply;
}

// Gives as many points as the table asks for: six for kUturn, three for kTrespass and
// kCountingLine, four for the other types that have points. The offset moves the shape along both
// axes, so several zones need not cover each other: with 5 the first default corner is (15, 15).
std::vector<POINT> points_for(int type, int offset) {
    const int o = offset;
    switch (type) {
    case kUturn: return {{20 + o, 90 + o}, {90 + o, 90 + o}, {90 + o, 60 + o}, {20 + o, 60 + o}, {20 + o, 30 + o}, {90 + o, 30 + o}};
    case kTrespass: return {{20 + o, 30 + o}, {20 + o, 100 + o}, {60 + o, 65 + o}};
    case kCountingLine: return {{60 + o, 90 + o}, {20 + o, 60 + o}, {100 + o, 60 + o}};
    default: return {{10 + o, 10 + o}, {90 + o, 10 + o}, {90 + o, 70 + o}, {10 + o, 70 + o}};
    }
}

QV_Status add_zone(_qv_config *config, int channelId, int type, int id, const std::vector<POINT> &points) {
    std::vector<int> xs, ys;
    // qv_zone_init takes the coordinates as two parallel arrays, so the points are split up in
    // order.
    for (const POINT &p : points) xs.push_back(p.x), ys.push_back(p.y);
    QV_Zone *zone = nullptr;
    QV_Status status = qv_zone_init(&zone, type, id, xs.data(), ys.data(), static_cast<int>(points.size()));
    // Returned at once: without a zone there is nothing to add and nothing to release.
    if (status != QV_OK) return status;
    status = qv_config_add_zone(config, channelId, zone);
    // The local zone is released whether or not adding it worked; the status of the adding is what
    // the caller gets.
    qv_zone_finish(&zone);
    return status;
}

// Returns the index of the new event within its channel, or -1 when it could not be made or added.
int add_event(_qv_config *config, int channelId, int type, std::vector<int> zones, int severity) {
    _qv_EventDescriptor *event = nullptr;
    if (qv_eventdescript_init(&event, type, severity) != QV_OK) return -1;
    // Fills three zone slots at most: of {4, 5, 6, 7} the 7 is ignored. With fewer zones the
    // remaining slots are not touched.
    for (size_t slot = 0; slot < zones.size() && slot < 3; ++slot)
        qv_eventdescript_set_zoneid(event, static_cast<int>(slot), zones[slot]);
    const QV_Status status = qv_config_add_event_descriptor(config, channelId, event);
    qv_eventdescript_finish(&event);
    // The new event is taken to be the last one, so with three events on the channel after adding,
    // its index is 2.
    return status == QV_OK ? qv_config_get_num_events(config, channelId) - 1 : -1;
}

// ---- fixture ----

void ScenePageTest::TearDown() {
    // The window and the application are taken down first, since they may still use the zone and
    // event types that are replaced below.
    AppTest::TearDown();
    // The next suites find the built-in registries.
    FreeZoneTypes();
    qv_zone_type_list_restore_builtin();
    qv_event_type_list_restore_builtin();
}

// Sets the answers that belong to the scene page; load calls it after route_load, which covers the
// other paths of a load. Of the setup only the number of streams is used here, and the record is
// shaped by the function given separately.
void ScenePageTest::route_scene(const apptest::ServerSetup &setup, const std::function<void(_qv_config *)> &shape,
                                int pictureWidth, int pictureHeight) {
    server.route("/getSupportedZones.xml", qvtest::HttpReply::xml(supported_zones_xml()));
    server.route("/getSupportedEvents.xml", qvtest::HttpReply::xml(supported_events_xml()));
    server.route("/getProductInfo.xml", qvtest::HttpReply::xml(product_info_xml()));
    server.route("/getVideoConfig.xml", qvtest::HttpReply::xml(config_xml(setup.streams, shape)));
    server.route("/getImage.xml", picture_reply(pictureWidth, pictureHeight));
    // Every path that takes a change answers with success, so a test can save without a route of
    // its own.
    qvtest::HttpReply ok = qvtest::HttpReply::commandStatus(200, "OK", 0, "", "");
    for (const char *path : {"/setVideoConfig.xml", "/changeVideoConfig.xml", "/setControl.xml"}) server.route(path, ok);
}

// Takes a test from nothing to an idle scene page. The routes must be complete before open_window,
// because the window connects while it is being created.
void ScenePageTest::load(const std::function<void(_qv_config *)> &shape, apptest::ServerSetup setup, int pictureWidth,
                         int pictureHeight) {
    route_load(setup);
    route_scene(setup, shape, pictureWidth, pictureHeight);
    open_window();
    // Shown, so that the user's clicks reach the page's controls.
    main->ShowWindow(SW_SHOW);
    ASSERT_TRUE(wait_loads(1));
    // The load alone is not enough: the pictures must have been asked for as well, one for each
    // stream, and the page must exist and be unlocked. With two streams that means at least two
    // requests for a picture.
    ASSERT_TRUE(pump_until([&] {
        return server.requestCount("/getImage.xml") >= static_cast<size_t>(setup.streams) && !app->m_bLoading.load() &&
               page() != nullptr && !page()->IsLocked();
    }));
    main->SwitchToSettingDlg();
    // Gives the messages caused by the switch time to be handled before the test goes on.
    pump_for(50);
}

// Answers -1 when the page has no current channel. The record is fetched only because the call
// fills both. The page must exist, so this is for use after load.
int ScenePageTest::channel() const {
    _qv_config *record = nullptr;
    int id = -1;
    return page()->GetCurrentChannel(&record, &id) ? id : -1;
}

std::vector<std::string> ScenePageTest::texts(CComboBox *combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->GetCount(); ++i) {
        CString text;
        combo->GetLBText(i, text);
        out.emplace_back(text.GetString());
    }
    return out;
}

// An index without a text gives an empty string instead of a std::string made from null.
std::string ScenePageTest::message(QV_GuiMessage index) const {
    const char *text = qv_get_gui_message(index, 0);
    return text != nullptr ? text : "";
}

void ScenePageTest::choose_camera(int index) {
    UiUserSelect(camera_combo(), index);
    // The wait lets the page handle messages that follow from the selection, so a test can look at
    // the result straight away.
    pump_for(20);
}

void ScenePageTest::choose_tab(int index) {
    // The cast is not checked at run time, so the control with this id has to be a tab control.
    UiUserSelectTab(static_cast<CTabCtrl *>(page()->GetDlgItem(IDC_SETTING_TAB)), index);
    pump_for(20);
}

// Picks the type in the combo box, which makes the page add a zone, and returns that zone's index
// in the list. The answer is -1 when no entry has this core type or when the list did not grow.
int ScenePageTest::add_zone_of_type(int coreType) {
    CComboBox *types = add_type();
    for (int i = 0; i < types->GetCount(); ++i) {
        // Each entry carries its CZoneType as item data. Entries without one are passed over, so
        // the types are compared by number and not by their translated names.
        auto *type = reinterpret_cast<CZoneType *>(types->GetItemData(i));
        if (type == nullptr || type->GetCoreType() != coreType) continue;
        // Read before the selection, since growth of the list is the only sign that a zone was
        // really added.
        const int before = zone_list()->GetCount();
        UiUserSelect(types, i);
        pump_for(10);
        // The index is the list's current selection, which relies on the page selecting a zone it
        // has just added. The search ends at the first matching type, even when nothing was added.
        return zone_list()->GetCount() > before ? zone_list()->GetCurSel() : -1;
    }
    return -1;
}

}  // namespace scenepage
