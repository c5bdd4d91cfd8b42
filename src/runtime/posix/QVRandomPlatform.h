#pragma once
// Platform part of the nonce source: the kernel's random bytes.

#include <cstddef>

// Fills the buffer from getrandom(); 0 or an errno value (nothing is promised on failure).
int qv_random_platform_bytes(void *buffer, size_t count);
