// Event-type registry: the built-in table, refills that replace or merge, names, errors, locking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "LogCapture.h"
#include "domain/EventParams.h"

namespace {

// The order counts as well as the contents, because the built-in table test compares this list as
// a vector. It is not sorted: 0x14 comes before 0x13, and 0x4b stands between 0x22 and 0x23.
const std::vector<int> kUserList = {
    0x11, 0x12, 0x14, 0x13, 0x15, 0x16, 0x21, 0x22, 0x4b, 0x23, 0x24, 0x25, 0x31, 0x32, 0x2a, 0x2b, 0x4c, 0x26, 0x3a,
    0x3b, 0x2e, 0xb1, 0xb2, 0x61, 0x62, 0x57, 0x58, 0x40, 0x41, 0x42, 0x56, 0x47, 0x2c, 0x2d, 0x4d, 0x27, 0x3c, 0x3d,
    0x28, 0x29, 0xa3, 0x65, 0x66, 0x64, 0x72, 0x85, 0x88, 0x3e, 0x3f, 0xc0, 0xc1, 0xc4, 0xc8, 0xcb, 0xc6, 0xcc,
};

using EventRegistry = EventRegistryTest;

}  // namespace

// The user list is checked twice: in order through the user-type getter, then as a set gathered
// from the rows, which ties the table to the list whatever order the rows have. Adding a visible
// built-in type means changing 65, 56 and kUserList together.
TEST_F(EventRegistry, BuiltinTableHoldsSixtyFiveTypesAndTheUserList) {
    // The lock exists before any refill.
    ASSERT_TRUE(qv_event_lock_registry());
    qv_event_unlock_registry();
    EXPECT_EQ(qv_event_get_num_event_types(), 65);
    EXPECT_EQ(qv_event_get_last_unused(), 205);
    ASSERT_EQ(qv_event_get_num_user_event_types(), 56);
    std::vector<int> users;
    for (int i = 0; i < 56; i++) users.push_back(qv_event_get_user_event_type_at(i));
    EXPECT_EQ(users, kUserList);
    EXPECT_EQ(qv_event_get_user_event_type_at(56), 205);

    // Every row has a distinct type below 205; the visible ones are exactly the user list.
    std::set<int> types, visible;
    for (int i = 0; i < 65; i++) {
        const int type = qv_event_get_type_at(i);
        EXPECT_TRUE(types.insert(type).second) << type;
        EXPECT_LT(type, 205);
        EXPECT_EQ(qv_event_get_category_at(i), 1);
        // The line between hidden and visible falls at 16: the largest hidden type is 0x0c (12)
        // and the smallest user type is 0x11 (17).
        EXPECT_EQ(qv_event_is_valid_type(type), type >= 16) << type;
        if (qv_event_is_valid_type(type)) {
            visible.insert(type);
            EXPECT_EQ(qv_event_get_index(type), i);
        }
    }
    EXPECT_EQ(visible, std::set<int>(kUserList.begin(), kUserList.end()));
    for (int hidden : {0x00, 0x02, 0x03, 0x04, 0x08, 0x09, 0x0a, 0x0b, 0x0c})
        EXPECT_TRUE(types.count(hidden)) << hidden;
}

// Six rows are compared column by column, so that a shifted or swapped column in the table shows
// up. The row index is not the position in the user list: 0x61 stands at position 23 of kUserList,
// counted from 0, yet its row is 47.
TEST_F(EventRegistry, BuiltinRowsInFull) {
    struct Row {
        int type, index, zoneType, numZones, severity, objectRequired, autoAdd;
        const char *columnName, *soundFile, *fullName;
    };
    const Row rows[] = {
        {0x21, 15, 1, 1, 4, 1, 1, "OBJECT_ENTERED_RESTRICTED_ZONE", "ObjectEnteredRestrictedZone.wav",
         "Object entered restricted zone"},
        {0x41, 38, 19, 1, 3, 1, 0, "PERSON_RUNNING", "PersonStartedRunning.wav", "Person started running"},
        {0x61, 47, 23, 2, 2, 1, 0, "PERSON_COUNTED_AS_ENTERING", "PersonCountedAsEntering.wav",
         "Person counted as entering (zone)"},
        {0x88, 54, 19, 1, 7, 1, 0, "OBJECT_LEFT_UNATTENDED", "ObjectLeftUnattended.wav", "Object left unattended"},
        {0xc0, 58, 0, 0, 4, 0, 1, "VIDEO_LOST", "VideoLost.wav", "Video lost"},
        {0xcc, 64, 0, 0, 6, 0, 0, "CAMERA_TAMPERED", "SceneBlurred.wav", "Camera tampered"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(qv_event_get_index(row.type), row.index);
        EXPECT_EQ(qv_event_get_zone_type(row.type), row.zoneType);
        EXPECT_EQ(qv_event_get_num_zones(row.type), row.numZones);
        EXPECT_EQ(qv_event_get_default_severity(row.type), row.severity);
        EXPECT_EQ(qv_event_get_object_required(row.type), row.objectRequired);
        EXPECT_EQ(qv_event_get_auto_add(row.type), row.autoAdd);
        EXPECT_STREQ(qv_event_get_column_name(row.type), row.columnName);
        EXPECT_STREQ(qv_event_get_sound_file(row.type), row.soundFile);
        // The full name is not a column of the built-in row; it is looked up in the text catalogue
        // by type. Reading row 15 by index gives null for the same type 0x21.
        EXPECT_STREQ(qv_event_get_full_name(row.type, 1), row.fullName);
        EXPECT_EQ(qv_event_get_num_objecttypes(row.type), 0);
    }
    // The hidden row 0x08 has its columns but no by-type lookup.
    EXPECT_STREQ(qv_event_get_column_name_at(4), "EVENT_SYS_ENTER");
    EXPECT_STREQ(qv_event_get_sound_file_at(4), "Enter.wav");
    EXPECT_EQ(qv_event_get_default_severity(0x08), -1);
    EXPECT_EQ(qv_event_get_zone_type(0x08), 0);
}

// Each getter has its own answer for bad input, and callers must test for the right one: 205 for a
// type, -1 for category, severity and index, "Bad event type" for names, an empty string for
// column name and description, null for the sound file. A zone type of 0 is no proof of an error,
// because a real row such as 0xc0 has it too.
TEST_F(EventRegistry, BadIndexesAndTypesGiveTheirValues) {
    EXPECT_EQ(qv_event_get_type_at(70), 205);
    EXPECT_EQ(qv_event_get_type_at(-1), 205);
    EXPECT_EQ(qv_event_get_category_at(65), -1);
    EXPECT_EQ(qv_event_get_default_severity_at(65), -1);
    EXPECT_EQ(qv_event_get_zone_type_at(65), 0);
    EXPECT_EQ(qv_event_get_default_severity(0x99), -1);
    EXPECT_EQ(qv_event_get_index(205), -1);
    EXPECT_EQ(qv_event_get_index(-3), -1);
    EXPECT_STREQ(qv_event_get_name_at(65), "Bad event type");
    EXPECT_STREQ(qv_event_get_full_name_at(65, 1), "Bad event type");
    EXPECT_STREQ(qv_event_get_column_name_at(65), "");
    EXPECT_EQ(qv_event_get_sound_file_at(65), nullptr);
    EXPECT_STREQ(qv_event_get_description_at(65), "");
    // The built-in table has no text columns: names come from the catalogue by type only.
    EXPECT_EQ(qv_event_get_name_at(15), nullptr);
    EXPECT_EQ(qv_event_get_full_name_at(15, 1), nullptr);
}

// A catalogue code is a prefix chosen by the field kind, KTRES, KTREF or KTRED for 0, 1 and 2,
// followed by the type as four lowercase hex digits: kind 1 with type 0xcc gives KTREF00cc.
TEST_F(EventRegistry, FieldCodesAndCatalogueTexts) {
    char code[QV_EVENT_GCODE_SIZE];
    const struct {
        int kind, type;
        const char *code;
    } cases[] = {{0, 0x21, "KTRES0021"}, {1, 0xcc, "KTREF00cc"}, {2, 0x08, "KTRED0008"}};
    for (const auto &c : cases) {
        ASSERT_EQ(qv_event_get_field_gcode_from_type(c.kind, code, c.type), QV_OK);
        EXPECT_STREQ(code, c.code);
    }
    LogCapture log;
    EXPECT_EQ(qv_event_get_field_gcode_from_type(3, code, 0x21), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_event_get_field_gcode_from_type - Invalid field type: 3"));
    EXPECT_STREQ(qv_event_get_field_string_from_type(3, 0x21, QV_LANG_EN_US, 1), "");
    EXPECT_STREQ(qv_event_get_field_string_from_type(1, 0x21, QV_LANG_FR_FR, 1),
                 qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTREF0021", 1));
    log.clear();
    EXPECT_STREQ(qv_event_get_field_string_from_type(1, 0x2f, QV_LANG_EN_US, 1), "");
    EXPECT_TRUE(log.contains("Missing global code KTREF002f for eventType 0x002f in language en-US"));
}

// Every type the built-in table offers has its three texts in both catalogue languages, so a
// list built from it never shows a blank name.
TEST_F(EventRegistry, OfferedBuiltinTypesHaveTheirTextsInBothLanguages) {
    LogCapture log;
    int offered = 0;
    for (int i = 0; i < qv_event_get_num_event_types(); ++i) {
        const int type = qv_event_get_type_at(i);
        // Hidden types are left out because the catalogue need not have all their texts; 0x0a, for
        // one, falls back to the server's short name in the refill test below.
        if (!qv_event_is_valid_type(type)) continue;
        ++offered;
        for (QV_LangId language : {QV_LANG_EN_US, QV_LANG_FR_FR})
            for (int kind = 0; kind <= 2; ++kind)
                EXPECT_STRNE(qv_event_get_field_string_from_type(kind, type, language, 1), "")
                    << "type " << type << " kind " << kind << " language " << language;
    }
    EXPECT_EQ(offered, 56);
    EXPECT_STREQ(qv_event_get_name(0x21), "Object entered restricted zone");
    EXPECT_FALSE(log.contains("Missing global code"));
}

TEST_F(EventRegistry, ReplacingRefillTakesTheServerList) {
    ServerType entered{.type = 0x21,
                       .name = "Entry",
                       .fullName = "Server entered zone",
                       .columnName = "ENTERED",
                       .description = "Server description",
                       .zoneType = 1,
                       .numZones = 1,
                       .severity = 4};
    ServerType started{.type = 0x0a, .name = "Start", .fullName = "Server channel started", .hidden = 1};
    ServerType fresh{.type = 0x120,
                     .name = "Fresh",
                     .fullName = "Server fresh event",
                     .zoneType = 33,
                     .numZones = 7,
                     .paramDescriptions = {"Level", "Extra"},
                     .defaults = {3, 4}};
    // The first argument becomes the last-unused bound and has to leave room for 0x120, which is
    // 288. The second list is the user list: its own order decides the user positions, so 0x120
    // comes first although its row is last.
    refill(300, {entered, started, fresh}, {0x120, 0x21});

    EXPECT_EQ(qv_event_get_num_event_types(), 3);
    EXPECT_EQ(qv_event_get_last_unused(), 300);
    EXPECT_EQ(qv_event_get_num_user_event_types(), 2);
    EXPECT_EQ(qv_event_get_user_event_type_at(0), 0x120);
    EXPECT_FALSE(qv_event_is_valid_type(0x11));  // replaced, not merged
    EXPECT_TRUE(qv_event_is_valid_type(0x120));
    EXPECT_FALSE(qv_event_is_valid_type(0x0a));  // hidden
    EXPECT_EQ(qv_event_get_type_at(1), 0x0a);

    // Current language: the server's texts; another language: the catalogue's.
    EXPECT_STREQ(qv_event_get_name(0x21), "Entry");
    EXPECT_STREQ(qv_event_get_full_name(0x21, 1), "Server entered zone");
    EXPECT_STREQ(qv_event_get_full_name(0x21, 0), "Server entered zone");
    EXPECT_STREQ(qv_event_get_description(0x21), "Server description");
    EXPECT_STREQ(qv_event_get_column_name(0x21), "ENTERED");
    // The server row gave no sound file, and the built-in one, ObjectEnteredRestrictedZone.wav,
    // does not step in. Missing parameter ranges are treated differently and do fall back to the
    // built-in row.
    EXPECT_EQ(qv_event_get_sound_file(0x21), nullptr);
    EXPECT_STREQ(qv_event_get_full_name_ext(QV_LANG_FR_FR, 1, 0x21),
                 qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTREF0021", 1));
    // A type the catalogue does not know keeps the server's text in every language.
    EXPECT_STREQ(qv_event_get_full_name_ext(QV_LANG_FR_FR, 1, 0x120), "Server fresh event");
    // Hidden: the catalogue first, the server's text when the catalogue has none.
    EXPECT_STREQ(qv_event_get_full_name(0x0a, 1), "Channel Started");
    EXPECT_STREQ(qv_event_get_name(0x0a), "Start");

    // Zones beyond a descriptor's three slots are clamped; missing ranges come from the
    // built-in row of the type, or span every int for a type the built-in table lacks.
    EXPECT_EQ(qv_event_get_num_zones(0x120), 3);
    ASSERT_EQ(qv_event_get_num_params(0x120), 2);
    EXPECT_EQ(qv_event_get_param_def_value(0x120, 1), 4);
    EXPECT_EQ(qv_event_get_param_min_value(0x120, 1), 0);
    EXPECT_EQ(qv_event_get_param_max_value(0x120, 1), INT_MAX);
    // The argument order differs from the value getters: here the parameter number comes first and
    // the type second.
    EXPECT_STREQ(qv_event_get_param_description(0, 0x120, 1), "Level");
    EXPECT_STREQ(qv_event_get_param_description(1, 0x120, 0), "Extra");
}

// Built-in ranges are borrowed by position, not by description: parameter 0 gets 2 to 120,
// parameters 1 and 2 get 5 to 70. The fourth parameter has no built-in counterpart and falls back
// to 0 to INT_MAX, as for an unknown type.
TEST_F(EventRegistry, ServerTypeWithoutRangesTakesTheBuiltinRangesOfItsType) {
    ServerType unattended{.type = 0x88,
                          .fullName = "Left behind",
                          .paramDescriptions = {"D", "Min", "Max", "Beyond"},
                          .defaults = {31, 11, 51, 1}};
    refill(205, {unattended}, {0x88});
    const struct { int param, min, max; } ranges[] = {{0, 2, 120}, {1, 5, 70}, {2, 5, 70}, {3, 0, INT_MAX}};
    for (const auto &r : ranges) {
        EXPECT_EQ(qv_event_get_param_min_value(0x88, r.param), r.min) << r.param;
        EXPECT_EQ(qv_event_get_param_max_value(0x88, r.param), r.max) << r.param;
    }
    // Given ranges are kept as they are.
    ServerType ranged{.type = 0x88, .defaults = {1}, .minimums = {-5}, .maximums = {5}};
    refill(205, {ranged}, {0x88});
    EXPECT_EQ(qv_event_get_param_min_value(0x88, 0), -5);
    EXPECT_EQ(qv_event_get_param_max_value(0x88, 0), 5);
}

// The steps build on each other: each merge works on the rows that the earlier ones left, and the
// lock taken by the first reallocation is held until the last line. Moving or removing a step
// changes the counts and flags expected after it.
TEST_F(EventRegistry, MergeConvertsTheBuiltinTableAndOnlyGrows) {
    int changes = -1;
    // The arguments are the room for user types, the last-unused bound, the room for event types
    // and the replace flag. With the flag at 0 the sizes act as minimums: 10, 150 and 20 are below
    // the present 56, 205 and 65, so nothing changes.
    ASSERT_EQ(qv_event_realloc_type_list(10, 150, 20, 0, &changes), QV_OK);
    EXPECT_EQ(changes, 0);  // nothing had to grow
    // The built-in rows keep the catalogue's texts of the current language and their columns.
    EXPECT_EQ(qv_event_get_num_event_types(), 65);
    EXPECT_EQ(qv_event_get_last_unused(), 205);
    EXPECT_STREQ(qv_event_get_full_name_at(15, 1), "Object entered restricted zone");
    EXPECT_STREQ(qv_event_get_full_name_at(15, 0), "Object entered restricted zone");
    EXPECT_STREQ(qv_event_get_column_name(0x21), "OBJECT_ENTERED_RESTRICTED_ZONE");
    EXPECT_STREQ(qv_event_get_param_description(0, 0x21, 1), "Suppress repeated alarms (seconds)");

    int existed = -1;
    ServerType twoZones{.type = 0x88, .numZones = 2};
    EXPECT_EQ(twoZones.add(0, &changes, &existed), QV_OK);
    EXPECT_EQ(existed, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qv_event_get_num_zones(0x88), 2);

    // A merge never lowers numZones nor clears the flags, and keeps the built-in texts.
    changes = 0;
    // With changes back at 0, a 0 after the call shows that the row was left alone. The offered
    // name, zone type and severity are ignored for an existing type, and the lower zone count and
    // unset object flag do not reduce the stored 2 and 1.
    ServerType weaker{.type = 0x88, .fullName = "Other name", .zoneType = 5, .numZones = 1, .severity = 1};
    EXPECT_EQ(weaker.add(0, &changes), QV_OK);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(qv_event_get_num_zones(0x88), 2);
    EXPECT_EQ(qv_event_get_object_required(0x88), 1);
    EXPECT_EQ(qv_event_get_zone_type(0x88), 19);
    EXPECT_EQ(qv_event_get_default_severity(0x88), 7);
    EXPECT_STREQ(qv_event_get_full_name(0x88, 1), "Object left unattended");

    ServerType autoAdded{.type = 0x22, .autoAdd = 1};
    EXPECT_EQ(autoAdded.add(0, &changes), QV_OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qv_event_get_auto_add(0x22), 1);

    // Fewer parameters than stored: the values stay, the count drops.
    ServerType fewer{.type = 0xcc, .paramDescriptions = {"Blur"}, .defaults = {99}};
    EXPECT_EQ(fewer.add(0, &changes), QV_OK);
    // The offered default 99 is dropped and the stored 50 stays; the count does follow the server,
    // down to 1.
    ASSERT_EQ(qv_event_get_num_params(0xcc), 1);
    EXPECT_EQ(qv_event_get_param_def_value(0xcc, 0), 50);

    // A new type beyond the capacity enlarges the registry on its own.
    changes = 0;
    // 0xc9 is 201, under the bound of 205 but in no row so far. The 65 places are taken, so the
    // merge makes room and puts the type at the end, at index 65.
    ServerType fresh{.type = 0xc9, .name = "N", .fullName = "New server type"};
    EXPECT_EQ(fresh.add(0, &changes, &existed), QV_OK);
    EXPECT_EQ(existed, 0);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qv_event_get_num_event_types(), 66);
    EXPECT_EQ(qv_event_get_index(0xc9), 65);
    EXPECT_STREQ(qv_event_get_full_name(0xc9, 1), "New server type");

    // User types: present ones change nothing, new ones grow the list.
    changes = 0;
    EXPECT_EQ(qv_event_add_user_event_type(0x11, 0, &changes), QV_OK);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(qv_event_add_user_event_type(0xc9, 0, &changes), QV_OK);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qv_event_get_num_user_event_types(), 57);
    EXPECT_EQ(qv_event_get_user_event_type_at(56), 0xc9);

    // A later merge that asks for more room grows and says so.
    ASSERT_EQ(qv_event_realloc_type_list(60, 400, 80, 0, &changes), QV_OK);
    // 60, 400 and 80 exceed the present 57, 205 and 66. Growing only makes room, so the number of
    // event types stays 66.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(qv_event_get_last_unused(), 400);
    EXPECT_EQ(qv_event_get_num_event_types(), 66);
    qv_event_unlock_registry();  // one release for both reallocations of this thread
}

TEST_F(EventRegistry, ObjectTypesComeFromTheServer) {
    ServerType withObjects{.type = 0x11, .objectClasses = {0, 1}, .objectDefaults = {1, 0}};
    refill(205, {withObjects}, {0x11});
    ASSERT_EQ(qv_event_get_num_objecttypes(0x11), 2);
    EXPECT_EQ(qv_event_get_objecttype(0x11, 1), 1);
    EXPECT_EQ(qv_event_get_objecttype_def_value(0x11, 0), 1);
    EXPECT_STREQ(qv_event_get_objecttype_description(0x11, 1), "Car");
    // A merge with fewer objects keeps the arrays and lowers the count.
    int changes = 0;
    ServerType fewer{.type = 0x11, .objectClasses = {2}, .objectDefaults = {0}};
    ASSERT_EQ(fewer.add(0, &changes), QV_OK);
    EXPECT_EQ(qv_event_get_num_objecttypes(0x11), 1);
    // The offered class 2 is not stored: slot 0 still holds class 0, and the shorter list merely
    // lowers the count from 2 to 1.
    EXPECT_EQ(qv_event_get_objecttype(0x11, 0), 0);
}

// A caller must release the lock after a failed reallocation just as after a successful one,
// because the call takes it even when it refuses its arguments. The refiller thread in the last
// test relies on this and releases without looking at the status.
TEST_F(EventRegistry, ReallocRefusalsKeepTheLockHeld) {
    struct Case {
        int numUser, lastUnused, numEvents;
        bool nullChanges;
        const char *message;
    };
    // Each row breaks one rule: the bound and the event count may be neither 0 nor above
    // QV_EVENT_MAX_TYPES, the user count must be at least 1 and no more than the event count, and
    // the change pointer is required.
    const Case cases[] = {
        {1, 0, 1, false, "qv_event_realloc_type_list: invalid lastUnused"},
        {1, QV_EVENT_MAX_TYPES + 1, 1, false, "qv_event_realloc_type_list: invalid lastUnused"},
        {1, 10, 0, false, "qv_event_realloc_type_list: invalid numEvents"},
        {1, 10, QV_EVENT_MAX_TYPES + 1, false, "qv_event_realloc_type_list: invalid numEvents"},
        {5, 10, 4, false, "qv_event_realloc_type_list: invalid numUserEvents"},
        {0, 10, 4, false, "qv_event_realloc_type_list: invalid numUserEvents"},
        {1, 10, 4, true, "qv_event_realloc_type_list: null pChangesMade pointer"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        int changes = 0;
        EXPECT_EQ(
            qv_event_realloc_type_list(c.numUser, c.lastUnused, c.numEvents, 1, c.nullChanges ? nullptr : &changes),
            QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.message)) << c.message;
        // Held exactly once: one release works, a second is refused.
        qv_event_unlock_registry();
        EXPECT_FALSE(log.contains("not owned"));
        qv_event_unlock_registry();
        EXPECT_TRUE(log.contains("qv_mutex_release: mutex not owned by calling thread"));
        EXPECT_EQ(qv_event_get_num_event_types(), 65);
    }
}

TEST_F(EventRegistry, AddRefusalsFreeWhatTheyWereGiven) {
    int changes = 0;
    ServerType withArrays{.type = 205,
                          .paramDescriptions = {"a", "b"},
                          .defaults = {1, 2},
                          .minimums = {0, 0},
                          .maximums = {9, 9},
                          .objectClasses = {0},
                          .objectDefaults = {1}};
    struct Case {
        int type, append;
        bool nullChanges;
        const char *message;
    };
    // 205 equals the bound and is already refused as a type. With append at 0 the type 0x11 would
    // merge into its existing row; with 1 it needs a free place, and the 65 rows leave none.
    const Case cases[] = {
        {205, 0, false, "qv_event_add_event_type: bad type"},
        {-1, 0, false, "qv_event_add_event_type: bad type"},
        {0x11, 0, true, "qv_event_add_event_type: null pChangesMade pointer"},
        {0x11, 1, false, "qv_event_add_event_type: too many types"},  // the built-in table is full
    };
    for (const Case &c : cases) {
        LogCapture log;
        withArrays.type = c.type;
        EXPECT_EQ(withArrays.add(c.append, c.nullChanges ? nullptr : &changes), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains(c.message)) << c.message;
    }
    EXPECT_EQ(changes, 0);
    LogCapture log;
    EXPECT_EQ(qv_event_add_user_event_type(205, 0, &changes), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_event_add_user_event_type(0x11, 0, nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_event_add_user_event_type(0x11, 1, &changes), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_event_add_user_event_type: bad type"));
    EXPECT_TRUE(log.contains("qv_event_add_user_event_type: null pChangesMade pointer"));
    EXPECT_TRUE(log.contains("qv_event_add_user_event_type: too many types"));
}

// After a reset the registry stays empty; the built-in table does not return by itself. A merging
// reallocation then starts from nothing, where on the built-in table it would have kept the 65
// rows.
TEST_F(EventRegistry, ResetEmptiesUntilTheNextRefill) {
    qv_event_type_list_reset();
    {
        LogCapture log;
        EXPECT_EQ(qv_event_get_num_event_types(), 0);
        EXPECT_EQ(qv_event_get_type_at(0), 0);
        EXPECT_FALSE(qv_event_is_valid_type(0x11));
        EXPECT_EQ(qv_event_get_default_severity(0x11), -1);
        EXPECT_EQ(qv_event_get_num_params(0xcc), 0);
        EXPECT_TRUE(log.contains("STACK_TRACE"));
    }
    // A merge after a reset starts an empty server table.
    int changes = 0;
    ASSERT_EQ(qv_event_realloc_type_list(1, 100, 1, 0, &changes), QV_OK);
    EXPECT_EQ(changes, 1);
    ServerType one{.type = 0x21, .fullName = "Only"};
    EXPECT_EQ(one.add(0, &changes), QV_OK);
    EXPECT_EQ(qv_event_add_user_event_type(0x21, 0, &changes), QV_OK);
    // Releasing only after both lists are filled keeps other threads that take the lock from
    // seeing the row without its user entry.
    qv_event_unlock_registry();
    EXPECT_EQ(qv_event_get_num_event_types(), 1);
    EXPECT_STREQ(qv_event_get_full_name(0x21, 1), "Only");
    // No built-in parameters sneak into a server row.
    EXPECT_EQ(qv_event_get_num_params(0x21), 0);
}

// Callers may keep returned texts without copying them or holding the lock, and that promise has
// to survive changes to how rows are stored. The test keeps raw pointers over a replacing refill
// and a reset, then reads through them; freeing the old texts in either step would make those
// reads invalid.
TEST_F(EventRegistry, TextsHandedOutOutliveRefills) {
    ServerType first{
        .type = 0x21, .name = "First", .fullName = "First full name", .paramDescriptions = {"Old"}, .defaults = {0}};
    refill(205, {first}, {0x21});
    const char *fullName = qv_event_get_full_name(0x21, 1);
    const char *ansi = qv_event_get_full_name(0x21, 0);
    const char *param = qv_event_get_param_description(0, 0x21, 1);
    ServerType second{.type = 0x21, .fullName = "Second full name"};
    refill(205, {second}, {0x21});
    qv_event_type_list_reset();
    EXPECT_STREQ(fullName, "First full name");
    EXPECT_STREQ(ansi, "First full name");
    EXPECT_STREQ(param, "Old");
}

// The refiller writes 40 lists of 30 types, 0x20 to 0x3d, while the reader checks them. The reads
// counter lets the refiller wait for the reader, and done ends the reader's loop.
TEST_F(EventRegistry, ReadersNeverSeeAHalfFilledRegistry) {
    // The refiller holds the lock for each whole list; readers only ever see a complete one.
    constexpr int kRounds = 40;
    constexpr int kTypes = 30;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread refiller([&] {
        for (int round = 0; round < kRounds; round++) {
            // Let the reader in between refills (bounded, so a stuck reader cannot hang the test).
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (reads.load() < round && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            int changes = 0;
            // Rounds 3, 7, 11 and so on merge, the others replace. Round 0 has to replace: merging
            // into the built-in table would keep its 65 rows, and the count would not come down to
            // 30.
            const int replace = round % 4 != 3;
            qv_event_realloc_type_list(kTypes, 0x100, kTypes, replace, &changes);
            for (int i = 0; i < kTypes; i++) {
                const std::string text = "Round " + std::to_string(round) + " type " + std::to_string(i);
                ServerType t{
                    .type = 0x20 + i, .name = text, .fullName = text, .paramDescriptions = {text}, .defaults = {i}};
                // The default value i repeats the type's position, so the reader can tell if
                // parameters and types have been mixed up. It is the same in each round, so it
                // also holds after a merge that keeps old values.
                t.add(replace, &changes);
                qv_event_add_user_event_type(0x20 + i, replace, &changes);
            }
            qv_event_unlock_registry();
        }
        done = true;
    });
    std::vector<int> seenCounts;
    std::vector<const char *> handedOut;
    while (!done.load()) {
        // Under the lock a list is either the built-in one or complete.
        qv_event_lock_registry();
        const int count = qv_event_get_num_event_types();
        seenCounts.push_back(count);
        if (count == kTypes) {
            EXPECT_EQ(qv_event_get_num_user_event_types(), kTypes);
            for (int i = 0; i < kTypes; i += 7) {
                EXPECT_TRUE(qv_event_is_valid_type(0x20 + i));
                EXPECT_EQ(qv_event_get_param_def_value(0x20 + i, 0), i);
                handedOut.push_back(qv_event_get_full_name(0x20 + i, 1));
                handedOut.push_back(qv_event_get_param_description(0, 0x20 + i, 1));
            }
        }
        qv_event_unlock_registry();
        // Without the lock each call is whole on its own.
        handedOut.push_back(qv_event_get_full_name(0x27, 0));
        // 0x27 is in both the built-in table and the refilled range, so this holds whichever list
        // is current.
        EXPECT_LE(qv_event_get_num_params(0x27), 1);
        // Lets the refiller go on to its next round; round 5, for example, waits until five reads
        // are done or two seconds have passed.
        reads++;
    }
    refiller.join();
    for (int count : seenCounts) EXPECT_TRUE(count == 65 || count == kTypes) << count;
    // Every text handed out during the refills is still readable.
    size_t characters = 0;
    // Walking each text to its end is the check itself: it touches the memory behind the pointer.
    // Null is replaced by an empty string because std::string must not be built from a null
    // pointer.
    for (const char *text : handedOut) characters += std::string(text != nullptr ? text : "").size();
    EXPECT_GT(characters, 0u);
    EXPECT_EQ(qv_event_get_num_event_types(), kTypes);
}
