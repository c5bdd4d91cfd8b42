// Locale-free helpers of the runtime.
#include "runtime/RuntimeInternal.h"

int qv_ascii_ncasecmp(const char *a, const char *b, size_t count) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    for (size_t i = 0; i < count; ++i) {
        const int ca = qv_ascii_tolower(static_cast<unsigned char>(a[i]));
        const int cb = qv_ascii_tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int qv_ascii_casecmp(const char *a, const char *b) {
    return qv_ascii_ncasecmp(a, b, static_cast<size_t>(-1));
}
