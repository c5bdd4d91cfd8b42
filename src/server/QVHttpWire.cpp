// Result codes, request heads and reply-head checks of the HTTP client.
#include "server/QVHttpWire.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "config/XmlTools.h"
#include "runtime/QVAscii.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Catalogue codes of the result codes 0 to 27 (0 has none).
const char *const kCatalogueCodes[] = {nullptr,     "KTRCE0000", "KTRCE0001", "KTRCE0002", "KTRCE0003", "KTRCE0004",
                                       "KTRCE0005", "KTRCE0006", "KTRCE0007", "KTRCE0008", "KTRCE0009", "KTRCE000a",
                                       "KTRCE000b", "KTRCE000c", "KTRCE000d", "KTRCE000e", "KTRCE000f", "KTRCE0010",
                                       "KTRCE0011", "KTRCE0012", "KTRCE0013", "KTRCE0014", "KTRCE0015", "KTRCE0016",
                                       "KTRCE001a", "KTRCE0017", "KTRCE0018", "KTRCE001c"};
// The table is indexed by the result code itself, giving 28 entries and valid codes 1 to 27.
// Catalogue codes do not run in step: 24 maps to KTRCE001a and 25 to KTRCE0017, so a new code
// needs its entry at exactly its own index.
constexpr int kCodeCount = static_cast<int>(sizeof kCatalogueCodes / sizeof kCatalogueCodes[0]);
constexpr const char kInvalidCode[] = "KTRCE0019";

// Null counts as having no break, so optional texts can be tested without a check first. A CR or
// LF inside a text would start a new line of the request head.
bool has_line_break(const char *text) {
    return text != nullptr && strpbrk(text, "\r\n") != nullptr;
}

// An optional head line: empty, or one header ending in its CR LF with no other line break.
bool is_one_line(const char *line) {
    if (line == nullptr || line[0] == '\0') return true;
    const size_t length = strlen(line);
    // The first break must be the closing CR. "A: b\r\n" has 6 characters and its first break at 4
    // = 6 - 2, so it passes; "A\r\nB\r\n" has it at 1 and is refused.
    return length >= 2 && line[length - 2] == '\r' && line[length - 1] == '\n' &&
           strcspn(line, "\r\n") == length - 2;
}

const char *or_empty(const char *text) {
    return text != nullptr ? text : "";
}

// Changes only kind and code; whatever was already read, such as httpStatus and statusText, stays
// in the verdict.
void fail(QV_HttpReplyHead *verdict, int code) {
    verdict->kind = QV_HTTP_REPLY_FAILED;
    verdict->code = code;
}

// The value of each header field of that name (case ignored) in the head from the first field on.
std::vector<std::string_view> field_values(std::string_view head, size_t fieldsAt, std::string_view name) {
    // The views point into the caller's head text and must not outlive it.
    std::vector<std::string_view> values;
    size_t at = fieldsAt;
    while (at < head.size()) {
        size_t end = head.find('\n', at);
        // A last line without LF runs to the end of the head; the step past it then ends the loop.
        if (end == std::string_view::npos) end = head.size();
        std::string_view line = head.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The colon must follow the name directly, so "Content-Length-Extra: 5" does not count as
        // Content-Length. The size test comes first because it makes the index valid.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            qv_ascii_ncasecmp(line.data(), name.data(), name.size()) == 0) {
            std::string_view value = line.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            values.push_back(value);
        }
        at = end + 1;
    }
    return values;
}

// Why a head is ambiguous, or null: a bare CR or an empty line before its end (a second head
// may follow it), a chunked transfer coding beside a Content-Length, or two different lengths.
const char *ambiguous_head(std::string_view head, size_t fieldsAt) {
    // Marks where the search for inner empty lines stops. For a head ending in "\r\n\r\n" the last
    // three characters match "\n\r\n", so end falls just before the final CR LF and the LF ahead
    // of it is not reported.
    size_t end = head.size();
    // The empty line that ends the head is its own.
    if (end >= 2 && head.substr(end - 2) == "\n\n") end -= 1;
    else if (end >= 3 && head.substr(end - 3) == "\n\r\n") end -= 2;
    for (size_t i = 0; i < end; ++i) {
        // Looks at the whole head rather than only up to end, so a CR as the very last character
        // counts as bare.
        if (head[i] == '\r' && (i + 1 >= head.size() || head[i + 1] != '\n')) return "a bare CR in the head";
        if (head[i] == '\n' && i + 1 < end && (head[i + 1] == '\n' || (head[i + 1] == '\r' && i + 2 < head.size() &&
                                                                         head[i + 2] == '\n')))
            return "an empty line inside the head";
    }
    const std::vector<std::string_view> lengths = field_values(head, fieldsAt, "Content-Length");
    for (std::string_view coding : field_values(head, fieldsAt, "Transfer-Encoding")) {
        // Lower-cased and searched as a substring, so a list such as "gzip, Chunked" is recognised
        // as well.
        std::string lower(coding);
        for (char &c : lower) c = static_cast<char>(qv_ascii_tolower(static_cast<unsigned char>(c)));
        if (lower.find("chunked") != std::string::npos && !lengths.empty())
            return "Transfer-Encoding chunked together with a Content-Length";
    }
    // Values are compared as text: the same length sent twice passes, but "5" and "05" count as
    // different.
    for (std::string_view length : lengths)
        if (length != lengths.front()) return "two different Content-Length values";
    return nullptr;
}

// Reads "%d" at text: optional blanks and sign, then digits; 0 when there are none.
int read_status_number(const char *text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    // Stopping after nine digits keeps the value at or below 999999999, which fits an int. "404
    // Not Found" gives 404, because reading ends at the blank.
    for (int digits = 0; *text >= '0' && *text <= '9' && digits < 9; ++digits) value = value * 10 + (*text++ - '0');
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

int qv_httpd_client_is_error(int code) {
    // The range test depends on the numeric order of the QV_HTTPD_* constants, so renumbering them
    // changes which codes count as errors. The same holds for the connection test below.
    return code == QV_HTTPD_OK || (code >= QV_HTTPD_THREAD_EXITING && code <= QV_HTTPD_CONNECTED) ? 0 : 1;
}

int qv_httpd_client_is_connection_error(int code) {
    return (code >= QV_HTTPD_CONNECT_FAILED && code <= QV_HTTPD_ABORTED) || code == QV_HTTPD_STREAM_TIMEOUT ? 1 : 0;
}

const char *qv_httpd_client_error_code(int code) {
    // Code 0 is turned away with the out-of-range ones because its table entry is null; the result
    // is therefore never null.
    if (code <= 0 || code >= kCodeCount) return kInvalidCode;
    return kCatalogueCodes[code];
}

const char *qv_httpd_client_error_string_ext(int code, QV_LangId language, int utf8) {
    // An invalid code is only logged here; the lookup still goes on and fetches the text for
    // kInvalidCode.
    if (code <= 0 || code >= kCodeCount) {
        qv_log(QV_LOG_ERROR, "qv_httpd_client_error_string_ext: Invalid QV_HttpdClient_Error value = %d", code);
    }
    return qv_get_gui_text_by_code(language, qv_httpd_client_error_code(code), utf8);
}

QV_Status qv_httpd_client_error_text(int code, const char *catalogueCode, QV_LangId language, char *buffer, size_t size,
                                     int argCount, const QV_MsgArg *args) {
    // A catalogue code given by the caller takes precedence; code is used only when there is none.
    if (catalogueCode == nullptr) catalogueCode = qv_httpd_client_error_code(code);
    return qv_build_string_with_args(buffer, size, 1, language, catalogueCode, argCount, args);
}

QV_Status qv_url_encode(const char *text, char *output, unsigned size) {
    if (text == nullptr || output == nullptr) {
        QV_NULL_PARAMETER("qv_url_encode");
        return QV_BAD_PARAMETER;
    }
    // Encoding never shortens the text, so a buffer that cannot hold the input and its terminator
    // is refused at once. Escapes may need more, which the loop checks for each character.
    if (size <= strlen(text)) {
        qv_log(QV_LOG_ERROR, "qv_url_encode: destLen too small");
        if (size > 0) output[0] = '\0';
        return QV_BAD_PARAMETER;
    }
    static const char kEscaped[] = "\"<>%\\^[]`+$,@:;/!#?=&";
    size_t written = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; ++p) {
        // Besides the listed characters this escapes blanks, control bytes and everything above
        // 'z', including each byte of a multi-byte UTF-8 character on its own.
        const bool escape = *p < '!' || *p > 'z' || strchr(kEscaped, *p) != nullptr;
        const size_t need = escape ? 3 : 1;
        // The >= keeps one byte for the terminator. "a b" becomes "a%20b", 5 characters, so a size
        // of 5 fails and 6 is enough.
        if (written + need >= size) {
            // On overflow the output ends after the last whole character, not in the middle of an
            // escape.
            output[written] = '\0';
            qv_log(QV_LOG_ERROR, "qv_url_encode: destLen too small");
            return QV_BAD_PARAMETER;
        }
        if (escape) {
            output[written++] = '%';
            output[written++] = qv_hex_digit(*p >> 4, false);
            output[written++] = qv_hex_digit(*p & 15u, false);
        } else {
            output[written++] = static_cast<char>(*p);
        }
    }
    output[written] = '\0';
    return QV_OK;
}

const char *qv_httpd_client_find_nocase(const char *text, const char *key, int keyLength) {
    if (text == nullptr || key == nullptr || keyLength <= 0) return nullptr;
    const int first = qv_ascii_tolower(static_cast<unsigned char>(key[0]));
    for (const char *p = text; *p != '\0'; ++p) {
        // Comparing the first character alone skips most positions without the longer comparison.
        if (qv_ascii_tolower(static_cast<unsigned char>(*p)) != first) continue;
        if (qv_ascii_ncasecmp(p, key, static_cast<size_t>(keyLength)) == 0) return p;
    }
    return nullptr;
}

QV_Status qv_httpd_format_request_head(char *buffer, int size, int *length, const char *page, const char *hostName,
                                       const char *authLine, const char *languageLine, int postDataLength,
                                       const char *contentType, const char *boundary) {
    if (buffer == nullptr || size < 1 || page == nullptr || hostName == nullptr) {
        QV_NULL_PARAMETER("qv_httpd_format_request_head");
        return QV_BAD_PARAMETER;
    }
    // Emptied before the texts are checked, so each later failure leaves an empty string instead
    // of an old head.
    buffer[0] = '\0';
    if (has_line_break(page) || has_line_break(hostName) || has_line_break(contentType) || has_line_break(boundary) ||
        !is_one_line(authLine) || !is_one_line(languageLine)) {
        qv_log(QV_LOG_ERROR, "Request head for %.200s refused: a line break in its texts", page);
        return QV_BAD_PARAMETER;
    }
    std::string head;
    try {
        head.reserve(256);
        // The length alone picks the method: zero or less gives a GET without Content-Type and
        // Content-Length.
        head += postDataLength > 0 ? "POST " : "GET ";
        head += page;
        head += " HTTP/1.1\r\nHost: ";
        head += hostName;
        head += "\r\n";
        head += or_empty(authLine);
        head += or_empty(languageLine);
        if (postDataLength > 0) {
            head += "Content-Type: ";
            head += or_empty(contentType);
            if (boundary != nullptr && boundary[0] != '\0') {
                head += "; boundary=\"";
                head += boundary;
                head += "\"";
            }
            head += "\r\nContent-Length: ";
            head += std::to_string(postDataLength);
            head += "\r\n";
        }
        // The empty line closes the head. The body is not added here, only its length is
        // announced.
        head += "\r\n";
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
    // The terminator needs a place too: a head of 100 characters requires a size of at least 101.
    // length is written only on success.
    if (head.size() >= static_cast<size_t>(size)) return QV_OUTPUT_BUFFER_FULL;
    memcpy(buffer, head.c_str(), head.size() + 1);
    if (length != nullptr) *length = static_cast<int>(head.size());
    return QV_OK;
}

// The return status speaks only of the arguments. A malformed reply still returns QV_OK and is
// reported through verdict->kind and verdict->code, so callers must check both.
QV_Status qv_httpd_check_reply_head(const char *head, int headLength, int bufferSize, int rawBodyMode, int plainRequest,
                                    QV_HttpReplyHead *verdict) {
    if (head == nullptr || verdict == nullptr || headLength < 0) {
        QV_NULL_PARAMETER("qv_httpd_check_reply_head");
        return QV_BAD_PARAMETER;
    }
    verdict->kind = QV_HTTP_REPLY_OK;
    verdict->code = 0;
    verdict->httpStatus = 0;
    verdict->contentLength = 0;
    // Starts as the caller's current size and is raised further down only when the announced body
    // does not fit.
    verdict->bufferSize = bufferSize;
    verdict->errNum = headLength;
    verdict->contentType[0] = '\0';
    verdict->statusText[0] = '\0';
    // The head text ends at headLength (or at an embedded NUL).
    std::string text(head, strnlen(head, static_cast<size_t>(headLength)));
    const char *h = text.c_str();

    // Status line.
    if (text.size() < 9 || (qv_ascii_ncasecmp(h, "HTTP/1.1 ", 9) != 0 && qv_ascii_ncasecmp(h, "HTTP/1.0 ", 9) != 0)) {
        fail(verdict, QV_HTTPD_BAD_VERSION);
        return QV_OK;
    }
    const char *rest = h + 9;
    verdict->httpStatus = read_status_number(rest);
    const char *lineEnd;
    // Only this exact reason text, in any case, counts as OK. A status line "200 Fine" gives
    // httpStatus 200 but is handled as a non-OK reply.
    bool ok = qv_ascii_ncasecmp(rest, "200 OK\r\n", 8) == 0;
    if (ok) {
        // Index 7 of "200 OK\r\n" is its LF, so lineEnd points at the LF in both branches. The
        // field searches below rely on it, since their keys begin with that character.
        lineEnd = rest + 7;
    } else {
        lineEnd = strchr(rest, '\n');
        if (lineEnd == nullptr || lineEnd == rest || lineEnd[-1] != '\r') {
            fail(verdict, QV_HTTPD_BAD_STATUS_EOL);
            return QV_OK;
        }
        size_t statusLength = static_cast<size_t>(lineEnd - 1 - rest);
        // An overlong status text is cut to fit, not refused.
        if (statusLength >= QV_HTTPD_STATUS_TEXT_SIZE) statusLength = QV_HTTPD_STATUS_TEXT_SIZE - 1;
        memcpy(verdict->statusText, rest, statusLength);
        verdict->statusText[statusLength] = '\0';
        // For a plain request in raw mode, 204 is a success: kind is still OK from the start, and
        // the text is cleared so that it does not look like an error.
        if (rawBodyMode && plainRequest && strcmp(verdict->statusText, "204 No Content") == 0) {
            verdict->statusText[0] = '\0';
            return QV_OK;
        }
    }
    verdict->kind = ok ? QV_HTTP_REPLY_OK : QV_HTTP_REPLY_NOT_OK;
    // Raw mode ends here, so contentType stays empty, contentLength stays 0 and the field checks
    // below do not run.
    if (rawBodyMode) return QV_OK;
    // A head that two readers could split or measure differently is refused whole.
    const char *smuggled = ambiguous_head(text, static_cast<size_t>(lineEnd - h) + 1);
    if (smuggled != nullptr) {
        qv_log(QV_LOG_WARNING, "HTTP reply head refused: %s", smuggled);
        // Replaces a NOT_OK verdict as well, so an ambiguous error reply is not reported by its
        // status line.
        fail(verdict, QV_HTTPD_BAD_HEADER_END);
        return QV_OK;
    }

    // A non-OK reply may leave out its type and length: it is reported by its status line.
    static const char kType[] = "\nContent-Type: ";
    // The leading LF in the key ties the match to the start of a line, so "X-Content-Type: " is
    // not taken for this field.
    const char *type = qv_httpd_client_find_nocase(lineEnd, kType, sizeof kType - 1);
    if (type == nullptr) {
        if (ok) {
            fail(verdict, QV_HTTPD_NO_CONTENT_TYPE);
            return QV_OK;
        }
    } else {
        const char *value = type + sizeof kType - 1;
        const char *end = strchr(value, '\n');
        if (end == nullptr) {
            fail(verdict, QV_HTTPD_BAD_CONTENT_TYPE_EOL);
            return QV_OK;
        }
        size_t valueLength = static_cast<size_t>(end - value);
        // The CR is optional here, so a line ending in a bare LF gives the same value.
        if (valueLength > 0 && value[valueLength - 1] == '\r') --valueLength;
        if (valueLength >= QV_HTTPD_CONTENT_TYPE_SIZE) {
            fail(verdict, QV_HTTPD_CONTENT_TYPE_TOO_LONG);
            return QV_OK;
        }
        memcpy(verdict->contentType, value, valueLength);
        verdict->contentType[valueLength] = '\0';
    }

    static const char kLength[] = "\nContent-Length: ";
    const char *length = qv_httpd_client_find_nocase(lineEnd, kLength, sizeof kLength - 1);
    if (length == nullptr) {
        if (ok) {
            fail(verdict, QV_HTTPD_NO_CONTENT_LENGTH);
            return QV_OK;
        }
        return QV_OK;  // non-OK without a body
    }
    const char *digits = length + sizeof kLength - 1;
    // A sign or a second blank is refused here, so the value cannot be negative.
    if (*digits < '0' || *digits > '9') {
        fail(verdict, QV_HTTPD_BAD_CONTENT_LENGTH);
        return QV_OK;
    }
    int count = 0;
    while (digits[count] >= '0' && digits[count] <= '9') ++count;
    // More than 7 digits is past the limit whatever they say.
    if (count > 7) {
        fail(verdict, QV_HTTPD_CONTENT_TOO_LONG);
        return QV_OK;
    }
    const char *after = digits + count;
    // The digits must run right up to the line end; "12 " and "12abc" are both refused.
    if (!(after[0] == '\n' || (after[0] == '\r' && after[1] == '\n'))) {
        fail(verdict, QV_HTTPD_BAD_CONTENT_LENGTH_EOL);
        return QV_OK;
    }
    // At most seven digits remain, so the sum cannot exceed 9999999 and does not overflow an int.
    int value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (digits[i] - '0');
    if (value > QV_HTTPD_BUFFER_LIMIT - 1) {
        fail(verdict, QV_HTTPD_CONTENT_TOO_LONG);
        return QV_OK;
    }
    if (value >= bufferSize) {
        // The size grows in whole steps until it is greater than the length, leaving at least one
        // byte beyond the body. With a step of 1000, a buffer of 500 and a length of 1500 it goes
        // 500, 1500, 2500. A bufferSize below zero counts as 0.
        int64_t size = bufferSize > 0 ? bufferSize : 0;
        while (size <= value) size += QV_HTTPD_BUFFER_STEP;
        // Rounding up to a whole step can pass the limit even when the length itself is below it;
        // such a reply is refused too.
        if (size > QV_HTTPD_BUFFER_LIMIT) {
            fail(verdict, QV_HTTPD_CONTENT_TOO_LONG);
            return QV_OK;
        }
        verdict->bufferSize = static_cast<int>(size);
    }
    verdict->contentLength = value;
    // An OK reply without a body is valid only as a keep-alive, recognised by its content type. A
    // non-OK reply with length 0 keeps its NOT_OK kind.
    if (value == 0 && ok) {
        if (strstr(verdict->contentType, "keep-alive") != nullptr) verdict->kind = QV_HTTP_REPLY_KEEP_ALIVE;
        else fail(verdict, QV_HTTPD_ZERO_CONTENT_LENGTH);
    }
    return QV_OK;
}

int qv_httpd_is_keep_alive_body(const char *body, int length) {
    static const char kMarker[] = "<keep_alive";
    const int markerLength = sizeof kMarker - 1;
    // Bodies at or above the limit are not searched at all, so a large document that contains the
    // marker is not taken for a keep-alive.
    if (body == nullptr || length >= QV_HTTPD_KEEP_ALIVE_BODY_LIMIT || length < markerLength) return 0;
    // The bound is the given length, so the body needs no terminator. The marker has 11
    // characters, and a body of 11 is tested at position 0 only.
    for (int i = 0; i + markerLength <= length; ++i) {
        if (memcmp(body + i, kMarker, static_cast<size_t>(markerLength)) == 0) return 1;
    }
    return 0;
}

QV_Status qv_httpd_read_command_status(const char *body, int length, QV_String *message, QV_String *messageAlt,
                                       int *code, int *hasCode) {
    // Reset before any return, so on QV_NOT_FOUND the caller reads 0 for both.
    if (hasCode != nullptr) *hasCode = 0;
    if (code != nullptr) *code = 0;
    if (body == nullptr || length <= 0) return QV_NOT_FOUND;
    // A body without a start tag of that name (any prefix) is not parsed: large documents and pictures.
    static const char kName[] = "commandstatus";
    const size_t nameLength = sizeof kName - 1;
    const char *end = body + length;
    // An XML document starts with '<' after blanks and an optional byte-order mark.
    const char *first = body;
    if (end - first >= 3 && memcmp(first, "\xEF\xBB\xBF", 3) == 0) first += 3;
    while (first < end && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')) ++first;
    if (first >= end || *first != '<') return QV_NOT_FOUND;
    auto name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.';
    };
    bool named = false;
    // Tries each '<' in turn until one is followed by the name, reading no further than end.
    for (const char *p = first; !named && p < end;) {
        const char *tag = static_cast<const char *>(memchr(p, '<', static_cast<size_t>(end - p)));
        if (tag == nullptr) break;
        const char *name = tag + 1;
        const char *colon = name;
        while (colon < end && colon - name < 64 && name_char(*colon)) ++colon;
        // Skips a namespace prefix: in "<ns:commandStatus" the name starts after the colon.
        // Without a colon it starts right after '<'.
        if (colon < end && *colon == ':') name = colon + 1;
        // Only the beginning of the name is compared, so "<commandStatusList>" passes as well.
        // This merely decides whether parsing is worthwhile; the node lookup afterwards gives the
        // answer.
        named = static_cast<size_t>(end - name) >= nameLength && qv_ascii_ncasecmp(name, kName, nameLength) == 0;
        p = tag + 1;
    }
    if (!named) return QV_NOT_FOUND;
    _xmlDoc *doc = qv_xml_parse_memory(body, length, QV_FALSE, QV_FALSE);
    if (doc == nullptr) return QV_NOT_FOUND;
    _xmlNode *status = qv_xml_find_node(qv_xml_doc_root(doc), "commandStatus");
    QV_Status result = QV_NOT_FOUND;
    if (status != nullptr) {
        result = QV_OK;
        // A child's text, else the element's own.
        auto text_of = [status](const char *child) {
            const char *text = qv_xml_get_text(qv_xml_find_child(status, child));
            return text != nullptr ? text : qv_xml_get_text(status);
        };
        if (message != nullptr) result = qv_string_copy_char(message, or_empty(text_of("message")));
        // The second copy runs only if the first succeeded, so an error from the first is not
        // overwritten.
        if (result == QV_OK && messageAlt != nullptr)
            result = qv_string_copy_char(messageAlt, or_empty(text_of("messageAlt")));
        int value = 0;
        // The attribute is optional: hasCode tells a missing code from a code of 0, and its
        // absence does not change the result.
        if (qv_xml_find_attr_int(status, "code", &value, nullptr) == QV_OK) {
            if (code != nullptr) *code = value;
            if (hasCode != nullptr) *hasCode = 1;
        }
    }
    // Freed only after the texts have been copied into the caller's strings, and on the path
    // without a status element too.
    qv_xml_free_doc(doc);
    return result;
}
