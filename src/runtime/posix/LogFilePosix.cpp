// Files of the error log over POSIX.
#include "runtime/posix/QVLogFilePlatform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Goes through open to get flags and the mode 0600 that fopen cannot express. On success the
// stream owns the descriptor, so fclose closes both.
int open_stream(const char *path, int flags, const char *mode, FILE **file) {
    *file = nullptr;
    int fd = open(path, flags | O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    FILE *stream = fdopen(fd, mode);
    if (stream == nullptr) {
        // Saved first, because close may change errno.
        int error = errno;
        close(fd);
        return error;
    }
    *file = stream;
    return 0;
}

}  // namespace

int qv_logfile_platform_open_append(const char *path, FILE **file) {
    // O_APPEND puts each write at the current end of the file, even if another process has added
    // to it.
    return open_stream(path, O_APPEND, "a", file);
}

int qv_logfile_platform_create_new(const char *path, FILE **file) {
    // O_EXCL fails with EEXIST if the name is taken, even by a dangling link, so an existing log
    // is not truncated.
    return open_stream(path, O_EXCL | O_TRUNC, "w", file);
}

int qv_logfile_platform_file_state(FILE *file, int64_t *size, int *linked) {
    struct stat st {};
    // Asks the open file, not its path: a link count of 0 means its name is gone and further lines
    // would be lost with it. Text still in the stream's buffer is not part of the size.
    if (fstat(fileno(file), &st) != 0) return errno;
    *size = static_cast<int64_t>(st.st_size);
    *linked = st.st_nlink > 0 ? 1 : 0;
    return 0;
}

int qv_logfile_platform_exists(const char *path) {
    struct stat st {};
    return lstat(path, &st) == 0 ? 1 : 0;
}

int qv_logfile_platform_remove(const char *path) {
    return unlink(path) == 0 ? 0 : errno;
}

int qv_logfile_platform_rename(const char *from, const char *to) {
    return rename(from, to) == 0 ? 0 : errno;
}

int qv_logfile_platform_lock(const char *path, int *descriptor) {
    *descriptor = -1;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    // Does not wait; a lock held elsewhere is reported as EWOULDBLOCK. On success the open
    // descriptor carries the lock.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno == EAGAIN ? EWOULDBLOCK : errno;
        close(fd);
        return error;
    }
    *descriptor = fd;
    return 0;
}

void qv_logfile_platform_unlock(int descriptor) {
    // Closing the descriptor drops the lock; the lock file itself stays.
    if (descriptor >= 0) close(descriptor);
}
