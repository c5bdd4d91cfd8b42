// Directories, walks, purges and path helpers.
#include "runtime/QVDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "runtime/ErrorHandler.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVDirectoryPlatform.h"
#include "runtime/posix/QVFilePlatform.h"
#include "runtime/posix/QVRuntimePlatform.h"

// Wraps the platform's directory and file calls with argument checks, logging and QV_Status
// results, and adds path building, directory walks and a purge of old files on top. Paths handed
// to join or to the hierarchy builders are first copied with '/' as the separator. A walk lives in
// a QV_DirWalk that qv_dir_next creates on its first call, advances on later calls, and frees at
// the end or on a read error. A caller that stops early must call qv_dir_close. The purge runs
// such a walk to its end, sorts what it found and only then deletes.
struct QV_DirWalk {
    // Owned by the walk: qv_dir_close closes it before deleting the struct.
    QV_DirPlatformReader *reader;
    std::string directory;  // where the files are
    std::string pattern;    // file-name pattern
};

namespace {

// Leaves room for the NUL in a buffer of QV_MAX_PATH bytes.
constexpr int kMaxPathLength = QV_MAX_PATH - 1;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

std::string with_slashes(const char *path) {
    std::string result(path);
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// The system's text for an errno value, in a buffer of its own.
struct ErrorText {
    char text[QV_ERROR_TEXT_SIZE];
    explicit ErrorText(int error) { qv_get_error_text(error, text); }
    const char *c_str() const { return text; }
};

// The temporary lives to the end of the full expression, so error_text(e).c_str() can be passed
// straight to qv_log, but the pointer must not be kept beyond that statement.
ErrorText error_text(int error) {
    return ErrorText(error);
}

// Any stat error counts as "not a directory", so a missing path and an unreadable one look the
// same to callers.
bool is_directory(const char *path) {
    QV_DirPlatformInfo info{};
    return qv_dir_platform_stat(path, &info) == 0 && info.isDirectory;
}

// Creates one level; an existing directory is fine, an existing file is not.
QV_Status make_level(const char *path) {
    if (is_directory(path)) return QV_OK;
    int error = qv_dir_platform_mkdir(path, 0777);
    // EEXIST is checked again because another process may create the directory between the first
    // test and the mkdir; it is an error only if something other than a directory has the name.
    if (error == 0 || (error == EEXIST && is_directory(path))) return QV_OK;
    qv_log(QV_LOG_ERROR, "Unable to create directory %s", path);
    QV_STACK_TRACE();
    return QV_IO_ERROR;
}

// Creates each prefix that ends before a separator and is a real component, then the whole path.
QV_Status make_hierarchy(const std::string &path, bool (*skipPrefix)(const std::string &prefix, bool first)) {
    // For "a/b/c" this makes "a", then "a/b", and the final call makes "a/b/c". The first failing
    // level ends the work, and levels already made stay.
    bool first = true;
    for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string prefix = path.substr(0, at);
        // The predicate is asked about every prefix, skipped or not, and sees first as true only
        // for the prefix before the first '/'.
        const bool skip = skipPrefix(prefix, first);
        first = false;
        if (skip) continue;
        if (make_level(prefix.c_str()) != QV_OK) return QV_IO_ERROR;
    }
    return make_level(path.c_str());
}

// Empty prefixes, and the first component of an absolute path ("" or "C:").
bool skip_absolute_start(const std::string &prefix, bool first) {
    // "/var/log" gives an empty first prefix, and "a//b" gives "a/" as its second; neither names a
    // new level.
    if (prefix.empty() || prefix.back() == '/') return true;
    // In "C:/x/y" the prefix "C:" is passed over and creation starts at "C:/x". A two-character
    // name ending in ':' further along the path is created like any other.
    return first && prefix.size() == 2 && prefix[1] == ':';
}

// Prefixes that end in a separator, ':' or a '.' component.
bool skip_backslash_prefix(const std::string &prefix, bool) {
    if (prefix.empty()) return true;
    const char last = prefix.back();
    if (last == '/' || last == ':') return true;
    // Skips "." and "a/.", but not "a." or "..", whose last dot does not follow a '/'.
    return last == '.' && (prefix.size() == 1 || prefix[prefix.size() - 2] == '/');
}

// The function argument is only the name shown in the log, so that messages point to the public
// entry that was called.
QV_Status check_mkdir_path(const char *path, const char *function) {
    if (path == nullptr || path[0] == '\0') {
        qv_log(QV_LOG_ERROR, "%s: NULL or empty argument", function);
        return QV_BAD_PARAMETER;
    }
    const size_t length = std::strlen(path);
    if (length > static_cast<size_t>(kMaxPathLength)) {
        qv_log(QV_LOG_ERROR, "%s: length %d of directory name %s is too long- max length is %d", function,
               static_cast<int>(length), path, kMaxPathLength);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// Splits "directory" + "pattern" into the folder to read and the file-name pattern.
bool split_walk(const char *directory, const char *pattern, std::string *folder, std::string *filePattern) {
    char joined[4096];
    if (pattern == nullptr || pattern[0] == '\0') pattern = "*";
    if (qv_path_join(joined, sizeof joined, directory, pattern) != QV_OK) return false;
    const char *slash = std::strrchr(joined, '/');
    // No slash is left when the directory is empty and the pattern is a bare name, so the current
    // directory is read. A slash at the very start means the root, which would otherwise become an
    // empty folder name.
    if (slash == nullptr) {
        *folder = ".";
        *filePattern = joined;
    } else {
        *folder = slash == joined ? std::string("/") : std::string(joined, static_cast<size_t>(slash - joined));
        *filePattern = slash + 1;
    }
    // As on the platform the patterns come from, "*.*" also matches names without a dot.
    if (*filePattern == "*.*") *filePattern = "*";
    return true;
}

void walk_error(int error, const char *directory) {
    qv_log(QV_LOG_ERROR, "Error %s opening/reading directory %s", error_text(error).c_str(), directory);
}

// The joined path into the buffer (see qv_path_join).
QV_Status join(char *buffer, size_t size, const char *directory, const char *name) {
    std::string first = directory != nullptr ? with_slashes(directory) : std::string();
    std::string second = name != nullptr ? with_slashes(name) : std::string();
    std::string result;
    // With one side empty the other is taken as it is, so a name keeps its leading '/' when there
    // is no directory.
    if (first.empty()) {
        result = second;
    } else if (second.empty()) {
        result = first;
    } else {
        // Exactly one '/' ends up between the parts: "a/" and "/b" give "a/b", and "/" with "x"
        // gives "/x". A name made only of slashes adds nothing, so "a" with "//" gives "a/".
        size_t start = second.find_first_not_of('/');
        // append throws std::out_of_range for a start beyond the string's end, so npos must be
        // replaced by the size.
        if (start == std::string::npos) start = second.size();
        while (first.size() > 1 && first.back() == '/') first.pop_back();
        result = first == "/" ? first : first + "/";
        result.append(second, start, std::string::npos);
    }
    // Equality is refused as well because the NUL needs a byte; nothing is written to the buffer
    // in that case.
    if (result.size() >= size) return QV_BAD_PARAMETER;
    std::memcpy(buffer, result.c_str(), result.size() + 1);
    return QV_OK;
}

}  // namespace

// Makes a single level with the path passed on unchanged; missing parents are the business of
// qv_mkdirhier.
QV_Status qv_mkdir(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        QV_NULL_PARAMETER("qv_mkdir");
        return QV_BAD_PARAMETER;
    }
    return make_level(path);
}

QV_Status qv_mkdirhier(const char *path) {
    QV_Status status = check_mkdir_path(path, "qv_mkdirhier");
    if (status != QV_OK) return status;
    // with_slashes runs inside the lambda so that the allocation of its copy is covered too.
    return qv_catch_bad_alloc("qv_mkdirhier", QV_OUT_OF_MEMORY,
                              [&] { return make_hierarchy(with_slashes(path), skip_absolute_start); });
}

QV_Status qv_mkdir_backslash_path(const char *path) {
    QV_Status status = check_mkdir_path(path, "qv_mkdir_backslash_path");
    if (status != QV_OK) return status;
    return qv_catch_bad_alloc("qv_mkdir_backslash_path", QV_OUT_OF_MEMORY,
                              [&] { return make_hierarchy(with_slashes(path), skip_backslash_prefix); });
}

QV_Status qv_rmdir(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_rmdir: NULL or empty parameter");
        return QV_BAD_PARAMETER;
    }
    if (qv_dir_platform_rmdir(path) != 0) {
        qv_log(QV_LOG_ERROR, "Unable to remove directory %s", path);
        return QV_IO_ERROR;
    }
    return QV_OK;
}

// QV_OK says only that the argument was usable; the outcome of the removal is neither returned nor
// logged.
QV_Status qv_rmdir_if_empty(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_rmdir_if_empty: NULL or empty parameter");
        return QV_BAD_PARAMETER;
    }
    qv_dir_platform_rmdir(path);  // fails when not empty
    return QV_OK;
}

// Reports in the style of unlink, with -1 and errno, and logs nothing.
int qv_unlink(const char *path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    return qv_dir_platform_unlink(path);
}

int qv_path_is_absolute(const char *path) {
    if (path == nullptr) return 0;
    if (is_separator(path[0])) return 1;
    const char c = path[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    // The tests run left to right and stop at the first mismatch, so a short string is not read
    // past its NUL. "C:/x" is absolute; "C:x" and "C:" are not.
    return letter && path[1] == ':' && is_separator(path[2]) ? 1 : 0;
}

const char *qv_path_first_separator(const char *path) {
    if (path == nullptr) return nullptr;
    for (const char *p = path; *p != '\0'; ++p)
        if (is_separator(*p)) return p;
    return nullptr;
}

const char *qv_path_last_separator(const char *path) {
    if (path == nullptr) return nullptr;
    const char *last = nullptr;
    for (const char *p = path; *p != '\0'; ++p)
        if (is_separator(*p)) last = p;
    return last;
}

// Returns a pointer into the argument. Only the last component is searched, so "a.b/c" has no
// extension; "x.tar.gz" gives "gz", and "name." gives an empty string rather than null.
const char *qv_path_extension(const char *path) {
    if (path == nullptr) return nullptr;
    const char *separator = qv_path_last_separator(path);
    const char *component = separator != nullptr ? separator + 1 : path;
    const char *dot = std::strrchr(component, '.');
    return dot != nullptr ? dot + 1 : nullptr;
}

QV_Status qv_path_join(char *buffer, size_t size, const char *directory, const char *name) {
    if (buffer == nullptr || size == 0) return QV_BAD_PARAMETER;
    // Clearing the buffer first leaves an empty string after a failed join. It also means that
    // neither directory nor name may point into the buffer.
    buffer[0] = '\0';
    return qv_catch_bad_alloc("qv_path_join", QV_OUT_OF_MEMORY, [&] { return join(buffer, size, directory, name); });
}

QV_Status qv_set_file_mtime(const char *path, const QV_Time *time) {
    if (path == nullptr || time == nullptr) {
        QV_NULL_PARAMETER("qv_set_file_mtime");
        return QV_BAD_PARAMETER;
    }
    const int64_t seconds = qv_time_to_unix_seconds(time);
    // A negative second count is turned into EINVAL without touching the file.
    int error = seconds < 0 ? EINVAL : qv_dir_platform_set_times(path, seconds);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Error %s setting file %s modification time", error_text(error).c_str(), path);
        return QV_SYSTEM_ERROR;
    }
    return QV_OK;
}

// Returns 0 or an errno value, not a QV_Status, and logs nothing; info is written only on success.
int qv_file_get_info(const char *path, QV_FileInfo *info) {
    if (path == nullptr || info == nullptr) return EINVAL;
    QV_DirPlatformInfo found{};
    const int error = qv_dir_platform_stat(path, &found);
    if (error != 0) return error;
    *info = {found.isDirectory, found.isRegular, found.size, found.modificationTime};
    return 0;
}

QV_Status qv_file_info_nofollow(const char *path, QV_FileInfo *info, int *systemError) {
    if (systemError != nullptr) *systemError = 0;
    if (path == nullptr || info == nullptr) {
        QV_NULL_PARAMETER("qv_file_info_nofollow");
        return QV_BAD_PARAMETER;
    }
    QV_DirPlatformInfo found{};
    const int error = qv_dir_platform_lstat(path, &found);
    // A missing file has its own status and leaves *systemError at 0, so callers can tell absence
    // from a real failure. Nothing is logged for either.
    if (error == ENOENT) return QV_NOT_FOUND;
    if (error != 0) {
        if (systemError != nullptr) *systemError = error;
        return QV_SYSTEM_ERROR;
    }
    info->isRegular = found.isRegular;
    info->isDirectory = found.isDirectory;
    info->size = found.size;
    info->modificationTime = found.modificationTime;
    return QV_OK;
}

// qv_file_replace hands the stage number from the platform writer to its caller unconverted, which
// is right only while both enumerations agree.
static_assert(int{QV_FILE_REPLACE_CREATE} == int{QV_FILE_WRITE_CREATE} &&
              int{QV_FILE_REPLACE_WRITE} == int{QV_FILE_WRITE_DATA} &&
              int{QV_FILE_REPLACE_TIMES} == int{QV_FILE_WRITE_TIMES} &&
              int{QV_FILE_REPLACE_RENAME} == int{QV_FILE_WRITE_RENAME});

QV_Status qv_file_replace(const char *path, const void *data, size_t size, const QV_Time *modificationTime,
                          int *systemError, int *stage) {
    if (systemError != nullptr) *systemError = 0;
    // The stage is preset before any check and stays at this value on success, so it means
    // something only together with QV_SYSTEM_ERROR.
    if (stage != nullptr) *stage = QV_FILE_REPLACE_CREATE;
    if (path == nullptr || (data == nullptr && size > 0) || modificationTime == nullptr) {
        QV_NULL_PARAMETER("qv_file_replace");
        return QV_BAD_PARAMETER;
    }
    const int64_t seconds = qv_time_to_unix_seconds(modificationTime);
    // Checked before the write, so a time that cannot be set leaves the existing file alone; it is
    // reported as a failure of the times stage.
    if (seconds < 0) {
        if (systemError != nullptr) *systemError = EINVAL;
        if (stage != nullptr) *stage = QV_FILE_REPLACE_TIMES;
        return QV_SYSTEM_ERROR;
    }
    int failedAt = QV_FILE_REPLACE_CREATE;
    const int error = qv_catch_bad_alloc("qv_file_replace", ENOMEM, [&] {
        return qv_file_platform_write_timed(path, static_cast<const char *>(data), size, 0644, seconds, &failedAt);
    });
    if (error == 0) return QV_OK;
    if (systemError != nullptr) *systemError = error;
    if (stage != nullptr) *stage = failedAt;
    return QV_SYSTEM_ERROR;
}

// Accepts a null or already closed walk, and nulls the caller's pointer so that a second close
// does nothing.
void qv_dir_close(QV_DirWalk **walk) {
    if (walk == nullptr || *walk == nullptr) return;
    qv_dir_platform_close((*walk)->reader);
    delete *walk;
    *walk = nullptr;
}

// Start with *walk null. After QV_OK, a non-null *walk means that entry holds a file, and a null
// one means the walk is over and entry was not filled. The pattern matters only on the first call;
// directory must be given every time but later serves only the error messages.
QV_Status qv_dir_next(QV_DirWalk **walk, const char *pattern, const char *directory, QV_DirEntry *entry) {
    if (walk == nullptr || directory == nullptr || entry == nullptr) {
        QV_NULL_PARAMETER("qv_dir_next");
        return QV_BAD_PARAMETER;
    }
    if (*walk == nullptr) {
        auto *made = new (std::nothrow) QV_DirWalk{nullptr, {}, {}};
        if (made == nullptr) return QV_OUT_OF_MEMORY;
        try {
            if (!split_walk(directory, pattern, &made->directory, &made->pattern)) {
                delete made;
                walk_error(ENAMETOOLONG, directory);
                return QV_SYSTEM_ERROR;
            }
        } catch (const std::bad_alloc &) {
            delete made;
            return QV_OUT_OF_MEMORY;
        }
        int error = qv_dir_platform_open(made->directory.c_str(), &made->reader);
        if (error != 0) {
            // The reader was not opened, so the struct is deleted directly instead of through
            // qv_dir_close. *walk is still null, and the next call would start afresh.
            delete made;
            walk_error(error, directory);
            return error == ENOMEM ? QV_OUT_OF_MEMORY : QV_SYSTEM_ERROR;
        }
        *walk = made;
    }
    QV_DirWalk *state = *walk;
    for (;;) {
        const char *name = nullptr;
        int error = qv_dir_platform_read(state->reader, &name);
        if (error != 0) {
            walk_error(error, directory);
            // Closing here nulls *walk, so a caller that gets an error has nothing left to free.
            qv_dir_close(walk);
            return QV_SYSTEM_ERROR;
        }
        if (name == nullptr) {
            qv_dir_close(walk);
            return QV_OK;
        }
        if (!qv_dir_platform_match(state->pattern.c_str(), name)) continue;
        const size_t length = std::strlen(name);
        // A name that does not fit the entry with its NUL is passed over rather than cut, since a
        // shortened name would refer to another file.
        if (length >= sizeof entry->name) continue;
        char path[QV_FULL_PATH_SIZE];
        QV_DirPlatformInfo info{};
        // A file that went away meanwhile, or anything that is no plain file, is passed over.
        if (qv_path_join(path, sizeof path, state->directory.c_str(), name) != QV_OK ||
            qv_dir_platform_stat(path, &info) != 0 || info.isDirectory || !info.isRegular)
            continue;
        entry->isDirectory = 0;
        std::memcpy(entry->name, name, length + 1);
        entry->modificationTime = info.modificationTime;
        return QV_OK;
    }
}

QV_Status qv_purge_excess_files(const char *directory, const char *pattern, int keep) {
    if (directory == nullptr) {
        QV_NULL_PARAMETER("qv_purge_excess_files");
        return QV_BAD_PARAMETER;
    }
    if (keep < 0) {
        qv_log(QV_LOG_ERROR, "qv_purge_excess_files: invalid number of files to keep %d", keep);
        return QV_BAD_PARAMETER;
    }
    if (pattern == nullptr || pattern[0] == '\0') pattern = "*";
    std::string folder;
    std::string filePattern;
    std::vector<QV_DirEntry> entries;
    try {
        // qv_dir_next does the same split for itself; it is repeated here to learn the folder,
        // which the deletion below needs to build full paths.
        if (!split_walk(directory, pattern, &folder, &filePattern)) {
            walk_error(ENAMETOOLONG, directory);
            return QV_SYSTEM_ERROR;
        }
        QV_DirWalk *walk = nullptr;
        do {
            QV_DirEntry entry{};
            QV_Status status = qv_dir_next(&walk, pattern, directory, &entry);
            if (status != QV_OK) {
                qv_dir_close(&walk);
                QV_STACK_TRACE();
                return status;
            }
            // The last successful call returns a null walk and no entry, so it must not be stored.
            if (walk != nullptr) {
                if (entries.size() == entries.capacity()) entries.reserve(entries.size() + 100);
                entries.push_back(entry);
            }
        } while (walk != nullptr);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }

    const int count = static_cast<int>(entries.size());
    // With keep at 0 every matching file goes on to be deleted.
    if (count <= keep) return QV_OK;
    qv_log(QV_LOG_INFO,
           "qv_purge_excess_files: Directory %s has %d files matching %s. Deleting %d oldest matching files...",
           directory, count, pattern, count - keep);
    // Newest first; names break ties so that the order does not depend on the walk.
    std::sort(entries.begin(), entries.end(), [](const QV_DirEntry &a, const QV_DirEntry &b) {
        if (a.modificationTime != b.modificationTime) return a.modificationTime > b.modificationTime;
        // For equal times the greater name counts as newer: of "log1" and "log2" with keep 1,
        // "log2" stays.
        return std::strcmp(a.name, b.name) > 0;
    });
    // The newest files fill the first keep places, so with 5 files and keep 3 the indexes 3 and 4
    // are deleted. A file that cannot be deleted is logged and the loop goes on; the result is
    // still QV_OK.
    for (size_t i = static_cast<size_t>(keep); i < entries.size(); ++i) {
        char path[4096];
        if (qv_path_join(path, sizeof path, folder.c_str(), entries[i].name) != QV_OK) continue;
        if (qv_dir_platform_unlink(path) == 0) {
            qv_log(QV_LOG_INFO, "  Deleted %s", path);
        } else {
            // Taken at once, because the calls that build and write the message may change errno.
            const int error = errno;
            qv_log(QV_LOG_ERROR, "  Error %s deleting file %s ", error_text(error).c_str(), path);
        }
    }
    return QV_OK;
}
