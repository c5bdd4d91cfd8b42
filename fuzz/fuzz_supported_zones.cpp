// Supported-zones answers: either the registry holds exactly the listed types, or the built-in table is
// back; never half a list.
#include <cstdint>

#include "FuzzSupport.h"
#include "domain/ZoneType.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    const char *reason = nullptr;
    const QV_Status status =
        qv_xml_parse_supported_zones(reinterpret_cast<const char *>(data), static_cast<int>(size), &reason);
    const int count = qv_zone_type_get_count();
    if (status == QV_OK) {
        QV_FUZZ_CHECK(reason == nullptr);
        QV_FUZZ_CHECK(count >= 1 && count <= QV_XML_MAX_LIST_COUNT);
        for (int i = 0; i < count; ++i) QV_FUZZ_CHECK(qv_zone_type_is_valid(qv_zone_type_get_type_at(i)));
        qv_zone_type_list_restore_builtin();
    } else {
        QV_FUZZ_CHECK(count == QV_ZONE_BUILTIN_TYPE_COUNT);
    }
    return 0;
}
