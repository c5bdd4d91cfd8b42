#pragma once
// Platform part of the error log file. Each int function returns 0 or an errno value.

#include <cstdint>
#include <cstdio>

// Opens the file for appending, creating it with mode 0600.
int qv_logfile_platform_open_append(const char *path, FILE **file);
// Creates a file that must not exist yet (EEXIST otherwise), mode 0600, for writing.
int qv_logfile_platform_create_new(const char *path, FILE **file);
// Size of an open file, and whether its name still leads to it (0 once it was removed).
int qv_logfile_platform_file_state(FILE *file, int64_t *size, int *linked);
// 1 when something exists under the name (a symbolic link is not followed).
int qv_logfile_platform_exists(const char *path);
int qv_logfile_platform_remove(const char *path);
int qv_logfile_platform_rename(const char *from, const char *to);
// Takes an exclusive lock on the lock file (created with mode 0600) without waiting:
// EWOULDBLOCK when another holder has it.
int qv_logfile_platform_lock(const char *path, int *descriptor);
void qv_logfile_platform_unlock(int descriptor);
