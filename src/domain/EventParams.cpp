// Parameters and object types of the event registry's rows, and the event kinds.
#include "domain/EventParams.h"

#include <algorithm>
#include <climits>
#include <initializer_list>

#include "domain/DomainInternal.h"
#include "domain/EventBase.h"
#include "domain/ObjectClass.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"

namespace {

// The order functions at the end of the file apply to this type alone: they want parameter 1
// strictly below parameter 2 and pass other types through untouched.
constexpr int kLeftUnattended = 0x88;
constexpr int kCameraTampered = 0xcc;

// Reads a row under the registry lock; the fallback for a bad index or an unknown type.
template <typename Result, typename Read>
Result read_row(int indexOrType, bool byType, Result fallback, Read read) {
    // Starts as the fallback and is overwritten only when the visit runs the lambda, so a lookup
    // that finds no row needs no test of its own here.
    Result result = fallback;
    qv_event_visit_row(indexOrType, byType, [&](const QV_EventRowRef &row) { result = read(row); });
    return result;
}

// May return null after logging, so each caller has to test the result before using it. The name
// passed in serves only the log line; the by-type getters share it with the by-index ones, so a
// log naming an "_at" function can come from either.
const QV_EventParamDef *params_of(const QV_EventRowRef &row, const char *function) {
    if (row.params == nullptr) QV_ERROR_AT("%s: pa_event_params not initialized!", function);
    return row.params;
}

const QV_EventObjectDef *objects_of(const QV_EventRowRef &row, const char *function) {
    if (row.objects == nullptr) QV_ERROR_AT("%s: pa_event_objects not initialized!", function);
    return row.objects;
}

int num_params(int indexOrType, bool byType) {
    return read_row(indexOrType, byType, 0, [](const QV_EventRowRef &row) {
        const QV_EventParamDef *def = params_of(row, "qv_event_get_num_params_at");
        return def != nullptr ? def->count : 0;
    });
}

// One value of a parameter: badEvent for a bad row, badParam for a bad parameter index.
int param_value(int indexOrType, bool byType, int paramIdx, const char *function, int badEvent, int badParam,
                int *QV_EventParamDef::*values) {
    // The member pointer picks which array of the definition to read, so defaults, minimums and
    // maximums share one set of checks. A row without a parameter table counts as a bad event, not
    // as a bad parameter: with badEvent 0 and badParam -1, an unknown type or a missing table
    // gives 0, while paramIdx 3 in a row of 3 parameters gives -1.
    return read_row(indexOrType, byType, badEvent, [&](const QV_EventRowRef &row) {
        const QV_EventParamDef *def = params_of(row, function);
        if (def == nullptr) return badEvent;
        if (paramIdx < 0 || paramIdx >= def->count) {
            QV_ERROR_AT("%s: invalid paramIdx", function);
            return badParam;
        }
        // The parentheses are required: indexing binds tighter than ->*, so without them the index
        // would be applied to the member pointer itself.
        return (def->*values)[paramIdx];
    });
}

// The server's description, else the built-in one from the catalogue.
const char *description_of(const QV_EventRowRef &row, const QV_EventParamDef &def, int paramIdx, QV_LangId language,
                           int utf8) {
    // Only the upper bound is tested, and without a log line. Callers must have rejected a
    // negative paramIdx already, as both do.
    if (paramIdx >= def.count) return "";
    // Once a row has text columns, a missing entry yields an empty string and does not fall back
    // to the catalogue. The language is ignored on this path, since the columns hold one text per
    // parameter; utf8 only chooses between the two encodings.
    if (row.textColumns && def.descriptions != nullptr) {
        const char *text = utf8                              ? def.descriptions[paramIdx]
                           : def.ansiDescriptions != nullptr ? def.ansiDescriptions[paramIdx]
                                                             : nullptr;
        return text != nullptr ? text : "";
    }
    if (def.descriptionIndexes != nullptr)
        return qv_get_gui_message_lang(def.descriptionIndexes[paramIdx], language, utf8);
    return "";
}

int num_objects(int indexOrType, bool byType) {
    return read_row(indexOrType, byType, 0, [](const QV_EventRowRef &row) {
        const QV_EventObjectDef *def = objects_of(row, "qv_event_get_num_objecttypes_at");
        return def != nullptr ? def->count : 0;
    });
}

// One value of an object-type entry; fallback for a bad row or entry.
int object_value(int indexOrType, bool byType, int objIdx, const char *function, int fallback,
                 int *QV_EventObjectDef::*values) {
    // Unlike param_value, a bad row, a missing table and a bad entry all give the same fallback,
    // so a caller can tell them apart only by the log.
    return read_row(indexOrType, byType, fallback, [&](const QV_EventRowRef &row) {
        const QV_EventObjectDef *def = objects_of(row, function);
        if (def == nullptr) return fallback;
        if (objIdx < 0 || objIdx >= def->count) {
            QV_ERROR_AT("%s: invalid objidx", function);
            return fallback;
        }
        return (def->*values)[objIdx];
    });
}

const char *object_description(int indexOrType, bool byType, int objIdx) {
    return read_row<const char *>(indexOrType, byType, "", [&](const QV_EventRowRef &row) -> const char * {
        const QV_EventObjectDef *def = objects_of(row, "qv_event_get_objecttype_description_at");
        if (def == nullptr) return "";
        if (objIdx < 0 || objIdx >= def->count) {
            QV_ERROR_AT("qv_event_get_objecttype_description_at: invalid objidx");
            return "";
        }
        // The entry stores an object class, not a text, so the description comes from the class
        // and not from the event row.
        return qv_object_class_get_description(def->objectClasses[objIdx], 1);
    });
}

// A plain list test that does not ask the registry, so it can be true for a type the registry does
// not hold.
bool one_of(int type, std::initializer_list<int> types) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// A kind of a valid type.
bool valid_one_of(int type, std::initializer_list<int> types) {
    // The list is tested first, so the registry is asked only about types that are in it.
    // Predicates built on this turn false when a listed type is not valid in the registry.
    return one_of(type, types) && qv_event_is_valid_type(type);
}

}  // namespace

// ---- Parameters ----

int qv_event_get_num_params_at(int index) {
    return num_params(index, false);
}

int qv_event_get_num_params(int type) {
    return num_params(type, true);
}

// An index at or past the count is logged here, whereas the by-type lookup below returns an empty
// string for it silently.
const char *qv_event_get_param_description_at(int index, int paramIdx, int utf8) {
    return read_row<const char *>(index, false, "", [&](const QV_EventRowRef &row) -> const char * {
        const QV_EventParamDef *def = params_of(row, "qv_event_get_param_description_at");
        if (def == nullptr) return "";
        if (paramIdx < 0 || paramIdx >= def->count) {
            QV_ERROR_AT("qv_event_get_param_description_at: invalid paramIdx");
            return "";
        }
        return description_of(row, *def, paramIdx, qv_gui_get_lang(), utf8);
    });
}

const char *qv_event_get_param_description_ext(int paramIdx, int type, QV_LangId language, int utf8) {
    // Has to come before the lookup because description_of does not guard against negative
    // indexes.
    if (paramIdx < 0) {
        QV_ERROR_AT("qv_event_get_param_description_ext: invalid paramIdx");
        return "";
    }
    const char *text = nullptr;
    // The result separates an unknown type, which is logged as an error, from a known type that
    // merely has no text. Both end in an empty string for the caller. The lambda sets text on each
    // of its paths.
    const bool known = qv_event_visit_row(type, true, [&](const QV_EventRowRef &row) {
        const QV_EventParamDef *def = params_of(row, "qv_event_get_param_description_ext");
        text = def != nullptr ? description_of(row, *def, paramIdx, language, utf8) : "";
    });
    if (!known) {
        QV_ERROR_AT("qv_event_get_param_description_ext: invalid event type");
        return "";
    }
    return text;
}

const char *qv_event_get_param_description(int paramIdx, int type, int utf8) {
    return qv_event_get_param_description_ext(paramIdx, type, qv_gui_get_lang(), utf8);
}

// An invalid type gives null here, not the empty string of the text getters, so callers must be
// ready for it; qv_event_fix_param_order substitutes an empty string.
const char *qv_event_get_param_description_gcode(int paramIdx, int type) {
    if (!qv_event_is_valid_type(type)) {
        QV_ERROR_AT("qv_event_get_param_description_gcode: invalid event type");
        return nullptr;
    }
    // The built-in row of the same type, wherever the registry now keeps the type.
    const QV_EventBuiltinParam *params = qv_event_builtin_params(qv_event_builtin_row_of_type(type));
    // The bound is the fixed width of the built-in table, not the parameter count of the registry
    // row. An index outside it, or a type without a built-in row, gets the code of the end marker.
    const bool inTable = params != nullptr && paramIdx >= 0 && paramIdx < QV_EVENT_BUILTIN_PARAMS;
    return qv_get_gui_global_code(inTable ? params[paramIdx].description : QV_EVENT_PARAM_END_MARKER);
}

// Errors give 0, which cannot be told from a stored default of 0.
int qv_event_get_param_def_value_at(int index, int paramIdx) {
    return param_value(index, false, paramIdx, "qv_event_get_param_def_value_at", 0, 0, &QV_EventParamDef::defaults);
}

int qv_event_get_param_def_value(int type, int paramIdx) {
    return param_value(type, true, paramIdx, "qv_event_get_param_def_value_at", 0, 0, &QV_EventParamDef::defaults);
}

// A bad paramIdx gives INT_MAX here and -1 from the maximum getters. Together they form an empty
// range, so no value passes a min and max test. A bad index or type gives 0 from both, a range
// holding just 0.
int qv_event_get_param_min_value_at(int index, int paramIdx) {
    return param_value(index, false, paramIdx, "qv_event_get_param_min_value_at", 0, INT_MAX,
                       &QV_EventParamDef::minimums);
}

int qv_event_get_param_min_value(int type, int paramIdx) {
    return param_value(type, true, paramIdx, "qv_event_get_param_min_value_at", 0, INT_MAX,
                       &QV_EventParamDef::minimums);
}

int qv_event_get_param_max_value_at(int index, int paramIdx) {
    return param_value(index, false, paramIdx, "qv_event_get_param_max_value_at", 0, -1, &QV_EventParamDef::maximums);
}

int qv_event_get_param_max_value(int type, int paramIdx) {
    return param_value(type, true, paramIdx, "qv_event_get_param_max_value_at", 0, -1, &QV_EventParamDef::maximums);
}

// ---- Object types ----

int qv_event_get_num_objecttypes_at(int index) {
    return num_objects(index, false);
}

int qv_event_get_num_objecttypes(int type) {
    return num_objects(type, true);
}

const char *qv_event_get_objecttype_description_at(int index, int objIdx) {
    return object_description(index, false, objIdx);
}

const char *qv_event_get_objecttype_description(int type, int objIdx) {
    return object_description(type, true, objIdx);
}

// A bad row or entry gives QV_OBJECT_CLASS_NONE, so a caller can test for that instead of checking
// the index beforehand.
int qv_event_get_objecttype_at(int index, int objIdx) {
    return object_value(index, false, objIdx, "qv_event_get_objecttype_at", QV_OBJECT_CLASS_NONE,
                        &QV_EventObjectDef::objectClasses);
}

int qv_event_get_objecttype(int type, int objIdx) {
    return object_value(type, true, objIdx, "qv_event_get_objecttype_at", QV_OBJECT_CLASS_NONE,
                        &QV_EventObjectDef::objectClasses);
}

// The 0 returned on errors looks the same as a stored default of 0.
int qv_event_get_objecttype_def_value_at(int index, int objIdx) {
    return object_value(index, false, objIdx, "qv_event_get_objecttype_def_value_at", 0,
                        &QV_EventObjectDef::objectDefaults);
}

int qv_event_get_objecttype_def_value(int type, int objIdx) {
    return object_value(type, true, objIdx, "qv_event_get_objecttype_def_value_at", 0,
                        &QV_EventObjectDef::objectDefaults);
}

// ---- Event kinds ----

bool qv_event_is_counted_entering(int type) {
    return valid_one_of(type, {0x61, 0x65});
}

bool qv_event_is_person_counted_exiting(int type) {
    return valid_one_of(type, {0x62});
}

// Covers the people counting and car counting lists plus 0x64, which belongs to neither. A type
// added to one of those lists has to be added here as well.
bool qv_event_is_counting(int type) {
    return valid_one_of(type, {0x57, 0x58, 0x61, 0x62, 0x64, 0x65, 0x66});
}

bool qv_event_is_people_counting(int type) {
    return valid_one_of(type, {0x57, 0x58, 0x61, 0x62});
}

bool qv_event_is_car_counting(int type) {
    return valid_one_of(type, {0x65, 0x66});
}

bool qv_event_is_left_unattended(int type) {
    return valid_one_of(type, {kLeftUnattended});
}

bool qv_event_is_object_entered(int type) {
    return valid_one_of(type, {0x11});
}

bool qv_event_is_object_exited(int type) {
    return valid_one_of(type, {0x12});
}

// A range test that does not ask the registry. Negative values are excluded, so an error code of
// -1 does not pass as hidden.
bool qv_event_is_hidden_code(int type) {
    return type >= 0 && type < QV_EVENT_FIRST_VISIBLE_TYPE;
}

// Uses the list alone, so the answer does not depend on whether the registry holds the type.
bool qv_event_is_sys_enter_exit(int type) {
    return one_of(type, {0x08, 0x09});
}

bool qv_event_is_person_counted_entering_zone(int type) {
    return valid_one_of(type, {0x61});
}

bool qv_event_is_person_counted_exiting_zone(int type) {
    return valid_one_of(type, {0x62});
}

bool qv_event_is_car_entered_lot(int type) {
    return valid_one_of(type, {0x65});
}

bool qv_event_is_car_exited_lot(int type) {
    return valid_one_of(type, {0x66});
}

bool qv_event_is_car_counted_in_lane(int type) {
    return valid_one_of(type, {0x64});
}

bool qv_event_is_car_counted(int type) {
    return valid_one_of(type, {0x63});
}

// kCameraTampered and 0xcb are not in this list; they have their own predicates.
bool qv_event_is_camera_tamper_kind(int type) {
    return valid_one_of(type, {0xc2, 0xc3, 0xc4, 0xc5, 0xc8});
}

bool qv_event_is_camera_tampered(int type) {
    return valid_one_of(type, {kCameraTampered});
}

// The same three types that qv_event_type_from_tamper_measure returns, so the two must change
// together.
bool qv_event_is_tamper_measure_event(int type) {
    return valid_one_of(type, {0xc4, 0xc8, 0xcb});
}

// A superset of the video lost, tamper kind, tamper measure and camera tampered lists, with 0xc1
// and 0xc6 added. A type added to one of those belongs here too.
bool qv_event_is_camera_health(int type) {
    return valid_one_of(type, {0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc8, 0xcb, kCameraTampered});
}

bool qv_event_has_speed_param(int type) {
    return valid_one_of(type, {0x40, 0x41, 0x42, 0x56});
}

bool qv_event_is_people_interaction(int type) {
    return valid_one_of(type, {0x31, 0x32});
}

bool qv_event_is_video_lost(int type) {
    return valid_one_of(type, {0xc0});
}

// Includes 0x26, so a loitering event also satisfies this test; code that treats the two
// differently has to ask qv_event_is_loitering first.
bool qv_event_is_zone_or_line_intrusion(int type) {
    return valid_one_of(type, {0x21, 0x26, 0x2a, 0x2c, 0x2e, 0xb1, 0xb2});
}

bool qv_event_is_loitering(int type) {
    return valid_one_of(type, {0x26});
}

// The types of zone people counting and car counting together, but without the registry check that
// qv_event_is_car_counting makes.
bool qv_event_uses_inside_outside_zones(int type) {
    return one_of(type, {0x61, 0x62, 0x65, 0x66});
}

// Skips the registry check, so it can be true for 0x61 or 0x62 while qv_event_is_people_counting
// is false.
bool qv_event_is_zone_people_counting(int type) {
    return one_of(type, {0x61, 0x62});
}

bool qv_event_supports_high_sensitivity(int) {
    return false;
}

bool qv_event_predicate_false(int) {
    return false;
}

int qv_event_get_camera_tampered_type(void) {
    return kCameraTampered;
}

// Gives 0 for a measure outside 0 to 2. The result is not checked against the registry, so the
// type may still be one it does not hold.
int qv_event_type_from_tamper_measure(int measure) {
    switch (measure) {
        case 0: return 0xcb;
        case 1: return 0xc4;
        case 2: return 0xc8;
        default: return 0;
    }
}

// ---- Parameter order of the left-unattended event ----

int qv_event_check_param_order(int type, const int *params, char *buffer, size_t size) {
    // Returns 1 when the order is fine or does not apply, and 0 when it is violated. Equal values
    // are a violation: 30 and 30 give 0, 29 and 30 give 1. The array needs at least three entries
    // for this type.
    if (type != kLeftUnattended || params == nullptr || params[1] < params[2]) return 1;
    // The buffer is optional; without one the caller gets just the verdict. The message numbers
    // parameters from 1, so indexes 1 and 2 appear as 2 and 3.
    if (buffer != nullptr && size > 0) {
        qv_build_string_with_variables_args(buffer, size, 0, qv_gui_get_lang(), "KTRGU01e2", QV_ARG_INT, "paramIdx1", 2,
                                            QV_ARG_STRING, "paramDesc1", qv_event_get_param_description(1, type, 0),
                                            QV_ARG_INT, "paramIdx2", 3, QV_ARG_STRING, "paramDesc2",
                                            qv_event_get_param_description(2, type, 0), QV_ARG_END);
    }
    return 0;
}

// Applies the same test as qv_event_check_param_order, but repairs the array in place. Here 1
// means nothing was changed and 0 means both values were replaced.
int qv_event_fix_param_order(int channel, int type, int *params) {
    if (type != kLeftUnattended || params == nullptr || params[1] < params[2]) return 1;
    // Starts empty so that the log call below gets a terminated string even if the name lookup
    // writes nothing.
    char fullName[QV_EVENT_GCODE_SIZE] = "";
    qv_event_get_field_gcode_from_type(QV_EVENT_FIELD_FULL_NAME, fullName, type);
    const char *description1 = qv_event_get_param_description_gcode(1, type);
    const char *description2 = qv_event_get_param_description_gcode(2, type);
    const int default1 = qv_event_get_param_def_value(type, 1);
    const int default2 = qv_event_get_param_def_value(type, 2);
    // Logged before the assignments below, because the message reports the rejected values next to
    // the defaults that replace them.
    qv_build_error_msg_streaming(QV_LOG_GWARN, "KTRGU030D", QV_ARG_INT, "chanId", channel, QV_ARG_CODE, "evFullName",
                                 fullName, QV_ARG_INT, "paramIdx1", 2, QV_ARG_CODE, "paramDesc1",
                                 description1 != nullptr ? description1 : "", QV_ARG_INT, "paramIdx2", 3, QV_ARG_CODE,
                                 "paramDesc2", description2 != nullptr ? description2 : "", QV_ARG_INT, "paramVal1",
                                 params[1], QV_ARG_INT, "parmVal2", params[2], QV_ARG_INT, "default1", default1,
                                 QV_ARG_INT, "default2", default2, QV_ARG_END);
    // Both values are replaced, since keeping one could leave the pair out of order against the
    // other's default. With 60 and 30 given and defaults of, say, 10 and 20, the array ends up
    // with 10 and 20. The defaults are not compared here, so the result is in order only if the
    // registry's defaults are.
    params[1] = default1;
    params[2] = default2;
    return 0;
}
