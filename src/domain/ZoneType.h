#pragma once
// Zone types: the process-wide registry of the kinds of zone the server
// understands. It starts as a built-in table of 20 types; a server list
// replaces it at every configuration load.
//
// Readers never lock: a refill builds its table aside and publishes it in one
// step, and a replaced table is retired, never freed, so texts handed out stay
// valid for the life of the process.

#include "runtime/QVTypes.h"

// Zone type code, valid from 0 up to the registry's lastUnused; 0 needs no zone.
typedef int QV_ZoneType;

// Codes of the built-in table.
enum QV_ZoneTypeCode : int {
    QV_ZONE_NONE = 0,
    QV_ZONE_RESTRICTED = 1,
    QV_ZONE_COUNTING = 2,
    QV_ZONE_DIRECTION = 3,
    QV_ZONE_UTURN = 5,
    QV_ZONE_EXCLUSION = 6,
    QV_ZONE_HANDICAPPED = 8,
    QV_ZONE_SHOULDER = 9,
    QV_ZONE_CAR_LANE_COUNTER = 12,
    QV_ZONE_TRAFFIC_COUNTING = 13,
    QV_ZONE_OBJECT_BLOCK = 14,
    QV_ZONE_FENCE = 15,
    QV_ZONE_TRESPASS = 16,
    QV_ZONE_THEFT = 18,
    QV_ZONE_DETECTION = 19,
    QV_ZONE_TARGET = 20,
    QV_ZONE_INSIDE = 21,
    QV_ZONE_OUTSIDE = 22,
    QV_ZONE_INSIDE_OR_OUTSIDE = 23,
    QV_ZONE_ASSET = 26,
    QV_ZONE_COUNTING_LINE = 30,
    QV_ZONE_STERILE = 33
};

// Geometry attribute bits of a zone type.
enum QV_ZoneAttribute : int {
    QV_ZONE_ATTR_RECTANGLE = 0x01,
    QV_ZONE_ATTR_DIRECTION = 0x02,
    QV_ZONE_ATTR_BIDIRECTION = 0x04,
    QV_ZONE_ATTR_UTURN = 0x08,
    QV_ZONE_ATTR_LINE = 0x10,
    QV_ZONE_ATTR_MULTI_SEGMENT = 0x20,
    QV_ZONE_ATTR_STERILE = 0x40
};

#define QV_ZONE_BUILTIN_TYPE_COUNT 20
#define QV_ZONE_BUILTIN_LAST_UNUSED 34
// Largest lastUnused and type count a list may bring.
#define QV_ZONE_TYPE_MAX_LAST_UNUSED 65536
#define QV_ZONE_TYPE_MAX_COUNT 65536

// One type of a server list, as the supported-zones answer gives it (texts UTF-8, copied).
struct QV_ZoneTypeEntry {
    QV_ZoneType type;
    const char *name;
    const char *description;
    int numPoints;
    int allowImgPlane;
    int allowGround;
    int attributes;
};

// Refilling. realloc empties the registry and makes room for numZones types
// below lastUnused; add appends one type (a type given twice: the later row wins).
QV_Status qv_zone_realloc_type_list(int numZones, int lastUnused);
QV_Status qv_zone_add_zone_type(QV_ZoneType type, const char *name, const char *description, int numPoints,
                                int allowImgPlane, int allowGround, int attributes);
// Empties the registry (every lookup then fails); also run at process exit.
void qv_zone_type_list_free(void);
// Replaces the registry with a whole list in one step, checked as realloc and
// add check it; on a refusal (1) or a failed allocation (2) the registry is unchanged.
QV_Status qv_zone_type_list_refill(int numZones, int lastUnused, const QV_ZoneTypeEntry *zones, int count);
// Puts the built-in table back (the fallback after an unusable server list).
void qv_zone_type_list_restore_builtin(void);

// Lookups; unknown types give -1, 0 or null.
int qv_zone_type_get_index(QV_ZoneType type);
QV_Bool qv_zone_type_is_valid(QV_ZoneType type);
int qv_zone_type_get_count(void);
QV_ZoneType qv_zone_type_get_type_at(int index);
int qv_zone_type_get_num_points(QV_ZoneType type);
int qv_zone_type_allow_img_plane(QV_ZoneType type);
int qv_zone_type_allow_ground(QV_ZoneType type);
int qv_zone_type_get_attributes(QV_ZoneType type);

// Attribute tests: the masked bit (0 for an unknown type).
int qv_zone_type_is_rectangle(QV_ZoneType type);
int qv_zone_type_is_direction(QV_ZoneType type);
int qv_zone_type_is_bidirection(QV_ZoneType type);
int qv_zone_type_is_uturn(QV_ZoneType type);
int qv_zone_type_is_line(QV_ZoneType type);
int qv_zone_type_is_multi_segment(QV_ZoneType type);
int qv_zone_type_is_sterile(QV_ZoneType type);
// 0 or 1: a four-point kind (rectangle, direction, bi-direction, sterile),
// and a four-point kind with a direction (all of those but the rectangle).
int qv_zone_type_is_quadrilateral(QV_ZoneType type);
int qv_zone_type_is_directional(QV_ZoneType type);

// Attribute names ("Rectangle", "Direction", ...); null for a value not in the table.
const char *qv_zone_attribute_get_name(int attribute);
int qv_zone_attribute_count(void);

// Name and description of a type: the server's text when the types came from
// a server (utf8 zero: its ANSI copy), otherwise the catalogue's (KTRZN/KTRZD).
// Not owned by the caller; null for an unknown type.
const char *qv_zone_type_get_name_ext(QV_ZoneType type, QV_LangId language, int utf8);
const char *qv_zone_type_get_description_ext(QV_ZoneType type, QV_LangId language, int utf8);
const char *qv_zone_type_get_name(QV_ZoneType type, int utf8);
const char *qv_zone_type_get_description(QV_ZoneType type, int utf8);

// ANSI copies of the server's texts. The registry makes them itself; these
// only fill copies still missing and never replace one already handed out.
QV_Status qv_zone_type_make_ansi_names_at(int index);
QV_Status qv_zone_type_make_ansi_names(void);
