// Product types: the table of editions, the built-in editions and their type memberships.
#include "domain/QVProductInfo.h"

#include <algorithm>
#include <cstdarg>
#include <functional>
#include <new>
#include <type_traits>
#include <vector>

#include "domain/DomainInternal.h"
#include "domain/EventBase.h"
#include "domain/ZoneType.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVMutex.h"

// Keeps one table of product editions, keyed by code, whose records list the event and zone types
// an edition allows, and answers queries against it. A lookup that finds no table builds the
// built-in editions, while registering an edition first starts a table without them. Operations
// hold one recursive lock, many through guarded, which also turns a failed allocation into a
// status. The type lists are edited by insert_sorted and remove_sorted, whose ascending order the
// binary searches of the membership queries depend on. A rebuild and qv_product_type_list_change
// work on a separate table, so a failure leaves the former one in place.
static_assert(std::is_trivial_v<QV_ProductType>, "product records are calloc'ed");

namespace {

// Smallest capacity of a type list and the step it grows by: 8, 16, 24 and so on.
constexpr int kArrayStep = 8;
// A server's count is only a capacity hint; beyond this the arrays grow as types come.
constexpr int kMaxCapacityHint = 4096;
// These two types are added and removed as a pair by change_zone_counting; among the built-in
// editions only 255 starts with them.
constexpr int kZoneCountingEntering = 0x61;
constexpr int kZoneCountingExiting = 0x62;
constexpr int kLineCountingEntering = 0x57;

struct BuiltinEdition {
    int code;
    int simulateLive;
};
// Codes must be unique here, since put_record replaces an edition of the same code, and lie in 1
// to 255, or the catalogue gives no name.
const BuiltinEdition kEditions[] = {{1, 0}, {2, 0}, {3, 0}, {5, 0}, {6, 0}, {127, 1}, {255, 1}};

// A group of types and the editions that get them.
struct Membership {
    // Each type here goes to each edition in codes, so one row stands for the full cross product.
    std::vector<int> types;
    std::vector<int> codes;
};

// Given to all of kEditions by fill_builtin, on top of the rows in event_memberships.
const int kCommonEventTypes[] = {0xc0, 0xc1, 0xc4, 0xc6, 0xc8, 0xcb, 0xcc};
const int kCommonZoneTypes[] = {0, 6, 14};
// Edition 6 is left out, and so is 255, so removing the pair through change_zone_counting does not
// touch the one 255 is built with.
const int kZoneCountingEditions[] = {1, 2, 3, 5, 127};

// The rows add up per edition and their order is free, because insert_sorted puts each type in its
// place. Edition 3 gets the seven common types plus 0x57 and 0x58; if all are valid that makes
// nine, so its list grows once from 8 to 16. The vector is made on the first call and never
// deleted, so the reference stays valid until the process ends.
const std::vector<Membership> &event_memberships() {
    static const std::vector<Membership> *memberships = new std::vector<Membership>{
        {{0x11, 0x12, 0x15, 0x16, 0x65, 0x66}, {1, 2, 5, 127, 255}},
        {{0x13, 0x14, 0x23, 0x26, 0x27, 0x28, 0x29, 0x31, 0x32, 0x47, 0x4b, 0x4c, 0x4d, 0x72}, {1, 5, 127, 255}},
        {{0x21, 0x22, 0x24, 0x25, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x3a, 0x3b, 0x3c, 0x3d, 0xb1, 0xb2},
         {1, 5, 6, 127, 255}},
        {{0x3e, 0x3f}, {2, 127, 255}},
        {{0x40, 0x41, 0x42, 0x56, 0x85, 0x88, 0xa3}, {5, 127, 255}},
        {{0x57, 0x58}, {1, 2, 3, 5, 127, 255}},
        {{0x64}, {2, 5, 127, 255}},
        {{0x61, 0x62}, {255}},
    };
    return *memberships;
}

// Edition 6, for example, ends up with 0, 1, 3, 6, 14 and 16: the three common zone types and the
// first row.
const std::vector<Membership> &zone_memberships() {
    static const std::vector<Membership> *memberships = new std::vector<Membership>{
        {{1, 3, 16}, {1, 5, 6, 127, 255}},
        {{5, 8, 9, 15, 33}, {1, 5, 127, 255}},
        {{12}, {2, 5, 127, 255}},
        {{18, 19, 26}, {5, 127, 255}},
        {{20}, {2, 127, 255}},
        {{21, 22, 23, 30}, {1, 2, 3, 5, 127, 255}},
    };
    return *memberships;
}

// Made on first use and never destroyed, so it can still be locked during shutdown. If creation
// fails, the throw leaves the static uninitialised and the next call tries again; guarded reports
// the throw as QV_OUT_OF_MEMORY.
QV_Mutex &table_mutex() {
    static QV_Mutex *mutex = [] {
        auto *created = new QV_Mutex;
        if (qv_mutex_create(created) != QV_OK) throw std::bad_alloc();
        return created;
    }();
    return *mutex;
}

// Holds the table lock for a scope.
class QV_SCOPED_CAPABILITY TableLock {
public:
    TableLock() QV_ACQUIRE(table_mutex()) : guard_(&table_mutex()) {}
    ~TableLock() QV_RELEASE() = default;
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;

private:
    QV_MutexGuard guard_;
};

// The published table, under the lock; null until built or first added to.
QV_HashTable *g_table QV_GUARDED_BY(table_mutex()) = nullptr;

// Serves both as the table's release callback, hence the unused second argument, and for records
// that new_record could not complete, where either array may still be null.
void free_record(void *value, void *) {
    auto *record = static_cast<QV_ProductType *>(value);
    qv_string_finish(&record->name);
    if (record->eventTypes != nullptr) qv_free(record->eventTypes);
    if (record->zoneTypes != nullptr) qv_free(record->zoneTypes);
    qv_free(record);
}

// Registers free_record with the table, so a record belongs to the table once it has been added
// and must not be freed separately.
QV_Status create_table(QV_HashTable **table) {
    QV_Status status = qv_hash_table_init(table, QV_PRODUCT_TABLE_BUCKETS, &free_record, nullptr);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// A hint of 0 or -5 gives 8, 100 stays 100 and 1000000 becomes 4096. The result is at least 8, so
// a list is never allocated with zero or negative size.
int capacity_for(int hint) {
    return std::max(kArrayStep, std::min(hint, kMaxCapacityHint));
}

// Makes a record with empty type lists: the capacities are set, the counts stay 0 from the cleared
// memory. made is written only on success.
QV_Status new_record(const char *name, int code, int simulateLive, int eventCapacity, int zoneCapacity,
                     QV_ProductType **made) {
    auto *record = static_cast<QV_ProductType *>(qv_calloc(sizeof(QV_ProductType)));
    if (record == nullptr) return QV_OUT_OF_MEMORY;
    record->code = code;
    record->simulateLive = simulateLive;
    record->eventCapacity = eventCapacity;
    record->zoneCapacity = zoneCapacity;
    record->eventTypes = static_cast<int *>(qv_calloc(sizeof(int) * static_cast<size_t>(record->eventCapacity)));
    record->zoneTypes = static_cast<int *>(qv_calloc(sizeof(int) * static_cast<size_t>(record->zoneCapacity)));
    // The three allocations are checked together, so one cleanup path covers whichever of them
    // failed.
    if (qv_string_init_char(&record->name, name) != QV_OK || record->eventTypes == nullptr ||
        record->zoneTypes == nullptr) {
        free_record(record, nullptr);
        return QV_OUT_OF_MEMORY;
    }
    *made = record;
    return QV_OK;
}

// Adds an edition to a table, replacing one with the same code.
QV_Status put_record(QV_HashTable *table, const char *name, int code, int simulateLive, int eventHint, int zoneHint) {
    QV_ProductType *record = nullptr;
    // The new record is complete before the old one is removed, so running out of memory here
    // keeps the edition as it was.
    QV_Status status = new_record(name, code, simulateLive, capacity_for(eventHint), capacity_for(zoneHint), &record);
    if (status != QV_OK) return status;
    const uint32_t key = static_cast<uint32_t>(code);
    // The old record goes together with its type lists; an edition registered again starts with
    // empty ones.
    if (qv_hash_table_find(table, key) != nullptr) qv_hash_table_remove(table, key, 1, 1);
    status = qv_hash_table_add(table, key, record);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        free_record(record, nullptr);
    }
    return status;
}

// Negative codes are turned away before the cast, which would make a large unsigned key of them:
// -1 would become 4294967295.
QV_ProductType *find_in(const QV_HashTable *table, int code) {
    if (table == nullptr || code < 0) return nullptr;
    return static_cast<QV_ProductType *>(qv_hash_table_find(table, static_cast<uint32_t>(code)));
}

// Inserts a value in an ascending array, growing it by a step when full; a present value is kept.
QV_Status insert_sorted(int **array, int *count, int *capacity, int value) {
    // Inserting 6 into 1, 5, 9 finds position 2, moves 9 up and gives 1, 5, 6, 9.
    int *end = *array + *count;
    int *at = std::lower_bound(*array, end, value);
    if (at != end && *at == value) return QV_OK;
    // Kept as an index because growing the array may move it, which would leave the pointer at
    // dangling.
    const ptrdiff_t position = at - *array;
    if (*count >= *capacity) {
        const size_t oldSize = sizeof(int) * static_cast<size_t>(*capacity);
        void *grown = qv_realloc(*array, oldSize, oldSize + sizeof(int) * kArrayStep);
        // Array, count and capacity are still unchanged here, so the list remains usable after the
        // failure.
        if (grown == nullptr) return QV_OUT_OF_MEMORY;
        *array = static_cast<int *>(grown);
        *capacity += kArrayStep;
    }
    // The ranges overlap with the target one place to the right, so the copy has to run from the
    // end; running forward would overwrite values not yet moved.
    std::copy_backward(*array + position, *array + *count, *array + *count + 1);
    (*array)[position] = value;
    (*count)++;
    return QV_OK;
}

// A value that is not in the list changes nothing. The capacity is kept, so a later insert can use
// the freed place.
void remove_sorted(int *array, int *count, int value) {
    int *end = array + *count;
    int *at = std::lower_bound(array, end, value);
    if (at == end || *at != value) return;
    std::copy(at + 1, end, at);
    (*count)--;
}

// valid comes from the caller, which asks the registry once per type and not once per edition. An
// invalid type is skipped with QV_OK, so that the rest of a batch still goes through.
QV_Status add_event_to(QV_ProductType *record, int type, bool valid) {
    if (!valid) {
        QV_LOG_AT(QV_LOG_WARNING, "add_product_event_type_cb: Invalid event type 0x%x", static_cast<unsigned>(type));
        return QV_OK;
    }
    return insert_sorted(&record->eventTypes, &record->numEventTypes, &record->eventCapacity, type);
}

// The warning comes once per edition: an unknown type offered to seven editions is logged seven
// times.
QV_Status add_zone_to(QV_ProductType *record, int type, bool valid) {
    if (!valid) {
        QV_LOG_AT(QV_LOG_WARNING, "add_product_zone_type_cb: Invalid zone type 0x%x", static_cast<unsigned>(type));
        return QV_OK;
    }
    return insert_sorted(&record->zoneTypes, &record->numZoneTypes, &record->zoneCapacity, type);
}

// Calls visit for every edition in ascending code order until it fails.
QV_Status for_each_record(QV_HashTable *table, const std::function<QV_Status(QV_ProductType *)> &visit) {
    if (table == nullptr) return QV_OK;
    // The table's walk takes a plain function and one pointer, so the visitor and its last status
    // travel together in this struct.
    struct Walk {
        const std::function<QV_Status(QV_ProductType *)> *visit;
        QV_Status status;
    } walk{&visit, QV_OK};
    qv_hash_table_foreach(
        table,
        [](void *value, void *user) {
            auto *w = static_cast<Walk *>(user);
            w->status = (*w->visit)(static_cast<QV_ProductType *>(value));
            // A non-zero result stops the walk, which leaves the first failing status in place for
            // the caller.
            return w->status != QV_OK ? 1 : 0;
        },
        &walk);
    return walk.status;
}

// A copy of a whole table, every record copied.
QV_Status copy_table(QV_HashTable *from, QV_HashTable **copy) {
    QV_HashTable *made = nullptr;
    QV_Status status = create_table(&made);
    if (status != QV_OK) return status;
    status = for_each_record(from, [made](QV_ProductType *record) {
        QV_ProductType *twin = nullptr;
        // Calls new_record directly, because put_record would cap the capacity at 4096 and a list
        // that had grown beyond that would no longer fit the copies below.
        QV_Status result = new_record(qv_string_get_charptr_or_empty(&record->name), record->code,
                                      record->simulateLive, record->eventCapacity, record->zoneCapacity, &twin);
        if (result != QV_OK) return result;
        std::copy(record->eventTypes, record->eventTypes + record->numEventTypes, twin->eventTypes);
        std::copy(record->zoneTypes, record->zoneTypes + record->numZoneTypes, twin->zoneTypes);
        twin->numEventTypes = record->numEventTypes;
        twin->numZoneTypes = record->numZoneTypes;
        result = qv_hash_table_add(made, static_cast<uint32_t>(record->code), twin);
        // The copy does not own the twin when the add fails, so it is freed here; twins added
        // earlier go with the table when the copy is abandoned.
        if (result != QV_OK) free_record(twin, nullptr);
        return result;
    });
    if (status != QV_OK) {
        qv_hash_table_finish(&made);
        return status;
    }
    *copy = made;
    return QV_OK;
}

// Adds a group of types to the listed editions of a table under construction.
QV_Status add_membership(QV_HashTable *table, const Membership &m, bool events) {
    // events selects both the registry that judges the type and the list it goes into, so event
    // and zone rows share this loop.
    for (int type : m.types) {
        const bool valid = events ? qv_event_is_valid_type(type) : qv_zone_type_is_valid(type);
        for (int code : m.codes) {
            QV_ProductType *record = find_in(table, code);
            // An edition that is not in the table is passed over without an error.
            if (record == nullptr) continue;
            QV_Status status = events ? add_event_to(record, type, valid) : add_zone_to(record, type, valid);
            if (status != QV_OK) return status;
        }
    }
    return QV_OK;
}

// The editions must go in before the memberships, since add_membership skips codes it cannot find.
QV_Status fill_builtin(QV_HashTable *table) {
    for (const BuiltinEdition &edition : kEditions) {
        // The name is looked up once, in the GUI language current at this moment. Both hints are
        // 0, so each list starts with room for 8 types.
        QV_Status status = put_record(table, qv_product_type_catalogue_name(edition.code, qv_gui_get_lang()),
                                      edition.code, edition.simulateLive, 0, 0);
        if (status != QV_OK) return status;
    }
    std::vector<int> allCodes;
    for (const BuiltinEdition &edition : kEditions) allCodes.push_back(edition.code);
    QV_Status status =
        add_membership(table, {{std::begin(kCommonEventTypes), std::end(kCommonEventTypes)}, allCodes}, true);
    // The loop condition tests the status first, so the first failure skips all remaining rows,
    // zone rows included.
    for (size_t i = 0; status == QV_OK && i < event_memberships().size(); i++)
        status = add_membership(table, event_memberships()[i], true);
    if (status == QV_OK)
        status = add_membership(table, {{std::begin(kCommonZoneTypes), std::end(kCommonZoneTypes)}, allCodes}, false);
    for (size_t i = 0; status == QV_OK && i < zone_memberships().size(); i++)
        status = add_membership(table, zone_memberships()[i], false);
    return status;
}

// Builds the built-in editions aside and publishes them; the old table stays on a failure.
QV_Status publish_builtin() QV_REQUIRES(table_mutex()) {
    QV_HashTable *built = nullptr;
    QV_Status status = create_table(&built);
    if (status != QV_OK) return status;
    status = fill_builtin(built);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        qv_hash_table_finish(&built);
        return status;
    }
    // Frees the old records as well, so pointers from an earlier qv_product_type_find end here.
    if (g_table != nullptr) qv_hash_table_finish(&g_table);
    g_table = built;
    return QV_OK;
}

// The table, built from the built-in editions when nothing filled it yet (null on a failure).
QV_HashTable *table_or_builtin() QV_REQUIRES(table_mutex()) {
    // Only a missing table triggers the build: one holding a single registered edition is left as
    // it is. After a failure the table stays null and the next lookup tries again.
    if (g_table == nullptr && publish_builtin() != QV_OK) QV_STACK_TRACE();
    return g_table;
}

QV_ProductType *lookup(int code) QV_REQUIRES(table_mutex()) {
    return find_in(table_or_builtin(), code);
}

// The arguments must end with QV_PRODUCT_LIST_END, or the loop reads past them. A -2 is collected
// like a code and dropped later by walk_codes.
std::vector<int> collect_codes(va_list args) {
    std::vector<int> codes;
    for (int code = va_arg(args, int); code != QV_PRODUCT_LIST_END; code = va_arg(args, int)) codes.push_back(code);
    return codes;
}

// Walks a code list: each code must name an edition; -2 is skipped.
QV_Status walk_codes(const char *function, const std::vector<int> &codes,
                     const std::function<QV_Status(QV_ProductType *)> &visit) QV_REQUIRES(table_mutex()) {
    for (int code : codes) {
        // Has to come before the test for negative codes, which would refuse -2.
        if (code == QV_PRODUCT_LIST_SKIP) continue;
        if (code < 0) {
            QV_ERROR_AT("%s: invalid product type code %d", function, code);
            return QV_BAD_PARAMETER;
        }
        QV_ProductType *record = lookup(code);
        // The walk stops at the first bad code, but codes before it have already been visited:
        // with the built-in table, 1, 2, 99, 5 changes 1 and 2, fails at 99 and never reaches 5.
        // Run it inside qv_product_type_list_change when a partial change must not remain.
        if (record == nullptr) {
            QV_ERROR_AT("%s: product type code %d not found", function, code);
            return QV_BAD_PARAMETER;
        }
        QV_Status status = visit(record);
        if (status != QV_OK) return status;
    }
    return QV_OK;
}

// The record of a code for a query; logs "<function>: product type code %d not found".
QV_ProductType *queried(const char *function, int code) QV_REQUIRES(table_mutex()) {
    QV_ProductType *record = lookup(code);
    if (record == nullptr) QV_ERROR_AT("%s: product type code %d not found", function, code);
    return record;
}

// The lock is taken inside the try, so a failed mutex creation is caught too. When the operation
// throws, unwinding releases the lock before the handler returns QV_OUT_OF_MEMORY.
template <typename Operation>
QV_Status guarded(Operation operation) {
    try {
        TableLock lock;
        return operation();
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Adds an event type (events) or a zone type to the editions of a code list, or to every edition when
// codes is null.
QV_Status add_type_to(const char *function, int type, bool events, const std::vector<int> *codes) {
    // Validity does not depend on the edition, so it is settled once, before the table is locked.
    const bool valid = events ? qv_event_is_valid_type(type) : qv_zone_type_is_valid(type);
    return guarded([&]() QV_REQUIRES(table_mutex()) {
        const auto add = [&](QV_ProductType *record) {
            return events ? add_event_to(record, type, valid) : add_zone_to(record, type, valid);
        };
        return codes != nullptr ? walk_codes(function, *codes, add) : for_each_record(table_or_builtin(), add);
    });
}

// Adding twice is harmless, since insert_sorted keeps a value already present. A type unknown to
// the registry gives a warning when adding and is passed over silently when removing.
QV_Status change_zone_counting(bool add) {
    const bool valid[] = {qv_event_is_valid_type(kZoneCountingEntering), qv_event_is_valid_type(kZoneCountingExiting)};
    return guarded([&]() QV_REQUIRES(table_mutex()) {
        // Editions missing from the table are skipped.
        for (int code : kZoneCountingEditions) {
            QV_ProductType *record = lookup(code);
            if (record == nullptr) continue;
            const int types[] = {kZoneCountingEntering, kZoneCountingExiting};
            for (int i = 0; i < 2; i++) {
                if (!add) {
                    if (valid[i]) remove_sorted(record->eventTypes, &record->numEventTypes, types[i]);
                    continue;
                }
                QV_Status status = add_event_to(record, types[i], valid[i]);
                if (status != QV_OK) return status;
            }
        }
        // Spelled out as QV_Status so that both returns of the lambda deduce the same type.
        return QV_Status{QV_OK};
    });
}

}  // namespace

// ---- Filling ----

QV_Status add_product_type(const char *name, int code, int simulateLive, int eventCapacityHint, int zoneCapacityHint) {
    if (name == nullptr) {
        QV_ERROR_AT("add_product_type: NULL productName pointer");
        return QV_BAD_PARAMETER;
    }
    if (code < QV_PRODUCT_MIN_CODE || code > QV_PRODUCT_MAX_CODE) {
        QV_ERROR_AT("add_product_type: invalid productTypeCode");
        return QV_BAD_PARAMETER;
    }
    return guarded([&]() QV_REQUIRES(table_mutex()) {
        // Starts an empty table and not the built-in one, so a server that registers two editions
        // first gets exactly those two. If a lookup has already built the defaults, the new
        // edition joins them or replaces the one with its code.
        if (g_table == nullptr) {
            QV_Status status = create_table(&g_table);
            if (status != QV_OK) return status;
        }
        return put_record(g_table, name, code, simulateLive, eventCapacityHint, zoneCapacityHint);
    });
}

// Replaces the whole table, including editions that were registered through add_product_type.
QV_Status qv_product_type_list_init_default(void) {
    return guarded([]() QV_REQUIRES(table_mutex()) {
        QV_Status status = publish_builtin();
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    });
}

// The lock is handed from one call to the other, which the analysis cannot follow.
void qv_product_type_list_lock(void) QV_NO_THREAD_SAFETY_ANALYSIS {
    // Pair each call with an unlock on the same thread. The lock is recursive, so the other
    // functions can be called in between.
    qv_mutex_lock(&table_mutex());
}

void qv_product_type_list_unlock(void) QV_NO_THREAD_SAFETY_ANALYSIS {
    qv_mutex_release(&table_mutex());
}

QV_Status qv_product_type_list_change(QV_Status (*change)(void *argument), void *argument) {
    if (change == nullptr) {
        QV_ERROR_AT("qv_product_type_list_change: null change");
        return QV_BAD_PARAMETER;
    }
    // The change runs on a copy of the table, which replaces it only when the whole change succeeded.
    QV_Status status = guarded([&]() QV_REQUIRES(table_mutex()) {
        // During the change g_table is the copy, so the ordinary functions called from it work on
        // the copy without knowing.
        QV_HashTable *kept = g_table;
        QV_HashTable *copy = nullptr;
        // With no table yet there is nothing to copy; the change then starts from null, where an
        // add begins an empty table and a lookup builds the defaults.
        if (kept != nullptr) {
            QV_Status copied = copy_table(kept, &copy);
            if (copied != QV_OK) return copied;
        }
        g_table = copy;
        QV_Status changed = QV_OUT_OF_MEMORY;
        // Caught here and not left to guarded, because the exception would otherwise skip the swap
        // below and leave the half-changed copy published.
        try {
            changed = change(argument);
        } catch (const std::bad_alloc &) {
            changed = QV_OUT_OF_MEMORY;
        }
        // After this line kept is the table to discard: the former one on success, the changed one
        // on failure. g_table is read again here, so a change that rebuilt the table itself is
        // handled too.
        if (changed != QV_OK) std::swap(kept, g_table);
        if (kept != nullptr) qv_hash_table_finish(&kept);
        return changed;
    });
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// ---- Lookups ----

QV_ProductType *qv_product_type_find(int code) {
    // Null can mean a code that is negative or not in the table, a table that could not be built,
    // or a failed allocation.
    try {
        TableLock lock;
        return lookup(code);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

bool qv_product_type_exists(int code) {
    return qv_product_type_find(code) != nullptr;
}

const char *qv_product_type_get_name(int code) {
    // One buffer per thread, so the next unknown code asked for on the same thread overwrites the
    // text.
    thread_local char unknown[QV_PRODUCT_UNKNOWN_NAME_SIZE];
    try {
        TableLock lock;
        // The name goes out through the text pool and not as the record's own string, which is
        // freed with the record.
        if (const QV_ProductType *record = lookup(code))
            return qv_domain_pool_text(qv_string_get_charptr_or_empty(&record->name));
    } catch (const std::bad_alloc &) {
    }
    qv_snprintf(unknown, sizeof(unknown), "?? Unknown - %d ??", code);
    return unknown;
}

// An unknown code gives 0 without an error in the log, unlike the membership queries.
int qv_is_simulate_live_video_from_file_allowed_for_product(int code) {
    TableLock lock;
    const QV_ProductType *record = lookup(code);
    return record != nullptr ? record->simulateLive : 0;
}

QV_Status qv_product_type_name_code(int code, char *buffer) {
    if (buffer == nullptr || code < QV_PRODUCT_MIN_CODE || code > QV_PRODUCT_MAX_CODE) {
        QV_ERROR_AT("qv_product_type_name_code: invalid productTypeCode %d", code);
        return QV_BAD_PARAMETER;
    }
    qv_domain_catalogue_code(buffer, "KTRPN", code);
    return QV_OK;
}

// Does not consult the table, so it answers for codes 1 to 255 whether registered or not, and
// fill_builtin can use it while the table is being built.
const char *qv_product_type_catalogue_name(int code, QV_LangId language) {
    char name[QV_DOMAIN_CODE_SIZE];
    if (qv_product_type_name_code(code, name) != QV_OK) return "";
    return qv_get_gui_text_by_code(language, name, 1);
}

// ---- Membership ----

bool qv_event_is_valid_type_for_product(int type, int code) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_event_is_valid_type_for_product", code);
    if (record == nullptr) return false;
    // An edition without types is logged as an error, to tell it from one that merely lacks the
    // asked type.
    if (record->numEventTypes == 0) {
        QV_ERROR_AT("qv_event_is_valid_type_for_product: no valid event types for product type code %d", code);
        return false;
    }
    return std::binary_search(record->eventTypes, record->eventTypes + record->numEventTypes, type);
}

bool qv_zone_is_valid_type_for_product(int type, int code) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_zone_is_valid_type_for_product", code);
    if (record == nullptr) return false;
    if (record->numZoneTypes == 0) {
        QV_ERROR_AT("qv_zone_is_valid_type_for_product: no valid zone types for product type code %d", code);
        return false;
    }
    return std::binary_search(record->zoneTypes, record->zoneTypes + record->numZoneTypes, type);
}

int qv_event_get_num_event_types_for_product(int code) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_event_get_num_event_types_for_product", code);
    return record != nullptr ? record->numEventTypes : 0;
}

int qv_zone_get_num_zone_types_for_product(int code) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_zone_get_num_zone_types_for_product", code);
    return record != nullptr ? record->numZoneTypes : 0;
}

// Indexes follow ascending type values. Hold the list lock across a loop over the count and this
// call, since the list may change between them.
int qv_event_get_type_at_for_product(int code, int index) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_event_get_type_at_for_product", code);
    if (record == nullptr) return 0;
    if (index < 0 || index >= record->numEventTypes) {
        QV_ERROR_AT("qv_event_get_type_at_for_product: Invalid index %d for product type code %d", index, code);
        return 0;
    }
    return record->eventTypes[index];
}

// 0 is also a zone type that the built-in editions have, so a result of 0 does not prove an error;
// check the index against the count.
int qv_zone_get_type_at_for_product(int code, int index) {
    TableLock lock;
    const QV_ProductType *record = queried("qv_zone_get_type_at_for_product", code);
    if (record == nullptr) return 0;
    if (index < 0 || index >= record->numZoneTypes) {
        QV_ERROR_AT("qv_zone_get_type_at_for_product: Invalid index %d for product type code %d", index, code);
        return 0;
    }
    return record->zoneTypes[index];
}

// ---- Changing memberships ----

QV_Status qv_add_event_type_to_products(int type, ...) {
    va_list args;
    va_start(args, type);
    // For example (0x64, 1, 6, -1) gives the type to editions 1 and 6.
    const std::vector<int> codes = collect_codes(args);
    va_end(args);
    return add_type_to("qv_add_event_type_to_products", type, true, &codes);
}

QV_Status qv_add_zone_type_to_products(int type, ...) {
    va_list args;
    va_start(args, type);
    const std::vector<int> codes = collect_codes(args);
    va_end(args);
    return add_type_to("qv_add_zone_type_to_products", type, false, &codes);
}

QV_Status qv_add_event_type_to_all_products(int type) {
    // The null function name is never used, since only walk_codes logs it and that runs only with
    // a code list.
    return add_type_to(nullptr, type, true, nullptr);
}

QV_Status qv_add_zone_type_to_all_products(int type) {
    return add_type_to(nullptr, type, false, nullptr);
}

QV_Status qv_remove_event_type_to_products(int type, ...) {
    va_list args;
    va_start(args, type);
    const std::vector<int> codes = collect_codes(args);
    va_end(args);
    const bool valid = qv_event_is_valid_type(type);
    return guarded([&]() QV_REQUIRES(table_mutex()) {
        return walk_codes("qv_remove_event_type_to_products", codes, [&](QV_ProductType *record) {
            // An unregistered type removes nothing and logs no warning, yet the codes of the list
            // are still checked.
            if (valid) remove_sorted(record->eventTypes, &record->numEventTypes, type);
            return QV_Status{QV_OK};
        });
    });
}

// Returns 0 in every case, so a walk that uses it goes on to the next edition. Taking the lock
// again inside such a walk works because it is recursive.
int remove_product_event_type_cb(QV_ProductType *product, void *type) {
    if (product == nullptr || type == nullptr) return 0;
    TableLock lock;
    remove_sorted(product->eventTypes, &product->numEventTypes, *static_cast<const int *>(type));
    return 0;
}

QV_Status qv_product_type_list_iterate(QV_ProductTypeCallback callback, void *user) {
    if (callback == nullptr) {
        QV_NULL_PARAMETER("qv_product_type_list_iterate");
        return QV_BAD_PARAMETER;
    }
    return guarded([&]() QV_REQUIRES(table_mutex()) {
        // QV_BAD_PARAMETER serves here only to stop the walk; its result is dropped, so ending
        // early on the callback's wish still counts as QV_OK.
        for_each_record(table_or_builtin(),
                        [&](QV_ProductType *record) { return callback(record, user) != 0 ? QV_BAD_PARAMETER : QV_OK; });
        return QV_Status{QV_OK};
    });
}

QV_Status qv_product_add_zone_people_counting_events(void) {
    return change_zone_counting(true);
}

QV_Status qv_product_remove_zone_people_counting_events(void) {
    return change_zone_counting(false);
}

// Tests 0x57 alone as the sign of line counting; the built-in rows hand it out together with 0x58.
bool qv_product_supports_line_counting(int code) {
    return qv_event_is_valid_type_for_product(kLineCountingEntering, code);
}

void qv_product_type_list_free(void) {
    TableLock lock;
    if (g_table != nullptr) qv_hash_table_finish(&g_table);
}
