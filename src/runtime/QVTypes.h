/*
 * Supplies the plain int types and named constants that functions of the library exchange. Status
 * values, log levels and languages each pair an int typedef with an unscoped enum, so the names
 * convert to int without a cast. The compiler therefore does not check that such an int holds a
 * listed value.
 */
#pragma once
// Base types of the core library: booleans, status values, log levels.

#include <cstddef>
#include <cstdint>

typedef int QV_Bool;
#define QV_TRUE 1
#define QV_FALSE 0

// Status returned by nearly every core function (0 to 43; 11 to 17 are reserved).
typedef int QV_Status;
enum QV_StatusValue : int {
    QV_OK = 0,
    QV_BAD_PARAMETER = 1,
    QV_OUT_OF_MEMORY = 2,
    QV_IO_ERROR = 3,
    QV_EXTERNAL_ERROR = 4,
    QV_FUNCTION_UNAVAILABLE = 5,
    QV_MATH_ERROR = 6,
    QV_SYSTEM_ERROR = 7,
    QV_MUTEX_ALREADY_LOCKED = 8,
    QV_TIMEOUT = 9,
    QV_BAD_EVENT_TYPE = 10,
    QV_LOST_VIDEO = 18,
    QV_END_OF_FILE = 19,
    QV_OUTPUT_BUFFER_FULL = 20,
    QV_NOT_AUTHORIZED_TO_CHANGE = 21,
    QV_BAD_PASSWORD = 22,
    QV_USERNAME_IN_USE = 23,
    QV_NOT_FOUND = 24,
    QV_NOT_AUTHORIZED_FUNCTION = 25,
    QV_DB_CONNECT_INIT_FAILED = 26,
    QV_DB_ACCESS_ERROR = 27,
    QV_DB_SERVER_ERROR = 28,
    QV_DB_CLIENT_ERROR = 29,
    QV_DB_OTHER_ERROR = 30,
    QV_OLD_CONFIG_VERSION = 31,
    QV_BAD_STATUS_VALUE = 32,
    QV_NO_CHANNELS_READY = 33,
    QV_DUPLICATE_ENTRY = 34,
    QV_TOO_MANY_ENTRIES = 35,
    QV_FIREWALL_SETTING = 36,
    QV_HIGH_RESOLUTION_CAMERA = 37,
    QV_IP_ADAPTER_MISSING = 38,
    QV_KV8TLN_ADAPTER_MISSING = 39,
    QV_DUPLICATE_HOSTNAME = 40,
    QV_ITEM_IN_USE = 41,
    QV_CLIENT_TOO_OLD = 42,
    QV_OVERLAPPING_ENTRY = 43,
    // One more than the highest status, not the count of names: the gap from 11 to 17 is included.
    QV_NUM_STATUS_VALUES = 44
};

// Log level.
typedef int qv_log_type;
// The numbers do not rank severity: DEBUG is 4 and ERROR is 2, so a threshold comparison would not
// sort them.
enum qv_log_level : int {
    QV_LOG_INFO = 0,
    QV_LOG_WARNING = 1,
    QV_LOG_ERROR = 2,
    QV_LOG_GERROR = 3,
    QV_LOG_DEBUG = 4,
    QV_LOG_FATAL = 5,
    QV_LOG_GWARN = 6,
    QV_LOG_DUMP = 7
};

// Catalogue language.
typedef int QV_LangId;
enum QV_LangIdValue : int {
    QV_LANG_EN_US = 0,
    QV_LANG_FR_FR = 1,
    QV_LANG_DE_DE = 2,
    QV_LANG_NL_NL = 3,
    QV_LANG_ES_ES = 4,
    QV_LANG_IT_IT = 5,
    QV_LANG_JA_JP = 6,
    QV_NUM_LANGUAGES = 7
};

// Index of a user message (0 to 1579) and of a common string (0 to 125).
typedef int QV_GuiMessage;
typedef int QV_CommonMessage;
#define QV_NUM_GUI_MESSAGES 1580
#define QV_NUM_COMMON_MESSAGES 126

#if defined(__GNUC__)
// Both positions count from 1: a function taking (level, format, ...) uses (2, 3).
#define QV_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
// Elsewhere it expands to nothing, so declarations compile without the argument check.
#define QV_PRINTF_FORMAT(fmt, args)
#endif
