#pragma once
// Option text: lines of a key, '=' and a value in apostrophes, with comment lines; a value
// may be a blank-separated list of numbers.

#include "runtime/QVTypes.h"
#include "runtime/QVstring.h"

// Writing: the line replaces the target's text. A value holding an apostrophe, CR or LF
// cannot be written (its line would read back as something else) and gives 1, as does a key
// that is empty or holds white space, '=' or an apostrophe.
QV_Status qv_options_prepare_string(QV_String *target, const char *key, const char *value);
QV_Status qv_options_prepare_int(QV_String *target, const char *key, int value);
// Append "%d " or "%.2f " (non-finite floats are refused).
QV_Status qv_options_add_int(QV_String *target, int value);
QV_Status qv_options_add_float(QV_String *target, float value);

// Splits a line in place: 0 for a key-value line, 1 for a comment or empty line (and for
// null arguments), 2 for a malformed line.
int qv_options_parse_keyvalue(char *line, char **key, char **value);

// When key equals expected (case matters) the value is stored and the result is 1;
// otherwise 0. A number out of the target's range is not stored (the result is still 1,
// with a warning). Null arguments give 0.
int qv_options_process_int(const char *key, const char *value, const char *expected, int *out);
int qv_options_process_uint(const char *key, const char *value, const char *expected, unsigned *out);
int qv_options_process_float(const char *key, const char *value, const char *expected, float *out);
int qv_options_process_string(const char *key, const char *value, const char *expected, QV_String *out);

// Number lists: read one number at *position and move it past the next blank (null when
// none follows). 1 when a number was read, else 0.
int qv_options_get_next_int(int *out, char **position);
int qv_options_get_next_float(float *out, char **position);
int qv_options_get_next_hex_uint(unsigned *out, char **position);
// Cuts the text at the next delimiter: the token is the text before it, the position moves
// behind it. 1, or 0 when no delimiter follows.
int process_space_terminated_string(char **position, char **token, char delimiter);
