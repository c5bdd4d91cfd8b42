#pragma once
// Records of the configuration: the change record, the entities, the configuration
// record itself and the walk callbacks. Types only; the functions are in Config.h,
// ConfigChangeInfo.h, ConfigChange.h and ConfigEntities.h.

#include "runtime/QVHashTable.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"
#include "runtime/QVtime.h"

// ---- change record ----

// What happened to an entity since the last load.
typedef int QV_ConfigChangeStatus;
enum QV_ConfigChangeStatusValue : int {
    QV_CONFIG_UNCHANGED = 0,
    QV_CONFIG_ADDED = 1,
    QV_CONFIG_CHANGED = 2,
    QV_CONFIG_DELETED = 3,
    QV_CONFIG_UNCHANGED_ALT = 4  // met in documents, named like 0
};

// Restart the server needs for a change; kind 1 takes precedence over kind 2.
typedef int QV_ConfigChangeRestartNeeded;
enum QV_ConfigChangeRestartValue : int {
    QV_CONFIG_RESTART_NONE = 0,
    QV_CONFIG_RESTART_KIND_1 = 1,
    QV_CONFIG_RESTART_KIND_2 = 2
};

// Embedded in place in the configuration record and in every entity.
struct QV_ConfigChangeInfo {
    int status;         // QV_ConfigChangeStatus
    int restartNeeded;  // QV_ConfigChangeRestartNeeded
    QV_String serial;   // identifies the change, by default its UTC time
};

// ---- entities ----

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

// ---- the configuration record ----

// Selected-input slots of a record.
#define QV_CONFIG_MAX_SELECTED_INPUTS 64
// Buckets of each entity table.
#define QV_CONFIG_TABLE_BUCKETS 193
// Highest mosaic id of an empty record; new mosaic ids start one above it.
#define QV_CONFIG_MOSAIC_ID_BASE 100001
// Format version written by default (5.24 as major*256+minor).
#define QV_CONFIG_DEFAULT_VERSION 1304

// Plain data only (pointers, ints, strings, times): allocated zero-filled.
struct _qv_config {
    int targetVersion;  // major*256+minor, 0 = not set
    unsigned int instance;
    QV_ConfigChangeInfo changeInfo;  // the record's own settings
    int defaultProductType;
    QV_Bool changesOnly;  // deletions leave tombstones, writers emit changes only
    int highestStreamId;
    int highestChannelId;
    int highestGroupNumber;
    int highestMosaicId;
    int highestDeviceId;
    QV_HashTable *deviceTable;
    QV_ConfigDevice *deletedDevices;  // tombstones, newest first
    QV_ConfigCameraGroup *deletedGroups;
    QV_ConfigMosaicChannel *deletedMosaics;
    QV_HashTable *streamTable;
    VideoStreamItem *deletedStreams;
    QV_HashTable *channelTable;
    QV_HashTable *groupTable;
    QV_HashTable *mosaicTable;
    QV_Time archiveStart;
    QV_Bool archival;
    QV_String dbLabel;
    int defaultAlarmThreshold;
    int selectedInputs[QV_CONFIG_MAX_SELECTED_INPUTS];  // channel ids, 0 = empty
    QV_Bool selectionConfigured;
    int peopleCountResetHour;
    int peopleCountResetMinute;
    int carCountResetHour;
    int carCountResetMinute;
    int numValidChannels;     // -1 before the first validation
    int numSelectedChannels;  // -1 before the first validation
    QV_Bool zonePeopleCountingObsolete;
};

// ---- walk callbacks; a non-zero result stops the walk and becomes its result ----

typedef int (*QV_ConfigVideoStreamCallback)(_qv_config *config, int streamId, VideoStreamItem *stream, int status,
                                            const char *serial, int restart, void *user);
typedef int (*QV_ConfigDeviceCallback)(_qv_config *config, int deviceId, int typeIndex, QV_ConfigDevice *device,
                                       int status, const char *serial, int restart, void *user);
typedef int (*QV_ConfigChannelCallback)(_qv_config *config, int channelId, int streamId, void *user);
typedef int (*QV_ConfigCameraGroupCallback)(_qv_config *config, int groupNumber, QV_ConfigCameraGroup *group,
                                            int status, const char *serial, int restart, void *user);
typedef int (*QV_ConfigMosaicChannelCallback)(_qv_config *config, int mosaicId, int channel1, int channel2, int status,
                                              const char *serial, int restart, void *user);
// Channels and device maps of one stream.
typedef int (*QV_ConfigStreamChannelCallback)(_qv_config *config, int channelId, int status, const char *serial,
                                              int restart, void *user);
typedef int (*QV_ConfigDeviceMapCallback)(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                          const char *deviceChannel, int status, const char *serial, int restart,
                                          void *user);
