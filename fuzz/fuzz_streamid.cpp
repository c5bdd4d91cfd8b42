// Stream-id parts: flagged only when the id was read; bodies without the element's marker are not read.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    const std::string body(reinterpret_cast<const char *>(data), size);
    int id = -1;
    int isStreamId = -1;
    const QV_Status status = qv_xml_parse_streamid(body.data(), static_cast<int>(size), &id, &isStreamId);
    QV_FUZZ_CHECK(isStreamId == 0 || isStreamId == 1);
    if (isStreamId == 1) QV_FUZZ_CHECK(status == QV_OK);
    if (body.find("<streamId xmlns") == std::string::npos) QV_FUZZ_CHECK(status == QV_OK && isStreamId == 0 && id == -1);
    return 0;
}
