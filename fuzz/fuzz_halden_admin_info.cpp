// DVR administration answers: enciphered credentials are deciphered into bounded texts; an answer that
// stored nothing leaves the record as it was, and a refused one hands back a reason.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "config/SystemConfig.h"
#include "server/QVXmlParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    _qv_system_config *config = nullptr;
    if (qv_system_config_init(&config) != QV_OK) return 0;
    const std::string user = qv_system_config_get_dvr_admin_user(config);
    const std::string password = qv_system_config_get_dvr_admin_password(config);
    const char *reason = nullptr;
    int any = -1;
    const QV_Status status = qv_xml_parse_halden_admin_info(reinterpret_cast<const char *>(data),
                                                            static_cast<int>(size), config, &reason, &any);
    QV_FUZZ_CHECK((status == QV_OK) == (reason == nullptr) || status == QV_OUT_OF_MEMORY);
    QV_FUZZ_CHECK(any == 0 || any == 1);
    QV_FUZZ_CHECK(strlen(qv_system_config_get_dvr_admin_user(config)) < 256);
    QV_FUZZ_CHECK(strlen(qv_system_config_get_dvr_admin_password(config)) < 256);
    if (any == 0) {
        QV_FUZZ_CHECK(user == qv_system_config_get_dvr_admin_user(config));
        QV_FUZZ_CHECK(password == qv_system_config_get_dvr_admin_password(config));
    }
    qv_system_config_finish(&config);
    return 0;
}
