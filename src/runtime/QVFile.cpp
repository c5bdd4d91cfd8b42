// Whole files, over the platform layer.
#include "runtime/QVFile.h"

#include "runtime/posix/QVFilePlatform.h"

// Reads and replaces whole files by handing each call to the platform layer once the pointers are
// checked. The read side turns platform results into the public status, and a result without a
// case of its own counts as a read error.
QV_FileReadStatus qv_file_read_all(const char *path, bool exclusive, size_t maxSize, std::string *content) {
    if (path == nullptr || content == nullptr) return QV_FILE_READ_MISSING;
    switch (qv_file_platform_read(path, exclusive, maxSize, content)) {
        case QV_FILE_READ_OK:
            return QV_FILE_READ_DONE;
        case QV_FILE_READ_NO_INFO:
            return QV_FILE_READ_MISSING;
        case QV_FILE_READ_NO_OPEN:
            return QV_FILE_READ_UNOPENED;
        case QV_FILE_READ_TOO_LARGE:
            return QV_FILE_READ_OVERSIZED;
        default:
            return QV_FILE_READ_ERROR;
    }
}

int qv_file_write_all(const char *path, const char *data, size_t size, int mode) {
    // Null data is accepted together with size 0.
    if (path == nullptr || (data == nullptr && size > 0)) return 22;  // EINVAL
    return qv_file_platform_write(path, data, size, mode);
}
