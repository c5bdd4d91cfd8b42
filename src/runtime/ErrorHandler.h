#pragma once
// Status values, logging, XML escaping, the user message builder and dumps.

#include <cstdarg>
#include <cstdio>

#include "runtime/QVTypes.h"

struct QV_Time;

typedef int (*QV_ErrorLoggerLineCallback)(void *userData, const QV_Time *time, const char *line);
// Returns non-zero when it keeps the XML buffer (it then frees it with free()).
typedef int (*QV_ErrorLoggerMsgSink)(void *userData, char *xml);
typedef void (*QV_ErrorLoggerFatalCallback)(void);

// Sink registered with the logging module; its owner keeps it alive while registered.
struct QV_ErrorLogger {
    void *userData;
    QV_ErrorLoggerLineCallback lineCallback;
    QV_ErrorLoggerMsgSink errorSink;
    QV_ErrorLoggerMsgSink warningSink;
    int reserved;
    QV_ErrorLoggerFatalCallback fatalCallback;
};

// Size of the stack buffer a log line is built in.
#define QV_LOG_LINE_SIZE 131072

// Argument types of the message builders.
enum QV_MsgArgType : int {
    QV_ARG_INT = 0,
    QV_ARG_CODE = 1,
    QV_ARG_DOUBLE = 2,
    QV_ARG_STRING = 3,
    QV_ARG_BYTES = 4,
    QV_ARG_END = -1
};

// One named argument of a catalogue message.
struct QV_MsgArg {
    int type;          // QV_MsgArgType
    const char *name;  // placeholder name
    union {
        int intValue;
        const char *textValue;  // code (type 1), text (3) or bytes (4)
        double doubleValue;
    } value;
    int length;  // byte count of type 4
};

// Named arguments of catalogue texts, for the builders' argument lists. A null text is the empty text.
inline QV_MsgArg qv_arg_text(const char *name, const char *value) {
    QV_MsgArg arg{};
    arg.type = QV_ARG_STRING;
    arg.name = name;
    arg.value.textValue = value != nullptr ? value : "";
    return arg;
}
inline QV_MsgArg qv_arg_int(const char *name, int value) {
    QV_MsgArg arg{};
    arg.type = QV_ARG_INT;
    arg.name = name;
    arg.value.intValue = value;
    return arg;
}
// The catalogue text of another code, filled in.
inline QV_MsgArg qv_arg_code(const char *name, const char *code) {
    QV_MsgArg arg{};
    arg.type = QV_ARG_CODE;
    arg.name = name;
    arg.value.textValue = code;
    return arg;
}

// Logging.
void qv_log(qv_log_type level, const char *format, ...) QV_PRINTF_FORMAT(2, 3);
void qv_log_at(qv_log_type level, const char *file, int line, const char *format, ...) QV_PRINTF_FORMAT(4, 5);
void qv_vlog_at(qv_log_type level, const char *file, int line, const char *format, va_list args);
void qv_log_stack_trace(const char *file, int line);
void qv_error_print(const char *text);
void qv_error_print_location(const char *file, int line, const char *text);
void qv_error_print_stacktrace(const char *file, int line);
void qv_log_set_stream(qv_log_type level, FILE *stream);
// Registers the logger (null unregisters). Once it returns 0, no thread uses the logger it
// replaced, which its owner may then free; 1 when some thread still did after the drain time
// limit (see RuntimeInternal.h): that logger must then be kept.
int qv_register_error_logger(QV_ErrorLogger *logger);
QV_ErrorLogger *qv_get_error_logger(void);
// Writes a finished line at a level (the one sink of every logging function); time may be null.
void qv_log_write_line(qv_log_type level, const QV_Time *time, char *line);
// Holding back the calling thread's lines until it knows whether they should be written (a reader
// that checks its input's seal beside the reading). While a hold is on, the lines this thread logs
// are kept, in order and with their times; qv_log_hold_end writes them as they were logged (write
// set) or drops them. Other threads log as usual; a FATAL line is written at once, after the lines
// held before it. A hold that would keep more than QV_LOG_HOLD_BYTES asks decide (on this thread,
// once; null means write): the lines held are then written or dropped, and so is every later line
// until the end. Holds do not nest: a second begin is ignored.
#define QV_LOG_HOLD_BYTES (1024 * 1024)
typedef QV_Bool (*QV_LogHoldDecider)(void *context);
void qv_log_hold_begin(QV_LogHoldDecider decide, void *context);
void qv_log_hold_end(QV_Bool write);
// Writes the log banner without changing the registered logger (the log file calls it).
void qv_log_banner(void);

// Status values.
const char *qv_status_gcode(QV_Status status);
QV_Bool qv_status_is_internal(QV_Status status);
const char *qv_status_string_ext(QV_Status status, QV_LangId language, int utf8);
const char *qv_status_string(QV_Status status, int utf8);
// Catalogue index of a status (after the same clamping as the lookups).
QV_GuiMessage qv_status_gui_message(QV_Status status);

// Escaping, message documents and dumps.
int qv_xml_escape(size_t outSize, char *out, const char *text, int textLength);
void qv_build_error_msg_streaming(qv_log_type level, const char *code, ...);
void qv_log_hex_dump(const void *data, int count);
void qv_log_file_contents(const char *fileName, qv_log_type level);
int qv_prep_oct_escape(const char *source, char *dest, int destSize, int sourceLength);

// Thin C runtime wrappers; formatting never depends on the process locale.
int qv_snprintf(char *buffer, size_t size, const char *format, ...) QV_PRINTF_FORMAT(3, 4);
int qv_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int qv_sprintf(char *buffer, size_t size, const char *format, ...) QV_PRINTF_FORMAT(3, 4);
FILE *qv_fopen(const char *path, const char *mode);
int qv_open_exclusive(const char *path, int openFlags, int permissionMode);
long qv_get_timezone_seconds(void);

// Located forms used throughout the core.
#define QV_LOG_AT(level, ...) qv_log_at((level), __FILE__, __LINE__, __VA_ARGS__)
#define QV_ERROR_AT(...) qv_log_at(QV_LOG_ERROR, __FILE__, __LINE__, __VA_ARGS__)
#define QV_STACK_TRACE() qv_log_stack_trace(__FILE__, __LINE__)
#define QV_NULL_PARAMETER(fn) qv_error_print_location(__FILE__, __LINE__, fn ": NULL parameter")
