#pragma once
// Analytics channels: adding, deleting and renumbering them, their own settings, the 64
// selected-input slots and the validation of the selected channels.

#include "config/ConfigTypes.h"

// ---- channels ----

QV_Status qv_config_add_channel(_qv_config *config, int streamId, int channelId, int status, const char *serial,
                                int restart);
// Unselects the channel, deletes its mosaic channels, takes it out of its group, then deletes
// it; the stream of its last channel goes with it.
QV_Status qv_config_delete_channel(_qv_config *config, int channelId);
QV_Status qv_config_change_channelID(_qv_config *config, int oldId, int newId);

// An empty name gives the catalogue's default name with the channel id.
QV_Status qv_config_set_camera_name(_qv_config *config, int channelId, const char *name);
const char *qv_config_get_camera_name(const _qv_config *config, int channelId);
// Product 0 takes the record's default product type.
QV_Status qv_config_set_channel_product(_qv_config *config, int channelId, int product);
int qv_config_get_channel_product(const _qv_config *config, int channelId);
QV_Status qv_config_set_original_channelID(_qv_config *config, int channelId, int originalId);
int qv_config_get_original_channelID(const _qv_config *config, int channelId);
QV_Bool qv_config_is_channel_valid(const _qv_config *config, int channelId);
QV_Bool qv_config_is_channel_tamper_valid(const _qv_config *config, int channelId);
QV_Status qv_config_set_channel_tamper_valid(_qv_config *config, int channelId, int flag);

// Picture options of a channel.
QV_Status qv_config_set_jpeg_quality(_qv_config *config, int channelId, int quality);  // 1..100
int qv_config_get_jpeg_quality(const _qv_config *config, int channelId);
QV_Status qv_config_set_image_stream_from_evproc(_qv_config *config, int channelId, int flag);
int qv_config_get_image_stream_from_evproc(const _qv_config *config, int channelId);
QV_Status qv_config_set_jpeg_in_proc_layer(_qv_config *config, int channelId, int flag);
int qv_config_get_jpeg_in_proc_layer(const _qv_config *config, int channelId);
QV_Status qv_config_set_jpeg_all_needed_sizes_on_slave(_qv_config *config, int channelId, int flag);
int qv_config_get_jpeg_all_needed_sizes_on_slave(const _qv_config *config, int channelId);

// ---- selected inputs (slots packed from slot 0; 0 = empty) ----

int qv_config_get_max_selected_inputs(void);
QV_Status qv_config_clear_selected(_qv_config *config);
QV_Status qv_config_set_selected_input(_qv_config *config, int index, int channelId);
int qv_config_get_selected_camera(const _qv_config *config, int index);
QV_Bool qv_config_is_channel_selected(const _qv_config *config, int channelId);
// 24 when the channel is not selected.
QV_Status qv_config_unselect_channel(_qv_config *config, int channelId);
// Slots holding a channel id.
int qv_config_get_num_channels(const _qv_config *config);
int qv_config_map_index_to_channelId(const _qv_config *config, int index);
int qv_config_map_channelId_to_index(const _qv_config *config, int channelId);
QV_Status qv_config_selected_configured(_qv_config *config);
// Without a configured selection, selects every channel of every stream that finds a slot.
QV_Status qv_config_fix_selected(_qv_config *config);

// ---- validation ----

// message receives a catalogue message index and channelId the first incomplete channel
// (either may be null).
QV_ConfigValidityLevel qv_config_validate(_qv_config *config, int *message, int *channelId, QV_Bool log);
int qv_config_get_num_valid_channels(const _qv_config *config);
int qv_config_get_num_selected_channels(const _qv_config *config);
QV_Bool qv_config_validate_scenetype(const _qv_config *config, int channelId, int *reason);
QV_Bool qv_config_validate_scene_objects(const _qv_config *config, int channelId, int *reason);
QV_Bool qv_config_validate_camera_tamper(const _qv_config *config, int channelId);
// Appends the selected channels with zone people-counting events to the list ("1, 4").
QV_Bool qv_config_zone_people_counting_is_obsolete(const _qv_config *config, QV_String *list);
