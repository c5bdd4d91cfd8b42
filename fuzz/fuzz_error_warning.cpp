// Error and warning parts: the first byte picks the root name and whether parameters fill the catalogue
// text; the text always ends within its buffer, and the document comes back exactly on success.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "config/XmlTools.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size < 1 || size > (1u << 20)) return 0;
    const char *root = data[0] & 1 ? "error" : "warning";
    const int fill = data[0] & 2 ? 1 : 0;
    const int textSize = 1 + (data[0] >> 2) * 8;  // 1 to 505 bytes
    char text[512];
    memset(text, 'x', sizeof text);
    _xmlDoc *doc = reinterpret_cast<_xmlDoc *>(text);
    const QV_Status status = qv_xml_parse_error_warning(root, reinterpret_cast<const char *>(data + 1),
                                                        static_cast<int>(size - 1), text, textSize, fill, &doc);
    if (status == QV_OK) {
        QV_FUZZ_CHECK(memchr(text, '\0', static_cast<size_t>(textSize)) != nullptr);
        QV_FUZZ_CHECK(doc != nullptr);
    } else {
        QV_FUZZ_CHECK(doc == nullptr);
    }
    QV_FUZZ_CHECK(text[textSize] == 'x');  // nothing written past the buffer
    qv_xml_free_doc(doc);
    return 0;
}
