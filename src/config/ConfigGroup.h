#pragma once
// Camera groups and mosaic channels (calibrated camera pairs) with their calibration point
// pairs, kept consistent with the channels: a channel is in at most one group, and a
// channel that leaves its group loses its mosaic channels.

#include "config/ConfigTypes.h"

// Status of a group name that another group already has.
#define QV_CONFIG_DUPLICATE_GROUP_NAME 34
// Calibration point pairs a mosaic channel needs.
#define QV_CONFIG_MIN_CALIB_POINTS 6

// ---- camera groups ----

QV_Status qv_config_add_group(_qv_config *config, int groupNumber, int status, const char *serial, int restart);
QV_Status qv_config_delete_group(_qv_config *config, int groupNumber);
const char *qv_config_get_group_name(const _qv_config *config, int groupNumber);
QV_Status qv_config_set_group_name(_qv_config *config, int groupNumber, const char *name);
// Another group has the name, ignoring letter case.
QV_Bool qv_config_group_name_exists(const _qv_config *config, int groupNumber, const char *name);
// Rewrites the member list; members that stay keep their mosaic channels.
QV_Status qv_config_set_group_cameras(_qv_config *config, int groupNumber, const int *ids, int count);
QV_Status qv_config_add_group_camera(_qv_config *config, int groupNumber, int channelId);
QV_Status qv_config_delete_camera_from_group(_qv_config *config, int channelId);
int qv_config_get_camera_group(const _qv_config *config, int channelId);
int qv_config_get_group_num_cameras(const _qv_config *config, int groupNumber);
QV_Status qv_config_get_group_cameras(const _qv_config *config, int groupNumber, int *ids, int capacity);
int qv_config_get_group_camera_at(const _qv_config *config, int groupNumber, int index);
QV_Status qv_config_get_group_ids(_qv_config *config, int *numbers, int capacity);

// ---- mosaic channels ----

// Takes the next mosaic id.
QV_Status qv_config_add_mosaic_channel(_qv_config *config, int channel1, int channel2, int status, const char *serial,
                                       int restart);
// Adds under a given id; without a serial (an add from the GUI) both channels must exist.
QV_Status real_add_mosaic_channel(_qv_config *config, int mosaicId, int channel1, int channel2, int status,
                                  const char *serial, int restart);
QV_Status qv_config_delete_mosaic_channel(_qv_config *config, int mosaicId);
// A channel's links to its mosaic channels (at most five).
QV_Status qv_config_channel_add_mosaic(QV_ConfigChannel *channel, int mosaicId);
QV_Status qv_config_channel_delete_mosaic(QV_ConfigChannel *channel, int mosaicId);
int qv_config_find_mosaic_channel_id(const _qv_config *config, int channel1, int channel2, QV_Bool searchAllFlag);
QV_Bool qv_config_find_mosaic_channel_pair(const _qv_config *config, int mosaicId, int *channel1, int *channel2);
QV_Bool qv_config_mosaic_pair_exists(const _qv_config *config, int channel1, int channel2);

// ---- calibration point pairs ----

int qv_config_get_num_calib_points(const _qv_config *config, int mosaicId);
QV_Status qv_config_add_calib_point(_qv_config *config, int mosaicId, const QV_FeaturePoint *p1,
                                    const QV_FeaturePoint *p2);
QV_Status qv_config_delete_all_calib_points(_qv_config *config, int mosaicId);
QV_Status qv_config_delete_at_calib_point(_qv_config *config, int mosaicId, int index);
QV_Status qv_config_get_at_calib_point(const _qv_config *config, int mosaicId, int index, QV_FeaturePoint *p1,
                                       QV_FeaturePoint *p2);
QV_Status qv_config_set_at_calib_point(_qv_config *config, int mosaicId, int index, const QV_FeaturePoint *p1,
                                       const QV_FeaturePoint *p2);
const QV_FeaturePoint *qv_config_get_first_point_list(const _qv_config *config, int mosaicId);
const QV_FeaturePoint *qv_config_get_second_point_list(const _qv_config *config, int mosaicId);
// At least six pairs; reason 37 otherwise.
QV_Bool qv_config_validate_calib_points(const _qv_config *config, int mosaicId, int *reason);
