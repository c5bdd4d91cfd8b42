#pragma once
// ASCII characters whatever the process locale (Qt sets it): letter case, comparison without
// case, hexadecimal digits and white space. None follows LC_CTYPE.

#include <cstddef>

// ASCII letter case.
constexpr int qv_ascii_tolower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
constexpr int qv_ascii_toupper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// strcasecmp/strncasecmp over ASCII letters only; null sorts before any text.
int qv_ascii_casecmp(const char *a, const char *b);
int qv_ascii_ncasecmp(const char *a, const char *b, size_t count);

// Value 0..15 of a hexadecimal digit (either case), or -1.
constexpr int qv_hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Digit of a value 0..15.
constexpr char qv_hex_digit(unsigned value, bool upper) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15u];
}

// White space as the "C" locale's isspace: blank, tab, line feed, vertical tab, form feed, CR.
constexpr bool qv_ascii_isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
