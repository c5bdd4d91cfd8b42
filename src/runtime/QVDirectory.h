#pragma once
// Directories, directory walks, purges of old files and path helpers.
// '/' and '\' both count as separators; paths that are built use '/'.

#include <cstddef>
#include <cstdint>

#include "runtime/QVTypes.h"

struct QV_Time;

// Longest path, with its NUL.
#define QV_MAX_PATH 260
// Room for a whole path built by qv_path_join.
#define QV_FULL_PATH_SIZE 4096

// One file found by a directory walk.
struct QV_DirEntry {
    int isDirectory;  // always 0: directories are skipped
    char name[QV_MAX_PATH];
    int64_t modificationTime;  // seconds since 1970
};

// Walk state; the caller keeps the pointer, null before the first call and after the last.
struct QV_DirWalk;

QV_Status qv_mkdir(const char *path);
QV_Status qv_mkdirhier(const char *path);
QV_Status qv_mkdir_backslash_path(const char *path);
QV_Status qv_rmdir(const char *path);
QV_Status qv_rmdir_if_empty(const char *path);
int qv_unlink(const char *path);

int qv_path_is_absolute(const char *path);
const char *qv_path_first_separator(const char *path);
const char *qv_path_last_separator(const char *path);
// Text after the last '.' of the last path component; null when it has none.
const char *qv_path_extension(const char *path);
// Joins a directory and a name with one '/': separators at the seam are not doubled,
// and every '\' becomes '/'. Either part may be null or empty. Gives 1 (and an empty
// buffer) when the result does not fit; it logs nothing.
QV_Status qv_path_join(char *buffer, size_t size, const char *directory, const char *name);

QV_Status qv_set_file_mtime(const char *path, const QV_Time *time);

// What a file is, its size and its modification time (symbolic links followed).
struct QV_FileInfo {
    int isDirectory;
    int isRegular;
    int64_t size;
    int64_t modificationTime;  // seconds since 1970
};
// 0, or an errno value; logs nothing.
int qv_file_get_info(const char *path, QV_FileInfo *info);
// The same without following a symbolic link: a link is described itself (neither regular nor a directory).
// 0 with the entry's info; 24 when nothing is there; 7 for any other failure, with its errno value in
// *systemError (may be null). Logs nothing.
QV_Status qv_file_info_nofollow(const char *path, QV_FileInfo *info, int *systemError);

// Where a replacing write stopped.
enum QV_FileReplaceStage : int {
    QV_FILE_REPLACE_CREATE = 0,  // the temporary file could not be made
    QV_FILE_REPLACE_WRITE = 1,   // writing or closing it failed
    QV_FILE_REPLACE_TIMES = 2,   // its modification time could not be set
    QV_FILE_REPLACE_RENAME = 3,  // it could not take the path's place
};
// Replaces the file at path in one step: a temporary file in the same folder (never opened through a link),
// written, given the modification time, renamed over the path; a link at the path is replaced, what it
// points to is never touched. 0; 7 with the errno value in *systemError and the stage in *stage (both may
// be null) when it fails, and nothing is left behind. Logs nothing.
QV_Status qv_file_replace(const char *path, const void *data, size_t size, const QV_Time *modificationTime,
                          int *systemError, int *stage);

// Next plain file of the directory matching the pattern (null for "*").
QV_Status qv_dir_next(QV_DirWalk **walk, const char *pattern, const char *directory, QV_DirEntry *entry);
void qv_dir_close(QV_DirWalk **walk);
// Keeps the newest files matching the pattern and deletes the others.
QV_Status qv_purge_excess_files(const char *directory, const char *pattern, int keep);
