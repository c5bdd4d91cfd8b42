#pragma once
// Platform part of the profile store: the file, its lock and its folder.
// Each int function returns 0 or an errno value.

#include <cstddef>
#include <string>

// Opens (creating with mode 0600) the lock file and takes an exclusive flock on it; EINVAL when
// the lock path is no regular file.
int qv_profile_platform_lock(const char *lockPath, int *descriptor);
void qv_profile_platform_unlock(int descriptor);
// Reads a whole file of at most maxSize bytes (EFBIG when larger, ENOENT when missing, EISDIR or
// EINVAL when it is a folder or any other non-regular file, such as a FIFO; never blocks on one).
int qv_profile_platform_read(const char *path, size_t maxSize, std::string *content);
// Replaces the file atomically: temporary file in the same folder, fsync, rename, folder fsync; mode 0600.
int qv_profile_platform_write(const char *path, const std::string &content);
// Renames the file to "<path>.corrupt-<UTC time>" (a free name); stores the new name.
int qv_profile_platform_move_aside(const char *path, std::string *newPath);
// 1 when the path exists (of any kind).
int qv_profile_platform_exists(const char *path);
// Creates the folder and its missing parents with mode 0700.
int qv_profile_platform_make_folder(const char *path);
