#pragma once
// Entity records of the configuration, their constructors, free callbacks, lookups,
// and the adds and deletes that keep tombstones in changes-only mode.

#include "config/ConfigChange.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

struct _qv_config;

// Channels one video stream can carry.
#define QV_CONFIG_MAX_STREAM_CHANNELS 16
// Scene-type bit that permits multiview for a channel.
#define QV_CONFIG_SCENE_MULTIVIEW 0x80

struct QV_ConfigChannel;
struct QV_ConfigDeviceMapping;

// One analytics channel (owned by the channel table, or by its stream as a tombstone).
struct QV_ConfigChannel {
    int id;
    int streamId;  // stream that carries the channel
    QV_ConfigChangeInfo changeInfo;
    int sceneType;                  // bit set; 0x80 permits multiview
    QV_ConfigChannel *nextDeleted;  // link on the stream's deleted-channel list
};

// Mapping of a stream to one device channel (owned by its stream).
struct QV_ConfigDeviceMapping {
    QV_ConfigChangeInfo changeInfo;
    int deviceId;
    QV_String mappingType;
    QV_String deviceChannel;
    QV_String deviceConfig;  // free-form DeviceConfig text
    QV_ConfigDeviceMapping *prev;
    QV_ConfigDeviceMapping *next;  // also the link on the deleted-map list
};

// One video stream (owned by the stream table, or by the stream tombstone list).
struct VideoStreamItem {
    int id;
    int channelCount;                               // ids in use in the channel list
    int channelIds[QV_CONFIG_MAX_STREAM_CHANNELS];  // -1 = free slot
    QV_ConfigChangeInfo changeInfo;
    QV_ConfigChannel *deletedChannels;  // channel tombstones, newest first
    QV_ConfigDeviceMapping *firstDeviceMap;
    QV_ConfigDeviceMapping *lastDeviceMap;
    QV_ConfigDeviceMapping *deletedDeviceMaps;  // map tombstones, newest first
    int inputType;
    int deviceId;  // device that feeds the stream, -1 none
    int deleting;  // set while the stream is being deleted
    VideoStreamItem *nextDeleted;
};

// One device feeding streams (owned by the device table or its tombstone list).
struct QV_ConfigDevice {
    QV_ConfigChangeInfo changeInfo;
    int id;
    int typeIndex;  // index into the device-type table
    QV_ConfigDevice *nextDeleted;
};

// One camera group (owned by the camera group table or its tombstone list).
struct QV_ConfigCameraGroup {
    int number;
    int channelCount;
    int *channelIds;  // heap array of channelCount ids, null when empty
    QV_ConfigChangeInfo changeInfo;
    QV_ConfigCameraGroup *nextDeleted;
};

// A calibrated camera pair (owned by the mosaic table or its tombstone list).
struct QV_ConfigMosaicChannel {
    int id;
    int channel1;
    int channel2;
    QV_ConfigChangeInfo changeInfo;
    QV_ConfigMosaicChannel *nextDeleted;
};

// Constructors: a zeroed record with the defaults of an add and its change record set.
QV_Status qv_config_new_videostream(VideoStreamItem **out, int streamId, int inputType, int status, const char *serial,
                                    int restart);
QV_Status qv_config_new_channel(QV_ConfigChannel **out, int channelId, int streamId, int status, const char *serial,
                                int restart);
QV_Status qv_config_new_device(QV_ConfigDevice **out, int deviceId, int typeIndex, int status, const char *serial,
                               int restart);
QV_Status qv_config_new_device_mapping(QV_ConfigDeviceMapping **out, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart);
QV_Status qv_config_new_camera_group(QV_ConfigCameraGroup **out, int groupNumber, int status, const char *serial,
                                     int restart);
QV_Status qv_config_new_mosaic_channel(QV_ConfigMosaicChannel **out, int mosaicId, int channel1, int channel2,
                                       int status, const char *serial, int restart);

// Free callbacks of the record's tables (value, the owning record or null); also used for
// the tombstone lists. A stream takes its device maps and its tombstones with it.
void qv_config_free_videostream(void *stream, void *config);
void qv_config_free_channel(void *channel, void *config);
void qv_config_free_device(void *device, void *config);
void qv_config_free_device_mapping(void *mapping, void *config);
void qv_config_free_camera_group(void *group, void *config);
void qv_config_free_mosaic_channel(void *mosaic, void *config);

// Lookups by id (no lock, no message); null when absent.
VideoStreamItem *qv_config_lookup_videostream(const _qv_config *config, int streamId);
QV_ConfigChannel *qv_config_lookup_channel(const _qv_config *config, int channelId);
QV_ConfigDevice *qv_config_lookup_device(const _qv_config *config, int deviceId);
QV_ConfigCameraGroup *qv_config_lookup_camera_group(const _qv_config *config, int groupNumber);
QV_ConfigMosaicChannel *qv_config_lookup_mosaic_channel(const _qv_config *config, int mosaicId);

// Streams.
QV_Status qv_config_add_videostream(_qv_config *config, int inputType, int streamId, int status, const char *serial,
                                    int restart);
QV_Status qv_config_delete_videostream(_qv_config *config, int streamId);
int find_videostream_by_device(const _qv_config *config, int deviceId);

// Channels.
QV_Status qv_config_add_channel(_qv_config *config, int streamId, int channelId, int status, const char *serial,
                                int restart);
QV_Status qv_config_delete_channel(_qv_config *config, int channelId);

// Devices.
QV_Status qv_config_add_device(_qv_config *config, int deviceId, int typeIndex, int status, const char *serial,
                               int restart);
QV_Status qv_config_delete_device(_qv_config *config, int deviceId);

// Device maps, keyed by (stream, device id, mapping type, device channel), texts compared byte for byte.
QV_Status qv_config_add_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart);
QV_Status qv_config_delete_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                          const char *deviceChannel);
QV_ConfigDeviceMapping *find_stream_device_mapping(const _qv_config *config, int streamId, int deviceId,
                                                   const char *mappingType, const char *deviceChannel);

// Camera groups.
QV_Status qv_config_add_group(_qv_config *config, int groupNumber, int status, const char *serial, int restart);
QV_Status qv_config_delete_group(_qv_config *config, int groupNumber);

// Mosaic channels; qv_config_add_mosaic_channel takes the next mosaic id.
QV_Status qv_config_add_mosaic_channel(_qv_config *config, int channel1, int channel2, int status, const char *serial,
                                       int restart);
QV_Status real_add_mosaic_channel(_qv_config *config, int mosaicId, int channel1, int channel2, int status,
                                  const char *serial, int restart);
QV_Status qv_config_delete_mosaic_channel(_qv_config *config, int mosaicId);
