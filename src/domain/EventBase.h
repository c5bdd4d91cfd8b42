#pragma once
// The event-type registry: the alarm events the analytics server can raise, with their
// names, zone needs, severity, parameters and object types. It starts as the built-in
// table of 65 types and is refilled from the server's supported-events list.
//
// One recursive lock guards the registry; it exists from start-up. Every function takes
// it for its duration; qv_event_realloc_type_list leaves it held so that a whole list is
// registered under it, and the caller releases it once with qv_event_unlock_registry.
// Texts handed out stay valid for the life of the process, also across refills.

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

typedef int QV_EventType;

// Built-in table: 65 types below 205, 56 offered to the user; types below 16 are hidden.
#define QV_EVENT_BUILTIN_COUNT 65
#define QV_EVENT_BUILTIN_LAST_UNUSED 205
#define QV_EVENT_BUILTIN_USER_COUNT 56
#define QV_EVENT_FIRST_VISIBLE_TYPE 16
// Largest lastUnused and numEvents a server list may give.
#define QV_EVENT_MAX_TYPES 65536

// Catalogue field kinds of qv_event_get_field_gcode_from_type.
#define QV_EVENT_FIELD_NAME 0         // "KTRES"
#define QV_EVENT_FIELD_FULL_NAME 1    // "KTREF"
#define QV_EVENT_FIELD_DESCRIPTION 2  // "KTRED"
#define QV_EVENT_GCODE_SIZE 12

// Parameters of one registry row. Texts belong to the registry and are never freed;
// the arrays hold `length` entries, of which the first `count` are in use.
struct QV_EventParamDef {
    int count;
    int length;
    const char **descriptions;          // UTF-8, from a server list; null for built-in rows
    const char **ansiDescriptions;      // ANSI copies of the descriptions, or null
    QV_GuiMessage *descriptionIndexes;  // catalogue indexes of built-in rows, or null
    int *defaults;
    int *minimums;
    int *maximums;
};

// Object types of one registry row: object classes and their default inclusion.
struct QV_EventObjectDef {
    int count;
    int length;
    int *objectClasses;
    int *objectDefaults;
};

// Refilling. The arrays passed to qv_event_add_event_type must come from qv_malloc; the
// registry takes all six on every path, errors included.
QV_Status qv_event_realloc_type_list(int numUserEvents, int lastUnused, int numEvents, int replace, int *pChangesMade);
QV_Status qv_event_add_event_type(int append, int *pChangesMade, int *pExisted, int type, const char *name,
                                  const char *fullName, const char *columnName, const char *description, int hidden,
                                  int category, int zoneType, int numZones, int defaultSeverity, int objectRequired,
                                  int autoAdd, int numParams, QV_String *paramDescriptions, int *paramDefaults,
                                  int *paramMins, int *paramMaxs, int numObjects, int *objectClasses,
                                  int *objectDefaults);
// The arrays of one event type handed to qv_event_add_event_type, which owns them from the
// call on, on every path. Until then whatever is still held when the record goes is freed,
// its first descriptionCount descriptions finished.
struct QV_EventTypeArrays {
    int descriptionCount = 0;
    QV_String *descriptions = nullptr;
    int *defaults = nullptr;
    int *minimums = nullptr;
    int *maximums = nullptr;
    int *objectClasses = nullptr;
    int *objectDefaults = nullptr;

    QV_EventTypeArrays() = default;
    QV_EventTypeArrays(const QV_EventTypeArrays &) = delete;
    QV_EventTypeArrays &operator=(const QV_EventTypeArrays &) = delete;
    ~QV_EventTypeArrays();
    // Finishes the descriptions from index first on.
    void drop_descriptions(int first);
    // Lets go of every array without freeing it (the registry took them).
    void release();
};

QV_Status qv_event_add_user_event_type(int type, int append, int *pChangesMade);
void qv_event_type_list_reset(void);
// Puts the built-in table back (the fallback after an unusable server list).
void qv_event_type_list_restore_builtin(void);

// The registry lock, for callers that hold it across several calls.
bool qv_event_lock_registry(void);
void qv_event_unlock_registry(void);

QV_Status qv_event_ensure_initialised(void);
int qv_event_get_index(int type);

// Counts.
int qv_event_get_num_event_types(void);
int qv_event_get_num_user_event_types(void);
int qv_event_get_last_unused(void);

// By registry index (the value for a bad index in the comment).
int qv_event_get_type_at(int index);              // lastUnused
int qv_event_get_user_event_type_at(int index);   // 205
int qv_event_get_category_at(int index);          // -1
int qv_event_get_zone_type_at(int index);         // 0
int qv_event_get_num_zones_at(int index);         // 0
int qv_event_get_default_severity_at(int index);  // -1
int qv_event_get_object_required_at(int index);   // 0
int qv_event_get_auto_add_at(int index);          // 0
const char *qv_event_get_name_at(int index);      // "Bad event type"; null without text columns
const char *qv_event_get_full_name_at(int index, int utf8);
const char *qv_event_get_column_name_at(int index);  // ""
const char *qv_event_get_sound_file_at(int index);   // null
const char *qv_event_get_description_at(int index);

// By type: the by-index getter on the type's index.
int qv_event_get_category(int type);
int qv_event_get_zone_type(int type);
int qv_event_get_num_zones(int type);
int qv_event_get_default_severity(int type);
int qv_event_get_object_required(int type);
int qv_event_get_auto_add(int type);
const char *qv_event_get_column_name(int type);
const char *qv_event_get_sound_file(int type);
bool qv_event_is_valid_type(int type);

// Names: the server's text in the current language, the catalogue's otherwise.
const char *qv_event_get_name_ext(int type, QV_LangId language);
const char *qv_event_get_full_name_ext(QV_LangId language, int utf8, int type);
const char *qv_event_get_description_ext(int type, QV_LangId language);
const char *qv_event_get_name(int type);
const char *qv_event_get_full_name(int type, int utf8);
const char *qv_event_get_description(int type);
QV_Status qv_event_get_field_gcode_from_type(int kind, char *buffer, int type);
const char *qv_event_get_field_string_from_type(int kind, int type, QV_LangId language, int utf8);

// ANSI copies of the names and parameter descriptions.
QV_Status qv_event_make_one_gui(int index);
QV_Status qv_event_make_gui(void);
