// The rotating error log file.
#include "runtime/ErrorLogger.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <new>

#include "runtime/QVDirectory.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"
#include "runtime/posix/QVDirectoryPlatform.h"
#include "runtime/posix/QVLogFilePlatform.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVRuntimePlatform.h"

namespace {

// For a base of /x/app the defaults give /x/app.log as the current file and /x/app.1.log,
// /x/app.2.log and so on as backups. kNewSuffix goes on the base (/x/app.new), while kLockSuffix
// goes on the finished current name (/x/app.log.lock).
constexpr const char *kDefaultNamePattern = "%s.log";
constexpr const char *kDefaultBackupPattern = "%s.%d.log";
constexpr const char *kNewSuffix = ".new";
constexpr const char *kLockSuffix = ".lock";
constexpr const char *kStateFolder = "Sentrova";
// Numbers are read from texts of at most 19 characters.
constexpr size_t kNumberTextSize = 20;
// The first backup number leaves room for every backup number after it.
constexpr int64_t kMaxFirstBackupNumber = INT_MAX - 1000;

// Room for a rotation failure: a path and the system's text.
constexpr size_t kFailureSize = QV_FULL_PATH_SIZE + QV_ERROR_TEXT_SIZE + 32;

// The system's text of an errno value, in a caller's buffer.
struct ErrorText {
    // The text lives inside the object, so c_str() is valid as long as the object is. A temporary
    // in an argument list lasts until the full call has returned, which is how the log calls here
    // use it.
    explicit ErrorText(int error) { qv_get_error_text(error, text); }
    const char *c_str() const { return text; }
    char text[QV_ERROR_TEXT_SIZE];
};

// failure must point to at least kFailureSize bytes, because the size is not passed along and
// sizeof would measure the pointer.
void describe_move_failure(char *failure, const char *path, int error) {
    qv_snprintf(failure, kFailureSize, "%s cannot be moved: %s", path, ErrorText(error).c_str());
}

// Holds the state's lock for a scope.
class StateLock {
public:
    // The lock is recursive, so a log line produced while the same thread is rotating can enter
    // qv_error_logger_write again without a deadlock.
    explicit StateLock(QV_ErrorLogFile *state) : state_(state) { qv_mutex_lock(&state_->lock); }
    ~StateLock() { qv_mutex_release(&state_->lock); }
    StateLock(const StateLock &) = delete;
    StateLock &operator=(const StateLock &) = delete;

private:
    QV_ErrorLogFile *state_;
};

// Counts the conversions of a name pattern; false for any other than %s, %d and %%.
bool count_conversions(const char *pattern, int *strings, int *numbers) {
    *strings = 0;
    *numbers = 0;
    for (const char *p = pattern; *p != '\0'; ++p) {
        if (*p != '%') continue;
        // Steps onto the character after the percent sign. For a pattern that ends in a lone %
        // this is the terminator, which falls to the last branch and returns false before the loop
        // could step past the end.
        ++p;
        if (*p == 's') {
            ++*strings;
        } else if (*p == 'd') {
            ++*numbers;
        } else if (*p != '%') {
            return false;
        }
    }
    return true;
}

// A name pattern passes with numbersWanted 0 and a backup pattern with 1. Exactly one %s is needed
// in both, so "%s.%d.log" is a good backup pattern but is refused as a name pattern.
bool pattern_is_valid(const char *pattern, int numbersWanted) {
    int strings = 0;
    int numbers = 0;
    return count_conversions(pattern, &strings, &numbers) && strings == 1 && numbers == numbersWanted;
}

// Fills a checked pattern with the base and the number (the patterns come from the
// environment, so they never reach printf). False when the name does not fit.
bool fill_pattern(char *out, size_t size, const char *pattern, const char *base, int64_t number) {
    size_t pos = 0;
    auto append = [&](const char *text, size_t length) {
        // Equality is refused too, since the terminator still needs a byte: with size 10 and pos
        // 6, three more characters fit and four do not.
        if (pos + length >= size) return false;
        memcpy(out + pos, text, length);
        pos += length;
        return true;
    };
    for (const char *p = pattern; *p != '\0'; ++p) {
        bool fits = true;
        // The pattern must have passed pattern_is_valid. The character after a percent sign is
        // then s, d or a second percent sign, and the last branch can take the remaining case
        // without looking.
        if (*p != '%') {
            fits = append(p, 1);
        } else if (*++p == 's') {
            fits = append(base, strlen(base));
        } else if (*p == 'd') {
            char digits[24];
            // std::to_chars writes no terminator and follows no locale; the length comes from the
            // end pointer. An int64_t takes at most 20 characters, so the 24 bytes suffice and the
            // result needs no check.
            auto result = std::to_chars(digits, digits + sizeof digits, number);
            fits = append(digits, static_cast<size_t>(result.ptr - digits));
        } else {
            fits = append("%", 1);
        }
        if (!fits) return false;
    }
    out[pos] = '\0';
    return true;
}

// A negative result of qv_snprintf is taken as a name that does not fit.
bool join_suffix(char *out, size_t size, const char *path, const char *suffix) {
    return qv_snprintf(out, size, "%s%s", path, suffix) >= 0;
}

// Reads a numeric variable with its default and range; the range messages go to stdout.
QV_Status read_number(const char *variable, int64_t low, int64_t high, int64_t defaultValue, const char *rule,
                      int64_t *value) {
    char text[kNumberTextSize] = "";
    // No default is passed, so an unset or empty variable comes back as QV_NOT_FOUND and keeps
    // defaultValue. A text too long for the buffer is a real failure and stops the initialisation.
    QV_Status status = qv_getenv(variable, text, sizeof text, nullptr);
    *value = defaultValue;
    if (status == QV_NOT_FOUND) return QV_OK;
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    int64_t read = qv_atoi64(text);
    // Both limits are allowed values. A number outside them is not an error: the default stays in
    // place, a message is printed and the caller goes on.
    if (read < low || read > high) {
        printf("%s (%lld) %s, resetting to default %lld\n", variable, static_cast<long long>(read), rule,
               static_cast<long long>(defaultValue));
        fflush(stdout);
        return QV_OK;
    }
    *value = read;
    return QV_OK;
}

// pattern must hold QV_LOGFILE_NAME_SIZE bytes. A pattern that is too long fails the call, whereas
// one with the wrong fields is replaced by defaultValue, which must itself be valid and fit.
QV_Status read_pattern(const char *variable, const char *defaultValue, int numbersWanted, const char *rule,
                       char *pattern) {
    QV_Status status = qv_getenv(variable, pattern, QV_LOGFILE_NAME_SIZE, defaultValue);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    if (!pattern_is_valid(pattern, numbersWanted)) {
        printf("%s (%s) %s, resetting to default %s\n", variable, pattern, rule, defaultValue);
        fflush(stdout);
        strcpy(pattern, defaultValue);
    }
    return QV_OK;
}

// The base name made absolute: below the current directory unless it begins with a separator.
QV_Status make_base_path(const char *baseName, char **basePath) {
    char path[QV_FULL_PATH_SIZE];
    // A leading backslash counts as a separator here as well, so such a name is not placed below
    // the current directory.
    if (baseName[0] == '/' || baseName[0] == '\\') {
        if (qv_path_join(path, sizeof path, baseName, nullptr) != QV_OK) return QV_EXTERNAL_ERROR;
    } else {
        char directory[QV_FULL_PATH_SIZE];
        if (!qv_dir_platform_getcwd(directory, sizeof directory)) {
            qv_log(QV_LOG_ERROR, "Log file: the current directory cannot be read");
            return QV_IO_ERROR;
        }
        if (qv_path_join(path, sizeof path, directory, baseName) != QV_OK) return QV_EXTERNAL_ERROR;
    }
    *basePath = qv_strdup(path);
    return *basePath != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
}

// Works on a half-built state as well as a full one: the file and the mutex are tested first, and
// lockDescriptor is -1 until a lock is held. The file is closed before the lock is given up, so
// that the next owner does not start while this one still has it open. The destructor is called by
// hand because the object was placed in qv_calloc memory.
void free_state(QV_ErrorLogFile *state) {
    if (state->file != nullptr) fclose(state->file);
    qv_logfile_platform_unlock(state->lockDescriptor);
    qv_free(state->basePath);
    qv_free(state->filePath);
    if (state->lock.platform != nullptr) qv_mutex_finish(&state->lock);
    state->~QV_ErrorLogFile();
    qv_free(state);
}

// Writes one stamped line; the result of fprintf.
int write_stamped(FILE *file, const char *line) {
    QV_Time now{};
    qv_time_init_now_local(&now);
    int written = fprintf(file, "%02d/%02d/%04d %02d:%02d:%02d.%03d: %s\n", now.month, now.day, now.year, now.hour,
                          now.minute, now.second, now.millisecond, line);
    // Flushed after each line, so that a line is handed to the system before the call returns and
    // is not lost in the stream's buffer if the process dies.
    fflush(file);
    return written;
}

// Reopens the current file after it was lost; false while it cannot be.
bool reopen_current(QV_ErrorLogFile *state) {
    FILE *file = nullptr;
    if (qv_logfile_platform_open_append(state->filePath, &file) != 0) {
        // The notice is printed on the first failure alone. qv_error_logger_write tries again with
        // every line while fileLost is set, and would otherwise repeat it each time.
        if (!state->fileLost)
            fprintf(stderr, "Log file %s cannot be reopened; logging to the standard error stream\n", state->filePath);
        state->fileLost = 1;
        return false;
    }
    // The old stream must already be closed and state->file null, as this assignment would leak it
    // otherwise.
    state->file = file;
    // fileLost is still set here if an earlier attempt failed, so the note about the gap appears
    // only when lines did go elsewhere.
    if (state->fileLost) write_stamped(file, "Log file reopened; lines in between went to the standard error stream");
    state->fileLost = 0;
    return true;
}

// After a failed backup shift: the current file stays where it is (or the new file takes
// its name when it was already moved), so no new file is left to block later rotations.
void recover_from_failed_shift(QV_ErrorLogFile *state, const char *newPath) {
    if (state->file != nullptr) {
        fclose(state->file);
        state->file = nullptr;
    }
    // EEXIST serves as a marker for "the current file is still in place". It leads to the removal
    // below, as does a failed rename; after a successful rename error is 0 and nothing is removed.
    int error = qv_logfile_platform_exists(state->filePath) ? EEXIST
                                                           : qv_logfile_platform_rename(newPath, state->filePath);
    if (error != 0) error = qv_logfile_platform_remove(newPath);
    if (error != 0) qv_log(QV_LOG_ERROR, "Log rotation: %s cannot be cleared: %s", newPath, ErrorText(error).c_str());
    reopen_current(state);
}

// Moves the backups one number on and the current file to the first backup. A failure
// is described in failure (logged by the caller once the current file is back).
QV_Status shift_backups(QV_ErrorLogFile *state, char *failure) {
    char from[QV_FULL_PATH_SIZE];
    char to[QV_FULL_PATH_SIZE];
    const int64_t first = state->firstBackupNumber;
    // Runs from the oldest backup down, so each target name has been vacated before a file is
    // moved to it. With 5 backups and first number 1, number 5 is removed, 4 becomes 5, 3 becomes
    // 4, 2 becomes 3 and 1 becomes 2; the current file then becomes 1. Counting upwards would move
    // a file onto the next one before that was out of the way.
    for (int64_t i = state->numBackups; i >= 1; --i) {
        if (!fill_pattern(from, sizeof from, state->backupNamePattern, state->basePath, i + first - 1)) {
            qv_snprintf(failure, kFailureSize, "a backup name does not fit");
            return QV_EXTERNAL_ERROR;
        }
        // Gaps are normal, for instance before the full number of backups has been reached.
        if (!qv_logfile_platform_exists(from)) continue;
        int error = 0;
        if (i == state->numBackups) {
            error = qv_logfile_platform_remove(from);
        } else {
            if (!fill_pattern(to, sizeof to, state->backupNamePattern, state->basePath, i + first)) {
                qv_snprintf(failure, kFailureSize, "a backup name does not fit");
                return QV_EXTERNAL_ERROR;
            }
            error = qv_logfile_platform_rename(from, to);
        }
        if (error != 0) {
            describe_move_failure(failure, from, error);
            return QV_IO_ERROR;
        }
    }
    if (!fill_pattern(to, sizeof to, state->backupNamePattern, state->basePath, first)) {
        qv_snprintf(failure, kFailureSize, "a backup name does not fit");
        return QV_EXTERNAL_ERROR;
    }
    if (qv_logfile_platform_exists(state->filePath)) {
        int error = qv_logfile_platform_rename(state->filePath, to);
        if (error != 0) {
            describe_move_failure(failure, state->filePath, error);
            return QV_IO_ERROR;
        }
    }
    return QV_OK;
}

// The rotation under the held lock.
QV_Status rotate_locked(QV_ErrorLogFile *state) {
    // A rotation that is already under way counts as nothing to do, so a nested call returns
    // QV_OK.
    if (state->file == nullptr || state->rotating) return QV_OK;
    int64_t size = 0;
    int linked = 1;
    if (qv_logfile_platform_file_state(state->file, &size, &linked) != 0) return QV_IO_ERROR;
    if (size < state->maxFileSize) return QV_OK;

    char newPath[QV_FULL_PATH_SIZE];
    if (!join_suffix(newPath, sizeof newPath, state->basePath, kNewSuffix)) return QV_EXTERNAL_ERROR;
    FILE *fresh = nullptr;
    // The new file is created before anything is moved. If that fails, the current file is still
    // open and untouched, and logging simply goes on in it.
    int error = qv_logfile_platform_create_new(newPath, &fresh);
    // Left over from an earlier rotation; it gets a status of its own and is not overwritten.
    // qv_error_logger_init clears such a file at the next start.
    if (error == EEXIST) return QV_EXTERNAL_ERROR;
    if (error != 0) return QV_IO_ERROR;
    fclose(state->file);
    state->file = fresh;

    // Must be set before the banner: when this logger is registered, the banner's lines come back
    // through qv_error_logger_write and go to the new file without starting another rotation.
    state->rotating = 1;
    qv_log_banner();
    char failure[kFailureSize] = "";
    QV_Status status = shift_backups(state, failure);
    if (status == QV_OK) {
        // Closed before the rename and then opened again under the final name, so from here on the
        // stream belongs to filePath and no longer to the temporary name.
        fclose(state->file);
        state->file = nullptr;
        error = qv_logfile_platform_rename(newPath, state->filePath);
        if (error != 0) {
            status = QV_IO_ERROR;
            describe_move_failure(failure, newPath, error);
        } else if (!reopen_current(state)) {
            status = QV_IO_ERROR;
        }
    }
    // A failed reopen leaves failure empty and is not recovered here: the files are already in
    // their final places, and fileLost makes later writes try again.
    if (status != QV_OK && failure[0] != '\0') {
        recover_from_failed_shift(state, newPath);
        // Logged after the recovery, so that the message can reach the reopened current file.
        // While rotating is still set, it cannot start a rotation itself.
        qv_log(QV_LOG_ERROR, "Log rotation: %s", failure);
    }
    state->rotating = 0;
    return status;
}

}  // namespace

QV_Status qv_getenv(const char *name, char *destination, size_t size, const char *defaultValue) {
    if (name == nullptr || destination == nullptr || size == 0) {
        QV_NULL_PARAMETER("qv_getenv");
        return QV_BAD_PARAMETER;
    }
    const char *value = qv_runtime_platform_getenv(name);
    // A variable that is set but empty is treated like an unset one.
    if (value == nullptr || value[0] == '\0') {
        if (defaultValue == nullptr) {
            qv_log(QV_LOG_INFO, "Env var %s not found", name);
            return QV_NOT_FOUND;
        }
        value = defaultValue;
    }
    size_t length = strlen(value);
    // Nothing is copied when the text does not fit; a shortened path or number would be worse than
    // a failure.
    if (length + 1 > size) {
        qv_log(QV_LOG_ERROR, "qv_getenv(%s) destination buffer must be at least %d bytes", name,
               static_cast<int>(length + 1));
        return QV_BAD_PARAMETER;
    }
    memcpy(destination, value, length + 1);
    return QV_OK;
}

// Builds the whole state first and fills the logger record at the very end, so a failure on the
// way leaves the record untouched. The order matters: names and limits, then the lock file, then
// the leftover new file, then the log itself, so no log file is touched before ownership is
// certain.
QV_Status qv_error_logger_init(QV_ErrorLogger *logger, const char *baseName) {
    if (logger == nullptr) {
        QV_NULL_PARAMETER("qv_error_logger_init");
        return QV_BAD_PARAMETER;
    }
    void *memory = qv_calloc(sizeof(QV_ErrorLogFile));
    if (memory == nullptr) return QV_OUT_OF_MEMORY;
    auto *state = new (memory) QV_ErrorLogFile{};
    // Set before the first possible failure, because 0 is a valid descriptor and free_state would
    // otherwise give up one that is not ours.
    state->lockDescriptor = -1;
    auto fail = [&](QV_Status status) {
        free_state(state);
        return status;
    };
    if (qv_mutex_create(&state->lock) != QV_OK) {
        QV_STACK_TRACE();
        return fail(QV_OUT_OF_MEMORY);
    }

    char base[QV_FULL_PATH_SIZE];
    QV_Status status = qv_getenv("QV_BASE_LOGFILE_NAME", base, sizeof base, baseName);
    // An empty variable falls back to baseName, so base can be empty here only when baseName is
    // empty.
    if (status == QV_OK && base[0] == '\0') status = QV_BAD_PARAMETER;
    if (status == QV_OK)
        status = read_pattern("QV_LOGFILE_NAME_PATTERN", kDefaultNamePattern, 0, "must hold one %s and no other field",
                              state->fileNamePattern);
    if (status == QV_OK)
        status = read_pattern("QV_LOGFILE_BACKUP_PATTERN", kDefaultBackupPattern, 1,
                              "must hold one %s, one %d and no other field", state->backupNamePattern);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return fail(status);
    }
    status = make_base_path(base, &state->basePath);
    char path[QV_FULL_PATH_SIZE];
    // The number 0 is a filler, as the checked name pattern has no %d.
    if (status == QV_OK && !fill_pattern(path, sizeof path, state->fileNamePattern, state->basePath, 0))
        status = QV_EXTERNAL_ERROR;
    if (status == QV_OK && (state->filePath = qv_strdup(path)) == nullptr) status = QV_OUT_OF_MEMORY;
    if (status != QV_OK) {
        qv_log(QV_LOG_ERROR, "Log file name for %s cannot be made", base);
        return fail(status);
    }

    int64_t numBackups = 0;
    int64_t first = 0;
    int64_t maxSize = 0;
    status = read_number("QV_NUM_BACKUP_LOGS", 1, 999, QV_LOGFILE_DEFAULT_NUM_BACKUPS, "must be between 1 and 999",
                         &numBackups);
    if (status == QV_OK)
        status = read_number("QV_FIRST_BACKUP_NUMBER", 0, kMaxFirstBackupNumber, QV_LOGFILE_DEFAULT_FIRST_BACKUP,
                             "must be non-negative", &first);
    if (status == QV_OK)
        status = read_number("QV_MAX_LOGFILE_SIZE", QV_LOGFILE_MIN_MAX_SIZE, INT64_MAX, QV_LOGFILE_DEFAULT_MAX_SIZE,
                             "must be >= 10240", &maxSize);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return fail(status);
    }
    // Both casts keep the value, since read_number has limited the first to 999 and the second to
    // kMaxFirstBackupNumber, below INT_MAX.
    state->numBackups = static_cast<int>(numBackups);
    state->firstBackupNumber = static_cast<int>(first);
    state->maxFileSize = maxSize;

    // Only one owner: another instance would rotate the same files under this one.
    char lockPath[QV_FULL_PATH_SIZE];
    if (!join_suffix(lockPath, sizeof lockPath, state->filePath, kLockSuffix)) return fail(QV_EXTERNAL_ERROR);
    int error = qv_logfile_platform_lock(lockPath, &state->lockDescriptor);
    if (error != 0) {
        if (error == EWOULDBLOCK)
            qv_log(QV_LOG_ERROR, "Log file %s is in use by another instance", state->filePath);
        else
            qv_log(QV_LOG_ERROR, "Log lock file %s cannot be opened: %s", lockPath, ErrorText(error).c_str());
        return fail(QV_IO_ERROR);
    }

    // A new file left by an interrupted rotation.
    char newPath[QV_FULL_PATH_SIZE];
    if (!join_suffix(newPath, sizeof newPath, state->basePath, kNewSuffix)) return fail(QV_EXTERNAL_ERROR);
    // This comes after the lock, because before it the new file could belong to a rotation of
    // another running instance. If it cannot be removed, each rotation would fail on it, so
    // rotation is switched off by clearing basePath and plain logging continues.
    if (qv_logfile_platform_exists(newPath) && qv_logfile_platform_remove(newPath) != 0) {
        qv_log(QV_LOG_WARNING, "Log file %s cannot be deleted; log rotation is off", newPath);
        qv_free(state->basePath);
        state->basePath = nullptr;
    }

    error = qv_logfile_platform_open_append(state->filePath, &state->file);
    if (error != 0) {
        qv_log(QV_LOG_ERROR, "Log file %s cannot be opened: %s", state->filePath, ErrorText(error).c_str());
        return fail(QV_IO_ERROR);
    }

    logger->userData = state;
    logger->lineCallback = qv_error_logger_write;
    logger->errorSink = nullptr;
    logger->warningSink = nullptr;
    logger->reserved = 0;
    logger->fatalCallback = nullptr;
    return QV_OK;
}

// The caller's time is ignored and write_stamped reads the clock itself. The steps are ordered:
// first make sure there is a usable file, then rotate if it is full, then write, so the line that
// finds the file full lands in the new one.
int qv_error_logger_write(void *userData, const QV_Time *, const char *line) {
    auto *state = static_cast<QV_ErrorLogFile *>(userData);
    if (state == nullptr || line == nullptr) return 0;
    StateLock guard(state);
    // Skipped during a rotation, when the open file is the new one and its name is about to
    // change.
    if (state->file != nullptr && !state->rotating) {
        int64_t size = 0;
        int linked = 1;
        if (qv_logfile_platform_file_state(state->file, &size, &linked) == 0 && !linked) {
            // Removed under us (its folder too, perhaps): writing on would lose every line.
            fclose(state->file);
            state->file = nullptr;
            reopen_current(state);
        }
    } else if (state->file == nullptr && state->fileLost) {
        reopen_current(state);
    }

    if (state->basePath != nullptr && state->file != nullptr && !state->rotating) {
        // QV_OK also covers a file that is still below the limit. After a failure the rotation is
        // tried again with the next line, but rotationFailed keeps the notice to one until a call
        // succeeds.
        if (rotate_locked(state) == QV_OK) {
            state->rotationFailed = 0;
        } else if (!state->rotationFailed) {
            state->rotationFailed = 1;
            if (state->file != nullptr) {
                fputs("ERROR: Log rotation failed\n", state->file);
                fflush(state->file);
            }
        }
    }
    if (state->file == nullptr) {
        // Lost, or between the steps of a rotation: never dropped.
        write_stamped(stderr, line);
        return state->fileLost ? QV_IO_ERROR : 0;
    }
    return write_stamped(state->file, line);
}

QV_Status qv_error_logger_rotate(QV_ErrorLogFile *state) {
    if (state == nullptr || state->basePath == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_error_logger_rotate: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // rotate_locked expects the lock to be held, as it closes and replaces state->file.
    StateLock guard(state);
    return rotate_locked(state);
}

QV_Status qv_error_logger_finish(QV_ErrorLogger *logger) {
    if (logger == nullptr) {
        QV_NULL_PARAMETER("qv_error_logger_finish");
        return QV_BAD_PARAMETER;
    }
    // Makes a second call harmless, as the first one clears userData.
    if (logger->userData == nullptr) return QV_OK;
    // While the logger is registered, qv_log could still call back with the state, so it must be
    // unregistered before the state is freed.
    if (qv_get_error_logger() == logger) {
        qv_log(QV_LOG_ERROR, "qv_error_logger_finish: the logger is still registered");
        return QV_BAD_PARAMETER;
    }
    free_state(static_cast<QV_ErrorLogFile *>(logger->userData));
    logger->userData = nullptr;
    logger->lineCallback = nullptr;
    return QV_OK;
}

QV_Status qv_error_logger_default_base(const char *baseName, char *buffer, size_t size) {
    if (baseName == nullptr || baseName[0] == '\0' || buffer == nullptr || size == 0) {
        QV_NULL_PARAMETER("qv_error_logger_default_base");
        return QV_BAD_PARAMETER;
    }
    // Callers that ignore the status find an empty string if a step before the final join fails.
    buffer[0] = '\0';
    char stateHome[QV_FULL_PATH_SIZE];
    char folder[QV_FULL_PATH_SIZE];
    int error = qv_runtime_get_xdg_folder("XDG_STATE_HOME", ".local/state", stateHome, sizeof stateHome);
    if (error != 0 || qv_path_join(folder, sizeof folder, stateHome, kStateFolder) != QV_OK) {
        // A join that fails leaves error at 0, so ENAMETOOLONG supplies the text for that case.
        qv_log(QV_LOG_ERROR, "Log folder: no state folder: %s", ErrorText(error != 0 ? error : ENAMETOOLONG).c_str());
        return QV_IO_ERROR;
    }
    // The parent folders are made first, because the private folder below is a single mkdir and
    // needs its parent.
    if (qv_mkdirhier(stateHome) != QV_OK) {
        QV_STACK_TRACE();
        return QV_IO_ERROR;
    }
    // The log names servers and users: its folder is private.
    error = qv_dir_platform_mkdir_private(folder, 0700);
    // EEXIST is the normal case from the second start on.
    if (error != 0 && error != EEXIST) {
        qv_log(QV_LOG_ERROR, "Log folder %s cannot be created: %s", folder, ErrorText(error).c_str());
        return QV_IO_ERROR;
    }
    if (qv_path_join(buffer, size, folder, baseName) != QV_OK) {
        qv_log(QV_LOG_ERROR, "Log folder %s: the base name %s does not fit", folder, baseName);
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}
