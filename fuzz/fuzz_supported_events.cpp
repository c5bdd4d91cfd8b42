// Supported-events answers: the first byte picks replace or merge. A refused answer leaves the built-in
// table; an accepted one hands back a list of new types ended by -1 that the registry knows.
#include <cstdint>

#include "FuzzSupport.h"
#include "domain/EventBase.h"
#include "runtime/QVMalloc.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size < 1 || size > (1u << 20)) return 0;
    const int replace = data[0] & 1;
    int changes = -1;
    int *added = nullptr;
    const char *reason = nullptr;
    const QV_Status status = qv_xml_parse_supported_events(reinterpret_cast<const char *>(data + 1),
                                                           static_cast<int>(size - 1), replace, &changes, &added, &reason);
    if (status == QV_OK) {
        QV_FUZZ_CHECK(reason == nullptr && added != nullptr);
        int n = 0;
        for (; added[n] != -1; ++n) {
            QV_FUZZ_CHECK(n < QV_XML_MAX_LIST_COUNT);
            QV_FUZZ_CHECK(added[n] >= 0 && added[n] < qv_event_get_last_unused());
        }
        QV_FUZZ_CHECK(qv_event_get_num_event_types() <= QV_EVENT_BUILTIN_COUNT + QV_XML_MAX_LIST_COUNT);
        qv_free(added);
        qv_event_type_list_restore_builtin();
    } else {
        QV_FUZZ_CHECK(added == nullptr);
        QV_FUZZ_CHECK(qv_event_get_num_event_types() == QV_EVENT_BUILTIN_COUNT);
    }
    return 0;
}
