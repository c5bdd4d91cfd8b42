// Zone-type registry: built-in table, refills from a server list, fallback,
// texts, and refills while other threads read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "domain/ZoneBase.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Every test starts from, and leaves, the built-in table.
class ZoneTypes : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so it is reset on both sides. googletest runs
    // TearDown even after a failed ASSERT, so a test that stops halfway through a refill does not
    // hand its list to the next one.
    void SetUp() override { qv_zone_type_list_restore_builtin(); }
    void TearDown() override { qv_zone_type_list_restore_builtin(); }
};

// Turns a C string into a std::string, so EXPECT_EQ compares characters rather than pointers. Null
// gets a visible marker because building a std::string from null is undefined, and a missing text
// must differ from an empty one.
std::string text(const char *value) {
    return value != nullptr ? value : "<null>";
}

}  // namespace

// Rows are listed in index order. Type numbers have gaps, so index and type drift apart: type 3
// sits at index 2 and type 30 at index 18. The loop checks the mapping both ways.
TEST_F(ZoneTypes, BuiltinTableAsData) {
    struct Row {
        int type, numPoints, imgPlane, ground, attributes;
    } rows[] = {
        {0, 0, 0, 0, 0},     {1, 4, 1, 1, 0x01},  {3, 4, 1, 1, 0x02},  {5, 6, 1, 1, 0x08},  {6, 4, 1, 0, 0x01},
        {8, 4, 1, 1, 0x01},  {9, 4, 1, 1, 0x01},  {12, 4, 1, 1, 0x01}, {14, 4, 1, 0, 0x01}, {15, 4, 1, 1, 0x01},
        {16, 3, 1, 1, 0x10}, {18, 3, 1, 0, 0x10}, {19, 4, 1, 1, 0x01}, {20, 4, 1, 1, 0x01}, {21, 4, 1, 1, 0x01},
        {22, 4, 1, 1, 0x01}, {23, 0, 0, 0, 0},    {26, 4, 1, 1, 0x01}, {30, 3, 0, 0, 0x20}, {33, 4, 1, 1, 0x40},
    };
    // Fatal on purpose: the loop below relies on exactly 20 rows.
    ASSERT_EQ(qv_zone_type_get_count(), 20);
    for (int index = 0; index < 20; ++index) {
        const Row &row = rows[index];
        SCOPED_TRACE(row.type);
        EXPECT_EQ(qv_zone_type_get_type_at(index), row.type);
        EXPECT_EQ(qv_zone_type_get_index(row.type), index);
        EXPECT_TRUE(qv_zone_type_is_valid(row.type));
        EXPECT_EQ(qv_zone_type_get_num_points(row.type), row.numPoints);
        EXPECT_EQ(qv_zone_type_allow_img_plane(row.type), row.imgPlane);
        EXPECT_EQ(qv_zone_type_allow_ground(row.type), row.ground);
        EXPECT_EQ(qv_zone_type_get_attributes(row.type), row.attributes);
    }
    // 2 and 4 fall in gaps between listed types, 34 is one past the highest, and -1 and 1000 lie
    // well outside.
    for (int unknown : {2, 4, 34, -1, 1000}) {
        EXPECT_EQ(qv_zone_type_get_index(unknown), -1) << unknown;
        EXPECT_FALSE(qv_zone_type_is_valid(unknown));
        // Zero is also what the real types 0 and 23 give, so only the index or is_valid tells an
        // unknown type from a type without points.
        EXPECT_EQ(qv_zone_type_get_num_points(unknown), 0);
        EXPECT_EQ(qv_zone_type_get_attributes(unknown), 0);
    }
    // An index outside the table gives 0, which is also the type at index 0. Callers must check
    // the index against the count first.
    EXPECT_EQ(qv_zone_type_get_type_at(20), 0);
    EXPECT_EQ(qv_zone_type_get_type_at(-1), 0);
}

// The single-bit predicates return the masked bit, not 1: type 16 gives 0x10 for line. The two
// combined ones, quadrilateral and directional, return 0 or 1. Type 33 shows that the sterile bit
// counts for both.
TEST_F(ZoneTypes, AttributePredicates) {
    struct Case {
        int type;
        int rectangle, direction, uturn, line, multi, sterile, quadrilateral, directional;
    } cases[] = {
        {1, 0x01, 0, 0, 0, 0, 0, 1, 0},    {3, 0, 0x02, 0, 0, 0, 0, 1, 1},    {5, 0, 0, 0x08, 0, 0, 0, 0, 0},
        {6, 0x01, 0, 0, 0, 0, 0, 1, 0},    {16, 0, 0, 0, 0x10, 0, 0, 0, 0},   {30, 0, 0, 0, 0, 0x20, 0, 0, 0},
        {33, 0, 0, 0, 0, 0, 0x40, 1, 1},   {23, 0, 0, 0, 0, 0, 0, 0, 0},      {2, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(qv_zone_type_is_rectangle(c.type), c.rectangle);
        EXPECT_EQ(qv_zone_type_is_direction(c.type), c.direction);
        // No built-in row carries 0x04, so this is 0 throughout; the refill after the loop covers
        // the set bit.
        EXPECT_EQ(qv_zone_type_is_bidirection(c.type), 0);
        EXPECT_EQ(qv_zone_type_is_uturn(c.type), c.uturn);
        EXPECT_EQ(qv_zone_type_is_line(c.type), c.line);
        EXPECT_EQ(qv_zone_type_is_multi_segment(c.type), c.multi);
        EXPECT_EQ(qv_zone_type_is_sterile(c.type), c.sterile);
        EXPECT_EQ(qv_zone_type_is_quadrilateral(c.type), c.quadrilateral);
        EXPECT_EQ(qv_zone_type_is_directional(c.type), c.directional);
    }
    // A server type with the bi-direction bit is both quadrilateral and directional.
    QV_ZoneTypeEntry both{7, "Both ways", "", 4, 1, 1, QV_ZONE_ATTR_BIDIRECTION};
    // The second argument is an exclusive bound on type numbers, so 8 is the smallest value that
    // admits type 7.
    ASSERT_EQ(qv_zone_type_list_refill(1, 8, &both, 1), QV_OK);
    EXPECT_EQ(qv_zone_type_is_bidirection(7), 0x04);
    EXPECT_EQ(qv_zone_type_is_quadrilateral(7), 1);
    EXPECT_EQ(qv_zone_type_is_directional(7), 1);
}

TEST(ZoneAttributes, Names) {
    struct Case {
        int bit;
        const char *name;
    } cases[] = {{0x01, "Rectangle"}, {0x02, "Direction"},     {0x04, "Bi-direction"}, {0x08, "U-turn"},
                 {0x10, "Line"},      {0x20, "Multi-segment"}, {0x40, "Sterile"}};
    for (const Case &c : cases) EXPECT_EQ(text(qv_zone_attribute_get_name(c.bit)), c.name);
    // The lookup wants exactly one known bit: 0x03 combines two named bits and still has no name,
    // and 0x80 is one bit above the last named one.
    for (int other : {0, 0x03, 0x80, -1}) EXPECT_EQ(qv_zone_attribute_get_name(other), nullptr) << other;
    EXPECT_EQ(qv_zone_attribute_count(), 7);
}

TEST_F(ZoneTypes, BuiltinTextsComeFromTheCatalogue) {
    EXPECT_EQ(text(qv_zone_type_get_name_ext(33, QV_LANG_EN_US, 1)), "Sterile");
    EXPECT_EQ(text(qv_zone_type_get_description_ext(33, QV_LANG_EN_US, 1)), "Sterile zone for perimeter protection");
    // With a last argument of 1 the text is UTF-8: the bytes C3 A9 are one accented letter.
    EXPECT_EQ(text(qv_zone_type_get_name_ext(33, QV_LANG_FR_FR, 1)), "St\xC3\xA9rile");
    EXPECT_EQ(text(qv_zone_type_get_name_ext(30, QV_LANG_EN_US, 0)), "Counting line");
    EXPECT_EQ(text(qv_zone_type_get_description_ext(30, QV_LANG_EN_US, 1)), "Counting line");
    // The getters without _ext follow the current GUI language, which is global, so it is saved
    // and put back. The check in between is an EXPECT, so a failure still reaches the restore.
    QV_LangId saved = qv_gui_get_lang();
    qv_gui_set_lang(QV_LANG_FR_FR);
    EXPECT_EQ(text(qv_zone_type_get_name(1, 1)), "Interdite");
    qv_gui_set_lang(saved);
    // An unknown type gives null. A known type whose description is missing gives an empty string
    // and a log line, as type 1 shows below.
    EXPECT_EQ(qv_zone_type_get_name(2, 1), nullptr);
    EXPECT_EQ(qv_zone_type_get_description(34, 1), nullptr);

    LogCapture log;
    EXPECT_EQ(text(qv_zone_type_get_description_ext(1, QV_LANG_EN_US, 1)), "");
    EXPECT_TRUE(log.contains("Missing Zone Description in language file for zoneType 1"));
}

TEST_F(ZoneTypes, ReallocAndAddFollowTheirLimits) {
    LogCapture log;
    // Type 5 is a usable number here, so the refusal is about room, not about the type.
    EXPECT_EQ(qv_zone_add_zone_type(5, "U", "", 6, 1, 1, 0x08), QV_BAD_PARAMETER);  // the built-in table is full
    EXPECT_TRUE(log.contains("qv_zone_add_zone_type: too many types"));

    struct Refusal {
        int numZones, lastUnused;
        const char *message;
    } refusals[] = {
        {1, 0, "invalid lastUnused"},      {0, 0, "invalid lastUnused"},     {0, 10, "invalid numZones"},
        {-3, 10, "invalid numZones"},      {1, 65537, "invalid lastUnused"}, {65537, 10, "invalid numZones"},
    };
    // The row {0, 0} has two bad arguments and expects the lastUnused message, so that argument is
    // checked first.
    for (const Refusal &r : refusals) {
        // Without this, a message left by an earlier row could satisfy the check for this one.
        log.clear();
        EXPECT_EQ(qv_zone_realloc_type_list(r.numZones, r.lastUnused), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(std::string("qv_zone_realloc_type_list: ") + r.message)) << r.numZones;
        EXPECT_EQ(qv_zone_type_get_count(), 20);  // a refusal leaves the table
    }

    // Makes room for two rows with types 0 to 39. The count starts at 0 because it reports rows
    // added, not capacity.
    ASSERT_EQ(qv_zone_realloc_type_list(2, 40), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 0);
    EXPECT_EQ(qv_zone_type_get_index(30), -1);  // the built-in table is gone
    EXPECT_EQ(qv_zone_add_zone_type(5, "Demi-tour", "Zone de demi-tour", 6, 1, 0, 0x08), QV_OK);
    // 39 is the highest type that 40 admits. The null description is accepted and reads back as an
    // empty string further down.
    EXPECT_EQ(qv_zone_add_zone_type(39, "Haut", nullptr, 4, 0, 1, 0x01), QV_OK);
    log.clear();
    // Both rows are taken by now, yet the log says bad type, so the type is checked before the
    // room.
    EXPECT_EQ(qv_zone_add_zone_type(40, "x", "x", 4, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_add_zone_type: bad type"));
    EXPECT_EQ(qv_zone_add_zone_type(-1, "x", "x", 4, 1, 1, 1), QV_BAD_PARAMETER);
    log.clear();
    // Type 7 is within range, so this call gets as far as the check for room.
    EXPECT_EQ(qv_zone_add_zone_type(7, "x", "x", 4, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_add_zone_type: too many types"));

    EXPECT_EQ(qv_zone_type_get_count(), 2);
    EXPECT_EQ(qv_zone_type_get_index(5), 0);
    EXPECT_EQ(qv_zone_type_get_index(39), 1);
    EXPECT_EQ(qv_zone_type_get_type_at(1), 39);
    EXPECT_EQ(qv_zone_type_get_num_points(5), 6);
    EXPECT_EQ(qv_zone_type_allow_ground(5), 0);
    EXPECT_EQ(qv_zone_type_allow_img_plane(39), 0);
    EXPECT_EQ(qv_zone_type_is_uturn(5), 0x08);
    // The server's texts, in every language and both encodings; never the catalogue's.
    EXPECT_EQ(text(qv_zone_type_get_name_ext(5, QV_LANG_EN_US, 1)), "Demi-tour");
    EXPECT_EQ(text(qv_zone_type_get_name_ext(5, QV_LANG_FR_FR, 0)), "Demi-tour");
    EXPECT_EQ(text(qv_zone_type_get_description(5, 0)), "Zone de demi-tour");
    EXPECT_EQ(text(qv_zone_type_get_description(39, 1)), "");
    EXPECT_EQ(qv_zone_type_make_ansi_names(), QV_OK);
    EXPECT_EQ(qv_zone_type_make_ansi_names_at(1), QV_OK);
    // The argument is a row index: with two rows, 1 is the last and 2 is refused.
    EXPECT_EQ(qv_zone_type_make_ansi_names_at(2), QV_BAD_PARAMETER);
}

TEST_F(ZoneTypes, TypeGivenTwiceKeepsTheLaterRow) {
    ASSERT_EQ(qv_zone_realloc_type_list(3, 10), QV_OK);
    ASSERT_EQ(qv_zone_add_zone_type(4, "first", "", 4, 1, 1, 0x01), QV_OK);
    ASSERT_EQ(qv_zone_add_zone_type(4, "second", "", 3, 1, 1, 0x10), QV_OK);
    // The earlier row is not replaced: both count towards the total and use up room, while lookups
    // by type lead to index 1.
    EXPECT_EQ(qv_zone_type_get_count(), 2);
    EXPECT_EQ(qv_zone_type_get_index(4), 1);
    EXPECT_EQ(text(qv_zone_type_get_name(4, 1)), "second");
    EXPECT_EQ(qv_zone_type_is_line(4), 0x10);
}

TEST_F(ZoneTypes, FreeEmptiesAndTheBuiltinTableComesBack) {
    qv_zone_type_list_free();
    EXPECT_EQ(qv_zone_type_get_count(), 0);
    EXPECT_EQ(qv_zone_type_get_index(1), -1);
    EXPECT_EQ(qv_zone_type_get_name(1, 1), nullptr);
    LogCapture log;
    // After a free no type number is in range, so even type 1 is refused as a bad type rather than
    // for lack of room.
    EXPECT_EQ(qv_zone_add_zone_type(1, "x", "x", 4, 1, 1, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_zone_add_zone_type: bad type"));
    qv_zone_type_list_restore_builtin();
    EXPECT_EQ(qv_zone_type_get_count(), 20);
    EXPECT_EQ(qv_zone_type_get_index(30), 18);
}

TEST_F(ZoneTypes, RefillPublishesAWholeListOrNothing) {
    const QV_ZoneTypeEntry list[] = {
        {0, "Aucune", "", 0, 0, 0, 0},
        {1, "Interdite", "Zone interdite", 4, 1, 1, 0x01},
        {30, "Ligne", "Ligne de comptage", 3, 0, 0, 0x20},
    };
    ASSERT_EQ(qv_zone_type_list_refill(3, 64, list, 3), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 3);
    EXPECT_EQ(qv_zone_type_get_index(30), 2);
    EXPECT_EQ(qv_zone_type_get_index(3), -1);
    EXPECT_EQ(text(qv_zone_type_get_description(1, 0)), "Zone interdite");
    // 63 is inside the range given to the refill but has no row, so being in range does not make a
    // type valid.
    EXPECT_EQ(qv_zone_type_is_valid(63), QV_FALSE);

    struct Refusal {
        int numZones, lastUnused, count;
        QV_ZoneTypeEntry bad;
        const char *message;
    } refusals[] = {
        {3, 0, 3, list[0], "invalid lastUnused"},
        {3, 70000, 3, list[0], "invalid lastUnused"},
        {0, 64, 0, list[0], "invalid numZones"},
        {3, 64, 4, list[0], "too many types"},
        {3, 30, 3, list[0], "bad type 30 at 2"},
        {3, 64, 3, {-2, "x", "x", 4, 1, 1, 1}, "bad type -2 at 0"},
    };
    LogCapture log;
    for (const Refusal &r : refusals) {
        std::vector<QV_ZoneTypeEntry> entries(list, list + 3);
        // Only the row with a negative type uses its bad entry; in the others list[0] is just a
        // filler.
        if (r.bad.type < 0) entries[0] = r.bad;
        // Fits the data to the count passed: 4 adds a copy of list[0], giving one entry more than
        // numZones allows, and 0 empties the vector.
        entries.resize(static_cast<size_t>(r.count), list[0]);
        log.clear();
        EXPECT_EQ(qv_zone_type_list_refill(r.numZones, r.lastUnused, entries.data(), r.count), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(r.message)) << r.message;
        EXPECT_EQ(qv_zone_type_get_count(), 3);  // the previous list stays
        EXPECT_EQ(text(qv_zone_type_get_name(30, 1)), "Ligne");
    }
    // A null list is refused when the count promises entries, but accepted with a count of 0 just
    // below.
    EXPECT_EQ(qv_zone_type_list_refill(3, 64, nullptr, 1), QV_BAD_PARAMETER);
    // An empty list is a list: every lookup fails until the next one.
    ASSERT_EQ(qv_zone_type_list_refill(1, 1, nullptr, 0), QV_OK);
    EXPECT_EQ(qv_zone_type_get_count(), 0);
    // The largest map a server may ask for.
    ASSERT_EQ(qv_zone_type_list_refill(1, 65536, &list[1], 1), QV_OK);
    EXPECT_EQ(qv_zone_type_get_index(65535), -1);
    EXPECT_EQ(qv_zone_type_get_index(1), 0);
}

TEST_F(ZoneTypes, TextsHandedOutOutliveTheirTable) {
    const QV_ZoneTypeEntry first{1, "Interdite", "Zone interdite", 4, 1, 1, 0x01};
    ASSERT_EQ(qv_zone_type_list_refill(1, 2, &first, 1), QV_OK);
    // The raw pointers are kept, not copies, because the point is that this memory stays readable
    // after a refill, a free and a realloc have each replaced the table.
    const char *name = qv_zone_type_get_name(1, 1);
    const char *ansi = qv_zone_type_get_description(1, 0);
    const QV_ZoneTypeEntry second{1, "Restricted", "Restricted zone", 4, 1, 1, 0x01};
    ASSERT_EQ(qv_zone_type_list_refill(1, 2, &second, 1), QV_OK);
    qv_zone_type_list_free();
    ASSERT_EQ(qv_zone_realloc_type_list(1, 2), QV_OK);
    EXPECT_STREQ(name, "Interdite");
    EXPECT_STREQ(ansi, "Zone interdite");
}

TEST_F(ZoneTypes, RefillWhileOtherThreadsRead) {
    // Two lists that give type 3 different rows. Each call sees one table whole;
    // successive calls may see different tables.
    const QV_ZoneTypeEntry listA[] = {{3, "alpha", "A", 4, 1, 1, 0x02}, {9, "nine", "", 4, 1, 1, 0x01}};
    const QV_ZoneTypeEntry listB[] = {{3, "beta", "B", 3, 0, 0, 0x10}};
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    // Null counts as a fault too: type 3 is in both lists, so a reader must always find it.
    auto one_of = [](const char *value, const char *a, const char *b) {
        return value != nullptr && (std::strcmp(value, a) == 0 || std::strcmp(value, b) == 0);
    };
    auto reader = [&] {
        while (!done.load()) {
            // Each result is judged alone, never against the previous one: reading "alpha" and
            // then attributes 0x10 is legitimate if a refill falls between the calls.
            if (!one_of(qv_zone_type_get_name(3, 1), "alpha", "beta")) faults++;
            if (!one_of(qv_zone_type_get_description(3, 0), "A", "B")) faults++;
            int attributes = qv_zone_type_get_attributes(3);
            if (attributes != 0x02 && attributes != 0x10) faults++;
            // A count of 0 would mean that a reader saw a table before its rows were in.
            int count = qv_zone_type_get_count();
            if (count != 1 && count != 2) faults++;
            if (qv_zone_type_get_type_at(0) != 3) faults++;
        }
    };
    // Must come before the readers start; on the built-in table their checks for type 3 would
    // count faults.
    ASSERT_EQ(qv_zone_type_list_refill(1, 4, listB, 1), QV_OK);
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
    for (int round = 0; round < 300; ++round) {
        // EXPECT rather than ASSERT: returning from here would destroy threads that are still
        // joinable, which ends the program. The two lists also differ in row count and type range,
        // so each swap changes the table's sizes as well as its texts.
        EXPECT_EQ(qv_zone_type_list_refill(2, 10, listA, 2), QV_OK);
        EXPECT_EQ(qv_zone_type_list_refill(1, 4, listB, 1), QV_OK);
    }
    done = true;
    // The readers hold references to locals of this test, so they must finish before it returns,
    // and before the final fault count is read.
    for (std::thread &t : readers) t.join();
    EXPECT_EQ(faults.load(), 0);
}
