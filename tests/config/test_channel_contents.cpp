// What a channel holds: zones, event descriptors, default events, event queries and scene objects.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"
#include "domain/EventDescriptor.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"

namespace {

constexpr int kRectangle = 1;
constexpr int kDirectional = 3;
constexpr int kCarLane = 12;
// An edition of these tests' own: 0x21 (auto-added, one zone of type 1), 0x22 (not auto-added),
// 0xc0 and 0xc1 (auto-added, no zone), 0xcc (camera tamper); zone types 1, 3 and 12.
constexpr int kTestProduct = 200;

// The product table is not tied to a config, so the first test to get here registers the product
// and the next one returns early. Tests that put a channel on kTestProduct must call this first.
// An ASSERT failing in a helper ends the helper alone; the calling test runs on.
void ensure_test_product() {
    if (qv_product_type_exists(kTestProduct)) return;
    ASSERT_EQ(add_product_type("Contents test", kTestProduct, 0, 8, 8), QV_OK);
    // The default-events test expects types 33, 192, 193, the order in which they are registered
    // here.
    for (int type : {0x21, 0x22, 0xc0, 0xc1, 0xcc})
        ASSERT_EQ(qv_add_event_type_to_products(type, kTestProduct, QV_PRODUCT_LIST_END), QV_OK);
    for (int type : {kRectangle, kDirectional, kCarLane})
        ASSERT_EQ(qv_add_zone_type_to_products(type, kTestProduct, QV_PRODUCT_LIST_END), QV_OK);
}

// A loaded channel 11 on stream 1.
void build_loaded(_qv_config *config) {
    // The stream has to exist before the channel, which names stream 1 as its parent. A channel
    // added with these arguments starts with status 0; EditsAndDoors counts on that when it checks
    // for 0 without calling reset_marks first.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
}

// Adds a four-point zone with its corner at (x, y).
void add_zone(_qv_config *config, int channelId, int type, int id, int x = 10, int y = 10) {
    // The corners run (x, y), (x + 40, y), (x + 40, y + 30), (x, y + 30), so point 0 is the given
    // corner and point 2 the one opposite. The scaling tests read points by these indexes.
    const int xs[] = {x, x + 40, x + 40, x};
    const int ys[] = {y, y, y + 30, y + 30};
    QV_Zone *zone = nullptr;
    ASSERT_EQ(qv_zone_init(&zone, type, id, xs, ys, 4), QV_OK);
    // EXPECT rather than ASSERT, so that the zone is still released when the add fails. The config
    // keeps its own copy, which is why the caller's zone can be finished straight after.
    EXPECT_EQ(qv_config_add_zone(config, channelId, zone), QV_OK);
    qv_zone_finish(&zone);
}

// The caller owns the result and must release it with qv_eventdescript_finish. ASSERT cannot be
// used in a function that returns a value, so a failed init shows up as a null return. A zoneId of
// 0 leaves the descriptor without a zone.
_qv_EventDescriptor *new_event(int type, int zoneId = 0) {
    _qv_EventDescriptor *event = nullptr;
    EXPECT_EQ(qv_eventdescript_init(&event, type, 2), QV_OK);
    if (event != nullptr && zoneId != 0) qv_eventdescript_set_zoneid(event, 0, zoneId);
    return event;
}

// Appends an event to the channel, so the order of calls in a test fixes the positions it checks
// later. The descriptor stays with this helper and is released here, whether or not the add
// succeeded.
void add_event(_qv_config *config, int channelId, int type, int zoneId = 0) {
    _qv_EventDescriptor *event = new_event(type, zoneId);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(qv_config_add_event_descriptor(config, channelId, event), QV_OK);
    qv_eventdescript_finish(&event);
}

// Channel 11 must exist, because the lookup result is dereferenced directly. The reference points
// into the config's own record, so it shows the marks as they are at the moment of the check.
const QV_ConfigChangeInfo &info(_qv_config *config) {
    return qv_config_lookup_channel(config, 11)->changeInfo;
}

// Called between set-up and the step under test, so that a later status of 2 can come from that
// step alone.
void reset_marks(_qv_config *config) {
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
}

}  // namespace

TEST(ChannelZones, AddCopiesDeleteAndRefusals) {
    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    EXPECT_EQ(qv_config_get_zone(config, 11, 5), nullptr);
    EXPECT_TRUE(log.contains("qv_config_get_zone: number of zones not set"));

    add_zone(config, 11, kRectangle, 5);
    // Kept for a later comparison: after more zones are added, position 0 must still give this
    // same pointer.
    QV_Zone *first = qv_config_get_zone(config, 11, 5);
    ASSERT_NE(first, nullptr);
    // A new zone marks the channel as changed and also asks for a restart.
    EXPECT_EQ(info(config).status, 2);
    EXPECT_EQ(info(config).restartNeeded, 2);
    reset_marks(config);

    // A zone id already used is refused and marks nothing; the zones handed out stay valid.
    QV_Zone *again = nullptr;
    // The shape differs from the stored zone 5, so the refusal below rests on the id and not on
    // equal contents.
    const int xs[] = {0, 5, 5, 0}, ys[] = {0, 0, 5, 5};
    ASSERT_EQ(qv_zone_init(&again, kRectangle, 5, xs, ys, 4), QV_OK);
    EXPECT_EQ(qv_config_add_zone(config, 11, again), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("New zone uses already existing zoneID."));
    // The id is written straight into the struct, so that the check on a negative id inside the
    // add is what gets exercised.
    again->id = -1;
    EXPECT_EQ(qv_config_add_zone(config, 11, again), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_add_zone: Bad Zone parameter"));
    EXPECT_EQ(qv_config_add_zone(config, 99, again), QV_BAD_PARAMETER);
    qv_zone_finish(&again);
    // The refused adds left neither a mark nor a half-added entry.
    EXPECT_EQ(info(config).status, 0);
    EXPECT_EQ(qv_config_get_num_zones(config, 11), 1);

    add_zone(config, 11, kDirectional, 6);
    add_zone(config, 11, kRectangle, 7);
    // Adding zones 6 and 7 did not move zone 5 in memory. Code that holds a zone pointer across
    // adds depends on this.
    EXPECT_EQ(qv_config_get_at_zone(config, 11, 0), first);
    EXPECT_EQ(qv_zone_get_id(qv_config_get_at_zone(config, 11, 2)), 7);
    // Three zones have positions 0 to 2, so 3 is the first index out of range.
    EXPECT_EQ(qv_config_get_at_zone(config, 11, 3), nullptr);
    EXPECT_TRUE(log.contains("qv_config_get_at_zone: index out of range"));

    reset_marks(config);
    // Deleting the middle zone closes the gap: zone 7 moves from position 2 to position 1, and
    // order is kept.
    ASSERT_EQ(qv_config_delete_zone(config, 11, 6), QV_OK);
    EXPECT_EQ(qv_config_get_num_zones(config, 11), 2);
    EXPECT_EQ(qv_zone_get_id(qv_config_get_at_zone(config, 11, 1)), 7);
    EXPECT_EQ(info(config).status, 2);
    EXPECT_EQ(qv_config_delete_zone(config, 11, 6), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_delete_zone: zoneID not found"));
    // An unknown channel gives -1, which keeps it apart from a known channel with no zones, which
    // gives 0.
    EXPECT_EQ(qv_config_get_num_zones(config, -1), -1);

    ASSERT_EQ(qv_config_delete_all_zones(config, 11), QV_OK);
    EXPECT_EQ(qv_config_get_num_zones(config, 11), 0);
}

TEST(ChannelZones, RemovingEventsWhoseZonesAreGone) {
    ConfigHolder config(true);
    build_loaded(config);
    add_zone(config, 11, kRectangle, 5);
    add_zone(config, 11, kRectangle, 7);
    add_event(config, 11, 0x21, 5);
    add_event(config, 11, 0x21, 7);
    add_event(config, 11, 0xc0);
    // A second event on zone 5, placed last, so the clean-up has to remove entries at both ends of
    // the list and not stop at the first match.
    add_event(config, 11, 0x21, 5);
    ASSERT_EQ(qv_config_delete_zone(config, 11, 5), QV_OK);
    EXPECT_EQ(qv_config_get_num_events(config, 11), 4);  // the delete leaves the events
    reset_marks(config);

    ASSERT_EQ(qv_config_remove_invalid_events(config), QV_OK);
    // Of the events on zones 5, 7, none and 5, the two on the deleted zone go. The 0xc0 event
    // survives because it refers to no zone, and the survivors keep their order.
    ASSERT_EQ(qv_config_get_num_events(config, 11), 2);
    EXPECT_EQ(qv_eventdescript_get_zoneid(qv_config_get_at_event_descriptor(config, 11, 0), 0), 7);
    EXPECT_EQ(qv_eventdescript_get_type(qv_config_get_at_event_descriptor(config, 11, 1)), 0xc0);
    EXPECT_EQ(info(config).status, 2);
}

// A factor that cannot scale every point of every zone is refused before any point moves; one that
// can scales them all.
TEST(ChannelZones, ScalingMovesEveryPointOrNone) {
    ConfigHolder config(true);
    build_loaded(config);
    // The points are (7, -3), (47, -3), (47, 27) and (7, 27), which brings a negative coordinate
    // into the test.
    add_zone(config, 11, kRectangle, 5, 7, -3);
    add_zone(config, 11, kRectangle, 6);
    reset_marks(config);
    // Reads both zones afresh into one flat list of 16 numbers, x before y, so a single comparison
    // shows whether any coordinate moved.
    const auto points = [&] {
        std::vector<int> all;
        for (int id : {5, 6})
            for (int i = 0; i < 4; ++i) {
                int x = 0, y = 0;
                EXPECT_EQ(qv_zone_get_point(qv_config_get_zone(config, 11, id), i, &x, &y), QV_OK);
                all.push_back(x);
                all.push_back(y);
            }
        return all;
    };
    const std::vector<int> before = points();
    const int statusBefore = info(config).status;
    // 4e5 keeps (7, -3) within the coordinate range but not (47, 27).
    const float factors[] = {0.0f, -0.5f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), 1e30f, 4e5f};
    // With 4e5 the first point would scale and a later one would not. Checking and moving in one
    // pass would therefore leave zone 5 partly scaled, which the comparison with the earlier
    // points would reveal.
    for (float factor : factors) {
        SCOPED_TRACE(factor);
        LogCapture log;
        EXPECT_EQ(qv_config_scale_zones(config, 11, factor), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("qv_config_scale_zones"));
        EXPECT_EQ(points(), before);
        EXPECT_EQ(info(config).status, statusBefore);
    }
    // An ordinary factor moves every point, though point by point the quadrilateral passes
    // through shapes its geometry refuses.
    ASSERT_EQ(qv_config_scale_zones(config, 11, 3.0f), QV_OK);
    // Whole numbers times 3 are exact, so truncation plays no part: (47, 27) becomes (141, 81).
    std::vector<int> tripled = before;
    for (int &coordinate : tripled) coordinate *= 3;
    EXPECT_EQ(points(), tripled);
    // A factor that collapses a zone is refused as well.
    reset_marks(config);
    LogCapture log;
    // The largest coordinate is now 150, and 150 * 0.001 = 0.15 truncates to 0. Every point would
    // land on (0, 0), leaving no shape.
    EXPECT_EQ(qv_config_scale_zones(config, 11, 0.001f), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("cannot take its scaled points"));
    EXPECT_EQ(points(), tripled);
    EXPECT_EQ(info(config).status, statusBefore);
}

TEST(ChannelZones, ScalingTruncatesTowardZeroAndMapNamesAreDistinct) {
    ConfigHolder config(true);
    build_loaded(config);
    add_zone(config, 11, kRectangle, 5, 7, -3);
    reset_marks(config);
    ASSERT_EQ(qv_config_scale_zones(config, 11, 0.5f), QV_OK);
    int x = 0, y = 0;
    ASSERT_EQ(qv_zone_get_point(qv_config_get_zone(config, 11, 5), 0, &x, &y), QV_OK);
    // 7 * 0.5 = 3.5 gives 3, and -3 * 0.5 = -1.5 gives -1. Rounding down would give -2 for y, so
    // the negative value is what tells truncation from flooring.
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -1);
    ASSERT_EQ(qv_zone_get_point(qv_config_get_zone(config, 11, 5), 2, &x, &y), QV_OK);
    // The opposite corner (47, 27) scales to (23.5, 13.5) and is cut to (23, 13).
    EXPECT_EQ(x, 23);
    EXPECT_EQ(y, 13);
    EXPECT_EQ(info(config).status, 2);

    // The second channel shows that map names are gathered over the whole config and not per
    // channel.
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 0, "load", 0), QV_OK);
    add_zone(config, 12, kRectangle, 1);
    add_zone(config, 12, kRectangle, 2);
    add_zone(config, 12, kRectangle, 3);
    // "Site" and "site" sit on different channels and count as one name, since case is ignored.
    // "Unused" has a link without points and is left out. That makes two names from four links.
    const struct {
        int channel, zone;
        const char *name;
        int points;
    } links[] = {{11, 5, "Site", 2}, {12, 1, "site", 3}, {12, 2, "Lot", 1}, {12, 3, "Unused", 0}};
    for (const auto &l : links) {
        QV_ZoneMapLink link{};
        link.count = l.points;
        snprintf(link.name, sizeof(link.name), "%s", l.name);
        ASSERT_EQ(qv_zone_set_map_link(qv_config_get_zone(config, l.channel, l.zone), &link), QV_OK);
    }
    int count = 0;
    char **names = nullptr;
    ASSERT_EQ(qv_config_get_zone_map_names(config, &count, &names), QV_OK);
    ASSERT_EQ(count, 2);
    // Neither the order of the names nor which spelling of "Site" is kept is part of the contract,
    // so all four combinations pass.
    std::string joined = std::string(names[0]) + "," + names[1];
    EXPECT_TRUE(joined == "Site,Lot" || joined == "site,Lot" || joined == "Lot,Site" || joined == "Lot,site") << joined;
    // The caller owns the array and its strings, and the release needs the count that came with
    // them.
    qv_config_free_zone_map_names(names, count);
}

TEST(ChannelEvents, ListSizingAndReplacing) {
    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    _qv_EventDescriptor *tamper = new_event(0xcc);
    // Setting by position replaces an entry and does not grow the list, so it fails until the list
    // has been sized.
    EXPECT_EQ(qv_config_set_at_event_descriptor(config, 11, 0, tamper), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_at_event_descriptor: number of events not set"));

    ASSERT_EQ(qv_config_set_num_events(config, 11, 3), QV_OK);
    EXPECT_EQ(qv_config_get_num_events(config, 11), 3);
    // Growing the list fills it with placeholder descriptors of type 0.
    EXPECT_EQ(qv_eventdescript_get_type(qv_config_get_at_event_descriptor(config, 11, 2)), 0);
    EXPECT_EQ(qv_config_set_at_event_descriptor(config, 11, 3, tamper), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Error setting event descriptor: index out of range"));
    EXPECT_EQ(qv_config_set_at_event_descriptor(config, 11, -1, tamper), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Negative index parameter"));
    ASSERT_EQ(qv_config_set_at_event_descriptor(config, 11, 1, tamper), QV_OK);
    // Shrinking drops entries from the end. The tamper event at position 1 survives, and the
    // replacement cases below need it there.
    ASSERT_EQ(qv_config_set_num_events(config, 11, 2), QV_OK);
    EXPECT_EQ(qv_config_get_num_events(config, 11), 2);
    EXPECT_EQ(qv_config_set_num_events(config, 11, -1), QV_BAD_PARAMETER);

    // A descriptor of an unknown type is refused without a message.
    _qv_EventDescriptor *unknown = new_event(0xc0);
    // The descriptor is created with a valid type and altered afterwards, so it reaches the setter
    // with a type that is not known.
    unknown->type = 0x7777;
    // Earlier refusals did log, so the capture is emptied to make the check below cover this one
    // call.
    log.clear();
    EXPECT_EQ(qv_config_set_at_event_descriptor(config, 11, 0, unknown), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.lines().empty());
    // Adding one leaves no placeholder behind.
    EXPECT_EQ(qv_config_add_event_descriptor(config, 11, unknown), QV_BAD_PARAMETER);
    // The count is still the 2 set above, so the failed add did not lengthen the list.
    EXPECT_EQ(qv_config_get_num_events(config, 11), 2);
    qv_eventdescript_finish(&unknown);

    // Replacing a camera-tamper event by one that differs in its parameters alone needs no restart.
    const struct {
        const char *name;
        bool paramOnly;
        int restartBefore, expectRestart;
    } cases[] = {{"parameters only", true, 0, 0},
                 {"parameters only keeps a pending restart", true, 2, 2},
                 {"severity too", false, 0, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reset_marks(config);
        QV_ConfigChannel *channel = qv_config_lookup_channel(config, 11);
        // Set by hand so that the outcome can be compared with a known earlier state, including a
        // restart that was already pending.
        channel->changeInfo.restartNeeded = c.restartBefore;
        _qv_EventDescriptor *changed = nullptr;
        ASSERT_EQ(qv_eventdescript_copy(qv_config_get_at_event_descriptor(config, 11, 1), &changed), QV_OK);
        // The copy comes from the stored event on each pass, so adding 1 makes a real difference
        // in every case, even after earlier passes have changed the stored one.
        changed->params[0] += 1;
        if (!c.paramOnly) changed->severity += 1;
        ASSERT_EQ(qv_config_set_at_event_descriptor(config, 11, 1, changed), QV_OK);
        EXPECT_EQ(channel->changeInfo.status, 2);
        // A change in parameters alone leaves restartNeeded as it was, so 0 stays 0 and a pending
        // 2 stays 2. Changing the severity as well raises it from 0 to 2.
        EXPECT_EQ(channel->changeInfo.restartNeeded, c.expectRestart);
        // The same descriptor again changes nothing.
        channel->changeInfo.status = 0;
        ASSERT_EQ(qv_config_set_at_event_descriptor(config, 11, 1, changed), QV_OK);
        EXPECT_EQ(channel->changeInfo.status, 0);
        qv_eventdescript_finish(&changed);
    }
    qv_eventdescript_finish(&tamper);
}

TEST(ChannelEvents, EditAndDeleteByIdAndPosition) {
    ConfigHolder config(true);
    build_loaded(config);
    add_event(config, 11, 0xc0);
    add_event(config, 11, 0xc1);
    add_event(config, 11, 0xcc);
    // The ids are read before anything is deleted, because positions shift on deletion while an id
    // stays with its event.
    const int firstId = qv_eventdescript_get_id(qv_config_get_at_event_descriptor(config, 11, 0));
    const int lastId = qv_eventdescript_get_id(qv_config_get_at_event_descriptor(config, 11, 2));
    reset_marks(config);

    _qv_EventDescriptor *edited = nullptr;
    ASSERT_EQ(qv_eventdescript_copy(qv_config_get_at_event_descriptor(config, 11, 0), &edited), QV_OK);
    ASSERT_EQ(qv_config_edit_event_descriptor(config, 11, edited, firstId), QV_OK);
    EXPECT_EQ(info(config).status, 0);  // equal: nothing to edit
    edited->preAlarm += 5;
    ASSERT_EQ(qv_config_edit_event_descriptor(config, 11, edited, firstId), QV_OK);
    EXPECT_EQ(qv_eventdescript_get_prealarm(qv_config_get_at_event_descriptor(config, 11, 0)),
              qv_eventdescript_get_prealarm(edited));
    // A changed pre-alarm asks for a restart, unlike the parameter-only change to a camera-tamper
    // event.
    EXPECT_EQ(info(config).restartNeeded, 2);
    LogCapture log;
    EXPECT_EQ(qv_config_edit_event_descriptor(config, 11, edited, -5), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Error editing event descriptor: eventid not found."));
    qv_eventdescript_finish(&edited);

    // Removes 0xcc by id and then 0xc0 by position, which leaves 0xc1 at position 0.
    ASSERT_EQ(qv_config_delete_event_descriptor(config, 11, lastId), QV_OK);
    ASSERT_EQ(qv_config_delete_at_event_descriptor(config, 11, 0), QV_OK);
    ASSERT_EQ(qv_config_get_num_events(config, 11), 1);
    EXPECT_EQ(qv_eventdescript_get_type(qv_config_get_at_event_descriptor(config, 11, 0)), 0xc1);
    EXPECT_EQ(qv_config_delete_at_event_descriptor(config, 11, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Error deleting event descriptor: invalid index."));
    // The id was valid until the delete above, so a second delete with it has to report that it is
    // not found.
    EXPECT_EQ(qv_config_delete_event_descriptor(config, 11, lastId), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Error deleting event descriptor: eventid not found."));
}

// The product's auto-added types in product order: a zoned type once per matching zone.
TEST(ChannelEvents, DefaultEventsFollowTheProductAndTheZones) {
    ensure_test_product();
    ConfigHolder config(true);
    build_loaded(config);
    // The default types are taken from the channel's product, so it has to be set before
    // qv_config_set_default_events runs.
    ASSERT_EQ(qv_config_set_channel_product(config, 11, kTestProduct), QV_OK);
    add_zone(config, 11, kRectangle, 5);
    add_zone(config, 11, kDirectional, 6);
    add_zone(config, 11, kRectangle, 7);
    // Five events of a type that is not auto-added fill the list beforehand. None of them may
    // remain, which shows that the defaults replace the list and are not appended to it.
    add_event(config, 11, 0x22, 5);
    add_event(config, 11, 0x22, 6);
    add_event(config, 11, 0x22, 7);
    add_event(config, 11, 0x22, 5);
    add_event(config, 11, 0x22, 6);
    ASSERT_EQ(qv_config_set_default_events(config, 11), QV_OK);

    std::string seen;
    for (int i = 0; i < qv_config_get_num_events(config, 11); ++i) {
        const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 11, i);
        // Each entry reads type/zone/severity in decimal, so 0x21 appears as 33, 0xc0 as 192 and
        // 0xc1 as 193.
        seen += std::to_string(event->type) + "/" + std::to_string(qv_eventdescript_get_zoneid(event, 0)) + "/" +
                std::to_string(event->severity) + " ";
    }
    // Type 33 appears for zones 5 and 7 and skips zone 6, which has type 3. The types without a
    // zone appear once each, with zone id 0.
    EXPECT_EQ(seen, "33/5/4 33/7/4 192/0/4 193/0/3 ");
}

TEST(ChannelEvents, Queries) {
    ensure_test_product();
    ConfigHolder config(true);
    build_loaded(config);
    EXPECT_EQ(qv_config_exists_camera_tampered_events(config, 11, QV_FALSE), -1);
    // The order matters, because the queries return positions: 0xcc goes to 1 and 0xc0 to 2. A
    // result of -1 means that no event counts.
    add_event(config, 11, 0xc1);
    add_event(config, 11, 0xcc);
    add_event(config, 11, 0xc0);
    add_event(config, 11, 0x61);
    // Product 0 is no edition: its events count only with the any-product flag, zone counting always.
    EXPECT_EQ(qv_config_exists_camera_tampered_events(config, 11, QV_FALSE), -1);
    EXPECT_EQ(qv_config_exists_camera_tampered_events(config, 11, QV_TRUE), 1);
    EXPECT_TRUE(qv_config_exists_zone_people_counting_events(config, 11));
    EXPECT_EQ(qv_config_exists_video_lost_event(config, 11), -1);
    ASSERT_EQ(qv_config_set_channel_product(config, 11, kTestProduct), QV_OK);
    EXPECT_EQ(qv_config_exists_camera_tampered_events(config, 11, QV_FALSE), 1);
    // The event list has not changed since the -1 above. Setting the product is what makes the
    // 0xc0 event count.
    EXPECT_EQ(qv_config_exists_video_lost_event(config, 11), 2);
    EXPECT_TRUE(qv_config_validate_camera_tamper(config, 11));

    // Starting from -1 shows that both outputs are written even when the answer is false.
    int count = -1, next = -1;
    EXPECT_FALSE(qv_config_exists_traffic_counting_events(config, 11, &count, &next));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(next, 0);
    add_zone(config, 11, kCarLane, 4);
    add_zone(config, 11, kRectangle, 8);
    add_zone(config, 11, kCarLane, 6);
    EXPECT_TRUE(qv_config_exists_traffic_counting_events(config, 11, &count, &next));
    // Car lanes 4 and 6 count, and rectangle 8 does not. The next id is one above the highest car
    // lane, 6 + 1 = 7; it is neither the lowest free id, 5, nor 9, which counting the rectangle
    // would give.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(next, 7);
    LogCapture log;
    EXPECT_FALSE(qv_config_exists_traffic_counting_events(config, 99, &count, &next));
    EXPECT_TRUE(log.contains("qv_config_exists_traffic_counting_events: unknown channel 99"));
}

TEST(ChannelSceneObjects, EditsAndDoors) {
    ConfigHolder config(true);
    build_loaded(config);
    // No door span: the setter changes nothing and marks nothing.
    EXPECT_EQ(qv_config_set_door_span_height(config, 11, 2.0f), QV_OK);
    EXPECT_EQ(info(config).status, 0);
    EXPECT_EQ(qv_config_get_door_span_height(config, 11), 0.0f);
    // Without a config the getter falls back to 1.0, whereas a channel that has no door span gives
    // 0.0.
    EXPECT_EQ(qv_config_get_door_span_height(nullptr, 11), 1.0f);

    const QV_ConfigSceneObject person{0, 1, 3, 5, 7, 0.0f, 0.0f};
    // The braces hold the class, left, right, top and bottom, with the door height last. The odd
    // and negative sides make truncation visible when the object is scaled.
    const QV_ConfigSceneObject span{3, -7, 9, 4, 11, 0.0f, 1.5f};
    ASSERT_EQ(qv_config_add_scene_object(config, 11, &person), QV_OK);
    ASSERT_EQ(qv_config_add_scene_object(config, 11, &span), QV_OK);
    ASSERT_EQ(qv_config_add_scene_object(config, 11, &span), QV_OK);
    EXPECT_EQ(qv_config_get_num_scene_objects(config, 11), 3);
    QV_ConfigChannel *owner = nullptr;
    // Two equal spans are stored, and the lookup returns the first, at position 1, along with the
    // channel that holds it.
    EXPECT_EQ(qv_config_get_door_span_object(config, 11, &owner), qv_config_get_at_scene_object(config, 11, 1));
    EXPECT_EQ(owner, qv_config_lookup_channel(config, 11));
    EXPECT_EQ(qv_config_get_door_threshold_object(config, 11, &owner), nullptr);
    EXPECT_EQ(qv_config_get_door_span_height(config, 11), 1.5f);

    reset_marks(config);
    // Writing back an equal object is not a change, so no mark is set.
    ASSERT_EQ(qv_config_set_at_scene_object(config, 11, 0, &person), QV_OK);
    EXPECT_EQ(info(config).status, 0);
    ASSERT_EQ(qv_config_set_door_span_height(config, 11, 2.5f), QV_OK);
    EXPECT_EQ(info(config).status, 2);
    EXPECT_EQ(qv_config_get_at_scene_object(config, 11, 2)->doorHeight, 1.5f);  // only the first span

    ASSERT_EQ(qv_config_scale_scene_objects(config, 11, 0.5f), QV_OK);
    const QV_ConfigSceneObject *scaled = qv_config_get_at_scene_object(config, 11, 1);
    // Sides truncate toward zero as zone points do: -7 * 0.5 = -3.5 gives -3, 9 gives 4, 4 gives 2
    // and 11 gives 5. The door height is not scaled and keeps the 2.5 set above.
    EXPECT_EQ(scaled->left, -3);
    EXPECT_EQ(scaled->right, 4);
    EXPECT_EQ(scaled->top, 2);
    EXPECT_EQ(scaled->bottom, 5);
    EXPECT_EQ(scaled->doorHeight, 2.5f);

    ASSERT_EQ(qv_config_delete_at_scene_object(config, 11, 0), QV_OK);
    // With the person gone, the spans move down to positions 0 and 1, which is why index 2 is
    // refused next.
    EXPECT_EQ(qv_config_get_at_scene_object(config, 11, 0)->objectClass, 3);
    LogCapture log;
    EXPECT_EQ(qv_config_delete_at_scene_object(config, 11, 2), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_delete_at_scene_object: invalid index"));
    ASSERT_EQ(qv_config_delete_all_scene_objects(config, 11), QV_OK);
    EXPECT_EQ(qv_config_get_num_scene_objects(config, 11), 0);
}
