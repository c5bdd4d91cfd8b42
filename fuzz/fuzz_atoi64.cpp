// qv_atoi64 against a reference that reads the same grammar with 128-bit arithmetic and
// saturates; and the text of any value reads back to that value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVtime.h"

namespace {

int64_t reference(const char *p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    __int128 value = 0;
    const __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > limit) value = limit + 1;  // saturated; more digits change nothing
    }
    if (negative) return value >= limit ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(-value);
    return value >= limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string text(reinterpret_cast<const char *>(data), size);
    QV_FUZZ_CHECK(qv_atoi64(text.c_str()) == reference(text.c_str()));

    if (size >= sizeof(int64_t)) {
        int64_t value;
        std::memcpy(&value, data, sizeof value);
        char number[QV_INT64_STRING_SIZE];
        QV_FUZZ_CHECK(qv_atoi64(qv_int64_to_string(number, value)) == value);
    }
    return 0;
}
