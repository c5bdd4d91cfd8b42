#pragma once
// What the HTTP client writes and how it reads replies: result codes with their catalogue texts, request
// heads, reply-head checks, keep-alives, percent-encoding and the server's commandStatus element.

#include <cstddef>

#include "runtime/ErrorHandler.h"
#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Result codes of a response.
typedef int QV_HttpdClient_Error;
enum QV_HttpdClientErrorValue : int {
    QV_HTTPD_OK = 0,                        // body delivered
    QV_HTTPD_CONNECT_FAILED = 1,            // also: negotiation failed or timed out
    QV_HTTPD_OUT_OF_INITIAL_MEMORY = 2,
    QV_HTTPD_WRITE_HEADERS_FAILED = 3,
    QV_HTTPD_WRITE_POST_DATA_FAILED = 4,
    QV_HTTPD_READ_CONTENT_FAILED = 5,
    QV_HTTPD_NO_RESPONSE = 6,               // no complete reply before the first response was due
    QV_HTTPD_ABORTED = 7,                   // ended here before an answer
    QV_HTTPD_BAD_VERSION = 8,
    QV_HTTPD_BAD_STATUS_EOL = 9,
    QV_HTTPD_NO_CONTENT_LENGTH = 10,
    QV_HTTPD_BAD_CONTENT_LENGTH = 11,
    QV_HTTPD_CONTENT_LENGTH_MISSING = 12,
    QV_HTTPD_CONTENT_TOO_LONG = 13,
    QV_HTTPD_OUT_OF_BUFFER_MEMORY = 14,
    QV_HTTPD_BAD_CONTENT_LENGTH_EOL = 15,
    QV_HTTPD_ZERO_CONTENT_LENGTH = 16,
    QV_HTTPD_NO_CONTENT_TYPE = 17,
    QV_HTTPD_BAD_CONTENT_TYPE_EOL = 18,
    QV_HTTPD_CONTENT_TYPE_TOO_LONG = 19,
    QV_HTTPD_BAD_HEADER_END = 20,
    QV_HTTPD_READING_CONTENT = 21,
    QV_HTTPD_NOT_OK = 22,                   // a status other than 200
    QV_HTTPD_THREAD_EXITING = 23,           // notices 23 to 26
    QV_HTTPD_THREAD_STARTING = 24,
    QV_HTTPD_CONNECTION_LOST = 25,
    QV_HTTPD_CONNECTED = 26,
    QV_HTTPD_STREAM_TIMEOUT = 27            // after a complete reply on the connection
};

// Fixed sizes of the wire format.
#define QV_HTTPD_HEAD_SIZE 1024              // request head, at most 1023 characters
#define QV_HTTPD_CONTENT_TYPE_SIZE 100       // Content-Type value, at most 99 characters
#define QV_HTTPD_STATUS_TEXT_SIZE 32001      // status and error texts, at most 32000 characters
#define QV_HTTPD_BUFFER_STEP 65536           // reply buffer: first size and growth step
#define QV_HTTPD_BUFFER_LIMIT 4194304        // reply buffer ceiling; bodies up to 4194303 bytes
#define QV_HTTPD_KEEP_ALIVE_BODY_LIMIT 50    // a "<keep_alive" body is shorter than this

// 0 for 0 and the notices 23 to 26, 1 for every other value.
int qv_httpd_client_is_error(int code);
// 1 for 1 to 7 and 27.
int qv_httpd_client_is_connection_error(int code);
// Catalogue code of a result code ("KTRCE0019" for unknown values); never null.
const char *qv_httpd_client_error_code(int code);
// Catalogue text of a result code in the language, unexpanded.
const char *qv_httpd_client_error_string_ext(int code, QV_LangId language, int utf8);
// The text of a result code with its placeholders filled, in UTF-8. The lost-connection notice of a request
// that will not reconnect takes catalogue code "KTRCE001b" (pass it as code, or null for the table's).
QV_Status qv_httpd_client_error_text(int code, const char *catalogueCode, QV_LangId language, char *buffer,
                                     size_t size, int argCount, const QV_MsgArg *args);

// Percent-encodes a query value; 1 with "qv_url_encode: destLen too small" when it does not fit.
QV_Status qv_url_encode(const char *text, char *output, unsigned size);
// First place of key (keyLength characters, compared without case) in text, or null.
const char *qv_httpd_client_find_nocase(const char *text, const char *key, int keyLength);

// The request head of a GET (postDataLength 0) or a POST. authLine and languageLine end in CR LF or are
// empty (null counts as empty); boundary may be null or empty. 0, 20 when the head would pass size - 1
// characters, 1 when a text carries a CR or LF that would start another header (also inside those lines).
QV_Status qv_httpd_format_request_head(char *buffer, int size, int *length, const char *page, const char *hostName,
                                       const char *authLine, const char *languageLine, int postDataLength,
                                       const char *contentType, const char *boundary);

// Kind of a reply head.
enum QV_HttpReplyKind : int {
    QV_HTTP_REPLY_OK = 0,
    QV_HTTP_REPLY_NOT_OK = 1,
    QV_HTTP_REPLY_KEEP_ALIVE = 2,
    QV_HTTP_REPLY_FAILED = 3
};

// Verdict of a reply head (about 32 KiB: keep it off small stacks).
struct QV_HttpReplyHead {
    int kind;            // QV_HttpReplyKind
    int code;            // 8 to 19 when failed, else 0
    int httpStatus;      // the number of the status line, 0 when none
    int contentLength;   // body bytes (OK and non-OK replies)
    int bufferSize;      // size the reply buffer must have for the body (the given size when it fits)
    int errNum;          // the head length, for codes 8 and 9
    char contentType[QV_HTTPD_CONTENT_TYPE_SIZE];
    char statusText[QV_HTTPD_STATUS_TEXT_SIZE];  // non-OK replies: the status line after the version
};

// Checks a head (the text up to and including its empty line). rawBodyMode skips the Content-Type and
// Content-Length checks and, for plain requests, takes "204 No Content" as an empty OK reply.
QV_Status qv_httpd_check_reply_head(const char *head, int headLength, int bufferSize, int rawBodyMode,
                                    int plainRequest, QV_HttpReplyHead *verdict);
// 1 for a body shorter than 50 bytes holding "<keep_alive".
int qv_httpd_is_keep_alive_body(const char *body, int length);

// The server's commandStatus element: its message, alternative message and integer attribute "code".
// 0 when the body parses and holds the element (texts that are absent stay empty, *hasCode tells whether
// the code could be read); 24 when not. Any output may be null.
QV_Status qv_httpd_read_command_status(const char *body, int length, QV_String *message, QV_String *messageAlt,
                                       int *code, int *hasCode);
