// QV_Time conversions, validation, arithmetic, text forms, local zones and locale strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "LogCapture.h"
#include "TimeZoneTest.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVtime.h"

namespace {

// Returns the ISO text cut to the length the formatter reports. A refused time gives "<invalid>"
// rather than the contents of an unfilled buffer, so a failed comparison shows the cause.
std::string iso(const QV_Time &t) {
    char buffer[64];
    int length = 0;
    if (qv_time_format_iso8601(&t, &length, buffer, sizeof buffer) != QV_OK) return "<invalid>";
    return std::string(buffer, static_cast<size_t>(length));
}

// Builds a time from its fields through qv_time_init_full, so a day past the end of a short month
// comes back normalised: 2011-02-29 returns as 1 March.
QV_Time make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    QV_Time t;
    qv_time_init(&t);
    // This has to be EXPECT: a fatal ASSERT returns without a value and compiles only in void
    // functions. After a failure the caller still gets t, with the date in the message.
    EXPECT_EQ(qv_time_init_full(&t, y, mo, d, h, mi, s, ms), QV_OK) << y << "-" << mo << "-" << d;
    return t;
}

// The fields as they stand, also for times the formatters refuse (before 1991).
std::string fields_text(const QV_Time &t) {
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
             t.second, t.millisecond);
    return buffer;
}

// Converts Unix seconds to ticks by shifting to the tick epoch first and scaling second. Zero
// seconds therefore gives the tick count of 1970-01-01, and one millisecond is 10000 ticks.
int64_t ticks_of_unix(int64_t seconds) {
    return (seconds + QV_TIME_SECS_TO_1970) * QV_TIME_TICKS_PER_SEC;
}

}  // namespace

// Expected values from `date -u -d '<date>' +%s`, `+%w` and `+%j`.
TEST(TimeConversion, FieldsAndUnixSecondsBothWays) {
    struct Case {
        int y, mo, d, h, mi, s;
        int64_t unix;
        int weekday, yearDay;  // yearDay 1-based as date prints it
    };
    // Weekdays count from Sunday as 0. The two 2038 rows sit on either side of the signed 32-bit
    // limit. 1 March is day 61 in 2000 but day 60 in 2100, because 2100 has no 29 February.
    const Case cases[] = {
        {1991, 1, 1, 0, 0, 0, 662688000, 2, 1},
        {1999, 12, 31, 23, 59, 59, 946684799, 5, 365},
        {2000, 2, 29, 12, 0, 0, 951825600, 2, 60},
        {2000, 3, 1, 0, 0, 0, 951868800, 3, 61},
        {2012, 2, 29, 0, 0, 0, 1330473600, 3, 60},
        {2012, 9, 3, 16, 29, 18, 1346689758, 1, 247},
        {2038, 1, 19, 3, 14, 7, 2147483647, 2, 19},
        {2038, 1, 19, 3, 14, 8, 2147483648, 2, 19},
        {2050, 6, 15, 8, 30, 0, 2538894600, 3, 166},
        {2096, 2, 29, 23, 59, 59, 3981398399, 3, 60},
        {2099, 12, 31, 23, 59, 59, 4102444799, 4, 365},
        {2100, 2, 28, 10, 0, 0, 4107492000, 0, 59},
        {2100, 3, 1, 0, 0, 0, 4107542400, 1, 60},
        {2100, 12, 31, 23, 59, 59, 4133980799, 5, 365},
        {9999, 12, 31, 23, 59, 59, 253402300799, 5, 365},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        QV_Time t = make(c.y, c.mo, c.d, c.h, c.mi, c.s, 0);
        EXPECT_EQ(t.ticks, ticks_of_unix(c.unix));
        EXPECT_EQ(t.weekday, c.weekday);
        EXPECT_EQ(qv_time_to_unix_seconds(&t), c.unix);
        // The day number is whole days since 1970, with the time of day dropped: 1346689758 /
        // 86400 is 15586, leaving 59358 seconds, which is 16:29:18.
        EXPECT_EQ(qv_time_get_day_number(&t), c.unix / 86400);

        QV_Time back;
        // The reverse direction starts from an uninitialised time, so the conversion has to fill
        // every field compared below. ASSERT stops the test before those fields are read if it
        // fails.
        ASSERT_EQ(qv_time_from_unix_seconds(c.unix, &back), QV_OK);
        EXPECT_EQ(back.ticks, t.ticks);
        EXPECT_EQ(back.year, c.y);
        EXPECT_EQ(back.month, c.mo);
        EXPECT_EQ(back.day, c.d);
        EXPECT_EQ(back.hour, c.h);
        EXPECT_EQ(back.minute, c.mi);
        EXPECT_EQ(back.second, c.s);
        EXPECT_EQ(back.weekday, c.weekday);

        struct tm fields;
        ASSERT_EQ(qv_time_to_tm(&t, &fields), QV_OK);
        // struct tm counts years from 1900 and both months and year days from 0, hence the
        // subtractions. 2012-09-03 becomes year 112, month 8, year day 246.
        EXPECT_EQ(fields.tm_year, c.y - 1900);
        EXPECT_EQ(fields.tm_mon, c.mo - 1);
        EXPECT_EQ(fields.tm_yday, c.yearDay - 1);
        EXPECT_EQ(fields.tm_wday, c.weekday);
        // A negative tm_isdst means that daylight saving is unknown, which leaves the decision to
        // mktime if the structure is passed on.
        EXPECT_EQ(fields.tm_isdst, -1);
    }
}

// A day up to 31 is accepted for every month in this table and carried into the next month when
// the month is shorter. The weekday must belong to the resulting date, not to the one requested.
TEST(TimeConversion, DatesNormaliseAcrossMonthEnds) {
    struct Case {
        int y, mo, d;
        int wantMonth, wantDay, wantWeekday;
    };
    const Case cases[] = {
        {2011, 2, 29, 3, 1, 2},   // not a leap year
        {2012, 2, 29, 2, 29, 3},  // leap year
        {2000, 2, 29, 2, 29, 2},  // divisible by 400
        {2100, 2, 29, 3, 1, 1},   // divisible by 100 only
        {2021, 4, 31, 5, 1, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.y) + "-" + std::to_string(c.mo) + "-" + std::to_string(c.d));
        QV_Time t = make(c.y, c.mo, c.d, 23, 59, 59, 999);
        EXPECT_EQ(t.month, c.wantMonth);
        EXPECT_EQ(t.day, c.wantDay);
        EXPECT_EQ(t.weekday, c.wantWeekday);
        // The last millisecond of the day rolls into the next at midnight.
        QV_Time next;
        ASSERT_EQ(qv_time_add_ms(&next, &t, 1), QV_OK);
        EXPECT_EQ(next.hour, 0);
        EXPECT_EQ(next.minute, 0);
        EXPECT_EQ(next.second, 0);
        EXPECT_EQ(next.millisecond, 0);
        // The modulo wraps Saturday to Sunday: 2021-04-31 becomes Saturday 1 May (6), and one
        // millisecond later the weekday is 0.
        EXPECT_EQ(next.weekday, (c.wantWeekday + 1) % 7);
    }
}

TEST(TimeFields, InitFullRefusesEachFieldWithItsMessage) {
    struct Case {
        int y, mo, d, h, mi, s, ms;
        const char *message;
    };
    // Each row breaks one field, except the last, which breaks all but the year. Its message names
    // the month, so the checks stop at the first bad field instead of reporting several.
    const Case cases[] = {
        {0, 1, 1, 0, 0, 0, 0, "qv_time_init_full: invalid year"},
        {10000, 1, 1, 0, 0, 0, 0, "qv_time_init_full: invalid year"},
        {2012, 0, 1, 0, 0, 0, 0, "qv_time_init_full: invalid month"},
        {2012, 13, 1, 0, 0, 0, 0, "qv_time_init_full: invalid month"},
        {2012, 1, 0, 0, 0, 0, 0, "qv_time_init_full: invalid day"},
        {2012, 1, 32, 0, 0, 0, 0, "qv_time_init_full: invalid day"},
        {2012, 1, 1, -1, 0, 0, 0, "qv_time_init_full: invalid hour"},
        {2012, 1, 1, 24, 0, 0, 0, "qv_time_init_full: invalid hour"},
        {2012, 1, 1, 0, 60, 0, 0, "qv_time_init_full: invalid minute"},
        {2012, 1, 1, 0, 0, 60, 0, "qv_time_init_full: invalid second"},
        {2012, 1, 1, 0, 0, 0, 1000, "qv_time_init_full: invalid millisecond"},
        {2012, 13, 32, 24, 60, 60, 1000, "qv_time_init_full: invalid month"},  // checked in order
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // A fresh capture for each row keeps the line count below limited to this one call.
        LogCapture log;
        QV_Time t;
        EXPECT_EQ(qv_time_init_full(&t, c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms), QV_BAD_PARAMETER);
        // One refusal writes exactly one line. ASSERT also guards the index into lines() that
        // follows.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find(c.message), std::string::npos) << log.lines()[0];
    }

    LogCapture log;
    QV_Time t;
    EXPECT_EQ(qv_time_init_date(&t, 2012, 13, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_time_init_date(&t, 2012, 1, 32), QV_BAD_PARAMETER);
    CQVDate date;
    EXPECT_EQ(qv_date_init(nullptr, 2012, 1, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_date_init(&date, 2012, 0, 1), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_date_init(&date, 2012, 1, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_time_init_date: invalid month"));
    EXPECT_TRUE(log.contains("qv_time_init_date: invalid day"));
    EXPECT_TRUE(log.contains("qv_date_init: pDate is NULL"));
    EXPECT_TRUE(log.contains("qv_date_init: invalid month"));
    EXPECT_TRUE(log.contains("qv_date_init: invalid day"));
    ASSERT_EQ(qv_date_init(&date, 2012, 9, 3), QV_OK);
    // Packs the three fields into one decimal number, 2012 * 10000 + 9 * 100 + 3, so a single
    // comparison covers the whole date.
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20120903);
}

TEST(TimeFields, YearsBefore1991AndTimesBefore1970Collapse) {
    LogCapture log;
    QV_Time t;
    // 1990 passes the single-field checks, which accept years from 1 to 9999, and is refused later
    // as a whole time. The log shows the requested fields, while t itself is set to the start of
    // 1970.
    EXPECT_EQ(qv_time_init_full(&t, 1990, 12, 31, 23, 59, 59, 999), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Invalid time: 12/31/1990 23:59:59.999"));
    EXPECT_TRUE(log.contains("STACK_TRACE"));
    // Read through fields_text because iso would give "<invalid>" for a 1970 time, hiding what the
    // failed call left behind.
    EXPECT_EQ(fields_text(t), "1970-01-01 00:00:00.000");
    EXPECT_EQ(t.ticks, QV_TIME_TICKS_TO_1970);

    log.clear();
    EXPECT_EQ(qv_time_from_int64(&t, -1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("bogus time passed to qv_time_from_int64"));
    // One tick below the 1970 boundary is already refused, so the lower limit is exact and not
    // rounded to a millisecond first.
    EXPECT_EQ(qv_time_from_int64(&t, QV_TIME_TICKS_TO_1970 - 1), QV_BAD_PARAMETER);
    EXPECT_EQ(fields_text(t), "1970-01-01 00:00:00.000");
    EXPECT_EQ(qv_time_from_unix_seconds(-1, &t), QV_BAD_PARAMETER);
    EXPECT_EQ(t.ticks, QV_TIME_TICKS_TO_1970);

    // Ticks are truncated to whole milliseconds.
    ASSERT_EQ(qv_time_from_int64(&t, ticks_of_unix(1346689758) + 71234), QV_OK);
    // 71234 ticks are 7.1234 ms. The remaining 1234 ticks are dropped, leaving 70000 ticks, so
    // that ticks and the millisecond field agree.
    EXPECT_EQ(t.ticks, ticks_of_unix(1346689758) + 70000);
    EXPECT_EQ(iso(t), "2012-09-03T16:29:18.007");

    // Past the last representable second.
    log.clear();
    // At the upper end the time is clamped to the last whole second of 9999 rather than reset to
    // 1970. The status still reports failure, so callers can't tell success from the fields alone.
    EXPECT_EQ(set_qv_time_from_int64(&t, std::numeric_limits<int64_t>::max()), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("set_qv_time_from_int64 bad secs"));
    EXPECT_EQ(iso(t), "9999-12-31T23:59:59.000");
}

TEST(TimeFields, ValidityTestsAndUnsetTimes) {
    QV_Time t;
    qv_time_init(&t);
    LogCapture log;
    EXPECT_FALSE(qv_time_fields_are_valid(&t));
    EXPECT_FALSE(qv_time_is_valid(&t));
    EXPECT_TRUE(log.lines().empty());  // unset: silent

    t = make(2012, 9, 3, 16, 29, 18, 7);
    EXPECT_TRUE(qv_time_is_valid(&t));
    // Clearing only the ticks separates the two tests: the field test looks at the calendar fields
    // and still passes, while the full test needs the ticks too, fails and logs.
    t.ticks = 0;
    EXPECT_TRUE(qv_time_fields_are_valid(&t));
    EXPECT_FALSE(qv_time_is_valid(&t));
    EXPECT_TRUE(log.contains("Invalid time: 9/3/2012 16:29:18.007"));
    EXPECT_EQ(qv_time_to_unix_seconds(&t), 1346689758);  // from the fields

    // With a bad month the fields can no longer be converted. Seconds report this as -1, but the
    // day number gives 0, which is also the number of 1970-01-01.
    t.month = 13;
    EXPECT_EQ(qv_time_to_unix_seconds(&t), -1);
    EXPECT_EQ(qv_time_get_day_number(&t), 0);
    struct tm fields;
    // A marker value: finding 0 afterwards proves that the failed conversion clears the output
    // instead of leaving it untouched.
    fields.tm_year = 5;
    EXPECT_EQ(qv_time_to_tm(&t, &fields), QV_BAD_PARAMETER);
    EXPECT_EQ(fields.tm_year, 0);
}

namespace {
// Logs, from inside each logged line, the validity test of an invalid time again.
struct RecursiveLogger {
    QV_ErrorLogger logger{};
    QV_Time bad{};
    int invalidLines = 0;
    int depth = 0;
    static int onLine(void *self, const QV_Time *, const char *line) {
        auto *r = static_cast<RecursiveLogger *>(self);
        // Other logged lines, such as a stack trace, must neither count nor start another round.
        if (std::strstr(line, "Invalid time") == nullptr) return 0;
        ++r->invalidLines;
        // The cap of 50 ends the recursion even if the library sets no limit. It lies far above
        // the expected four, so it can't hide a wrong nesting depth.
        if (++r->depth < 50) qv_time_is_valid(&r->bad);
        --r->depth;
        return 0;
    }
};
}  // namespace

TEST(TimeFields, InvalidTimeMessagesNestAtMostFourDeep) {
    RecursiveLogger r;
    r.logger.userData = &r;
    r.logger.lineCallback = &RecursiveLogger::onLine;
    // An unset time is refused silently and would start no recursion. These fields make the time
    // set but invalid through month 13.
    r.bad.year = 2012;
    r.bad.month = 13;
    r.bad.day = 1;
    qv_register_error_logger(&r.logger);
    // Drops whatever was counted during registration, so the next check measures a single outer
    // call.
    r.invalidLines = 0;
    EXPECT_FALSE(qv_time_is_valid(&r.bad));
    EXPECT_EQ(r.invalidLines, 4);
    r.invalidLines = 0;
    EXPECT_FALSE(qv_time_is_valid(&r.bad));  // the counter came back down
    EXPECT_EQ(r.invalidLines, 4);
    // The logger lives on this test's stack, so it must be unregistered before the function
    // returns. Otherwise later log lines would call into a dead object.
    qv_register_error_logger(nullptr);
}

TEST(TimeArithmetic, AddSubtractAndCollapseBefore1970) {
    QV_Time epoch;
    ASSERT_EQ(qv_time_from_unix_seconds(0, &epoch), QV_OK);
    QV_Time r;
    {
        LogCapture log;
        EXPECT_EQ(qv_time_add_ms(&r, &epoch, -1), QV_BAD_PARAMETER);
    }
    EXPECT_EQ(r.ticks, QV_TIME_TICKS_TO_1970);
    EXPECT_EQ(fields_text(r), "1970-01-01 00:00:00.000");

    const QV_Time base = make(2000, 1, 1);  // 946684800
    struct Case {
        const char *what;
        // All table operations share this signature: result, source, signed amount. The unit of
        // the amount depends on the function, seconds for the secs rows and milliseconds for the
        // ms64 row.
        QV_Status (*op)(QV_Time *, const QV_Time *, int64_t);
        int64_t amount;
        int64_t wantUnix;  // -1: collapses to 1970
    };
    // Most amounts don't fit in 32 bits, so a narrowing step inside an operation would show.
    // Subtracting 2^31 gives 946684800 - 2147483648 = -1200798848, which is before 1970.
    // Subtracting a negative amount moves forward.
    const Case cases[] = {
        {"add 3e9 secs", qv_time_add_secs, 3000000000LL, 946684800LL + 3000000000LL},
        {"add -1e6 secs", qv_time_add_secs, -1000000, 946684800LL - 1000000},
        {"subtract 2^31 secs", qv_time_subtract_secs, 2147483648LL, -1},  // before 1970
        {"subtract -2^32 secs", qv_time_subtract_secs, -4294967296LL, 946684800LL + 4294967296LL},
        {"add 100 years of ms", qv_time_add_ms64, 3155760000000LL, 946684800LL + 3155760000LL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        const QV_Status status = c.op(&r, &base, c.amount);
        if (c.wantUnix < 0) {
            EXPECT_EQ(status, QV_BAD_PARAMETER);
            EXPECT_EQ(r.ticks, QV_TIME_TICKS_TO_1970);
        } else {
            EXPECT_EQ(status, QV_OK);
            // The ticks are compared as well as the seconds, because qv_time_to_unix_seconds can
            // work from the fields alone and would miss a wrong tick count.
            EXPECT_EQ(r.ticks, ticks_of_unix(c.wantUnix));
            EXPECT_EQ(qv_time_to_unix_seconds(&r), c.wantUnix);
        }
    }

    QV_Time t = base;
    ASSERT_EQ(qv_time_add_ms_in_place(&t, 1500), QV_OK);
    // 2000 is a leap year, so 366 days lead exactly to 2001-01-01. The 1500 ms added before remain
    // as 00:00:01.500.
    ASSERT_EQ(qv_time_add_ms64_in_place(&t, 86400000LL * 366), QV_OK);
    EXPECT_EQ(iso(t), "2001-01-01T00:00:01.500");
    {
        LogCapture log;
        // Scaled to ticks, both extremes exceed int64_t. They must be refused, not wrapped round
        // to some time that looks plausible.
        EXPECT_EQ(qv_time_add_ms64(&r, &base, std::numeric_limits<int64_t>::max()), QV_BAD_PARAMETER);
        EXPECT_EQ(qv_time_add_secs(&r, &base, std::numeric_limits<int64_t>::min()), QV_BAD_PARAMETER);
    }
}

TEST(TimeArithmetic, DifferencesAndComparisons) {
    const QV_Time a = make(2012, 9, 3, 16, 29, 18, 7);
    QV_Time b;
    // b lies one millisecond after a, the smallest step a time can hold, so the comparisons below
    // fail if they stop at whole seconds.
    ASSERT_EQ(qv_time_add_ms(&b, &a, 1), QV_OK);
    EXPECT_EQ(a.second, b.second);  // the same printed second
    EXPECT_TRUE(qv_time_is_earlier(&a, &b));
    EXPECT_TRUE(qv_time_is_earlier_or_equal(&a, &b));
    EXPECT_FALSE(qv_time_is_equal(&a, &b));
    EXPECT_TRUE(qv_time_is_later(&b, &a));
    EXPECT_TRUE(qv_time_is_later_or_equal(&b, &a));
    EXPECT_FALSE(qv_time_is_later(&a, &b));
    EXPECT_FALSE(qv_time_is_earlier(&a, &a));
    EXPECT_TRUE(qv_time_is_equal(&a, &a));
    EXPECT_TRUE(qv_time_is_earlier_or_equal(&a, &a));
    EXPECT_TRUE(qv_time_is_later_or_equal(&a, &a));

    EXPECT_EQ(qv_time_diff_ms(&b, &a), 1);
    EXPECT_EQ(qv_time_diff_ms(&a, &b), -1);
    // The argument order is the reverse of qv_time_diff_ms: here the first value is subtracted
    // from the second, there the second from the first.
    EXPECT_EQ(qv_ticks_diff_ms(a.ticks, b.ticks), 1);  // b - a
    EXPECT_EQ(qv_ticks_diff_ms(0, 19999), 1);           // truncates toward zero
    // -19999 ticks give -1 ms. Rounding down would give -2, so swapping the arguments changes only
    // the sign.
    EXPECT_EQ(qv_ticks_diff_ms(19999, 0), -1);
    const QV_Time far = make(2100, 1, 1);
    // The second counts give the difference between whole seconds. The 7 ms carried by a then
    // shorten the gap.
    EXPECT_EQ(qv_time_diff_ms(&far, &a), (4102444800LL - 1346689758LL) * 1000 - 7);
}

TEST(TimeText, Iso8601FormatAndParse) {
    const QV_Time t = make(2012, 9, 3, 16, 29, 18, 7);
    EXPECT_EQ(iso(t), "2012-09-03T16:29:18.007");
    QV_Time parsed;
    ASSERT_EQ(qv_time_parse_iso8601(&parsed, "2012-09-03T16:29:18.007"), QV_OK);
    EXPECT_EQ(parsed.ticks, t.ticks);

    struct Case {
        const char *text;
        const char *want;  // nullptr: refused
    };
    // Fraction digits count by position, so .5 is 500 ms and .05 is 50 ms, and digits past the
    // third are cut off. Offsets are subtracted to reach UTC: 16:29 at +02:00 is 14:29. The
    // fraction is required, an offset needs its colon and minutes below 60, and a trailing line
    // break is accepted while other trailing text is not.
    const Case cases[] = {
        {"2012-09-03T16:29:18.5", "2012-09-03T16:29:18.500"},
        {"2012-09-03T16:29:18.05", "2012-09-03T16:29:18.050"},
        {"2012-09-03T16:29:18.1239", "2012-09-03T16:29:18.123"},
        {"2012-9-3T6:2:1.000", "2012-09-03T06:02:01.000"},
        {"2012-09-03T16:29:18.007Z", "2012-09-03T16:29:18.007"},
        {"2012-09-03T16:29:18.007+02:00", "2012-09-03T14:29:18.007"},
        {"2012-09-03T00:29:18.007+05:30", "2012-09-02T18:59:18.007"},
        {"2012-12-31T22:00:00.000-03:00", "2013-01-01T01:00:00.000"},
        {"2050-06-15T08:30:00.000", "2050-06-15T08:30:00.000"},
        {"2100-02-28T23:59:59.999-00:01", "2100-03-01T00:00:59.999"},
        {"2012-09-03T16:29:18.007\r\n", "2012-09-03T16:29:18.007"},
        {"2012-09-03T16:29:18", nullptr},
        {"2012-09-03T16:29:18.", nullptr},
        {"2012-09-03 16:29:18.007", nullptr},
        {"2012-09-03T16:29:18.007X", nullptr},
        {"2012-09-03T16:29:18.007+02", nullptr},
        {"2012-09-03T16:29:18.007+0200", nullptr},
        {"2012-09-03T16:29:18.007+02:60", nullptr},
        {"2012-09-03T16:29:18.007Z junk", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        QV_Time p;
        qv_time_init(&p);
        const QV_Status status = qv_time_parse_iso8601(&p, c.text);
        if (c.want == nullptr) {
            EXPECT_EQ(status, QV_BAD_PARAMETER);
            // Unparsable text is an ordinary outcome reported by the status alone, so nothing may
            // reach the log.
            EXPECT_TRUE(log.lines().empty());
        } else {
            ASSERT_EQ(status, QV_OK);
            EXPECT_EQ(iso(p), c.want);
            QV_Time again;  // the written form reads back to the same ticks
            ASSERT_EQ(qv_time_parse_iso8601(&again, iso(p).c_str()), QV_OK);
            EXPECT_EQ(again.ticks, p.ticks);
        }
    }
}

// The offset is applied before the range check: it may move a time out of the valid range.
TEST(TimeText, Iso8601OffsetCannotLeaveTheValidRange) {
    struct Case {
        const char *text;
        const char *want;  // nullptr: refused
    };
    // The first row lands exactly on the lowest valid instant. One millisecond less gives
    // 1990-12-31T23:59:59.999 and is refused. The last row would reach year 10000.
    const Case cases[] = {
        {"1991-01-01T00:01:00.000+00:01", "1991-01-01T00:00:00.000"},
        {"1991-01-01T00:00:59.999+00:01", nullptr},
        {"1991-01-01T00:00:00.000+00:01", nullptr},
        {"1991-01-01T05:00:00.000+05:30", nullptr},
        {"9999-12-31T23:59:59.000-00:01", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        QV_Time p;
        qv_time_init(&p);
        const QV_Status status = qv_time_parse_iso8601(&p, c.text);
        if (c.want != nullptr) {
            ASSERT_EQ(status, QV_OK);
            EXPECT_EQ(iso(p), c.want);
        } else {
            EXPECT_EQ(status, QV_BAD_PARAMETER);
            // A time past the upper end may be left clamped in 9999, which is valid in itself, so
            // this check applies only to the rows that fall below 1991.
            if (p.year < 9999) {
                EXPECT_FALSE(qv_time_is_valid(&p));  // no 1990 time handed back
            }
        }
    }
}

TEST(TimeText, FormattersRefuseBadArgumentsAndInvalidTimes) {
    const QV_Time t = make(2012, 9, 3, 16, 29, 18, 7);
    char buffer[QV_TIME_MDY_BUFFER_SIZE];
    int length = 0;
    ASSERT_EQ(qv_time_format_mdy(&length, &t, buffer), QV_OK);
    EXPECT_STREQ(buffer, "09/03/2012 16:29:18.007");
    // The reported length leaves out the terminator: 23 characters need a buffer of 24. The ISO
    // form has the same length, which sets the limits tested below.
    EXPECT_EQ(length, 23);

    LogCapture log;
    EXPECT_EQ(qv_time_format_iso8601(&t, &length, buffer, 23), QV_BAD_PARAMETER);  // one short
    EXPECT_TRUE(log.contains("Bad Parameter"));
    EXPECT_EQ(qv_time_format_iso8601(&t, &length, buffer, 24), QV_OK);
    EXPECT_EQ(qv_time_format_iso8601(&t, &length, nullptr, 64), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_time_parse_iso8601(nullptr, "2012-09-03T16:29:18.007"), QV_BAD_PARAMETER);
    QV_Time target;
    EXPECT_EQ(qv_time_parse_iso8601(&target, nullptr), QV_BAD_PARAMETER);

    QV_Time unset;
    qv_time_init(&unset);
    // Cleared so that the "Invalid time" line found below must come from the two formatter calls
    // on the unset time.
    log.clear();
    EXPECT_EQ(qv_time_format_iso8601(&unset, &length, buffer, 64), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_time_format_mdy(&length, &unset, buffer), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Invalid time"));

    // A null time is the current UTC time.
    ASSERT_EQ(qv_time_format_iso8601(nullptr, &length, buffer, 64), QV_OK);
    QV_Time now;
    ASSERT_EQ(qv_time_parse_iso8601(&now, buffer), QV_OK);
    QV_Time reference;
    ASSERT_EQ(qv_time_init_now_utc(&reference), QV_OK);
    // The two clock readings happen at different moments, so they can't be equal. Five seconds
    // leave room for a slow machine.
    EXPECT_LE(std::llabs(qv_time_diff_ms(&reference, &now)), 5000);
}

TEST(TimeText, Int64TextBothWays) {
    char buffer[QV_INT64_STRING_SIZE];
    // The smallest value has no positive counterpart in int64_t, so negating it before writing the
    // digits would overflow.
    EXPECT_STREQ(qv_int64_to_string(buffer, std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_STREQ(qv_int64_to_string(buffer, 123071616000000000LL), "123071616000000000");
    EXPECT_EQ(qv_int64_to_string(nullptr, 1), nullptr);

    struct Case {
        const char *text;
        int64_t want;
    };
    // Leading blanks and one sign are skipped, and reading stops at the first character that is
    // not a digit. Text without digits gives 0, the same as a real zero. Values out of range stop
    // at the nearest limit instead of wrapping.
    const Case cases[] = {
        {"123071616000000000", 123071616000000000LL},
        {"  -42abc", -42},
        {"+7", 7},
        {"", 0},
        {"x1", 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"9223372036854775808", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"-99999999999999999999", std::numeric_limits<int64_t>::min()},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_atoi64(c.text), c.want) << c.text;
    EXPECT_EQ(qv_atoi64(nullptr), 0);
}

TEST(TimeText, DayNumbersAndDates) {
    QV_Time t;
    // 15586 * 86400 is 1346630400, midnight UTC of 2012-09-03. The date-only constructor must
    // reach the same ticks.
    ASSERT_EQ(qv_time_from_day_number(15586, &t), QV_OK);
    EXPECT_EQ(iso(t), "2012-09-03T00:00:00.000");
    QV_Time d;
    ASSERT_EQ(qv_time_init_date(&d, 2012, 9, 3), QV_OK);
    EXPECT_EQ(d.ticks, t.ticks);
    EXPECT_EQ(qv_time_get_day_number(&d), 15586);
}

TEST_F(TimeZoneTest, BiasDaylightAndNameAtInstants) {
    struct Case {
        const char *zone;
        int64_t unix;
        int bias, daylight;
        const char *name;
    };
    // The bias is UTC minus local time in seconds, daylight saving included: negative east of
    // Greenwich, positive west. The Paris rows come in pairs one second apart, so the change must
    // happen at the exact UTC instant.
    const Case cases[] = {
        {"Europe/Paris", 1616893199, -3600, 0, "CET"},   // 2021-03-28 00:59:59 UTC
        {"Europe/Paris", 1616893200, -7200, 1, "CEST"},  // spring forward
        {"Europe/Paris", 1635641999, -7200, 1, "CEST"},  // 2021-10-31 00:59:59 UTC
        {"Europe/Paris", 1635642000, -3600, 0, "CET"},   // fall back
        {"Europe/Paris", 2216249999, -3600, 0, "CET"},   // 2040-03-25, after 2038
        {"Europe/Paris", 2216250000, -7200, 1, "CEST"},
        {"Asia/Kolkata", 1346689758, -19800, 0, "IST"},  // 30-minute offset
        {"America/New_York", 1346689758, 14400, 1, "EDT"},
        {"UTC", 1346689758, 0, 0, "UTC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.unix));
        // GTEST_SKIP returns from the whole test, so a zone missing on this machine also leaves
        // the remaining rows unchecked.
        if (!use(c.zone)) GTEST_SKIP() << "no zone database entry for " << c.zone;
        QV_Time t;
        ASSERT_EQ(qv_time_from_unix_seconds(c.unix, &t), QV_OK);
        EXPECT_EQ(qv_time_get_zone_bias(&t), c.bias);
        CQV_TimeZoneInfo info;
        ASSERT_EQ(qv_get_time_zone_info(&t, &info), QV_OK);
        EXPECT_EQ(info.bias, c.bias);
        EXPECT_EQ(info.daylight, c.daylight);
        EXPECT_STREQ(info.longName, c.name);
        EXPECT_STREQ(info.shortName, c.name);  // the system language is never read here
    }
}

TEST_F(TimeZoneTest, LocalTimeText) {
    if (!use("Asia/Kolkata")) GTEST_SKIP() << "no zone database";
    // Kolkata is 5:30 ahead, so 16:29:18 UTC must be printed as 21:59:18.
    QV_Time t = make(2012, 9, 3, 16, 29, 18, 7);
    char buffer[128];
    int length = 0;
    struct Case {
        int zone, ms;
        const char *want;
    };
    const Case cases[] = {
        {0, 0, " 21:59:18"},
        {0, 1, " 21:59:18.007"},
        {1, 0, " 21:59:18 IST"},
        {1, 1, " 21:59:18.007 IST"},
    };
    for (const Case &c : cases) {
        // With no zone information passed in, the zone in force at t is used. The last three
        // arguments switch on the zone name, the milliseconds and the date, in that order.
        ASSERT_EQ(qv_getLocalTimeStr(&t, nullptr, buffer, sizeof buffer, &length, c.zone, c.ms, 0), QV_OK);
        EXPECT_STREQ(buffer, c.want);
        EXPECT_EQ(length, static_cast<int>(strlen(c.want)));
    }

    // Given zone information wins; an unpadded hour.
    const QV_Time morning = make(2012, 9, 3, 9, 5, 7, 0);
    // The GMT information overrides the Kolkata setting, so 9:05:07 stays as it is instead of
    // becoming 14:35:07. The length pointer may be null when the caller doesn't need it.
    ASSERT_EQ(qv_getLocalTimeStr(&morning, qv_time_zone_info_gmt(), buffer, sizeof buffer, nullptr, 0, 0, 0), QV_OK);
    EXPECT_STREQ(buffer, " 9:05:07");
    ASSERT_EQ(qv_getLocalTimeStr(&morning, qv_time_zone_info_gmt(), buffer, sizeof buffer, nullptr, 1, 0, 0), QV_OK);
    EXPECT_STREQ(buffer, " 9:05:07 GMT");

    // With the date: the locale's short date of the local day.
    ASSERT_EQ(qv_getLocalTimeStr(&t, nullptr, buffer, sizeof buffer, nullptr, 0, 0, 1), QV_OK);
    QV_Time local;
    // Shifts the time by the zone offset so that the date string, which has no zone argument, is
    // formed from the local day.
    ASSERT_EQ(qv_time_add_secs(&local, &t, 19800), QV_OK);
    char date[QV_TIME_DATE_STRING_SIZE];
    ASSERT_EQ(qv_time_get_date_string(&local, nullptr, date), QV_OK);
    // The leading space seen in the time-only text serves as the separator after the date.
    EXPECT_EQ(std::string(buffer), std::string(date) + " 21:59:18");

    QV_Time unset;
    qv_time_init(&unset);
    // An unset time is not an error here: the call succeeds and writes a fixed text, even with all
    // three options switched on.
    ASSERT_EQ(qv_getLocalTimeStr(&unset, nullptr, buffer, sizeof buffer, &length, 1, 1, 1), QV_OK);
    EXPECT_STREQ(buffer, "-- time not initialized --");

    LogCapture log;
    // Nine characters need a tenth byte for the terminator, so a size of 9 is one too small.
    EXPECT_EQ(qv_getLocalTimeStr(&t, nullptr, buffer, 9, &length, 0, 0, 0), QV_BAD_PARAMETER);  // " 21:59:18" is 9
    EXPECT_TRUE(log.contains("qv_getLocalTimeStr: buffer size too small"));
    EXPECT_EQ(qv_getLocalTimeStr(&t, nullptr, nullptr, 10, &length, 0, 0, 0), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_getLocalTimeStr: Bad Parameter"));
}

TEST_F(TimeZoneTest, NowLocalIsNowUtcLessTheBias) {
    if (!use("Asia/Kolkata")) GTEST_SKIP() << "no zone database";
    QV_Time utc, local;
    ASSERT_EQ(qv_time_init_now_utc(&utc), QV_OK);
    ASSERT_EQ(qv_time_init_now_local(&local), QV_OK);
    // The bias is -19800 seconds, so local minus UTC is +19800000 ms. The tolerance covers the
    // time between the two clock readings.
    EXPECT_NEAR(static_cast<double>(qv_time_diff_ms(&local, &utc)), 19800000.0, 5000.0);
}

TEST(TimeZoneInfo, AbbreviationEqualityAndGmt) {
    struct Case {
        const char *name;
        const char *want;
    };
    // Takes the first character of each word, and a double space doesn't produce an empty word. A
    // single word is kept whole, as it is already an abbreviation, and an empty name stays empty.
    const Case cases[] = {
        {"Eastern Standard Time", "EST"},
        {"W. Europe  Daylight Time", "WEDT"},
        {"CEST", "CEST"},
        {"", ""},
    };
    for (const Case &c : cases) {
        CQV_TimeZoneInfo info{};
        std::strcpy(info.longName, c.name);
        ASSERT_EQ(qv_set_time_zone_abbreviation(&info), QV_OK);
        EXPECT_STREQ(info.shortName, c.want) << c.name;
    }

    const CQV_TimeZoneInfo *gmt = qv_time_zone_info_gmt();
    ASSERT_NE(gmt, nullptr);
    // Repeated calls return the same shared object. That is why the comparison below changes a
    // copy of it.
    EXPECT_EQ(gmt, qv_time_zone_info_gmt());
    EXPECT_STREQ(gmt->longName, "GMT");
    EXPECT_STREQ(gmt->shortName, "GMT");
    EXPECT_EQ(gmt->bias, 0);
    EXPECT_EQ(gmt->daylight, 0);

    CQV_TimeZoneInfo other = *gmt;
    std::strcpy(other.longName, "gmt");
    // Names are compared without regard to case, so "gmt" equals "GMT". The bias must match too,
    // as the next check shows.
    EXPECT_TRUE(qv_time_zone_info_equal(gmt, &other));
    other.bias = 3600;
    EXPECT_FALSE(qv_time_zone_info_equal(gmt, &other));
    EXPECT_FALSE(qv_time_zone_info_equal(gmt, nullptr));

    LogCapture log;
    EXPECT_EQ(qv_set_time_zone_abbreviation(nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_get_time_zone_info(nullptr, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_set_time_zone_abbreviation: Bad Parameter"));
    EXPECT_TRUE(log.contains("qv_get_time_zone_info: Bad Parameter"));

    EXPECT_NE(qv_time_read_system_language(), 0);
    EXPECT_STREQ(qv_time_get_system_language(), "");
}

TEST(TimeLocale, FormatsAndStrings) {
    char format[32];
    ASSERT_EQ(qv_time_get_time_format(format, sizeof format), QV_OK);
    // The format depends on the locale of the machine, so only its presence can be checked.
    EXPECT_NE(format[0], '\0');

    const QV_Time t = make(2012, 9, 3, 16, 29, 18, 7);
    char text[QV_TIME_DATE_STRING_SIZE];
    ASSERT_EQ(qv_time_get_time_string(&t, "%H:%M:%S", text, sizeof text), QV_OK);
    EXPECT_STREQ(text, "16:29:18");
    // Explicit patterns make the result independent of the locale. %j counts days from 1 and %w
    // weekdays from Sunday as 0. This function takes no size, so the buffer must hold
    // QV_TIME_DATE_STRING_SIZE.
    ASSERT_EQ(qv_time_get_date_string(&t, "%Y-%m-%d %j %w", text), QV_OK);
    EXPECT_STREQ(text, "2012-09-03 247 1");
    ASSERT_EQ(qv_time_get_time_string(&t, nullptr, text, sizeof text), QV_OK);
    EXPECT_NE(text[0], '\0');

    LogCapture log;
    // One byte has room for the terminator only, so any format that isn't empty is refused.
    EXPECT_EQ(qv_time_get_time_format(format, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_time_get_time_format(): error="));
    // "16:29:18" has 8 characters and needs 9 bytes with its terminator. The text must be refused
    // rather than cut short.
    EXPECT_EQ(qv_time_get_time_string(&t, "%H:%M:%S", text, 8), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_time_get_time_string(): error="));
    QV_Time unset;
    qv_time_init(&unset);
    EXPECT_EQ(qv_time_get_date_string(&unset, "%Y", text), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_time_get_date_string(): error="));
    EXPECT_EQ(qv_time_get_date_format(), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_time_get_date_format(): error="));
}
