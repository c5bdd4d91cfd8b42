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

// Zeroed array of count elements from qv_calloc (null for none); throws std::bad_alloc when
// memory runs out (C++ callers catch it at their API edge).
template <typename T>
T *qv_calloc_array(int count) {
    if (count <= 0) return nullptr;
    void *memory = qv_calloc(static_cast<size_t>(count) * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T *>(memory);
}
