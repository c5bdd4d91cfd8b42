// Files of the profile store over POSIX.
#include "runtime/posix/QVProfilePlatform.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// "/a/b" gives "/a" and a bare name gives ".". "/a" needs its own case, because cutting at the
// slash would leave an empty folder.
std::string parent_of(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

int write_all(int fd, const char *data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken.
        ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// 0 when the descriptor is a regular file; EISDIR for a folder, EINVAL for anything else.
int regular_file_error(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return errno;
    if (S_ISREG(st.st_mode)) return 0;
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
}

// A rename changes an entry of the folder, which fsync on the file does not cover; syncing the
// folder lets the new name survive a crash.
int sync_folder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Some file systems cannot sync a folder and answer EINVAL, which counts as success.
    int result = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return result;
}

}  // namespace

int qv_profile_platform_lock(const char *lockPath, int *descriptor) {
    *descriptor = -1;
    // O_NOFOLLOW refuses a symbolic link as the last part of the path. O_NONBLOCK keeps the open
    // from waiting on a device, which the type check then turns away.
    int fd = open(lockPath, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) return errno;
    int kind = regular_file_error(fd);
    if (kind != 0) {
        close(fd);
        return kind;
    }
    // Waits until the holder lets go; a signal just starts the wait again.
    while (flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int error = errno;
        close(fd);
        return error;
    }
    *descriptor = fd;
    return 0;
}

void qv_profile_platform_unlock(int descriptor) {
    if (descriptor < 0) return;
    // A descriptor inherited through fork shares this lock and would keep it after the close
    // alone, so it is released explicitly.
    flock(descriptor, LOCK_UN);
    close(descriptor);
}

int qv_profile_platform_read(const char *path, size_t maxSize, std::string *content) {
    content->clear();
    // Non-blocking, so that a FIFO or a device in place of the file cannot hold the store.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno;
    int error = regular_file_error(fd);
    if (error != 0) {
        close(fd);
        return error;
    }
    // Non-blocking mode was needed for the open alone; once the file is known to be regular,
    // reading goes on in the normal mode.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        close(fd);
        return error;
    }
    char block[16384];
    for (;;) {
        ssize_t count = read(fd, block, sizeof block);
        if (count < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            close(fd);
            return error;
        }
        if (count == 0) break;
        // Tested before the append, so content does not grow past maxSize. Blocks read earlier
        // stay in content on an error, so callers must go by the result.
        if (content->size() + static_cast<size_t>(count) > maxSize) {
            close(fd);
            return EFBIG;
        }
        content->append(block, static_cast<size_t>(count));
    }
    close(fd);
    return 0;
}

// Each step runs if those before it succeeded: mode, data, fsync, close, rename. Until the rename,
// path keeps its old content, and a failure removes the temporary file.
int qv_profile_platform_write(const char *path, const std::string &content) {
    std::string name = std::string(path) + ".tmp-XXXXXX";
    std::vector<char> temp(name.begin(), name.end());
    temp.push_back('\0');
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    int error = fchmod(fd, 0600) == 0 ? 0 : errno;
    if (error == 0) error = write_all(fd, content.data(), content.size());
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(temp.data(), path) != 0) error = errno;
    if (error != 0) {
        unlink(temp.data());
        return error;
    }
    // An error from here arrives after the new content is already in place under path.
    return sync_folder(parent_of(path));
}

int qv_profile_platform_move_aside(const char *path, std::string *newPath) {
    time_t now = time(nullptr);
    struct tm fields {};
    gmtime_r(&now, &fields);
    char stamp[32];
    // The UTC stamp takes 16 characters, well within the array.
    strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &fields);
    // Moves within the same second share a stamp, so a number tells them apart: the first target
    // ends in the stamp, the next in "-1", and so on up to "-999", after which EEXIST is returned.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = std::string(path) + ".corrupt-" + stamp;
        if (attempt > 0) target += "-" + std::to_string(attempt);
        // Never replaces an earlier copy.
        if (renameat2(AT_FDCWD, path, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            *newPath = target;
            // The file has already moved, so a failed folder sync does not turn the result into an
            // error.
            sync_folder(parent_of(path));
            return 0;
        }
        if (errno == EEXIST) continue;
        // These two codes mean that the flag is not supported here; another one is a failure of
        // the move itself.
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // File systems without RENAME_NOREPLACE: check first (the caller holds the store's lock).
        struct stat st {};
        // A plain rename would replace the earlier copy, so a taken name leads to the next number.
        if (lstat(target.c_str(), &st) == 0) continue;
        if (rename(path, target.c_str()) != 0) return errno;
        *newPath = target;
        sync_folder(parent_of(path));
        return 0;
    }
    return EEXIST;
}

int qv_profile_platform_exists(const char *path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing.
    return lstat(path, &st) == 0 ? 1 : 0;
}

// Makes missing parents first by calling itself. For "/a/b/c" with just "/a" present, the call for
// "/a/b" finds "/a", creates "/a/b" and returns, and then "c" is made. A folder that already
// exists ends the recursion and keeps its mode.
int qv_profile_platform_make_folder(const char *path) {
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    std::string parent = parent_of(folder);
    if (parent != folder) {
        int error = qv_profile_platform_make_folder(parent.c_str());
        if (error != 0) return error;
    }
    // EEXIST means that something took the name after the stat above; it is accepted as it is,
    // without the chmod.
    if (mkdir(folder.c_str(), 0700) != 0) return errno == EEXIST ? 0 : errno;
    // Restores owner bits that the umask may have taken from 0700.
    return chmod(folder.c_str(), 0700) == 0 ? 0 : errno;
}
