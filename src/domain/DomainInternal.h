#pragma once
// Helpers shared by the modules of the domain layer.

#include <cstddef>
#include <functional>
#include <new>

#include "runtime/QVMalloc.h"
#include "runtime/QVTypes.h"

// Catalogue code of a domain text: a five-letter family prefix ("KTRZN",
// "KTRES", ...) and the number in four lower-case hex digits. The buffer
// holds at least QV_DOMAIN_CODE_SIZE bytes; a longer prefix is cut.
#define QV_DOMAIN_CODE_SIZE 12
void qv_domain_catalogue_code(char *code, const char *prefix, int number);

// 1 when moving point k of a multi-segment zone's points leaves no bend under
// about 10 degrees and no crossing of the polyline (points 1..n-1); 0 otherwise.
int qv_zone_multi_segment_check_point(const int *xs, const int *ys, int n, int k);

struct QV_EventParamDef;
struct QV_String;
struct QV_HashTable;
struct QV_EventObjectDef;

// ---- Text pool ----
// Process-wide pool of registry texts: equal texts share one copy, and no copy is ever
// freed, so a text handed out by a registry outlives any refill. Null for a null text;
// throws std::bad_alloc when memory runs out.
const char *qv_domain_pool_text(const char *text);

// ---- Event registry, for the event modules ----
// Built-in parameter of a built-in row; unused positions carry the end marker description.
struct QV_EventBuiltinParam {
    QV_GuiMessage description;
    int defaultValue;
    int minimum;
    int maximum;
};
#define QV_EVENT_BUILTIN_PARAMS 4
#define QV_EVENT_PARAM_END_MARKER 958  // "KTREP0000", an empty text

// The four positions of built-in row `row` (0..64); null outside the table.
const QV_EventBuiltinParam *qv_event_builtin_params(int row);
// Number of leading positions in use of a built-in row (0 outside the table).
int qv_event_builtin_param_count(int row);
// Built-in row of a type, -1 when the built-in table has none.
int qv_event_builtin_row_of_type(int type);

// One registry row, seen under the registry lock.
struct QV_EventRowRef {
    int index;
    int type;
    bool textColumns;            // the registry came from a server list or was converted
    QV_EventParamDef *params;    // null when the records are missing
    QV_EventObjectDef *objects;  // null when the records are missing
};
// Calls visit with the row of a registry index (byType false) or of a valid type (byType
// true) while holding the registry lock, after building the derived tables. False, without
// calling visit, for a bad index, an unknown or hidden type, or a failed build.
bool qv_event_visit_row(int indexOrType, bool byType, const std::function<void(const QV_EventRowRef &)> &visit);

// Puts the built-in event table back, as at start-up (tests start from it).
void qv_event_restore_builtin(void);

