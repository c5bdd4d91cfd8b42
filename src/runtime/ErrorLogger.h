#pragma once
// The error log file: a QV_ErrorLogger that appends every log line, stamped with the
// local date and time, to one file and rotates it by size into numbered backups.
//
// Names and limits come from the environment (read once by qv_error_logger_init):
//   QV_BASE_LOGFILE_NAME       base name of the files (default: the caller's)
//   QV_LOGFILE_NAME_PATTERN    current file, one %s for the base ("%s.log")
//   QV_LOGFILE_BACKUP_PATTERN  backups, %s for the base and %d for the number ("%s.%d.log")
//   QV_NUM_BACKUP_LOGS         backups kept, 1 to 999 (5)
//   QV_FIRST_BACKUP_NUMBER     number of the newest backup, not negative (1)
//   QV_MAX_LOGFILE_SIZE        size in bytes that starts a rotation, at least 10240 (64512)
// A relative base name is taken below the current directory; every file is opened,
// rotated and reopened by the same absolute name. Files are created with mode 0600.
// One process at a time may own a log: the lock file "<current file>.lock" is held
// from init to finish, and a second owner is refused with status 3.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMutex.h"
#include "runtime/QVTypes.h"

struct QV_Time;

#define QV_LOGFILE_NAME_SIZE 260
#define QV_LOGFILE_DEFAULT_NUM_BACKUPS 5
#define QV_LOGFILE_DEFAULT_FIRST_BACKUP 1
#define QV_LOGFILE_DEFAULT_MAX_SIZE 64512
#define QV_LOGFILE_MIN_MAX_SIZE 10240

// State of one log file, the user data of its logger record.
struct QV_ErrorLogFile {
    FILE *file;              // the open current file, null when none
    int reserved;
    char *basePath;          // absolute base name; null when rotation is off
    QV_Mutex lock;           // recursive: serialises writing and rotation
    int rotationFailed;      // the failure notice was written; cleared by a good rotation
    char fileNamePattern[QV_LOGFILE_NAME_SIZE];
    char backupNamePattern[QV_LOGFILE_NAME_SIZE];
    int numBackups;
    int firstBackupNumber;
    int64_t maxFileSize;
    // Below: our own bookkeeping.
    char *filePath;          // absolute name of the current file
    int lockDescriptor;      // the held lock file, -1 when none
    int rotating;            // a rotation is under way (its banner must not start another)
    int fileLost;            // the file could not be reopened: lines go to stderr meanwhile
};

// Fills the logger record (user data, line callback; the sinks and the fatal callback
// cleared) and opens the log file. 0; 1 for a null record or an empty base name;
// 2 out of memory; the status of a failed variable read; 3 when the file cannot be
// opened or another process owns it; 4 when a name does not fit. On failure the
// record is left without state.
QV_Status qv_error_logger_init(QV_ErrorLogger *logger, const char *baseName);
// The line callback: writes "MM/DD/YYYY hh:mm:ss.mmm: <line>\n" in local time,
// rotating first. The fprintf result; 0 without state or file; 3 while the file is
// lost (the line then goes to the standard error stream).
int qv_error_logger_write(void *state, const QV_Time *time, const char *line);
// Rotates when the current file has reached the maximum size. 0 when nothing was to do
// or it was done; 1 for a null state or rotation off; 3 for a file error; 4 for a name
// that does not fit or a new file left by a failed rotation.
QV_Status qv_error_logger_rotate(QV_ErrorLogFile *state);
// Closes the file, frees the state and clears the record's user data. 1 for a null record
// or one that is still registered; 0 for a record without state.
QV_Status qv_error_logger_finish(QV_ErrorLogger *logger);

// Copies an environment variable (or, when unset or empty, the default). 0; 24 when unset
// without default ("Env var %s not found" at INFO); 1 when it does not fit.
QV_Status qv_getenv(const char *name, char *destination, size_t size, const char *defaultValue);

// The base name the application logs under: "<$XDG_STATE_HOME or ~/.local/state>/Sentrova/<baseName>",
// creating the folders (Sentrova with mode 0700).
QV_Status qv_error_logger_default_base(const char *baseName, char *buffer, size_t size);
