// Whole-file reading and atomic writing over POSIX.
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "runtime/posix/QVFilePlatform.h"

namespace {

// Closes the descriptor on whichever return ends the read, and its flock goes with it; -1 means
// that nothing was opened.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

// Content is left empty on each failure result, so a caller does not get part of a file.
QV_FileReadResult qv_file_platform_read(const char *path, bool exclusive, size_t maxSize, std::string *content) {
    content->clear();
    struct stat info {};
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return QV_FILE_READ_NO_INFO;
    if (static_cast<uint64_t>(info.st_size) > maxSize) return QV_FILE_READ_TOO_LARGE;
    Descriptor file;
    file.fd = open(path, O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return QV_FILE_READ_NO_OPEN;
    if (exclusive) {
        int locked;
        // A signal restarts the attempt, but a lock held elsewhere fails at once and is reported
        // like a file that cannot be opened.
        while ((locked = flock(file.fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (locked != 0) return QV_FILE_READ_NO_OPEN;
    }
    // Sized once from the file's size; a file that grows meanwhile is still read whole.
    content->resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    for (;;) {
        // A full buffer does not prove the end of the file. Below maxSize it grows by up to 65536
        // bytes and reading goes on; at maxSize a one-byte probe tells a file that ends there from
        // a longer one. With maxSize 100, a file of 100 bytes is returned, while one that has
        // grown to 101 is too large.
        if (have == content->size()) {
            if (content->size() >= maxSize) {
                char probe;
                ssize_t more = read(file.fd, &probe, 1);
                if (more == 0) break;
                content->clear();
                return more < 0 ? QV_FILE_READ_FAILED : QV_FILE_READ_TOO_LARGE;
            }
            content->resize(std::min(maxSize, content->size() + 65536));
        }
        ssize_t count = read(file.fd, content->data() + have, content->size() - have);
        if (count < 0) {
            if (errno == EINTR) continue;
            content->clear();
            return QV_FILE_READ_FAILED;
        }
        if (count == 0) break;
        have += static_cast<size_t>(count);
    }
    // Cuts off what no read has filled: the last growth may be unused, or the file may have shrunk
    // since stat.
    content->resize(have);
    return QV_FILE_READ_OK;
}

namespace {

// Fills a temporary file and renames it over path as the last step, so a reader that opens path
// finds either the old content or the new, whole. On an error, stage tells which step failed; a
// caller that does not care passes null.
int write_replacing(const char *path, const char *data, size_t size, int mode, const int64_t *seconds, int *stage) {
    int ignored = 0;
    if (stage == nullptr) stage = &ignored;
    *stage = QV_FILE_WRITE_CREATE;
    // A name in the same folder stays on the same file system, which rename requires.
    std::string name = std::string(path) + ".tmp-XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    // Made with O_EXCL: never opened through a link planted at the temporary name.
    int fd = mkostemp(temp.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno;
    *stage = QV_FILE_WRITE_DATA;
    // mkostemp creates the file with mode 0600, and fchmod sets the wanted mode whatever the
    // umask.
    int error = fchmod(fd, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
    while (error == 0 && size > 0) {
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            // EINTR leaves error at 0, so the loop tries the same bytes again; another error ends
            // it.
            if (errno != EINTR) error = errno;
            continue;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    // The data must be on disk before the rename, or a crash could leave path naming an empty or
    // partial file.
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (error == 0 && seconds != nullptr) {
        *stage = QV_FILE_WRITE_TIMES;
        struct timespec times[2];
        // The times are set after the last write, because a write would move the modification time
        // again.
        times[0].tv_sec = static_cast<time_t>(*seconds);
        times[0].tv_nsec = 0;
        times[1] = times[0];
        if (futimens(fd, times) != 0) error = errno;
    }
    // close can report a delayed write error. It counts as a data error even if the times were set
    // since, but does not replace an earlier one.
    if (close(fd) != 0 && error == 0) {
        *stage = QV_FILE_WRITE_DATA;
        error = errno;
    }
    if (error == 0) {
        *stage = QV_FILE_WRITE_RENAME;
        if (rename(temp.data(), path) != 0) error = errno;
    }
    // On any error the rename failed or was not reached, so the temporary file is still there to
    // remove.
    if (error != 0) unlink(temp.data());
    return error;
}

}  // namespace

int qv_file_platform_write(const char *path, const char *data, size_t size, int mode) {
    return write_replacing(path, data, size, mode, nullptr, nullptr);
}

int qv_file_platform_write_timed(const char *path, const char *data, size_t size, int mode, int64_t seconds,
                                 int *stage) {
    return write_replacing(path, data, size, mode, &seconds, stage);
}
