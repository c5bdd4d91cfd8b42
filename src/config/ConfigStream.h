#pragma once
// Video streams, the devices that feed them and the streams' device maps, addressed by id;
// the import of devices and streams from another record.

#include "config/ConfigTypes.h"

// Video input types by the source element they are written as.
#define QV_VIDEO_INPUT_NETWORK 31
#define QV_VIDEO_INPUT_NETWORK_46 46

// ---- streams ----

QV_Status qv_config_add_videostream(_qv_config *config, int inputType, int streamId, int status, const char *serial,
                                    int restart);
// Adds a stream (id 0 or less: the highest stream id plus 1) with one channel of scene type 3,
// both added; the stream id, or -1.
int qv_config_add_video_source(_qv_config *config, int streamId, int inputType, int channelId);
// Deletes the stream's channels, then the stream (an unknown id is no error).
QV_Status qv_config_delete_videostream(_qv_config *config, int streamId);

// Plain walks over one stream: its listed channels, its live device maps in list order.
int qv_config_videostream_iterate_channels(_qv_config *config, int streamId, QV_ConfigStreamChannelCallback callback,
                                           void *context);
int qv_config_videostream_iterate_devicemaps(_qv_config *config, int streamId, QV_ConfigDeviceMapCallback callback,
                                             void *context);

int qv_config_get_num_channels_for_videostream(const _qv_config *config, int streamId);
int qv_config_get_channelID_for_videostream(const _qv_config *config, int streamId, int index);
int qv_config_get_videostream_id_for_channel(const _qv_config *config, int channelId);
// First stream in table order with that board index, or feeding from that device; -1 when none.
int qv_config_find_videostream_by_board_index(_qv_config *config, int boardIndex);
int find_videostream_by_device(const _qv_config *config, int deviceId);

// Saving a stream again marks it and its channels added; not saving marks its channels deleted.
QV_Status qv_config_set_videostream_to_save(_qv_config *config, int streamId, int toSave);
int qv_config_get_videostream_to_save(const _qv_config *config, int streamId);
QV_Status qv_config_set_videostream_name(_qv_config *config, int streamId, const char *name);
const char *qv_config_get_videostream_name(const _qv_config *config, int streamId);

// Stream fields: setters compare, store and mark the stream (status 2, restart flag 1);
// getters give a default for an unknown stream.
QV_Status qv_config_set_videotype(_qv_config *config, int streamId, int inputType);
int qv_config_get_videotype(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_format(_qv_config *config, int streamId, int format);
int qv_config_get_video_format(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_scale(_qv_config *config, int streamId, int scale);
int qv_config_get_video_scale(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_board_index(_qv_config *config, int streamId, int boardIndex);
int qv_config_get_video_board_index(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_input_number(_qv_config *config, int streamId, int inputNumber);
int qv_config_get_video_input_number(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_color_channels(_qv_config *config, int streamId, int colorChannels);
int qv_config_get_video_color_channels(const _qv_config *config, int streamId);
// Marks the status only; the restart flag stays.
QV_Status qv_config_set_video_hwvalid(_qv_config *config, int streamId, int hwValid);
int qv_config_get_video_hwvalid(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_filename(_qv_config *config, int streamId, const char *fileName);
const char *qv_config_get_video_filename(const _qv_config *config, int streamId);
QV_Status qv_config_set_jpeg_basedir(_qv_config *config, int streamId, const char *directory);
const char *qv_config_get_jpeg_basedir(const _qv_config *config, int streamId);
QV_Status qv_config_set_jpeg_startframe(_qv_config *config, int streamId, int frame);
int qv_config_get_jpeg_startframe(const _qv_config *config, int streamId);
QV_Status qv_config_set_jpeg_endframe(_qv_config *config, int streamId, int frame);
int qv_config_get_jpeg_endframe(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_deviceId(_qv_config *config, int streamId, int deviceId);
int qv_config_get_video_deviceId(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_device_input_number(_qv_config *config, int streamId, int inputNumber);
int qv_config_get_video_device_input_number(const _qv_config *config, int streamId);
QV_Status qv_config_set_video_device_display_flag(_qv_config *config, int streamId, int flag);
int qv_config_get_video_device_display_flag(const _qv_config *config, int streamId);

// Network sources. Video types 9, 10 and 12 set input type 31, 46 sets input type 46;
// any other type is refused with 1.
QV_Status qv_config_set_network_videotype(_qv_config *config, int streamId, int videoType);
int qv_config_get_network_videotype(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_ipaddr(_qv_config *config, int streamId, const char *address);
const char *qv_config_get_network_ipaddr(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_port(_qv_config *config, int streamId, int port);
int qv_config_get_network_port(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_camid(_qv_config *config, int streamId, int cameraId);
int qv_config_get_network_camid(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_scale(_qv_config *config, int streamId, int scale);
int qv_config_get_network_scale(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_username(_qv_config *config, int streamId, const char *userName);
const char *qv_config_get_network_username(const _qv_config *config, int streamId);
QV_Status qv_config_set_network_password(_qv_config *config, int streamId, const char *password);
const char *qv_config_get_network_password(const _qv_config *config, int streamId);
// The seven network fields in one call; an invalid video type stores nothing.
QV_Status qv_config_set_network_settings(_qv_config *config, int streamId, int videoType, const char *ipAddress,
                                         int port, int cameraId, int scale, const char *userName, const char *password);

// ---- devices ----

// The type index is one of the device-type table's (0 to 2).
QV_Status qv_config_add_device(_qv_config *config, int deviceId, int typeIndex, int status, const char *serial,
                               int restart);
// Removes the device's maps from every stream, deletes the streams it feeds, then the device.
QV_Status qv_config_delete_device(_qv_config *config, int deviceId);
int qv_config_get_num_devices_of_type(_qv_config *config, int typeIndex);
// First device of a type that needs a connection with the same host address and port.
QV_ConfigDevice *find_device_by_type_and_host(_qv_config *config, int typeIndex, const QV_ConfigDevice *host);

// Device fields: setters compare, store and mark the device (status 2, restart flag 1); the
// host and flipped setters also mark every stream the device feeds.
QV_Status qv_config_set_device_host_address(_qv_config *config, int deviceId, const char *address);
const char *qv_config_get_device_host_address(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_host_port(_qv_config *config, int deviceId, int port);
int qv_config_get_device_host_port(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_host_username(_qv_config *config, int deviceId, const char *userName);
const char *qv_config_get_device_host_username(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_host_password(_qv_config *config, int deviceId, const char *password);
const char *qv_config_get_device_host_password(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_video_flipped(_qv_config *config, int deviceId, int flipped);
int qv_config_get_device_video_flipped(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_type(_qv_config *config, int deviceId, const char *deviceType);
const char *qv_config_get_device_type(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_name(_qv_config *config, int deviceId, const char *name);
const char *qv_config_get_device_name(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_description(_qv_config *config, int deviceId, const char *description);
const char *qv_config_get_device_description(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_uuid(_qv_config *config, int deviceId, const char *uuid);
const char *qv_config_get_device_uuid(const _qv_config *config, int deviceId);
QV_Status qv_config_set_device_config(_qv_config *config, int deviceId, const char *deviceConfig);
const char *qv_config_get_device_config(const _qv_config *config, int deviceId);
int qv_config_get_device_type_id(const _qv_config *config, int deviceId);

// ---- device maps, keyed by (stream, device id, mapping type, device channel), texts byte for byte ----

QV_Status qv_config_add_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart);
QV_Status qv_config_delete_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                          const char *deviceChannel);
QV_ConfigDeviceMapping *find_stream_device_mapping(const _qv_config *config, int streamId, int deviceId,
                                                   const char *mappingType, const char *deviceChannel);
int qv_config_find_videostream_mapped_deviceID(const _qv_config *config, int streamId, const char *mappingType,
                                               const char *deviceChannel);
QV_Status qv_config_set_device_mapping_config(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                              const char *deviceChannel, const char *text);
const char *qv_config_get_device_mapping_config(const _qv_config *config, int streamId, int deviceId,
                                                const char *mappingType, const char *deviceChannel);

// ---- import from another record (devices first, then streams) ----

QV_Status qv_config_import_device(_qv_config *config, _qv_config *source, int deviceId);
QV_Status qv_config_import_devices(_qv_config *config, _qv_config *source);
QV_Status qv_config_import_videostream(_qv_config *config, _qv_config *source, int streamId);
QV_Status qv_config_import_videostreams(_qv_config *config, _qv_config *source);
