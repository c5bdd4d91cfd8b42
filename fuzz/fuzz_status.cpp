// Status parts of the status stream: the text always ends within its buffer and is cut between characters.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "server/QVXmlParse.h"

namespace {

// Lead bytes followed by their continuation bytes throughout (the tree's texts are UTF-8, so only a bad cut
// could break this).
bool whole_characters(const char *text) {
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0;) {
        const int extra = *p < 0x80 ? 0 : *p >= 0xF0 ? 3 : *p >= 0xE0 ? 2 : *p >= 0xC0 ? 1 : -1;
        if (extra < 0) return false;
        ++p;
        for (int i = 0; i < extra; ++i, ++p)
            if ((*p & 0xC0) != 0x80) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    char text[50];
    memset(text, 'x', sizeof text);
    int code = -1;
    QV_Time time{};
    const QV_Status status =
        qv_xml_parse_status(reinterpret_cast<const char *>(data), static_cast<int>(size), text, sizeof text, &code, &time);
    if (status == QV_OK) {
        QV_FUZZ_CHECK(memchr(text, '\0', sizeof text) != nullptr);
        QV_FUZZ_CHECK(whole_characters(text));
        QV_FUZZ_CHECK(time.year == 0 || qv_time_is_valid(&time));
    } else {
        QV_FUZZ_CHECK(status == QV_BAD_PARAMETER || status == QV_OUT_OF_MEMORY);
    }
    return 0;
}
