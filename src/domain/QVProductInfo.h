#pragma once
// Product types: the editions of the analytics server and the event and zone types each
// one allows. The table is filled from the server's product information; consulted
// before that, it builds the seven built-in editions.
//
// One recursive lock guards the table; every function holds it for its duration, and a
// caller that registers a whole list holds it across the list (qv_product_type_list_lock)
// so that readers never see half of one. Names handed out stay valid for the life of the
// process. A record from qv_product_type_find belongs to the table and may change or go
// with the next change of the table: read it under the lock, or use the query functions.
// Lock order: this lock before the event registry's, which never calls in here.

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Codes of the built-in editions.
#define QV_PRODUCT_KELVARA 1
#define QV_PRODUCT_TALLYVIEW 2
#define QV_PRODUCT_QUORIN 3
#define QV_PRODUCT_KELVARA_PREMIUM 5
#define QV_PRODUCT_KELVARA_BASE 6
#define QV_PRODUCT_TORMEL 127
#define QV_PRODUCT_INSOLDE 255
#define QV_PRODUCT_MIN_CODE 1
#define QV_PRODUCT_MAX_CODE 255
#define QV_PRODUCT_TABLE_BUCKETS 257
// Ends the code lists of the variadic functions; -2 in a list is skipped.
#define QV_PRODUCT_LIST_END (-1)
#define QV_PRODUCT_LIST_SKIP (-2)
// Size of the text an unknown code's name is written in.
#define QV_PRODUCT_UNKNOWN_NAME_SIZE 40

// One edition; type lists ascending without duplicates.
struct QV_ProductType {
    int code;
    QV_String name;  // UTF-8
    int simulateLive;
    int *eventTypes;
    int numEventTypes;
    int eventCapacity;
    int *zoneTypes;
    int numZoneTypes;
    int zoneCapacity;
};

// Called for every edition, in ascending code order; a non-zero result ends the walk.
typedef int (*QV_ProductTypeCallback)(QV_ProductType *product, void *user);

// Filling.
QV_Status add_product_type(const char *name, int code, int simulateLive, int eventCapacityHint, int zoneCapacityHint);
QV_Status qv_product_type_list_init_default(void);
void qv_product_type_list_lock(void);
void qv_product_type_list_unlock(void);
// Changes the table as one step: change runs (under the table's lock) on a copy of the table, which
// replaces it when change answers QV_OK; otherwise, and when memory runs out, the table stays as it
// was. The change's status, or QV_OUT_OF_MEMORY when the copy cannot be made.
QV_Status qv_product_type_list_change(QV_Status (*change)(void *argument), void *argument);
// Frees the product table; the next lookup builds the built-in editions again.
void qv_product_type_list_free(void);

// Lookups.
QV_ProductType *qv_product_type_find(int code);
bool qv_product_type_exists(int code);
// The edition's name, or "?? Unknown - <code> ??" in a buffer of the calling thread.
const char *qv_product_type_get_name(int code);
int qv_is_simulate_live_video_from_file_allowed_for_product(int code);
QV_Status qv_product_type_name_code(int code, char *buffer);  // 12 bytes, "KTRPN" and the code
const char *qv_product_type_catalogue_name(int code, QV_LangId language);

// Membership.
bool qv_event_is_valid_type_for_product(int type, int code);
bool qv_zone_is_valid_type_for_product(int type, int code);
int qv_event_get_num_event_types_for_product(int code);
int qv_zone_get_num_zone_types_for_product(int code);
int qv_event_get_type_at_for_product(int code, int index);  // 0 on error
int qv_zone_get_type_at_for_product(int code, int index);

// Changing memberships; the code lists end with -1. Types unknown to their registry are
// skipped with a warning.
QV_Status qv_add_event_type_to_products(int type, ...);
QV_Status qv_add_zone_type_to_products(int type, ...);
QV_Status qv_add_event_type_to_all_products(int type);
QV_Status qv_add_zone_type_to_all_products(int type);
QV_Status qv_remove_event_type_to_products(int type, ...);
// Removes the event type *(int *)type from one edition (a callback of the walk).
int remove_product_event_type_cb(QV_ProductType *product, void *type);
QV_Status qv_product_type_list_iterate(QV_ProductTypeCallback callback, void *user);

// Zone-based people counting (0x61 and 0x62) in editions 1, 2, 3, 5 and 127.
QV_Status qv_product_add_zone_people_counting_events(void);
QV_Status qv_product_remove_zone_people_counting_events(void);
bool qv_product_supports_line_counting(int code);
