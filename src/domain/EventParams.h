#pragma once
// Parameters and object types of the event types, and the predicates that recognise
// kinds of event. Every accessor takes the event registry's lock; the by-type forms treat
// an unknown or hidden type like a bad index.

#include <cstddef>

#include "runtime/QVTypes.h"

// The first parameter of the speed events is stored in 1/625 mph.
#define QV_EVENT_SPEED_FACTOR 625

// Parameters (indexes from 0).
int qv_event_get_num_params_at(int index);
int qv_event_get_num_params(int type);
const char *qv_event_get_param_description_at(int index, int paramIdx, int utf8);
const char *qv_event_get_param_description_ext(int paramIdx, int type, QV_LangId language, int utf8);
const char *qv_event_get_param_description(int paramIdx, int type, int utf8);
// Catalogue code of the built-in description of a parameter of a type, or null.
const char *qv_event_get_param_description_gcode(int paramIdx, int type);
int qv_event_get_param_def_value_at(int index, int paramIdx);
int qv_event_get_param_def_value(int type, int paramIdx);
// A valid row with a parameter index outside its count gives 2147483647 and -1, so that no
// value lies in range.
int qv_event_get_param_min_value_at(int index, int paramIdx);
int qv_event_get_param_min_value(int type, int paramIdx);
int qv_event_get_param_max_value_at(int index, int paramIdx);
int qv_event_get_param_max_value(int type, int paramIdx);

// Object types.
int qv_event_get_num_objecttypes_at(int index);
int qv_event_get_num_objecttypes(int type);
const char *qv_event_get_objecttype_description_at(int index, int objIdx);  // UTF-8, current language
const char *qv_event_get_objecttype_description(int type, int objIdx);
int qv_event_get_objecttype_at(int index, int objIdx);  // 3 when there is none
int qv_event_get_objecttype(int type, int objIdx);
int qv_event_get_objecttype_def_value_at(int index, int objIdx);
int qv_event_get_objecttype_def_value(int type, int objIdx);

// Event kinds; false for a type that is not valid, except the plain ones marked below.
bool qv_event_is_counted_entering(int type);
bool qv_event_is_person_counted_exiting(int type);
bool qv_event_is_counting(int type);
bool qv_event_is_people_counting(int type);
bool qv_event_is_car_counting(int type);
bool qv_event_is_left_unattended(int type);
bool qv_event_is_object_entered(int type);
bool qv_event_is_object_exited(int type);
bool qv_event_is_hidden_code(int type);     // plain
bool qv_event_is_sys_enter_exit(int type);  // plain
bool qv_event_is_person_counted_entering_zone(int type);
bool qv_event_is_person_counted_exiting_zone(int type);
bool qv_event_is_car_entered_lot(int type);
bool qv_event_is_car_exited_lot(int type);
bool qv_event_is_car_counted_in_lane(int type);
bool qv_event_is_car_counted(int type);
bool qv_event_is_camera_tamper_kind(int type);
bool qv_event_is_camera_tampered(int type);
bool qv_event_is_tamper_measure_event(int type);
bool qv_event_is_camera_health(int type);
bool qv_event_has_speed_param(int type);
bool qv_event_is_people_interaction(int type);
bool qv_event_is_video_lost(int type);
bool qv_event_is_zone_or_line_intrusion(int type);
bool qv_event_is_loitering(int type);
bool qv_event_uses_inside_outside_zones(int type);  // plain
bool qv_event_is_zone_people_counting(int type);    // plain
bool qv_event_supports_high_sensitivity(int type);
bool qv_event_predicate_false(int type);

int qv_event_get_camera_tampered_type(void);
// Event of a tamper measure: 0 blur, 1 blinding, 2 scene change; 0 otherwise.
int qv_event_type_from_tamper_measure(int measure);

// Minimum size below maximum size for the left-unattended event: 1 when the parameters are
// acceptable, else 0 with the reason in buffer.
int qv_event_check_param_order(int type, const int *params, char *buffer, size_t size);
// The same test; unacceptable parameters are logged and set back to the defaults (then 0).
int qv_event_fix_param_order(int channel, int type, int *params);
