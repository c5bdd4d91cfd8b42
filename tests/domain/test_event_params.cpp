// Event-type parameters, object types, the speed unit, the parameter-order check and event kinds.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "LogCapture.h"
#include "domain/EventParams.h"

namespace {

using EventParams = EventRegistryTest;

}  // namespace

TEST_F(EventParams, BuiltinParameterTable) {
    struct Param {
        int type, index, defaultValue, minimum, maximum;
        const char *description, *code;
    };
    // Values are in the unit the registry stores, which for the speed types is 1/625 of a mile per
    // hour: the 7000 of 0x42 is shown as 11 mph.
    const Param params[] = {
        {0x21, 0, 0, 0, 60, "Suppress repeated alarms (seconds)", "KTREP001a"},
        {0x23, 0, 30, 2, 60, "Trigger after (seconds)", "KTREP0001"},
        {0x3c, 0, 10, 5, 95, "Distance threshold (%)", "KTREP0002"},
        {0x26, 0, 45, 2, 300, "Trigger after (seconds)", "KTREP0001"},
        {0x26, 1, 0, 0, 60, "Suppress repeated alarms (seconds)", "KTREP001a"},
        {0x31, 0, 30, 5, 120, "Min. duration (seconds)", "KTREP0003"},
        {0x32, 0, 30, 5, 60, "Max. duration (seconds)", "KTREP0004"},
        {0x3f, 0, 30, 2, 120, "Trigger after (seconds)", "KTREP0001"},
        {0x42, 0, 7000, 4000, 20000, "Max. allowed speed (mph)", "KTREP0005"},
        {0x56, 0, 15000, 5000, 70000, "Max. allowed speed (mph)", "KTREP0005"},
        {0x88, 0, 30, 2, 120, "Duration (sec)", "KTREP000b"},
        {0x88, 1, 10, 5, 70, "Min. size (% of person, 5% min)", "KTREP000c"},
        {0x88, 2, 50, 5, 70, "Max. size (% of person, 70% max)", "KTREP000d"},
        {0xa3, 1, 5, 1, 20, "Number of reaches", "KTREP0013"},
        {0xc0, 0, 0, 0, 10, "Delay reporting by (seconds)", "KTREP0019"},
        {0xcc, 2, 50, 11, 100, "Scene change threshold", "KTREP0009"},
        {0xcc, 3, 10, 1, 1200, "Trigger after tampering persists for", "KTREP0018"},
    };
    for (const Param &p : params) {
        SCOPED_TRACE(std::to_string(p.type) + "/" + std::to_string(p.index));
        EXPECT_EQ(qv_event_get_param_def_value(p.type, p.index), p.defaultValue);
        EXPECT_EQ(qv_event_get_param_min_value(p.type, p.index), p.minimum);
        EXPECT_EQ(qv_event_get_param_max_value(p.type, p.index), p.maximum);
        // The description calls take the index before the type, the value calls above take the
        // type before the index. Both are int, so a swap compiles.
        EXPECT_STREQ(qv_event_get_param_description(p.index, p.type, 1), p.description);
        EXPECT_STREQ(qv_event_get_param_description_gcode(p.index, p.type), p.code);
    }
    // Counts over the whole table: 65 rows, 34 parameters in all.
    const std::vector<std::pair<int, int>> counts = {{0xcc, 4}, {0x88, 3}, {0xa3, 2}, {0x26, 2}, {0x11, 0},
                                                     {0x22, 0}, {0xb2, 1}, {0x4d, 1}, {0xc1, 0}};
    for (const auto &[type, count] : counts) EXPECT_EQ(qv_event_get_num_params(type), count) << type;
    int total = 0;
    // The _at calls take a row of the table, here 0 to 64, not a type number.
    for (int i = 0; i < 65; i++) total += qv_event_get_num_params_at(i);
    EXPECT_EQ(total, 34);
    // The language is passed in, so French comes back although the fixture has set English.
    EXPECT_STREQ(qv_event_get_param_description_ext(0, 0xcc, QV_LANG_FR_FR, 1), "Seuil de flou");
    EXPECT_STREQ(qv_event_get_param_description_at(64, 1, 1), "Blinded threshold");
}

TEST_F(EventParams, OutOfRangeIndexesGiveValuesNoValueFits) {
    LogCapture log;
    // The fallbacks form an empty range, minimum INT_MAX and maximum -1, so a bound check on a
    // parameter that does not exist rejects every value.
    EXPECT_EQ(qv_event_get_param_min_value_at(0, 7), INT_MAX);
    EXPECT_TRUE(log.contains("qv_event_get_param_min_value_at: invalid paramIdx"));
    // Indexes 0 to 3 are valid, as a descriptor holds four parameters; 4 is the first one refused.
    EXPECT_EQ(qv_event_get_param_max_value_at(64, 4), -1);
    EXPECT_TRUE(log.contains("qv_event_get_param_max_value_at: invalid paramIdx"));
    EXPECT_EQ(qv_event_get_param_def_value_at(64, -1), 0);
    EXPECT_TRUE(log.contains("qv_event_get_param_def_value_at: invalid paramIdx"));
    EXPECT_STREQ(qv_event_get_param_description_at(64, 4, 1), "");
    EXPECT_TRUE(log.contains("qv_event_get_param_description_at: invalid paramIdx"));
    EXPECT_STREQ(qv_event_get_param_description_ext(-1, 0xcc, QV_LANG_EN_US, 1), "");
    EXPECT_TRUE(log.contains("qv_event_get_param_description_ext: invalid paramIdx"));
    log.clear();
    // Past the count of a known type: an empty text without a message.
    EXPECT_STREQ(qv_event_get_param_description(4, 0xcc, 1), "");
    EXPECT_FALSE(log.contains("ERROR"));
    // A bad row or an unknown type.
    EXPECT_EQ(qv_event_get_param_min_value_at(65, 0), 0);
    EXPECT_EQ(qv_event_get_param_max_value(0x99, 0), 0);
    EXPECT_EQ(qv_event_get_num_params(0x08), 0);
    EXPECT_FALSE(log.contains("ERROR"));
    EXPECT_STREQ(qv_event_get_param_description(0, 0x99, 1), "");
    EXPECT_TRUE(log.contains("qv_event_get_param_description_ext: invalid event type"));
    // An unknown type gives a null pointer here, whereas an index past the parameters of a known
    // type gives the text KTREP0000; callers have to check for null before using the result as a
    // string.
    EXPECT_EQ(qv_event_get_param_description_gcode(0, 0x99), nullptr);
    EXPECT_TRUE(log.contains("qv_event_get_param_description_gcode: invalid event type"));
    EXPECT_STREQ(qv_event_get_param_description_gcode(3, 0x88), "KTREP0000");
}

TEST_F(EventParams, DescriptionCodeFollowsTheTypeNotItsRow) {
    // After a refill 0x88 sits at row 0, where the built-in table keeps type 0x00.
    ServerType unattended{.type = 0x88, .paramDescriptions = {"a", "b", "c"}, .defaults = {30, 10, 50}};
    refill(205, {unattended}, {0x88});
    // The premise of the test: the type must have moved away from its built-in row, or a lookup by
    // registry row would pass as well.
    ASSERT_EQ(qv_event_get_index(0x88), 0);
    EXPECT_STREQ(qv_event_get_param_description_gcode(1, 0x88), "KTREP000c");
    // A type the built-in table lacks has only the end marker.
    ServerType fresh{.type = 0x99, .defaults = {1}};
    refill(205, {fresh}, {0x99});
    // The refill gave 0x99 one parameter, but codes are looked up in the built-in table, so even
    // index 0 finds no code of its own.
    EXPECT_STREQ(qv_event_get_param_description_gcode(0, 0x99), "KTREP0000");
}

TEST_F(EventParams, SpeedParametersAreStoredIn625thsOfAMile) {
    EXPECT_EQ(QV_EVENT_SPEED_FACTOR, 625);
    for (int type : {0x40, 0x41, 0x42, 0x56}) EXPECT_TRUE(qv_event_has_speed_param(type)) << type;
    // Shown in mph by integer division: 24 mph in [8, 112] for speeding, 11 in [6, 32] for running.
    const int shown[] = {qv_event_get_param_def_value(0x56, 0) / QV_EVENT_SPEED_FACTOR,
                         qv_event_get_param_min_value(0x56, 0) / QV_EVENT_SPEED_FACTOR,
                         qv_event_get_param_max_value(0x56, 0) / QV_EVENT_SPEED_FACTOR,
                         qv_event_get_param_def_value(0x40, 0) / QV_EVENT_SPEED_FACTOR,
                         qv_event_get_param_min_value(0x40, 0) / QV_EVENT_SPEED_FACTOR,
                         qv_event_get_param_max_value(0x40, 0) / QV_EVENT_SPEED_FACTOR};
    // The fraction is cut off, not rounded: the 15000 of 0x56 divided by 625 is exactly 24,
    // whereas the 4000 of 0x42 would give 6.4 and show as 6.
    const int expected[] = {24, 8, 112, 11, 6, 32};
    for (int i = 0; i < 6; i++) EXPECT_EQ(shown[i], expected[i]) << i;
    EXPECT_FALSE(qv_event_has_speed_param(0x88));
}

TEST_F(EventParams, ObjectTypesWithoutEntries) {
    LogCapture log;
    EXPECT_EQ(qv_event_get_num_objecttypes(0x11), 0);
    // 3 is the answer when there is no such entry, both for a known type without objects and,
    // further down, for the unknown type 0x99.
    EXPECT_EQ(qv_event_get_objecttype(0x11, 0), 3);
    EXPECT_TRUE(log.contains("qv_event_get_objecttype_at: invalid objidx"));
    EXPECT_EQ(qv_event_get_objecttype_def_value_at(9, 0), 0);
    EXPECT_TRUE(log.contains("qv_event_get_objecttype_def_value_at: invalid objidx"));
    EXPECT_STREQ(qv_event_get_objecttype_description_at(9, 0), "");
    EXPECT_TRUE(log.contains("qv_event_get_objecttype_description_at: invalid objidx"));
    EXPECT_EQ(qv_event_get_objecttype(0x99, 0), 3);
    EXPECT_EQ(qv_event_get_num_objecttypes_at(99), 0);
}

TEST_F(EventParams, ParameterOrderOfTheLeftUnattendedEvent) {
    char text[512] = "untouched";
    // Equal sizes are wrong too: 50 and 50 at indexes 1 and 2 fail, because the minimum must be
    // strictly smaller. The message numbers parameters from 1, so index 1 appears as # 2.
    const int wrong[] = {30, 50, 50, 0};
    EXPECT_EQ(qv_event_check_param_order(0x88, wrong, text, sizeof(text)), 0);
    EXPECT_STREQ(text,
                 "Parameter # 2 (Min. size (% of person, 5% min)) must be smaller than parameter # 3 "
                 "(Max. size (% of person, 70% max)).");
    const int right[] = {30, 10, 50, 0};
    // The marker text is put back to show that a check that passes leaves the buffer alone.
    std::strcpy(text, "untouched");
    EXPECT_EQ(qv_event_check_param_order(0x88, right, text, sizeof(text)), 1);
    // The same values pass for 0xcc: the order rule does not apply to it.
    EXPECT_EQ(qv_event_check_param_order(0xcc, wrong, text, sizeof(text)), 1);
    EXPECT_STREQ(text, "untouched");

    LogCapture log;
    // 60 is above 20, so both are replaced by the type's defaults, 10 and 50; they are not
    // swapped, which would give 20 and 60. The result 0 says that values were changed, 1 that they
    // were left.
    int repaired[] = {30, 60, 20, 0};
    EXPECT_EQ(qv_event_fix_param_order(4, 0x88, repaired), 0);
    EXPECT_EQ(repaired[1], 10);
    EXPECT_EQ(repaired[2], 50);
    EXPECT_TRUE(
        log.contains("Channel 4 Event Object left unattended: Parameter # 2 (Min. size (% of person, 5% min))"));
    EXPECT_TRUE(log.contains("Changing values from 60 and 20 to default (10 and 50)."));
    int fine[] = {30, 10, 50, 0};
    EXPECT_EQ(qv_event_fix_param_order(4, 0x88, fine), 1);
    EXPECT_EQ(fine[1], 10);
}

TEST_F(EventParams, TamperMeasuresAndTheTamperedType) {
    EXPECT_EQ(qv_event_get_camera_tampered_type(), 0xcc);
    // Measures 0 to 2 have a type. Outside them, at -1, 3 and 4, the result is 0, which is also
    // the number of a built-in type and so has to be taken here as no type.
    const int expected[] = {0xcb, 0xc4, 0xc8, 0, 0};
    for (int measure = 0; measure < 5; measure++)
        EXPECT_EQ(qv_event_type_from_tamper_measure(measure), expected[measure]) << measure;
    EXPECT_EQ(qv_event_type_from_tamper_measure(-1), 0);
}

TEST_F(EventParams, EventKindsOverEveryBuiltinType) {
    struct Kind {
        const char *name;
        std::function<bool(int)> predicate;
        std::set<int> types;
    };
    // The sets are complete lists, since the loop below compares them with the types found: a type
    // too many fails just like a type too few. Counting, for example, is the people set plus the
    // car set plus 0x64, and camera_tamper_kind leaves out 0xcb, which tamper_measure has.
    const Kind kinds[] = {
        {"counted_entering", qv_event_is_counted_entering, {0x61, 0x65}},
        {"person_counted_exiting", qv_event_is_person_counted_exiting, {0x62}},
        {"counting", qv_event_is_counting, {0x57, 0x58, 0x61, 0x62, 0x64, 0x65, 0x66}},
        {"people_counting", qv_event_is_people_counting, {0x57, 0x58, 0x61, 0x62}},
        {"car_counting", qv_event_is_car_counting, {0x65, 0x66}},
        {"left_unattended", qv_event_is_left_unattended, {0x88}},
        {"object_entered", qv_event_is_object_entered, {0x11}},
        {"object_exited", qv_event_is_object_exited, {0x12}},
        {"hidden_code", qv_event_is_hidden_code, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"sys_enter_exit", qv_event_is_sys_enter_exit, {0x08, 0x09}},
        {"counted_entering_zone", qv_event_is_person_counted_entering_zone, {0x61}},
        {"counted_exiting_zone", qv_event_is_person_counted_exiting_zone, {0x62}},
        {"car_entered_lot", qv_event_is_car_entered_lot, {0x65}},
        {"car_exited_lot", qv_event_is_car_exited_lot, {0x66}},
        {"car_counted_in_lane", qv_event_is_car_counted_in_lane, {0x64}},
        {"car_counted", qv_event_is_car_counted, {}},  // 0x63 is not in the built-in table
        {"camera_tamper_kind", qv_event_is_camera_tamper_kind, {0xc4, 0xc8}},
        {"camera_tampered", qv_event_is_camera_tampered, {0xcc}},
        {"tamper_measure", qv_event_is_tamper_measure_event, {0xc4, 0xc8, 0xcb}},
        {"camera_health", qv_event_is_camera_health, {0xc0, 0xc1, 0xc4, 0xc6, 0xc8, 0xcb, 0xcc}},
        {"speed", qv_event_has_speed_param, {0x40, 0x41, 0x42, 0x56}},
        {"people_interaction", qv_event_is_people_interaction, {0x31, 0x32}},
        {"video_lost", qv_event_is_video_lost, {0xc0}},
        {"intrusion", qv_event_is_zone_or_line_intrusion, {0x21, 0x26, 0x2a, 0x2c, 0x2e, 0xb1, 0xb2}},
        {"loitering", qv_event_is_loitering, {0x26}},
        {"inside_outside", qv_event_uses_inside_outside_zones, {0x61, 0x62, 0x65, 0x66}},
        {"zone_people_counting", qv_event_is_zone_people_counting, {0x61, 0x62}},
        {"high_sensitivity", qv_event_supports_high_sensitivity, {}},
        {"false", qv_event_predicate_false, {}},
    };
    for (const Kind &kind : kinds) {
        std::set<int> found;
        // The range goes one past a byte on both sides: a predicate that cut its argument to eight
        // bits would see -1 as 0xff and 0x100 as 0, and the latter would show up as an extra
        // hidden code.
        for (int type = -1; type <= 0x100; type++)
            if (kind.predicate(type)) found.insert(type);
        EXPECT_EQ(found, kind.types) << kind.name;
    }
    // The inside-or-outside events are the types whose zone type is used twice.
    for (int type : {0x61, 0x62, 0x65, 0x66}) {
        EXPECT_EQ(qv_event_get_zone_type(type), 23);
        EXPECT_EQ(qv_event_get_num_zones(type), 2);
    }
}

TEST_F(EventParams, KindsFollowTheRegistryExceptThePlainOnes) {
    ServerType counted{.type = 0x63, .fullName = "Car counted"};
    ServerType moved{.type = 0xc2, .fullName = "Camera moved"};
    // 0xc2 is registered but is not a user type, and the kind checks below still accept it. The
    // refill also drops the built-in types, among them 0x61 and 0x62.
    refill(205, {counted, moved}, {0x63});
    EXPECT_TRUE(qv_event_is_car_counted(0x63));
    // Car counted is not part of the counting group, even while it is registered.
    EXPECT_FALSE(qv_event_is_counting(0x63));
    EXPECT_TRUE(qv_event_is_camera_tamper_kind(0xc2));
    EXPECT_TRUE(qv_event_is_camera_health(0xc2));
    // Gone from the registry: only the plain predicates still answer.
    EXPECT_FALSE(qv_event_is_counting(0x61));
    // These two go by the number alone, so a true result does not mean that the type can be looked
    // up.
    EXPECT_TRUE(qv_event_uses_inside_outside_zones(0x61));
    EXPECT_TRUE(qv_event_is_zone_people_counting(0x62));
}
