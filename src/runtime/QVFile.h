#pragma once
// Whole files: reading one into memory, replacing one atomically.

#include <cstddef>
#include <string>

#include "runtime/QVTypes.h"

// Largest file read whole.
#define QV_FILE_MAX_READ (size_t{512} << 20)

// Where reading stopped: 0 read, 1 missing or no regular file, 2 cannot be opened (or is
// locked by another when exclusive), 3 a read failed, 4 larger than maxSize.
enum QV_FileReadStatus : int {
    QV_FILE_READ_DONE = 0,
    QV_FILE_READ_MISSING = 1,
    QV_FILE_READ_UNOPENED = 2,
    QV_FILE_READ_ERROR = 3,
    QV_FILE_READ_OVERSIZED = 4,
};

// Reads a regular file whole. Throws std::bad_alloc when memory runs out.
QV_FileReadStatus qv_file_read_all(const char *path, bool exclusive, size_t maxSize, std::string *content);
// Replaces or creates the file with exactly the mode (0600 for files holding credentials):
// written to a temporary file beside it, synced and renamed over it. 0 or an errno value.
int qv_file_write_all(const char *path, const char *data, size_t size, int mode);
