// Code-page conversions: UTF-8 to UTF-16 and back is the identity on valid UTF-8 and refused on
// anything else; UTF-16 to UTF-8 and back likewise; the iconv code pages never crash and give
// valid UTF-8 back; cuts of UTF-8 end on a character boundary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVUtf.h"

namespace {

std::string take(char *text) {
    std::string result = text != nullptr ? std::string(text) : std::string();
    std::free(text);
    return result;
}

bool is_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string text(reinterpret_cast<const char *>(data), size);
    const char *cText = text.c_str();  // up to the first NUL
    const size_t length = std::strlen(cText);
    const bool valid = qv_utf8_is_valid(cText, length) != 0;

    // UTF-8 -> UTF-16 -> UTF-8.
    char16_t *wide = nullptr;
    const QV_Status toWide = qv_utf_convert_to_wchar(cText, &wide);
    QV_FUZZ_CHECK((toWide == QV_OK) == valid);
    if (toWide == QV_OK) {
        char *back = nullptr;
        QV_FUZZ_CHECK(qv_utf_convert_from_wchar(wide, &back) == QV_OK);
        QV_FUZZ_CHECK(take(back) == cText);
    } else {
        QV_FUZZ_CHECK(wide != nullptr && wide[0] == 0);  // an empty result on refusal
    }
    std::free(wide);

    // The same bytes as UTF-16 units.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    char *narrow = nullptr;
    if (qv_utf_convert_from_wchar(units.c_str(), &narrow) == QV_OK) {
        const std::string utf8 = take(narrow);
        QV_FUZZ_CHECK(qv_utf8_is_valid(utf8.data(), utf8.size()));
        char16_t *again = nullptr;
        QV_FUZZ_CHECK(qv_utf_convert_to_wchar(utf8.c_str(), &again) == QV_OK);
        QV_FUZZ_CHECK(std::u16string(again) == std::u16string(units.c_str()));
        std::free(again);
    } else {
        std::free(narrow);
    }

    // Between UTF-8 and the ANSI page (UTF-8 here) and a Windows code page through iconv.
    char *ansi = nullptr;
    QV_FUZZ_CHECK((qv_utf8_to_ansi(cText, &ansi) == QV_OK) == valid);
    if (valid) QV_FUZZ_CHECK(std::string(ansi) == cText);
    std::free(ansi);
    const int pages[] = {1252, 1250, 437, 932};
    const int page = pages[length % 4];
    char *converted = nullptr;
    if (qv_utf_convert(cText, page, &converted, QV_CP_UTF8) == QV_OK)
        QV_FUZZ_CHECK(qv_utf8_is_valid(converted, std::strlen(converted)));
    std::free(converted);
    converted = nullptr;
    qv_utf_convert(cText, QV_CP_UTF8, &converted, page);
    std::free(converted);

    // Cuts: never longer than asked, on a boundary of a valid text.
    const size_t limits[] = {0, 1, size / 2, size, SIZE_MAX};
    for (size_t limit : limits) {
        const size_t cut = qv_utf8_cut_length(cText, limit);
        QV_FUZZ_CHECK(cut <= length && cut <= limit);
        if (limit >= length) QV_FUZZ_CHECK(cut == length);
        if (valid) {
            QV_FUZZ_CHECK(qv_utf8_is_valid(cText, cut));
            QV_FUZZ_CHECK(cut == length || !is_continuation(cText[cut]));
            QV_FUZZ_CHECK(limit >= length || limit - cut < 4);
        }
    }
    return 0;
}
