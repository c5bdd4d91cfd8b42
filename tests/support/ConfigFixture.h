/*
 * Fills an empty configuration record through the qv_ calls with values that are fixed or computed
 * from running indexes, so equal sizes give equal records. build_config_fixture adds the devices,
 * then the streams with their channels, zones and events nested inside, and last the groups and
 * camera pairs, which refer to channel ids already added. The fill and add helpers each handle one
 * entity and pass a failing status they check straight up to the caller. A failed build leaves the
 * record partly filled, and it is neither undone nor finished here.
 */
#pragma once
// A rich configuration record for the configuration file tests and benchmarks: every
// source kind, devices with maps and credentials, channels with zones of every geometry
// kind (up to 20 points), scheduled events including camera tamper detection, scene
// objects, camera groups and calibrated camera pairs. Built from the built-in zone and
// event types, so it needs no server answer. Header-only: usable from every test suite
// and benchmark without linking the test support library.

#include <cstdio>
#include <string>

#include "config/Config.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/ZoneBase.h"

// Counts that scale the record. The defaults give 16 * 4 = 64 channels, and with them 512 zones,
// 640 events and 256 scene objects; the four scene objects of a channel are fixed in fill_channel
// and have no count here.
struct ConfigFixtureSize {
    int streams = 16;
    int channelsPerStream = 4;  // 64 channels
    // Above eight the kinds repeat from the first. Must be at least 1 when eventsPerChannel is
    // above 2, as fill_channel divides by it to spread the events over the zones.
    int zonesPerChannel = 8;    // one of each geometry kind, the counting line with 20 points
    // The first two events of a channel belong to no zone and the rest go to the zones in turn, so
    // 10 events reach each of 8 zones once.
    int eventsPerChannel = 10;  // camera tamper detection among them
    int groups = 4;
    // An upper limit: each pair takes two channels of its own, so 12 channels allow at most 6
    // pairs.
    int cameraPairs = 8;
    int pointPairsPerCameraPair = 8;
    // Keep at least 2 when streams of type 42 are built, since those refer to device 1 or 2.
    int devices = 4;
};

// Six streams (one of each source kind) of two channels each, two groups, three camera pairs.
inline ConfigFixtureSize small_config_fixture_size() {
    // Zones, events, point pairs and devices keep their defaults, so the result has 12 channels
    // with 96 zones and 120 events in all, and still four devices.
    ConfigFixtureSize size;
    size.streams = 6;
    size.channelsPerStream = 2;
    size.groups = 2;
    size.cameraPairs = 3;
    return size;
}

namespace config_fixture {

// Leaves the enclosing function with the first failing status, so it fits only functions that
// return QV_Status and hold nothing that still has to be finished. The do/while form makes it one
// statement, usable as an unbraced loop or if body.
#define QV_FIXTURE_CHECK(call)                            \
    do {                                                  \
        const QV_Status fixtureStatus = (call);           \
        if (fixtureStatus != QV_OK) return fixtureStatus; \
    } while (0)

// Input types in turn: network, analogue, device input, file, JPEG sequence and others.
inline int stream_input_type(int index) {
    // Index 16 starts again at the first entry. The first six entries all differ, which is how the
    // small fixture gets one of each, so reordering them changes what it covers. A type added here
    // without a case in fill_stream falls into its default branch.
    static const int kTypes[] = {31, 1, 42, 2, 3, 46, 8, 41, 45, 4, 5, 31, 1, 42, 31, 46};
    return kTypes[index % (sizeof kTypes / sizeof kTypes[0])];
}

// Builds one zone and attaches it to the channel. points may be at most 20, the size of the
// coordinate arrays; 3, 4 and 6 select fixed shapes, while other counts keep the computed zig-zag.
// offset shifts the outline so that neighbouring zones and channels differ, and a null name leaves
// the zone unnamed.
inline QV_Status add_zone(_qv_config *config, int channelId, int zoneId, int type, int points, int offset,
                          const char *name, bool mapLink) {
    int xs[20];
    int ys[20];
    for (int i = 0; i < points; ++i) {
        // A convex fan for the four- and six-point kinds, a zig-zag polyline for the counting line.
        xs[i] = 20 + offset + i * 15;
        // Even points start at 40 and odd ones at 90, and both rows move by 3 per pair: at offset
        // 0, point 3 is (65, 93) and point 19, the last of a counting line, is (305, 117).
        ys[i] = (i % 2 == 0 ? 40 : 90) + offset + (i / 2) * 3;
    }
    if (points == 4) {
        const int x[4] = {10, 200, 200, 10};
        const int y[4] = {10, 10, 150, 150};
        for (int i = 0; i < 4; ++i) xs[i] = x[i] + offset, ys[i] = y[i] + offset;
    } else if (points == 6) {
        // The order matters: the points run across, down, back, down and across again, which makes
        // an S-shaped path with two turns.
        const int x[6] = {10, 100, 100, 10, 10, 100};
        const int y[6] = {10, 10, 60, 60, 120, 120};
        for (int i = 0; i < 6; ++i) xs[i] = x[i] + offset, ys[i] = y[i] + offset;
    } else if (points == 3) {
        const int x[3] = {10, 300, 150};
        const int y[3] = {100, 110, 200};
        for (int i = 0; i < 3; ++i) xs[i] = x[i] + offset, ys[i] = y[i] + offset;
    }
    QV_Zone *zone = nullptr;
    QV_FIXTURE_CHECK(qv_zone_init(&zone, type, zoneId, xs, ys, points));
    // Odd zone ids are ground zones and even ones are not, so a channel with two or more zones has
    // both.
    qv_zone_set_is_ground(zone, zoneId % 2);
    if (name != nullptr) qv_zone_set_name(zone, name);
    if (mapLink) {
        // Value-initialised, so whatever is not set below stays zero. The offset also picks one of
        // three image names: 4 gives floor-1.png.
        QV_ZoneMapLink link{};
        link.count = 4;
        for (int i = 0; i < 4; ++i) link.points[i] = {100 + i * 10 + offset, 50 + i * 7};
        std::snprintf(link.name, sizeof link.name, "floor-%d.png", offset % 3);
        qv_zone_set_map_link(zone, &link);
    }
    // The status is held back instead of checked at once, so that the local zone is finished after
    // a failed add too.
    const QV_Status status = qv_config_add_zone(config, channelId, zone);
    qv_zone_finish(&zone);
    return status;
}

// Builds one event and attaches it; zoneId 0 leaves it without a zone. The three restrictions
// depend on remainders of 3, 4 and 5, which share no factor, so every combination turns up within
// 60 consecutive variants: 9 gets time and date, 12 gets time and days, 57 gets all three.
inline QV_Status add_event(_qv_config *config, int channelId, int type, int zoneId, int variant) {
    _qv_EventDescriptor *event = nullptr;
    QV_FIXTURE_CHECK(qv_eventdescript_init(&event, type, 1 + variant % 7));
    if (zoneId > 0) qv_eventdescript_set_zoneid(event, 0, zoneId);
    // The start, 22:30, is later in the day than the end, 6:15, so the span crosses midnight.
    if (variant % 3 == 0) qv_eventdescript_set_restrict_time(event, 22, 30, 6, 15);
    if (variant % 4 == 1) qv_eventdescript_set_restrict_date(event, 2024, 3, 1, 2025, 2, 28);
    if (variant % 5 == 2) qv_eventdescript_set_restrict_days(event, 0x3E);
    qv_eventdescript_set_prealarm(event, 3 + variant % 4);
    qv_eventdescript_set_postalarm(event, 8 + variant % 5);
    qv_eventdescript_set_objtype_inclusion(event, 0, variant % 2);
    if (qv_event_is_camera_tampered(type)) {
        // Blur on, blinding off, scene change on; persistence 12 seconds.
        qv_eventdescript_set_param(event, 0, 40 + variant % 20);
        qv_eventdescript_set_param(event, 1, -1);
        qv_eventdescript_set_param(event, 2, 60);
        qv_eventdescript_set_param(event, 3, 12);
    }
    // As in add_zone, the local event is finished whether or not the add succeeds.
    const QV_Status status = qv_config_add_event_descriptor(config, channelId, event);
    qv_eventdescript_finish(&event);
    return status;
}

// index is the zero-based position of the channel, and its remainders choose the settings so that
// neighbouring channels differ. Zones are added before events because the events refer to zone
// ids.
inline QV_Status fill_channel(_qv_config *config, int channelId, int index, const ConfigFixtureSize &size) {
    char name[96];
    // Every fifth channel, starting with index 0, gets angle brackets and an ampersand in its
    // name, which XML has to escape. Both formats take the same single number.
    std::snprintf(name, sizeof name, index % 5 == 0 ? "Gate %d <north> & yard" : "Camera %02d", channelId);
    QV_FIXTURE_CHECK(qv_config_set_camera_name(config, channelId, name));
    qv_config_set_scenetype(config, channelId, index % 4 == 3 ? 0x80 : 0x03);
    // Runs from 50 to 99, then starts over.
    qv_config_set_jpeg_quality(config, channelId, 50 + index % 50);
    qv_config_set_image_stream_from_evproc(config, channelId, index % 2);
    qv_config_set_jpeg_in_proc_layer(config, channelId, index % 3 == 0);
    qv_config_set_jpeg_all_needed_sizes_on_slave(config, channelId, index % 5 == 0);

    // The last two entries are the ones that give the two float fields a value other than zero,
    // one field each.
    const QV_ConfigSceneObject objects[] = {
        {0, 10, 40, 20, 120, 0.0f, 0.0f},
        {1, 100, 220, 60, 140, 0.0f, 0.0f},
        {2, 50, 250, 300, 300, 36.0f, 0.0f},
        {3, 50, 60, 300, 120, 0.0f, 48.5f},
    };
    for (const QV_ConfigSceneObject &object : objects)
        QV_FIXTURE_CHECK(qv_config_add_scene_object(config, channelId, &object));

    struct ZoneKind {
        int type;
        int points;
        int eventType;
    };
    // Each row ties a zone type to its point count and to the event type used on it. The point
    // count must be one that add_zone can draw, so no more than 20.
    static const ZoneKind kZones[] = {
        {QV_ZONE_RESTRICTED, 4, 0x21},       {QV_ZONE_DIRECTION, 4, 0x24},      {QV_ZONE_UTURN, 6, 0x72},
        {QV_ZONE_TRESPASS, 3, 0x2e},         {QV_ZONE_COUNTING_LINE, 20, 0x57}, {QV_ZONE_STERILE, 4, 0x4b},
        {QV_ZONE_CAR_LANE_COUNTER, 4, 0x64}, {QV_ZONE_TARGET, 4, 0x3e},
    };
    const int kinds = static_cast<int>(sizeof kZones / sizeof kZones[0]);
    for (int z = 0; z < size.zonesPerChannel; ++z) {
        const ZoneKind &kind = kZones[z % kinds];
        char zoneName[32];
        std::snprintf(zoneName, sizeof zoneName, "zone %d.%d", channelId, z + 1);
        // The outline shift cycles through 0 to 16. With eight zones, zones 1, 4 and 7 are named
        // and zones 2 and 6 have a map link, so set and unset values stand side by side.
        QV_FIXTURE_CHECK(add_zone(config, channelId, z + 1, kind.type, kind.points, (index + z) % 17,
                                  z % 3 == 0 ? zoneName : nullptr, z % 4 == 1));
    }
    for (int e = 0; e < size.eventsPerChannel; ++e) {
        if (e == 0) {
            QV_FIXTURE_CHECK(add_event(config, channelId, 0xcc, 0, index));
        } else if (e == 1) {
            QV_FIXTURE_CHECK(add_event(config, channelId, 0xc0, 0, index + e));
        } else {
            // Zone z was built from row z % kinds, so the same lookup finds the event type that
            // belongs to it. With eight zones, e = 2 puts 0x21 on zone 1, e = 9 puts 0x3e on zone
            // 8, and e = 10 returns to zone 1.
            const int z = (e - 2) % size.zonesPerChannel;
            QV_FIXTURE_CHECK(add_event(config, channelId, kZones[z % kinds].eventType, z + 1, index + e));
        }
    }
    return QV_OK;
}

// Sets the properties that go with the input type. The type is looked up again from index and not
// read from the record, so index must be the one the stream was added with.
inline QV_Status fill_stream(_qv_config *config, int streamId, int index) {
    char text[128];
    // Indexes 2, 5, 8 and so on stay unnamed, so the record also covers a missing name.
    if (index % 3 != 2) {
        std::snprintf(text, sizeof text, "Stream %d", streamId);
        QV_FIXTURE_CHECK(qv_config_set_videostream_name(config, streamId, text));
    }
    switch (stream_input_type(index)) {
        case 31:
        case 46: {
            // Type 46 is passed on as it is, while type 31 alternates by parity: 9 at index 0, 12
            // at index 11.
            const int videoType = stream_input_type(index) == 46 ? 46 : (index % 2 == 0 ? 9 : 12);
            QV_FIXTURE_CHECK(qv_config_set_network_videotype(config, streamId, videoType));
            std::snprintf(text, sizeof text, "10.0.%d.%d", index / 4, 20 + index);
            QV_FIXTURE_CHECK(qv_config_set_network_ipaddr(config, streamId, text));
            QV_FIXTURE_CHECK(qv_config_set_network_port(config, streamId, 8000 + index));
            QV_FIXTURE_CHECK(qv_config_set_network_camid(config, streamId, index % 4));
            QV_FIXTURE_CHECK(qv_config_set_network_scale(config, streamId, index % 2 == 0 ? 4 : 2));
            std::snprintf(text, sizeof text, "viewer%d", index);
            QV_FIXTURE_CHECK(qv_config_set_network_username(config, streamId, text));
            // Holds angle brackets, an ampersand and both kinds of quote, the characters XML
            // escapes.
            std::snprintf(text, sizeof text, "S3cret<%d>&'\"", index);
            QV_FIXTURE_CHECK(qv_config_set_network_password(config, streamId, text));
            break;
        }
        case 42:
            // Must agree with the device that build_config_fixture picks for the mapping: index 2
            // gives device 1, index 13 gives device 2.
            QV_FIXTURE_CHECK(qv_config_set_video_deviceId(config, streamId, 1 + index % 2));
            QV_FIXTURE_CHECK(qv_config_set_video_device_input_number(config, streamId, index % 8));
            QV_FIXTURE_CHECK(qv_config_set_video_device_display_flag(config, streamId, 1));
            QV_FIXTURE_CHECK(qv_config_set_video_scale(config, streamId, 4));
            break;
        case 2:
        case 4:
        case 5:
        case 45:
            std::snprintf(text, sizeof text, "C:\\videos\\lobby %d.avi", index);
            QV_FIXTURE_CHECK(qv_config_set_video_filename(config, streamId, text));
            QV_FIXTURE_CHECK(qv_config_set_jpeg_startframe(config, streamId, 10 * index));
            QV_FIXTURE_CHECK(qv_config_set_jpeg_endframe(config, streamId, 1000 + index));
            break;
        case 3:
            std::snprintf(text, sizeof text, "/data/frames/%d", index);
            QV_FIXTURE_CHECK(qv_config_set_jpeg_basedir(config, streamId, text));
            QV_FIXTURE_CHECK(qv_config_set_jpeg_startframe(config, streamId, 1));
            break;
        // Types 1, 8 and 41 of the table arrive here.
        default:
            QV_FIXTURE_CHECK(qv_config_set_video_board_index(config, streamId, index % 3));
            QV_FIXTURE_CHECK(qv_config_set_video_input_number(config, streamId, index % 8));
            QV_FIXTURE_CHECK(qv_config_set_video_color_channels(config, streamId, index % 2 == 0 ? 3 : 1));
            QV_FIXTURE_CHECK(qv_config_set_video_scale(config, streamId, 2));
            break;
    }
    return QV_OK;
}

inline QV_Status fill_device(_qv_config *config, int deviceId, int index) {
    char text[256];
    std::snprintf(text, sizeof text, "Recorder %d", deviceId);
    QV_FIXTURE_CHECK(qv_config_set_device_name(config, deviceId, text));
    QV_FIXTURE_CHECK(qv_config_set_device_description(config, deviceId, "Rack 2, \"left\" <shelf>"));
    // Zero padding keeps the 8-4-4-4-12 digit layout of a UUID for ids up to 9999; device 2 ends
    // in 000000000014.
    std::snprintf(text, sizeof text, "6f1c%04d-1d2e-4b5a-9c8d-%012d", deviceId, 7 * deviceId);
    QV_FIXTURE_CHECK(qv_config_set_device_uuid(config, deviceId, text));
    std::snprintf(text, sizeof text, "dvr%d.example.internal", deviceId);
    QV_FIXTURE_CHECK(qv_config_set_device_host_address(config, deviceId, text));
    QV_FIXTURE_CHECK(qv_config_set_device_host_port(config, deviceId, 37777 + index));
    QV_FIXTURE_CHECK(qv_config_set_device_host_username(config, deviceId, "admin"));
    std::snprintf(text, sizeof text, "dvr-pass-%d!", deviceId);
    QV_FIXTURE_CHECK(qv_config_set_device_host_password(config, deviceId, text));
    QV_FIXTURE_CHECK(qv_config_set_device_video_flipped(config, deviceId, index % 2));
    // Free-form device text, one of them holding the CDATA terminator.
    std::snprintf(text, sizeof text, index == 1 ? "<cfg a=\"1\">]]>tail %d</cfg>" : "<cfg channels=\"%d\"/>",
                  8 + index);
    QV_FIXTURE_CHECK(qv_config_set_device_config(config, deviceId, text));
    return QV_OK;
}

}  // namespace config_fixture

// Fills an empty record. The entities carry a change serial and status 0, as after a load.
inline QV_Status build_config_fixture(_qv_config *config, const ConfigFixtureSize &size = ConfigFixtureSize()) {
    using namespace config_fixture;
    QV_FIXTURE_CHECK(qv_config_set_default_alarm_threshold(config, 40));
    QV_FIXTURE_CHECK(qv_config_set_people_count_reset_time(config, 3, 15));
    QV_FIXTURE_CHECK(qv_config_set_car_count_reset_time(config, 4, 45));
    QV_FIXTURE_CHECK(qv_config_set_change_serial(config, "2024-05-06T07:08:09.010"));

    for (int d = 1; d <= size.devices; ++d) {
        QV_FIXTURE_CHECK(
            qv_config_add_device(config, d, (d - 1) % 3, QV_CONFIG_UNCHANGED, "2024-05-06T07:00:00.000", 1));
        QV_FIXTURE_CHECK(fill_device(config, d, d - 1));
    }
    // Runs on across the streams, so ids are consecutive from 1: with four channels per stream,
    // stream 3 gets channels 9 to 12. After the loop it equals the number of channels, the limit
    // for the groups and pairs below.
    int channelId = 0;
    for (int s = 0; s < size.streams; ++s) {
        const int streamId = s + 1;
        QV_FIXTURE_CHECK(qv_config_add_videostream(config, stream_input_type(s), streamId, QV_CONFIG_UNCHANGED,
                                                   "2024-05-06T07:01:00.000", 1));
        QV_FIXTURE_CHECK(fill_stream(config, streamId, s));
        // The mapping needs both ends, so it follows the devices and its own stream. Its config
        // text is set with the same stream, device, kind and channel that the mapping was added
        // with.
        if (stream_input_type(s) == 42) {
            char channel[16];
            std::snprintf(channel, sizeof channel, "ch%d", s);
            const int deviceId = 1 + s % 2;
            QV_FIXTURE_CHECK(qv_config_add_device_mapping(config, streamId, deviceId, "input", channel,
                                                          QV_CONFIG_UNCHANGED, "2024-05-06T07:02:00.000", 1));
            QV_FIXTURE_CHECK(qv_config_set_device_mapping_config(config, streamId, deviceId, "input", channel,
                                                                 "<map quality=\"high\"/>"));
        }
        for (int c = 0; c < size.channelsPerStream; ++c) {
            ++channelId;
            QV_FIXTURE_CHECK(
                qv_config_add_channel(config, streamId, channelId, QV_CONFIG_UNCHANGED, "2024-05-06T07:03:00.000", 1));
            QV_FIXTURE_CHECK(fill_channel(config, channelId, channelId - 1, size));
            // Slots count from 0 and channel ids from 1. Channels beyond the last slot are not
            // selected.
            if (channelId <= QV_CONFIG_MAX_SELECTED_INPUTS)
                QV_FIXTURE_CHECK(qv_config_set_selected_input(config, channelId - 1, channelId));
        }
    }
    QV_FIXTURE_CHECK(qv_config_selected_configured(config));

    // Rounded up so that no channel is left over: 10 channels in 4 groups give 3 per group, and
    // the last group holds channel 10 alone. The test for zero groups avoids a division by zero.
    const int perGroup = size.groups > 0 ? (channelId + size.groups - 1) / size.groups : 0;
    for (int g = 1; g <= size.groups; ++g) {
        QV_FIXTURE_CHECK(qv_config_add_group(config, g, QV_CONFIG_UNCHANGED, "2024-05-06T07:04:00.000", 1));
        char name[32];
        std::snprintf(name, sizeof name, "Group %c", 'A' + g - 1);
        QV_FIXTURE_CHECK(qv_config_set_group_name(config, g, name));
        for (int c = (g - 1) * perGroup + 1; c <= g * perGroup && c <= channelId; ++c)
            QV_FIXTURE_CHECK(qv_config_add_group_camera(config, g, c));
    }
    // Pair p joins channels 2p + 1 and 2p + 2, so no channel is in two pairs; the second condition
    // stops before a pair whose second channel does not exist.
    for (int p = 0; p < size.cameraPairs && 2 * p + 2 <= channelId; ++p) {
        const int first = 2 * p + 1;
        QV_FIXTURE_CHECK(
            qv_config_add_mosaic_channel(config, first, first + 1, QV_CONFIG_UNCHANGED, "2024-05-06T07:05:00.000", 1));
        // The add returns only a status, so the id for the calibration points is looked up by the
        // same two channels.
        const int mosaicId = qv_config_find_mosaic_channel_id(config, first, first + 1, QV_TRUE);
        if (mosaicId < 0) return QV_NOT_FOUND;
        for (int i = 0; i < size.pointPairsPerCameraPair; ++i) {
            // The steps differ between the two cameras, so the points are not a plain shift of
            // each other: pair 0 is (30, 50) and (35, 48), pair 7 is (310, 113) and (301, 125).
            const QV_FeaturePoint p1{30 + 40 * i, 50 + 9 * i};
            const QV_FeaturePoint p2{35 + 38 * i, 48 + 11 * i};
            QV_FIXTURE_CHECK(qv_config_add_calib_point(config, mosaicId, &p1, &p2));
        }
    }
    // Comes last so that no change flag raised by the calls above stays in the record.
    return qv_config_clear_change_flags(config);
}

#undef QV_FIXTURE_CHECK
