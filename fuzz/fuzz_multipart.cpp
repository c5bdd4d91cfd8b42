// The multipart split of picture replies: whatever the lengths in the headers say, the XML part and the
// image part lie inside the body, and the image part header read alone agrees with the split.
#include <cstdint>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    // Exactly the input's bytes: a read past them is caught by the sanitizer.
    std::unique_ptr<char[]> body(new char[size > 0 ? size : 1]);
    memcpy(body.get(), data, size);
    const char *end = body.get() + size;
    const char *xml = nullptr;
    const char *image = nullptr;
    int xmlLength = -1, imageLength = -1, found = -1;
    char type[16];
    const QV_Status status = qv_xml_parse_multipart_xml_part(body.get(), static_cast<int>(size), &xml, &xmlLength, &image,
                                                             &imageLength, type, sizeof type, &found);
    QV_FUZZ_CHECK(found == 0 || found == 1);
    if (status == QV_OK) {
        QV_FUZZ_CHECK(xml >= body.get() && xmlLength >= 0 && xmlLength <= end - xml);
    }
    if (found == 1) {
        QV_FUZZ_CHECK(status == QV_OK);
        QV_FUZZ_CHECK(image >= body.get() && imageLength > 0 && imageLength <= end - image);
        QV_FUZZ_CHECK(memchr(type, '\0', sizeof type) != nullptr);
    } else {
        QV_FUZZ_CHECK(image == nullptr && imageLength == 0);
    }

    const char *alone = nullptr;
    int aloneLength = -1, aloneFound = -1;
    const QV_Status header = qv_xml_parse_image_part_header(body.get(), &aloneFound, nullptr, 0, &alone, &aloneLength,
                                                            static_cast<int>(size));
    if (aloneFound == 1) {
        QV_FUZZ_CHECK(header == QV_OK);
        QV_FUZZ_CHECK(alone >= body.get() && aloneLength > 0 && aloneLength <= end - alone);
    } else {
        QV_FUZZ_CHECK(alone == nullptr && aloneLength == 0);
    }
    return 0;
}
