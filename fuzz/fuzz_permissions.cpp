// Permission keywords from server answers: any bytes either name one of the seven
// rights, and then its keyword again, or grant nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVPermission.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();

    std::string keyword(reinterpret_cast<const char *>(data), size);
    QV_Permission value = -7;
    QV_Status status = qv_permission_value_for_xml_string(&value, keyword.c_str());
    if (status == QV_OK) {
        QV_FUZZ_CHECK(strcmp(qv_permission_xml_string_for_value(value), keyword.c_str()) == 0);
        QV_FUZZ_CHECK(qv_permission_has(qv_permission_all(), value));
    } else {
        QV_FUZZ_CHECK(status == QV_BAD_PARAMETER && value == -7);
    }
    return 0;
}
