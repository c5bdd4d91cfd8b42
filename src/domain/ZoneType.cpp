// Zone-type registry: built-in table, server lists published in one step,
// lookups without locks.
#include "domain/ZoneType.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "domain/DomainInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVMutex.h"
#include "runtime/QVUtf.h"

namespace {

// One generation of the registry. Columns and the map never move once the
// table is published; rows below count are complete. A server table has its
// text columns; the built-in and the empty table have none.
struct ZoneTypeTable {
    // Exclusive upper bound for type codes. It stays 0 in the empty table, so index_in rejects
    // each code there before it touches the null map.
    int lastUnused = 0;
    // Rows the columns have room for. The built-in and empty tables keep 0, which stops
    // qv_zone_add_zone_type from appending to either of them.
    int capacity = 0;
    // Stored with release after a row's columns are written, so a reader that loads it with
    // acquire may read the rows below it.
    std::atomic<int> count{0};
    int *types = nullptr;
    int *numPoints = nullptr;
    int *allowImgPlane = nullptr;
    int *allowGround = nullptr;
    int *attributes = nullptr;
    char **names = nullptr;
    char **descriptions = nullptr;
    // Atomic because a missing copy can be filled in after the table is published, while readers
    // are looking at the slot.
    std::atomic<char *> *ansiNames = nullptr;
    std::atomic<char *> *ansiDescriptions = nullptr;
    std::atomic<int> *map = nullptr;  // lastUnused entries, -1 for a code not registered
    bool mapBuilt = false;
};

// The five arrays below are parallel, one row per position, and must be edited together. Position
// 3, for example, is type 5 with 6 points, both planes allowed and attribute 0x08. A new code at
// or above QV_ZONE_BUILTIN_LAST_UNUSED also needs that bound raised, or fill_map writes past the
// map.
constexpr int kBuiltinCount = QV_ZONE_BUILTIN_TYPE_COUNT;
// Codes 2 and 13 have an enum name but no row here, so they look up as -1 while the built-in table
// is current.
int g_builtinTypes[kBuiltinCount] = {0, 1, 3, 5, 6, 8, 9, 12, 14, 15, 16, 18, 19, 20, 21, 22, 23, 26, 30, 33};
int g_builtinNumPoints[kBuiltinCount] = {0, 4, 4, 6, 4, 4, 4, 4, 4, 4, 3, 3, 4, 4, 4, 4, 0, 4, 3, 4};
int g_builtinImgPlane[kBuiltinCount] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1};
int g_builtinGround[kBuiltinCount] = {0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 0, 1};
int g_builtinAttributes[kBuiltinCount] = {0,    0x01, 0x02, 0x08, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                                          0x10, 0x10, 0x01, 0x01, 0x01, 0x01, 0,    0x01, 0x20, 0x40};

struct AttributeName {
    int bit;
    const char *name;
};
// The entry with bit 0 ends the search in qv_zone_attribute_get_name and is subtracted in
// qv_zone_attribute_count, so it must stay last.
constexpr AttributeName kAttributeNames[] = {
    {QV_ZONE_ATTR_RECTANGLE, "Rectangle"}, {QV_ZONE_ATTR_DIRECTION, "Direction"},
    {QV_ZONE_ATTR_BIDIRECTION, "Bi-direction"}, {QV_ZONE_ATTR_UTURN, "U-turn"},
    {QV_ZONE_ATTR_LINE, "Line"}, {QV_ZONE_ATTR_MULTI_SEGMENT, "Multi-segment"},
    {QV_ZONE_ATTR_STERILE, "Sterile"}, {0, ""},
};

// Both fixed tables live inside the registry, so emptying it or going back to the built-in list
// needs no new table.
struct Registry {
    QV_Lock writer;  // one refill at a time; readers take nothing
    std::atomic<ZoneTypeTable *> current{nullptr};
    std::vector<ZoneTypeTable *> retired QV_GUARDED_BY(writer);  // replaced tables: their texts may still be held
    ZoneTypeTable builtin;
    ZoneTypeTable empty;
    std::atomic<int> builtinMap[QV_ZONE_BUILTIN_LAST_UNUSED];
};

// Builds the code-to-row map for a table no reader can see yet, hence the relaxed stores;
// publishing the table makes them visible. Each code in the rows must already be below lastUnused.
// Rows are walked upwards, so the last row of a repeated code is the one the map keeps.
void fill_map(ZoneTypeTable *table) {
    for (int code = 0; code < table->lastUnused; ++code) table->map[code].store(-1, std::memory_order_relaxed);
    const int count = table->count.load(std::memory_order_relaxed);
    for (int index = 0; index < count; ++index) table->map[table->types[index]].store(index, std::memory_order_relaxed);
    table->mapBuilt = true;
}

Registry *make_registry() {
    Registry *registry = new Registry;
    ZoneTypeTable &builtin = registry->builtin;
    builtin.lastUnused = QV_ZONE_BUILTIN_LAST_UNUSED;
    builtin.count.store(kBuiltinCount, std::memory_order_relaxed);
    builtin.types = g_builtinTypes;
    builtin.numPoints = g_builtinNumPoints;
    builtin.allowImgPlane = g_builtinImgPlane;
    builtin.allowGround = g_builtinGround;
    builtin.attributes = g_builtinAttributes;
    builtin.map = registry->builtinMap;
    fill_map(&builtin);
    registry->empty.mapBuilt = true;
    // Comes after fill_map so that the release store covers the finished map.
    registry->current.store(&builtin, std::memory_order_release);
    // The exit handler only swaps in the empty table. The registry object outlives it, so a lookup
    // made later during exit still finds valid memory and reports an unknown type.
    std::atexit(qv_zone_type_list_free);
    return registry;
}

// Built on first use, with its map, and never destroyed.
Registry &registry() {
    // The language runs this initialiser once even when several threads arrive together. Holding a
    // pointer rather than an object means no destructor runs at exit.
    static Registry *instance = make_registry();
    return *instance;
}

// Takes the current table with acquire, which pairs with the exchange in publish. A lookup should
// call this once and use that pointer for both the index and the column, because a refill between
// two calls could pair an index from one table with the columns of another.
const ZoneTypeTable *table() {
    return registry().current.load(std::memory_order_acquire);
}

// The acquire load pairs with the release store in append_row: a reader that sees a row number
// here also sees that row's columns, even if count has not yet been raised.
int index_in(const ZoneTypeTable *table, QV_ZoneType type) {
    if (type < 0 || type >= table->lastUnused) return -1;
    return table->map[type].load(std::memory_order_acquire);
}

// Allocates a column and starts the lifetime of its elements, which the atomic types need before
// use. T() leaves numbers at 0 and pointers null. Returns null when the allocation fails;
// destructors are not run later, as the element types used here have trivial ones.
template <typename T>
T *new_column(size_t count) {
    void *memory = qv_calloc(count * sizeof(T));
    if (memory == nullptr) return nullptr;
    T *column = static_cast<T *>(memory);
    for (size_t i = 0; i < count; ++i) new (&column[i]) T();
    return column;
}

// Frees a table that was never published.
void discard(ZoneTypeTable *table) {
    if (table == nullptr) return;
    // Zero when new_table fails part-way, so the loop is skipped and the possibly null columns are
    // not indexed.
    const int count = table->count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (table->names != nullptr) qv_free(table->names[i]);
        if (table->descriptions != nullptr) qv_free(table->descriptions[i]);
        // ANSI copies come from qv_utf_convert and go back through free, unlike the qv_strdup
        // texts above, which go back through qv_free. The two must not be mixed.
        if (table->ansiNames != nullptr) free(table->ansiNames[i].load(std::memory_order_relaxed));
        if (table->ansiDescriptions != nullptr) free(table->ansiDescriptions[i].load(std::memory_order_relaxed));
    }
    qv_free(table->types);
    qv_free(table->numPoints);
    qv_free(table->allowImgPlane);
    qv_free(table->allowGround);
    qv_free(table->attributes);
    qv_free(table->names);
    qv_free(table->descriptions);
    qv_free(table->ansiNames);
    qv_free(table->ansiDescriptions);
    qv_free(table->map);
    delete table;
}

// An empty server table for numZones rows below lastUnused, its map all -1; null when out of memory.
ZoneTypeTable *new_table(int numZones, int lastUnused) {
    ZoneTypeTable *table = new (std::nothrow) ZoneTypeTable;
    if (table == nullptr) {
        QV_ERROR_AT(": out of memory. Size requested = %zu", sizeof(ZoneTypeTable));
        return nullptr;
    }
    const size_t rows = static_cast<size_t>(numZones);
    table->capacity = numZones;
    table->lastUnused = lastUnused;
    table->types = new_column<int>(rows);
    table->numPoints = new_column<int>(rows);
    table->allowImgPlane = new_column<int>(rows);
    table->allowGround = new_column<int>(rows);
    table->attributes = new_column<int>(rows);
    table->names = new_column<char *>(rows);
    table->descriptions = new_column<char *>(rows);
    table->ansiNames = new_column<std::atomic<char *>>(rows);
    table->ansiDescriptions = new_column<std::atomic<char *>>(rows);
    table->map = new_column<std::atomic<int>>(static_cast<size_t>(lastUnused));
    // The columns are checked together after all allocations, so one discard releases whichever of
    // them succeeded.
    if (table->types == nullptr || table->numPoints == nullptr || table->allowImgPlane == nullptr ||
        table->allowGround == nullptr || table->attributes == nullptr || table->names == nullptr ||
        table->descriptions == nullptr || table->ansiNames == nullptr || table->ansiDescriptions == nullptr ||
        table->map == nullptr) {
        discard(table);
        return nullptr;
    }
    // count is still 0, so this just sets each map entry to -1; the zeroed memory would otherwise
    // send unregistered codes to row 0.
    fill_map(table);
    return table;
}

// Converts the row's missing ANSI copies; a copy already there is kept.
QV_Status make_ansi_row(ZoneTypeTable *table, int index) {
    // The built-in and empty tables have no server texts to convert, which counts as success.
    if (table->names == nullptr || table->descriptions == nullptr) return QV_OK;
    struct Column {
        char *const *utf8;
        std::atomic<char *> *ansi;
    } columns[] = {{table->names, table->ansiNames}, {table->descriptions, table->ansiDescriptions}};
    for (const Column &column : columns) {
        // A reader may already hold this pointer, so it is neither replaced nor freed. Relaxed is
        // enough because callers either hold the writer lock or own a table that is not yet
        // published.
        if (column.ansi[index].load(std::memory_order_relaxed) != nullptr) continue;
        char *copy = nullptr;
        QV_Status status = qv_utf_convert(column.utf8[index], QV_CP_UTF8, &copy, QV_CP_ACP);
        if (status != QV_OK) {
            free(copy);
            return status;
        }
        // Release makes the converted bytes visible to a reader that picks up the pointer in
        // text_of. If the name succeeds and the description then fails, the name's copy stays and
        // a later call converts only the description.
        column.ansi[index].store(copy, std::memory_order_release);
    }
    return QV_OK;
}

// Appends one row; it becomes visible to readers only once complete.
QV_Status append_row(ZoneTypeTable *table, const QV_ZoneTypeEntry &entry) {
    // The caller must have checked that the type is within 0 to lastUnused - 1 and that a row is
    // free; nothing here checks again.
    const int row = table->count.load(std::memory_order_relaxed);
    char *name = qv_strdup(entry.name != nullptr ? entry.name : "");
    char *description = qv_strdup(entry.description != nullptr ? entry.description : "");
    // Both texts are secured before the table is touched, so running out of memory leaves no
    // half-written row.
    if (name == nullptr || description == nullptr) {
        qv_free(name);
        qv_free(description);
        return QV_OUT_OF_MEMORY;
    }
    table->names[row] = name;
    table->descriptions[row] = description;
    table->types[row] = entry.type;
    table->numPoints[row] = entry.numPoints;
    table->allowImgPlane[row] = entry.allowImgPlane;
    table->allowGround[row] = entry.allowGround;
    table->attributes[row] = entry.attributes;
    // A row without ANSI copies still serves its UTF-8 texts.
    if (make_ansi_row(table, row) != QV_OK) QV_STACK_TRACE();
    // Must follow the column writes, since readers reach a row through the map without looking at
    // count. For a repeated code the entry moves to the newer row: with type 7 in rows 2 and 5,
    // lookups use row 5, while row 2 still counts and is still returned by
    // qv_zone_type_get_type_at.
    table->map[entry.type].store(row, std::memory_order_release);
    table->count.store(row + 1, std::memory_order_release);
    return QV_OK;
}

// Makes the table current; the one it replaces is retired, never freed.
void publish(Registry &reg, ZoneTypeTable *table) QV_REQUIRES(reg.writer) {
    // The release half hands the new table's contents to readers; the acquire half lets this
    // writer see what was put in the old one.
    ZoneTypeTable *old = reg.current.exchange(table, std::memory_order_acq_rel);
    // The fixed tables can be published again later, so they do not belong in the retired list.
    if (old == &reg.builtin || old == &reg.empty || old == table) return;
    try {
        reg.retired.push_back(old);
    } catch (const std::bad_alloc &) {
        // Left unreachable but still alive: readers may hold its texts.
    }
}

bool valid_last_unused(int lastUnused) {
    // With the maximum of 65536 the highest usable code is 65535. The bound also keeps the map's
    // size in check.
    return lastUnused > 0 && lastUnused <= QV_ZONE_TYPE_MAX_LAST_UNUSED;
}

bool valid_num_zones(int numZones) {
    return numZones > 0 && numZones <= QV_ZONE_TYPE_MAX_COUNT;
}

// Unknown types give 0, the same answer as a registered type without attributes, such as built-in
// type 23. Use qv_zone_type_is_valid to tell them apart.
int attributes_of(QV_ZoneType type) {
    const ZoneTypeTable *current = table();
    int index = index_in(current, type);
    return index < 0 ? 0 : current->attributes[index];
}

const char *text_of(QV_ZoneType type, QV_LangId language, int utf8, bool name) {
    const ZoneTypeTable *current = table();
    int index = index_in(current, type);
    if (index < 0) return nullptr;
    // Server texts exist in one language, so the language argument matters only for the catalogue
    // path below.
    if (current->names != nullptr) {
        if (utf8) return name ? current->names[index] : current->descriptions[index];
        // Null when the row's conversion failed and no later call has filled it in, even though
        // the type is known.
        return (name ? current->ansiNames : current->ansiDescriptions)[index].load(std::memory_order_acquire);
    }
    char code[QV_DOMAIN_CODE_SIZE];
    qv_domain_catalogue_code(code, name ? "KTRZN" : "KTRZD", type);
    const char *text = qv_get_gui_text_by_code(language, code, utf8);
    // A missing catalogue text is only logged; the caller still receives the null or empty string.
    if (text == nullptr || text[0] == '\0') {
        if (name)
            QV_ERROR_AT("qv_zone_type_get_name_ext: Missing Zone Name in language file for zoneType %d", type);
        else
            QV_ERROR_AT("qv_zone_type_get_description_ext: Missing Zone Description in language file for zoneType %d",
                        type);
    }
    return text;
}

}  // namespace

// ---- Refilling ----

QV_Status qv_zone_realloc_type_list(int numZones, int lastUnused) {
    if (!valid_last_unused(lastUnused)) {
        QV_ERROR_AT("qv_zone_realloc_type_list: invalid lastUnused");
        return QV_BAD_PARAMETER;
    }
    if (!valid_num_zones(numZones)) {
        QV_ERROR_AT("qv_zone_realloc_type_list: invalid numZones");
        return QV_BAD_PARAMETER;
    }
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    ZoneTypeTable *table = new_table(numZones, lastUnused);
    // The previous list is gone whether or not the allocation worked: on failure the empty table
    // takes its place. qv_zone_type_list_refill instead keeps the old list. Until the adds are
    // done, readers see a partly filled registry.
    publish(reg, table != nullptr ? table : &reg.empty);
    return table != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
}

QV_Status qv_zone_add_zone_type(QV_ZoneType type, const char *name, const char *description, int numPoints,
                                int allowImgPlane, int allowGround, int attributes) {
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    // The writer lock is held and current changes only under it, so a relaxed load is enough.
    ZoneTypeTable *current = reg.current.load(std::memory_order_relaxed);
    if (type < 0 || type >= current->lastUnused) {
        QV_ERROR_AT("qv_zone_add_zone_type: bad type");
        return QV_BAD_PARAMETER;
    }
    // Also the refusal for the built-in table: its 20 rows exceed its capacity of 0, so its static
    // arrays are never appended to.
    if (current->count.load(std::memory_order_relaxed) >= current->capacity) {
        QV_ERROR_AT("qv_zone_add_zone_type: too many types");
        return QV_BAD_PARAMETER;
    }
    // The table is already live, so readers can find this type as soon as append_row stores its
    // map entry.
    QV_Status status =
        append_row(current, {type, name, description, numPoints, allowImgPlane, allowGround, attributes});
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_zone_type_list_refill(int numZones, int lastUnused, const QV_ZoneTypeEntry *zones, int count) {
    if (!valid_last_unused(lastUnused)) {
        QV_ERROR_AT("qv_zone_type_list_refill: invalid lastUnused %d", lastUnused);
        return QV_BAD_PARAMETER;
    }
    if (!valid_num_zones(numZones)) {
        QV_ERROR_AT("qv_zone_type_list_refill: invalid numZones %d", numZones);
        return QV_BAD_PARAMETER;
    }
    // A null list is accepted with a count of 0. That publishes a server table without rows, in
    // which each lookup fails until types are added.
    if (count < 0 || (count > 0 && zones == nullptr)) {
        QV_NULL_PARAMETER("qv_zone_type_list_refill");
        return QV_BAD_PARAMETER;
    }
    if (count > numZones) {
        QV_ERROR_AT("qv_zone_type_list_refill: too many types (%d for %d)", count, numZones);
        return QV_BAD_PARAMETER;
    }
    // append_row uses the code as a map index unchecked, so the whole list is tested first. With
    // lastUnused 34, code 33 passes and 34 is refused.
    for (int i = 0; i < count; ++i) {
        if (zones[i].type < 0 || zones[i].type >= lastUnused) {
            QV_ERROR_AT("qv_zone_type_list_refill: bad type %d at %d", zones[i].type, i);
            return QV_BAD_PARAMETER;
        }
    }
    // Filled without the lock, since no other thread can reach the table yet; allocation and text
    // conversion therefore do not hold up other writers.
    ZoneTypeTable *table = new_table(numZones, lastUnused);
    if (table == nullptr) return QV_OUT_OF_MEMORY;
    for (int i = 0; i < count; ++i) {
        if (append_row(table, zones[i]) != QV_OK) {
            // Freeing is allowed here because the table was not published, so no reader can hold
            // its texts.
            discard(table);
            return QV_OUT_OF_MEMORY;
        }
    }
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    publish(reg, table);
    return QV_OK;
}

void qv_zone_type_list_free(void) {
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    // Despite the name, no table memory is released: the old table is retired, and texts already
    // handed out stay readable.
    publish(reg, &reg.empty);
}

void qv_zone_type_list_restore_builtin(void) {
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    publish(reg, &reg.builtin);
}

QV_Status qv_zone_type_make_ansi_names_at(int index) {
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    ZoneTypeTable *current = reg.current.load(std::memory_order_relaxed);
    // index is a row number, not a type code. The empty table has no rows, so it refuses every
    // index.
    if (index < 0 || index >= current->count.load(std::memory_order_relaxed)) return QV_BAD_PARAMETER;
    QV_Status status = make_ansi_row(current, index);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_zone_type_make_ansi_names(void) {
    Registry &reg = registry();
    QV_LockGuard lock(reg.writer);
    ZoneTypeTable *current = reg.current.load(std::memory_order_relaxed);
    const int count = current->count.load(std::memory_order_relaxed);
    for (int index = 0; index < count; ++index) {
        QV_Status status = make_ansi_row(current, index);
        // Stops at the first failure. Rows converted before it keep their copies, and another call
        // skips those and tries the rest.
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    return QV_OK;
}

// ---- Lookups ----

int qv_zone_type_get_index(QV_ZoneType type) {
    return index_in(table(), type);
}

QV_Bool qv_zone_type_is_valid(QV_ZoneType type) {
    return qv_zone_type_get_index(type) >= 0 ? QV_TRUE : QV_FALSE;
}

int qv_zone_type_get_count(void) {
    return table()->count.load(std::memory_order_acquire);
}

QV_ZoneType qv_zone_type_get_type_at(int index) {
    const ZoneTypeTable *current = table();
    // 0 is also the code in the built-in table's first row, so the result alone does not show that
    // the index was out of range. A refill between qv_zone_type_get_count and this call can change
    // what an index refers to.
    if (index < 0 || index >= current->count.load(std::memory_order_acquire)) return 0;
    return current->types[index];
}

int qv_zone_type_get_num_points(QV_ZoneType type) {
    const ZoneTypeTable *current = table();
    int index = index_in(current, type);
    return index < 0 ? 0 : current->numPoints[index];
}

int qv_zone_type_allow_img_plane(QV_ZoneType type) {
    const ZoneTypeTable *current = table();
    int index = index_in(current, type);
    return index < 0 ? 0 : current->allowImgPlane[index];
}

int qv_zone_type_allow_ground(QV_ZoneType type) {
    const ZoneTypeTable *current = table();
    int index = index_in(current, type);
    return index < 0 ? 0 : current->allowGround[index];
}

int qv_zone_type_get_attributes(QV_ZoneType type) {
    return attributes_of(type);
}

int qv_zone_type_is_rectangle(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_RECTANGLE;
}
int qv_zone_type_is_direction(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_DIRECTION;
}
int qv_zone_type_is_bidirection(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_BIDIRECTION;
}
int qv_zone_type_is_uturn(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_UTURN;
}
int qv_zone_type_is_line(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_LINE;
}
int qv_zone_type_is_multi_segment(QV_ZoneType type) {
    return attributes_of(type) & QV_ZONE_ATTR_MULTI_SEGMENT;
}
int qv_zone_type_is_sterile(QV_ZoneType type) {
    // Yields 64 rather than 1 for a sterile type, so test for non-zero instead of comparing with
    // QV_TRUE.
    return attributes_of(type) & QV_ZONE_ATTR_STERILE;
}

int qv_zone_type_is_quadrilateral(QV_ZoneType type) {
    // The bits add up to 0x47. Built-in type 33 (0x40) gives 1, while the U-turn type 5 (0x08)
    // gives 0 although it is made of two four-point halves.
    constexpr int mask =
        QV_ZONE_ATTR_RECTANGLE | QV_ZONE_ATTR_DIRECTION | QV_ZONE_ATTR_BIDIRECTION | QV_ZONE_ATTR_STERILE;
    return (attributes_of(type) & mask) != 0 ? 1 : 0;
}

int qv_zone_type_is_directional(QV_ZoneType type) {
    // 0x46, the mask above without the rectangle bit: type 3 (0x02) gives 1 and type 1 (0x01)
    // gives 0.
    constexpr int mask = QV_ZONE_ATTR_DIRECTION | QV_ZONE_ATTR_BIDIRECTION | QV_ZONE_ATTR_STERILE;
    return (attributes_of(type) & mask) != 0 ? 1 : 0;
}

const char *qv_zone_attribute_get_name(int attribute) {
    // Matches one exact bit, so a combination such as 0x03 gives null. So does 0, because the loop
    // ends at the closing entry before comparing it.
    for (const AttributeName *entry = kAttributeNames; entry->bit != 0; ++entry)
        if (entry->bit == attribute) return entry->name;
    return nullptr;
}

int qv_zone_attribute_count(void) {
    // Eight entries less the closing one gives 7.
    return static_cast<int>(sizeof(kAttributeNames) / sizeof(kAttributeNames[0])) - 1;
}

const char *qv_zone_type_get_name_ext(QV_ZoneType type, QV_LangId language, int utf8) {
    return text_of(type, language, utf8, true);
}

const char *qv_zone_type_get_description_ext(QV_ZoneType type, QV_LangId language, int utf8) {
    return text_of(type, language, utf8, false);
}

const char *qv_zone_type_get_name(QV_ZoneType type, int utf8) {
    // The language is read at each call, so a later change of the GUI language affects catalogue
    // texts but not server texts.
    return qv_zone_type_get_name_ext(type, qv_gui_get_lang(), utf8);
}

const char *qv_zone_type_get_description(QV_ZoneType type, int utf8) {
    return qv_zone_type_get_description_ext(type, qv_gui_get_lang(), utf8);
}
