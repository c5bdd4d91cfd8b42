#pragma once
// The project's own helpers of the runtime, shared by the layers above it.
// Locale-free: they never follow LC_CTYPE (Qt sets the process locale).

#include <cstddef>

// ASCII letter case, whatever the locale.
inline int qv_ascii_tolower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
inline int qv_ascii_toupper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// strcasecmp/strncasecmp over ASCII letters only; null sorts before any text.
int qv_ascii_casecmp(const char *a, const char *b);
int qv_ascii_ncasecmp(const char *a, const char *b, size_t count);

// Value 0..15 of a hexadecimal digit (either case), or -1.
inline int qv_hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Digit of a value 0..15.
inline char qv_hex_digit(unsigned value, bool upper) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15u];
}
