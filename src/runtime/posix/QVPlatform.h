#pragma once
// The platform layer: the only place of the core that calls the operating system.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Threads and time.
long qv_thread_platform_id(void);  // kernel thread id (gettid)
void qv_thread_platform_sleep_ms(int64_t milliseconds);
int64_t qv_time_platform_realtime_ns(void);   // CLOCK_REALTIME, ns since 1970
int64_t qv_time_platform_monotonic_ms(void);  // CLOCK_MONOTONIC, ms
long qv_time_platform_timezone_seconds(void);  // seconds west of UTC, now

// Formatting and parsing in the "C" locale, whatever the process locale is.
int qv_string_platform_vformat(char *buffer, size_t size, const char *format, va_list args);
double qv_string_platform_strtod(const char *text, char **end);

// Files.
FILE *qv_dir_platform_fopen(const char *path, const char *mode);
int qv_dir_platform_open_exclusive(const char *path, int openFlags, int permissionMode);

// Working directory into buffer; false when it cannot be read.
bool qv_dir_platform_getcwd(char *buffer, size_t size);
