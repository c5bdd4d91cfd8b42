#pragma once
// Facts about the machine and the program.

#include <cstddef>
#include <cstdint>

#include "runtime/QVTypes.h"

// Size of the buffer of qv_get_error_text.
#define QV_ERROR_TEXT_SIZE 200

// Operating-system kind: 0 here (none of the kinds 1 to 5 of the older platform).
int qv_runtime_get_os_kind(void);
// Processors this process may run on.
int qv_runtime_get_processor_count(void);
// Free bytes of the disk holding the path, or -1.
int64_t qv_runtime_get_free_diskspace(const char *path);
// Sum of the sizes of the plain files directly in the directory, or -1.
int64_t qv_runtime_get_directory_size(const char *directory);
// A folder of the XDG base directories: $variable when absolute, else $HOME joined with
// fallback. 0, or an errno value.
int qv_runtime_get_xdg_folder(const char *variable, const char *fallback, char *buffer, size_t size);
// "<application-data folder>/Tarnak/<sub-folder>"; the folder is $XDG_DATA_HOME (default
// ~/.local/share), created when missing.
QV_Status qv_runtime_get_appdata_path(const char *subFolder, char *buffer, size_t size);
// The system's text for an errno value, in UTF-8, cut to QV_ERROR_TEXT_SIZE - 1 bytes; returns the buffer.
char *qv_get_error_text(int errorNumber, char *buffer);
// "1.50 KB": the count divided by 1024 while above 1000, with the decimals and the unit.
QV_Status qv_runtime_format_byte_count(double count, int decimals, char *buffer, size_t size);

// Writes the system-information dump that follows the log banner.
void qv_runtime_log_system_info(void);

[[noreturn]] void qv_runtime_kill_self(void);
[[noreturn]] void qv_runtime_exit_after_failed_kill(void);
// Ends the process with the exit code (the C runtime's clean-up runs). While a hook is set (tests) the
// hook is called instead and the function returns.
void qv_runtime_exit(int exitCode);
typedef void (*QV_ExitHook)(int exitCode);
// Installs the hook (null removes it); answers the one before.
QV_ExitHook qv_runtime_set_exit_hook(QV_ExitHook hook);
