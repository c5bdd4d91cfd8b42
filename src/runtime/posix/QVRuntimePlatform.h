#pragma once
// Platform part of the runtime module: facts about the machine and the process.

#include <cstddef>
#include <cstdint>

// Memory amounts in bytes.
struct QV_RuntimeMemory {
    int64_t ramTotal;
    int64_t ramAvailable;
    int64_t pageTotal;  // RAM plus swap
    int64_t pageAvailable;
    int64_t virtualTotal;  // address space of the process
    int64_t virtualAvailable;
};

// One mounted local file system.
struct QV_RuntimeVolume {
    const char *mountPoint;
    const char *type;
    int ramDisk;  // tmpfs or ramfs
    int64_t totalBytes;
    int64_t freeBytes;
};
typedef void (*QV_RuntimeVolumeVisitor)(void *userData, const QV_RuntimeVolume *volume);

// Each int function returns 0 or an errno value.
int qv_runtime_platform_processor_count(void);
int qv_runtime_platform_disk_space(const char *path, int64_t *freeBytes, int64_t *totalBytes);
int qv_runtime_platform_os_text(char *buffer, size_t size);
int qv_runtime_platform_host_name(char *buffer, size_t size);
int qv_runtime_platform_program_path(char *buffer, size_t size);
int qv_runtime_platform_memory(QV_RuntimeMemory *memory);
// Calls the visitor for each local disk or RAM disk, once per device.
int qv_runtime_platform_volumes(QV_RuntimeVolumeVisitor visitor, void *userData);
// The system's text for an errno value, in the user's language.
void qv_runtime_platform_error_text(int errorNumber, char *buffer, size_t size);
// The user's home folder ($HOME when absolute, else the account's), without trailing '/'.
int qv_runtime_platform_home_folder(char *buffer, size_t size);
// Value of an environment variable, or null.
const char *qv_runtime_platform_getenv(const char *name);
[[noreturn]] void qv_runtime_platform_terminate(int exitCode);  // no clean-up
[[noreturn]] void qv_runtime_platform_exit(int exitCode);       // with the C runtime's clean-up
