// Video streams, devices and device maps: setter marking, device cascades, refusals, the
// network source type, saving flags, per-stream walks and the import from another record.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"

namespace {

// Device 1 (a DVR at 10.0.0.5:80) feeding stream 1 (channels 11, 12); stream 2 (channel 21) with a map
// of device 1; all loaded.
void build_loaded(_qv_config *config) {
    // The first number is the device id and the second its type index. For a stream the order is
    // the other way round: the input type 42 comes before the id 1.
    ASSERT_EQ(qv_config_add_device(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_address(config, 1, "10.0.0.5"), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_port(config, 1, 80), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 42, 1, 0, "load", 0), QV_OK);
    // This link is what makes device 1 feed stream 1. Stream 2 gets just a device map, which is a
    // weaker tie: device setters do not mark it, and deleting the device does not delete it.
    ASSERT_EQ(qv_config_set_video_deviceId(config, 1, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 21, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_device_mapping(config, 2, 1, "input", "3", 0, "load", 0), QV_OK);
    // The setters above leave marks on the device and the stream. Without this reset, the cases
    // that expect a status of 0 would fail.
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
}

// Refers to the live record, so a later setter shows through it. The stream must exist and must
// not be deleted while the reference is in use.
const QV_ConfigChangeInfo &stream_info(_qv_config *config, int id) {
    return qv_config_lookup_videostream(config, id)->changeInfo;
}

const QV_ConfigChangeInfo &device_info(_qv_config *config, int id) {
    return qv_config_lookup_device(config, id)->changeInfo;
}

}  // namespace

// Runs one setter per case on a loaded record and compares the marks left on stream 1 and device
// 1. Connection and picture settings of a device also mark the stream it feeds, while its name and
// config stay with the device. Setting a value that is already there marks nothing.
TEST(Streams, SettersMarkTheirOwnerByItsRule) {
    using Setter = std::function<QV_Status(_qv_config *)>;
    struct Case {
        const char *name;
        Setter set;
        int streamStatus, streamRestart;  // of stream 1 afterwards (loaded before)
        int deviceStatus, deviceRestart;  // of device 1 afterwards
    };
    // The four numbers are the status and restart flag of the stream, then those of the device. So
    // 2, 1, 0, 0 means that the stream changed and needs a restart while the device is untouched.
    const Case cases[] = {
        {"input type", [](_qv_config *c) { return qv_config_set_videotype(c, 1, 8); }, 2, 1, 0, 0},
        {"same input type marks nothing", [](_qv_config *c) { return qv_config_set_videotype(c, 1, 42); }, 0, 0, 0, 0},
        {"scale", [](_qv_config *c) { return qv_config_set_video_scale(c, 1, 4); }, 2, 1, 0, 0},
        {"file name", [](_qv_config *c) { return qv_config_set_video_filename(c, 1, "a.avi"); }, 2, 1, 0, 0},
        {"empty file name equals the unset one", [](_qv_config *c) { return qv_config_set_video_filename(c, 1, ""); },
         0, 0, 0, 0},
        {"network password", [](_qv_config *c) { return qv_config_set_network_password(c, 1, "pw"); }, 2, 1, 0, 0},
        {"hardware valid: no restart", [](_qv_config *c) { return qv_config_set_video_hwvalid(c, 1, 1); }, 2, 0, 0, 0},
        {"rename: no restart", [](_qv_config *c) { return qv_config_set_videostream_name(c, 1, "Gate"); }, 2, 0, 0, 0},
        {"same name marks nothing", [](_qv_config *c) { return qv_config_set_videostream_name(c, 1, ""); }, 0, 0, 0, 0},
        {"device port reaches its stream", [](_qv_config *c) { return qv_config_set_device_host_port(c, 1, 81); }, 2, 1,
         2, 1},
        {"device password reaches its stream",
         [](_qv_config *c) { return qv_config_set_device_host_password(c, 1, "x"); }, 2, 1, 2, 1},
        {"device flipped reaches its stream", [](_qv_config *c) { return qv_config_set_device_video_flipped(c, 1, 1); },
         2, 1, 2, 1},
        {"device name: device only", [](_qv_config *c) { return qv_config_set_device_name(c, 1, "DVR"); }, 0, 0, 2, 1},
        {"device config: device only", [](_qv_config *c) { return qv_config_set_device_config(c, 1, "<x/>"); }, 0, 0, 2,
         1},
        {"same device address marks nothing",
         [](_qv_config *c) { return qv_config_set_device_host_address(c, 1, "10.0.0.5"); }, 0, 0, 0, 0},
    };
    // A fresh record per case keeps the marks of one setter out of the next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigHolder config(true);
        build_loaded(config);
        ASSERT_EQ(c.set(config), QV_OK);
        EXPECT_EQ(stream_info(config, 1).status, c.streamStatus);
        EXPECT_EQ(stream_info(config, 1).restartNeeded, c.streamRestart);
        EXPECT_EQ(device_info(config, 1).status, c.deviceStatus);
        EXPECT_EQ(device_info(config, 1).restartNeeded, c.deviceRestart);
        EXPECT_EQ(stream_info(config, 2).status, 0);  // not fed by the device

        // An added stream keeps its state.
        ConfigHolder added(true);
        build_loaded(added);
        QV_ConfigChangeInfo &info = qv_config_lookup_videostream(added, 1)->changeInfo;
        // Status 1 stands for added, and a setter must not lower it to 2, or the stream would no
        // longer count as new. The restart value 2 is one that no case in the table expects, so a
        // setter that writes 0 or 1 over it is noticed.
        info.status = 1;
        info.restartNeeded = 2;
        ASSERT_EQ(c.set(added), QV_OK);
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.restartNeeded, 2);
    }
}

TEST(Streams, RenameReachesAChangesOnlyWalk) {
    ConfigHolder config(true);
    build_loaded(config);
    ASSERT_EQ(qv_config_set_videostream_name(config, 2, "Dock"), QV_OK);
    EXPECT_STREQ(qv_config_get_videostream_name(config, 2), "Dock");
    EXPECT_TRUE(qv_config_is_changed(config));
    std::string seen;
    // The callback adds "id:status " to the string behind the user pointer. Stream 1 is unchanged
    // and must not show up, so the result is the single entry for stream 2.
    qv_config_videostream_iterate_changed(
        config,
        [](_qv_config *, int id, VideoStreamItem *, int status, const char *, int, void *user) {
            *static_cast<std::string *>(user) += std::to_string(id) + ":" + std::to_string(status) + " ";
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, "2:2 ");
}

// A network video type also decides the input type of the stream: 9, 10 and 12 give 31, and 46
// gives 46. The unsupported 11 is refused and leaves both fields alone, while 0 is accepted and
// changes nothing.
TEST(Streams, NetworkVideoTypeSetsTheInputType) {
    const struct {
        int videoType;
        QV_Status status;
        int videoTypeAfter, inputTypeAfter;
    } cases[] = {{9, QV_OK, 9, 31},   {10, QV_OK, 10, 31},          {12, QV_OK, 12, 31},
                 {46, QV_OK, 46, 46}, {11, QV_BAD_PARAMETER, 0, 1}, {0, QV_OK, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.videoType);
        ConfigHolder config(true);
        ASSERT_EQ(qv_config_add_videostream(config, 1, 5, 0, "load", 0), QV_OK);
        EXPECT_EQ(qv_config_set_network_videotype(config, 5, c.videoType), c.status);
        EXPECT_EQ(qv_config_get_network_videotype(config, 5), c.videoTypeAfter);
        EXPECT_EQ(qv_config_get_videotype(config, 5), c.inputTypeAfter);
        // The stream starts with input type 1, so a different value afterwards means that the call
        // took effect and marked it. For 11 and 0 the type is still 1 and the status stays 0.
        EXPECT_EQ(stream_info(config, 5).status, c.inputTypeAfter != 1 ? 2 : 0);
    }

    // The seven fields in one call; an invalid type stores none of them.
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 5, 0, "load", 0), QV_OK);
    // Only the type 7 is invalid here. The address still reads as null and the port as -1, their
    // unset values, so the type is checked before the other fields are stored.
    EXPECT_EQ(qv_config_set_network_settings(config, 5, 7, "10.1.1.1", 554, 2, 1, "u", "p"), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_config_get_network_ipaddr(config, 5), nullptr);
    EXPECT_EQ(qv_config_get_network_port(config, 5), -1);
    // The port 554, camera id 2 and scale 4 all differ, so arguments stored in the wrong field
    // would show up below.
    ASSERT_EQ(qv_config_set_network_settings(config, 5, 46, "10.1.1.1", 554, 2, 4, "u", "p"), QV_OK);
    EXPECT_EQ(qv_config_get_videotype(config, 5), 46);
    EXPECT_STREQ(qv_config_get_network_ipaddr(config, 5), "10.1.1.1");
    EXPECT_EQ(qv_config_get_network_port(config, 5), 554);
    EXPECT_EQ(qv_config_get_network_camid(config, 5), 2);
    EXPECT_EQ(qv_config_get_network_scale(config, 5), 4);
    EXPECT_STREQ(qv_config_get_network_username(config, 5), "u");
    EXPECT_STREQ(qv_config_get_network_password(config, 5), "p");
    EXPECT_EQ(stream_info(config, 5).restartNeeded, 1);
}

// Compares the values of a newly added stream with what the getters answer for an unknown one.
// Some answers are equal, such as 2 for the format, so a getter's result does not tell whether the
// stream exists.
TEST(Streams, NewStreamDefaultsAndUnknownStreamGetters) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 3, 1, nullptr, 1), QV_OK);
    const struct {
        const char *name;
        // The getters share this signature, which lets one loop call them through a plain function
        // pointer.
        int (*get)(const _qv_config *, int);
        int added, unknown;
    } cases[] = {{"format", qv_config_get_video_format, 2, 2},
                 {"scale", qv_config_get_video_scale, 2, 0},
                 {"board", qv_config_get_video_board_index, 0, -1},
                 {"input", qv_config_get_video_input_number, 0, -1},
                 {"colours", qv_config_get_video_color_channels, 3, 0},
                 {"start", qv_config_get_jpeg_startframe, 0, 0},
                 {"end", qv_config_get_jpeg_endframe, -1, 0},
                 {"device", qv_config_get_video_deviceId, -1, -1},
                 {"device input", qv_config_get_video_device_input_number, -1, -1},
                 {"display", qv_config_get_video_device_display_flag, 0, 0},
                 {"to save", qv_config_get_videostream_to_save, 1, 0},
                 {"camera id", qv_config_get_network_camid, -1, -1},
                 {"network scale", qv_config_get_network_scale, 1, -1},
                 {"network port", qv_config_get_network_port, -1, -1}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.get(config, 3), c.added) << c.name;
        EXPECT_EQ(c.get(config, 99), c.unknown) << c.name;
    }
    EXPECT_EQ(qv_config_get_video_filename(config, 99), nullptr);
    // A null record is told apart from an unknown stream here: -1 against 0.
    EXPECT_EQ(qv_config_get_video_device_display_flag(nullptr, 3), -1);

    LogCapture log;
    EXPECT_EQ(qv_config_set_video_format(config, 99, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_video_format: VideoStreamItem not found"));
    // The message for a null record does not carry the setter's name, unlike the one for an
    // unknown stream. The check that the name is absent works because this is the sole call of
    // that setter under the log capture.
    EXPECT_EQ(qv_config_set_network_port(nullptr, 3, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains(": pConfig is NULL"));
    EXPECT_FALSE(log.contains("qv_config_set_network_port"));
    EXPECT_EQ(qv_config_set_network_password(config, 99, "p"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_network_password: VideoStreamItem not found"));
}

// Makes calls that must be refused on one shared record and looks at the record afterwards. A
// refused call that still changed something shows up in the counts, values and marks checked after
// the loop.
TEST(Streams, RefusalsChangeNothing) {
    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    const struct {
        const char *name;
        std::function<QV_Status()> call;
    } cases[] = {
        {"device type index 3", [&] { return qv_config_add_device(config, 7, 3, 1, nullptr, 1); }},
        {"device type index -1", [&] { return qv_config_add_device(config, 7, -1, 1, nullptr, 1); }},
        {"duplicate device", [&] { return qv_config_add_device(config, 1, 0, 1, nullptr, 1); }},
        {"map on an unknown stream",
         [&] { return qv_config_add_device_mapping(config, 9, 1, "input", "0", 1, nullptr, 1); }},
        {"duplicate map", [&] { return qv_config_add_device_mapping(config, 2, 1, "input", "3", 1, nullptr, 1); }},
        {"null host address", [&] { return qv_config_set_device_host_address(config, 1, nullptr); }},
        {"null host user", [&] { return qv_config_set_device_host_username(config, 1, nullptr); }},
        {"null host password", [&] { return qv_config_set_device_host_password(config, 1, nullptr); }},
        {"null device type", [&] { return qv_config_set_device_type(config, 1, nullptr); }},
        {"unknown device", [&] { return qv_config_set_device_host_port(config, 9, 1); }},
        {"null stream text", [&] { return qv_config_set_jpeg_basedir(config, 1, nullptr); }},
        {"seventeenth channel",
         [&]() -> QV_Status {
             // Stream 1 starts with channels 11 and 12, and ids 100 to 113 add 14 more, which
             // makes 16. Channel 114 is then the seventeenth. A failure while filling returns a
             // different error, so it cannot pass for the expected refusal.
             for (int id = 100; id < 114; ++id)
                 if (qv_config_add_channel(config, 1, id, 1, nullptr, 1) != QV_OK) return QV_SYSTEM_ERROR;
             return qv_config_add_channel(config, 1, 114, 1, nullptr, 1);
         }},
    };
    for (const auto &c : cases) EXPECT_EQ(c.call(), QV_BAD_PARAMETER) << c.name;
    EXPECT_EQ(qv_config_get_num_devices(config), 1);
    EXPECT_FALSE(device_id_exists(config, 7));
    EXPECT_STREQ(qv_config_get_device_host_address(config, 1), "10.0.0.5");
    // The setters called with null are refused before they mark the device.
    EXPECT_EQ(device_info(config, 1).status, 0);
    EXPECT_EQ(map_list_length(qv_config_lookup_videostream(config, 2)->firstDeviceMap), 1);
    // The 14 channels that fit stay in the stream; just the one over the limit is missing.
    EXPECT_EQ(qv_config_get_num_channels_for_videostream(config, 1), 16);
    EXPECT_TRUE(log.contains("pDeviceType is NULL"));
    EXPECT_TRUE(log.contains("DeviceID not found"));
    EXPECT_TRUE(log.contains("too many channels in the video stream 1 to add channel 114 - max 16"));
    EXPECT_TRUE(log.contains("device 1  type input channel 3 already mapped in stream 2"));
}

// Deleting a device deletes the streams it feeds and removes its maps from the other streams as a
// map deletion would: tombstones in changes-only mode, and those streams are marked.
TEST(Streams, DeletingADeviceCascades) {
    for (bool changesOnly : {true, false}) {
        SCOPED_TRACE(changesOnly ? "changes-only" : "whole");
        ConfigHolder config(changesOnly);
        build_loaded(config);
        // Device 5 is never added, so a map can name a device that the record does not hold. It
        // serves as the map that must survive the delete.
        ASSERT_EQ(qv_config_add_device_mapping(config, 2, 5, "input", "0", 0, "load", 0), QV_OK);
        ASSERT_EQ(qv_config_delete_device(config, 1), QV_OK);

        EXPECT_FALSE(qv_config_videostream_exists(config, 1));
        EXPECT_FALSE(qv_config_channel_exists(config, 11));
        EXPECT_FALSE(qv_config_channel_exists(config, 12));
        EXPECT_EQ(list_length(config->deletedStreams), changesOnly ? 1 : 0);
        EXPECT_EQ(list_length(config->deletedDevices), changesOnly ? 1 : 0);
        // The channels of a deleted stream hang below its tombstone, here 11 and 12. In whole mode
        // there is no tombstone, so the list head must not be dereferenced.
        if (changesOnly) {
            EXPECT_EQ(list_length(config->deletedStreams->deletedChannels), 2);
        }

        const VideoStreamItem *other = qv_config_lookup_videostream(config, 2);
        ASSERT_NE(other, nullptr);
        ASSERT_EQ(map_list_length(other->firstDeviceMap), 1);  // the map of device 5 stays
        EXPECT_EQ(other->firstDeviceMap->deviceId, 5);
        EXPECT_EQ(map_list_length(other->deletedDeviceMaps), changesOnly ? 1 : 0);
        if (changesOnly) {
            EXPECT_EQ(other->deletedDeviceMaps->changeInfo.status, 3);
        }
        // Losing a map marks stream 2 in both modes, although just one of them keeps the removed
        // map.
        EXPECT_EQ(other->changeInfo.status, 2);
        EXPECT_EQ(other->changeInfo.restartNeeded, 1);
        // In whole mode the record reports no change even though stream 2 carries status 2, so
        // this call is no test for single marks in that mode.
        EXPECT_EQ(qv_config_is_changed(config), changesOnly ? QV_TRUE : QV_FALSE);
    }
}

TEST(Streams, ToSaveMarksTheStreamAndItsChannels) {
    ConfigHolder config(true);
    build_loaded(config);
    // Switching saving off keeps the stream with status 2, but its channels get status 3, the
    // value that deleted items carry. They can still be looked up, which the loop below relies on.
    ASSERT_EQ(qv_config_set_videostream_to_save(config, 1, 0), QV_OK);
    EXPECT_EQ(qv_config_get_videostream_to_save(config, 1), 0);
    EXPECT_EQ(stream_info(config, 1).status, 2);
    EXPECT_EQ(stream_info(config, 1).restartNeeded, 1);
    for (int id : {11, 12}) {
        EXPECT_EQ(qv_config_get_channel_change_status(config, id), 3) << id;
        EXPECT_EQ(qv_config_get_channel_change_restartNeeded(config, id), 1) << id;
    }
    // Switching saving back on marks the stream and its channels with 1, as if they were new, and
    // not with the 0 they had when loaded.
    ASSERT_EQ(qv_config_set_videostream_to_save(config, 1, 1), QV_OK);
    EXPECT_EQ(stream_info(config, 1).status, 1);
    EXPECT_EQ(qv_config_get_channel_change_status(config, 11), 1);
    // The same value again changes nothing.
    QV_ConfigChangeInfo &info = qv_config_lookup_videostream(config, 1)->changeInfo;
    // The status is put back to 0 by hand so that a mark left by the repeated call would be seen.
    info.status = 0;
    ASSERT_EQ(qv_config_set_videostream_to_save(config, 1, 1), QV_OK);
    EXPECT_EQ(info.status, 0);
}

TEST(Streams, VideoSourceAndPerStreamWalks) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 4, 0, "load", 0), QV_OK);
    // Creates a stream and its channel 40 in one call and returns the stream id, the highest one
    // plus 1: 4 gives 5.
    EXPECT_EQ(qv_config_add_video_source(config, 0, 31, 40), 5);
    EXPECT_EQ(qv_config_get_scenetype(config, 40), 3);
    EXPECT_EQ(qv_config_get_channel_change_status(config, 40), 1);
    EXPECT_EQ(stream_info(config, 5).status, 1);
    // A source whose channel cannot be added leaves no stream behind.
    EXPECT_EQ(qv_config_add_video_source(config, 0, 31, 40), -1);
    EXPECT_FALSE(qv_config_videostream_exists(config, 6));

    ASSERT_EQ(qv_config_add_channel(config, 5, 41, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 5, 42, 0, "load", 0), QV_OK);
    // Removes the middle one of three channels. Index 1 then gives 42 instead of 41, and index 2
    // is past the end and gives -1.
    ASSERT_EQ(qv_config_delete_channel(config, 41), QV_OK);
    EXPECT_EQ(qv_config_get_num_channels_for_videostream(config, 5), 2);
    EXPECT_EQ(qv_config_get_channelID_for_videostream(config, 5, 1), 42);
    EXPECT_EQ(qv_config_get_channelID_for_videostream(config, 5, 2), -1);
    EXPECT_EQ(qv_config_get_videostream_id_for_channel(config, 42), 5);

    std::string seen;
    // Returning 0 lets the walk go on to the next channel.
    auto channels = [](_qv_config *, int id, int status, const char *, int, void *user) {
        *static_cast<std::string *>(user) += std::to_string(id) + ":" + std::to_string(status) + " ";
        return 0;
    };
    EXPECT_EQ(qv_config_videostream_iterate_channels(config, 5, channels, &seen), 0);
    // Channel 40 was made by the source call and has status 1, while 42 was loaded with 0. The
    // deleted 41 is not visited.
    EXPECT_EQ(seen, "40:1 42:0 ");

    // Map keys compare byte for byte; the walk keeps insertion order.
    ASSERT_EQ(qv_config_add_device_mapping(config, 5, 2, "input", "A", 0, "load", 0), QV_OK);
    // The channel text "a" differs from the loaded "A" by letter case alone and is accepted as a
    // second map, not refused as a duplicate.
    ASSERT_EQ(qv_config_add_device_mapping(config, 5, 2, "input", "a", 1, nullptr, 1), QV_OK);
    seen.clear();
    auto maps = [](_qv_config *, int, int device, const char *type, const char *channel, int status, const char *, int,
                   void *user) {
        *static_cast<std::string *>(user) +=
            std::to_string(device) + "/" + type + "/" + channel + ":" + std::to_string(status) + " ";
        return 0;
    };
    EXPECT_EQ(qv_config_videostream_iterate_devicemaps(config, 5, maps, &seen), 0);
    EXPECT_EQ(seen, "2/input/A:0 2/input/a:1 ");
    EXPECT_EQ(qv_config_find_videostream_mapped_deviceID(config, 5, "input", "a"), 2);
    EXPECT_EQ(qv_config_find_videostream_mapped_deviceID(config, 5, "input", "b"), -1);
    ASSERT_EQ(qv_config_set_device_mapping_config(config, 5, 2, "input", "A", "<cfg/>"), QV_OK);
    EXPECT_STREQ(qv_config_get_device_mapping_config(config, 5, 2, "input", "A"), "<cfg/>");
    // The changed map is marked in its own change record, apart from that of its stream.
    EXPECT_EQ(find_stream_device_mapping(config, 5, 2, "input", "A")->changeInfo.status, 2);
    EXPECT_EQ(qv_config_videostream_iterate_devicemaps(config, 77, maps, &seen), QV_BAD_PARAMETER);
}

TEST(Streams, ImportJoinsEqualDevicesAndRenumbersTakenIds) {
    ConfigHolder config(true);
    build_loaded(config);
    ConfigHolder source(false);
    // Device 4 equals device 1 (same type, host and port); device 1 of the source is new, its id taken.
    ASSERT_EQ(qv_config_add_device(source, 4, 1, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_address(source, 4, "10.0.0.5"), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_port(source, 4, 80), QV_OK);
    ASSERT_EQ(qv_config_add_device(source, 1, 2, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_device_name(source, 1, "unit"), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_password(source, 1, "secret"), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(source, 42, 1, 1, nullptr, 1), QV_OK);
    // Stream 1 of the source hangs on device 4, the one that joins an existing device, so its
    // device id has to be rewritten during the import.
    ASSERT_EQ(qv_config_set_video_deviceId(source, 1, 4), QV_OK);
    ASSERT_EQ(qv_config_set_network_settings(source, 1, 9, "10.2.2.2", 80, 1, 1, "cam", "pw"), QV_OK);
    ASSERT_EQ(qv_config_add_channel(source, 1, 11, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(source, 11, "Hall"), QV_OK);
    ASSERT_EQ(qv_config_set_jpeg_quality(source, 11, 55), QV_OK);
    const QV_ConfigSceneObject threshold{2, 1, 9, 1, 9, 1.5f, 0.0f};
    ASSERT_EQ(qv_config_add_scene_object(source, 11, &threshold), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(source, 1, 7, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(source, 7, 70, 1, nullptr, 1), QV_OK);

    // Devices come before streams, because this step rewrites the device ids in the source streams
    // and the stream import then carries them over. Without it the imported stream would still
    // name device 4, which the target does not have.
    ASSERT_EQ(qv_config_import_devices(config, source), QV_OK);
    // One device was there, one joins it and one is new, which makes two. The new one had id 1 in
    // the source and becomes 2 here.
    EXPECT_EQ(qv_config_get_num_devices(config), 2);
    EXPECT_EQ(qv_config_get_video_deviceId(source, 1), 1);  // the source stream now names device 1
    EXPECT_STREQ(qv_config_get_device_name(config, 2), "unit");
    EXPECT_STREQ(qv_config_get_device_host_password(config, 2), "secret");
    EXPECT_EQ(qv_config_get_device_type_id(config, 2), 2);
    EXPECT_EQ(device_info(config, 2).status, 1);

    ASSERT_EQ(qv_config_import_videostreams(config, source), QV_OK);
    EXPECT_EQ(qv_config_get_num_videostream(config), 4);
    // Source stream 1 and channel 11 collide and take the highest ids plus 1; stream 7 keeps its ids.
    const int streamId = qv_config_get_videostream_id_for_channel(config, 22);
    EXPECT_EQ(streamId, 3);
    EXPECT_EQ(qv_config_get_video_deviceId(config, 3), 1);
    EXPECT_STREQ(qv_config_get_network_ipaddr(config, 3), "10.2.2.2");
    // The stream was added with input type 42, but the network type 9 set before the import had
    // already turned it into 31.
    EXPECT_EQ(qv_config_get_videotype(config, 3), 31);
    EXPECT_STREQ(qv_config_get_camera_name(config, 22), "Hall");
    EXPECT_EQ(qv_config_get_jpeg_quality(config, 22), 55);
    EXPECT_EQ(qv_config_get_num_scene_objects(config, 22), 1);
    EXPECT_EQ(qv_config_get_num_scene_objects(source, 11), 0);  // taken over, not copied
    EXPECT_EQ(qv_config_get_channel_change_status(config, 22), 1);
    EXPECT_EQ(qv_config_get_videostream_id_for_channel(config, 70), 7);

    LogCapture log;
    // An unknown device id gives QV_SYSTEM_ERROR here, not the QV_BAD_PARAMETER that the setters
    // return.
    EXPECT_EQ(qv_config_import_device(config, source, 99), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("qv_config_import_device: device ID not found"));
    // A record cannot be imported into itself.
    EXPECT_EQ(qv_config_import_videostreams(config, config), QV_BAD_PARAMETER);
}
