#pragma once
// The project's own helpers of the runtime, shared by the layers above it.
// Locale-free: they never follow LC_CTYPE (Qt sets the process locale).

#include <cstddef>
#include <cstdint>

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

// White space as the "C" locale's isspace: blank, tab, line feed, vertical tab, form feed, CR.
inline bool qv_ascii_isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Numbers in texts, whatever the locale (RuntimeNumberText.cpp). Each skips leading white
// space, sets *end (when given) behind what it read (to text when it read nothing) and
// returns 0, 1 when no number begins there, or 2 when the number is out of range.
// Optional sign; base 10, 16 (an optional "0x"), 8, or 0 ("0x" hexadecimal, a leading 0 octal).
int qv_text_to_int64(const char *text, int base, int64_t *value, const char **end);
// The same within the range of an int.
int qv_text_to_int(const char *text, int base, int *value, const char **end);
// Unsigned, no sign; base 10 or 16 (an optional "0x").
int qv_text_to_uint64(const char *text, int base, uint64_t *value, const char **end);
// A floating-point number as strtod reads it in the "C" locale; 2 when it overflows.
int qv_text_to_double(const char *text, double *value, const char **end);
