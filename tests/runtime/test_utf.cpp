// Code-page conversion: UTF-8 validation, UTF-16 both ways, iconv code pages and refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LogCapture.h"
#include "runtime/QVUtf.h"

namespace {

// Copies the converter's result and frees it, so the caller must not touch the pointer again. A
// null result reads as an empty string here, which is why tests that care about null compare the
// pointer itself.
std::u16string take16(char16_t *text) {
    std::u16string result = text != nullptr ? std::u16string(text) : std::u16string();
    std::free(text);
    return result;
}

// Like take16, but null becomes "<null>". A comparison with "" therefore passes only when the
// converter really allocated an empty string.
std::string take8(char *text) {
    std::string result = text != nullptr ? std::string(text) : std::string("<null>");
    std::free(text);
    return result;
}

// Probes at run time by converting one letter to 1252. Any status but QV_OK counts as a missing
// code page; out starts as null, so the free is harmless even if nothing was written.
bool iconv_knows_cp1252() {
    char *out = nullptr;
    QV_Status status = qv_utf_convert("a", QV_CP_UTF8, &out, 1252);
    std::free(out);
    return status == QV_OK;
}

}  // namespace

TEST(Utf8, Validation) {
    // The refused texts cover a lead byte with its tail missing, overlong forms of "/" in two and
    // three bytes, an encoded surrogate, a value above U+10FFFF, a byte UTF-8 never uses and a
    // stray continuation byte.
    struct Case {
        const char *text;
        bool valid;
    } cases[] = {
        {"", true},           {"plain", true},      {"\xC3\xA9", true},         {"\xE2\x82\xAC", true},
        {"\xF0\x9D\x84\x9E", true},                 {"\xC3", false},             {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},                    {"\xED\xA0\x80", false},     {"\xF4\x90\x80\x80", false},
        {"\xFF", false},      {"a\x80" "b", false}, {"\xE2\x82", false},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_utf8_is_valid(c.text, std::strlen(c.text)) != 0, c.valid) << c.text;
}

// The cut backs off to the start of a character it would split; SIZE_MAX means no limit.
TEST(Utf8, CutLengthEndsOnACharacterBoundary) {
    // The characters start at offsets 0, 1, 3 and 4, and the text ends at 8. A limit of 2 would
    // split the e acute and falls back to 1; limits 5 to 7 fall inside the clef and fall back to
    // 4.
    const char *text = "a\xC3\xA9" "b\xF0\x9D\x84\x9E";  // a, e acute (2 bytes), b, clef (4 bytes)
    struct Case {
        size_t maxBytes;
        size_t length;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 8}, {9, 8}, {SIZE_MAX, 8}};
    for (const Case &c : cases) EXPECT_EQ(qv_utf8_cut_length(text, c.maxBytes), c.length) << c.maxBytes;
    EXPECT_EQ(qv_utf8_cut_length(nullptr, 5), 0u);
    EXPECT_EQ(qv_utf8_cut_length("", SIZE_MAX), 0u);
}

TEST(Utf8, AnsiIsUtf8NullAndEmptyTexts) {
    // Starts as a non-null dummy, so the check below proves that a null text makes the converter
    // store null.
    char *out = reinterpret_cast<char *>(1);
    EXPECT_EQ(qv_utf8_to_ansi(nullptr, &out), QV_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(qv_utf8_to_ansi("", &out), QV_OK);
    EXPECT_EQ(take8(out), "");
    EXPECT_EQ(qv_ansi_to_utf8("Entr\xC3\xA9" "e", &out), QV_OK);
    EXPECT_EQ(take8(out), "Entr\xC3\xA9" "e");
    // The OEM page counts as UTF-8 here, so the three bytes of the euro sign come back unchanged.
    EXPECT_EQ(qv_utf_convert("\xE2\x82\xAC", QV_CP_OEMCP, &out, QV_CP_UTF8), QV_OK);
    EXPECT_EQ(take8(out), "\xE2\x82\xAC");

    LogCapture log;
    EXPECT_EQ(qv_utf8_to_ansi("x", nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_utf_convert: NULL output pointer"));
    EXPECT_EQ(qv_utf_convert_to_wchar("x", nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_utf_convert_to_wchar: NULL output pointer"));
}

TEST(Utf8, InvalidSequencesAreRefusedWithAnEmptyResult) {
    LogCapture log;
    char *out = nullptr;
    // The good start "ab" is not handed out: one bad sequence refuses the whole text.
    EXPECT_EQ(qv_utf8_to_ansi("ab\xC0\xAF", &out), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
    EXPECT_TRUE(log.contains("getting size needed to convert from CP 65001 to UTF-16"));

    char16_t *wide = nullptr;
    EXPECT_EQ(qv_utf_convert_to_wchar("\xED\xA0\x80", &wide), QV_BAD_PARAMETER);
    EXPECT_EQ(take16(wide), u"");
    EXPECT_TRUE(log.contains("getting size needed to convert from UTF-8 to UTF-16"));

    // Surrogates without a partner: a high one followed by a plain letter, and a low one with
    // nothing before it. The closing 0 is needed because the converter gets no length.
    const char16_t loneHigh[] = {u'a', 0xD834, u'b', 0};
    const char16_t loneLow[] = {0xDD1E, 0};
    EXPECT_EQ(qv_utf_convert_from_wchar(loneHigh, &out), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
    EXPECT_EQ(qv_utf_convert_from_wchar(loneLow, &out), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
}

TEST(Utf16, BothWaysIncludingANonBmpCharacter) {
    const char *utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // a, e acute, euro, G clef
    // The clef U+1D11E takes two units: 0x1D11E - 0x10000 is 0xD11E, whose upper ten bits 0x34
    // give 0xD834 and whose lower ten bits 0x11E give 0xDD1E.
    const std::u16string utf16 = {u'a', 0x00E9, 0x20AC, 0xD834, 0xDD1E};
    char16_t *wide = nullptr;
    ASSERT_EQ(qv_utf_convert_to_wchar(utf8, &wide), QV_OK);
    EXPECT_EQ(take16(wide), utf16);
    char *back = nullptr;
    ASSERT_EQ(qv_utf_convert_from_wchar(utf16.c_str(), &back), QV_OK);
    EXPECT_EQ(take8(back), utf8);

    EXPECT_EQ(qv_utf_convert_to_wchar(nullptr, &wide), QV_OK);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(qv_utf_convert_to_wchar("", &wide), QV_OK);
    EXPECT_EQ(take16(wide), u"");
}

TEST(CodePage, WindowsCodePagesThroughIconv) {
    if (!iconv_knows_cp1252()) GTEST_SKIP() << "iconv has no CP1252";
    char *out = nullptr;
    ASSERT_EQ(qv_utf_convert("\xC3\xA9\xE2\x82\xAC", QV_CP_UTF8, &out, 1252), QV_OK);
    EXPECT_EQ(take8(out), "\xE9\x80");
    ASSERT_EQ(qv_utf_convert("\xE9\x80", 1252, &out, QV_CP_UTF8), QV_OK);
    EXPECT_EQ(take8(out), "\xC3\xA9\xE2\x82\xAC");
    // Characters the target lacks become its default character, as the platform's converter does.
    ASSERT_EQ(qv_utf_convert("x\xE6\x97\xA5\xF0\x9D\x84\x9Ey", QV_CP_UTF8, &out, 1252), QV_OK);
    // The clef is two UTF-16 units but still yields a single question mark.
    EXPECT_EQ(take8(out), "x??y");

    LogCapture log;
    EXPECT_EQ(qv_utf_convert("abc", 12345, &out, QV_CP_UTF8), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
    EXPECT_TRUE(log.contains("getting size needed to convert from CP 12345 to UTF-16"));
    EXPECT_EQ(qv_utf_convert("abc", QV_CP_UTF8, &out, QV_CP_UTF16LE), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
    EXPECT_TRUE(log.contains("getting size needed to convert to CP 1200"));
    // Shift-JIS: a lead byte without its trail byte is an invalid sequence.
    EXPECT_EQ(qv_utf_convert("a\x82", 932, &out, QV_CP_UTF8), QV_BAD_PARAMETER);
    EXPECT_EQ(take8(out), "");
}
