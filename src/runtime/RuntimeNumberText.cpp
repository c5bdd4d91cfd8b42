// Numbers read from texts independently of the process locale.
#include <cerrno>
#include <cmath>

#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatform.h"

namespace {

// A digit the base does not have gives -1: '9' in base 8 ends the number just as a letter would.
int digit_value(char c, int base) {
    const int value = qv_hex_digit_value(static_cast<unsigned char>(c));
    return value >= 0 && value < base ? value : -1;
}

const char *skip_space(const char *text) {
    while (qv_ascii_isspace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

// Digits at p in the base, after a base prefix; the magnitude saturates past limit.
int read_magnitude(const char *p, int base, uint64_t limit, uint64_t *magnitude, const char **after) {
    if (base == 0) {
        // The prefix counts when a hex digit follows it. "0x1F" skips two characters and reads 1F
        // in base 16, while "0xg" falls to base 8, reads the lone 0 and leaves the end at the x.
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0) {
            base = 16;
            p += 2;
        } else {
            base = p[0] == '0' ? 8 : 10;
        }
    } else if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && digit_value(p[2], 16) >= 0) {
        p += 2;
    }
    // Nothing is stored in this case, so callers must return on 1 before they use magnitude or
    // after.
    if (digit_value(*p, base) < 0) return 1;
    uint64_t value = 0;
    bool over = false;
    for (int d; (d = digit_value(*p, base)) >= 0; ++p) {
        // Dividing first keeps the test itself from overflowing. With limit 127 and base 10, a
        // value of 12 accepts the digit 7, since (127 - 7) / 10 is 12, but not 8, since (127 - 8)
        // / 10 is 11. The loop goes on after an overflow so that the end lies past the whole
        // number.
        if (value > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base))
            over = true;
        else
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    *magnitude = value;
    *after = p;
    return over ? 2 : 0;
}

}  // namespace

int qv_text_to_int64(const char *text, int base, int64_t *value, const char **end) {
    // A text without digits thus reports nothing consumed, even if spaces or a sign were skipped.
    if (end != nullptr) *end = text;
    if (text == nullptr || value == nullptr) return 1;
    const char *p = skip_space(text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // The negative side reaches one further: 9223372036854775808 is accepted after a minus sign
    // and overflows without it.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t magnitude = 0;
    const char *after = nullptr;
    const int result = read_magnitude(p, base, limit, &magnitude, &after);
    if (result == 1) return 1;
    if (end != nullptr) *end = after;
    if (result == 2) return 2;
    *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return 0;
}

int qv_text_to_int(const char *text, int base, int *value, const char **end) {
    int64_t wide = 0;
    const int result = qv_text_to_int64(text, base, &wide, end);
    if (result != 0) return result;
    // 3000000000 fits the wide value but not an int; it gives 2, with the end already past the
    // digits.
    if (wide < INT32_MIN || wide > INT32_MAX) return 2;
    *value = static_cast<int>(wide);
    return 0;
}

int qv_text_to_uint64(const char *text, int base, uint64_t *value, const char **end) {
    if (end != nullptr) *end = text;
    if (text == nullptr || value == nullptr || (base != 10 && base != 16)) return 1;
    uint64_t magnitude = 0;
    const char *after = nullptr;
    // No sign is skipped here, so "-1" has no digit at its start and gives 1 instead of wrapping
    // round to a huge value.
    const int result = read_magnitude(skip_space(text), base, UINT64_MAX, &magnitude, &after);
    if (result == 1) return 1;
    if (end != nullptr) *end = after;
    if (result == 2) return 2;
    *value = magnitude;
    return 0;
}

int qv_text_to_double(const char *text, double *value, const char **end) {
    if (end != nullptr) *end = text;
    if (text == nullptr || value == nullptr) return 1;
    char *after = nullptr;
    // strtod sets errno on a range error but does not clear it otherwise, so an old ERANGE would
    // be taken for its own.
    errno = 0;
    const double parsed = qv_string_platform_strtod(text, &after);
    if (after == text) return 1;
    if (end != nullptr) *end = after;
    // ERANGE can also mean underflow; the test for infinity lets a number such as 1e-400 pass with
    // the tiny or zero result.
    if (errno == ERANGE && std::isinf(parsed)) return 2;
    *value = parsed;
    return 0;
}

bool qv_read_int64_in_range(const char *text, int64_t minimum, int64_t maximum, int64_t *value) {
    if (text == nullptr || value == nullptr) return false;
    int64_t read = 0;
    const char *end = nullptr;
    if (qv_text_to_int64(text, 10, &read, &end) != 0) return false;
    // Spaces may follow the number, but nothing else: "42 " is read and "42x" is refused.
    end = skip_space(end);
    if (*end != '\0' || read < minimum || read > maximum) return false;
    *value = read;
    return true;
}

bool qv_read_int_in_range(const char *text, int minimum, int maximum, int *value) {
    // The inner call gets the address of a local, so it would not notice a null value here.
    if (value == nullptr) return false;
    int64_t read = 0;
    if (!qv_read_int64_in_range(text, minimum, maximum, &read)) return false;
    *value = static_cast<int>(read);
    return true;
}
