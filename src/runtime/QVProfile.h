#pragma once
// The profile store: typed values under keys "<root>\<section>", kept in one
// file per user (the registry's behaviour: key and value names match without
// regard to letter case and keep the case first written).

#include <cstddef>
#include <cstdint>

#include "runtime/QVTypes.h"

#define QV_PROFILE_ROOT_MAX 79   // characters of a root
#define QV_PROFILE_KEY_MAX 259   // characters of "<root>\<section>"

// Value types (those of the registry); 0 asks for a string value.
#define QV_PROFILE_TYPE_STRING_DEFAULT 0
#define QV_REG_SZ 1
#define QV_REG_EXPAND_SZ 2
#define QV_REG_BINARY 3
#define QV_REG_DWORD 4

// Environment variable naming the store's file (full path), for tests.
#define QV_PROFILE_FILE_VARIABLE "QV_PROFILE_FILE"

// Sets the process-wide root (cut to 79 characters). Both return the calling
// thread's own copy, valid until that thread calls the same function again.
const char *qv_profile_set_root(const char *root);
const char *qv_profile_get_root(void);

// Under the current root. Each returns 0, or 1 on any failure.
// The data's length is that of the NUL-terminated text plus one.
int qv_profile_write_string(const char *section, const char *name, int type, const char *data);
// size: in, the buffer's size; out, the stored length (with the NUL of a string) on
// success, the needed length when the buffer is too small. A null buffer asks for the size.
int qv_profile_get_string(const char *section, const char *name, int type, char *buffer, uint32_t *size);
int qv_profile_write_dword(const char *section, const char *name, uint32_t value);
int qv_profile_get_dword(const char *section, const char *name, uint32_t *value);
// 1 when the value was not there or the store cannot be written.
int qv_profile_delete_value(const char *section, const char *name);

// The same under an explicit root (at most 79 characters), leaving the current one alone.
int qv_profile_write_string_at(const char *root, const char *section, const char *name, int type, const char *data);
int qv_profile_get_string_at(const char *root, const char *section, const char *name, int type, char *buffer,
                             uint32_t *size);
int qv_profile_write_dword_at(const char *root, const char *section, const char *name, uint32_t value);
int qv_profile_get_dword_at(const char *root, const char *section, const char *name, uint32_t *value);
int qv_profile_delete_value_at(const char *root, const char *section, const char *name);

// Path of the store's file: $QV_PROFILE_FILE, else $XDG_CONFIG_HOME/Sentrova/profile.ini
// (default ~/.config). 0, or 1 when there is none or it does not fit.
QV_Status qv_profile_get_file_path(char *buffer, size_t size);
