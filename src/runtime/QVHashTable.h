#pragma once
// Chained hash table from unsigned keys to values, with a fixed bucket count.
// Changes and walks take the table's recursive lock; lookups take none. A lookup may run while
// another thread adds or re-keys elements (chain links are published with release stores, and a
// re-keyed element gets a new node while the old one stays intact until the table is cleared); it
// must not run while elements are removed or the table is cleared, since their nodes are freed.

#include <atomic>
#include <cstdint>

#include "runtime/QVMutex.h"

typedef void (*QV_HashFreeCallback)(void *value, void *userData);
typedef int (*QV_HashForeachCallback)(void *value, void *userData);
typedef int (*QV_HashFindKeyCallback)(void *value, void *argument, int reserved);

struct QV_HashNode {
    std::atomic<uint32_t> key;
    void *value;  // set before the node is published, never changed
    std::atomic<QV_HashNode *> next;
};

struct QV_HashRetired;  // nodes left by re-keys, freed when the table is cleared

struct QV_HashTable {
    QV_Mutex lock;
    QV_HashRetired *retired;
    uint32_t bucketCount;
    std::atomic<uint32_t> count;
    std::atomic<QV_HashNode *> *buckets;
    QV_HashFreeCallback freeCallback;
    void *userData;
};

QV_Status qv_hash_table_init(QV_HashTable **table, uint32_t bucketCount, QV_HashFreeCallback freeCallback,
                             void *userData);
QV_Status qv_hash_table_finish(QV_HashTable **table);
QV_Status qv_hash_table_clear(QV_HashTable *table);
void *qv_hash_table_find(const QV_HashTable *table, uint32_t key);
QV_Status qv_hash_table_add(QV_HashTable *table, uint32_t key, void *value);
QV_Status qv_hash_table_remove(QV_HashTable *table, uint32_t key, int freeValue, int quiet);
// Walks buckets in index order, each chain in insertion order, skipping null values.
int qv_hash_table_foreach(QV_HashTable *table, QV_HashForeachCallback callback, void *userData);
// The key is stored only when a callback accepts an element (a null key pointer stores nothing).
int qv_hash_table_find_key(QV_HashTable *table, QV_HashFindKeyCallback callback, void *argument, uint32_t *key);
QV_Status qv_hash_table_change_key(QV_HashTable *table, uint32_t oldKey, uint32_t newKey);
uint32_t qv_hash_table_get_count(const QV_HashTable *table);
