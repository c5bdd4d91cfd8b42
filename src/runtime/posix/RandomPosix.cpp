// Random bytes from the kernel.
#include "runtime/posix/QVRandomPlatform.h"

#include <sys/random.h>

#include <cerrno>

// Fills the buffer in a loop, because getrandom may return fewer bytes than asked or be
// interrupted by a signal; a count of 0 succeeds at once.
int qv_random_platform_bytes(void *buffer, size_t count) {
    unsigned char *out = static_cast<unsigned char *>(buffer);
    while (count > 0) {
        ssize_t got = getrandom(out, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out += got;
        count -= static_cast<size_t>(got);
    }
    return 0;
}
