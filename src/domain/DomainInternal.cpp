// Helpers shared by the modules of the domain layer.
#include "domain/DomainInternal.h"

#include "runtime/ErrorHandler.h"

void qv_domain_catalogue_code(char *code, const char *prefix, int number) {
    qv_snprintf(code, QV_DOMAIN_CODE_SIZE, "%.5s%04x", prefix != nullptr ? prefix : "", static_cast<unsigned>(number));
}
