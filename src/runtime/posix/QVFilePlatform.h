#pragma once
// Platform part of whole-file reading and writing.

#include <cstddef>
#include <cstdint>
#include <string>

// Where reading a file stopped.
enum QV_FileReadResult : int {
    QV_FILE_READ_OK = 0,
    QV_FILE_READ_NO_INFO = 1,    // missing, or not a regular file
    QV_FILE_READ_NO_OPEN = 2,    // cannot be opened (or, when exclusive, is locked by another)
    QV_FILE_READ_FAILED = 3,     // a read failed, or the size changed while reading
    QV_FILE_READ_TOO_LARGE = 4,  // larger than the limit
};

// Reads a regular file whole into content; exclusive takes a non-blocking exclusive lock
// on it for the time of the read. Throws std::bad_alloc when memory runs out.
QV_FileReadResult qv_file_platform_read(const char *path, bool exclusive, size_t maxSize, std::string *content);

// Replaces (or creates) the file atomically with the given mode: temporary file in the same
// folder, written, synced, renamed over the path. 0 or an errno value.
int qv_file_platform_write(const char *path, const char *data, size_t size, int mode);

// Where a replacing write stopped.
enum QV_FileWriteStage : int {
    QV_FILE_WRITE_CREATE = 0,  // the temporary file could not be made
    QV_FILE_WRITE_DATA = 1,    // writing, syncing or closing it failed
    QV_FILE_WRITE_TIMES = 2,   // its times could not be set
    QV_FILE_WRITE_RENAME = 3,  // it could not take the path's place
};
// The same, never through a symbolic link, with the file's access and modification times set to the seconds
// (since 1970) before it takes the path's place (a link at the path is replaced, what it points to is not
// touched). 0 or an errno value; *stage (may be null) tells where it failed.
int qv_file_platform_write_timed(const char *path, const char *data, size_t size, int mode, int64_t seconds,
                                 int *stage);
