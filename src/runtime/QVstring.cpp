// Growable 8-bit string.
#include "runtime/QVstring.h"


#include <cstring>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "runtime/RuntimeInternal.h"

namespace {

bool has_text(const QV_String *s) {
    return s != nullptr && s->buffer != nullptr;
}

int sign(int value) {
    // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
    return (value > 0) - (value < 0);
}

// Missing text sorts first; equal when both are missing.
bool compare_missing(bool aHas, bool bHas, int *result) {
    // Returns false when both texts exist, leaving the result for the caller to compute; otherwise
    // the order is already decided.
    if (aHas && bHas) return false;
    *result = aHas ? 1 : (bHas ? -1 : 0);
    return true;
}

// Appends bytes, which may lie in the target's own buffer (they are found again after it grew).
QV_Status append(QV_String *target, const char *text, size_t length) {
    uint32_t current = qv_string_get_length(target);
    const uintptr_t start = reinterpret_cast<uintptr_t>(target->buffer);
    const uintptr_t at = reinterpret_cast<uintptr_t>(text);
    // The end of the text counts as inside too, since it points at the NUL of the same buffer.
    // Only the offset survives a reallocation, because qv_string_reserve frees the old buffer.
    const bool inside = target->buffer != nullptr && at >= start && at <= start + current;
    const size_t offset = inside ? static_cast<size_t>(at - start) : 0;
    uint64_t total = static_cast<uint64_t>(current) + length;
    // Summed in 64 bits so that it cannot wrap before the test. UINT32_MAX itself is excluded too,
    // as qv_string_reserve refuses it.
    if (total >= UINT32_MAX) {
        QV_ERROR_AT(": bad malloc size %llu", static_cast<unsigned long long>(total + 1));
        return QV_OUT_OF_MEMORY;
    }
    QV_Status status = qv_string_reserve(target, static_cast<uint32_t>(total));
    if (status != QV_OK) return status;
    if (inside) text = target->buffer + offset;
    // Copies without the NUL, as the first byte written may replace the NUL of the source when it
    // is the target itself. Appending "abc" to itself copies 3 bytes to offset 3 and ends the text
    // at 6.
    memcpy(target->buffer + current, text, length);
    target->buffer[total] = '\0';
    return QV_OK;
}

}  // namespace

QV_Status qv_string_init_null(QV_String *string) {
    if (string == nullptr) {
        QV_NULL_PARAMETER("qv_string_init_null");
        return QV_BAD_PARAMETER;
    }
    // Overwrites without freeing, as the other init functions do, so the string must not own a
    // buffer at this point or it leaks.
    string->capacity = 0;
    string->buffer = nullptr;
    return QV_OK;
}

QV_Status qv_string_init_len(QV_String *string, uint32_t capacity) {
    if (string == nullptr) {
        QV_NULL_PARAMETER("qv_string_init_len");
        return QV_BAD_PARAMETER;
    }
    string->capacity = 0;
    string->buffer = nullptr;
    QV_Status status = qv_string_reserve(string, capacity);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_string_init_char(QV_String *string, const char *text) {
    if (string == nullptr || text == nullptr) {
        QV_NULL_PARAMETER("qv_string_init_char");
        return QV_BAD_PARAMETER;
    }
    string->capacity = 0;
    string->buffer = nullptr;
    QV_Status status = qv_string_copy_char(string, text);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_string_init(QV_String *target, const QV_String *source) {
    if (target == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_string_init");
        return QV_BAD_PARAMETER;
    }
    // A source with a buffer but capacity 0 can hold just the empty text, so the copy gets no
    // buffer. Otherwise the copy takes the capacity of the source, not just room for its text.
    if (source->capacity == 0 || source->buffer == nullptr) return qv_string_init_null(target);
    QV_Status status = qv_string_init_len(target, source->capacity);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    strcpy(target->buffer, source->buffer);
    return QV_OK;
}

// Leaves the capacity as it was. qv_string_reserve tests the buffer before the capacity, so a
// finished string can still be filled again.
void qv_string_finish(QV_String *string) {
    if (string == nullptr || string->buffer == nullptr) return;
    qv_free(string->buffer);
    string->buffer = nullptr;
}

QV_Status qv_string_clear(QV_String *string) {
    if (string == nullptr) {
        QV_NULL_PARAMETER("qv_string_clear");
        return QV_BAD_PARAMETER;
    }
    qv_free(string->buffer);
    string->buffer = nullptr;
    string->capacity = 0;
    return QV_OK;
}

QV_Status qv_string_transfer(QV_String *target, QV_String *source) {
    if (target == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_string_transfer");
        return QV_BAD_PARAMETER;
    }
    // Without this test the buffer would be freed and the text lost.
    if (target == source) return QV_OK;
    qv_free(target->buffer);
    // Moves ownership without copying; the source ends up empty, so the buffer has one owner.
    target->capacity = source->capacity;
    target->buffer = source->buffer;
    source->capacity = 0;
    source->buffer = nullptr;
    return QV_OK;
}

char *qv_string_get_charptr(const QV_String *string) {
    return string != nullptr ? string->buffer : nullptr;
}

char *qv_string_get_charptr_or_null(const QV_String *string) {
    if (!has_text(string) || string->buffer[0] == '\0') return nullptr;
    return string->buffer;
}

const char *qv_string_get_charptr_or_empty(const QV_String *string) {
    if (!has_text(string)) return "";
    return string->buffer;
}

uint32_t qv_string_get_length(const QV_String *string) {
    // Counts up to the NUL on each call; the length is not stored.
    return has_text(string) ? static_cast<uint32_t>(strlen(string->buffer)) : 0;
}

uint32_t qv_string_get_capacity(const QV_String *string) {
    return string != nullptr ? string->capacity : 0;
}

QV_Status qv_string_reserve(QV_String *string, uint32_t capacity) {
    if (string == nullptr) {
        QV_NULL_PARAMETER("qv_string_reserve");
        return QV_BAD_PARAMETER;
    }
    // Never shrinks. An empty string asked for capacity 0 still gets a 1-byte buffer holding the
    // NUL.
    if (string->buffer != nullptr && string->capacity >= capacity) return QV_OK;
    if (capacity == UINT32_MAX) {
        QV_ERROR_AT(": bad malloc size %u", capacity);
        return QV_OUT_OF_MEMORY;
    }
    char *fresh = static_cast<char *>(qv_malloc(static_cast<size_t>(capacity) + 1));
    // The string is changed only after the allocation worked, so on failure it keeps its old text.
    if (fresh == nullptr) return QV_OUT_OF_MEMORY;
    if (string->buffer != nullptr) {
        strcpy(fresh, string->buffer);
        qv_free(string->buffer);
    } else {
        fresh[0] = '\0';
    }
    string->buffer = fresh;
    // Grows to exactly the size asked for, with no extra, so a run of small appends can allocate
    // at each step unless room was reserved ahead.
    string->capacity = capacity;
    return QV_OK;
}

QV_Status qv_string_copy(QV_String *target, const QV_String *source) {
    if (target == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_string_copy");
        return QV_BAD_PARAMETER;
    }
    if (target == source) return QV_OK;
    if (source->buffer == nullptr) {
        // A source without a buffer empties the target rather than leaving its old text.
        if (target->buffer != nullptr) qv_string_clear(target);
        return QV_OK;
    }
    QV_Status status = qv_string_copy_char(target, source->buffer);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_string_copy_char(QV_String *target, const char *text) {
    if (target == nullptr) {
        QV_NULL_PARAMETER("qv_string_copy_char");
        return QV_BAD_PARAMETER;
    }
    if (text == nullptr) return qv_string_clear(target);
    if (text == target->buffer) return QV_OK;
    size_t length = strlen(text);
    if (length >= UINT32_MAX) {
        QV_ERROR_AT(": bad malloc size %zu", length + 1);
        return QV_OUT_OF_MEMORY;
    }
    // A text inside the target's own buffer fits, so reserving keeps that buffer.
    QV_Status status = qv_string_reserve(target, static_cast<uint32_t>(length));
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // memmove because the text may be a later part of the same buffer: with "abcdef", copying from
    // offset 2 moves "cdef" and its NUL down by 2 over itself.
    memmove(target->buffer, text, length + 1);
    return QV_OK;
}

QV_Status qv_string_concat(QV_String *target, const QV_String *source) {
    if (target == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_string_concat");
        return QV_BAD_PARAMETER;
    }
    if (source->buffer == nullptr) return QV_OK;
    QV_Status status = append(target, source->buffer, strlen(source->buffer));
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_string_concat_char(QV_String *target, const char *text) {
    if (target == nullptr || text == nullptr) {
        QV_NULL_PARAMETER("qv_string_concat_char");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = append(target, text, strlen(text));
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

int qv_string_compare(const QV_String *a, const QV_String *b) {
    int result;
    if (compare_missing(has_text(a), has_text(b), &result)) return result;
    return sign(strcmp(a->buffer, b->buffer));
}

int qv_string_compare_char(const QV_String *string, const char *text) {
    int result;
    if (compare_missing(has_text(string), text != nullptr, &result)) return result;
    return sign(strcmp(string->buffer, text));
}

int qv_string_compare_nocase(const QV_String *a, const QV_String *b) {
    int result;
    if (compare_missing(has_text(a), has_text(b), &result)) return result;
    return qv_ascii_casecmp(a->buffer, b->buffer);
}

int qv_string_compare_char_nocase(const QV_String *string, const char *text) {
    int result;
    if (compare_missing(has_text(string), text != nullptr, &result)) return result;
    return qv_ascii_casecmp(string->buffer, text);
}

QV_Bool qv_is_7bit(const void *bytes, size_t count) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    if (p == nullptr) return count == 0 ? QV_TRUE : QV_FALSE;
    // Values 0 to 126 pass and 127 or more ends the scan. A null pointer passes only with a count
    // of 0.
    for (size_t i = 0; i < count; ++i)
        if (p[i] >= 127) return QV_FALSE;
    return QV_TRUE;
}

// Copies rowLength bytes per row and moves both pointers by their own stride, in bytes. With
// 6-byte rows, a source stride of 8 and a target stride of 6, the 2 padding bytes of the source
// are dropped; a negative stride walks backwards. Source and target rows must not overlap, and the
// result is 0 in all cases.
int qv_copy_strided_rows(int rowCount, void *dest, const void *source, size_t rowLength, ptrdiff_t sourceStride,
                         ptrdiff_t destStride) {
    auto *d = static_cast<unsigned char *>(dest);
    const auto *s = static_cast<const unsigned char *>(source);
    for (int row = 0; row < rowCount; ++row) {
        memcpy(d, s, rowLength);
        d += destStride;
        s += sourceStride;
    }
    return 0;
}
