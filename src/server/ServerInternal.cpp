// Helpers shared inside the server layer.
#include "server/ServerInternal.h"

#include <climits>
#include <cstring>

#include "config/XmlTools.h"
#include "runtime/ErrorHandler.h"
#include "runtime/RuntimeInternal.h"

void qv_server_log_xml_message(qv_log_type level, const char *body, int length) {
    if (body == nullptr || length <= 0) {
        qv_log(level, "XML message:\n%s", "");
        return;
    }
    const void *nul = memchr(body, '\0', static_cast<size_t>(length));
    const int text = nul != nullptr ? static_cast<int>(static_cast<const char *>(nul) - body) : length;
    if (text <= QV_XML_MESSAGE_LOG_LIMIT) {
        qv_log(level, "XML message:\n%.*s", text, body);
        return;
    }
    qv_log(level, "XML message:\n%.*s\n... (%d bytes in all)", QV_XML_MESSAGE_LOG_LIMIT, body, length);
}

bool qv_server_read_version(const char *text, int *version) {
    if (text == nullptr) return false;
    int major = 0;
    int minor = 0;
    const char *end = nullptr;
    if (qv_text_to_int(text, 10, &major, &end) != 0 || *end != '.') return false;
    if (qv_text_to_int(end + 1, 10, &minor, &end) != 0) return false;
    if (minor < 0 || minor > 255 || major < 0 || major > (INT_MAX - 255) / 256) return false;
    *version = major * 256 + minor;
    return true;
}

QV_XmlDocGuard::~QV_XmlDocGuard() {
    qv_xml_free_doc(doc_);
}
