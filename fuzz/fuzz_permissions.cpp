// Permission keywords from server answers: any bytes either name one of the seven
// rights, and then its keyword again, or grant nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/ErrorHandler.h"
#include "runtime/QVPermission.h"

namespace {
int drop_line(void *, const QV_Time *, const char *) {
    return 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QV_ErrorLogger quiet = [] {
        QV_ErrorLogger logger{};
        logger.lineCallback = drop_line;
        return logger;
    }();
    static bool registered = (qv_register_error_logger(&quiet), true);
    (void)registered;

    std::string keyword(reinterpret_cast<const char *>(data), size);
    QV_Permission value = -7;
    QV_Status status = qv_permission_value_for_xml_string(&value, keyword.c_str());
    if (status == QV_OK) {
        if (strcmp(qv_permission_xml_string_for_value(value), keyword.c_str()) != 0) abort();
        if (!qv_permission_has(qv_permission_all(), value)) abort();
    } else if (status != QV_BAD_PARAMETER || value != -7) {
        abort();
    }
    return 0;
}
