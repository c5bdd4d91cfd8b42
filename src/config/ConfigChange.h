#pragma once
// Change records of the configuration and its entities: marking, tombstones,
// texts of the change states, change queries and the walks of the writers.

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

struct _qv_config;
struct VideoStreamItem;
struct QV_ConfigDevice;
struct QV_ConfigCameraGroup;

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

// Size of the buffer a time serial is formatted into.
#define QV_CONFIG_SERIAL_BUFFER_SIZE 128

// Change record functions; a null serial takes the current UTC time (ISO form).
QV_Status changeinfo_init(QV_ConfigChangeInfo *info, int status, const char *serial, int restart);
QV_Status changeinfo_set(QV_ConfigChangeInfo *info, int status, const char *serial, int restart);
QV_Status changeinfo_set_serial(QV_ConfigChangeInfo *info, const char *serial);
void changeinfo_mark_restart(QV_ConfigChangeInfo *info, int kind);
void changeinfo_finish(QV_ConfigChangeInfo *info);

// Marking after a stored change. An added record (status 1) is never re-marked.
// The record's own settings: status 2, restart flag untouched.
void changeinfo_mark_changed(QV_ConfigChangeInfo *info);
// Entities: status 2 and changeinfo_mark_restart with the kind (1 for streams, devices,
// device maps, groups and mosaic channels; 2 for channels).
void changeinfo_mark_modified(QV_ConfigChangeInfo *info, int kind);
// State of an entity moved to a tombstone list: status 3, restart flag 1.
void changeinfo_mark_deleted(QV_ConfigChangeInfo *info);

// Walk callbacks; a non-zero result stops the walk and becomes its result.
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

// Change records from a document (the readers): overwrite status, serial and restart flag.
QV_Status qv_config_set_channel_changeinfo(_qv_config *config, int channelId, int status, const char *serial,
                                           int restart);
QV_Status qv_config_set_videostream_changeinfo(_qv_config *config, int streamId, int status, const char *serial,
                                               int restart);
QV_Status qv_config_set_camera_group_changeinfo(_qv_config *config, int groupNumber, int status, const char *serial,
                                                int restart);
QV_Status qv_config_set_device_changeinfo(_qv_config *config, int deviceId, int status, const char *serial,
                                          int restart);
QV_Status qv_config_set_device_mapping_changeinfo(_qv_config *config, int streamId, int deviceId,
                                                  const char *mappingType, const char *deviceChannel, int status,
                                                  const char *serial, int restart);
QV_Status qv_config_set_mosaic_channel_changeinfo(_qv_config *config, int mosaicId, int status, const char *serial,
                                                  int restart);

// The record's own change serial; setting it marks the record changed without restart.
QV_Status qv_config_set_change_serial(_qv_config *config, const char *serial);
const char *qv_config_get_change_serial(const _qv_config *config);

// Reading change records of entities.
int qv_config_get_videostream_change_status(const _qv_config *config, int streamId);
const char *qv_config_get_videostream_change_serial(const _qv_config *config, int streamId);
QV_Status qv_config_set_videostream_change_serial(_qv_config *config, int streamId, const char *serial);
int qv_config_get_videostream_change_restartNeeded(const _qv_config *config, int streamId);
int qv_config_get_channel_change_status(const _qv_config *config, int channelId);
const char *qv_config_get_channel_change_serial(const _qv_config *config, int channelId);
int qv_config_get_channel_change_restartNeeded(const _qv_config *config, int channelId);
int qv_config_get_mosaic_channel_change_status(const _qv_config *config, int mosaicId);
const char *qv_config_get_mosaic_channel_change_serial(const _qv_config *config, int mosaicId);

// Explicit marks with a chosen restart kind.
QV_Status qv_config_set_chan_modified(_qv_config *config, int channelId, int kind);
QV_Status qv_config_set_videostream_modified(_qv_config *config, int streamId, int kind);

// Texts of change states ("ADD", "CHANGE", "DELETE", "UNCHANGED") and of merge conflicts.
int change_status_from_action(const char *text);
const char *change_status_name(int status);
const char *conflict_reason_name(int reason);

// Queries. qv_config_is_changed also counts pending deletions.
QV_Bool qv_config_is_changed(const _qv_config *config);
QV_Bool changes_only_and_changed(const _qv_config *config);
QV_Bool videostream_channels_changed(const _qv_config *config, int streamId);
QV_Bool videostream_devicemaps_changed(const _qv_config *config, int streamId);
QV_Bool videostream_has_device_maps(const _qv_config *config, int streamId);

// Marks every live entity and the record unchanged; tombstones stay.
QV_Status qv_config_clear_change_flags(_qv_config *config);

// Writer walks: tombstones first (status 3), then the live entities (only changed ones in
// changes-only mode). The stream may be a live stream or a tombstone.
int qv_config_videostream_iterate_changed(_qv_config *config, QV_ConfigVideoStreamCallback callback, void *context);
int qv_config_videostream_iterate_changed_channels(_qv_config *config, VideoStreamItem *stream,
                                                   QV_ConfigStreamChannelCallback callback, void *context);
int qv_config_videostream_iterate_changed_devicemaps(_qv_config *config, VideoStreamItem *stream,
                                                     QV_ConfigDeviceMapCallback callback, void *context);
int qv_config_device_iterate_changed(_qv_config *config, QV_ConfigDeviceCallback callback, void *context);
int qv_config_camera_group_iterate_changed(_qv_config *config, QV_ConfigCameraGroupCallback callback, void *context);
int qv_config_mosaic_channel_iterate_changed(_qv_config *config, QV_ConfigMosaicChannelCallback callback,
                                             void *context);
