#pragma once
// Numbers read from texts, whatever the process locale (Qt sets it).

#include <cstdint>

// Each skips leading white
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

// The checked reader: the whole text (blanks around it allowed) is one decimal integer within
// minimum..maximum. "12x", "", "99999999999" and values outside the range are refused (false) and
// *value is left alone.
bool qv_read_int_in_range(const char *text, int minimum, int maximum, int *value);
// The same over 64 bits.
bool qv_read_int64_in_range(const char *text, int64_t minimum, int64_t maximum, int64_t *value);
