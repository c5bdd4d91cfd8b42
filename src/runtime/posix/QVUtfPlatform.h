#pragma once
// Platform part of the code-page module: conversions by iconv between a named
// character set and native-order UTF-16. Each returns 0 or an errno value
// (EINVAL: unknown character set or incomplete input, EILSEQ: invalid input).

#include <cstddef>
#include <string>

int qv_utf_platform_to_utf16(const char *charset, const char *text, size_t length, std::u16string *result);
// Characters the target cannot hold become '?'; the input must be valid UTF-16.
int qv_utf_platform_from_utf16(const char *charset, const char16_t *text, size_t length, std::string *result);
