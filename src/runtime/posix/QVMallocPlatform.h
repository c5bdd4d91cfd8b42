#pragma once
// Platform part of the allocator's policy.

#include <cstddef>

// At most maxArenas allocator arenas, and blocks of mmapThreshold bytes or more mapped on their own (given
// back to the system as soon as they are freed; the threshold no longer moves). 0, or EINVAL when the
// allocator refused a setting (both are tried).
int qv_malloc_platform_set_policy(int maxArenas, size_t mmapThreshold);
// Gives the free pages of every arena back to the system; true when some were.
bool qv_malloc_platform_trim(void);
