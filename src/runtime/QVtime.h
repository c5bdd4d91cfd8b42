#pragma once
// Points in time: 100 ns ticks since 1601-01-01 UTC with their calendar fields.

#include <cstdint>
#include <ctime>

#include "runtime/QVTypes.h"

struct QV_Time {
    int64_t ticks;
    uint16_t year;  // 0 marks an unset time
    uint8_t month;
    uint8_t day;
    uint8_t weekday;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint16_t millisecond;
};

// Time-zone description at an instant.
struct CQV_TimeZoneInfo {
    char longName[50];   // UTF-8, the platform's zone name
    char shortName[50];  // UTF-8 abbreviation
    int daylight;        // daylight saving time in effect
    int bias;            // seconds west of UTC (UTC = local + bias)
};

struct CQVDate {
    int year;
    int month;
    int day;
};

// Ticks from 1601-01-01 to 1970-01-01, and the same span in seconds.
inline constexpr int64_t QV_TIME_TICKS_TO_1970 = 116444736000000000LL;
inline constexpr int64_t QV_TIME_SECS_TO_1970 = 11644473600LL;
inline constexpr int64_t QV_TIME_TICKS_PER_MS = 10000;
inline constexpr int64_t QV_TIME_TICKS_PER_SEC = 10000000;
inline constexpr int64_t qv_time_ticks_per_day = 864000000000LL;
// Fields convert for the years 1991 to 9999 (Gregorian leap rule).
inline constexpr int QV_TIME_MIN_YEAR = 1991;
inline constexpr int QV_TIME_MAX_YEAR = 9999;
// Unix seconds of 9999-12-31 23:59:59, the last representable second.
inline constexpr int64_t QV_TIME_MAX_UNIX_SECS = 253402300799LL;

// Buffer sizes of the fixed-size text forms.
#define QV_TIME_MDY_BUFFER_SIZE 128
#define QV_TIME_DATE_STRING_SIZE 80
#define QV_INT64_STRING_SIZE 40
#define QV_TIME_LANGUAGE_SIZE 256

// Creating.
QV_Status qv_time_init(QV_Time *time);
QV_Status qv_time_init_full(QV_Time *time, int year, int month, int day, int hour, int minute, int second,
                            int millisecond);
QV_Status qv_time_init_now_utc(QV_Time *time);
QV_Status qv_time_init_now_local(QV_Time *time);
QV_Status qv_time_from_int64(QV_Time *time, int64_t ticks);
QV_Status set_qv_time_from_int64(QV_Time *time, int64_t ticks);
QV_Status qv_time_from_unix_seconds(int64_t seconds, QV_Time *time);
QV_Status qv_time_from_day_number(int64_t days, QV_Time *time);
QV_Status qv_time_init_date(QV_Time *time, int year, int month, int day);
QV_Status qv_date_init(CQVDate *date, int year, int month, int day);

// Reading and converting.
int64_t qv_time_to_unix_seconds(const QV_Time *time);  // -1 when not convertible
int qv_time_get_day_number(const QV_Time *time);
QV_Status qv_time_to_tm(const QV_Time *time, struct tm *fields);
QV_Bool qv_time_fields_are_valid(const QV_Time *time);
QV_Bool qv_time_is_valid(const QV_Time *time);

// Arithmetic.
QV_Status qv_time_add_ms(QV_Time *result, const QV_Time *time, int32_t milliseconds);
QV_Status qv_time_add_ms64(QV_Time *result, const QV_Time *time, int64_t milliseconds);
QV_Status qv_time_add_ms_in_place(QV_Time *time, int32_t milliseconds);
QV_Status qv_time_add_ms64_in_place(QV_Time *time, int64_t milliseconds);
QV_Status qv_time_add_secs(QV_Time *result, const QV_Time *time, int64_t seconds);
QV_Status qv_time_subtract_secs(QV_Time *result, const QV_Time *time, int64_t seconds);
int64_t qv_time_diff_ms(const QV_Time *a, const QV_Time *b);  // a - b
int64_t qv_ticks_diff_ms(int64_t a, int64_t b);               // b - a

// Comparing by ticks.
QV_Bool qv_time_is_earlier(const QV_Time *a, const QV_Time *b);
QV_Bool qv_time_is_earlier_or_equal(const QV_Time *a, const QV_Time *b);
QV_Bool qv_time_is_equal(const QV_Time *a, const QV_Time *b);
QV_Bool qv_time_is_later(const QV_Time *a, const QV_Time *b);
QV_Bool qv_time_is_later_or_equal(const QV_Time *a, const QV_Time *b);

// Text forms.
QV_Status qv_time_format_iso8601(const QV_Time *time, int *length, char *buffer, int bufferSize);
QV_Status qv_time_parse_iso8601(QV_Time *time, const char *text);
QV_Status qv_time_format_mdy(int *length, const QV_Time *time, char *buffer);  // 128-byte buffer
QV_Status qv_getLocalTimeStr(const QV_Time *time, const CQV_TimeZoneInfo *zoneInfo, char *buffer, int bufferSize,
                             int *length, int withZone, int withMilliseconds, int withDate);
char *qv_int64_to_string(char *buffer, int64_t value);  // 40-byte buffer
int64_t qv_atoi64(const char *text);

// Time zone and locale.
int qv_time_get_zone_bias(const QV_Time *time);
QV_Status qv_get_time_zone_info(const QV_Time *time, CQV_TimeZoneInfo *info);
QV_Status qv_set_time_zone_abbreviation(CQV_TimeZoneInfo *info);
const CQV_TimeZoneInfo *qv_time_zone_info_gmt(void);
QV_Bool qv_time_zone_info_equal(const CQV_TimeZoneInfo *a, const CQV_TimeZoneInfo *b);
int qv_time_read_system_language(void);
const char *qv_time_get_system_language(void);
QV_Status qv_time_get_time_format(char *buffer, int size);
QV_Status qv_time_get_date_format(void);
QV_Status qv_time_get_date_string(const QV_Time *time, const char *format, char *buffer);  // 80-byte buffer
QV_Status qv_time_get_time_string(const QV_Time *time, const char *format, char *buffer, int size);
void qv_sleep(int milliseconds);
