#pragma once
// Heap allocation that reports failures with the caller's file and line.

#include <cstddef>
#include <new>

#include "runtime/QVTypes.h"

void *qv_malloc_real(size_t size, const char *file, int line, int zero);
void *qv_realloc_real(void *block, size_t oldSize, size_t newSize, const char *file, int line, int zero);
char *qv_strdup_real(const char *text, const char *file, int line);
int qv_free_real(void *block, const char *file, int line);
void dumpMallocList(void);
void dumpListUsageInfo(void);

#define qv_malloc(size) qv_malloc_real((size), __FILE__, __LINE__, 0)
#define qv_calloc(size) qv_malloc_real((size), __FILE__, __LINE__, 1)
#define qv_realloc(block, oldSize, newSize) qv_realloc_real((block), (oldSize), (newSize), __FILE__, __LINE__, 0)
#define qv_realloc_zero(block, oldSize, newSize) qv_realloc_real((block), (oldSize), (newSize), __FILE__, __LINE__, 1)
#define qv_strdup(text) qv_strdup_real((text), __FILE__, __LINE__)
#define qv_free(block) qv_free_real((block), __FILE__, __LINE__)

// The allocator's policy for a process that keeps many large pictures, set once at start-up: at most
// QV_MALLOC_ARENAS arenas, and blocks of QV_MALLOC_MAP_THRESHOLD bytes or more (pictures, reply bodies)
// mapped on their own, so that a freed picture goes back to the system at once instead of staying in the
// arena of the short-lived thread that decoded it. 1 (logged) when the allocator refused it.
#define QV_MALLOC_ARENAS 4
#define QV_MALLOC_MAP_THRESHOLD (256 * 1024)
QV_Status qv_malloc_set_picture_policy(void);
// Gives the heap's free pages back to the system (after a batch of pictures was stored or freed).
void qv_malloc_trim(void);

// Zeroed array of count elements from qv_calloc (null for none); throws std::bad_alloc when
// memory runs out (C++ callers catch it at their API edge).
template <typename T>
T *qv_calloc_array(int count) {
    if (count <= 0) return nullptr;
    void *memory = qv_calloc(static_cast<size_t>(count) * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T *>(memory);
}
