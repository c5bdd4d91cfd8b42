// Permission answers: a refused answer leaves the record as it was; an accepted one holds flags of 0 or 1.
#include <cstdint>

#include "FuzzSupport.h"
#include "server/QvXmlParse2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    QV_UserPermissions permissions{7, 7, 7, 7, 7, 7};
    const QV_Status status =
        qv_user_config_parse_userpermissions_xml(&permissions, reinterpret_cast<const char *>(data), static_cast<int>(size));
    const int flags[] = {permissions.admin,  permissions.readConfig, permissions.writeConfig,
                         permissions.liveView, permissions.search,   permissions.changeOwnPassword};
    for (int flag : flags) {
        if (status == QV_OK)
            QV_FUZZ_CHECK(flag == 0 || flag == 1);
        else
            QV_FUZZ_CHECK(flag == 7);
    }
    QV_FUZZ_CHECK(status == QV_OK || status == QV_BAD_PARAMETER);
    return 0;
}
