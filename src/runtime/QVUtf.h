#pragma once
// Code-page conversion between UTF-8, the ANSI code page and UTF-16.
// On this platform the ANSI and OEM code pages are UTF-8. Results are heap
// texts that the caller frees with free().

#include <cstddef>

#include "runtime/QVTypes.h"

#define QV_CP_ACP 0        // the ANSI code page
#define QV_CP_OEMCP 1      // the OEM code page
#define QV_CP_UTF16LE 1200
#define QV_CP_UTF8 65001

// Converts a text between code pages through UTF-16; other Windows code page
// numbers name the iconv character set "CP<number>". A null text stores null.
QV_Status qv_utf_convert(const char *text, int fromCodePage, char **result, int toCodePage);
QV_Status qv_utf8_to_ansi(const char *text, char **result);
QV_Status qv_ansi_to_utf8(const char *text, char **result);
// NUL-terminated UTF-16 copy of a UTF-8 text, and back.
QV_Status qv_utf_convert_to_wchar(const char *text, char16_t **result);
QV_Status qv_utf_convert_from_wchar(const char16_t *text, char **result);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
QV_Bool qv_utf8_is_valid(const char *text, size_t length);
// Length of the longest prefix of at most maxBytes that ends on a character boundary.
size_t qv_utf8_cut_length(const char *text, size_t maxBytes);
