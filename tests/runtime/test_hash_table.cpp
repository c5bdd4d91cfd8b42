// Hash table: chains, walks, key changes, free callbacks and lookups during additions.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "runtime/QVHashTable.h"

namespace {

// Checks the hash table by its visible results: return codes, walk order, log messages and the
// values handed to the free callback. Values are small integers cast to pointers, to be compared
// but not dereferenced. The fixture gives each of its tests a table of seven buckets, where keys
// that differ by a multiple of seven share a chain, and records freed values in order. Two further
// tests build their own tables and look up keys while another thread adds or re-keys elements,
// counting failures that are checked after the threads are joined.
constexpr uint32_t kBuckets = 7;

void *value_of(uintptr_t n) {
    return reinterpret_cast<void *>(n);
}

class HashTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qv_hash_table_init(&table, kBuckets, &HashTable::onFree, this), QV_OK); }
    // Finishing sets the pointer to null, so a test that has finished the table itself is left
    // alone here.
    void TearDown() override {
        if (table != nullptr) qv_hash_table_finish(&table);
    }

    static void onFree(void *value, void *userData) {
        static_cast<HashTable *>(userData)->freed.push_back(reinterpret_cast<uintptr_t>(value));
    }
    static int collect(void *value, void *userData) {
        static_cast<std::vector<uintptr_t> *>(userData)->push_back(reinterpret_cast<uintptr_t>(value));
        return 0;
    }
    std::vector<uintptr_t> walk() {
        std::vector<uintptr_t> seen;
        EXPECT_EQ(qv_hash_table_foreach(table, &HashTable::collect, &seen), 0);
        return seen;
    }

    QV_HashTable *table = nullptr;
    std::vector<uintptr_t> freed;
};

}  // namespace

TEST_F(HashTable, CollidingKeysWalkInBucketThenInsertionOrder) {
    struct Case {
        std::vector<uint32_t> keys;  // value of key k is k + 100
        std::vector<uintptr_t> walk;
    };
    // An element's bucket is its key modulo 7. In the last row 19, 5 and 12 fall into bucket 5 and
    // keep the order they were added in, while key 0 goes to bucket 0 and comes first: 100, 119,
    // 105, 112.
    const Case cases[] = {
        {{5, 5 + kBuckets, 3}, {103, 105, 112}},
        {{5 + kBuckets, 5, 3}, {103, 112, 105}},
        {{5 + 2 * kBuckets, 0, 5, 5 + kBuckets}, {100, 119, 105, 112}},
    };
    for (const Case &c : cases) {
        qv_hash_table_clear(table);
        for (uint32_t key : c.keys) ASSERT_EQ(qv_hash_table_add(table, key, value_of(key + 100)), QV_OK);
        for (uint32_t key : c.keys) EXPECT_EQ(qv_hash_table_find(table, key), value_of(key + 100)) << key;
        // Key 26 belongs to bucket 5 as well but was not added, so the lookup has to compare that
        // whole chain and find nothing.
        EXPECT_EQ(qv_hash_table_find(table, 5 + 3 * kBuckets), nullptr);
        EXPECT_EQ(qv_hash_table_get_count(table), c.keys.size());
        EXPECT_EQ(walk(), c.walk);
    }
}

TEST_F(HashTable, AddAndRemoveResultsMessagesAndFrees) {
    LogCapture log;
    ASSERT_EQ(qv_hash_table_add(table, 4, value_of(40)), QV_OK);
    ASSERT_EQ(qv_hash_table_add(table, 11, value_of(110)), QV_OK);
    // A second add under the same key is refused and does not replace the value, which stays 40.
    // The refused value is not freed either, as the list at the end shows.
    EXPECT_EQ(qv_hash_table_add(table, 4, value_of(41)), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR  : qv_hash_table_add: key value 4 already in table"));
    EXPECT_EQ(qv_hash_table_find(table, 4), value_of(40));

    log.clear();
    // The last argument silences the message for a missing key but not the error status. The one
    // before it asks for the value to be freed.
    EXPECT_EQ(qv_hash_table_remove(table, 99, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_hash_table_remove(table, 99, 1, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR  : qv_hash_table_remove: key value 99 not found in table"));

    // Keys 4 and 11 share bucket 4, so this unlinks the head of the chain, and 11 must still be
    // reachable.
    EXPECT_EQ(qv_hash_table_remove(table, 4, 0, 0), QV_OK);  // kept with the caller
    EXPECT_EQ(qv_hash_table_find(table, 4), nullptr);
    EXPECT_EQ(qv_hash_table_find(table, 11), value_of(110));
    EXPECT_EQ(qv_hash_table_remove(table, 11, 1, 0), QV_OK);
    EXPECT_EQ(freed, std::vector<uintptr_t>{110});
    EXPECT_EQ(qv_hash_table_get_count(table), 0u);
}

TEST_F(HashTable, ChangeKeyCases) {
    struct Case {
        uint32_t oldKey;
        uint32_t newKey;
        QV_Status status;
        const char *message;
    };
    // 7 and 14 share bucket 0, while 9 sits in bucket 2. Moving 7 to 21 stays in bucket 0, but
    // moving it to 100 leads to bucket 2, since 100 is 14 * 7 + 2.
    const Case cases[] = {
        {7, 9, QV_BAD_PARAMETER, "qv_hash_table_change_key: key value 9 already in table"},
        {7, 7, QV_BAD_PARAMETER, "qv_hash_table_change_key: newKey must be different than oldKey"},
        {8, 20, QV_BAD_PARAMETER, "qv_hash_table_change_key: key value 8 not found in table"},
        {7, 7 + 2 * kBuckets, QV_OK, nullptr},  // same chain
        {7, 100, QV_OK, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.oldKey) + " -> " + std::to_string(c.newKey));
        LogCapture log;
        qv_hash_table_clear(table);
        ASSERT_EQ(qv_hash_table_add(table, 7, value_of(70)), QV_OK);
        ASSERT_EQ(qv_hash_table_add(table, 9, value_of(90)), QV_OK);
        ASSERT_EQ(qv_hash_table_add(table, 14, value_of(140)), QV_OK);
        // Clearing the table has passed the values of the case before to onFree, so the list is
        // emptied first to show that re-keying frees nothing.
        freed.clear();
        EXPECT_EQ(qv_hash_table_change_key(table, c.oldKey, c.newKey), c.status);
        EXPECT_TRUE(freed.empty());
        EXPECT_EQ(qv_hash_table_get_count(table), 3u);
        if (c.status == QV_OK) {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_EQ(qv_hash_table_find(table, 7), nullptr);
            EXPECT_EQ(qv_hash_table_find(table, c.newKey), value_of(70));
        } else {
            EXPECT_TRUE(log.contains(c.message));
            EXPECT_EQ(qv_hash_table_find(table, 7), value_of(70));
            EXPECT_EQ(qv_hash_table_find(table, 9), value_of(90));
        }
        // 14 was added behind 7 in the same chain, so it would be lost if moving 7 cut the links.
        EXPECT_EQ(qv_hash_table_find(table, 14), value_of(140));
    }
    // The moved node went to the end of its chain.
    qv_hash_table_clear(table);
    ASSERT_EQ(qv_hash_table_add(table, 7, value_of(70)), QV_OK);
    ASSERT_EQ(qv_hash_table_add(table, 14, value_of(140)), QV_OK);
    ASSERT_EQ(qv_hash_table_change_key(table, 7, 21), QV_OK);
    EXPECT_EQ(walk(), (std::vector<uintptr_t>{140, 70}));
}

TEST_F(HashTable, WalksSkipNullValuesAndStopAtFirstResult) {
    int calls = 0;
    auto counting = [](void *, void *userData) {
        ++*static_cast<int *>(userData);
        return 0;
    };
    // A null value counts as no value: the walk passes it by, and looking it up gives the same
    // result as an absent key.
    ASSERT_EQ(qv_hash_table_add(table, 3, nullptr), QV_OK);
    EXPECT_EQ(qv_hash_table_foreach(table, counting, &calls), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(qv_hash_table_find(table, 3), nullptr);

    // Accepts values above a threshold; the walk ends at the first acceptance.
    auto above = [](void *value, void *argument, int) {
        return reinterpret_cast<uintptr_t>(value) > *static_cast<uintptr_t *>(argument) ? 5 : 0;
    };
    uintptr_t threshold = 150;
    uint32_t key = 12345;
    ASSERT_EQ(qv_hash_table_add(table, 1, value_of(100)), QV_OK);
    ASSERT_EQ(qv_hash_table_add(table, 2, value_of(200)), QV_OK);
    ASSERT_EQ(qv_hash_table_add(table, 9, value_of(300)), QV_OK);
    // The walk meets 100, then 200 in bucket 2, and stops before 300, which key 9 put behind it.
    // The callback's own result, 5, is returned and the key is filled in.
    EXPECT_EQ(qv_hash_table_find_key(table, above, &threshold, &key), 5);
    EXPECT_EQ(key, 2u);
    threshold = 1000;
    // Set again to show that the key is left alone when the callback accepts nothing.
    key = 12345;
    EXPECT_EQ(qv_hash_table_find_key(table, above, &threshold, &key), 0);
    EXPECT_EQ(key, 12345u);

    auto stopAt200 = [](void *value, void *userData) {
        static_cast<std::vector<uintptr_t> *>(userData)->push_back(reinterpret_cast<uintptr_t>(value));
        return reinterpret_cast<uintptr_t>(value) == 200 ? -3 : 0;
    };
    std::vector<uintptr_t> seen;
    EXPECT_EQ(qv_hash_table_foreach(table, stopAt200, &seen), -3);
    EXPECT_EQ(seen, (std::vector<uintptr_t>{100, 200}));

    qv_hash_table_clear(table);
    key = 777;
    EXPECT_EQ(qv_hash_table_find_key(table, above, &threshold, &key), 0);
    EXPECT_EQ(key, 777u);
}

TEST_F(HashTable, FreeCallbackOnClearAndFinishOnly) {
    const uint32_t keys[] = {8, 1, 15, 2, 6};
    for (uint32_t key : keys) ASSERT_EQ(qv_hash_table_add(table, key, value_of(key + 1)), QV_OK);
    ASSERT_EQ(qv_hash_table_add(table, 4, nullptr), QV_OK);
    EXPECT_EQ(qv_hash_table_clear(table), QV_OK);
    // Values are key + 1 in walk order: bucket 1 gives 9, 2 and 16, then buckets 2 and 6 give 3
    // and 7. Key 4 lies between those two, but its null value causes no call.
    EXPECT_EQ(freed, (std::vector<uintptr_t>{9, 2, 16, 3, 7}));
    EXPECT_EQ(qv_hash_table_get_count(table), 0u);
    EXPECT_EQ(qv_hash_table_find(table, 8), nullptr);

    freed.clear();
    ASSERT_EQ(qv_hash_table_add(table, 8, value_of(80)), QV_OK);
    EXPECT_EQ(qv_hash_table_finish(&table), QV_OK);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(freed, std::vector<uintptr_t>{80});

    // Without a callback values stay with their owner.
    QV_HashTable *plain = nullptr;
    ASSERT_EQ(qv_hash_table_init(&plain, 3, nullptr, nullptr), QV_OK);
    ASSERT_EQ(qv_hash_table_add(plain, 1, value_of(10)), QV_OK);
    EXPECT_EQ(qv_hash_table_remove(plain, 1, 1, 0), QV_OK);
    ASSERT_EQ(qv_hash_table_add(plain, 2, value_of(20)), QV_OK);
    EXPECT_EQ(qv_hash_table_finish(&plain), QV_OK);
}

TEST_F(HashTable, ZeroBucketsAndFinishedLock) {
    LogCapture log;
    // A made-up pointer that must come back unchanged, which shows that a failed init does not
    // write to its output.
    QV_HashTable *empty = reinterpret_cast<QV_HashTable *>(value_of(1));
    EXPECT_EQ(qv_hash_table_init(&empty, 0, nullptr, nullptr), QV_OUT_OF_MEMORY);
    EXPECT_EQ(empty, value_of(1));
    EXPECT_TRUE(log.contains("bad malloc size"));

    ASSERT_EQ(qv_hash_table_add(table, 1, value_of(10)), QV_OK);
    // Finishing the lock directly makes the later locking attempts of add, remove and foreach
    // fail, so they report it and leave the elements as they are.
    qv_mutex_finish(&table->lock);
    log.clear();
    EXPECT_EQ(qv_hash_table_add(table, 2, value_of(20)), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_mutex_lock: mutex already freed"));
    EXPECT_TRUE(log.contains("STACK_TRACE"));
    EXPECT_EQ(qv_hash_table_remove(table, 1, 1, 0), QV_BAD_PARAMETER);
    // Collects into freed, so the empty list below shows both that the walk called nothing and
    // that the refused remove freed nothing. The result 1 comes from the walk itself, as collect
    // returns 0.
    EXPECT_EQ(qv_hash_table_foreach(table, &HashTable::collect, &freed), 1);
    EXPECT_TRUE(freed.empty());
    // Clear and finish go on without the lock.
    EXPECT_EQ(qv_hash_table_finish(&table), QV_OK);
    EXPECT_EQ(freed, std::vector<uintptr_t>{10});
}

TEST(HashTableConcurrency, FindsWhileAnotherThreadAdds) {
    QV_HashTable *table = nullptr;
    // 20000 keys in 61 buckets make chains of about 328 elements, so lookups have long chains to
    // follow while these grow.
    ASSERT_EQ(qv_hash_table_init(&table, 61, nullptr, nullptr), QV_OK);
    constexpr uint32_t kKeys = 20000;
    std::atomic<uint32_t> added{0};
    // Failures are counted, and the readers are always released.
    std::atomic<int> failures{0};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (uint32_t key = 0; key < kKeys; ++key) {
            if (qv_hash_table_add(table, key, value_of(key + 1)) != QV_OK) failures++;
            // Published only after the add has returned. A reader that loads this count with
            // acquire must therefore find each key below it.
            added.store(key + 1, std::memory_order_release);
        }
        done = true;
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            uint32_t probe = static_cast<uint32_t>(r);
            while (!done.load(std::memory_order_acquire)) {
                uint32_t known = added.load(std::memory_order_acquire);
                if (known == 0) continue;
                probe = (probe * 2654435761u + 1) % known;
                if (qv_hash_table_find(table, probe) != value_of(probe + 1)) wrong++;
                // This key may or may not be there yet, so null is accepted, but a value that
                // belongs to another key is not.
                void *ahead = qv_hash_table_find(table, known + 5);
                if (ahead != nullptr && ahead != value_of(known + 6)) wrong++;
            }
        });
    }
    writer.join();
    for (auto &reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(qv_hash_table_get_count(table), kKeys);
    EXPECT_EQ(qv_hash_table_finish(&table), QV_OK);
}

// Re-keyed elements leave their chain without cutting it: a lookup standing on a node that is
// being moved still reaches the elements behind it.
TEST(HashTableConcurrency, FindsOtherElementsWhileAnotherThreadChangesKeys) {
    constexpr uint32_t kMovers = 64;
    constexpr uint32_t kStable = 16;
    constexpr uint32_t kStableBase = 100000;
    constexpr int kRounds = 60;
    std::atomic<int> failures{0};
    std::atomic<int> missed{0};
    for (int round = 0; round < kRounds; ++round) {
        // One chain: the movers first, then the elements the readers look for.
        QV_HashTable *table = nullptr;
        ASSERT_EQ(qv_hash_table_init(&table, 1, nullptr, nullptr), QV_OK);
        for (uint32_t key = 0; key < kMovers; ++key) ASSERT_EQ(qv_hash_table_add(table, key, value_of(key + 1)), QV_OK);
        for (uint32_t key = kStableBase; key < kStableBase + kStable; ++key)
            ASSERT_EQ(qv_hash_table_add(table, key, value_of(key + 1)), QV_OK);
        std::atomic<bool> done{false};
        // The moves start only when both readers are running, otherwise they could be over before
        // the first lookup.
        std::atomic<int> ready{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 2; ++r) {
            readers.emplace_back([&] {
                ready++;
                while (!done.load(std::memory_order_acquire)) {
                    for (uint32_t key = kStableBase; key < kStableBase + kStable; ++key)
                        if (qv_hash_table_find(table, key) != value_of(key + 1)) missed++;
                }
            });
        }
        while (ready.load() < 2) std::this_thread::yield();
        for (uint32_t key = 0; key < kMovers; ++key) {
            // The new keys 64 to 127 are still free, so each change must succeed. Movers are taken
            // in chain order, so each is the head when it is sent to the end. Failures are
            // counted, because returning while the readers are still joinable would end the
            // program.
            if (qv_hash_table_change_key(table, key, key + kMovers) != QV_OK) failures++;
            std::this_thread::yield();
        }
        done = true;
        for (auto &reader : readers) reader.join();
        // Re-keying keeps the value: key 0, added with value 1, is now found as key 64, still with
        // value 1.
        for (uint32_t key = 0; key < kMovers; ++key) EXPECT_EQ(qv_hash_table_find(table, key + kMovers), value_of(key + 1));
        EXPECT_EQ(qv_hash_table_get_count(table), kMovers + kStable);
        EXPECT_EQ(qv_hash_table_finish(&table), QV_OK);
    }
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(missed.load(), 0);
}
