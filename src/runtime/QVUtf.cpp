// Code-page conversion. UTF-8 and UTF-16 are handled here, strictly; other
// code pages go through the platform's iconv.
#include "runtime/QVUtf.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "runtime/ErrorHandler.h"
#include "runtime/posix/QVUtfPlatform.h"

namespace {

// The ANSI and OEM pages count as UTF-8 here, so conversions among these three come down to a
// check and a copy.
bool is_utf8_page(int codePage) {
    return codePage == QV_CP_UTF8 || codePage == QV_CP_ACP || codePage == QV_CP_OEMCP;
}

// Decodes one character at text[*pos]; false on an invalid or truncated sequence.
bool decode_utf8(const unsigned char *text, size_t length, size_t *pos, char32_t *codePoint) {
    // The caller ensures *pos < length. On failure neither *pos nor *codePoint is changed.
    const unsigned char lead = text[*pos];
    if (lead < 0x80) {
        *codePoint = lead;
        ++*pos;
        return true;
    }
    size_t count;
    char32_t value;
    char32_t minimum;
    // C0 and C1 are left out because they could only begin overlong forms. For E2 82 AC the lead
    // gives 2, the next byte 0x82 and the last 0x20AC.
    if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A continuation byte in lead position, C0, C1, or F5 and above.
        return false;
    }
    // The bytes left include the lead, so they must exceed count: a three-byte character with two
    // bytes left is truncated.
    if (length - *pos <= count) return false;
    for (size_t i = 1; i <= count; ++i) {
        const unsigned char next = text[*pos + i];
        if ((next & 0xC0) != 0x80) return false;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms, values beyond Unicode and surrogates. E0 80 80 decodes to 0, below
    // its minimum of 0x800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
    *codePoint = value;
    *pos += count + 1;
    return true;
}

// Appends to out; on failure out keeps what was converted before the bad sequence, so callers must
// discard it.
bool utf8_to_utf16(const char *text, size_t length, std::u16string *out) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t pos = 0;
    while (pos < length) {
        char32_t c;
        if (!decode_utf8(bytes, length, &pos, &c)) return false;
        if (c >= 0x10000) {
            // Splits the 20 remaining bits into two halves: U+1F600 leaves 0xF600, which gives
            // D83D and DE00.
            c -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(c));
        }
    }
    return true;
}

bool utf16_to_utf8(const char16_t *text, size_t length, std::string *out) {
    for (size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate needs a low one right after it; at the end of the text or before
            // another unit it is an error.
            if (i + 1 >= length || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            // The increment consumes the low surrogate too. D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 becomes C3 A9: the top bits give 3, the low six 0x29.
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// Counts 16-bit units up to the terminator, so a surrogate pair counts as two.
size_t utf16_length(const char16_t *text) {
    size_t length = 0;
    while (text[length] != 0) ++length;
    return length;
}

std::string charset_of(int codePage) {
    // Builds the name handed to the platform converter: 1252 gives CP1252.
    return "CP" + std::to_string(codePage);
}

// A new heap copy of the bytes, NUL-terminated; null when memory ran out.
template <typename Char>
Char *heap_copy(const Char *data, size_t length) {
    // Comes from malloc, so the owner releases it with free.
    auto *copy = static_cast<Char *>(std::malloc((length + 1) * sizeof(Char)));
    if (copy == nullptr) return nullptr;
    // fail_empty passes null data with length 0, and memcpy must not be given a null pointer.
    if (length > 0) std::memcpy(copy, data, length * sizeof(Char));
    copy[length] = 0;
    return copy;
}

// Stores a new empty text and gives the failure status (2 when even that cannot be had).
template <typename Char>
QV_Status fail_empty(Char **result, QV_Status status) {
    *result = heap_copy<Char>(nullptr, 0);
    // The status may also be QV_OK, which is how an empty input gets its empty result.
    return *result != nullptr ? status : QV_OUT_OF_MEMORY;
}

}  // namespace

QV_Bool qv_utf8_is_valid(const char *text, size_t length) {
    // A null text is valid only when its length is 0.
    if (text == nullptr) return length == 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    size_t pos = 0;
    char32_t c;
    while (pos < length)
        if (!decode_utf8(bytes, length, &pos, &c)) return QV_FALSE;
    return QV_TRUE;
}

size_t qv_utf8_cut_length(const char *text, size_t maxBytes) {
    if (text == nullptr) return 0;
    // maxBytes + 1 bytes tell whether the text is longer (SIZE_MAX allows any length).
    size_t length = maxBytes == SIZE_MAX ? std::strlen(text) : strnlen(text, maxBytes + 1);
    if (length <= maxBytes) return length;
    // Here text[maxBytes] exists because the text is longer. For 61 C3 A9 with a limit of 2,
    // text[2] is a continuation byte and text[1] a lead, so the result is 1 and the two-byte
    // character is dropped whole.
    length = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

// Converts through UTF-16 unless both pages are UTF-8. A null text gives a null result and QV_OK;
// conversion errors give an empty text with the failure status. The caller owns the result.
QV_Status qv_utf_convert(const char *text, int fromCodePage, char **result, int toCodePage) {
    if (result == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_utf_convert: NULL output pointer");
        return QV_BAD_PARAMETER;
    }
    *result = nullptr;
    if (text == nullptr) return QV_OK;
    const size_t length = std::strlen(text);
    // Returns before the code pages are looked at, so an empty text succeeds even with an unknown
    // page.
    if (length == 0) return fail_empty(result, QV_OK);

    try {
        if (is_utf8_page(fromCodePage) && is_utf8_page(toCodePage)) {
            if (!qv_utf8_is_valid(text, length)) {
                qv_log(QV_LOG_ERROR, "Error %d getting size needed to convert from CP %d to UTF-16", EILSEQ,
                       fromCodePage);
                return fail_empty(result, QV_BAD_PARAMETER);
            }
            *result = heap_copy(text, length);
            return *result != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
        }

        std::u16string wide;
        // Holds an errno value from either route, so one check below covers both; 0 means success.
        int error = 0;
        if (is_utf8_page(fromCodePage))
            error = utf8_to_utf16(text, length, &wide) ? 0 : EILSEQ;
        else if (fromCodePage == QV_CP_UTF16LE || fromCodePage < 0)
            error = EINVAL;  // not a byte code page
        else
            error = qv_utf_platform_to_utf16(charset_of(fromCodePage).c_str(), text, length, &wide);
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Error %d getting size needed to convert from CP %d to UTF-16", error, fromCodePage);
            // Only ENOMEM is reported as lack of memory; other errors count as bad input.
            return fail_empty(result, error == ENOMEM ? QV_OUT_OF_MEMORY : QV_BAD_PARAMETER);
        }

        std::string converted;
        if (is_utf8_page(toCodePage))
            error = utf16_to_utf8(wide.data(), wide.size(), &converted) ? 0 : EILSEQ;
        else if (toCodePage == QV_CP_UTF16LE || toCodePage < 0)
            error = EINVAL;
        else
            error = qv_utf_platform_from_utf16(charset_of(toCodePage).c_str(), wide.data(), wide.size(), &converted);
        // A target whose texts hold NUL bytes cannot be a C text.
        if (error == 0 && converted.find('\0') != std::string::npos) error = EINVAL;
        if (error != 0) {
            qv_log(QV_LOG_ERROR, "Error %d getting size needed to convert to CP %d", error, toCodePage);
            return fail_empty(result, error == ENOMEM ? QV_OUT_OF_MEMORY : QV_BAD_PARAMETER);
        }
        *result = heap_copy(converted.data(), converted.size());
        // If this last copy fails, *result stays null instead of pointing to an empty text.
        return *result != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
    } catch (const std::bad_alloc &) {
        // Thrown while a string grows, before *result is set, so no earlier copy is lost.
        return fail_empty(result, QV_OUT_OF_MEMORY);
    }
}

QV_Status qv_utf8_to_ansi(const char *text, char **result) {
    // Both pages count as UTF-8, so this checks the text and copies it unchanged.
    return qv_utf_convert(text, QV_CP_UTF8, result, QV_CP_ACP);
}

QV_Status qv_ansi_to_utf8(const char *text, char **result) {
    return qv_utf_convert(text, QV_CP_ACP, result, QV_CP_UTF8);
}

QV_Status qv_utf_convert_to_wchar(const char *text, char16_t **result) {
    if (result == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_utf_convert_to_wchar: NULL output pointer");
        return QV_BAD_PARAMETER;
    }
    *result = nullptr;
    if (text == nullptr) return QV_OK;
    try {
        std::u16string wide;
        // The input must be UTF-8; an empty text passes and gives an empty wide text.
        if (!utf8_to_utf16(text, std::strlen(text), &wide)) {
            qv_log(QV_LOG_ERROR, "Error %d getting size needed to convert from UTF-8 to UTF-16", EILSEQ);
            return fail_empty(result, QV_BAD_PARAMETER);
        }
        *result = heap_copy(wide.data(), wide.size());
        return *result != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
    } catch (const std::bad_alloc &) {
        return fail_empty(result, QV_OUT_OF_MEMORY);
    }
}

QV_Status qv_utf_convert_from_wchar(const char16_t *text, char **result) {
    if (result == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_utf_convert_from_wchar: NULL output pointer");
        return QV_BAD_PARAMETER;
    }
    *result = nullptr;
    if (text == nullptr) return QV_OK;
    try {
        std::string converted;
        // An unpaired surrogate makes this fail, and the caller gets an empty text instead of a
        // partial one.
        if (!utf16_to_utf8(text, utf16_length(text), &converted)) {
            qv_log(QV_LOG_ERROR, "Error %d getting size needed to convert to CP %d", EILSEQ, QV_CP_UTF8);
            return fail_empty(result, QV_BAD_PARAMETER);
        }
        *result = heap_copy(converted.data(), converted.size());
        return *result != nullptr ? QV_OK : QV_OUT_OF_MEMORY;
    } catch (const std::bad_alloc &) {
        return fail_empty(result, QV_OUT_OF_MEMORY);
    }
}
