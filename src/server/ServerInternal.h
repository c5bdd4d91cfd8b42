#pragma once
// Helpers shared inside the server layer.

#include <string>

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"
#include "server/QVHttpdClient.h"

struct _qv_HttpdClient;

// The Authorization and Accept-Language lines of one connection, built under the client's lock. basicCache
// keeps the Basic line for the request thread's reconnects. 0, or the status of the line that cannot be built.
QV_Status qv_httpd_auth_request_lines(_qv_HttpdClient *client, std::string *basicCache, std::string *authLine,
                                      std::string *languageLine);

// A plain GET whose argument is handed to releaseArgument once when the request is freed, whether or not its
// callback ran (a deleted connection runs no callbacks); never when queueing fails: the caller keeps it then.
QV_Status qv_httpd_client_get_released(_qv_HttpdClient *client, const char *page, QV_HttpdClient_Callback callback,
                                       void *callbackArgument, void (*releaseArgument)(void *argument),
                                       int readTimeout);

struct _xmlDoc;

// Logs the prefix (may be null) and "XML message:\n%s" with at most the first QV_XML_MESSAGE_LOG_LIMIT bytes of a
// body (up to its first NUL).
#define QV_XML_MESSAGE_LOG_LIMIT 1024
void qv_server_log_xml_message(qv_log_type level, const char *prefix, const char *body, int length);

// First place of the bytes of needle in [begin, end), or null.
const char *qv_server_find_bytes(const char *begin, const char *end, const char *needle);

// Copies text into a buffer of size bytes, cut at a UTF-8 character boundary when it does not fit.
void qv_server_copy_utf8_cut(char *buffer, int size, const char *text);

// "%d.%d" as major times 256 plus minor; false (value untouched) for other texts, a minor outside 0..255 or a
// major that does not fit.
bool qv_server_read_version(const char *text, int *version);

// A QV_String finished when it goes.
class QV_StringHolder {
public:
    QV_StringHolder() { qv_string_init_null(&value); }
    ~QV_StringHolder() { qv_string_finish(&value); }
    QV_StringHolder(const QV_StringHolder &) = delete;
    QV_StringHolder &operator=(const QV_StringHolder &) = delete;
    QV_String *get() { return &value; }
    const char *text() const { return qv_string_get_charptr_or_empty(&value); }
    bool empty() const { return text()[0] == '\0'; }

    QV_String value;
};

