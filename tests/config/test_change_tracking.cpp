// Change records: marking rules, change texts, tombstones, the change query and the writer walks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"
#include "runtime/QVtime.h"

namespace {

// Selects the change record a marking case prepares and then checks; info_of turns it into a
// pointer.
enum class Target { Record, Stream, Channel };
enum class Op {
    AlarmThreshold,
    SameAlarmThreshold,
    ResetTime,
    DbLabel,
    StreamKind1,
    StreamKind2,
    ChanKind1,
    ChanKind2,
    ChanKind3
};

// Returns a pointer into the live record, so a case can write its starting state and read the
// result through the same address. Stream 1 and channel 11 must have been added before, since the
// lookup results are dereferenced directly.
QV_ConfigChangeInfo *info_of(_qv_config *config, Target target) {
    switch (target) {
        case Target::Record:
            return &config->changeInfo;
        case Target::Stream:
            return &qv_config_lookup_videostream(config, 1)->changeInfo;
        case Target::Channel:
            return &qv_config_lookup_channel(config, 11)->changeInfo;
    }
    return nullptr;
}

// Runs the one setter a case names, on the same ids info_of uses. QV_OK is expected even from the
// setters that end up marking nothing.
QV_Status apply(_qv_config *config, Op op) {
    switch (op) {
        case Op::AlarmThreshold:
            return qv_config_set_default_alarm_threshold(config, 9);
        // The matching case expects no mark, so 4 has to stay equal to the threshold a fresh
        // record holds; 9 above has to differ from it.
        case Op::SameAlarmThreshold:
            return qv_config_set_default_alarm_threshold(config, 4);
        case Op::ResetTime:
            return qv_config_set_car_count_reset_time(config, 5, 30);
        // The label belongs to the record itself, and the cases expect it to mark that record as
        // restart kind 2 does.
        case Op::DbLabel:
            return qv_config_set_db_label(config, "events");
        case Op::StreamKind1:
            return qv_config_set_videostream_modified(config, 1, 1);
        case Op::StreamKind2:
            return qv_config_set_videostream_modified(config, 1, 2);
        case Op::ChanKind1:
            return qv_config_set_chan_modified(config, 11, 1);
        case Op::ChanKind2:
            return qv_config_set_chan_modified(config, 11, 2);
        case Op::ChanKind3:
            // A kind other than 1 and 2: the status still becomes 2, but the restart flag keeps
            // its value.
            return qv_config_set_chan_modified(config, 11, 3);
    }
    return QV_BAD_PARAMETER;
}

}  // namespace

// The rules the table pins down: status 1 (added) freezes both fields, and any other starting
// status here becomes 2 once something really changes. Restart kind 1 overwrites the flag, while
// kind 2 gives way to a 1 already there. So (2, 2) with kind 1 gives (2, 1), and (2, 1) with kind
// 2 stays (2, 1).
TEST(ChangeTracking, MarkingRules) {
    struct Case {
        const char *name;
        Target target;
        // Status numbers are 0 unchanged, 1 added, 2 changed and 3 deleted, as the StatusTexts
        // test spells them out.
        int status, restart;  // before
        Op op;
        int expectStatus, expectRestart;
    };
    const Case cases[] = {
        {"loaded channel, restart kind 2", Target::Channel, 0, 0, Op::ChanKind2, 2, 2},
        {"added channel is never re-marked", Target::Channel, 1, 1, Op::ChanKind2, 1, 1},
        {"added channel keeps its flag with kind 1", Target::Channel, 1, 2, Op::ChanKind1, 1, 2},
        {"kind 1 wins over a later kind 2", Target::Channel, 2, 1, Op::ChanKind2, 2, 1},
        {"kind 1 replaces kind 2", Target::Channel, 2, 2, Op::ChanKind1, 2, 1},
        {"unknown kind marks the status only", Target::Channel, 0, 0, Op::ChanKind3, 2, 0},
        {"loaded stream, restart kind 1", Target::Stream, 0, 0, Op::StreamKind1, 2, 1},
        {"added stream is never re-marked", Target::Stream, 1, 1, Op::StreamKind1, 1, 1},
        {"stream kind 2 after kind 1", Target::Stream, 2, 1, Op::StreamKind2, 2, 1},
        {"record setting: status only", Target::Record, 0, 0, Op::AlarmThreshold, 2, 0},
        {"record setting keeps an added record", Target::Record, 1, 0, Op::AlarmThreshold, 1, 0},
        {"record setting leaves the restart flag", Target::Record, 2, 2, Op::ResetTime, 2, 2},
        {"unchanged value marks nothing", Target::Record, 0, 0, Op::SameAlarmThreshold, 0, 0},
        {"database label: restart kind 2", Target::Record, 0, 0, Op::DbLabel, 2, 2},
        {"database label after kind 1", Target::Record, 2, 1, Op::DbLabel, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a record of its own, so no mark carries over to the next one.
        ConfigHolder config(true);
        ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
        ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
        QV_ConfigChangeInfo *info = info_of(config, c.target);
        // The starting state is written straight into the change record after the adds, so it does
        // not depend on what they or earlier setters would leave there.
        info->status = c.status;
        info->restartNeeded = c.restart;
        EXPECT_EQ(apply(config, c.op), QV_OK);
        EXPECT_EQ(info->status, c.expectStatus);
        EXPECT_EQ(info->restartNeeded, c.expectRestart);
    }
}

// Action words match whatever their case, but only as whole words: "ADDED" gives 0 although it
// begins with "ADD". An unknown, empty or null action also gives 0, the number for unchanged.
TEST(ChangeTracking, StatusTexts) {
    const struct {
        const char *action;
        int status;
    } actions[] = {{"ADD", 1},    {"add", 1},   {"Change", 2}, {"DELETE", 3}, {"delete", 3},
                   {"Remove", 0}, {"ADDED", 0}, {"", 0},       {nullptr, 0}};
    for (const auto &a : actions)
        EXPECT_EQ(change_status_from_action(a.action), a.status) << (a.action ? a.action : "(null)");

    const struct {
        int status;
        const char *name;
    } names[] = {{0, "UNCHANGED"}, {1, "ADD"},   {2, "CHANGE"}, {3, "DELETE"},
                 {4, "UNCHANGED"}, {5, nullptr}, {-1, nullptr}};
    // Status 4 shares the text of 0, while 5 and -1 have no text at all, so users of
    // change_status_name must be ready for null.
    for (const auto &n : names) {
        const char *name = change_status_name(n.status);
        if (n.name == nullptr)
            EXPECT_EQ(name, nullptr) << n.status;
        else
            EXPECT_STREQ(name, n.name) << n.status;
    }
    EXPECT_STREQ(conflict_reason_name(2), "CHANGED");
    EXPECT_STREQ(conflict_reason_name(3), "DELETED/NOT FOUND");
    EXPECT_STREQ(conflict_reason_name(5), "DUPLICATE");
    // The reasons are not contiguous: 4 has no text although 3 and 5 do.
    EXPECT_EQ(conflict_reason_name(4), nullptr);
}

TEST(ChangeTracking, SerialDefaultsToCurrentUtcTime) {
    QV_ConfigChangeInfo info;
    // A null serial asks changeinfo_init for a time stamp, which the rest of the test takes apart.
    ASSERT_EQ(changeinfo_init(&info, 1, nullptr, 1), QV_OK);
    const char *text = qv_string_get_charptr(&info.serial);
    ASSERT_NE(text, nullptr);
    int y, mo, d, h, mi, s, ms;
    char tail;
    // The trailing %c catches extra text. Exactly 7 conversions means seven numbers and nothing
    // behind them; a final "Z" would make it 8.
    EXPECT_EQ(sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail), 7) << text;
    // %2d also accepts a single digit, so the length check is what proves the zero padding: 10 for
    // the date, 1 for the T, 8 for the time and 4 for the point and milliseconds make 23.
    EXPECT_EQ(strlen(text), 23u) << text;
    QV_Time parsed, now;
    ASSERT_EQ(qv_time_parse_iso8601(&parsed, text), QV_OK);
    ASSERT_EQ(qv_time_init_now_utc(&now), QV_OK);
    // The absolute difference allows a slow run up to five seconds, yet a stamp in local time
    // would fail wherever the zone is offset from UTC.
    EXPECT_LT(std::llabs(qv_time_diff_ms(&now, &parsed)), 5000) << text;

    // A given serial replaces the generated one word for word and need not be a time.
    ASSERT_EQ(changeinfo_set(&info, 2, "serial-7", 2), QV_OK);
    EXPECT_STREQ(qv_string_get_charptr(&info.serial), "serial-7");
    EXPECT_EQ(info.status, 2);
    // This change record is a local outside any configuration, so no ConfigHolder releases it.
    changeinfo_finish(&info);
}

namespace {

// Entity kinds of the tombstone table; K indexes the counting free callbacks.
enum Kind { kDevice, kStream, kChannel, kGroup, kMosaic, kDeviceMap, kKinds };

// One counter for each kind. Device maps are not hooked by any spy, so the entry of kDeviceMap is
// not checked.
int g_frees[kKinds];
// The callbacks that were in the tables before the spies, kept so that counting_free can still
// release the value.
QV_HashFreeCallback g_originalFree[kKinds];

// The callback signature has no room for the kind, so the kind is a template argument: each
// instantiation is a separate function with its own counter and its own original callback.
template <int K>
void counting_free(void *value, void *user) {
    ++g_frees[K];
    g_originalFree[K](value, user);
}

// Install it once per table. A second call would store counting_free as its own original, and the
// first free would then recurse without end. The hook stays in place until the table goes, so the
// frees made when the ConfigHolder is destroyed are counted too, but only after the checks, and
// the next spy_on resets the counter.
template <int K>
void spy_on(QV_HashTable *table) {
    g_frees[K] = 0;
    g_originalFree[K] = table->freeCallback;
    table->freeCallback = counting_free<K>;
}

// Device 1; stream 1 with channels 11, 12 and a map of device 1; stream 2 with channel 21;
// group 1; mosaic 100002 of 11 and 12. Everything loaded (unchanged).
void build_loaded(_qv_config *config) {
    // Everything is added with status 1 and becomes loaded only through
    // qv_config_clear_change_flags at the end. Devices, streams and channels come before the
    // mappings and the mosaic that refer to them.
    ASSERT_EQ(qv_config_add_device(config, 1, 0, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 21, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_device_mapping(config, 1, 1, "input", "0", 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 1, 1, nullptr, 1), QV_OK);
    // This call takes no id. The id it assigns in a fresh record is 100002, which the lookups and
    // deletions below rely on.
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 11, 12, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
    // A failed assertion here leaves only this helper, not the calling test. The check itself
    // proves that the clear removed every mark, so a change seen later comes from the step under
    // test.
    ASSERT_FALSE(qv_config_is_changed(config));
}

// Finds the change record of the live entity, so it has to be called before delete_target removes
// that entity from the lookups. Afterwards tombstone_of takes over.
QV_ConfigChangeInfo *target_info(_qv_config *config, Kind kind) {
    switch (kind) {
        case kDevice:
            return &qv_config_lookup_device(config, 1)->changeInfo;
        case kStream:
            return &qv_config_lookup_videostream(config, 2)->changeInfo;
        case kChannel:
            return &qv_config_lookup_channel(config, 11)->changeInfo;
        case kGroup:
            return &qv_config_lookup_camera_group(config, 1)->changeInfo;
        case kMosaic:
            return &qv_config_lookup_mosaic_channel(config, 100002)->changeInfo;
        case kDeviceMap:
            return &find_stream_device_mapping(config, 1, 1, "input", "0")->changeInfo;
        default:
            return nullptr;
    }
}

// The ids must stay the same as in target_info, so that the entity marked as added is also the one
// deleted.
QV_Status delete_target(_qv_config *config, Kind kind) {
    switch (kind) {
        case kDevice:
            return qv_config_delete_device(config, 1);
        case kStream:
            // Stream 2 is the victim because stream 1 has to survive: it carries the channel and
            // map tombstones, and its channels make up the mosaic.
            return qv_config_delete_videostream(config, 2);
        case kChannel:
            return qv_config_delete_channel(config, 11);
        case kGroup:
            return qv_config_delete_group(config, 1);
        case kMosaic:
            return qv_config_delete_mosaic_channel(config, 100002);
        case kDeviceMap:
            return qv_config_delete_device_mapping(config, 1, 1, "input", "0");
        default:
            return QV_BAD_PARAMETER;
    }
}

// The tombstone of the kind (at most one in these cases), or null.
const QV_ConfigChangeInfo *tombstone_of(_qv_config *config, Kind kind, int *count) {
    // Channel and map tombstones hang on their stream, not on the configuration. This lookup
    // therefore needs stream 1 alive, which none of the deletions in delete_target touches.
    VideoStreamItem *stream1 = qv_config_lookup_videostream(config, 1);
    switch (kind) {
        case kDevice:
            *count = list_length(config->deletedDevices);
            return config->deletedDevices ? &config->deletedDevices->changeInfo : nullptr;
        case kStream:
            *count = list_length(config->deletedStreams);
            return config->deletedStreams ? &config->deletedStreams->changeInfo : nullptr;
        case kChannel:
            *count = list_length(stream1->deletedChannels);
            return stream1->deletedChannels ? &stream1->deletedChannels->changeInfo : nullptr;
        case kGroup:
            *count = list_length(config->deletedGroups);
            return config->deletedGroups ? &config->deletedGroups->changeInfo : nullptr;
        case kMosaic:
            *count = list_length(config->deletedMosaics);
            return config->deletedMosaics ? &config->deletedMosaics->changeInfo : nullptr;
        case kDeviceMap:
            *count = map_list_length(stream1->deletedDeviceMaps);
            return stream1->deletedDeviceMaps ? &stream1->deletedDeviceMaps->changeInfo : nullptr;
        default:
            *count = 0;
            return nullptr;
    }
}

}  // namespace

// Changes-only mode keeps a loaded entity as a tombstone (status 3, restart 1) and the deletion alone
// makes the record changed; an entity added since the load, or any entity outside that mode, is freed.
TEST(ChangeTracking, DeletionsKeepTombstonesOnlyForLoadedEntitiesInChangesOnlyMode) {
    // Indexed by Kind, so the order has to follow that enum.
    const char *kindNames[] = {"device", "stream", "channel", "group", "mosaic", "device map"};
    const struct {
        const char *name;
        bool changesOnly;
        bool addedSinceLoad;
    } modes[] = {{"changes-only, loaded", true, false},
                 {"changes-only, added since the load", true, true},
                 {"whole mode, loaded", false, false}};
    for (int kind = 0; kind < kKinds; ++kind) {
        for (const auto &mode : modes) {
            SCOPED_TRACE(std::string(kindNames[kind]) + ": " + mode.name);
            ConfigHolder config(mode.changesOnly);
            build_loaded(config);
            // Only the entity itself is turned into an added one. Whatever depends on it stays
            // loaded, which is why deleting an added device or channel still leaves a change
            // behind.
            if (mode.addedSinceLoad) {
                QV_ConfigChangeInfo *info = target_info(config, static_cast<Kind>(kind));
                info->status = 1;
                info->restartNeeded = 1;
            }
            // The spies go in after the build and right before the deletion, so the counters start
            // at zero for this case. Device maps have no spy here, hence the exception further
            // down.
            spy_on<kDevice>(config->deviceTable);
            spy_on<kStream>(config->streamTable);
            spy_on<kChannel>(config->channelTable);
            spy_on<kGroup>(config->groupTable);
            spy_on<kMosaic>(config->mosaicTable);
            // True for the first mode only: an added entity was never part of the loaded state,
            // and whole mode keeps no tombstones.
            const bool keep = mode.changesOnly && !mode.addedSinceLoad;
            // A device takes its loaded map on stream 1 along, a channel its loaded mosaic channel:
            // in changes-only mode those deletions are changes even when the entity itself was added.
            const bool cascades = mode.changesOnly && (kind == kDevice || kind == kChannel);
            // Deleting the added stream 2 is expected to give no change although its channel 21
            // was loaded: that channel's tombstone goes onto the stream's own list and not onto
            // one the configuration still reaches.
            const QV_Bool changed = keep || cascades ? QV_TRUE : QV_FALSE;

            ASSERT_EQ(delete_target(config, static_cast<Kind>(kind)), QV_OK);
            int count = 0;
            const QV_ConfigChangeInfo *tomb = tombstone_of(config, static_cast<Kind>(kind), &count);
            EXPECT_EQ(count, keep ? 1 : 0);
            // A missing tombstone is already reported by the count above; the null test only keeps
            // the next two lines from dereferencing it.
            if (keep && tomb != nullptr) {
                EXPECT_EQ(tomb->status, 3);
                EXPECT_EQ(tomb->restartNeeded, 1);
            }
            if (kind != kDeviceMap) {
                // Taking an entity out of its table must not run the free callback when the entity
                // lives on as a tombstone, or the deleted list would point to freed memory.
                // Without a tombstone the callback runs exactly once.
                EXPECT_EQ(g_frees[kind], keep ? 0 : 1);
            }
            EXPECT_EQ(qv_config_is_changed(config), changed);

            if (kind == kStream) {  // its channel went first, onto the stream's own list
                EXPECT_FALSE(qv_config_channel_exists(config, 21));
                if (keep && config->deletedStreams != nullptr) {
                    EXPECT_EQ(list_length(config->deletedStreams->deletedChannels), 1);
                }
            }
            if (kind == kDevice) {  // its maps go as map deletions do, tombstones in changes-only mode
                const VideoStreamItem *stream1 = qv_config_lookup_videostream(config, 1);
                EXPECT_EQ(stream1->firstDeviceMap, nullptr);
                // The test is mode.changesOnly and not keep, because the map is still a loaded one
                // even when its device was marked as added.
                EXPECT_EQ(map_list_length(stream1->deletedDeviceMaps), mode.changesOnly ? 1 : 0);
            }

            // Clearing the flags after a load leaves the tombstones and the pending deletion.
            ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
            // The count is read again, and it and the change query must give the same answers as
            // before the clear. Clearing resets marks on live entities, but a deletion stays
            // pending until it has been written.
            tombstone_of(config, static_cast<Kind>(kind), &count);
            EXPECT_EQ(count, keep ? 1 : 0);
            EXPECT_EQ(qv_config_is_changed(config), changed);
        }
    }
}

// Marks are set in either mode, but only a changes-only record reports them. The first half makes
// one record change and one channel change in whole mode and expects both queries to stay false.
TEST(ChangeTracking, IsChangedNeedsChangesOnlyMode) {
    ConfigHolder config(false);
    build_loaded(config);
    ASSERT_EQ(qv_config_set_default_alarm_threshold(config, 8), QV_OK);
    ASSERT_EQ(qv_config_set_chan_modified(config, 11, 2), QV_OK);
    EXPECT_FALSE(qv_config_is_changed(config));
    EXPECT_FALSE(changes_only_and_changed(config));
    // A null record counts as unchanged and does not crash.
    EXPECT_FALSE(qv_config_is_changed(nullptr));

    ConfigHolder tracked(true);
    build_loaded(tracked);
    ASSERT_EQ(qv_config_set_chan_modified(tracked, 12, 2), QV_OK);
    EXPECT_TRUE(qv_config_is_changed(tracked));
    // Channel 12 belongs to stream 1, so only that stream reports changed channels.
    EXPECT_TRUE(videostream_channels_changed(tracked, 1));
    EXPECT_FALSE(videostream_channels_changed(tracked, 2));
    // This query looks at the record's own change status. The marked channel does not count for
    // it, although qv_config_is_changed already answers true; the new threshold two lines down is
    // what turns it true.
    EXPECT_FALSE(changes_only_and_changed(tracked));
    ASSERT_EQ(qv_config_set_default_alarm_threshold(tracked, 8), QV_OK);
    EXPECT_TRUE(changes_only_and_changed(tracked));
}

namespace {

// The callbacks below append to this one string, so the order of the visits is part of what gets
// compared. It outlives a test, so each use has to clear it before the first walk.
std::string g_trace;

// Each callback writes a letter, the id, a colon and the status, then a space: "S3:3 " is stream 3
// as a tombstone. Returning 0 lets the walk go on.
int trace_stream(_qv_config *, int id, VideoStreamItem *, int status, const char *, int, void *) {
    g_trace += "S" + std::to_string(id) + ":" + std::to_string(status) + " ";
    return 0;
}
int trace_channel(_qv_config *, int id, int status, const char *, int, void *) {
    g_trace += "C" + std::to_string(id) + ":" + std::to_string(status) + " ";
    return 0;
}
int trace_map(_qv_config *, int, int deviceId, const char *type, const char *channel, int status, const char *, int,
              void *) {
    // A mapping has no id of its own, so its key is written out: "M1/input/1:3" is device 1, type
    // input, channel "1", deleted.
    g_trace += "M" + std::to_string(deviceId) + "/" + type + "/" + channel + ":" + std::to_string(status) + " ";
    return 0;
}
int trace_device(_qv_config *, int id, int, QV_ConfigDevice *, int status, const char *, int, void *) {
    g_trace += "D" + std::to_string(id) + ":" + std::to_string(status) + " ";
    return 0;
}
int trace_group(_qv_config *, int number, QV_ConfigCameraGroup *, int status, const char *, int, void *) {
    g_trace += "G" + std::to_string(number) + ":" + std::to_string(status) + " ";
    return 0;
}
int trace_mosaic(_qv_config *, int id, int, int, int status, const char *, int, void *) {
    g_trace += "X" + std::to_string(id) + ":" + std::to_string(status) + " ";
    return 0;
}

// Streams 1 (channels 11, 12, 13), 2 (channel 21), 3 (channel 31) and 4 (channel 41, maps of device 1
// on inputs "0" and "1"); devices 1 and 2; groups 1 and 2; mosaics 100002 and 100003; all loaded.
// Then: channel 12 changed, channel 13 deleted, stream 3 deleted, map "1" of stream 4 deleted,
// device 2 deleted and device 3 added, group 2 deleted and group 5 added, mosaic 100002 deleted
// and mosaic 100003 changed.
std::string walk_edited_record(bool changesOnly) {
    // The checks in here are EXPECT and not ASSERT, because the ASSERT macros return without a
    // value and so need a void function.
    ConfigHolder config(changesOnly);
    // Passing status 0 to the adds makes the entities loaded at once, so no clear of the flags is
    // needed as in build_loaded.
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(qv_config_add_videostream(config, 1, s, 0, "load", 0), QV_OK);
    for (int c : {11, 12, 13}) EXPECT_EQ(qv_config_add_channel(config, 1, c, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_channel(config, 2, 21, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_channel(config, 3, 31, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_channel(config, 4, 41, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_device(config, 1, 0, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_device(config, 2, 1, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_device_mapping(config, 4, 1, "input", "0", 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_device_mapping(config, 4, 1, "input", "1", 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_group(config, 1, 0, "load", 0), QV_OK);
    EXPECT_EQ(qv_config_add_group(config, 2, 0, "load", 0), QV_OK);
    // real_add_mosaic_channel takes the id from the caller. The pairs avoid channels 13 and 31,
    // because deleting a channel takes its mosaics along and would add tombstones the expected
    // text does not have.
    EXPECT_EQ(real_add_mosaic_channel(config, 100002, 11, 21, 0, "load", 0), QV_OK);
    EXPECT_EQ(real_add_mosaic_channel(config, 100003, 11, 41, 0, "load", 0), QV_OK);

    EXPECT_EQ(qv_config_set_chan_modified(config, 12, 2), QV_OK);
    EXPECT_EQ(qv_config_delete_channel(config, 13), QV_OK);
    EXPECT_EQ(qv_config_delete_videostream(config, 3), QV_OK);
    EXPECT_EQ(qv_config_delete_device_mapping(config, 4, 1, "input", "1"), QV_OK);
    // Device 2 has no mappings, so its deletion leaves the maps of stream 4 as they are; those
    // belong to device 1.
    EXPECT_EQ(qv_config_delete_device(config, 2), QV_OK);
    EXPECT_EQ(qv_config_add_device(config, 3, 2, 1, nullptr, 1), QV_OK);
    EXPECT_EQ(qv_config_delete_group(config, 2), QV_OK);
    EXPECT_EQ(qv_config_add_group(config, 5, 1, nullptr, 1), QV_OK);
    EXPECT_EQ(qv_config_delete_mosaic_channel(config, 100002), QV_OK);
    // Sets the status directly through the change record, with no real edit of the mosaic.
    EXPECT_EQ(qv_config_set_mosaic_channel_changeinfo(config, 100003, 2, "edit", 1), QV_OK);

    // Cleared after the edits, so the trace holds the walks alone. The bars separate the six walks
    // in the result.
    g_trace.clear();
    EXPECT_EQ(qv_config_videostream_iterate_changed(config, trace_stream, nullptr), 0);
    g_trace += "| ";
    EXPECT_EQ(qv_config_videostream_iterate_changed_channels(config, qv_config_lookup_videostream(config, 1),
                                                             trace_channel, nullptr),
              0);
    g_trace += "| ";
    // In changes-only mode this walk also reports the unchanged map "0" after the tombstone of map
    // "1", whereas the channel walk above leaves out the unchanged channel 11.
    EXPECT_EQ(qv_config_videostream_iterate_changed_devicemaps(config, qv_config_lookup_videostream(config, 4),
                                                               trace_map, nullptr),
              0);
    g_trace += "| ";
    EXPECT_EQ(qv_config_device_iterate_changed(config, trace_device, nullptr), 0);
    g_trace += "| ";
    EXPECT_EQ(qv_config_camera_group_iterate_changed(config, trace_group, nullptr), 0);
    g_trace += "| ";
    EXPECT_EQ(qv_config_mosaic_channel_iterate_changed(config, trace_mosaic, nullptr), 0);
    return g_trace;
}

}  // namespace

// How to read the first text: stream 3 comes first with status 3 as a tombstone. Streams 1 and 4
// follow with status 0, because their own records are unchanged and only something below them
// changed. Stream 2, device 1 and group 1 have no change and do not appear. In the second text
// they do, and the deleted entities are missing altogether.
TEST(ChangeTracking, WriterWalksVisitTombstonesFirstThenChangesOnly) {
    // Stream 1 is visited for its changed and deleted channels, stream 4 for its deleted map.
    EXPECT_EQ(walk_edited_record(true),
              "S3:3 S1:0 S4:0 | C13:3 C12:2 | M1/input/1:3 M1/input/0:0 | D2:3 D3:1 | G2:3 G5:1 | "
              "X100002:3 X100003:2 ");
    // Outside changes-only mode deletions free the entities and every live entity is visited.
    EXPECT_EQ(walk_edited_record(false),
              "S1:0 S2:0 S4:0 | C11:0 C12:2 | M1/input/0:0 | D1:0 D3:1 | G1:0 G5:1 | X100003:2 ");
}

TEST(ChangeTracking, WalksStopAtTheFirstNonZeroResult) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_device(config, 1, 0, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_device(config, 2, 0, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_delete_device(config, 1), QV_OK);
    int calls = 0;
    // A lambda without captures converts to the plain function pointer the walk takes, so the
    // counter has to travel through the user argument.
    auto stop = [](_qv_config *, int, int, QV_ConfigDevice *, int, const char *, int, void *user) -> int {
        ++*static_cast<int *>(user);
        // Any non-zero value stops the walk. The walk must hand back this very number and not a
        // status of its own.
        return 7;
    };
    LogCapture log;
    // The tombstone of device 1 is visited first, and its result already ends the walk, which also
    // leaves a trace in the log.
    EXPECT_EQ(qv_config_device_iterate_changed(config, stop, &calls), 7);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains("STACK_TRACE"));
    // The counter starts again for the plain walk, which passes over the tombstone and meets
    // device 2.
    calls = 0;
    EXPECT_EQ(qv_config_device_iterate(config, stop, &calls), 7);
    EXPECT_EQ(calls, 1);
}

TEST(ChangeTracking, DocumentChangeRecordsAndTheirMessages) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
    // The setter stores status, serial and restart flag as given, without the marking rules of
    // qv_config_set_chan_modified. This lets a loader restore what a document says.
    ASSERT_EQ(qv_config_set_channel_changeinfo(config, 11, 2, "2024-01-02T03:04:05.006", 2), QV_OK);
    EXPECT_EQ(qv_config_get_channel_change_status(config, 11), 2);
    EXPECT_STREQ(qv_config_get_channel_change_serial(config, 11), "2024-01-02T03:04:05.006");
    EXPECT_EQ(qv_config_get_channel_change_restartNeeded(config, 11), 2);
    ASSERT_EQ(qv_config_set_videostream_change_serial(config, 1, "s-9"), QV_OK);
    EXPECT_STREQ(qv_config_get_videostream_change_serial(config, 1), "s-9");

    ASSERT_EQ(qv_config_set_change_serial(config, "own"), QV_OK);
    EXPECT_STREQ(qv_config_get_change_serial(config), "own");
    // Giving the record a serial counts as a change of the record: the status becomes 2, while the
    // restart flag stays 0.
    EXPECT_EQ(config->changeInfo.status, 2);
    EXPECT_EQ(config->changeInfo.restartNeeded, 0);

    LogCapture log;
    EXPECT_EQ(qv_config_set_channel_changeinfo(config, 99, 1, "x", 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_channel_changeinfo: unknown channel"));
    // A null serial is refused here, unlike in changeinfo_init, where it stands for the current
    // time.
    EXPECT_EQ(qv_config_set_videostream_changeinfo(config, 1, 1, nullptr, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_videostream_changeinfo: NULL parameter"));
    EXPECT_EQ(qv_config_set_device_changeinfo(config, 5, 1, "x", 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("DeviceID not found"));
    // The getter has no error status to return: an unknown stream gives 0, the same number as
    // unchanged, and only the log message tells the two apart.
    EXPECT_EQ(qv_config_get_videostream_change_status(config, 7), 0);
    EXPECT_TRUE(log.contains("qv_config_get_videostream_change_status: videoStreamID doesn't exist"));
    EXPECT_EQ(qv_config_set_chan_modified(config, 99, 2), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_chan_modified: unknown channel"));
    EXPECT_EQ(qv_config_set_videostream_modified(config, 7, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_videostream_modified: VideoStreamItem not found"));
}

// The records of groups, device maps and mosaic channels as a document sets them, read back.
TEST(ChangeTracking, GroupMapAndMosaicChangeRecordsFromADocument) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_device(config, 4, 0, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_device_mapping(config, 1, 4, "input", "2", 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 3, 0, "load", 0), QV_OK);
    // Both halves of the mosaic are channel 11, which the add accepts, so one channel is enough
    // for this test.
    ASSERT_EQ(real_add_mosaic_channel(config, 100005, 11, 11, 0, "load", 0), QV_OK);

    ASSERT_EQ(qv_config_set_camera_group_changeinfo(config, 3, 2, "g-serial", 1), QV_OK);
    ASSERT_EQ(qv_config_set_device_mapping_changeinfo(config, 1, 4, "input", "2", 1, "m-serial", 2), QV_OK);
    // Writing status 3 does not delete anything. The mosaic stays in its table and can still be
    // looked up below; only the delete functions make tombstones.
    ASSERT_EQ(qv_config_set_mosaic_channel_changeinfo(config, 100005, 3, "x-serial", 1), QV_OK);

    const QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, 3);
    EXPECT_EQ(group->changeInfo.status, 2);
    EXPECT_STREQ(qv_string_get_charptr(&group->changeInfo.serial), "g-serial");
    EXPECT_EQ(group->changeInfo.restartNeeded, 1);
    // A mapping is found by its full key of stream, device, type and channel. The pointer is used
    // again after the refusals, which is sound because nothing in between deletes the mapping.
    const QV_ConfigDeviceMapping *map = find_stream_device_mapping(config, 1, 4, "input", "2");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->changeInfo.status, 1);
    EXPECT_STREQ(qv_string_get_charptr(&map->changeInfo.serial), "m-serial");
    EXPECT_EQ(map->changeInfo.restartNeeded, 2);
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 100005), 3);
    EXPECT_STREQ(qv_config_get_mosaic_channel_change_serial(config, 100005), "x-serial");
    // The map now has status 1, which is enough for its stream to report changed maps.
    EXPECT_TRUE(videostream_devicemaps_changed(config, 1));

    // Refusals: each with its text, and nothing changed.
    struct Refusal {
        const char *what;
        QV_Status status;
        const char *message;
    };
    // The capture has to start before the table, because the refused calls run while the table is
    // being initialised. By the time the loop starts, every message has been logged and the rows
    // hold only the returned statuses.
    LogCapture log;
    const Refusal refusals[] = {
        {"unknown group", qv_config_set_camera_group_changeinfo(config, 9, 1, "s", 1),
         "qv_config_set_camera_group_changeinfo: unknown groupID"},
        {"group without serial", qv_config_set_camera_group_changeinfo(config, 3, 1, nullptr, 1),
         "qv_config_set_camera_group_changeinfo: NULL parameter"},
        {"unknown map channel", qv_config_set_device_mapping_changeinfo(config, 1, 4, "input", "3", 1, "s", 1),
         "Device Mapping not found"},
        {"unknown map device", qv_config_set_device_mapping_changeinfo(config, 1, 5, "input", "2", 1, "s", 1),
         "Device Mapping not found"},
        {"map without type", qv_config_set_device_mapping_changeinfo(config, 1, 4, nullptr, "2", 1, "s", 1),
         "qv_config_set_device_mapping_changeinfo: NULL parameter"},
        {"unknown mosaic", qv_config_set_mosaic_channel_changeinfo(config, 100006, 1, "s", 1), "mosaicId not found"},
        {"mosaic without record", qv_config_set_mosaic_channel_changeinfo(nullptr, 100005, 1, "s", 1),
         "qv_config_set_mosaic_channel_changeinfo: NULL parameter"},
    };
    for (const Refusal &r : refusals) {
        EXPECT_EQ(r.status, QV_BAD_PARAMETER) << r.what;
        EXPECT_TRUE(log.contains(r.message)) << r.what;
    }
    // The refused calls passed status 1 and, for the map, serial "s". Finding 2 and "m-serial"
    // again shows that the parameters are checked before anything is written.
    EXPECT_EQ(group->changeInfo.status, 2);
    EXPECT_STREQ(qv_string_get_charptr(&map->changeInfo.serial), "m-serial");

    log.clear();
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 7), 0);
    EXPECT_TRUE(log.contains("qv_config_get_mosaic_channel_change_status: mosaicId doesn't exist"));
    // For an unknown id the serial getter answers null where the status getter answers 0, so its
    // result has to be tested before use as text.
    EXPECT_EQ(qv_config_get_mosaic_channel_change_serial(config, 7), nullptr);
    EXPECT_TRUE(log.contains("qv_config_get_mosaic_channel_change_serial: mosaicId doesn't exist"));
    // Emptied so that the check for silence below sees only what the call with the null record
    // logs.
    log.clear();
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(nullptr, 100005), 0);  // a null record is silent
    EXPECT_TRUE(log.lines().empty());
}

namespace {

// The plain channel walk passes the owning stream and no change data, so an entry reads "C21@2"
// for channel 21 of stream 2.
int trace_plain_channel(_qv_config *, int id, int streamId, void *) {
    g_trace += "C" + std::to_string(id) + "@" + std::to_string(streamId) + " ";
    return 0;
}
int trace_plain_stream(_qv_config *, int id, VideoStreamItem *stream, int status, const char *serial, int restart,
                       void *) {
    // An entry reads id, status, serial, restart flag, as in "S2:1/s2/1 ". When the item passed
    // along is not the one with that id, an exclamation mark goes in and makes the comparison
    // fail.
    g_trace += "S" + std::to_string(id) + ":" + std::to_string(status) + "/" + serial + "/" + std::to_string(restart) +
               (stream->id == id ? " " : "! ");
    return 0;
}
int trace_plain_group(_qv_config *, int number, QV_ConfigCameraGroup *group, int status, const char *serial,
                      int restart, void *) {
    g_trace += "G" + std::to_string(number) + ":" + std::to_string(status) + "/" + serial + "/" +
               std::to_string(restart) + (group->number == number ? " " : "! ");
    return 0;
}
int trace_plain_mosaic(_qv_config *, int id, int channel1, int channel2, int status, const char *serial, int restart,
                       void *) {
    // The two channels come before the change data: "X100003=12+21:2/x3/1 " joins channels 12 and
    // 21 and has status 2, serial "x3" and restart flag 1.
    g_trace += "X" + std::to_string(id) + "=" + std::to_string(channel1) + "+" + std::to_string(channel2) + ":" +
               std::to_string(status) + "/" + serial + "/" + std::to_string(restart) + " ";
    return 0;
}

}  // namespace

// The plain walks visit every live entity in table order with its own values; tombstones stay out.
TEST(ConfigWalks, PlainWalksOfStreamsChannelsGroupsAndMosaics) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "s1", 0), QV_OK);
    // Stream 2 differs from its neighbours in status, serial and restart flag, so a walk that
    // passed on the values of the wrong entity would show in the trace.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 1, "s2", 1), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 3, 0, "s3", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "c", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 0, "c", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 21, 0, "c", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 3, 31, 0, "c", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 4, 2, "g4", 1), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 6, 0, "g6", 0), QV_OK);
    ASSERT_EQ(real_add_mosaic_channel(config, 100002, 11, 21, 0, "x2", 0), QV_OK);
    // Built from channels 12 and 21, so it survives the deletion of stream 3, which takes channel
    // 31 with it.
    ASSERT_EQ(real_add_mosaic_channel(config, 100003, 12, 21, 2, "x3", 1), QV_OK);
    ASSERT_EQ(real_add_mosaic_channel(config, 100004, 11, 31, 0, "x4", 0), QV_OK);
    ASSERT_EQ(qv_config_delete_videostream(config, 3), QV_OK);  // takes channel 31 and mosaic 100004 with it
    ASSERT_EQ(qv_config_delete_group(config, 6), QV_OK);
    ASSERT_EQ(qv_config_delete_mosaic_channel(config, 100002), QV_OK);

    // All four walks write into one trace without separators; the leading letters show where one
    // ends and the next begins.
    g_trace.clear();
    EXPECT_EQ(qv_config_videostream_iterate(config, trace_plain_stream, nullptr), 0);
    EXPECT_EQ(qv_config_channel_iterate(config, trace_plain_channel, nullptr), 0);
    EXPECT_EQ(qv_config_camera_group_iterate(config, trace_plain_group, nullptr), 0);
    EXPECT_EQ(qv_config_mosaic_channel_iterate(config, trace_plain_mosaic, nullptr), 0);
    // Stream 3, channel 31, group 6 and mosaics 100002 and 100004 are absent, because in this mode
    // they exist only as tombstones.
    EXPECT_EQ(g_trace, "S1:0/s1/0 S2:1/s2/1 C11@1 C12@1 C21@2 G4:2/g4/1 X100003=12+21:2/x3/1 ");

    LogCapture log;
    // A missing callback is refused before any visit, and so is a missing record in the call
    // below, each with a message naming the function.
    EXPECT_EQ(qv_config_channel_iterate(config, nullptr, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_channel_iterate: NULL parameter"));
    EXPECT_EQ(qv_config_mosaic_channel_iterate(nullptr, trace_plain_mosaic, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_mosaic_channel_iterate: NULL parameter"));
}
