// Product-information answers: every edition left in the table has a code of 1 to 255 and lists only
// types its registries know, in ascending order.
#include <cstdint>

#include "FuzzSupport.h"
#include "domain/EventBase.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneType.h"
#include "server/QVXmlParse.h"

namespace {

// Parses each input as product information, then walks the resulting table with a callback that
// aborts on a bad edition. Comparing neighbours with a strict less-than also rules out duplicates:
// 3, 3 fails just as 4, 3 does.
int check_product(QV_ProductType *product, void *) {
    QV_FUZZ_CHECK(product->code >= QV_PRODUCT_MIN_CODE && product->code <= QV_PRODUCT_MAX_CODE);
    for (int i = 0; i < product->numZoneTypes; ++i) {
        QV_FUZZ_CHECK(qv_zone_type_is_valid(product->zoneTypes[i]));
        if (i > 0) QV_FUZZ_CHECK(product->zoneTypes[i - 1] < product->zoneTypes[i]);
    }
    for (int i = 1; i < product->numEventTypes; ++i) QV_FUZZ_CHECK(product->eventTypes[i - 1] < product->eventTypes[i]);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    const char *reason = nullptr;
    const QV_Status status =
        qv_xml_parse_product_info(reinterpret_cast<const char *>(data), static_cast<int>(size), &reason);
    // A reason must be given exactly when parsing fails; only running out of memory may break that
    // pairing.
    QV_FUZZ_CHECK((status == QV_OK) == (reason == nullptr) || status == QV_OUT_OF_MEMORY);
    qv_product_type_list_iterate(check_product, nullptr);
    // The table outlives this call, so the defaults go back before the next input.
    qv_product_type_list_init_default();
    return 0;
}
