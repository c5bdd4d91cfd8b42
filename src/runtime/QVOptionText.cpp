// Option text lines and number lists.
#include "runtime/QVOptionText.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/ErrorHandler.h"
#include "runtime/RuntimeInternal.h"

namespace {

// The cast comes first because plain char may be signed: a byte such as 0xE9 would otherwise reach
// the test as a negative number.
bool is_space(char c) {
    return qv_ascii_isspace(static_cast<unsigned char>(c));
}

// qv_options_parse_keyvalue ends a quoted value at the first apostrophe, so "it's" would come back
// as "it". There is no escape form, which is why such a value is refused rather than altered.
bool value_is_writable(const char *value) {
    return std::strpbrk(value, "'\r\n") == nullptr;
}

// The reader ends a key at the first white space or '='. A key "a b" would give the line a b='1',
// where the reader finds b in place of '=' and reports the line as malformed.
bool key_is_writable(const char *key) {
    if (key[0] == '\0') return false;
    for (const char *p = key; *p != '\0'; ++p)
        if (is_space(*p) || *p == '=' || *p == '\'') return false;
    return true;
}

// key, "='", value and "'\n".
QV_Status write_line(QV_String *target, const char *key, const char *value) {
    // The fixed text takes four characters and the terminator one, so 10 leaves a little spare.
    // The sum is made in size_t and checked before it is narrowed to the 32-bit size that the
    // reserve call gets.
    const size_t length = std::strlen(key) + std::strlen(value) + 10;
    if (length >= UINT32_MAX) return QV_OUT_OF_MEMORY;
    QV_Status status = qv_string_reserve(target, static_cast<uint32_t>(length));
    // The copy replaces the old text and the later calls append, so this order matters. After a
    // failure the remaining steps are skipped and the target may hold only part of a line.
    if (status == QV_OK) status = qv_string_copy_char(target, key);
    if (status == QV_OK) status = qv_string_concat_char(target, "='");
    if (status == QV_OK) status = qv_string_concat_char(target, value);
    if (status == QV_OK) status = qv_string_concat_char(target, "'\n");
    return status;
}

// The number after the value's leading blanks, as atoi reads it but range-checked: a text
// without digits reads 0.
int read_number(const char *value, int64_t *out) {
    const int result = qv_text_to_int64(value, 10, out, nullptr);
    // Result 1 means no digits were found and becomes a successful 0, so "abc" is stored as 0.
    // Only result 2, a number beyond 64 bits, is passed on as a failure.
    if (result == 1) *out = 0;
    return result == 2 ? 2 : 0;
}

bool key_matches(const char *key, const char *expected) {
    return std::strcmp(key, expected) == 0;
}

// Moves the position to the next blank at or after the number's end, behind it.
void advance(char **position, char *after) {
    // Only a space separates list entries, not a tab. Characters stuck to a number are skipped
    // with it: after 12 is read from "12abc 7" the position is at the 7.
    char *blank = std::strchr(after, ' ');
    *position = blank != nullptr ? blank + 1 : nullptr;
}

}  // namespace

QV_Status qv_options_prepare_string(QV_String *target, const char *key, const char *value) {
    if (target == nullptr || key == nullptr || value == nullptr) {
        qv_error_print("qv_options_prepare_string: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    if (!key_is_writable(key)) {
        qv_log(QV_LOG_ERROR, "qv_options_prepare_string: key '%s' cannot be written", key);
        return QV_BAD_PARAMETER;
    }
    if (!value_is_writable(value)) {
        qv_log(QV_LOG_ERROR, "qv_options_prepare_string: value of %s holds an apostrophe or a line end", key);
        return QV_BAD_PARAMETER;
    }
    QV_Status status = write_line(target, key, value);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_options_prepare_int(QV_String *target, const char *key, int value) {
    if (target == nullptr || key == nullptr) {
        qv_error_print("qv_options_prepare_int: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    if (!key_is_writable(key)) {
        qv_log(QV_LOG_ERROR, "qv_options_prepare_int: key '%s' cannot be written", key);
        return QV_BAD_PARAMETER;
    }
    char number[24];
    qv_snprintf(number, sizeof number, "%d", value);
    QV_Status status = write_line(target, key, number);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Appends to the list already in the target. Each number brings its own trailing blank, so 1 and
// then 2 give "1 2 ", and the blank is what advance() looks for when the list is read back.
QV_Status qv_options_add_int(QV_String *target, int value) {
    if (target == nullptr) {
        qv_error_print("qv_options_add_int: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    char number[24];
    qv_snprintf(number, sizeof number, "%d ", value);
    QV_Status status = qv_string_concat_char(target, number);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_options_add_float(QV_String *target, float value) {
    if (target == nullptr) {
        qv_error_print("qv_options_add_float: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    if (!std::isfinite(value)) {
        qv_error_print("qv_options_add_float: value is not a finite number");
        return QV_BAD_PARAMETER;
    }
    // Room for any finite float in "%.2f " (FLT_MAX has 39 digits).
    char number[64];
    // Two decimals are all that is kept: 1.239 is written as "1.24 " and 0.004 as "0.00 ".
    qv_snprintf(number, sizeof number, "%.2f ", static_cast<double>(value));
    QV_Status status = qv_string_concat_char(target, number);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Works by writing terminators into the line and returning pointers into it, so key and value live
// only as long as the line's buffer. For size = '12' # x it gives size and 12; text behind the
// closing apostrophe is ignored. The two outputs are set only on result 0, but a malformed line
// may already have been cut behind its key.
int qv_options_parse_keyvalue(char *line, char **key, char **value) {
    if (key == nullptr || value == nullptr) {
        qv_error_print("qv_options_parse_keyvalue: NULL pointer parameter");
        return 1;
    }
    if (line == nullptr) {
        qv_error_print("qv_options_parse_keyvalue: NULL pInput");
        return 1;
    }
    char *p = line;
    while (is_space(*p)) ++p;
    // Comment marks count only at the start of the text, after white space. Reading p[1] stays
    // inside the string because p[0] is then a slash and not the terminator.
    if (*p == '\0' || *p == '#' || (p[0] == '/' && (p[1] == '/' || p[1] == '*'))) return 1;
    char *keyStart = p;
    while (*p != '\0' && !is_space(*p) && *p != '=') ++p;
    if (*p == '\0') return 2;
    // White space may stand between key and '='. The first blank is overwritten to end the key,
    // then the scan must arrive at '='; any other character makes the line malformed.
    if (is_space(*p)) {
        *p++ = '\0';
        while (is_space(*p)) ++p;
        if (*p != '=') return 2;
    }
    *p++ = '\0';  // the '=' (or the white space before it) ends the key
    while (is_space(*p)) ++p;
    // A bare key= is malformed, while key='' passes this test and yields an empty value.
    if (*p == '\0') return 2;
    char *valueStart;
    // Inside apostrophes blanks are kept, which a number list needs; without them the value ends
    // at the first white space.
    if (*p == '\'') {
        valueStart = ++p;
        char *close = std::strchr(p, '\'');
        if (close == nullptr) return 2;
        *close = '\0';
    } else {
        valueStart = p;
        while (*p != '\0' && !is_space(*p)) ++p;
        *p = '\0';
    }
    *key = keyStart;
    *value = valueStart;
    return 0;
}

// The result says whether the key was recognised, not whether a value was stored. A caller can
// therefore try one expected key after another and stop at the first 1, and an out-of-range number
// leaves *out as it was.
int qv_options_process_int(const char *key, const char *value, const char *expected, int *out) {
    if (key == nullptr || value == nullptr || expected == nullptr || out == nullptr) {
        qv_error_print("qv_options_process_int: NULL pointer parameter");
        return 0;
    }
    if (!key_matches(key, expected)) return 0;
    int64_t number = 0;
    if (read_number(value, &number) != 0 || number < INT32_MIN || number > INT32_MAX) {
        qv_log(QV_LOG_WARNING, "qv_options_process_int: value of %s is out of range; ignored", key);
        return 1;
    }
    *out = static_cast<int>(number);
    return 1;
}

int qv_options_process_uint(const char *key, const char *value, const char *expected, unsigned *out) {
    if (key == nullptr || value == nullptr || expected == nullptr || out == nullptr) {
        qv_error_print("qv_options_process_uint: NULL pointer parameter");
        return 0;
    }
    if (!key_matches(key, expected)) return 0;
    // A negative number wraps as the C runtime's conversion does (-1 reads as 4294967295).
    int64_t number = 0;
    // The lower bound admits every negative int: -2147483648 is stored as 2147483648, while
    // 4294967296 is refused.
    if (read_number(value, &number) != 0 || number < INT32_MIN || number > UINT32_MAX) {
        qv_log(QV_LOG_WARNING, "qv_options_process_uint: value of %s is out of range; ignored", key);
        return 1;
    }
    *out = static_cast<unsigned>(number);
    return 1;
}

int qv_options_process_float(const char *key, const char *value, const char *expected, float *out) {
    if (key == nullptr || value == nullptr || expected == nullptr || out == nullptr) {
        qv_error_print("qv_options_process_float: NULL pointer parameter");
        return 0;
    }
    if (!key_matches(key, expected)) return 0;
    double number = 0;
    const int result = qv_text_to_double(value, &number, nullptr);
    if (result == 1) number = 0;  // as atof: no number reads 0
    // The range is tested on the double because converting one beyond the float range is
    // undefined. 1e39 is a valid double but is refused here.
    if (result == 2 || !std::isfinite(number) || std::fabs(number) > FLT_MAX) {
        qv_log(QV_LOG_WARNING, "qv_options_process_float: value of %s is out of range; ignored", key);
        return 1;
    }
    *out = static_cast<float>(number);
    return 1;
}

int qv_options_process_string(const char *key, const char *value, const char *expected, QV_String *out) {
    if (key == nullptr || value == nullptr || expected == nullptr || out == nullptr) {
        qv_error_print("qv_options_process_string: NULL pointer parameter");
        return 0;
    }
    if (!key_matches(key, expected)) return 0;
    // A failed copy shows up only in the stack trace line; the result stays 1 because the key did
    // match.
    if (qv_string_copy_char(out, value) != QV_OK) QV_STACK_TRACE();
    return 1;
}

// On failure neither *out nor *position changes, so a reading loop ends at the first entry that is
// not a number. The null position left behind the last entry ends it too, without an error line.
int qv_options_get_next_int(int *out, char **position) {
    if (out == nullptr || position == nullptr) {
        qv_error_print("qv_options_get_next_int: NULL pointer parameter");
        return 0;
    }
    if (*position == nullptr) return 0;
    int value = 0;
    const char *after = nullptr;
    if (qv_text_to_int(*position, 10, &value, &after) != 0) return 0;
    *out = value;
    // The cast only restores what the caller's text already was: the end pointer lies inside that
    // writable buffer.
    advance(position, const_cast<char *>(after));
    return 1;
}

int qv_options_get_next_float(float *out, char **position) {
    if (out == nullptr || position == nullptr) {
        qv_error_print("qv_options_get_next_float: NULL pointer parameter");
        return 0;
    }
    if (*position == nullptr) return 0;
    double value = 0;
    const char *after = nullptr;
    if (qv_text_to_double(*position, &value, &after) != 0 || !std::isfinite(value) || std::fabs(value) > FLT_MAX)
        return 0;
    *out = static_cast<float>(value);
    advance(position, const_cast<char *>(after));
    return 1;
}

int qv_options_get_next_hex_uint(unsigned *out, char **position) {
    if (out == nullptr || position == nullptr) {
        qv_error_print("qv_options_get_next_hex_uint: NULL pointer parameter");
        return 0;
    }
    if (*position == nullptr) return 0;
    uint64_t value = 0;
    const char *after = nullptr;
    // The digits are read into 64 bits and then compared, so FFFFFFFF is accepted and 100000000 is
    // refused instead of being cut to 0.
    if (qv_text_to_uint64(*position, 16, &value, &after) != 0 || value > UINT32_MAX) return 0;
    *out = static_cast<unsigned>(value);
    advance(position, const_cast<char *>(after));
    return 1;
}

// Cutting "a,b" at ',' gives the token "a" and leaves the position at "b". The next call returns
// 0, so the caller has to take the last piece from the position itself. Two delimiters in a row
// give an empty token.
int process_space_terminated_string(char **position, char **token, char delimiter) {
    if (position == nullptr || token == nullptr || *position == nullptr) {
        qv_error_print("process_space_terminated_string: bad parameter");
        return 0;
    }
    char *found = std::strchr(*position, delimiter);
    // strchr finds the terminator when asked for '\0', and the position would then move past the
    // end of the text; that delimiter is refused for this reason.
    if (found == nullptr || delimiter == '\0') return 0;
    *found = '\0';
    *token = *position;
    *position = found + 1;
    return 1;
}
