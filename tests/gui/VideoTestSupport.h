/*
 * Each add_ helper writes one record into a configuration the caller owns, using stream, channel
 * and device ids the caller picks. The camera kinds all go through add_source, which makes the
 * stream and its channel settings, and then fill in the fields of their own kind by stream id.
 * select and selected write and read back the list of chosen cameras. server_info builds XML text
 * that parse_server_info feeds to the real parser. A failed ASSERT_EQ ends just the helper it
 * stands in, so a caller runs on unless it checks for fatal failures itself.
 */
#pragma once
// Records of video sources for the video setup and camera group tests: analogue inputs, network
// cameras, files, recorder devices and their cameras, and the server information that offers them.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigStream.h"
#include "domain/ObjectClass.h"
#include "server/QvXmlParse2.h"

namespace videotest {

inline void add_source(_qv_config *config, int streamId, int channelId, int inputType, const char *name) {
    // The call must hand back the requested id, so an id that cannot be given as asked fails here
    // and not in a later setter.
    ASSERT_EQ(qv_config_add_video_source(config, streamId, inputType, channelId), streamId);
    ASSERT_EQ(qv_config_set_camera_name(config, channelId, name), QV_OK);
    ASSERT_EQ(qv_config_set_channel_product(config, channelId, 1), QV_OK);
}

inline void add_analog(_qv_config *config, int streamId, int channelId, int board, int input, const char *name,
                       int scale = 2) {
    add_source(config, streamId, channelId, 1, name);
    ASSERT_EQ(qv_config_set_video_board_index(config, streamId, board), QV_OK);
    ASSERT_EQ(qv_config_set_video_input_number(config, streamId, input), QV_OK);
    ASSERT_EQ(qv_config_set_video_scale(config, streamId, scale), QV_OK);
}

inline void add_network(_qv_config *config, int streamId, int channelId, int videoType, const char *host,
                        const char *name, int scale = 2) {
    // The type picks both input type and port: videoType 46 gives input type 46 and port 554,
    // while another value, say 5, gives input type 31 and port 80.
    add_source(config, streamId, channelId, videoType == 46 ? 46 : 31, name);
    ASSERT_EQ(qv_config_set_network_settings(config, streamId, videoType, host, videoType == 46 ? 554 : 80, 1, scale,
                                             "viewer", "pw"),
              QV_OK);
}

inline void add_file(_qv_config *config, int streamId, int channelId, int inputType, const char *path,
                     const char *name) {
    add_source(config, streamId, channelId, inputType, name);
    ASSERT_EQ(qv_config_set_video_filename(config, streamId, path), QV_OK);
}

inline void add_device(_qv_config *config, int deviceId, const char *name, const char *host) {
    // The device comes first because the setters below address it by deviceId.
    ASSERT_EQ(qv_config_add_device(config, deviceId, QV_DEVICE_TYPE_DVR, QV_CONFIG_UNCHANGED, nullptr, 0), QV_OK);
    ASSERT_EQ(qv_config_set_device_name(config, deviceId, name), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_address(config, deviceId, host), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_port(config, deviceId, 4000), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_username(config, deviceId, "Administrator"), QV_OK);
}

inline void add_device_camera(_qv_config *config, int streamId, int channelId, int deviceId, int input,
                              const char *name, bool shown) {
    add_source(config, streamId, channelId, QV_VIDEO_INPUT_DEVICE, name);
    // deviceId ties the stream to a device record such as add_device makes; input is the camera's
    // number on that device.
    ASSERT_EQ(qv_config_set_video_deviceId(config, streamId, deviceId), QV_OK);
    ASSERT_EQ(qv_config_set_video_device_input_number(config, streamId, input), QV_OK);
    ASSERT_EQ(qv_config_set_video_device_display_flag(config, streamId, shown ? 1 : 0), QV_OK);
    ASSERT_EQ(qv_config_set_video_scale(config, streamId, 2), QV_OK);
}

inline void select(_qv_config *config, const std::vector<int> &channels) {
    // Clearing first keeps entries of a longer earlier selection from surviving behind a shorter
    // new one.
    qv_config_clear_selected(config);
    for (size_t i = 0; i < channels.size(); ++i)
        ASSERT_EQ(qv_config_set_selected_input(config, static_cast<int>(i), channels[i]), QV_OK);
    qv_config_selected_configured(config);
}

inline std::vector<int> selected(const _qv_config *config) {
    std::vector<int> ids;
    for (int i = 0; i < qv_config_get_max_selected_inputs(); ++i) {
        // Slots with an id of 0 or below are skipped and the rest close up: slots 4, 0, 7 give {4,
        // 7}, so a position in the result is not a slot number.
        int id = qv_config_get_selected_camera(config, i);
        if (id > 0) ids.push_back(id);
    }
    return ids;
}

// A server-information document with these options, boards and input options.
inline std::string server_info(const std::vector<std::string> &options,
                               const std::vector<std::pair<std::string, int>> &boards,
                               const std::vector<std::string> &inputs, const std::string &version = "5.24") {
    // Texts are joined in unescaped, so a name holding an ampersand or angle bracket must arrive
    // already escaped. Empty lists still leave their enclosing elements in place.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<serverInfo xmlns=\"http://www.sentrova.com/kelvara\""
                      " version=\"" + version + "\"><serverOptions>";
    for (const std::string &option : options) xml += "<serverOption>" + option + "</serverOption>";
    xml += "</serverOptions><inputOptions>";
    for (const auto &[name, count] : boards)
        xml += "<inputOption><type>framegrabber</type><name>" + name + "</name><numberInputs>" +
               std::to_string(count) + "</numberInputs></inputOption>";
    for (const std::string &input : inputs) xml += "<inputOption><type>" + input + "</type></inputOption>";
    return xml + "</inputOptions></serverInfo>\n";
}

inline void parse_server_info(CKtrServerInfo &info, const std::string &xml) {
    // Resetting first lets a test parse several documents into the same object without mixing
    // their contents.
    info.Reset();
    ASSERT_EQ(info.ParseServerInfo(xml.c_str(), static_cast<int>(xml.size())), 0);
}

}  // namespace videotest
