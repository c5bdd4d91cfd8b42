#pragma once
// What a channel holds: its scene type, zones, event descriptors and scene objects, the
// queries about its events, the default events of its product and the rescaling of its
// zones and scene objects. Pointers handed out belong to the channel.

#include "config/ConfigTypes.h"

// Scene-type bits that may be set.
#define QV_CONFIG_SCENE_ALLOWED_BITS 0x3E3
#define QV_CONFIG_SCENE_PEOPLE 0x01
#define QV_CONFIG_SCENE_CARS 0x02
#define QV_CONFIG_SCENE_HIGH_SENSITIVITY 0x40
#define QV_CONFIG_SCENE_DOOR_COUNTING 0x80

// ---- scene type ----

QV_Status qv_config_set_scenetype(_qv_config *config, int channelId, int sceneType);
int qv_config_get_scenetype(const _qv_config *config, int channelId);

// ---- zones; a zone pointer stays valid until the channel's zones next change ----

int qv_config_get_num_zones(const _qv_config *config, int channelId);
_qv_Zone *qv_config_get_at_zone(const _qv_config *config, int channelId, int index);
_qv_Zone *qv_config_get_zone(const _qv_config *config, int channelId, int zoneId);
// Appends a deep copy; the caller keeps its zone.
QV_Status qv_config_add_zone(_qv_config *config, int channelId, const _qv_Zone *zone);
QV_Status qv_config_delete_zone(_qv_config *config, int channelId, int zoneId);
QV_Status qv_config_delete_all_zones(_qv_config *config, int channelId);
QV_Status qv_config_scale_zones(_qv_config *config, int channelId, float factor);
// Distinct site-map names (ignoring letter case) of the zones of every channel.
QV_Status qv_config_get_zone_map_names(_qv_config *config, int *count, char ***names);
void qv_config_free_zone_map_names(char **names, int count);

// ---- event descriptors ----

int qv_config_get_num_events(const _qv_config *config, int channelId);
_qv_EventDescriptor *qv_config_get_at_event_descriptor(const _qv_config *config, int channelId, int index);
// Resizes the list; new entries are placeholders of type 0.
QV_Status qv_config_set_num_events(_qv_config *config, int channelId, int count);
QV_Status qv_config_set_at_event_descriptor(_qv_config *config, int channelId, int index,
                                            const _qv_EventDescriptor *descriptor);
QV_Status qv_config_add_event_descriptor(_qv_config *config, int channelId, const _qv_EventDescriptor *descriptor);
QV_Status qv_config_edit_event_descriptor(_qv_config *config, int channelId, const _qv_EventDescriptor *descriptor,
                                          int eventId);
QV_Status qv_config_delete_event_descriptor(_qv_config *config, int channelId, int eventId);
QV_Status qv_config_delete_at_event_descriptor(_qv_config *config, int channelId, int index);
// Replaces the events by the auto-added types of the channel's product.
QV_Status qv_config_set_default_events(_qv_config *config, int channelId);
// Drops every event that names a zone its channel no longer has.
QV_Status qv_config_remove_invalid_events(_qv_config *config);

// Event queries over the events valid for the channel's product.
QV_Bool qv_config_exists_people_counting_events(const _qv_config *config, int channelId);
QV_Bool qv_config_exists_zone_people_counting_events(const _qv_config *config, int channelId);
QV_Bool qv_config_exists_car_counting_events(const _qv_config *config, int channelId);
QV_Bool qv_config_exists_traffic_counting_events(const _qv_config *config, int channelId, int *count, int *nextZoneId);
// Indexes of the first such event, -1 when none.
int qv_config_exists_camera_tampered_events(const _qv_config *config, int channelId, QV_Bool anyProductFlag);
int qv_config_exists_video_lost_event(const _qv_config *config, int channelId);

// ---- scene objects ----

int qv_config_get_num_scene_objects(const _qv_config *config, int channelId);
QV_ConfigSceneObject *qv_config_get_at_scene_object(const _qv_config *config, int channelId, int index);
QV_Status qv_config_set_at_scene_object(_qv_config *config, int channelId, int index,
                                        const QV_ConfigSceneObject *object);
QV_Status qv_config_add_scene_object(_qv_config *config, int channelId, const QV_ConfigSceneObject *object);
QV_Status qv_config_delete_at_scene_object(_qv_config *config, int channelId, int index);
QV_Status qv_config_delete_all_scene_objects(_qv_config *config, int channelId);
QV_Status qv_config_scale_scene_objects(_qv_config *config, int channelId, float factor);
// The first door threshold (span) of the channel, and the channel through the out-pointer.
QV_ConfigSceneObject *qv_config_get_door_threshold_object(const _qv_config *config, int channelId,
                                                          QV_ConfigChannel **channel);
QV_ConfigSceneObject *qv_config_get_door_span_object(const _qv_config *config, int channelId,
                                                     QV_ConfigChannel **channel);
float qv_config_get_door_threshold_width(const _qv_config *config, int channelId);
float qv_config_get_door_span_height(const _qv_config *config, int channelId);
QV_Status qv_config_set_door_threshold_width(_qv_config *config, int channelId, float width);
QV_Status qv_config_set_door_span_height(_qv_config *config, int channelId, float height);
