// Option text: writing lines, splitting them, typed processors and number lists.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cstring>
#include <string>

#include "LogCapture.h"
#include "runtime/QVOptionText.h"

namespace {

// Hands its QV_String to qv_string_finish on each way out of a test, including the early return of
// a failed ASSERT. text() copies the characters, so a comparison does not depend on a pointer that
// a later call on s could change.
struct OwnedString {
    QV_String s{0, nullptr};
    ~OwnedString() { qv_string_finish(&s); }
    std::string text() const { return qv_string_get_charptr_or_empty(&s); }
};

}  // namespace

// The result tells three outcomes apart: 0 for a key and value, 1 for a line with nothing to read
// (empty, blank, comment or null), 2 for a line that has text but no complete pair.
TEST(OptionText, ParsesLines) {
    struct Case {
        const char *line;
        int result;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"  Name = 'Front door' # comment", 0, "Name", "Front door"},
        {"Count=12", 0, "Count", "12"},
        {"\tList='1 2 3 '\r\n", 0, "List", "1 2 3 "},
        {"Unquoted=abc def", 0, "Unquoted", "abc"},
        {"Empty=''", 0, "Empty", ""},
        {"/path=x", 0, "/path", "x"},
        {"Count =   ", 2, nullptr, nullptr},
        {"Count 12", 2, nullptr, nullptr},
        {"Label='abc", 2, nullptr, nullptr},
        {"Lonely", 2, nullptr, nullptr},
        {"", 1, nullptr, nullptr},
        {"   \t", 1, nullptr, nullptr},
        {"# Key='x'", 1, nullptr, nullptr},
        {"// Key='x'", 1, nullptr, nullptr},
        {"/* Key='x'", 1, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        // The parser takes a non-const char *, so each literal is copied into a writable buffer
        // first. The copy must live until key and value have been compared.
        std::string line = c.line;
        char *key = nullptr;
        char *value = nullptr;
        ASSERT_EQ(qv_options_parse_keyvalue(line.data(), &key, &value), c.result) << c.line;
        // Key and value are checked after success alone; the table promises nothing about them
        // after 1 or 2.
        if (c.result != 0) continue;
        EXPECT_STREQ(key, c.key) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    LogCapture log;
    char *key = nullptr;
    char *value = nullptr;
    EXPECT_EQ(qv_options_parse_keyvalue(nullptr, &key, &value), 1);
    EXPECT_TRUE(log.contains("qv_options_parse_keyvalue: NULL pInput"));
}

TEST(OptionText, WritesLinesThatReadBack) {
    OwnedString line;
    ASSERT_EQ(qv_options_prepare_string(&line.s, "CameraName", "Gate 3 <north>"), QV_OK);
    EXPECT_EQ(line.text(), "CameraName='Gate 3 <north>'\n");
    std::string copy = line.text();
    char *key = nullptr;
    char *value = nullptr;
    ASSERT_EQ(qv_options_parse_keyvalue(copy.data(), &key, &value), 0);
    EXPECT_STREQ(value, "Gate 3 <north>");

    // A prepare call replaces the whole text: the CameraName line is gone afterwards. The add
    // calls below append instead.
    ASSERT_EQ(qv_options_prepare_int(&line.s, "Port", -18081), QV_OK);
    EXPECT_EQ(line.text(), "Port='-18081'\n");

    // Each add call appends its number and one space, with no line break. Floats get two decimals,
    // so 0.5 becomes "0.50 ", and FLT_MAX takes 39 digits, a point and 2 decimals, 42 characters
    // in all.
    ASSERT_EQ(qv_options_add_int(&line.s, 7), QV_OK);
    ASSERT_EQ(qv_options_add_float(&line.s, 0.5f), QV_OK);
    ASSERT_EQ(qv_options_add_float(&line.s, FLT_MAX), QV_OK);  // wider than 24 characters
    EXPECT_EQ(line.text(), "Port='-18081'\n7 0.50 340282346638528859811704183484516925440.00 ");
}

// Values are written between apostrophes on one line with no escapes, so an apostrophe or a line
// break inside would change what is read back. Such input is refused, and the text already in the
// target stays.
TEST(OptionText, RefusesTextsItCannotWrite) {
    LogCapture log;
    OwnedString line;
    ASSERT_EQ(qv_options_prepare_string(&line.s, "Name", "kept"), QV_OK);
    // The last value, if written as it is, would close its own quotes and add a second line,
    // Injected='1'.
    const char *values[] = {"it's", "two\nlines", "cr\r", "x'\nInjected='1"};
    for (const char *value : values) {
        EXPECT_EQ(qv_options_prepare_string(&line.s, "Name", value), QV_BAD_PARAMETER) << value;
        EXPECT_EQ(line.text(), "Name='kept'\n") << "target untouched";
    }
    // A key must not be empty or hold a blank, an equals sign or an apostrophe: "A=B" would read
    // back as the key A.
    const char *keys[] = {"", "Two words", "A=B", "It's"};
    for (const char *key : keys) EXPECT_EQ(qv_options_prepare_string(&line.s, key, "v"), QV_BAD_PARAMETER) << key;
    // The capture was opened before the first refusal, so this covers them all: the refused text
    // itself is not logged.
    EXPECT_FALSE(log.contains("Injected"));
    EXPECT_EQ(qv_options_prepare_string(nullptr, "k", "v"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_options_prepare_string: NULL pointer parameter"));
    EXPECT_EQ(qv_options_add_float(&line.s, 1.0f / 0.0f), QV_BAD_PARAMETER);
}

// The number format is a process-wide setting, so the test has to put it back for the tests that
// run after it. The name is copied because a later setlocale call may overwrite the string it
// returned.
TEST(OptionText, FloatsIgnoreTheLocale) {
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Either locale will do, as both write a decimal comma. With neither installed the checks
    // would pass without proving anything, hence the skip; the failed calls have changed nothing
    // that needs restoring.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    OwnedString line;
    // EXPECT is used here because a failed ASSERT would return before the locale is restored. The
    // results are compared after that point.
    EXPECT_EQ(qv_options_add_float(&line.s, 1.5f), QV_OK);
    float value = 0;
    const int matched = qv_options_process_float("Scale", "2.25", "Scale", &value);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(line.text(), "1.50 ");
    EXPECT_EQ(matched, 1);
    EXPECT_FLOAT_EQ(value, 2.25f);
}

// The return value says whether the key matched, not whether a value was stored: an out-of-range
// number still returns 1. Keys are compared with their case, so "count" does not match "Count".
TEST(OptionText, ProcessorsStoreOnlyTheirKey) {
    int number = -1;
    EXPECT_EQ(qv_options_process_int("count", "5", "Count", &number), 0);
    EXPECT_EQ(number, -1);
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 12abc" stores 12.
    EXPECT_EQ(qv_options_process_int("Count", " 12abc", "Count", &number), 1);
    EXPECT_EQ(number, 12);
    EXPECT_EQ(qv_options_process_int("Count", "none", "Count", &number), 1);
    EXPECT_EQ(number, 0) << "as atoi: no digits read 0";

    LogCapture log;
    number = 4;
    // 4294967297 is 2^32 + 1 and would wrap to 1 in 32 bits. Starting from 4 shows up both a
    // wrapped value and a reset to 0.
    EXPECT_EQ(qv_options_process_int("Count", "4294967297", "Count", &number), 1);
    EXPECT_EQ(number, 4) << "out of range: not stored";
    unsigned big = 0;
    EXPECT_EQ(qv_options_process_uint("Mask", "4294967295", "Mask", &big), 1);
    EXPECT_EQ(big, 4294967295u);
    EXPECT_EQ(qv_options_process_uint("Mask", "-1", "Mask", &big), 1);
    EXPECT_EQ(big, 4294967295u);
    float scale = 1;
    // 1e39 is above the largest float, about 3.4e38, so scale keeps its 1.
    EXPECT_EQ(qv_options_process_float("Scale", "1e39", "Scale", &scale), 1);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    EXPECT_EQ(qv_options_process_float("Scale", "0.25", "Scale", &scale), 1);
    EXPECT_FLOAT_EQ(scale, 0.25f);
    OwnedString text;
    EXPECT_EQ(qv_options_process_string("Name", "Gate", "Name", &text.s), 1);
    EXPECT_EQ(text.text(), "Gate");

    // A null argument matches nothing.
    EXPECT_EQ(qv_options_process_int(nullptr, "1", "Count", &number), 0);
    EXPECT_EQ(qv_options_process_uint("Mask", nullptr, "Mask", &big), 0);
    EXPECT_EQ(qv_options_process_float("Scale", "1", nullptr, &scale), 0);
    EXPECT_EQ(qv_options_process_string("Name", "x", "Name", nullptr), 0);
    EXPECT_TRUE(log.contains("qv_options_process_string: NULL pointer parameter"));
}

// The position pointer is the cursor: each successful call moves it past one number, and it
// becomes null once the text is used up. A further call with that null cursor returns 0, which is
// what ends a loop.
TEST(OptionText, WalksNumberLists) {
    std::string list = "1 2 3";
    char *position = list.data();
    int value = 0;
    int seen[3];
    for (int &n : seen) {
        ASSERT_EQ(qv_options_get_next_int(&value, &position), 1);
        n = value;
    }
    // One sum checks values and order together: 1 * 100 + 2 * 10 + 3.
    EXPECT_EQ(seen[0] * 100 + seen[1] * 10 + seen[2], 123);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(qv_options_get_next_int(&value, &position), 0);

    OwnedString written;
    // The written list is "4 -5 6 " with a space at its end. That space must not yield a fourth
    // number; count would show it, while sum would not if the extra number were 0.
    for (int n : {4, -5, 6}) ASSERT_EQ(qv_options_add_int(&written.s, n), QV_OK);
    std::string copy = written.text();
    position = copy.data();
    int sum = 0;
    int count = 0;
    while (qv_options_get_next_int(&value, &position) == 1) {
        sum += value;
        ++count;
    }
    EXPECT_EQ(count, 3);
    EXPECT_EQ(sum, 5);

    std::string floats = "0.50 1.25 ";
    position = floats.data();
    float f = 0;
    ASSERT_EQ(qv_options_get_next_float(&f, &position), 1);
    ASSERT_EQ(qv_options_get_next_float(&f, &position), 1);
    EXPECT_FLOAT_EQ(f, 1.25f);
    EXPECT_EQ(qv_options_get_next_float(&f, &position), 0);

    // Hex numbers are read with or without 0x. The last one, 100000000, is 2^32 and so the first
    // value that no longer fits.
    std::string hex = "ff 0x10 ffffffff 100000000";
    position = hex.data();
    unsigned u = 0;
    unsigned hexes[3];
    for (unsigned &h : hexes) {
        ASSERT_EQ(qv_options_get_next_hex_uint(&u, &position), 1);
        h = u;
    }
    EXPECT_EQ(hexes[0], 255u);
    EXPECT_EQ(hexes[1], 16u);
    EXPECT_EQ(hexes[2], 0xFFFFFFFFu);
    EXPECT_EQ(qv_options_get_next_hex_uint(&u, &position), 0) << "past 32 bits";

    // A number too large for int returns 0, the same as the end of the list. A loop like the one
    // above would therefore stop here and not reach the 1 behind it.
    std::string big = "99999999999 1";
    position = big.data();
    EXPECT_EQ(qv_options_get_next_int(&value, &position), 0);
}

// A token counts only when its terminator is found: "alpha" is cut at the space, but "beta" has
// none after it and gives 0. The number readers above differ here, as they accept a last number
// without a space.
TEST(OptionText, CutsTokens) {
    std::string text = "alpha beta";
    char *position = text.data();
    char *token = nullptr;
    ASSERT_EQ(process_space_terminated_string(&position, &token, ' '), 1);
    EXPECT_STREQ(token, "alpha");
    EXPECT_STREQ(position, "beta");
    EXPECT_EQ(process_space_terminated_string(&position, &token, ' '), 0);
    LogCapture log;
    EXPECT_EQ(process_space_terminated_string(nullptr, &token, ' '), 0);
    EXPECT_TRUE(log.contains("process_space_terminated_string: bad parameter"));
}
