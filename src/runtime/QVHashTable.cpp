// Chained hash table with lock-free lookups and locked changes.
#include "runtime/QVHashTable.h"

#include <new>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"

// A node taken out of its chain by a re-key; lookups may still stand on it.
struct QV_HashRetired {
    // The value this node points at now belongs to the element's new node, so only the node's own
    // memory is released through this entry.
    QV_HashNode *node;
    QV_HashRetired *next;
};

namespace {

// The bucket is the key modulo the bucket count: with 16 buckets, key 35 lands in bucket 3, as do
// 3 and 19. The count must be above zero because it is the divisor.
std::atomic<QV_HashNode *> *bucket_of(const QV_HashTable *table, uint32_t key) {
    return &table->buckets[key % table->bucketCount];
}

// The link that points at the key's node (null when absent).
std::atomic<QV_HashNode *> *find_link(const QV_HashTable *table, uint32_t key) {
    std::atomic<QV_HashNode *> *link = bucket_of(table, key);
    for (QV_HashNode *node = link->load(std::memory_order_acquire); node != nullptr;
         node = link->load(std::memory_order_acquire)) {
        // A relaxed load is enough for the key: it was written before the release store that
        // published the node, and the acquire load of the link makes that write visible.
        if (node->key.load(std::memory_order_relaxed) == key) return link;
        link = &node->next;
    }
    return nullptr;
}

// Publishes the node at the end of its key's chain.
void append(QV_HashTable *table, QV_HashNode *node) {
    std::atomic<QV_HashNode *> *link = bucket_of(table, node->key.load(std::memory_order_relaxed));
    for (QV_HashNode *entry = link->load(std::memory_order_relaxed); entry != nullptr;
         entry = link->load(std::memory_order_relaxed)) {
        link = &entry->next;
    }
    link->store(node, std::memory_order_release);
}

// Takes the lock of a changing or walking operation; 1 when it is gone.
QV_Status lock_table(QV_HashTable *table) {
    if (qv_mutex_lock(&table->lock) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// Walk shared by foreach and find_key: calls visit(node) for the non-null values in walk order.
template <typename Visit>
int walk(QV_HashTable *table, Visit visit) {
    // The count is read before locking and caps the visits. Elements that a visit adds through the
    // recursive lock therefore cannot prolong the walk beyond that number.
    uint32_t elements = table->count.load();
    if (elements == 0) return 0;
    if (lock_table(table) != QV_OK) return 1;
    uint32_t accepted = 0;
    int result = 0;
    for (uint32_t index = 0; index < table->bucketCount && result == 0 && accepted < elements; index++) {
        for (QV_HashNode *node = table->buckets[index].load(std::memory_order_acquire); node != nullptr;
             node = node->next.load(std::memory_order_acquire)) {
            // Null values are not counted as accepted. With three elements of which one is null,
            // accepted stops at 2 and the walk ends by running out of buckets.
            if (node->value == nullptr) continue;
            // The next link is read after the visit returns, so a visit must not remove the node
            // it was called for.
            result = visit(node);
            if (result != 0 || ++accepted >= elements) break;
        }
    }
    qv_mutex_release(&table->lock);
    return result;
}

}  // namespace

QV_Status qv_hash_table_init(QV_HashTable **table, uint32_t bucketCount, QV_HashFreeCallback freeCallback,
                             void *userData) {
    if (table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_init");
        return QV_BAD_PARAMETER;
    }
    void *memory = qv_malloc(sizeof(QV_HashTable));
    if (memory == nullptr) return QV_OUT_OF_MEMORY;
    QV_HashTable *created = new (memory) QV_HashTable;
    void *buckets = qv_calloc(static_cast<size_t>(bucketCount) * sizeof(std::atomic<QV_HashNode *>));
    if (buckets == nullptr) {
        qv_free(created);
        return QV_OUT_OF_MEMORY;
    }
    created->buckets = static_cast<std::atomic<QV_HashNode *> *>(buckets);
    // Placement new begins the lifetime of each atomic head in the raw memory and sets its chain
    // to empty.
    for (uint32_t index = 0; index < bucketCount; index++) new (&created->buckets[index]) std::atomic<QV_HashNode *>(nullptr);
    created->bucketCount = bucketCount;
    created->count.store(0);
    created->freeCallback = freeCallback;
    created->userData = userData;
    created->retired = nullptr;
    // The lock is the last step that can fail, and the caller's pointer is written only after it.
    // On every error the caller's pointer keeps its former value.
    QV_Status status = qv_mutex_create(&created->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        qv_free(buckets);
        qv_free(created);
        return status;
    }
    *table = created;
    return QV_OK;
}

QV_Status qv_hash_table_finish(QV_HashTable **table) {
    if (table == nullptr || *table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_finish");
        return QV_BAD_PARAMETER;
    }
    QV_HashTable *finished = *table;
    // Clearing comes first because it takes the lock, which is destroyed next.
    qv_hash_table_clear(finished);
    if (finished->lock.platform != nullptr) qv_mutex_finish(&finished->lock);
    qv_free(finished->buckets);
    qv_free(finished);
    *table = nullptr;
    return QV_OK;
}

QV_Status qv_hash_table_clear(QV_HashTable *table) {
    if (table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_clear");
        return QV_BAD_PARAMETER;
    }
    // Without its lock the table is still emptied.
    bool locked = qv_mutex_lock(&table->lock) == QV_OK;
    for (uint32_t index = 0; index < table->bucketCount; index++) {
        std::atomic<QV_HashNode *> *head = &table->buckets[index];
        for (QV_HashNode *node = head->load(std::memory_order_relaxed); node != nullptr;
             node = head->load(std::memory_order_relaxed)) {
            // The node is unlinked before its value is released, so a free callback that looks
            // into the table no longer finds it. The head is then read afresh for the next round.
            head->store(node->next.load(std::memory_order_relaxed), std::memory_order_release);
            if (node->value != nullptr && table->freeCallback != nullptr) table->freeCallback(node->value, table->userData);
            qv_free(node);
            table->count.fetch_sub(1);
        }
    }
    // Retired nodes get no free callback: their values moved to the replacement nodes, so calling
    // it here would release a value twice.
    while (table->retired != nullptr) {
        QV_HashRetired *entry = table->retired;
        table->retired = entry->next;
        qv_free(entry->node);
        qv_free(entry);
    }
    if (locked) qv_mutex_release(&table->lock);
    return QV_OK;
}

// Null is returned both for an absent key and for an element stored with a null value.
void *qv_hash_table_find(const QV_HashTable *table, uint32_t key) {
    if (table == nullptr) return nullptr;
    for (QV_HashNode *node = bucket_of(table, key)->load(std::memory_order_acquire); node != nullptr;
         node = node->next.load(std::memory_order_acquire)) {
        if (node->key.load(std::memory_order_relaxed) == key) return node->value;
    }
    return nullptr;
}

// On any failure the value is not stored and stays with the caller. A duplicate key leaves the
// existing element as it was.
QV_Status qv_hash_table_add(QV_HashTable *table, uint32_t key, void *value) {
    if (table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_add");
        return QV_BAD_PARAMETER;
    }
    if (lock_table(table) != QV_OK) return QV_BAD_PARAMETER;
    // The check and the append share one hold of the lock, so two threads adding the same key
    // cannot both succeed.
    if (find_link(table, key) != nullptr) {
        qv_log(QV_LOG_ERROR, "qv_hash_table_add: key value %u already in table", key);
        qv_mutex_release(&table->lock);
        return QV_BAD_PARAMETER;
    }
    void *memory = qv_malloc(sizeof(QV_HashNode));
    if (memory == nullptr) {
        qv_mutex_release(&table->lock);
        return QV_OUT_OF_MEMORY;
    }
    QV_HashNode *node = new (memory) QV_HashNode;
    node->key.store(key, std::memory_order_relaxed);
    node->value = value;
    node->next.store(nullptr, std::memory_order_relaxed);
    append(table, node);
    table->count.fetch_add(1);
    qv_mutex_release(&table->lock);
    return QV_OK;
}

// With freeValue zero the value is left untouched for the caller to dispose of. A non-zero quiet
// silences only the log line for a missing key; the status is the same.
QV_Status qv_hash_table_remove(QV_HashTable *table, uint32_t key, int freeValue, int quiet) {
    if (table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_remove");
        return QV_BAD_PARAMETER;
    }
    if (lock_table(table) != QV_OK) return QV_BAD_PARAMETER;
    std::atomic<QV_HashNode *> *link = find_link(table, key);
    if (link == nullptr) {
        qv_mutex_release(&table->lock);
        if (!quiet) qv_log(QV_LOG_ERROR, "qv_hash_table_remove: key value %u not found in table", key);
        return QV_BAD_PARAMETER;
    }
    QV_HashNode *node = link->load(std::memory_order_relaxed);
    link->store(node->next.load(std::memory_order_relaxed), std::memory_order_release);
    // The callback runs with the lock held and the node already out of its chain, while the count
    // still includes it.
    if (freeValue && node->value != nullptr && table->freeCallback != nullptr) table->freeCallback(node->value, table->userData);
    qv_free(node);
    table->count.fetch_sub(1);
    qv_mutex_release(&table->lock);
    return QV_OK;
}

int qv_hash_table_foreach(QV_HashTable *table, QV_HashForeachCallback callback, void *userData) {
    if (table == nullptr || callback == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_foreach");
        return QV_BAD_PARAMETER;
    }
    return walk(table, [&](QV_HashNode *node) { return callback(node->value, userData); });
}

// The callback receives each value with the caller's argument and a constant 0. Its first non-zero
// result is returned, and the matching key is written while the lock is still held.
int qv_hash_table_find_key(QV_HashTable *table, QV_HashFindKeyCallback callback, void *argument, uint32_t *key) {
    if (table == nullptr || callback == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_find_key");
        return QV_BAD_PARAMETER;
    }
    return walk(table, [&](QV_HashNode *node) {
        int result = callback(node->value, argument, 0);
        if (result != 0 && key != nullptr) *key = node->key.load(std::memory_order_relaxed);
        return result;
    });
}

// The value and the count stay the same, but the element goes to the end of its new chain, which
// changes its place in the walk order.
QV_Status qv_hash_table_change_key(QV_HashTable *table, uint32_t oldKey, uint32_t newKey) {
    if (table == nullptr) {
        QV_NULL_PARAMETER("qv_hash_table_change_key");
        return QV_BAD_PARAMETER;
    }
    if (oldKey == newKey) {
        QV_ERROR_AT("qv_hash_table_change_key: newKey must be different than oldKey");
        return QV_BAD_PARAMETER;
    }
    if (lock_table(table) != QV_OK) return QV_BAD_PARAMETER;
    QV_Status status = QV_OK;
    std::atomic<QV_HashNode *> *link = nullptr;
    if (find_link(table, newKey) != nullptr) {
        qv_log(QV_LOG_ERROR, "qv_hash_table_change_key: key value %u already in table", newKey);
        status = QV_BAD_PARAMETER;
    } else if ((link = find_link(table, oldKey)) == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_hash_table_change_key: key value %u not found in table", oldKey);
        status = QV_BAD_PARAMETER;
    } else {
        // The element moves to a new node; the old one leaves its chain with its link intact, so
        // that a lookup standing on it still reaches the rest of the chain.
        void *memory = qv_malloc(sizeof(QV_HashNode));
        auto *retired = static_cast<QV_HashRetired *>(qv_malloc(sizeof(QV_HashRetired)));
        // Both allocations are settled before any link changes, so running out of memory leaves
        // the element under its old key.
        if (memory == nullptr || retired == nullptr) {
            qv_free(memory);
            qv_free(retired);
            status = QV_OUT_OF_MEMORY;
        } else {
            QV_HashNode *old = link->load(std::memory_order_relaxed);
            QV_HashNode *node = new (memory) QV_HashNode;
            node->key.store(newKey, std::memory_order_relaxed);
            node->value = old->value;
            node->next.store(nullptr, std::memory_order_relaxed);
            // Appending changes only the last link of a chain, never the one that points at old.
            append(table, node);
            // Appending first means a lookup can always find the element under one of the keys.
            // The old next link must be read after that: with 8 buckets, re-keying 3 to 11 stays
            // in bucket 3, and if the old node was last, its next is now the new node.
            link->store(old->next.load(std::memory_order_relaxed), std::memory_order_release);
            *retired = QV_HashRetired{old, table->retired};
            // The list gains one entry per successful re-key and shrinks only when the table is
            // cleared.
            table->retired = retired;
        }
    }
    qv_mutex_release(&table->lock);
    return status;
}

// The number includes elements with null values, which walks skip. It is read without the lock, so
// another thread may change it right afterwards.
uint32_t qv_hash_table_get_count(const QV_HashTable *table) {
    return table != nullptr ? table->count.load() : 0;
}
