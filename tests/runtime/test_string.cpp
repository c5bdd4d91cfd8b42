// QV_String capacity rules, copies, comparisons and the byte helpers.
#include <gtest/gtest.h>

#include <cstring>

#include "LogCapture.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVstring.h"

namespace {
struct Str {
    // The empty start makes the finish in the destructor valid even if a test stops before its
    // init call.
    QV_String s{0, nullptr};
    ~Str() { qv_string_finish(&s); }
};
}  // namespace

TEST(String, InitFormsAndCapacity) {
    Str a, b, c, d;
    ASSERT_EQ(qv_string_init_null(&a.s), QV_OK);
    EXPECT_EQ(a.s.capacity, 0u);
    EXPECT_EQ(a.s.buffer, nullptr);
    EXPECT_STREQ(qv_string_get_charptr_or_empty(&a.s), "");
    EXPECT_EQ(qv_string_get_charptr_or_null(&a.s), nullptr);

    ASSERT_EQ(qv_string_init_len(&b.s, 10), QV_OK);
    EXPECT_EQ(qv_string_get_capacity(&b.s), 10u);
    EXPECT_STREQ(b.s.buffer, "");
    // Empty text counts as null for this getter even though a buffer exists; the capacity of 10 is
    // still there.
    EXPECT_EQ(qv_string_get_charptr_or_null(&b.s), nullptr);
    ASSERT_EQ(qv_string_copy_char(&b.s, "ab"), QV_OK);

    ASSERT_EQ(qv_string_init(&c.s, &b.s), QV_OK);  // the source's capacity, not its length
    EXPECT_EQ(c.s.capacity, 10u);
    EXPECT_STREQ(c.s.buffer, "ab");
    // The copy has a buffer of its own. A shared one would be freed twice when b and c end.
    EXPECT_NE(c.s.buffer, b.s.buffer);

    ASSERT_EQ(qv_string_init_char(&d.s, "hello"), QV_OK);
    // The capacity leaves out the terminator, so "hello" has 5 while its buffer needs 6 bytes.
    EXPECT_EQ(d.s.capacity, 5u);
    EXPECT_EQ(qv_string_get_length(&d.s), 5u);

    LogCapture log;
    EXPECT_EQ(qv_string_init_char(&a.s, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_string_init_char: NULL parameter"));
    EXPECT_EQ(qv_string_copy(nullptr, &d.s), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_string_copy: NULL parameter"));
}

TEST(String, ReserveNeverShrinksAndFinishKeepsCapacity) {
    Str a;
    ASSERT_EQ(qv_string_init_char(&a.s, "abc"), QV_OK);
    // A request below the present capacity succeeds and changes nothing: 2 asked, 3 kept.
    ASSERT_EQ(qv_string_reserve(&a.s, 2), QV_OK);
    EXPECT_EQ(a.s.capacity, 3u);
    ASSERT_EQ(qv_string_reserve(&a.s, 20), QV_OK);
    EXPECT_EQ(a.s.capacity, 20u);
    EXPECT_STREQ(a.s.buffer, "abc");

    qv_string_finish(&a.s);
    EXPECT_EQ(a.s.buffer, nullptr);
    EXPECT_EQ(a.s.capacity, 20u);  // released buffer, capacity left
    // A capacity above 0 does not prove that there is a buffer, so the length must come from the
    // buffer and not from the capacity.
    EXPECT_EQ(qv_string_get_length(&a.s), 0u);
    EXPECT_STREQ(qv_string_get_charptr_or_empty(&a.s), "");
    ASSERT_EQ(qv_string_copy_char(&a.s, "xy"), QV_OK);  // a new buffer of exactly the length
    EXPECT_EQ(a.s.capacity, 2u);
    EXPECT_STREQ(a.s.buffer, "xy");

    LogCapture log;
    // The terminator needs one byte more than the capacity, and UINT32_MAX + 1 wraps to 0 in 32
    // bits, so the largest capacity has to be refused.
    EXPECT_EQ(qv_string_reserve(&a.s, UINT32_MAX), QV_OUT_OF_MEMORY);
    EXPECT_TRUE(log.contains(": bad malloc size"));
    EXPECT_STREQ(a.s.buffer, "xy");  // unchanged on failure
    EXPECT_EQ(a.s.capacity, 2u);
}

TEST(String, CopyFromMissingTextAndTransfer) {
    Str empty, target, bare;
    qv_string_init_null(&empty.s);
    qv_string_init_char(&target.s, "text");
    // Copying a missing text makes the target missing too: its buffer is released and the old
    // "text" does not stay behind.
    ASSERT_EQ(qv_string_copy(&target.s, &empty.s), QV_OK);
    EXPECT_EQ(target.s.buffer, nullptr);
    EXPECT_EQ(target.s.capacity, 0u);

    qv_string_init_null(&bare.s);
    bare.s.capacity = 7;  // no buffer: left unchanged
    ASSERT_EQ(qv_string_copy(&bare.s, &empty.s), QV_OK);
    EXPECT_EQ(bare.s.capacity, 7u);

    qv_string_init_char(&target.s, "moved");
    // The address is kept to show that the transfer hands over the buffer itself and does not copy
    // the text.
    char *buffer = target.s.buffer;
    ASSERT_EQ(qv_string_transfer(&bare.s, &target.s), QV_OK);
    EXPECT_EQ(bare.s.buffer, buffer);
    // The source lets go of the buffer, so the two destructors free it once.
    EXPECT_EQ(target.s.buffer, nullptr);
    EXPECT_EQ(target.s.capacity, 0u);

    // A null text clears the target and is no error here, unlike in qv_string_init_char.
    ASSERT_EQ(qv_string_copy_char(&bare.s, nullptr), QV_OK);
    EXPECT_EQ(bare.s.buffer, nullptr);
    EXPECT_EQ(bare.s.capacity, 0u);
}

TEST(String, ConcatIncludingSelf) {
    Str a, b;
    qv_string_init_char(&a.s, "ab");
    qv_string_init_null(&b.s);
    // Appending a missing text succeeds and leaves the target as it was.
    ASSERT_EQ(qv_string_concat(&a.s, &b.s), QV_OK);
    EXPECT_STREQ(a.s.buffer, "ab");
    ASSERT_EQ(qv_string_concat_char(&a.s, "cd"), QV_OK);
    EXPECT_STREQ(a.s.buffer, "abcd");
    EXPECT_EQ(a.s.capacity, 4u);
    // Source and target are one string here, so the append must cope with its source's buffer
    // being replaced and its length changing: "abcd" becomes 8 characters, not an endless copy.
    ASSERT_EQ(qv_string_concat(&a.s, &a.s), QV_OK);
    EXPECT_STREQ(a.s.buffer, "abcdabcd");
    // The text to append lies inside the target's own buffer. Offset 6 of "abcdabcd" is "cd",
    // which must still be readable when the buffer grows to 10 characters.
    ASSERT_EQ(qv_string_concat_char(&a.s, a.s.buffer + 6), QV_OK);
    EXPECT_STREQ(a.s.buffer, "abcdabcdcd");
    ASSERT_EQ(qv_string_concat_char(&b.s, "x"), QV_OK);
    EXPECT_STREQ(b.s.buffer, "x");
}

// An empty text has a one-byte buffer and capacity 0; a missing text has no buffer at all.
TEST(String, SelfConcatOfEmptyAndMissingText) {
    Str empty, none;
    ASSERT_EQ(qv_string_init_char(&empty.s, ""), QV_OK);
    ASSERT_EQ(qv_string_concat(&empty.s, &empty.s), QV_OK);
    EXPECT_STREQ(empty.s.buffer, "");
    ASSERT_EQ(qv_string_concat_char(&empty.s, empty.s.buffer), QV_OK);
    EXPECT_STREQ(empty.s.buffer, "");
    qv_string_init_null(&none.s);
    ASSERT_EQ(qv_string_concat(&none.s, &none.s), QV_OK);
    EXPECT_EQ(none.s.buffer, nullptr);
}

TEST(String, ComparisonsTreatMissingTextAsSmallest) {
    Str none1, none2, empty, a, b, upper;
    qv_string_init_null(&none1.s);
    qv_string_init_null(&none2.s);
    // A length of 0 still makes a buffer, so this text is empty and not missing, and it ranks
    // above none1.
    qv_string_init_len(&empty.s, 0);
    qv_string_init_char(&a.s, "abc");
    qv_string_init_char(&b.s, "abd");
    qv_string_init_char(&upper.s, "ABC");
    EXPECT_EQ(qv_string_compare(&none1.s, &none2.s), 0);
    EXPECT_EQ(qv_string_compare(&empty.s, &none1.s), 1);
    EXPECT_EQ(qv_string_compare(&none1.s, &empty.s), -1);
    // A null string pointer ranks the same as a string without text.
    EXPECT_EQ(qv_string_compare(nullptr, &none1.s), 0);
    EXPECT_EQ(qv_string_compare(&a.s, &b.s), -1);
    EXPECT_EQ(qv_string_compare(&b.s, &a.s), 1);
    EXPECT_EQ(qv_string_compare_char(&a.s, "abc"), 0);
    EXPECT_EQ(qv_string_compare_char(&a.s, nullptr), 1);
    EXPECT_EQ(qv_string_compare_char(&none1.s, nullptr), 0);
    EXPECT_EQ(qv_string_compare_nocase(&a.s, &upper.s), 0);
    // Without case, 'c' against 'd' decides. With case, 'A' would already be smaller than 'a', so
    // the result alone does not show the folding; the equality above does.
    EXPECT_LT(qv_string_compare_nocase(&upper.s, &b.s), 0);
    EXPECT_EQ(qv_string_compare_char_nocase(&upper.s, "abc"), 0);
    EXPECT_EQ(qv_string_compare_char_nocase(&none1.s, "abc"), -1);
    // Bytes compare as unsigned.
    Str high;
    // The first byte is 0xC3, 195 unsigned, and ranks above 'a' with 97. As a signed char it would
    // be -61 and rank below.
    qv_string_init_char(&high.s, "\xc3\xa9");
    EXPECT_EQ(qv_string_compare(&high.s, &a.s), 1);
}

TEST(String, SevenBitAndStridedRows) {
    EXPECT_TRUE(qv_is_7bit("plain", 5));
    // 0x7F fits in 7 bits but is refused all the same; it is a control character.
    EXPECT_FALSE(qv_is_7bit("a\x7f", 2));
    EXPECT_FALSE(qv_is_7bit("\xc3\xa9", 2));
    EXPECT_TRUE(qv_is_7bit("", 0));

    const unsigned char source[] = {1, 2, 3, 9, 4, 5, 6, 9};
    unsigned char dest[12];
    // The gaps in the target are not written by the copy, so they need known values before the
    // comparison.
    memset(dest, 0, sizeof dest);
    // Two rows of 3 bytes are read 4 apart and written 6 apart: they start at 0 and 4 in the
    // source, at 0 and 6 in the target. The 9s are padding and stay behind.
    EXPECT_EQ(qv_copy_strided_rows(2, dest, source, 3, 4, 6), 0);
    const unsigned char expected[] = {1, 2, 3, 0, 0, 0, 4, 5, 6, 0, 0, 0};
    EXPECT_EQ(memcmp(dest, expected, sizeof dest), 0);
}

#include "runtime/RuntimeInternal.h"

#include <clocale>

// Case folding is ASCII-only and ignores the process locale.
TEST(AsciiHelpers, CaseCompareAndHexDigits) {
    // A null text ranks below an empty one. 0xC9 and 0xE9 differ by 0x20 just as ASCII letter
    // cases do, yet they must not fold.
    struct Case { const char *a, *b; int sign; } cases[] = {
        {"Content-Length", "content-length", 0}, {"abc", "ABD", -1}, {"b", "A", 1},
        {"\xc9t\xe9", "\xe9t\xe9", -1}, {"", "", 0}, {nullptr, "", -1}, {"", nullptr, 1}, {nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        const int r = qv_ascii_casecmp(c.a, c.b);
        // The amount of the result is left open, so it is reduced to -1, 0 or 1 first. Null texts
        // are replaced in the message because they cannot be printed.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
    }
    EXPECT_EQ(qv_ascii_ncasecmp("HostName", "hostXXX", 4), 0);
    // The first four letters match without case; the fifth pair, 'N' and 'X', does not.
    EXPECT_NE(qv_ascii_ncasecmp("HostName", "hostXXX", 5), 0);
    EXPECT_EQ(qv_hex_digit_value('F'), 15);
    EXPECT_EQ(qv_hex_digit_value('a'), 10);
    EXPECT_EQ(qv_hex_digit_value('g'), -1);
    EXPECT_EQ(qv_hex_digit(11, true), 'B');
    EXPECT_EQ(qv_hex_digit(11, false), 'b');
}

// The checked number reader takes a whole decimal integer within its range, or nothing.
TEST(NumberText, CheckedReaderTakesWholeIntegersInRangeOnly) {
    struct Case {
        const char *text;
        bool accepted;
        int value;
    };
    // Blanks may surround the number but not split it. The bounds -10 and 100 are included, and
    // 99999999999 is too large even for an int.
    const Case cases[] = {
        {"12", true, 12},      {" 7 ", true, 7},     {"-3", true, -3},        {"+4", true, 4},
        {"12x", false, 0},     {"x12", false, 0},    {"", false, 0},          {"   ", false, 0},
        {"99999999999", false, 0}, {"101", false, 0}, {"-11", false, 0},      {"1 2", false, 0},
        {"0x10", false, 0},    {"100", true, 100},   {"-10", true, -10},
    };
    for (const Case &c : cases) {
        // 555 lies outside the permitted range, so it cannot be a result. Finding it afterwards
        // shows that a refusal leaves the caller's value alone.
        int value = 555;
        EXPECT_EQ(qv_read_int_in_range(c.text, -10, 100, &value), c.accepted) << c.text;
        EXPECT_EQ(value, c.accepted ? c.value : 555) << c.text;
    }
    int value = 1;
    EXPECT_FALSE(qv_read_int_in_range(nullptr, 0, 10, &value));
    int64_t wide = 0;
    // The text refused above for an int is accepted here, as its value fits in 64 bits.
    EXPECT_TRUE(qv_read_int64_in_range("99999999999", 0, INT64_MAX, &wide));
    EXPECT_EQ(wide, 99999999999);
}
