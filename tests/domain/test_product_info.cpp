// Product editions: the built-in table, memberships, edits, queries and refills under readers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "LogCapture.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"

namespace {

// Memberships are checked against the event and zone registries when types are added, so each test
// starts with the built-in zone types in place and no product table. What the test calls first
// then decides the table: a query builds the built-in editions, an add starts an empty one.
class ProductInfo : public EventRegistryTest {
protected:
    void SetUp() override {
        EventRegistryTest::SetUp();
        qv_zone_type_list_restore_builtin();
        qv_product_type_list_free();
    }
    // The product table goes first, before the registries its memberships refer to are put back.
    void TearDown() override {
        qv_product_type_list_free();
        qv_zone_type_list_restore_builtin();
        EventRegistryTest::TearDown();
    }

    // Reads the list back through the count and index queries, so the order of the result is the
    // stored order. An unknown code has a count of 0 and gives an empty vector.
    static std::vector<int> event_types(int code) {
        std::vector<int> types;
        for (int i = 0; i < qv_event_get_num_event_types_for_product(code); i++)
            types.push_back(qv_event_get_type_at_for_product(code, i));
        return types;
    }
    static std::vector<int> zone_types(int code) {
        std::vector<int> types;
        for (int i = 0; i < qv_zone_get_num_zone_types_for_product(code); i++)
            types.push_back(qv_zone_get_type_at_for_product(code, i));
        return types;
    }
};

// These types belong to editions 2, 3 and 6 alike. Stored lists are ascending, so they can simply
// be appended as long as the types before them are below 0xc0.
const std::vector<int> kHealth = {0xc0, 0xc1, 0xc4, 0xc6, 0xc8, 0xcb, 0xcc};

std::vector<int> with_health(std::vector<int> types) {
    types.insert(types.end(), kHealth.begin(), kHealth.end());
    return types;
}

}  // namespace

TEST_F(ProductInfo, BuiltinEditionsAreBuiltWhenFirstConsulted) {
    // SetUp freed the table, so this query is the one that makes the built-in editions appear.
    EXPECT_TRUE(qv_product_type_exists(3));
    EXPECT_FALSE(qv_product_type_exists(4));
    const struct {
        int code;
        const char *name;
        int simulateLive;
    } editions[] = {{1, "Kelvara", 0},      {2, "Tallyview", 0}, {3, "Quorin", 0},   {5, "Kelvara Premium", 0},
                    {6, "Kelvara Base", 0}, {127, "Tormel", 1},  {255, "Insolde", 1}};
    std::vector<int> walked;
    // The callback returns 0 to go on. It has to be a lambda without captures to convert to a
    // function pointer, so the vector travels through the user pointer. The walk goes in ascending
    // code order.
    qv_product_type_list_iterate(
        [](QV_ProductType *p, void *user) {
            static_cast<std::vector<int> *>(user)->push_back(p->code);
            return 0;
        },
        &walked);
    EXPECT_EQ(walked, (std::vector<int>{1, 2, 3, 5, 6, 127, 255}));
    for (const auto &e : editions) {
        EXPECT_STREQ(qv_product_type_get_name(e.code), e.name);
        EXPECT_EQ(qv_is_simulate_live_video_from_file_allowed_for_product(e.code), e.simulateLive);
    }
    EXPECT_EQ(qv_is_simulate_live_video_from_file_allowed_for_product(4), 0);
    // Catalogue names do not depend on the table: codes 33 and 128 have one although neither
    // edition was in the walk above.
    EXPECT_STREQ(qv_product_type_catalogue_name(33, QV_LANG_EN_US), "Lumbrel");
    char code[12];
    // The code number is written in hexadecimal: 128 is 0x80 and becomes the trailing 0080. The
    // nine characters and their terminator fit the buffer of 12.
    ASSERT_EQ(qv_product_type_name_code(128, code), QV_OK);
    EXPECT_STREQ(code, "KTRPN0080");
}

TEST_F(ProductInfo, BuiltinMemberships) {
    // Fifteen types plus the seven of kHealth make 22, the count that the index and reader tests
    // further down rely on for edition 6.
    EXPECT_EQ(event_types(6),
              with_health({0x21, 0x22, 0x24, 0x25, 0x2a, 0x2b, 0x2c, 0x2d, 0x2e, 0x3a, 0x3b, 0x3c, 0x3d, 0xb1, 0xb2}));
    EXPECT_EQ(event_types(3), with_health({0x57, 0x58}));
    EXPECT_EQ(event_types(2), with_health({0x11, 0x12, 0x15, 0x16, 0x3e, 0x3f, 0x57, 0x58, 0x64, 0x65, 0x66}));
    // The full editions offer every visible built-in type; Tormel lacks only zone counting.
    EXPECT_EQ(qv_event_get_num_event_types_for_product(255), 56);
    // The gap of two to edition 255 fits the pair 0x61 and 0x62, which the next test adds to
    // edition 127 and finds in 255 even after their removal.
    EXPECT_EQ(qv_event_get_num_event_types_for_product(127), 54);
    EXPECT_EQ(qv_event_get_num_event_types_for_product(5), 52);
    EXPECT_EQ(qv_event_get_num_event_types_for_product(1), 44);

    EXPECT_EQ(zone_types(6), (std::vector<int>{0, 1, 3, 6, 14, 16}));
    EXPECT_EQ(zone_types(3), (std::vector<int>{0, 6, 14, 21, 22, 23, 30}));
    EXPECT_EQ(zone_types(2), (std::vector<int>{0, 6, 12, 14, 20, 21, 22, 23, 30}));
    EXPECT_EQ(qv_zone_get_num_zone_types_for_product(255), 20);
    // The type comes first and the product code second. Both are plain integers, so swapped
    // arguments would compile.
    EXPECT_FALSE(qv_zone_is_valid_type_for_product(30, 6));
    EXPECT_TRUE(qv_zone_is_valid_type_for_product(14, 6));
    EXPECT_TRUE(qv_product_supports_line_counting(3));
    EXPECT_FALSE(qv_product_supports_line_counting(6));
}

// Adding gives 0x61 and 0x62 to editions 1, 2, 3, 5 and 127. Edition 6 is passed over, and edition
// 255 keeps its own 0x61 when the events are removed again.
TEST_F(ProductInfo, ZonePeopleCountingComesAndGoes) {
    EXPECT_FALSE(qv_event_is_valid_type_for_product(0x61, 1));
    ASSERT_EQ(qv_product_add_zone_people_counting_events(), QV_OK);
    for (int code : {1, 2, 3, 5, 127}) {
        EXPECT_TRUE(qv_event_is_valid_type_for_product(0x61, code)) << code;
        EXPECT_TRUE(qv_event_is_valid_type_for_product(0x62, code)) << code;
    }
    EXPECT_FALSE(qv_event_is_valid_type_for_product(0x61, 6));
    ASSERT_EQ(qv_product_remove_zone_people_counting_events(), QV_OK);
    EXPECT_FALSE(qv_event_is_valid_type_for_product(0x61, 1));
    EXPECT_TRUE(qv_event_is_valid_type_for_product(0x61, 255));

    // Editions missing from a server's table are skipped; the others still get the events.
    qv_product_type_list_free();
    // The table now holds edition 2 alone. The type 0x11 is added first to show that the counting
    // events join an existing list instead of replacing it.
    ASSERT_EQ(add_product_type("Only", 2, 0, 0, 0), QV_OK);
    ASSERT_EQ(qv_add_event_type_to_products(0x11, 2, -1), QV_OK);
    LogCapture log;
    EXPECT_EQ(qv_product_add_zone_people_counting_events(), QV_OK);
    // A missing edition is not even logged here, unlike in qv_add_event_type_to_products, where an
    // unknown code is an error.
    EXPECT_FALSE(log.contains("not found"));
    EXPECT_EQ(event_types(2), (std::vector<int>{0x11, 0x61, 0x62}));
    // Skipping must not create the missing editions either.
    EXPECT_FALSE(qv_product_type_exists(1));
}

TEST_F(ProductInfo, AddingEditionsAndTypes) {
    LogCapture log;
    // Valid codes run from 1 to 255, so 0 and 256 are the nearest values on either side.
    EXPECT_EQ(add_product_type("Zero", 0, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(add_product_type("Big", 256, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("add_product_type: invalid productTypeCode"));
    EXPECT_EQ(add_product_type(nullptr, 5, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("add_product_type: NULL productName pointer"));

    // The first add starts an empty table, without the built-in editions.
    ASSERT_EQ(add_product_type("First", 5, 0, 100000, 3), QV_OK);
    EXPECT_FALSE(qv_product_type_exists(1));
    // The product codes are a variable argument list that ends with -1; a call without that end
    // marker would read past its arguments.
    ASSERT_EQ(qv_add_event_type_to_products(0x21, 5, -1), QV_OK);
    // Adding a code that is already there replaces the whole edition: the name and the flag
    // change, and the 0x21 added just before is gone.
    ASSERT_EQ(add_product_type("Second", 5, 1, 0, 0), QV_OK);
    EXPECT_STREQ(qv_product_type_get_name(5), "Second");
    EXPECT_EQ(qv_is_simulate_live_video_from_file_allowed_for_product(5), 1);
    EXPECT_EQ(qv_event_get_num_event_types_for_product(5), 0);

    // Types are kept sorted and unique, arrays growing past their first eight entries.
    for (int type : {0x88, 0x11, 0x21, 0x11, 0xcc, 0x12, 0x13, 0x14, 0x15, 0x16, 0x22, 0x23})
        ASSERT_EQ(qv_add_event_type_to_products(type, -2, 5, -1), QV_OK);
    // Twelve adds with 0x11 among them twice leave eleven types. The -2 in each call is passed
    // over and the walk still reaches edition 5, whereas the -3 further down ends the call with an
    // error.
    EXPECT_EQ(event_types(5), (std::vector<int>{0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x21, 0x22, 0x23, 0x88, 0xcc}));
    ASSERT_EQ(qv_remove_event_type_to_products(0x21, 5, -1), QV_OK);
    // Edition 5 is the only one in the table, so its list shows the whole effect of the call.
    ASSERT_EQ(qv_add_zone_type_to_all_products(33), QV_OK);
    EXPECT_EQ(zone_types(5), (std::vector<int>{33}));

    // Unknown types leave the edition as it was and do not fail.
    log.clear();
    // The status stays QV_OK for a type the registry does not know, so the log is the only sign
    // that nothing was added.
    EXPECT_EQ(qv_add_event_type_to_products(0x99, 5, -1), QV_OK);
    EXPECT_TRUE(log.contains("add_product_event_type_cb: Invalid event type 0x99"));
    EXPECT_EQ(qv_add_zone_type_to_products(2, 5, -1), QV_OK);
    EXPECT_TRUE(log.contains("add_product_zone_type_cb: Invalid zone type 0x2"));
    EXPECT_EQ(qv_add_event_type_to_all_products(0x08), QV_OK);
    // Ten are left: the eleven from above less the removed 0x21. Neither 0x99 nor 0x08 was counted
    // in.
    EXPECT_EQ(qv_event_get_num_event_types_for_product(5), 10);

    // Bad codes end the walk.
    log.clear();
    // An unknown edition is treated more strictly than an unknown type: code 4 is not in the
    // table, so the call fails instead of only logging.
    EXPECT_EQ(qv_add_event_type_to_products(0x11, 4, -1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_add_event_type_to_products: product type code 4 not found"));
    EXPECT_EQ(qv_add_zone_type_to_products(1, -3, -1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_add_zone_type_to_products: invalid product type code -3"));
    EXPECT_EQ(qv_remove_event_type_to_products(0x11, 7, -1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_remove_event_type_to_products: product type code 7 not found"));
}

TEST_F(ProductInfo, QueriesOfUnknownCodesAndIndexes) {
    LogCapture log;
    // An unknown code gives a text with the number in it, never null, so the result can be printed
    // directly.
    EXPECT_STREQ(qv_product_type_get_name(99), "?? Unknown - 99 ??");
    EXPECT_FALSE(qv_event_is_valid_type_for_product(0x11, 99));
    EXPECT_TRUE(log.contains("qv_event_is_valid_type_for_product: product type code 99 not found"));
    EXPECT_FALSE(qv_zone_is_valid_type_for_product(1, 99));
    EXPECT_TRUE(log.contains("qv_zone_is_valid_type_for_product: product type code 99 not found"));
    EXPECT_EQ(qv_event_get_num_event_types_for_product(99), 0);
    EXPECT_TRUE(log.contains("qv_event_get_num_event_types_for_product: product type code 99 not found"));
    EXPECT_EQ(qv_zone_get_type_at_for_product(99, 0), 0);
    EXPECT_TRUE(log.contains("qv_zone_get_type_at_for_product: product type code 99 not found"));
    // Edition 6 has 22 event types at indexes 0 to 21, which makes 22 the first bad index.
    EXPECT_EQ(qv_event_get_type_at_for_product(6, 22), 0);
    EXPECT_TRUE(log.contains("qv_event_get_type_at_for_product: Invalid index 22 for product type code 6"));
    // The 0 returned here is also a real zone type, first in the list of edition 6. A caller has
    // to keep the index below the count, since the result cannot reveal the error.
    EXPECT_EQ(qv_zone_get_type_at_for_product(6, -1), 0);
    EXPECT_TRUE(log.contains("qv_zone_get_type_at_for_product: Invalid index -1 for product type code 6"));
    // Codes outside the catalogue's names are refused.
    char code[12];
    EXPECT_EQ(qv_product_type_name_code(256, code), QV_BAD_PARAMETER);
    EXPECT_STREQ(qv_product_type_catalogue_name(0, QV_LANG_EN_US), "");

    // An edition without types is not the same as an unknown one: both refuse every type, but the
    // logged message differs.
    ASSERT_EQ(add_product_type("Empty", 9, 0, 0, 0), QV_OK);
    EXPECT_FALSE(qv_event_is_valid_type_for_product(0x11, 9));
    EXPECT_TRUE(log.contains("qv_event_is_valid_type_for_product: no valid event types for product type code 9"));
    EXPECT_FALSE(qv_zone_is_valid_type_for_product(0, 9));
    EXPECT_TRUE(log.contains("qv_zone_is_valid_type_for_product: no valid zone types for product type code 9"));

    // The unknown-code text belongs to the calling thread.
    const char *mine = qv_product_type_get_name(98);
    std::string theirs;
    // The text is copied into a string inside the thread, because the buffer behind the pointer
    // belongs to that thread and need not outlive it.
    std::thread other([&] { theirs = qv_product_type_get_name(97); });
    other.join();
    // Checked after the other thread has formatted its own code; a buffer shared between threads
    // would now read 97.
    EXPECT_STREQ(mine, "?? Unknown - 98 ??");
    EXPECT_EQ(theirs, "?? Unknown - 97 ??");
}

TEST_F(ProductInfo, IterateStopsAndRemovesThroughTheCallback) {
    int type = 0x2e;
    // The callback finds the type to remove through the user pointer, so the variable must stay
    // alive for the whole walk.
    ASSERT_EQ(qv_product_type_list_iterate(remove_product_event_type_cb, &type), QV_OK);
    // Editions 2 and 3 are left out because their built-in lists do not contain 0x2e in the first
    // place.
    for (int code : {1, 5, 6, 127, 255}) EXPECT_FALSE(qv_event_is_valid_type_for_product(0x2e, code)) << code;
    int seen = 0;
    // A nonzero return ends the walk. It comes on the third edition, so seen stays at 3 where a
    // full walk of the seven built-in editions would reach 7.
    qv_product_type_list_iterate([](QV_ProductType *, void *user) { return ++*static_cast<int *>(user) == 3 ? 1 : 0; },
                                 &seen);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(qv_product_type_list_iterate(nullptr, nullptr), QV_BAD_PARAMETER);
}

TEST_F(ProductInfo, BuiltinTableFollowsTheRegistries) {
    // A server event list without 0x21: the rebuilt editions skip it with a warning.
    ServerType lane{.type = 0x64, .fullName = "Lane"};
    refill(205, {lane}, {0x64});
    LogCapture log;
    // The rebuild succeeds although most memberships are dropped, because an unknown type is
    // skipped and does not count as a failure.
    ASSERT_EQ(qv_product_type_list_init_default(), QV_OK);
    EXPECT_TRUE(log.contains("add_product_event_type_cb: Invalid event type 0x21"));
    // Of the built-in list of edition 2 only 0x64 is still registered; even the kHealth types fall
    // away. Edition 6 never had 0x64 and ends up empty.
    EXPECT_EQ(event_types(2), (std::vector<int>{0x64}));
    EXPECT_EQ(qv_event_get_num_event_types_for_product(6), 0);
}

TEST_F(ProductInfo, ReadersDuringRebuildsAndServerLists) {
    // A worker rebuilds the table and registers server lists under the lock while this
    // thread reads; names handed out stay readable.
    constexpr int kRounds = 30;
    // These two atomics are what the threads share besides the table: reads paces the worker, done
    // ends the reading loop.
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        for (int round = 0; round < kRounds; round++) {
            // Each round waits until at least as many reads as its number are done, so changes and
            // reads interleave instead of the worker finishing first. The deadline keeps a stalled
            // reader from blocking the test for good.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (reads.load() < round && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            // Even rounds bring back the built-in table with 22 event types in edition 6, odd
            // rounds replace that edition with a server one of two.
            if (round % 2 == 0) {
                qv_product_type_list_init_default();
                continue;
            }
            // The lock spans all the calls that make up the edition. Without it a reader could
            // meet edition 6 just after the add, with no types or only one.
            qv_product_type_list_lock();
            // This string is gone at the end of the round, so a name the reader keeps must not
            // depend on it.
            const std::string name = "Server edition " + std::to_string(round);
            add_product_type(name.c_str(), 6, 0, 4, 4);
            qv_add_event_type_to_products(0x21, 6, -1);
            qv_add_event_type_to_products(0x22, 6, -1);
            qv_add_zone_type_to_products(1, 6, -1);
            qv_product_type_list_unlock();
        }
        done = true;
    });
    // The pointers are kept uncopied on purpose, to be read after the table has changed many
    // times.
    std::vector<const char *> names;
    while (!done.load()) {
        names.push_back(qv_product_type_get_name(6));
        // Edition 6 is either the built-in one or a whole server one.
        const int events = qv_event_get_num_event_types_for_product(6);
        EXPECT_TRUE(events == 22 || events == 2) << events;
        // The table may change between two queries, so only 0x21 and zone type 1 are asked for,
        // which both forms of edition 6 contain.
        EXPECT_TRUE(qv_event_is_valid_type_for_product(0x21, 6));
        EXPECT_TRUE(qv_zone_is_valid_type_for_product(1, 6));
        reads++;
    }
    worker.join();
    size_t characters = 0;
    // Taking the length reads every kept name to its end. The shortest possible is "Kelvara Base"
    // with 12 characters, since "Server edition 1" already has 16, which gives the lower bound
    // below.
    for (const char *name : names) characters += std::string(name).size();
    EXPECT_GE(characters, names.size() * std::string("Kelvara Base").size());
}

namespace {

// A change of the table lands whole or not at all: a failing change, or one that runs out of memory,
// leaves the table as it was, also when it had already added editions.
TEST_F(ProductInfo, TableChangesLandWholeOrNotAtAll) {
    // Scripts one change: which edition it adds, and whether it then returns a status or throws.
    struct Change {
        int code;
        QV_Status result;
        bool throws;
    };
    // The edition is added before the failure, so there is something to roll back. A change that
    // failed at once would prove nothing.
    auto run = [](void *argument) -> QV_Status {
        auto *change = static_cast<Change *>(argument);
        QV_Status added = add_product_type("Added", change->code, 0, 4, 4);
        if (added != QV_OK) return added;
        if (change->throws) throw std::bad_alloc();
        return change->result;
    };
    // This query builds the table beforehand, so the later checks on edition 1 show that existing
    // editions survive both refused and accepted changes.
    EXPECT_TRUE(qv_product_type_exists(1));  // the built-in table
    Change refused{9, QV_BAD_PARAMETER, false};
    EXPECT_EQ(qv_product_type_list_change(run, &refused), QV_BAD_PARAMETER);
    EXPECT_FALSE(qv_product_type_exists(9));
    EXPECT_TRUE(qv_product_type_exists(1));
    Change exhausted{10, QV_OK, true};
    // The exception does not leave the call; it arrives as a status, and edition 10 is taken back
    // like the refused edition 9.
    EXPECT_EQ(qv_product_type_list_change(run, &exhausted), QV_OUT_OF_MEMORY);
    EXPECT_FALSE(qv_product_type_exists(10));
    Change accepted{11, QV_OK, false};
    EXPECT_EQ(qv_product_type_list_change(run, &accepted), QV_OK);
    EXPECT_TRUE(qv_product_type_exists(11));
    EXPECT_STREQ(qv_product_type_get_name(11), "Added");
    EXPECT_TRUE(qv_product_type_exists(1));
    EXPECT_EQ(qv_product_type_list_change(nullptr, nullptr), QV_BAD_PARAMETER);
}

}  // namespace
