// Points in time: creation, validation, arithmetic, comparison, text forms and local time.
#include "runtime/QVtime.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <limits>

#include "runtime/ErrorHandler.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVTimePlatform.h"

namespace {

// Days before each month, minus one: common years, then leap years.
const int kCumulativeDays[2][13] = {
    {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364},
    {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
};

constexpr int64_t kSecsPerDay = 86400;
constexpr int64_t kMsPerSec = 1000;
constexpr int kMaxInvalidTimeNesting = 4;
constexpr int kZoneNameMax = 49;
constexpr const char *kEnglishAmerican = "English (American)";

// "Invalid time" messages being written on this thread's stack (logging can format times again).
thread_local int t_invalidTimeDepth = 0;

// Empty: the system language has no source on this platform.
const char g_systemLanguage[QV_TIME_LANGUAGE_SIZE] = "";

// Counts one level for its lifetime. entered records whether this object raised the count, so a
// refused object does not lower it on leaving; the fifth nested one on a thread is refused and its
// message dropped.
struct InvalidTimeNesting {
    bool entered;
    InvalidTimeNesting() : entered(t_invalidTimeDepth < kMaxInvalidTimeNesting) {
        if (entered) ++t_invalidTimeDepth;
    }
    ~InvalidTimeNesting() {
        if (entered) --t_invalidTimeDepth;
    }
    InvalidTimeNesting(const InvalidTimeNesting &) = delete;
    InvalidTimeNesting &operator=(const InvalidTimeNesting &) = delete;
};

void log_invalid_fields(const QV_Time *time, const char *file, int line) {
    // Year 0 marks a time that was zeroed and not set, so it is found invalid without a message.
    if (time->year == 0) return;
    InvalidTimeNesting nesting;
    if (!nesting.entered) return;
    qv_log_at(QV_LOG_ERROR, file, line, "Invalid time: %d/%d/%d %d:%02d:%02d.%03d", time->month, time->day,
              time->year, time->hour, time->minute, time->second, time->millisecond);
}

void log_invalid_time(const char *file, int line) {
    InvalidTimeNesting nesting;
    if (!nesting.entered) return;
    qv_log_at(QV_LOG_ERROR, file, line, "Invalid time");
}

bool is_leap_year(int64_t year) {
    // 2024 and 2000 are leap years, 2100 is not.
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Days from 1970-01-01 to January 1 of a year (year >= 1).
int64_t days_before_year(int64_t year) {
    // Counts the leap days up to the end of the previous year and takes off the 477 that lie
    // before 1970. For 1973: 365 * 3 + 478 - 477 = 1096, the extra day being 29 February 1972.
    const int64_t previous = year - 1;
    const int64_t leapDays = previous / 4 - previous / 100 + previous / 400;
    return 365 * (year - 1970) + leapDays - (1969 / 4 - 1969 / 100 + 1969 / 400);
}

bool fields_in_range(const QV_Time *time) {
    // Accepted years start at 1991. The day is checked against 31 whatever the month, so 31
    // February passes here and becomes a day in March once the time is converted to seconds and
    // back.
    return time->year > 1990 && time->month >= 1 && time->month <= 12 && time->day >= 1 && time->day <= 31 &&
           time->hour < 24 && time->minute < 60 && time->second < 60 && time->millisecond < 1000;
}

// Sets the fields (millisecond 0) and ticks of Unix seconds in 0 to QV_TIME_MAX_UNIX_SECS.
void set_fields_from_unix(int64_t seconds, QV_Time *time, int *dayOfYear) {
    const int64_t days = seconds / kSecsPerDay;
    int64_t rest = seconds % kSecsPerDay;
    // 146097 days make 400 years, so this estimate is close and the two loops correct it. Day
    // 19723 gives 2023 at first; as 2024 starts on exactly that day, the second loop steps to
    // 2024.
    int64_t year = 1970 + days * 400 / 146097;
    while (days_before_year(year) > days) --year;
    while (days_before_year(year + 1) <= days) ++year;
    const int yday = static_cast<int>(days - days_before_year(year));
    const int *cumulative = kCumulativeDays[is_leap_year(year) ? 1 : 0];
    int month = 1;
    while (month < 12 && cumulative[month] < yday) ++month;

    time->year = static_cast<uint16_t>(year);
    time->month = static_cast<uint8_t>(month);
    // Entry n of the table is the zero-based number of the last day of month n. Day 59 is greater
    // than 58 in a common year, so it is 59 - 58 = 1 March; in a leap year it is 59 - 30 = 29
    // February.
    time->day = static_cast<uint8_t>(yday - cumulative[month - 1]);
    // 1970-01-01 was a Thursday, number 4 when Sunday is 0.
    time->weekday = static_cast<uint8_t>((days + 4) % 7);
    time->hour = static_cast<uint8_t>(rest / 3600);
    rest %= 3600;
    time->minute = static_cast<uint8_t>(rest / 60);
    time->second = static_cast<uint8_t>(rest % 60);
    time->millisecond = 0;
    // Ticks count from an earlier epoch than 1970, so the offset is added before scaling. Fields
    // and ticks describe the same whole second here; a caller that has milliseconds must add them
    // to both.
    time->ticks = (seconds + QV_TIME_SECS_TO_1970) * QV_TIME_TICKS_PER_SEC;
    if (dayOfYear != nullptr) *dayOfYear = yday;
}

int64_t saturating_mul(int64_t a, int64_t b) {
    int64_t product;
    if (__builtin_mul_overflow(a, b, &product))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return product;
}

int64_t saturating_add(int64_t a, int64_t b) {
    int64_t sum;
    // A sum can overflow only when both terms have the same sign, so the sign of b alone gives the
    // direction.
    if (__builtin_add_overflow(a, b, &sum))
        return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return sum;
}

QV_Status add_milliseconds(QV_Time *result, const QV_Time *time, int64_t milliseconds) {
    // Works on the ticks alone and ignores the fields of the input. Saturation keeps a huge offset
    // from wrapping round to a plausible time. The sum is complete before result is written, so
    // result and time may be the same object.
    const int64_t ticks = saturating_add(time->ticks, saturating_mul(milliseconds, QV_TIME_TICKS_PER_MS));
    if (set_qv_time_from_int64(result, ticks) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

int64_t now_unix_seconds(int *millisecond) {
    const int64_t ns = qv_time_platform_realtime_ns();
    int64_t seconds = ns / 1000000000;
    int64_t rest = ns % 1000000000;
    // Division rounds towards zero, so an instant before 1970 is shifted to keep the rest
    // positive: -0.5 s becomes second -1 with millisecond 500.
    if (rest < 0) {
        --seconds;
        rest += 1000000000;
    }
    if (millisecond != nullptr) *millisecond = static_cast<int>(rest / 1000000);
    return seconds;
}

// Unix seconds of a time for the zone queries, or now for a null time; -1 when not convertible.
int64_t zone_instant(const QV_Time *time) {
    return time != nullptr ? qv_time_to_unix_seconds(time) : now_unix_seconds(nullptr);
}

// Cuts at the smaller of maxLength and targetSize - 1 bytes and then adds the NUL; targetSize must
// be at least 1.
void copy_cut(char *target, size_t targetSize, const char *text, size_t maxLength) {
    size_t length = std::strlen(text);
    if (length > maxLength) length = maxLength;
    if (length >= targetSize) length = targetSize - 1;
    std::memcpy(target, text, length);
    target[length] = '\0';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a decimal int as "%d" does: blanks, an optional sign, digits.
bool read_int(const char **cursor, int *value) {
    // Works on a copy of the cursor, so a failed read leaves the cursor and value as they were.
    const char *p = *cursor;
    while (qv_ascii_isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (!is_digit(*p)) return false;
    int64_t number = 0;
    while (is_digit(*p)) {
        number = number * 10 + (*p++ - '0');
        // Checked after each digit, so number cannot overflow 64 bits however long the text is.
        // The limit applies to the digits without the sign, so -2147483648 is refused.
        if (number > std::numeric_limits<int>::max()) return false;
    }
    *value = static_cast<int>(negative ? -number : number);
    *cursor = p;
    return true;
}

bool read_two_digits(const char **cursor, int *value) {
    const char *p = *cursor;
    // The second character is read only if the first is a digit, so a text that ends early is not
    // read past its NUL. Both digits are required: "5:" fails.
    if (!is_digit(p[0]) || !is_digit(p[1])) return false;
    *value = (p[0] - '0') * 10 + (p[1] - '0');
    *cursor = p + 2;
    return true;
}

// Calendar fields of a time for strftime.
bool fill_locale_fields(const QV_Time *time, struct tm *fields) {
    if (time->month < 1 || time->month > 12) return false;
    std::memset(fields, 0, sizeof(*fields));
    fields->tm_year = time->year - 1900;
    fields->tm_mon = time->month - 1;
    fields->tm_mday = time->day;
    fields->tm_wday = time->weekday;
    // The table holds days minus one, so adding the day gives the zero-based day of the year: 1
    // January is -1 + 1 = 0.
    fields->tm_yday = kCumulativeDays[is_leap_year(time->year) ? 1 : 0][time->month - 1] + time->day;
    fields->tm_hour = time->hour;
    fields->tm_min = time->minute;
    fields->tm_sec = time->second;
    fields->tm_isdst = 0;
    return true;
}

}  // namespace

// ---- Creating ----

QV_Status qv_time_init(QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_init");
        return QV_BAD_PARAMETER;
    }
    // A zeroed time has year 0 and ticks 0, which the validity checks reject and
    // qv_getLocalTimeStr shows as not initialized.
    std::memset(time, 0, sizeof(*time));
    return QV_OK;
}

namespace {
struct FieldRange {
    const char *field;
    int value;
    int low;
    int high;
};

// Checks the fields in order; the first one out of range logs "<function>: invalid <field>".
template <size_t N>
bool check_ranges(const char *function, const FieldRange (&ranges)[N]) {
    for (const FieldRange &range : ranges) {
        if (range.value < range.low || range.value > range.high) {
            QV_ERROR_AT("%s: invalid %s", function, range.field);
            return false;
        }
    }
    return true;
}
}  // namespace

QV_Status qv_time_init_full(QV_Time *time, int year, int month, int day, int hour, int minute, int second,
                            int millisecond) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_init_full");
        return QV_BAD_PARAMETER;
    }
    // Year 1 passes this table, but the conversion to seconds below accepts years from 1991, so
    // 1980 is refused there. A field refused here leaves the time untouched.
    const FieldRange ranges[] = {{"year", year, 1, QV_TIME_MAX_YEAR},  {"month", month, 1, 12},
                                 {"day", day, 1, 31},                   {"hour", hour, 0, 23},
                                 {"minute", minute, 0, 59},             {"second", second, 0, 59},
                                 {"millisecond", millisecond, 0, 999}};
    if (!check_ranges("qv_time_init_full", ranges)) return QV_BAD_PARAMETER;
    time->ticks = 0;
    time->year = static_cast<uint16_t>(year);
    time->month = static_cast<uint8_t>(month);
    time->day = static_cast<uint8_t>(day);
    time->weekday = 0;
    time->hour = static_cast<uint8_t>(hour);
    time->minute = static_cast<uint8_t>(minute);
    time->second = static_cast<uint8_t>(second);
    time->millisecond = static_cast<uint16_t>(millisecond);

    // The fields are stored first only as input for this conversion; set_qv_time_from_int64 then
    // rewrites them from the ticks. That fills in the weekday and carries days that the month
    // lacks: 31 February 2023 becomes 3 March 2023.
    const int64_t seconds = qv_time_to_unix_seconds(time);
    if (seconds < 0) {
        QV_STACK_TRACE();
        // Overwrites the refused fields, so after this failure the caller holds 1970-01-01 and not
        // a time without ticks.
        set_fields_from_unix(0, time, nullptr);
        return QV_BAD_PARAMETER;
    }
    const int64_t ticks = (seconds + QV_TIME_SECS_TO_1970) * QV_TIME_TICKS_PER_SEC + millisecond * QV_TIME_TICKS_PER_MS;
    if (set_qv_time_from_int64(time, ticks) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_init_now_utc(QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_init_now_utc");
        return QV_BAD_PARAMETER;
    }
    int millisecond = 0;
    QV_Time now;
    // One clock reading supplies both the seconds and the milliseconds, so they belong to the same
    // instant.
    if (qv_time_from_unix_seconds(now_unix_seconds(&millisecond), &now) != QV_OK) {
        QV_STACK_TRACE();
        *time = now;
        return QV_BAD_PARAMETER;
    }
    if (qv_time_init_full(time, now.year, now.month, now.day, now.hour, now.minute, now.second, millisecond) !=
        QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_init_now_local(QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_init_now_local");
        return QV_BAD_PARAMETER;
    }
    int millisecond = 0;
    struct tm local;
    // The local wall-clock fields are stored as if they were UTC, so the ticks of this time differ
    // from those of qv_time_init_now_utc by the zone offset. Comparing or subtracting the two
    // kinds gives a result that is off by that amount.
    const int error = qv_time_platform_local_fields(now_unix_seconds(&millisecond), &local);
    if (error != 0) {
        QV_ERROR_AT("qv_time_init_now_local: error=%d", error);
        return QV_BAD_PARAMETER;
    }
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec;  // leap-second zones
    if (qv_time_init_full(time, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                          second, millisecond) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_from_int64(QV_Time *time, int64_t ticks) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_from_int64");
        return QV_BAD_PARAMETER;
    }
    // A negative count is refused before the time is touched. A count from 0 up to 1970 goes on
    // and is refused with the time set to 1970-01-01.
    if (ticks < 0) {
        QV_ERROR_AT("bogus time passed to qv_time_from_int64");
        return QV_BAD_PARAMETER;
    }
    if (set_qv_time_from_int64(time, ticks) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status set_qv_time_from_int64(QV_Time *time, int64_t ticks) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("set_qv_time_from_int64");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = QV_OK;
    int64_t milliseconds = 0;
    // milliseconds stays 0, so the time becomes the start of 1970 and the status tells the caller
    // that it was replaced.
    if (ticks < QV_TIME_TICKS_TO_1970) {
        QV_STACK_TRACE();
        status = QV_BAD_PARAMETER;
    } else {
        milliseconds = (ticks - QV_TIME_TICKS_TO_1970) / QV_TIME_TICKS_PER_MS;
    }
    int64_t seconds = milliseconds / kMsPerSec;
    int rest = static_cast<int>(milliseconds % kMsPerSec);
    // Too late a time becomes the last allowed second. rest is cleared too, or the milliseconds
    // would pass the limit again.
    if (seconds > QV_TIME_MAX_UNIX_SECS) {
        QV_LOG_AT(QV_LOG_WARNING, "set_qv_time_from_int64 bad secs %" PRId64, seconds);
        seconds = QV_TIME_MAX_UNIX_SECS;
        rest = 0;
        status = QV_BAD_PARAMETER;
    }
    set_fields_from_unix(seconds, time, nullptr);
    time->millisecond = static_cast<uint16_t>(rest);
    // set_fields_from_unix stored a whole second, so the rest is added to both the field and the
    // ticks to keep them in step.
    time->ticks += rest * QV_TIME_TICKS_PER_MS;
    return status;
}

QV_Status qv_time_from_unix_seconds(int64_t seconds, QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_from_unix_seconds");
        return QV_BAD_PARAMETER;
    }
    // Out-of-range seconds store the nearest limit and still return an error, so a non-null time
    // holds defined values whatever the status.
    if (seconds < 0) {
        QV_STACK_TRACE();
        set_fields_from_unix(0, time, nullptr);
        return QV_BAD_PARAMETER;
    }
    if (seconds > QV_TIME_MAX_UNIX_SECS) {
        QV_STACK_TRACE();
        set_fields_from_unix(QV_TIME_MAX_UNIX_SECS, time, nullptr);
        return QV_BAD_PARAMETER;
    }
    set_fields_from_unix(seconds, time, nullptr);
    return QV_OK;
}

QV_Status qv_time_from_day_number(int64_t days, QV_Time *time) {
    // Gives midnight of the day. A product too large for 64 bits saturates and is then clamped
    // like other out-of-range seconds.
    if (qv_time_from_unix_seconds(saturating_mul(days, kSecsPerDay), time) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_init_date(QV_Time *time, int year, int month, int day) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_init_date");
        return QV_BAD_PARAMETER;
    }
    const FieldRange ranges[] = {{"month", month, 1, 12}, {"day", day, 1, 31}};
    if (!check_ranges("qv_time_init_date", ranges)) return QV_BAD_PARAMETER;
    if (qv_time_init_full(time, year, month, day, 0, 0, 0, 0) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_date_init(CQVDate *date, int year, int month, int day) {
    if (date == nullptr) {
        QV_ERROR_AT("qv_date_init: pDate is NULL");
        return QV_BAD_PARAMETER;
    }
    // The year is stored unchecked, and day 31 is accepted whatever the month.
    const FieldRange ranges[] = {{"month", month, 1, 12}, {"day", day, 1, 31}};
    if (!check_ranges("qv_date_init", ranges)) return QV_BAD_PARAMETER;
    date->year = year;
    date->month = month;
    date->day = day;
    return QV_OK;
}

// ---- Reading and converting ----

int64_t qv_time_to_unix_seconds(const QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_to_unix_seconds");
        return -1;
    }
    // -1 stands for failure. Valid times begin in 1991, so it cannot be mistaken for a result.
    if (!qv_time_fields_are_valid(time) || time->year > QV_TIME_MAX_YEAR) return -1;
    // Uses the fields, not the ticks, and drops the milliseconds. For 1991-01-01 this gives 7670 -
    // 1 + 1 = 7670 days, or 662688000 seconds at midnight.
    const int64_t days = days_before_year(time->year) +
                         kCumulativeDays[is_leap_year(time->year) ? 1 : 0][time->month - 1] + time->day;
    return ((days * 24 + time->hour) * 60 + time->minute) * 60 + time->second;
}

int qv_time_get_day_number(const QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_get_day_number");
        return 0;
    }
    // 0 means failure; the first day that can be returned is 7670, 1 January 1991.
    if (!qv_time_fields_are_valid(time) || time->year < 1900 || time->year > QV_TIME_MAX_YEAR) return 0;
    return static_cast<int>(days_before_year(time->year) +
                            kCumulativeDays[is_leap_year(time->year) ? 1 : 0][time->month - 1] + time->day);
}

QV_Status qv_time_to_tm(const QV_Time *time, struct tm *fields) {
    if (time == nullptr || fields == nullptr) {
        QV_NULL_PARAMETER("qv_time_to_tm");
        return QV_BAD_PARAMETER;
    }
    std::memset(fields, 0, sizeof(*fields));
    const int64_t seconds = qv_time_to_unix_seconds(time);
    if (seconds < 0) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    QV_Time broken;
    int yday = 0;
    // Splitting the seconds again gives a correct weekday and day of the year even if the input
    // lacks them or names a day its month does not have.
    set_fields_from_unix(seconds, &broken, &yday);
    fields->tm_sec = broken.second;
    fields->tm_min = broken.minute;
    fields->tm_hour = broken.hour;
    fields->tm_mday = broken.day;
    fields->tm_mon = broken.month - 1;
    fields->tm_year = broken.year - 1900;
    fields->tm_wday = broken.weekday;
    fields->tm_yday = yday;
    // A negative value tells mktime that it is unknown whether daylight saving time applies.
    fields->tm_isdst = -1;
    return QV_OK;
}

QV_Bool qv_time_fields_are_valid(const QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_fields_are_valid");
        return QV_FALSE;
    }
    if (fields_in_range(time)) return QV_TRUE;
    log_invalid_fields(time, __FILE__, __LINE__);
    return QV_FALSE;
}

QV_Bool qv_time_is_valid(const QV_Time *time) {
    if (time == nullptr) {
        QV_NULL_PARAMETER("qv_time_is_valid");
        return QV_FALSE;
    }
    // The extra test for ticks separates a time set by a creating function from fields filled in
    // by hand, which can pass qv_time_fields_are_valid but fail here.
    if (fields_in_range(time) && time->ticks != 0) return QV_TRUE;
    log_invalid_fields(time, __FILE__, __LINE__);
    return QV_FALSE;
}

// ---- Arithmetic ----

QV_Status qv_time_add_ms(QV_Time *result, const QV_Time *time, int32_t milliseconds) {
    return qv_time_add_ms64(result, time, milliseconds);
}

QV_Status qv_time_add_ms64(QV_Time *result, const QV_Time *time, int64_t milliseconds) {
    if (result == nullptr || time == nullptr) {
        QV_NULL_PARAMETER("qv_time_add_ms64");
        return QV_BAD_PARAMETER;
    }
    return add_milliseconds(result, time, milliseconds);
}

QV_Status qv_time_add_ms_in_place(QV_Time *time, int32_t milliseconds) {
    return qv_time_add_ms64(time, time, milliseconds);
}

QV_Status qv_time_add_ms64_in_place(QV_Time *time, int64_t milliseconds) {
    return qv_time_add_ms64(time, time, milliseconds);
}

QV_Status qv_time_add_secs(QV_Time *result, const QV_Time *time, int64_t seconds) {
    return qv_time_add_ms64(result, time, saturating_mul(seconds, kMsPerSec));
}

QV_Status qv_time_subtract_secs(QV_Time *result, const QV_Time *time, int64_t seconds) {
    // Multiplies by a negative factor instead of negating seconds, because negating the lowest
    // 64-bit value would overflow.
    return qv_time_add_ms64(result, time, saturating_mul(seconds, -kMsPerSec));
}

int64_t qv_time_diff_ms(const QV_Time *a, const QV_Time *b) {
    if (a == nullptr || b == nullptr) {
        QV_NULL_PARAMETER("qv_time_diff_ms");
        return 0;
    }
    // The arguments are swapped because qv_ticks_diff_ms returns its second minus its first: the
    // result is a - b, positive when a is later. Null input returns 0, the same as equal times.
    return qv_ticks_diff_ms(b->ticks, a->ticks);
}

int64_t qv_ticks_diff_ms(int64_t a, int64_t b) {
    int64_t difference;
    // If the difference does not fit 64 bits, the limit in its direction is used. Otherwise the
    // division rounds towards zero, so less than a millisecond either way gives 0.
    if (__builtin_sub_overflow(b, a, &difference))
        return b > a ? std::numeric_limits<int64_t>::max() / QV_TIME_TICKS_PER_MS
                     : std::numeric_limits<int64_t>::min() / QV_TIME_TICKS_PER_MS;
    return difference / QV_TIME_TICKS_PER_MS;
}

// ---- Comparing ----

#define QV_TIME_COMPARE(name, op)                         \
    QV_Bool name(const QV_Time *a, const QV_Time *b) {    \
        if (a == nullptr || b == nullptr) {               \
            QV_NULL_PARAMETER(#name);                     \
            return QV_FALSE;                              \
        }                                                 \
        return a->ticks op b->ticks ? QV_TRUE : QV_FALSE; \
    }

// The comparisons look at the ticks alone, not the fields, and a null argument gives false for
// each of them, even for equality of two null pointers. So a false result from one does not prove
// the opposite.
QV_TIME_COMPARE(qv_time_is_earlier, <)
QV_TIME_COMPARE(qv_time_is_earlier_or_equal, <=)
QV_TIME_COMPARE(qv_time_is_equal, ==)
QV_TIME_COMPARE(qv_time_is_later, >)
QV_TIME_COMPARE(qv_time_is_later_or_equal, >=)

#undef QV_TIME_COMPARE

// ---- Text forms ----

QV_Status qv_time_format_iso8601(const QV_Time *time, int *length, char *buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Time now;
    if (time == nullptr) {
        if (qv_time_init_now_utc(&now) != QV_OK) {
            QV_STACK_TRACE();
            return QV_BAD_PARAMETER;
        }
        time = &now;
    }
    if (!qv_time_is_valid(time)) {
        log_invalid_time(__FILE__, __LINE__);
        return QV_BAD_PARAMETER;
    }
    // No zone mark is added. With a four-digit year the text has 23 characters, so the buffer
    // needs 24 bytes; a text that does not fit is refused and *length stays unset.
    const int written = qv_snprintf(buffer, static_cast<size_t>(bufferSize), "%d-%02d-%02dT%02d:%02d:%02d.%03d",
                                    time->year, time->month, time->day, time->hour, time->minute, time->second,
                                    time->millisecond);
    if (written < 0 || written >= bufferSize) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (length != nullptr) *length = written;
    return QV_OK;
}

// Reads "%d-%d-%dT%d:%d:%d.%d" with a fraction of any number of digits, then an optional "Z" or
// "+hh:mm"/"-hh:mm" offset (converted to UTC); anything else after the fraction is refused.
QV_Status qv_time_parse_iso8601(QV_Time *time, const char *text) {
    if (time == nullptr || text == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    static const char kSeparators[6] = {'-', '-', 'T', ':', ':', '.'};
    const char *p = text;
    int numbers[6];
    for (int i = 0; i < 6; ++i) {
        // Reads a number and then its separator, six times, ending at the '.', so the fraction is
        // mandatory. Signs and missing leading zeros get through here; the ranges are checked by
        // qv_time_init_full. Up to that call a refused text leaves the time untouched.
        if (!read_int(&p, &numbers[i]) || *p != kSeparators[i]) return QV_BAD_PARAMETER;
        ++p;
    }
    if (!is_digit(*p)) return QV_BAD_PARAMETER;
    int millisecond = 0;
    int digits = 0;
    for (; is_digit(*p); ++p, ++digits) {
        // Keeps three digits and drops the rest without rounding: ".0079" gives 7. The loop below
        // fills up short fractions: ".5" becomes 500.
        if (digits < 3) millisecond = millisecond * 10 + (*p - '0');
    }
    for (; digits < 3; ++digits) millisecond *= 10;

    int offsetSeconds = 0;  // east of UTC
    if (*p == 'Z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        const int sign = *p++ == '-' ? -1 : 1;
        int hours, minutes;
        if (!read_two_digits(&p, &hours) || *p++ != ':' || !read_two_digits(&p, &minutes) || hours > 23 ||
            minutes > 59)
            return QV_BAD_PARAMETER;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    while (qv_ascii_isspace(*p)) ++p;
    if (*p != '\0') return QV_BAD_PARAMETER;

    if (qv_time_init_full(time, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
                          millisecond) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    // The text gives local time at that offset, so going back to UTC subtracts it: 12:00 with
    // +02:00 has an offset of 7200 seconds and becomes 10:00.
    if (offsetSeconds != 0 && qv_time_subtract_secs(time, time, offsetSeconds) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    // The offset can move a time out of the valid range ("1991-01-01T00:00:00.000+00:01").
    if (!qv_time_is_valid(time)) {
        set_fields_from_unix(0, time, nullptr);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_format_mdy(int *length, const QV_Time *time, char *buffer) {
    if (buffer == nullptr || time == nullptr) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (!qv_time_is_valid(time)) {
        log_invalid_time(__FILE__, __LINE__);
        return QV_BAD_PARAMETER;
    }
    // No size is passed in, so the buffer must have QV_TIME_MDY_BUFFER_SIZE bytes. The text looks
    // like "09/03/2012 16:29:18.007".
    const int written = qv_snprintf(buffer, QV_TIME_MDY_BUFFER_SIZE, "%02d/%02d/%d %02d:%02d:%02d.%03d", time->month,
                                    time->day, time->year, time->hour, time->minute, time->second,
                                    time->millisecond);
    if (written < 0 || written >= QV_TIME_MDY_BUFFER_SIZE) {
        QV_ERROR_AT("Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (length != nullptr) *length = written;
    return QV_OK;
}

// Shifts the UTC time by the zone bias and then joins date, time, milliseconds and zone name; all
// but the hours, minutes and seconds are optional. A null time means now, and a null zoneInfo
// means the system zone at that time.
QV_Status qv_getLocalTimeStr(const QV_Time *time, const CQV_TimeZoneInfo *zoneInfo, char *buffer, int bufferSize,
                             int *length, int withZone, int withMilliseconds, int withDate) {
    if (buffer == nullptr || bufferSize <= 0) {
        QV_ERROR_AT("qv_getLocalTimeStr: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    QV_Time now;
    if (time == nullptr) {
        if (qv_time_init_now_utc(&now) != QV_OK) {
            QV_STACK_TRACE();
            return QV_BAD_PARAMETER;
        }
        time = &now;
    }

    int written;
    if (time->year == 0) {
        written = qv_snprintf(buffer, static_cast<size_t>(bufferSize), "%s", "-- time not initialized --");
    } else {
        CQV_TimeZoneInfo computed;
        int bias;
        if (withZone) {
            if (zoneInfo == nullptr) {
                // The zone name is needed here, so failing to get the zone is an error. Without
                // the name only the bias matters, and qv_time_get_zone_bias falls back to 0 when
                // the zone cannot be read.
                if (qv_get_time_zone_info(time, &computed) != QV_OK) {
                    QV_STACK_TRACE();
                    return QV_BAD_PARAMETER;
                }
                zoneInfo = &computed;
            }
            bias = zoneInfo->bias;
        } else {
            bias = zoneInfo != nullptr ? zoneInfo->bias : qv_time_get_zone_bias(time);
        }
        QV_Time local;
        // The bias counts seconds west of UTC, so it is subtracted: one hour east is -3600 and
        // moves 12:00 to 13:00.
        if (qv_time_subtract_secs(&local, time, bias) != QV_OK) {
            QV_STACK_TRACE();
            return QV_BAD_PARAMETER;
        }

        char millisecondText[8] = "";
        if (withMilliseconds) qv_snprintf(millisecondText, sizeof(millisecondText), ".%03d", local.millisecond);

        char dateText[QV_TIME_DATE_STRING_SIZE] = "";
        if (withDate) {
            char dateFormat[QV_TIME_DATE_STRING_SIZE];
            const int error = qv_time_platform_locale_format(QV_TIME_FORMAT_SHORT_DATE, dateFormat, sizeof(dateFormat));
            if (error != 0) {
                // qv_time_get_date_format only logs errno, so the error code has to be put there
                // first.
                errno = error;
                qv_time_get_date_format();
                QV_STACK_TRACE();
                return QV_BAD_PARAMETER;
            }
            if (qv_time_get_date_string(&local, dateFormat, dateText) != QV_OK) {
                QV_STACK_TRACE();
                return QV_BAD_PARAMETER;
            }
        }

        // The platform's code page is UTF-8, so the abbreviation is used as it stands.
        const char *zoneText = withZone ? zoneInfo->shortName : "";
        // The hour has no leading zero. The space after the date is part of the format, so without
        // a date the text begins with a space.
        written = qv_snprintf(buffer, static_cast<size_t>(bufferSize), "%s %d:%02d:%02d%s%s%s", dateText, local.hour,
                              local.minute, local.second, millisecondText, withZone ? " " : "", zoneText);
    }
    if (written < 0 || written >= bufferSize) {
        QV_ERROR_AT("qv_getLocalTimeStr: buffer size too small");
        return QV_BAD_PARAMETER;
    }
    if (length != nullptr) *length = written;
    return QV_OK;
}

char *qv_int64_to_string(char *buffer, int64_t value) {
    if (buffer == nullptr) return nullptr;
    qv_snprintf(buffer, QV_INT64_STRING_SIZE, "%" PRId64, value);
    return buffer;
}

int64_t qv_atoi64(const char *text) {
    if (text == nullptr) return 0;
    const char *p = text;
    while (qv_ascii_isspace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulated as a negative number so that the most negative value fits; overflow saturates.
    int64_t value = 0;
    const int64_t lowest = std::numeric_limits<int64_t>::min();
    for (; is_digit(*p); ++p) {
        const int digit = *p - '0';
        // Tests before multiplying whether value * 10 - digit would fall below the lowest value.
        // After -922337203685477580 the digit 8 still fits and gives exactly the lowest value,
        // while 9 saturates.
        if (value < (lowest + digit) / 10) {
            return negative ? lowest : std::numeric_limits<int64_t>::max();
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // The lowest value has no positive counterpart, so 9223372036854775808 without a minus sign
    // becomes the maximum.
    return value == lowest ? std::numeric_limits<int64_t>::max() : -value;
}

// ---- Time zone and locale ----

int qv_time_get_zone_bias(const QV_Time *time) {
    int64_t instant = zone_instant(time);
    // An invalid time falls back to the present zone here, while qv_get_time_zone_info reports an
    // error for it.
    if (instant < 0) {
        QV_STACK_TRACE();
        instant = now_unix_seconds(nullptr);
    }
    QV_TimePlatformZone zone;
    const int error = qv_time_platform_zone(instant, &zone);
    if (error != 0) {
        QV_ERROR_AT("qv_time_get_zone_bias: error=%d", error);
        return 0;
    }
    return static_cast<int>(-zone.utcOffset);
}

QV_Status qv_get_time_zone_info(const QV_Time *time, CQV_TimeZoneInfo *info) {
    if (info == nullptr) {
        QV_ERROR_AT("qv_get_time_zone_info: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const int64_t instant = zone_instant(time);
    if (instant < 0) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    QV_TimePlatformZone zone;
    const int error = qv_time_platform_zone(instant, &zone);
    if (error != 0) {
        QV_ERROR_AT("qv_get_time_zone_info: error=%d", error);
        return QV_BAD_PARAMETER;
    }
    std::memset(info, 0, sizeof(*info));
    info->daylight = zone.daylight;
    info->bias = static_cast<int>(-zone.utcOffset);
    copy_cut(info->longName, sizeof(info->longName), zone.name, kZoneNameMax);
    // With English names the short name is made from initials; otherwise it repeats the long name,
    // cut to the size of its field.
    if (std::strcmp(qv_time_get_system_language(), kEnglishAmerican) == 0) {
        if (qv_set_time_zone_abbreviation(info) != QV_OK) {
            QV_STACK_TRACE();
            return QV_BAD_PARAMETER;
        }
    } else {
        copy_cut(info->shortName, sizeof(info->shortName), info->longName, kZoneNameMax);
    }
    return QV_OK;
}

QV_Status qv_set_time_zone_abbreviation(CQV_TimeZoneInfo *info) {
    if (info == nullptr) {
        QV_ERROR_AT("qv_set_time_zone_abbreviation: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    const size_t capacity = sizeof(info->longName);
    const char *name = info->longName;
    // strnlen bounds the search in case the name fills its array without a NUL. A name of one word
    // is copied whole.
    if (std::memchr(name, ' ', strnlen(name, capacity)) == nullptr) {
        copy_cut(info->shortName, sizeof(info->shortName), name, kZoneNameMax);
        return QV_OK;
    }
    size_t count = 0;
    bool atWordStart = true;
    // Takes the first character of each word, skipping runs of spaces: "Central European Time"
    // becomes "CET".
    for (size_t i = 0; i < capacity && name[i] != '\0'; ++i) {
        if (name[i] == ' ') {
            atWordStart = true;
        } else if (atWordStart) {
            info->shortName[count++] = name[i];
            atWordStart = false;
        }
    }
    info->shortName[count] = '\0';
    return QV_OK;
}

const CQV_TimeZoneInfo *qv_time_zone_info_gmt(void) {
    // Built on the first call and kept for the rest of the process, so the returned pointer stays
    // valid and the name keeps the language of that first call. Bias and daylight are 0 from the
    // memset.
    static const CQV_TimeZoneInfo gmt = [] {
        CQV_TimeZoneInfo info;
        std::memset(&info, 0, sizeof(info));
        const char *name = qv_get_gui_text_by_code(qv_gui_get_lang(), "KTRGU0164", 1);
        if (name == nullptr || name[0] == '\0') name = "GMT";
        copy_cut(info.longName, sizeof(info.longName), name, kZoneNameMax);
        copy_cut(info.shortName, sizeof(info.shortName), name, kZoneNameMax);
        return info;
    }();
    return &gmt;
}

QV_Bool qv_time_zone_info_equal(const CQV_TimeZoneInfo *a, const CQV_TimeZoneInfo *b) {
    if (a == nullptr || b == nullptr) return QV_FALSE;
    return a->bias == b->bias && a->daylight == b->daylight && qv_ascii_casecmp(a->longName, b->longName) == 0 &&
                   qv_ascii_casecmp(a->shortName, b->shortName) == 0
               ? QV_TRUE
               : QV_FALSE;
}

int qv_time_read_system_language(void) {
    // No system store of a display language exists here: the buffer stays empty.
    return ENOENT;
}

const char *qv_time_get_system_language(void) {
    return g_systemLanguage;
}

QV_Status qv_time_get_time_format(char *buffer, int size) {
    const int error = (buffer == nullptr || size <= 0)
                          ? EINVAL
                          : qv_time_platform_locale_format(QV_TIME_FORMAT_TIME, buffer, static_cast<size_t>(size));
    if (error != 0) {
        QV_ERROR_AT("qv_time_get_time_format(): error=%d", error);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_get_date_format(void) {
    // Reads no format and always fails: it reports the errno its caller has set.
    QV_ERROR_AT("qv_time_get_date_format(): error=%d", errno);
    return QV_BAD_PARAMETER;
}

QV_Status qv_time_get_date_string(const QV_Time *time, const char *format, char *buffer) {
    // Starts as an error so that null arguments or a bad month, which skip the block, are logged
    // below. buffer must have QV_TIME_DATE_STRING_SIZE bytes.
    int error = EINVAL;
    struct tm fields;
    char localeFormat[QV_TIME_DATE_STRING_SIZE];
    if (time != nullptr && buffer != nullptr && fill_locale_fields(time, &fields)) {
        error = 0;
        if (format == nullptr) {
            error = qv_time_platform_locale_format(QV_TIME_FORMAT_SHORT_DATE, localeFormat, sizeof(localeFormat));
            format = localeFormat;
        }
        if (error == 0) error = qv_time_platform_format(format, &fields, buffer, QV_TIME_DATE_STRING_SIZE, nullptr);
    }
    if (error != 0) {
        QV_ERROR_AT("qv_time_get_date_string(): error=%d", error);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

QV_Status qv_time_get_time_string(const QV_Time *time, const char *format, char *buffer, int size) {
    int error = EINVAL;
    struct tm fields;
    char localeFormat[QV_TIME_DATE_STRING_SIZE];
    if (time != nullptr && buffer != nullptr && size > 0 && fill_locale_fields(time, &fields)) {
        error = 0;
        if (format == nullptr) {
            error = qv_time_platform_locale_format(QV_TIME_FORMAT_TIME, localeFormat, sizeof(localeFormat));
            format = localeFormat;
        }
        if (error == 0)
            error = qv_time_platform_format(format, &fields, buffer, static_cast<size_t>(size), nullptr);
    }
    if (error != 0) {
        QV_ERROR_AT("qv_time_get_time_string(): error=%d", error);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

void qv_sleep(int milliseconds) {
    qv_thread_platform_sleep_ms(milliseconds);
}
