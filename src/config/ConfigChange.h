#pragma once
// Change tracking over the configuration's entities: change records from documents,
// reading and marking them, texts of the change states, change queries and the walks
// of the writers. The change record itself is in ConfigChangeInfo.h.

#include "config/ConfigChangeInfo.h"
#include "config/ConfigTypes.h"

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
