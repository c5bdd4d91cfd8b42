// The configuration record: defaults, reset, global settings, ids, entity lists and multiview.
#include <gtest/gtest.h>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"
#include "runtime/QVtime.h"

// The holders' arguments decide the outcome: the first one sets changesOnly, the second one makes
// the record archival. The second record is made later and must have the greater instance number.
// The defaults are read before anything is added, because the adds further down move the counts
// away from zero.
TEST(ConfigRecord, NewRecordDefaults) {
    ConfigHolder first(true);
    ConfigHolder second(false, true);
    EXPECT_GT(second->instance, first->instance);
    EXPECT_TRUE(first->changesOnly);
    EXPECT_FALSE(qv_config_is_archival(first));
    EXPECT_TRUE(qv_config_is_archival(second));

    EXPECT_EQ(qv_config_get_version(first), 0);
    EXPECT_EQ(qv_config_get_default_alarm_threshold(first), 4);
    EXPECT_EQ(qv_config_get_people_count_reset_hour(first), 2);
    EXPECT_EQ(qv_config_get_people_count_reset_minute(first), 0);
    EXPECT_EQ(qv_config_get_car_count_reset_hour(first), 2);
    EXPECT_EQ(qv_config_get_car_count_reset_minute(first), 0);
    // These two counts start at -1, while the stream and group counts below start at 0, so code
    // that looks for an untouched record cannot compare them with zero.
    EXPECT_EQ(first->numValidChannels, -1);
    EXPECT_EQ(first->numSelectedChannels, -1);
    for (int slot : first->selectedInputs) EXPECT_EQ(slot, 0);
    EXPECT_FALSE(first->selectionConfigured);
    EXPECT_EQ(first->changeInfo.status, 0);
    EXPECT_NE(qv_config_get_change_serial(first), nullptr);
    EXPECT_EQ(qv_config_get_db_label(first), nullptr);
    EXPECT_EQ(qv_config_get_num_videostream(first), 0);
    EXPECT_EQ(qv_config_get_num_groups(first), 0);
    EXPECT_FALSE(qv_config_is_changed(first));

    // The first mosaic channel gets the id one above 100001.
    ASSERT_EQ(qv_config_add_videostream(first, 1, 1, 1, nullptr, 1), QV_OK);
    // The order is fixed by what each add looks up: a channel is refused without its stream, and a
    // mosaic pair is refused unless both of its channels exist.
    ASSERT_EQ(qv_config_add_channel(first, 1, 11, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(first, 1, 12, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_mosaic_channel(first, 11, 12, 1, nullptr, 1), QV_OK);
    EXPECT_TRUE(mosaic_id_exists(first, 100002));
    EXPECT_EQ(qv_config_get_num_mosaic_channels(first), 1);

    // Each variable starts with a value other than its expected default. hours starts at -1
    // because its default is 0, and a call that never wrote it would otherwise pass unnoticed.
    int objects = 0, events = 0, days = 0, hours = -1;
    ASSERT_EQ(qv_config_get_database_defaults(&objects, &events, &days, &hours), QV_OK);
    EXPECT_EQ(objects, 500);
    EXPECT_EQ(events, 5000);
    EXPECT_EQ(days, 1);
    EXPECT_EQ(hours, 0);
    LogCapture log;
    // Two of the pointers are null, and the message expected is the one for numDays, which comes
    // first in the argument list.
    EXPECT_EQ(qv_config_get_database_defaults(&objects, &events, nullptr, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("numDays is NULL"));
    EXPECT_EQ(qv_config_init(nullptr, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ppConfig is NULL"));
}

// The fields are first moved off their defaults and the tables filled, so that a value that was
// cleared can be told from one that was kept. Had the alarm threshold stayed at 4, for example,
// the check after the reset would prove nothing.
TEST(ConfigRecord, ResetEmptiesTablesAndKeepsLabelArchiveStartProductAndSerial) {
    ConfigHolder config(true, true);
    ASSERT_EQ(qv_config_set_db_label(config, "site-7"), QV_OK);
    // The new start lies an hour ahead because an earlier time would be ignored with QV_OK, and
    // the record would still hold the start it was created with.
    QV_Time later;
    ASSERT_EQ(qv_time_add_secs(&later, qv_config_get_archive_starttime(config), 3600), QV_OK);
    ASSERT_EQ(qv_config_set_archive_starttime(config, &later), QV_OK);
    qv_config_set_default_product_type(config, 5);
    ASSERT_EQ(qv_config_set_change_serial(config, "serial-1"), QV_OK);
    qv_config_set_version(config, 1304);
    ASSERT_EQ(qv_config_set_default_alarm_threshold(config, 7), QV_OK);
    ASSERT_EQ(qv_config_set_people_count_reset_time(config, 5, 30), QV_OK);
    config->selectedInputs[0] = 11;
    config->selectionConfigured = QV_TRUE;

    // Entities are added in pairs so that one can be deleted and one can stay. When the reset
    // comes, device 4, stream 3 with channel 11 and group 2 are still live, while device 5, stream
    // 6, group 8 and both mosaics have been deleted, so live tables and deleted lists both have to
    // be emptied.
    ASSERT_EQ(qv_config_add_device(config, 4, 0, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_device(config, 5, 0, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 3, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 6, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 3, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 6, 61, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 2, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 8, 0, "load", 0), QV_OK);
    // real_add_mosaic_channel takes the id from the caller, where qv_config_add_mosaic_channel
    // picks the next free one. The ids 100009 and 100010 push the highest mosaic id well above
    // 100001, which makes its return to that value visible.
    ASSERT_EQ(real_add_mosaic_channel(config, 100009, 11, 61, 0, "load", 0), QV_OK);
    ASSERT_EQ(real_add_mosaic_channel(config, 100010, 61, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_delete_device(config, 5), QV_OK);
    // This has to come before the delete of stream 6. Mosaic 100010 also names channel 61, which
    // goes with that stream, so afterwards there would be no such mosaic left to delete by its own
    // id.
    ASSERT_EQ(qv_config_delete_mosaic_channel(config, 100010), QV_OK);
    ASSERT_EQ(qv_config_delete_videostream(config, 6), QV_OK);  // channel 61 takes mosaic 100009 along
    ASSERT_EQ(qv_config_delete_group(config, 8), QV_OK);
    // The struct is copied, not its address. The getter returns a pointer, and comparing what it
    // points to with itself after the reset would hold whatever the reset did.
    const QV_Time archiveStart = *qv_config_get_archive_starttime(config);
    const unsigned int instance = config->instance;

    ASSERT_EQ(qv_config_reset(config), QV_OK);
    EXPECT_EQ(qv_config_get_num_videostream(config), 0);
    EXPECT_EQ(qv_config_get_numChannels(config), 0);
    EXPECT_EQ(qv_config_get_num_devices(config), 0);
    EXPECT_EQ(qv_config_get_num_groups(config), 0);
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 0);
    EXPECT_EQ(config->deletedDevices, nullptr);
    EXPECT_EQ(config->deletedStreams, nullptr);
    EXPECT_EQ(config->deletedGroups, nullptr);
    EXPECT_EQ(config->deletedMosaics, nullptr);
    // Deleting entities leaves the highest ids where they are, but a reset takes them back to
    // their starting values: 0 for streams, channels, devices and groups, and 100001 for mosaics,
    // which makes 100002 the next mosaic id.
    EXPECT_EQ(qv_config_get_max_videostream_id(config), 0);
    EXPECT_EQ(qv_config_get_max_channel_id(config), 0);
    EXPECT_EQ(qv_config_get_max_device_id(config), 0);
    EXPECT_EQ(config->highestGroupNumber, 0);
    EXPECT_EQ(config->highestMosaicId, 100001);
    EXPECT_EQ(qv_config_get_version(config), 0);
    EXPECT_EQ(qv_config_get_default_alarm_threshold(config), 4);
    EXPECT_EQ(qv_config_get_people_count_reset_hour(config), 2);
    EXPECT_EQ(qv_config_get_people_count_reset_minute(config), 0);
    EXPECT_EQ(config->selectedInputs[0], 0);
    EXPECT_FALSE(config->selectionConfigured);
    EXPECT_EQ(config->changeInfo.status, 0);
    EXPECT_EQ(config->changeInfo.restartNeeded, 0);
    EXPECT_FALSE(qv_config_is_changed(config));

    // From here on come the values that outlive a reset. They were all set to something other than
    // a default above, or were fixed when the record was created.
    EXPECT_STREQ(qv_config_get_db_label(config), "site-7");
    EXPECT_EQ(qv_config_get_archive_starttime(config)->ticks, archiveStart.ticks);
    EXPECT_EQ(qv_config_get_default_product_type(config), 5);
    EXPECT_STREQ(qv_config_get_change_serial(config), "serial-1");
    EXPECT_EQ(config->instance, instance);
    EXPECT_TRUE(qv_config_is_archival(config));
    EXPECT_TRUE(config->changesOnly);

    // The emptied record is filled again like a new one.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 3, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 3, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 3, 12, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 11, 12, 1, nullptr, 1), QV_OK);
    EXPECT_TRUE(mosaic_id_exists(config, 100002));
}

// Each row gets a record of its own, so a refused time shows as the untouched default of 2:00 and
// a change mark of 0, with nothing carried over from the row before.
TEST(ConfigRecord, ResetTimeRanges) {
    // The rows sit on both sides of each limit: the hour runs from -1 to 23 and the minute from 0
    // to 59. Hour -1 is a valid setting, but -2 is refused, and a minute of -1 is refused even
    // with a good hour.
    const struct {
        int hour, minute;
        QV_Status status;
        bool stored;
    } cases[] = {{23, 59, QV_OK, true},
                 {-1, 0, QV_OK, true},
                 {0, 0, QV_OK, true},
                 {24, 0, QV_BAD_PARAMETER, false},
                 {0, 60, QV_BAD_PARAMETER, false},
                 {-2, 0, QV_BAD_PARAMETER, false},
                 {5, -1, QV_BAD_PARAMETER, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute);
        ConfigHolder config(true);
        LogCapture log;
        EXPECT_EQ(qv_config_set_people_count_reset_time(config, c.hour, c.minute), c.status);
        EXPECT_EQ(qv_config_set_car_count_reset_time(config, c.hour, c.minute), c.status);
        EXPECT_EQ(qv_config_get_people_count_reset_hour(config), c.stored ? c.hour : 2);
        EXPECT_EQ(qv_config_get_people_count_reset_minute(config), c.stored ? c.minute : 0);
        EXPECT_EQ(qv_config_get_car_count_reset_hour(config), c.stored ? c.hour : 2);
        EXPECT_EQ(qv_config_get_car_count_reset_minute(config), c.stored ? c.minute : 0);
        // The accepted rows all differ from the default of 2:00, so they all leave the mark 2. A
        // refused time must not mark the record as changed.
        EXPECT_EQ(config->changeInfo.status, c.stored ? 2 : 0);
        EXPECT_EQ(log.contains("qv_config_set_people_count_reset_time: invalid time"), !c.stored);
        EXPECT_EQ(log.contains("qv_config_set_car_count_reset_time: invalid time"), !c.stored);
    }
    // Setting 2:00 on a new record succeeds but alters nothing, so the change mark stays at 0. An
    // accepted time marks the record only if it differs from the stored one.
    ConfigHolder config(true);
    EXPECT_EQ(qv_config_set_people_count_reset_time(config, 2, 0), QV_OK);  // the stored value
    EXPECT_EQ(config->changeInfo.status, 0);
}

TEST(ConfigRecord, ArchiveStartOnlyMovesForward) {
    ConfigHolder config(true);
    const QV_Time start = *qv_config_get_archive_starttime(config);
    QV_Time earlier, later;
    ASSERT_EQ(qv_time_subtract_secs(&earlier, &start, 60), QV_OK);
    ASSERT_EQ(qv_time_add_secs(&later, &start, 60), QV_OK);

    // An earlier time is not an error: the call returns QV_OK and keeps the old start without
    // marking the record. A caller that needs to know whether the time was taken has to read it
    // back.
    EXPECT_EQ(qv_config_set_archive_starttime(config, &earlier), QV_OK);
    EXPECT_EQ(qv_config_get_archive_starttime(config)->ticks, start.ticks);
    EXPECT_EQ(config->changeInfo.status, 0);

    // This differs from the reset times, where storing the present value leaves no mark. Here an
    // equal time counts as a change and asks for a restart as well.
    EXPECT_EQ(qv_config_set_archive_starttime(config, &start), QV_OK);  // equal: marked
    EXPECT_EQ(config->changeInfo.status, 2);
    EXPECT_EQ(config->changeInfo.restartNeeded, 2);

    EXPECT_EQ(qv_config_set_archive_starttime(config, &later), QV_OK);
    EXPECT_EQ(qv_config_get_archive_starttime(config)->ticks, later.ticks);

    LogCapture log;
    EXPECT_EQ(qv_config_set_archive_starttime(config, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_archive_starttime: pTime is NULL"));
    EXPECT_EQ(qv_config_set_archive_starttime(nullptr, &later), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_archive_starttime:pConfig is NULL"));
}

// The next number is one above the highest seen so far, and asking for it raises that highest
// number at once. With group 3 present the calls give 4 and 5, though the group count stays at 1.
// After group 5 is added the next is 6, and 4 is not handed out again.
TEST(ConfigRecord, NextGroupIdReservesFreshNumbers) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_group(config, 3, 1, nullptr, 1), QV_OK);
    int a = qv_config_get_next_groupid(config);
    int b = qv_config_get_next_groupid(config);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    EXPECT_EQ(qv_config_get_num_groups(config), 1);
    ASSERT_EQ(qv_config_add_group(config, b, 1, nullptr, 1), QV_OK);
    EXPECT_EQ(qv_config_get_next_groupid(config), 6);
    LogCapture log;
    EXPECT_EQ(qv_config_get_next_groupid(nullptr), -1);
    EXPECT_TRUE(log.contains("qv_config_get_next_groupid: NULL pConfig"));
}

// Whether a channel permits multiview follows from its scene type: 0x80 and 0x81 share the bit
// 0x80 and permit it, 0x03 lacks the bit and does not. A group needs two permitting members, so
// one channel that refuses does not spoil a group that has two others.
TEST(ConfigRecord, GroupMultiviewNeedsTwoPermittingChannels) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 1, nullptr, 1), QV_OK);
    for (int c : {11, 12, 13}) ASSERT_EQ(qv_config_add_channel(config, 1, c, 1, nullptr, 1), QV_OK);
    qv_config_lookup_channel(config, 11)->sceneType = 0x80;
    qv_config_lookup_channel(config, 12)->sceneType = 0x03;
    qv_config_lookup_channel(config, 13)->sceneType = 0x81;
    EXPECT_TRUE(qv_config_channel_allow_multiview(config, 11));
    EXPECT_FALSE(qv_config_channel_allow_multiview(config, 12));

    ASSERT_EQ(qv_config_add_group(config, 1, 1, nullptr, 1), QV_OK);
    set_group_members(config, 1, {11, 12});
    EXPECT_FALSE(qv_config_group_allow_multiview(config, 1));
    // The record as a whole permits multiview as soon as one of its groups does: not with group 1
    // alone, but once group 2 is there, even though group 1 still refuses.
    EXPECT_FALSE(qv_config_allow_multiview(config));

    ASSERT_EQ(qv_config_add_group(config, 2, 1, nullptr, 1), QV_OK);
    // The entries 0 and -1 stand before and between real channels, so the count must step over
    // them instead of stopping there. Channels 11 and 13 permit, which makes two.
    set_group_members(config, 2, {0, 11, -1, 12, 13});
    EXPECT_TRUE(qv_config_group_allow_multiview(config, 2));
    EXPECT_TRUE(qv_config_allow_multiview(config));

    LogCapture log;
    EXPECT_FALSE(qv_config_group_allow_multiview(config, 9));
    EXPECT_TRUE(log.contains("qv_config_group_allow_multiview: unknown ID"));
    EXPECT_FALSE(qv_config_channel_allow_multiview(config, 99));
    EXPECT_TRUE(log.contains("qv_config_channel_allow_multiview: unknown channel"));
}

TEST(ConfigRecord, StreamChannelListAndCascadingDeletes) {
    ConfigHolder config(false);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 0, "load", 0), QV_OK);
    config->selectedInputs[0] = 11;
    config->selectedInputs[1] = 12;

    // Both lists close up when channel 11 goes, so 12 moves from the second slot to the first. The
    // freed slot is filled differently: the stream's list ends with -1, the selected inputs with
    // 0.
    ASSERT_EQ(qv_config_delete_channel(config, 11), QV_OK);
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->channelCount, 1);
    EXPECT_EQ(stream->channelIds[0], 12);
    EXPECT_EQ(stream->channelIds[1], -1);
    EXPECT_EQ(config->selectedInputs[0], 12);
    EXPECT_EQ(config->selectedInputs[1], 0);

    ASSERT_EQ(qv_config_delete_channel(config, 12), QV_OK);  // the last channel takes its stream along
    EXPECT_FALSE(qv_config_videostream_exists(config, 1));
    EXPECT_EQ(qv_config_get_numChannels(config), 0);

    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 21, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 22, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_delete_videostream(config, 2), QV_OK);  // and a stream takes its channels
    EXPECT_EQ(qv_config_get_numChannels(config), 0);
    EXPECT_EQ(qv_config_get_num_videostream(config), 0);
    EXPECT_EQ(qv_config_get_max_videostream_id(config), 2);  // deletions never lower the highest ids
    EXPECT_EQ(qv_config_get_max_channel_id(config), 22);
    // Deleting an id that is already gone succeeds, whereas adding an id that already exists is
    // refused, as RefusedAdds shows.
    EXPECT_EQ(qv_config_delete_videostream(config, 2), QV_OK);  // unknown: nothing to do
}

TEST(ConfigRecord, RefusedAdds) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 1, nullptr, 1), QV_OK);
    // Channels 101 to 116 fill stream 1 to its limit of 16, so that 117 is the first one too many.
    for (int c = 101; c <= 116; ++c) ASSERT_EQ(qv_config_add_channel(config, 1, c, 1, nullptr, 1), QV_OK);
    // Stream 2 stays without channels. The attempt to add channel 101 to it can therefore fail
    // only because the id is taken elsewhere in the record, and not for lack of room.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_device(config, 1, 0, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_device_mapping(config, 2, 1, "input", "A", 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_device_mapping(config, 2, 1, "input", "a", 1, nullptr, 1), QV_OK);  // byte for byte

    // The lambdas capture nothing, so they convert to plain function pointers and get the record
    // as an argument. All rows work on the same record, which lets the counts after the loop show
    // whether a refused add left something behind.
    const struct {
        const char *name;
        QV_Status (*add)(_qv_config *);
        const char *message;
    } cases[] = {
        {"duplicate stream", [](_qv_config *c) { return qv_config_add_videostream(c, 1, 1, 1, nullptr, 1); },
         "qv_config_add_videostream: stream 1 already exists"},
        {"stream id 0", [](_qv_config *c) { return qv_config_add_videostream(c, 1, 0, 1, nullptr, 1); },
         "qv_config_add_videostream: invalid stream id 0"},
        {"17th channel", [](_qv_config *c) { return qv_config_add_channel(c, 1, 117, 1, nullptr, 1); },
         "qv_config_add_channel: too many channels in the video stream 1 to add channel 117 - max 16"},
        {"duplicate channel", [](_qv_config *c) { return qv_config_add_channel(c, 2, 101, 1, nullptr, 1); },
         "qv_config_add_channel: channel 101 already exists, can't add to stream 2"},
        {"channel of an unknown stream", [](_qv_config *c) { return qv_config_add_channel(c, 9, 201, 1, nullptr, 1); },
         "qv_config_add_channel: video stream not found"},
        {"duplicate device", [](_qv_config *c) { return qv_config_add_device(c, 1, 0, 1, nullptr, 1); },
         "qv_config_add_device: deviceId 1 already exists"},
        {"duplicate map",
         [](_qv_config *c) { return qv_config_add_device_mapping(c, 2, 1, "input", "A", 1, nullptr, 1); },
         "qv_config_add_device_mapping: device 1  type input channel A already mapped in stream 2"},
        {"mosaic of a missing channel",
         [](_qv_config *c) { return qv_config_add_mosaic_channel(c, 101, 999, 1, nullptr, 1); },
         "qv_config_add_mosaic_channel: channel 999 not found for pair 101,999"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(c.add(config), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.message));
    }
    EXPECT_EQ(qv_config_get_num_videostream(config), 2);
    EXPECT_EQ(qv_config_get_numChannels(config), 16);
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 0);
    // A mosaic channel read from a document may name channels that are not there.
    EXPECT_EQ(real_add_mosaic_channel(config, 100050, 101, 999, 0, "doc", 0), QV_OK);
    // The highest id follows the id read from the document, from 100001 up to 100050, even though
    // channel 999 does not exist.
    EXPECT_EQ(config->highestMosaicId, 100050);
}
