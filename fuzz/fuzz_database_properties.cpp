// Database-properties answers: a stored port is always 1 or more, and an answer that held none of the
// fields leaves the record as it was.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "config/SystemConfig.h"
#include "server/QVXmlParse.h"

// Each input gets a fresh config record, and its host and port are noted before the parser runs,
// so the record can later be compared with its own starting values. The checks then tie together
// the status, the reason text, the two flags and the stored fields.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    _qv_system_config *config = nullptr;
    if (qv_system_config_init(&config) != QV_OK) return 0;
    const std::string host = qv_system_config_get_db_hostname(config);
    const int port = qv_system_config_get_db_port(config);
    const char *reason = nullptr;
    // Minus one is neither flag value, so the checks below fail if the parser leaves a flag unset.
    int any = -1;
    int hostOrPort = -1;
    const QV_Status status = qv_xml_parse_database_properties(reinterpret_cast<const char *>(data),
                                                              static_cast<int>(size), config, &reason, &any, &hostOrPort);
    QV_FUZZ_CHECK((status == QV_OK) == (reason == nullptr) || status == QV_OUT_OF_MEMORY);
    QV_FUZZ_CHECK(any == 0 || any == 1);
    QV_FUZZ_CHECK(hostOrPort == 0 || (hostOrPort == 1 && any == 1));
    // The starting port passes whatever its value; only a changed port has to be 1 or more.
    QV_FUZZ_CHECK(qv_system_config_get_db_port(config) >= 1 || qv_system_config_get_db_port(config) == port);
    if (hostOrPort == 0) {
        QV_FUZZ_CHECK(host == qv_system_config_get_db_hostname(config));
        QV_FUZZ_CHECK(port == qv_system_config_get_db_port(config));
    }
    qv_system_config_finish(&config);
    return 0;
}
