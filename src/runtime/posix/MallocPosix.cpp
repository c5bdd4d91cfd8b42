// The allocator's policy over glibc.
#include "runtime/posix/QVMallocPlatform.h"

#include <malloc.h>

#include <cerrno>
#include <climits>

// Caps the number of glibc's malloc arenas, sets the size from which it uses mmap, and hands free
// memory back on request; mallopt takes an int and returns 1 on success, hence the INT_MAX bound.
int qv_malloc_platform_set_policy(int maxArenas, size_t mmapThreshold) {
    if (maxArenas < 1 || mmapThreshold == 0 || mmapThreshold > static_cast<size_t>(INT_MAX)) return EINVAL;
    const int arenas = mallopt(M_ARENA_MAX, maxArenas);
    const int mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(mmapThreshold));
    return arenas == 1 && mapped == 1 ? 0 : EINVAL;
}

bool qv_malloc_platform_trim(void) { return malloc_trim(0) != 0; }
