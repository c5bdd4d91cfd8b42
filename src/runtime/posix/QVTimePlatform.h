#pragma once
// Platform part of the time module: the local zone and the user's time locale.

#include <cstddef>
#include <cstdint>
#include <ctime>

// The local zone at an instant.
struct QV_TimePlatformZone {
    int64_t utcOffset;  // seconds east of UTC
    int daylight;       // daylight saving time in effect
    char name[64];      // zone abbreviation, such as "CEST"
};

// Each returns 0 or an errno value.
int qv_time_platform_zone(int64_t unixSeconds, QV_TimePlatformZone *zone);
int qv_time_platform_local_fields(int64_t unixSeconds, struct tm *fields);

enum QV_TimePlatformFormat : int { QV_TIME_FORMAT_TIME = 0, QV_TIME_FORMAT_SHORT_DATE = 1 };
// Copies the user locale's pattern (strftime form) of a kind.
int qv_time_platform_locale_format(int kind, char *buffer, size_t size);
// Renders fields with a strftime pattern in the user's time locale; stores the length.
int qv_time_platform_format(const char *format, const struct tm *fields, char *buffer, size_t size, size_t *length);
