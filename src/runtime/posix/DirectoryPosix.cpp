// Directories and file information over POSIX.
#include "runtime/posix/QVDirectoryPlatform.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

// Creates, removes, inspects and lists directories through POSIX calls, with errno as the usual
// error result. A reader owns one DIR stream: open makes it, read draws one name at a time, and
// close ends the stream and frees the record. A name handed out by read lies in the stream's own
// memory, so it must be copied if it is needed after the next read or the close.
struct QV_DirPlatformReader {
    DIR *dir;
};

int qv_dir_platform_mkdir(const char *path, int mode) {
    return mkdir(path, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int qv_dir_platform_mkdir_private(const char *path, int mode) {
    if (mkdir(path, static_cast<mode_t>(mode)) != 0) return errno;
    // mkdir loses the bits masked by the umask, and chmod puts them back: under umask 077, a mode
    // of 0750 would otherwise end up as 0700.
    return chmod(path, static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

int qv_dir_platform_rmdir(const char *path) {
    return rmdir(path) == 0 ? 0 : errno;
}

int qv_dir_platform_unlink(const char *path) {
    return unlink(path);
}

namespace {

void fill_info(const struct stat &st, QV_DirPlatformInfo *info) {
    info->isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
    info->isRegular = S_ISREG(st.st_mode) ? 1 : 0;
    info->size = static_cast<int64_t>(st.st_size);
    info->modificationTime = static_cast<int64_t>(st.st_mtim.tv_sec);
}

}  // namespace

int qv_dir_platform_lstat(const char *path, QV_DirPlatformInfo *info) {
    struct stat st {};
    if (lstat(path, &st) != 0) return errno;
    fill_info(st, info);
    return 0;
}

int qv_dir_platform_stat(const char *path, QV_DirPlatformInfo *info) {
    struct stat st {};
    if (stat(path, &st) != 0) return errno;
    fill_info(st, info);
    return 0;
}

int qv_dir_platform_set_times(const char *path, int64_t seconds) {
    struct timeval times[2];
    times[0].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_usec = 0;
    // utimes takes the access time first and the modification time second; both get the same whole
    // second.
    times[1] = times[0];
    return utimes(path, times) == 0 ? 0 : errno;
}

int qv_dir_platform_open(const char *directory, QV_DirPlatformReader **reader) {
    *reader = nullptr;
    DIR *dir = opendir(directory);
    if (dir == nullptr) return errno;
    auto *made = new (std::nothrow) QV_DirPlatformReader{dir};
    if (made == nullptr) {
        // No reader exists yet to own the stream, so it has to be closed here.
        closedir(dir);
        return ENOMEM;
    }
    *reader = made;
    return 0;
}

int qv_dir_platform_read(QV_DirPlatformReader *reader, const char **name) {
    *name = nullptr;
    for (;;) {
        // readdir returns null both at the end and on failure, and errno alone tells them apart.
        // Cleared before the call, it makes the end come out as 0 with a null name.
        errno = 0;
        struct dirent *entry = readdir(reader->dir);
        if (entry == nullptr) return errno;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        *name = entry->d_name;
        return 0;
    }
}

void qv_dir_platform_close(QV_DirPlatformReader *reader) {
    // A failed open leaves the reader null, so closing it afterwards does nothing.
    if (reader == nullptr) return;
    closedir(reader->dir);
    delete reader;
}

int qv_dir_platform_match(const char *pattern, const char *name) {
    // FNM_PERIOD is not set, so a wildcard also matches a leading dot. An error from fnmatch
    // counts as no match.
    return fnmatch(pattern, name, FNM_NOESCAPE) == 0 ? 1 : 0;
}
