#pragma once
// The configuration record of one analytics server: its lifecycle, global settings,
// counts, walks and multiview queries. Including it gives the whole record API (the
// records in ConfigTypes.h, change tracking and the entity adds and deletes).

#include "config/ConfigChange.h"
#include "config/ConfigEntities.h"
#include "config/ConfigTypes.h"

// Lifecycle.
QV_Status qv_config_init(_qv_config **out, QV_Bool archival, QV_Bool changesOnly);
void qv_config_finish(_qv_config **config);
QV_Status qv_config_reset(_qv_config *config);

// Global settings.
void qv_config_set_version(_qv_config *config, int version);
int qv_config_get_version(const _qv_config *config);
QV_Status qv_config_set_default_alarm_threshold(_qv_config *config, int threshold);
int qv_config_get_default_alarm_threshold(const _qv_config *config);
QV_Status qv_config_set_people_count_reset_time(_qv_config *config, int hour, int minute);
QV_Status qv_config_set_car_count_reset_time(_qv_config *config, int hour, int minute);
int qv_config_get_people_count_reset_hour(const _qv_config *config);
int qv_config_get_people_count_reset_minute(const _qv_config *config);
int qv_config_get_car_count_reset_hour(const _qv_config *config);
int qv_config_get_car_count_reset_minute(const _qv_config *config);
QV_Status qv_config_set_archive_starttime(_qv_config *config, const QV_Time *time);
const QV_Time *qv_config_get_archive_starttime(const _qv_config *config);
QV_Status qv_config_set_db_label(_qv_config *config, const char *label);
const char *qv_config_get_db_label(const _qv_config *config);
QV_Bool qv_config_is_archival(const _qv_config *config);
void qv_config_set_default_product_type(_qv_config *config, int product);
int qv_config_get_default_product_type(const _qv_config *config);

// Default retention of the event database.
QV_Status qv_config_get_database_defaults(int *numObjects, int *numEvents, int *numDays, int *numHours);

// Counts and lookups.
int qv_config_get_num_videostream(const _qv_config *config);
int qv_config_get_numChannels(const _qv_config *config);
int qv_config_get_num_devices(const _qv_config *config);
int qv_config_get_num_groups(const _qv_config *config);
int qv_config_get_num_mosaic_channels(const _qv_config *config);
QV_Bool qv_config_videostream_exists(const _qv_config *config, int streamId);
QV_Bool videostream_id_exists(const _qv_config *config, int streamId);
QV_Bool qv_config_channel_exists(const _qv_config *config, int channelId);
QV_Bool device_id_exists(const _qv_config *config, int deviceId);
QV_Bool mosaic_id_exists(const _qv_config *config, int mosaicId);
int qv_config_get_max_videostream_id(const _qv_config *config);
int qv_config_get_max_channel_id(const _qv_config *config);
int qv_config_get_max_device_id(const _qv_config *config);
// Reserves a fresh camera group number.
int qv_config_get_next_groupid(_qv_config *config);

// Walks in table order; each holds the table's lock and returns the first non-zero result.
int qv_config_videostream_iterate(_qv_config *config, QV_ConfigVideoStreamCallback callback, void *user);
int qv_config_device_iterate(_qv_config *config, QV_ConfigDeviceCallback callback, void *user);
int qv_config_channel_iterate(_qv_config *config, QV_ConfigChannelCallback callback, void *user);
int qv_config_camera_group_iterate(_qv_config *config, QV_ConfigCameraGroupCallback callback, void *user);
int qv_config_mosaic_channel_iterate(_qv_config *config, QV_ConfigMosaicChannelCallback callback, void *user);

// Multiview permission.
QV_Bool qv_config_channel_allow_multiview(const _qv_config *config, int channelId);
QV_Bool qv_config_group_allow_multiview(const _qv_config *config, int groupNumber);
QV_Bool qv_config_allow_multiview(_qv_config *config);
