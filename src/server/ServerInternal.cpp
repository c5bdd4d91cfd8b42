// Helpers shared inside the server layer.
#include "server/ServerInternal.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "config/XmlTools.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVNumberText.h"

// A null or empty body still logs the heading, with no text after it.
void qv_server_log_xml_message(qv_log_type level, const char *prefix, const char *body, int length) {
    if (prefix == nullptr) prefix = "";
    int text = 0;
    if (body != nullptr && length > 0) {
        // The search is bounded by length, so the body need not end in a NUL.
        const void *nul = memchr(body, '\0', static_cast<size_t>(length));
        text = nul != nullptr ? static_cast<int>(static_cast<const char *>(nul) - body) : length;
    }
    if (text <= QV_XML_MESSAGE_LOG_LIMIT) {
        qv_log(level, "%sXML message:\n%.*s", prefix, text, text > 0 ? body : "");
        return;
    }
    // The total is the length passed in, which can exceed the text before the first NUL.
    qv_log(level, "%sXML message:\n%.*s\n... (%d bytes in all)", prefix, QV_XML_MESSAGE_LOG_LIMIT, body, length);
}

const char *qv_server_find_bytes(const char *begin, const char *end, const char *needle) {
    if (begin == nullptr || end == nullptr || needle == nullptr || end < begin) return nullptr;
    const char *found = std::search(begin, end, needle, needle + strlen(needle));
    // An empty needle matches at begin, even in an empty range where begin equals end.
    return found != end || needle[0] == '\0' ? found : nullptr;
}

void qv_server_copy_utf8_cut(char *buffer, int size, const char *text) {
    if (buffer == nullptr || size <= 0) return;
    if (text == nullptr) text = "";
    size_t length = strlen(text);
    if (length >= static_cast<size_t>(size)) {
        // Leaves one byte for the NUL. With size 4 and the bytes 61 62 C3 A9, the cut at 3 falls
        // on A9 and backs off to 2, giving "ab".
        length = static_cast<size_t>(size) - 1;
        // Back off to the lead byte of a character the cut would split.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    memcpy(buffer, text, length);
    buffer[length] = '\0';
}

bool qv_server_read_version(const char *text, int *version) {
    if (text == nullptr) return false;
    int major = 0;
    int minor = 0;
    const char *end = nullptr;
    if (qv_text_to_int(text, 10, &major, &end) != 0 || *end != '.') return false;
    if (qv_text_to_int(end + 1, 10, &minor, &end) != 0) return false;
    // The major limit is 8388607, as 8388607 * 256 + 255 is exactly INT_MAX. Minors above 255
    // would spill into the major: "4.12" gives 1036.
    if (minor < 0 || minor > 255 || major < 0 || major > (INT_MAX - 255) / 256) return false;
    *version = major * 256 + minor;
    return true;
}

