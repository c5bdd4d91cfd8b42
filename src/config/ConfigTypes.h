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
// Scene-type bit that permits multiview for a channel (vertical counting).
#define QV_CONFIG_SCENE_MULTIVIEW 0x80
// Mosaic channels one channel can take part in.
#define QV_CONFIG_MAX_CHANNEL_MOSAICS 5

struct QV_ConfigChannel;
struct QV_ConfigDeviceMapping;
struct _qv_Zone;
struct _qv_EventDescriptor;

// An image point in pixels; a calibration point pair is one point in each camera of a mosaic channel.
struct QV_FeaturePoint {
    int x;
    int y;
};

// Object classes of scene objects.
enum QV_ConfigSceneObjectClass : int {
    QV_SCENE_OBJECT_PERSON = 0,
    QV_SCENE_OBJECT_CAR = 1,
    QV_SCENE_OBJECT_DOOR_THRESHOLD = 2,
    QV_SCENE_OBJECT_DOOR_SPAN = 3
};

// An example object or a door line of a channel's scene; a door line runs from (left, top)
// to (right, bottom).
struct QV_ConfigSceneObject {
    int objectClass;  // QV_ConfigSceneObjectClass
    int left;
    int right;
    int top;
    int bottom;
    float doorWidth;   // of a door threshold
    float doorHeight;  // of a door span
};

// Result of validating the configuration.
typedef int QV_ConfigValidityLevel;
enum QV_ConfigValidityLevelValue : int {
    QV_CONFIG_NO_CHANNEL_SELECTED = 0,
    QV_CONFIG_NO_CHANNEL_VALID = 1,
    QV_CONFIG_SOME_CHANNELS_INCOMPLETE = 2,
    QV_CONFIG_ALL_CHANNELS_VALID = 3
};

// One analytics channel (owned by the channel table, or by its stream as a tombstone).
struct QV_ConfigChannel {
    int id;
    int originalId;   // the id the server knows; kept across renumbering in changes-only mode
    int cameraGroup;  // group number, -1 none
    int streamId;     // stream that carries the channel
    QV_String cameraName;
    QV_ConfigChangeInfo changeInfo;
    int valid;  // results of the last validation
    int tamperValid;
    int productType;               // QV_ProductType code
    int sceneType;                 // bit set; 0x80 permits multiview
    _qv_EventDescriptor **events;  // owned; null until the channel has events
    int numEvents;
    _qv_Zone **zones;  // owned; null while the channel has no zones
    int numZones;
    QV_ConfigSceneObject *sceneObjects;  // owned array
    int numSceneObjects;
    int jpegQuality;  // 1..100
    int imageStreamFromEvProc;
    int jpegInProcLayer;
    int jpegAllNeededSizesOnSlave;
    int mosaicCount;
    int *mosaicIds;                 // QV_CONFIG_MAX_CHANNEL_MOSAICS entries from the first link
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
    QV_String name;
    int channelCount;                               // ids in use in the channel list
    int channelIds[QV_CONFIG_MAX_STREAM_CHANNELS];  // -1 = free slot
    QV_ConfigChangeInfo changeInfo;
    QV_ConfigChannel *deletedChannels;  // channel tombstones, newest first
    QV_ConfigDeviceMapping *firstDeviceMap;
    QV_ConfigDeviceMapping *lastDeviceMap;
    QV_ConfigDeviceMapping *deletedDeviceMaps;  // map tombstones, newest first
    int inputType;                              // QV_VideoInputType
    int videoFormat;
    int scale;       // picture scale of analogue and device inputs
    int boardIndex;  // frame-grabber board of an analogue input
    int inputNumber;
    int deviceId;  // device that feeds the stream, -1 none
    int deviceInputNumber;
    int displayFlag;
    QV_String videoFileName;
    int startFrame;
    int endFrame;  // -1 = to the end
    QV_String jpegBaseDir;
    int colorChannels;
    int hwValid;
    int toSave;    // the stream is saved and sent
    int deleting;  // set while the stream is being deleted
    // Network sources; user name and password are plain text in memory.
    int networkVideoType;  // 9, 10, 12 (input type 31) or 46 (input type 46)
    QV_String networkIpAddress;
    QV_String networkUserName;
    QV_String networkPassword;
    int networkCameraId;
    int networkScale;
    int networkPort;
    VideoStreamItem *nextDeleted;
};

// One device feeding streams (owned by the device table or its tombstone list).
struct QV_ConfigDevice {
    QV_ConfigChangeInfo changeInfo;
    int id;
    int typeIndex;  // index into the device-type table
    QV_String uuid;
    QV_String typeName;  // from the device-type table at add
    QV_String name;
    QV_String description;
    QV_String hostAddress;
    int hostPort;  // -1 at add
    QV_String hostUserName;
    QV_String hostPassword;  // plain text in memory
    int videoFlipped;
    QV_String deviceConfig;  // free-form DeviceConfig text
    QV_ConfigDevice *nextDeleted;
};

// One camera group (owned by the camera group table or its tombstone list).
struct QV_ConfigCameraGroup {
    int number;
    QV_String name;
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
    int numPoints;                  // calibration point pairs
    QV_FeaturePoint *firstPoints;   // in camera 1
    QV_FeaturePoint *secondPoints;  // the matching points in camera 2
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
