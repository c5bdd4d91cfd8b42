// Facts about the machine and the program.
#include "runtime/QVRuntimeInfo.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "runtime/ErrorHandler.h"
#include "runtime/QVBuildInfo.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVUtf.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVDirectoryPlatform.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVRuntimePlatform.h"

namespace {

// Added to each memory amount of the dump.
constexpr int64_t kMemoryAdjustment = 655360;

// A byte count as text, in a buffer of its own (the dump allocates nothing).
struct ByteText {
    char text[64];
    // A count that cannot be formatted becomes an empty text, which the dump prints as blanks.
    ByteText(int64_t count, int decimals) {
        if (qv_runtime_format_byte_count(static_cast<double>(count), decimals, text, sizeof text) != QV_OK)
            text[0] = '\0';
    }
    const char *c_str() const { return text; }
};

// Each call yields a separate temporary that lives until the end of the full logging statement.
// Two amounts can therefore appear in one line without sharing a buffer, but the pointer from
// c_str must not be kept beyond it.
ByteText byte_text(int64_t count, int decimals) {
    return ByteText(count, decimals);
}

void log_volume(void *, const QV_RuntimeVolume *volume) {
    qv_log(QV_LOG_INFO, "Drive %s Total %7s  Free %7s  Type: %s", volume->mountPoint,
           byte_text(volume->totalBytes, 0).c_str(), byte_text(volume->freeBytes, 0).c_str(),
           volume->ramDisk ? "RAM disk" : "Fixed drive");
}

// Logs nothing when the program path cannot be found, since the file name is derived from it.
void log_program_info() {
    char path[4096];
    if (qv_runtime_platform_program_path(path, sizeof path) != 0) return;
    qv_log(QV_LOG_INFO, "File %s info:", path);
#ifndef NDEBUG
    qv_log(QV_LOG_INFO, "  Debug build");
#endif
    // The program's texts are built in US English.
    qv_log(QV_LOG_INFO, "  Language: %s", "English (United States)");
    const char *separator = qv_path_last_separator(path);
    // "/usr/bin/tool" gives "tool"; a path without a separator is used whole.
    const char *fileName = separator != nullptr ? separator + 1 : path;
    qv_log(QV_LOG_INFO, "    %s = %s", "FileVersion", QV_PRODUCT_VERSION);
    qv_log(QV_LOG_INFO, "    %s = %s", "OriginalFilename", fileName);
    qv_log(QV_LOG_INFO, "    %s = %s", "ProductVersion", QV_PRODUCT_VERSION);
}

}  // namespace

int qv_runtime_get_os_kind(void) {
    return 0;
}

int qv_runtime_get_processor_count(void) {
    return qv_runtime_platform_processor_count();
}

int64_t qv_runtime_get_free_diskspace(const char *path) {
    int64_t freeBytes = 0;
    // The null argument stands for the total size, which is not wanted here.
    if (qv_runtime_platform_disk_space(path, &freeBytes, nullptr) != 0) {
        QV_ERROR_AT("qv_runtime_get_free_diskspace: failed");
        return -1;
    }
    return freeBytes;
}

// Adds up one level only, without entering sub-folders. An entry that cannot be examined is logged
// and left out of the sum, while a failure of the listing itself discards the sum and gives -1.
int64_t qv_runtime_get_directory_size(const char *directory) {
    if (directory == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_runtime_get_directory_size: null directory name");
        return -1;
    }
    QV_DirPlatformReader *reader = nullptr;
    int error = qv_dir_platform_open(directory, &reader);
    if (error != 0) {
        char text[QV_ERROR_TEXT_SIZE];
        qv_log(QV_LOG_ERROR, "Error %s opening/reading directory %s", qv_get_error_text(error, text), directory);
        return -1;
    }
    int64_t total = 0;
    for (;;) {
        const char *name = nullptr;
        error = qv_dir_platform_read(reader, &name);
        // A null name without an error marks the end of the listing; error is tested again after
        // the reader is closed.
        if (error != 0 || name == nullptr) break;
        char path[4096];
        QV_DirPlatformInfo info{};
        // A joined path that does not fit is treated like an entry whose information cannot be
        // read.
        if (qv_path_join(path, sizeof path, directory, name) != QV_OK || qv_dir_platform_stat(path, &info) != 0) {
            qv_log(QV_LOG_WARNING, "qv_runtime_get_directory_size: problem getting information for file %s", name);
            continue;
        }
        if (info.isRegular) total += info.size;
    }
    qv_dir_platform_close(reader);
    if (error != 0) {
        char text[QV_ERROR_TEXT_SIZE];
        qv_log(QV_LOG_ERROR, "Error %s opening/reading directory %s", qv_get_error_text(error, text), directory);
        return -1;
    }
    return total;
}

// A relative value of the variable counts as unset. With a home of "/home/user" and fallback
// ".local/share", the value "/srv/data" is used as it is, whereas "data" leads to
// "/home/user/.local/share".
int qv_runtime_get_xdg_folder(const char *variable, const char *fallback, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return EINVAL;
    const char *value = qv_runtime_platform_getenv(variable);
    if (value != nullptr && value[0] == '/') return qv_path_join(buffer, size, value, nullptr) == QV_OK ? 0 : ENAMETOOLONG;
    char home[QV_FULL_PATH_SIZE];
    int error = qv_runtime_platform_home_folder(home, sizeof home);
    if (error != 0) return error;
    return qv_path_join(buffer, size, home, fallback) == QV_OK ? 0 : ENAMETOOLONG;
}

// Finds the data folder, creates it if needed, and appends the program's folder and the
// sub-folder. Those last two are only joined to the path, not created. If the data folder cannot
// be had, the current directory takes its place and the call can still succeed.
QV_Status qv_runtime_get_appdata_path(const char *subFolder, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        QV_NULL_PARAMETER("qv_runtime_get_appdata_path");
        return QV_BAD_PARAMETER;
    }
    // Cleared first, so the failure returns below leave an empty string.
    buffer[0] = '\0';
    char folder[QV_FULL_PATH_SIZE];
    int error = qv_runtime_get_xdg_folder("XDG_DATA_HOME", ".local/share", folder, sizeof folder);
    // The home folder may itself be relative, and such a result would depend on the current
    // directory.
    if (error == 0 && !qv_path_is_absolute(folder)) error = EINVAL;
    if (error == 0) {
        QV_DirPlatformInfo info{};
        if (qv_dir_platform_stat(folder, &info) != 0) {
            // The per-user data folder is private to its user.
            char prefix[QV_FULL_PATH_SIZE];
            std::memcpy(prefix, folder, sizeof prefix);
            // Cuts the path at each slash in turn and restores it, starting after the root slash.
            // For "/home/user/.local/share" it checks "/home", "/home/user" and
            // "/home/user/.local"; the full path is made after the loop.
            for (char *at = std::strchr(prefix + 1, '/'); at != nullptr; at = std::strchr(at + 1, '/')) {
                *at = '\0';
                // The result is ignored, because a parent that could not be made also makes the
                // final mkdir fail, and that error is kept.
                if (qv_dir_platform_stat(prefix, &info) != 0) qv_dir_platform_mkdir_private(prefix, 0700);
                *at = '/';
            }
            error = qv_dir_platform_mkdir_private(folder, 0700);
            // Another process may have created the folder between the stat and this call.
            if (error == EEXIST) error = 0;
        } else if (!info.isDirectory) {
            error = ENOTDIR;
        }
    }
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Error 0x%x getting CSIDL_APPDATA, defaulting to current directory",
               static_cast<unsigned>(error));
        if (!qv_dir_platform_getcwd(folder, sizeof folder)) {
            qv_log(QV_LOG_ERROR, "szPath too small for getcwd");
            return QV_SYSTEM_ERROR;
        }
    }
    char base[4096];
    // Either join may fail for length; the buffer is then emptied again so that no partial path is
    // returned.
    if (qv_path_join(base, sizeof base, folder, "Tarnak") != QV_OK ||
        qv_path_join(buffer, size, base, subFolder) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Subdir %s too long to append to %s", subFolder != nullptr ? subFolder : "", folder);
        buffer[0] = '\0';
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// The buffer must hold QV_ERROR_TEXT_SIZE bytes, since its size is not passed and cannot be
// checked.
char *qv_get_error_text(int errorNumber, char *buffer) {
    if (buffer == nullptr) return nullptr;
    char text[1024];
    qv_runtime_platform_error_text(errorNumber, text, sizeof text);
    // The ANSI code page is UTF-8 here: the text is kept as it is, cut on a character boundary.
    size_t length = qv_utf8_cut_length(text, QV_ERROR_TEXT_SIZE - 1);
    // The length is at most QV_ERROR_TEXT_SIZE - 1, which leaves room for the terminator.
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

QV_Status qv_runtime_format_byte_count(double count, int decimals, char *buffer, size_t size) {
    // The empty last entry serves counts still above 1000 after the step to TB; they are printed
    // without a unit.
    static const char *const units[] = {" bytes", " KB", " MB", " GB", " TB", ""};
    if (buffer == nullptr || size == 0) return QV_BAD_PARAMETER;
    if (decimals < 0) decimals = 0;
    int unit = 0;
    // The limit is 1000 but the divisor 1024, which keeps the whole part short: 1000 stays "1000
    // bytes", while 1001 with two decimals becomes "0.98 KB". A negative count is never divided.
    while (count > 1000 && unit < 5) {
        count /= 1024;
        ++unit;
    }
    int length = qv_snprintf(buffer, size, "%.*f%s", decimals, count, units[unit]);
    // A length equal to the size or above means the text was cut, which is reported as a failure.
    return length >= 0 && static_cast<size_t>(length) < size ? QV_OK : QV_BAD_PARAMETER;
}

// Each part stands alone: a query that fails drops its own lines and the dump goes on. The text
// buffer is reused from one query to the next.
void qv_runtime_log_system_info(void) {
    char text[4096];
    if (qv_dir_platform_getcwd(text, sizeof text)) qv_log(QV_LOG_INFO, "Running in %s", text);
    log_program_info();
    if (qv_runtime_platform_os_text(text, sizeof text) == 0) qv_log(QV_LOG_INFO, "OS: %s", text);
    if (qv_runtime_platform_host_name(text, 1025) == 0) qv_log(QV_LOG_INFO, "Computer name: %s", text);

    QV_RuntimeMemory memory{};
    if (qv_runtime_platform_memory(&memory) == 0) {
        qv_log(QV_LOG_INFO, "RAM     Total %7s  Available %7s", byte_text(memory.ramTotal + kMemoryAdjustment, 0).c_str(),
               byte_text(memory.ramAvailable + kMemoryAdjustment, 0).c_str());
        qv_log(QV_LOG_INFO, "Page    Total %7s  Available %7s", byte_text(memory.pageTotal + kMemoryAdjustment, 0).c_str(),
               byte_text(memory.pageAvailable + kMemoryAdjustment, 0).c_str());
        qv_log(QV_LOG_INFO, "Virtual Total %7s  Available %7s",
               byte_text(memory.virtualTotal + kMemoryAdjustment, 0).c_str(),
               byte_text(memory.virtualAvailable + kMemoryAdjustment, 0).c_str());
    }
    qv_runtime_platform_volumes(log_volume, nullptr);
}

void qv_runtime_kill_self(void) {
    qv_log(QV_LOG_FATAL, "Killing myself...");
    qv_runtime_platform_terminate(2);
}

void qv_runtime_exit_after_failed_kill(void) {
    // Gives the termination already requested time to take effect before the ordinary exit is
    // tried.
    qv_thread_platform_sleep_ms(qv_runtime_time_limit_ms(QV_TIME_LIMIT_KILL_EXIT));
    qv_log(QV_LOG_FATAL, "TerminateProcess failed, trying exit()");
    qv_runtime_platform_exit(1);
}

namespace {

std::atomic<QV_ExitHook> s_exitHook{nullptr};

}  // namespace

// The exchange is one atomic step, so the caller gets exactly the hook it replaced and can put it
// back later.
QV_ExitHook qv_runtime_set_exit_hook(QV_ExitHook hook) { return s_exitHook.exchange(hook); }

void qv_runtime_exit(int exitCode) {
    // The hook is loaded once into a local, so removing it from another thread cannot make it null
    // between the test and the call.
    if (QV_ExitHook hook = s_exitHook.load()) {
        hook(exitCode);
        return;
    }
    qv_log(QV_LOG_FATAL, "Exiting with code %d", exitCode);
    qv_runtime_platform_exit(exitCode);
}
