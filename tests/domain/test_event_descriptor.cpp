// Event descriptors: defaults, fields, comparison, and schedules across midnight and
// daylight-saving changes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "EventTestSupport.h"
#include "LogCapture.h"
#include "TimeZoneTest.h"
#include "domain/EventDescriptor.h"
#include "runtime/QVtime.h"

namespace {

using EventDescriptor = EventRegistryTest;

// Owns one descriptor for the length of a test. The constructor uses EXPECT because gtest's ASSERT
// macros return from the function and cannot be used in a constructor, so d may still be null in
// the destructor.
struct Descriptor {
    _qv_EventDescriptor *d = nullptr;
    Descriptor(int type, int severity) { EXPECT_EQ(qv_eventdescript_init(&d, type, severity), QV_OK); }
    ~Descriptor() {
        if (d != nullptr) qv_eventdescript_finish(&d);
    }
};

QV_Time utc(int year, int month, int day, int hour, int minute) {
    QV_Time t;
    EXPECT_EQ(qv_time_init_full(&t, year, month, day, hour, minute, 0, 0), QV_OK);
    return t;
}

class ScheduleZone : public TimeZoneTest {};

}  // namespace

TEST_F(EventDescriptor, NewDescriptorTakesTheTypeDefaults) {
    // Capture begins before the descriptors exist, so messages logged by their initialisation are
    // seen too.
    LogCapture log;
    // Both are made in one statement, tamper first, because the id check below needs two
    // initialisations with none between them.
    Descriptor tamper(0xcc, 6), next(0x11, 1);
    const int expected[] = {50, 50, 50, 10};
    for (int i = 0; i < 4; i++) {
        int value = -1;
        ASSERT_EQ(qv_eventdescript_get_param(tamper.d, i, &value), QV_OK);
        EXPECT_EQ(value, expected[i]);
    }
    EXPECT_EQ(qv_eventdescript_get_prealarm(tamper.d), 5);
    EXPECT_EQ(qv_eventdescript_get_postalarm(tamper.d), 5);
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(tamper.d), 0x7F);
    EXPECT_EQ(qv_eventdescript_get_severity(tamper.d), 6);
    EXPECT_EQ(qv_eventdescript_get_type(tamper.d), 0xcc);
    EXPECT_EQ(qv_eventdescript_get_id(next.d), qv_eventdescript_get_id(tamper.d) + 1);
    for (int slot = 0; slot < 3; slot++) EXPECT_EQ(qv_eventdescript_get_zoneid(tamper.d, slot), 0);
    int included = -1;
    ASSERT_EQ(qv_eventdescript_get_objtype_inclusion(next.d, 0, &included), QV_OK);
    EXPECT_EQ(included, 1);
    // A type without objects or with fewer parameters initialises quietly.
    EXPECT_FALSE(log.contains("ERROR"));

    // With server object types the first entry's default is the stored flag; a type with
    // more parameters than a descriptor holds fills its four.
    ServerType withObjects{.type = 0x11, .objectClasses = {0}, .objectDefaults = {1}};
    // Six defaults against the four a descriptor holds: 1 to 4 are taken, 5 and 6 are left out.
    ServerType manyParams{.type = 0x12, .defaults = {1, 2, 3, 4, 5, 6}};
    // 0x12 goes into the type list but not into the user types, and a descriptor for it can still
    // be made.
    refill(205, {withObjects, manyParams}, {0x11});
    Descriptor many(0x12, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(many.d->params[i], i + 1);
    Descriptor restricted(0x11, 1);
    // The stored flag has the opposite sense of inclusion: 1 here reads back as included 0, and in
    // the next test an inclusion of 1 is stored as 0.
    EXPECT_EQ(restricted.d->objTypeFlag, 1);
    ASSERT_EQ(qv_eventdescript_get_objtype_inclusion(restricted.d, 0, &included), QV_OK);
    EXPECT_EQ(included, 0);
}

TEST_F(EventDescriptor, FieldSettersAndTheirRefusals) {
    Descriptor e(0x21, 4);
    LogCapture log;
    struct Case {
        QV_Status status;
        const char *message;
    };
    // All calls run, top to bottom, while this array is built, so the statuses and messages are
    // complete before the loop starts. Zone slots 0 to 2 and parameters 0 to 3 are in range;
    // object index 1 is refused for this type, while 0 is accepted further down. In the row that
    // reads parameter -1, the pointer into params is just a non-null address, so that the index is
    // what gets refused.
    const Case cases[] = {
        {qv_eventdescript_set_zoneid(e.d, 2, 7), nullptr},
        {qv_eventdescript_set_zoneid(e.d, 3, 7), "qv_eventdescript_set_zoneid: zoneNum out of range"},
        {qv_eventdescript_set_zoneid(e.d, -1, 7), "qv_eventdescript_set_zoneid: zoneNum out of range"},
        {qv_eventdescript_set_param(e.d, 3, 9), nullptr},
        {qv_eventdescript_set_param(e.d, 4, 9), "qv_eventdescript_set_param: index out of range"},
        {qv_eventdescript_set_param(e.d, -1, 9), "qv_eventdescript_set_param: index out of range"},
        {qv_eventdescript_set_objtype_inclusion(e.d, 1, 1),
         "qv_eventdescript_set_objtype_inclusion: index out of range"},
        {qv_eventdescript_set_type(nullptr, 1), "qv_eventdescript_set_type: NULL parameter"},
        {qv_eventdescript_set_severity(nullptr, 1), "qv_eventdescript_set_severity: NULL parameter"},
        {qv_eventdescript_set_zoneid(nullptr, 0, 1), "qv_eventdescript_set_zoneid: NULL parameter"},
        {qv_eventdescript_set_prealarm(nullptr, 1), "qv_eventdescript_set_prealarm: NULL argument"},
        {qv_eventdescript_set_postalarm(nullptr, 1), "qv_eventdescript_set_postalarm: NULL argument"},
        {qv_eventdescript_get_param(e.d, 0, nullptr), "qv_eventdescript_get_param: NULL argument"},
        {qv_eventdescript_get_param(e.d, -1, &e.d->params[0]), "qv_eventdescript_get_param: index out of range"},
        {qv_eventdescript_finish(nullptr), "qv_eventdescript_finish: bad parameter"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.status, c.message == nullptr ? QV_OK : QV_BAD_PARAMETER) << (c.message ? c.message : "");
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.message;
        }
    }
    EXPECT_EQ(qv_eventdescript_set_id(nullptr, 1), -1);
    // The refusals above filled the log; it must be empty to show that a slot out of range gives
    // -1 without a message, while a null descriptor is logged.
    log.clear();
    EXPECT_EQ(qv_eventdescript_get_zoneid(e.d, 2), 7);
    EXPECT_EQ(qv_eventdescript_get_zoneid(e.d, 3), -1);
    EXPECT_EQ(qv_eventdescript_get_zoneid(e.d, -1), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_eventdescript_get_zoneid(nullptr, 0), -1);
    EXPECT_EQ(qv_eventdescript_get_severity(nullptr), -1);
    // A null descriptor gives type 0, which is also a number in the built-in table, so the result
    // alone does not tell the two apart.
    EXPECT_EQ(qv_eventdescript_get_type(nullptr), 0);
    EXPECT_TRUE(log.contains("qv_eventdescript_get_zoneid: bad parameter"));

    int value = 0;
    ASSERT_EQ(qv_eventdescript_get_param(e.d, 3, &value), QV_OK);
    EXPECT_EQ(value, 9);
    ASSERT_EQ(qv_eventdescript_set_objtype_inclusion(e.d, 0, 1), QV_OK);
    EXPECT_EQ(e.d->objTypeFlag, 0);
    ASSERT_EQ(qv_eventdescript_get_objtype_inclusion(e.d, 0, &value), QV_OK);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(qv_eventdescript_set_prealarm(e.d, 12), QV_OK);
    EXPECT_EQ(qv_eventdescript_get_prealarm(e.d), 12);
}

TEST_F(EventDescriptor, CompareGoesFieldByField) {
    Descriptor a(0x26, 5);
    qv_eventdescript_set_zoneid(a.d, 0, 3);
    qv_eventdescript_set_restrict_time(a.d, 22, 0, 6, 0);
    _qv_EventDescriptor *copy = nullptr;
    ASSERT_EQ(qv_eventdescript_copy(a.d, &copy), QV_OK);
    EXPECT_EQ(qv_eventdescript_compare(a.d, copy), 0);
    qv_eventdescript_set_param(copy, 1, 33);
    // Compare answers 0 for equal and 1 for different, while equal_except_params answers 1 for
    // equal; mixing the two up inverts a check.
    EXPECT_EQ(qv_eventdescript_compare(a.d, copy), 1);
    EXPECT_EQ(qv_eventdescript_equal_except_params(a.d, copy), 1);
    qv_eventdescript_set_postalarm(copy, 9);
    EXPECT_EQ(qv_eventdescript_equal_except_params(a.d, copy), 0);
    qv_eventdescript_finish(&copy);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(qv_eventdescript_compare(a.d, nullptr), 1);

    // Equal fields compare equal whatever the padding bytes and the unused window fields hold.
    auto *b = static_cast<_qv_EventDescriptor *>(qv_malloc(sizeof(_qv_EventDescriptor)));
    // Every byte starts as 0xA5, so whatever is not assigned below, such as padding and the date
    // window, holds junk that must not count.
    std::memset(b, 0xA5, sizeof(*b));
    b->id = a.d->id;
    b->type = a.d->type;
    b->severity = a.d->severity;
    for (int i = 0; i < 3; i++) b->zoneIds[i] = a.d->zoneIds[i];
    b->preAlarm = a.d->preAlarm;
    b->postAlarm = a.d->postAlarm;
    b->objTypeFlag = a.d->objTypeFlag;
    for (int i = 0; i < 4; i++) b->params[i] = a.d->params[i];
    b->restrict.flags = a.d->restrict.flags;
    b->restrict.wrap = a.d->restrict.wrap;
    b->restrict.start.hour = 22;
    b->restrict.start.minute = 0;
    b->restrict.end.hour = 6;
    b->restrict.end.minute = 0;
    EXPECT_EQ(qv_eventdescript_compare(a.d, b), 0);
    b->restrict.end.minute = 1;
    EXPECT_EQ(qv_eventdescript_compare(a.d, b), 1);
    qv_eventdescript_finish(&b);
}

TEST_F(ScheduleZone, DailyWindowsIncludeBothEndsAndMayCrossMidnight) {
    ASSERT_TRUE(use("UTC"));
    struct Case {
        const char *name;
        int startHour, startMinute, endHour, endMinute;
        int wrap;
        std::vector<std::pair<int, int>> active, inactive;
    };
    // Wrap is 1 when the end lies before the start on the clock. In the last row 10:30 and 10:05
    // share one hour, so the minutes decide: the window is active through the night and off just
    // from 10:06 to 10:29. Equal start and end do not wrap and leave one active minute, 08:00.
    const Case cases[] = {
        {"across midnight", 22, 0, 6, 0, 1, {{23, 30}, {5, 59}, {6, 0}, {22, 0}, {0, 0}}, {{6, 1}, {21, 59}, {12, 0}}},
        {"one minute", 8, 0, 8, 0, 0, {{8, 0}}, {{7, 59}, {8, 1}}},
        {"daytime", 9, 15, 17, 45, 0, {{9, 15}, {12, 0}, {17, 45}}, {{9, 14}, {17, 46}, {0, 0}}},
        {"minutes only", 10, 30, 10, 5, 1, {{10, 30}, {10, 5}, {23, 0}}, {{10, 6}, {10, 29}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QV_TimeRestrict r;
        ASSERT_EQ(qv_time_restrict_init(&r), QV_OK);
        ASSERT_EQ(qv_time_restrict_set_time(&r, c.startHour, c.startMinute, c.endHour, c.endMinute), QV_OK);
        EXPECT_EQ(r.wrap, c.wrap);
        // 0x7F is the seven weekday bits; setting a time adds 0x1000.
        EXPECT_EQ(qv_time_restrict_get_flags(&r), 0x107F);
        for (const auto &[hour, minute] : c.active) {
            // With the zone set to UTC, the UTC time is also the local time that the window is
            // checked against; all weekdays are on, so the date does not matter.
            const QV_Time when = utc(2024, 3, 6, hour, minute);
            EXPECT_EQ(qv_time_restrict_is_active(&r, &when), 1) << hour << ":" << minute;
        }
        for (const auto &[hour, minute] : c.inactive) {
            const QV_Time when = utc(2024, 3, 6, hour, minute);
            EXPECT_EQ(qv_time_restrict_is_active(&r, &when), 0) << hour << ":" << minute;
        }
        int h1 = -1, m1 = -1, h2 = -1, m2 = -1;
        ASSERT_EQ(qv_time_restrict_get_time(&r, &h1, &m1, &h2, &m2), QV_OK);
        // Hour and minute are folded into one number to compare both at once: 22:00 is 2200.
        EXPECT_EQ(h1 * 100 + m1, c.startHour * 100 + c.startMinute);
        EXPECT_EQ(h2 * 100 + m2, c.endHour * 100 + c.endMinute);
    }
}

TEST_F(ScheduleZone, DateWindowAndWeekdays) {
    ASSERT_TRUE(use("UTC"));
    _qv_EventDescriptor *d = nullptr;
    ASSERT_EQ(qv_eventdescript_init(&d, 0x21, 4), QV_OK);
    // An end before the start is refused and changes nothing.
    EXPECT_EQ(qv_eventdescript_set_restrict_date(d, 2024, 3, 10, 2024, 3, 9), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(d) & QV_TIME_RESTRICT_DATE, 0);
    int y1, mo1, d1, y2, mo2, d2;
    EXPECT_EQ(qv_eventdescript_get_restrict_date(d, &y1, &mo1, &d1, &y2, &mo2, &d2), QV_BAD_PARAMETER);

    ASSERT_EQ(qv_eventdescript_set_restrict_date(d, 2024, 2, 28, 2024, 3, 1), QV_OK);
    ASSERT_EQ(qv_eventdescript_get_restrict_date(d, &y1, &mo1, &d1, &y2, &mo2, &d2), QV_OK);
    EXPECT_EQ(y1 * 10000 + mo1 * 100 + d1, 20240228);
    EXPECT_EQ(y2 * 10000 + mo2 * 100 + d2, 20240301);
    // Weekdays replace bits 0 to 6 only: Monday (1) and Thursday (4).
    ASSERT_EQ(qv_eventdescript_set_restrict_days(d, (1 << 1) | (1 << 4) | 0x1000), QV_OK);
    // Bits 1 and 4 make 0x12. The 0x1000 passed in is dropped and the date bit 0x2000 survives, so
    // a caller cannot switch a window on or off through this call.
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(d), 0x2000 | 0x12);
    // Weekday and date window must both match. 29 February passes both; 26 February has a chosen
    // weekday but is too early, and 1 March is inside the window but a Friday.
    const struct {
        int year, month, day;
        int active;
    } days[] = {
        {2024, 2, 26, 0},  // Monday, before the window
        {2024, 2, 29, 1},  // Thursday
        {2024, 3, 1, 0},   // Friday
        {2024, 2, 28, 0},  // Wednesday
        {2024, 3, 4, 0},   // Monday, after the window
    };
    for (const auto &day : days) {
        const QV_Time when = utc(day.year, day.month, day.day, 12, 0);
        EXPECT_EQ(qv_time_restrict_is_active(&d->restrict, &when), day.active) << day.month << "/" << day.day;
    }
    // All weekdays with a window is not "always": the window still counts.
    ASSERT_EQ(qv_eventdescript_set_restrict_days(d, 0x7F), QV_OK);
    const QV_Time outside = utc(2024, 3, 2, 12, 0);
    EXPECT_EQ(qv_time_restrict_is_active(&d->restrict, &outside), 0);
    // Every day clears both windows.
    ASSERT_EQ(qv_eventdescript_set_restrict_time(d, 1, 0, 2, 0), QV_OK);
    // Unlike set_restrict_days with 0x7F above, which kept the date window, this call drops both
    // the date window and the time window set just before it.
    ASSERT_EQ(qv_eventdescript_set_all_days(d), QV_OK);
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(d), 0x7F);
    int h1, m1, h2, m2;
    EXPECT_EQ(qv_eventdescript_get_restrict_time(d, &h1, &m1, &h2, &m2), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_time_restrict_is_active(&d->restrict, &outside), 1);
    qv_eventdescript_finish(&d);

    // The larger unit decides first: 8:00 is after 7:59 although its minute is smaller, and 31
    // January is before 1 February although its day is larger.
    EXPECT_EQ(qv_time_restrict_compare_hm(8, 0, 7, 59), 1);
    EXPECT_EQ(qv_time_restrict_compare_date(2024, 1, 31, 2024, 2, 1), -1);
    EXPECT_EQ(qv_time_restrict_finish(nullptr), QV_BAD_PARAMETER);
}

TEST_F(ScheduleZone, WindowsHoldOnBothSidesOfADaylightSavingChange) {
    if (!use("Europe/Paris")) GTEST_SKIP() << "no zone data";
    QV_TimeRestrict r;
    qv_time_restrict_init(&r);
    qv_time_restrict_set_time(&r, 8, 0, 8, 59);
    // 08:30 in Paris is 07:30 UTC in winter and 06:30 UTC in summer, whatever today is.
    const struct {
        QV_Time when;
        int active;
    } cases[] = {
        {utc(2024, 1, 15, 7, 30), 1}, {utc(2024, 7, 15, 6, 30), 1}, {utc(2024, 1, 15, 6, 30), 0},
        {utc(2024, 7, 15, 7, 30), 0}, {utc(2024, 3, 31, 6, 30), 1},  // the day of the change itself, after it
    };
    // The offset must be that of the event's own date: 07:30 UTC is 08:30 in January at UTC+1,
    // inside the window, but 09:30 in July at UTC+2, outside it. On 31 March the clocks change at
    // 01:00 UTC, so 06:30 UTC is already 08:30.
    for (const auto &c : cases) EXPECT_EQ(qv_time_restrict_is_active(&r, &c.when), c.active) << c.when.month;
    // The weekday is the local one: Sunday 23:30 UTC is Monday in Paris.
    QV_TimeRestrict mondays;
    qv_time_restrict_init(&mondays);
    qv_time_restrict_set_days(&mondays, 1 << 1);
    // 14 July 2024 at 23:30 UTC is 01:30 on the 15th in Paris; a check of the UTC weekday would
    // look at bit 0, Sunday, and refuse it.
    const QV_Time sundayNight = utc(2024, 7, 14, 23, 30);
    EXPECT_EQ(qv_time_restrict_is_active(&mondays, &sundayNight), 1);
}
