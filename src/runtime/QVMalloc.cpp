// Heap allocation that reports failures with the caller's file and line.
#include "runtime/QVMalloc.h"

#include <cstdlib>
#include <cstring>

#include "runtime/ErrorHandler.h"
#include "runtime/posix/QVMallocPlatform.h"

// Puts the C heap behind functions that log a zero-size request or an exhausted heap against the
// caller's file and line and return null. Growing a block and copying a string both allocate
// through qv_malloc_real, so they report failures the same way. Blocks are plain C heap blocks and
// go back through free.
void *qv_malloc_real(size_t size, const char *file, int line, int zero) {
    if (size == 0) {
        qv_log_at(QV_LOG_ERROR, file, line, ": bad malloc size %zu", size);
        return nullptr;
    }
    void *block = zero ? calloc(1, size) : malloc(size);
    if (block == nullptr) qv_log_at(QV_LOG_ERROR, file, line, ": out of memory. Size requested = %zu", size);
    return block;
}

void *qv_realloc_real(void *block, size_t oldSize, size_t newSize, const char *file, int line, int zero) {
    // A block that is already large enough is returned as it is: going from 100 to 40 bytes
    // neither moves nor shrinks it.
    if (block != nullptr && newSize <= oldSize) return block;
    void *fresh = qv_malloc_real(newSize, file, line, zero && block == nullptr);
    // When growth fails the old block is still allocated and still belongs to the caller.
    if (fresh == nullptr || block == nullptr) return fresh;
    memcpy(fresh, block, oldSize);
    free(block);
    // Just the added tail is cleared: from 16 to 24 bytes, that is bytes 16 to 23.
    if (zero) memset(static_cast<char *>(fresh) + oldSize, 0, newSize - oldSize);
    return fresh;
}

char *qv_strdup_real(const char *text, const char *file, int line) {
    if (text == nullptr) return nullptr;
    size_t size = strlen(text) + 1;
    char *copy = static_cast<char *>(qv_malloc_real(size, file, line, 0));
    if (copy != nullptr) memcpy(copy, text, size);
    return copy;
}

int qv_free_real(void *block, const char *, int) {
    free(block);
    return 0;
}

QV_Status qv_malloc_set_picture_policy(void) {
    if (qv_malloc_platform_set_policy(QV_MALLOC_ARENAS, QV_MALLOC_MAP_THRESHOLD) != 0) {
        qv_log(QV_LOG_INFO, "The allocator kept its own arena and mapping policy");
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

void qv_malloc_trim(void) { qv_malloc_platform_trim(); }

void dumpMallocList(void) {
    qv_log(QV_LOG_ERROR, "dumpMallocList: QV_TRACK_MALLOCS not defined, nothing to dump");
}

void dumpListUsageInfo(void) {
    qv_log(QV_LOG_ERROR, "dumpListUsageInfo: QV_TRACK_MALLOCS not defined, nothing to dump");
}
