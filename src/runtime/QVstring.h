/*
 * Holds a NUL-terminated text in a heap buffer that the struct owns and that grows on demand. An
 * init function must set up the struct before the other calls. Copies and appends then go through
 * qv_string_reserve, which replaces the buffer when it is too small, so a pointer taken from the
 * string can go stale after a change. Comparisons accept missing text. qv_string_finish or
 * qv_string_clear releases the buffer at the end.
 */
#pragma once
// Growable 8-bit string; an empty string has capacity 0 and no buffer.

#include <cstdint>

#include "runtime/QVTypes.h"

struct QV_String {
    uint32_t capacity;  // characters, without the terminating NUL
    char *buffer;       // owned, or null
};

QV_Status qv_string_init_null(QV_String *string);
QV_Status qv_string_init_len(QV_String *string, uint32_t capacity);
QV_Status qv_string_init_char(QV_String *string, const char *text);
QV_Status qv_string_init(QV_String *target, const QV_String *source);
void qv_string_finish(QV_String *string);
QV_Status qv_string_clear(QV_String *string);
QV_Status qv_string_transfer(QV_String *target, QV_String *source);

char *qv_string_get_charptr(const QV_String *string);
char *qv_string_get_charptr_or_null(const QV_String *string);
const char *qv_string_get_charptr_or_empty(const QV_String *string);
uint32_t qv_string_get_length(const QV_String *string);
uint32_t qv_string_get_capacity(const QV_String *string);

QV_Status qv_string_reserve(QV_String *string, uint32_t capacity);
QV_Status qv_string_copy(QV_String *target, const QV_String *source);
QV_Status qv_string_copy_char(QV_String *target, const char *text);
QV_Status qv_string_concat(QV_String *target, const QV_String *source);
QV_Status qv_string_concat_char(QV_String *target, const char *text);

int qv_string_compare(const QV_String *a, const QV_String *b);
int qv_string_compare_char(const QV_String *string, const char *text);
int qv_string_compare_nocase(const QV_String *a, const QV_String *b);
int qv_string_compare_char_nocase(const QV_String *string, const char *text);

QV_Bool qv_is_7bit(const void *bytes, size_t count);
int qv_copy_strided_rows(int rowCount, void *dest, const void *source, size_t rowLength, ptrdiff_t sourceStride,
                         ptrdiff_t destStride);
