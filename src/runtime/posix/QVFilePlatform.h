#pragma once
// Platform part of whole-file reading and writing.

#include <cstddef>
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
