#pragma once
// Platform part of the directory module. Each int function returns 0 or an errno value.

#include <cstdint>

struct QV_DirPlatformInfo {
    int isDirectory;
    int isRegular;
    int64_t size;
    int64_t modificationTime;  // seconds since 1970
};

struct QV_DirPlatformReader;

int qv_dir_platform_mkdir(const char *path, int mode);
// Creates a directory with exactly the mode, whatever the umask.
int qv_dir_platform_mkdir_private(const char *path, int mode);
int qv_dir_platform_rmdir(const char *path);
int qv_dir_platform_unlink(const char *path);  // the C runtime's result: 0 or -1
// Follows symbolic links.
int qv_dir_platform_stat(const char *path, QV_DirPlatformInfo *info);
// Describes a link itself (neither regular nor a directory), never what it points to.
int qv_dir_platform_lstat(const char *path, QV_DirPlatformInfo *info);
int qv_dir_platform_set_times(const char *path, int64_t seconds);

int qv_dir_platform_open(const char *directory, QV_DirPlatformReader **reader);
// Stores the next name (without "." and ".."), or null at the end.
int qv_dir_platform_read(QV_DirPlatformReader *reader, const char **name);
void qv_dir_platform_close(QV_DirPlatformReader *reader);
// Shell pattern match of one file name ('\' is no escape); 1 when it matches.
int qv_dir_platform_match(const char *pattern, const char *name);
