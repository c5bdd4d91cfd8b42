// Permission keywords, bits and names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LogCapture.h"
#include "runtime/QVPermission.h"

// Rows stand in index order, and each bit is 1 shifted left by its index: LIVE_VIEW has index 3
// and bit 8. A row in the wrong place fails both index lookups.
TEST(Permission, KeywordsBitsAndIndexesAgree) {
    const struct {
        const char *keyword;
        QV_Permission bit;
    } table[] = {
        {"ADMIN", 1},    {"READ_CONFIG", 2},          {"WRITE_CONFIG", 4},       {"LIVE_VIEW", 8},
        {"SEARCH", 16},  {"CHANGE_OWN_PASSWORD", 32}, {"MODIFY_ALARM_DATA", 64},
    };
    int index = 0;
    for (const auto &row : table) {
        SCOPED_TRACE(row.keyword);
        QV_Permission value = 0;
        EXPECT_EQ(qv_permission_value_for_xml_string(&value, row.keyword), 0);
        EXPECT_EQ(value, row.bit);
        EXPECT_EQ(qv_permission_index_to_value(index), row.bit);
        EXPECT_STREQ(qv_permission_xml_string_for_index(index), row.keyword);
        EXPECT_STREQ(qv_permission_xml_string_for_value(row.bit), row.keyword);
        ++index;
    }
    // The sum of the seven bits, 1 + 2 + 4 + 8 + 16 + 32 + 64. A new permission changes this
    // number as well as the table.
    EXPECT_EQ(qv_permission_all(), 127);
}

TEST(Permission, UnknownKeywordGrantsNothingWithAWarning) {
    // The match is exact: lower case, a trailing space and a line break after a valid keyword are
    // all unknown.
    const char *unknown[] = {"read_config", "READ_CONFIG ", "", "EXPORT_VIDEO", "ADMIN\nX"};
    for (const char *keyword : unknown) {
        SCOPED_TRACE(keyword);
        // A new capture for each keyword, so the count of one line below holds per call.
        LogCapture log;
        // Neither 0 nor a single permission bit, so any write to the output would show.
        QV_Permission value = 12345;
        EXPECT_EQ(qv_permission_value_for_xml_string(&value, keyword), 1);
        EXPECT_EQ(value, 12345);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_NE(log.lines()[0].find("WARNING"), std::string::npos);
        // Server text never reaches the log with its control characters.
        EXPECT_EQ(log.lines()[0].find('\n'), std::string::npos);
    }
    LogCapture log;
    // The warning stays under 200 characters for a keyword of 5000, so the log cannot carry the
    // whole keyword.
    std::string huge(5000, 'A');
    QV_Permission value = 0;
    EXPECT_EQ(qv_permission_value_for_xml_string(&value, huge.c_str()), 1);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_LT(log.lines()[0].size(), 200u);
}

TEST(Permission, BadArgumentsAndIndexes) {
    LogCapture log;
    QV_Permission value = 0;
    EXPECT_EQ(qv_permission_value_for_xml_string(nullptr, "ADMIN"), 1);
    EXPECT_EQ(qv_permission_value_for_xml_string(&value, nullptr), 1);
    EXPECT_TRUE(log.contains("null parm"));
    // Valid indexes run from 0 to 6, so 7 is the first one past the end. The string lookups answer
    // with a fixed text instead of null, and the value lookup with 0, which grants nothing.
    for (int index : {7, -1, 1000}) {
        EXPECT_EQ(qv_permission_index_to_value(index), 0);
        EXPECT_STREQ(qv_permission_xml_string_for_index(index), "Bad QV_Permission value");
        EXPECT_STREQ(qv_permission_name_string_for_index(index, QV_LANG_EN_US), "Bad QV_Permission value");
    }
    EXPECT_TRUE(log.contains("qv_permission_index_to_value: invalid index"));
    EXPECT_TRUE(log.contains("qv_permission_name_string_for_index: invalid index"));
    // Cleared so that the last check covers the value lookups alone: a bad value returns the same
    // text as a bad index but logs nothing.
    log.clear();
    // No bit, two bits, the first bit past 64, and all bits set.
    for (QV_Permission notOneBit : {0, 3, 128, -1})
        EXPECT_STREQ(qv_permission_xml_string_for_value(notOneBit), "Bad QV_Permission value");
    EXPECT_TRUE(log.lines().empty());
}

// The mask is walked from the lowest bit up, with ", " between names: 6 is 2 + 4, and 65 is 1 +
// 64. An empty mask is a success with an empty string.
TEST(Permission, NamesInIndexOrderAndLanguage) {
    char buffer[256];
    EXPECT_EQ(qv_permission_names(6, QV_LANG_EN_US, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Read Configuration, Write Configuration");
    EXPECT_EQ(qv_permission_names(0, QV_LANG_EN_US, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(qv_permission_names(65, QV_LANG_FR_FR, buffer, sizeof buffer), 0);
    // The literal is split after \xa9 because the following "e" is a hex digit and would be read
    // as part of the escape.
    EXPECT_STREQ(buffer, "Administration, Modifier les donn\xc3\xa9" "es d'alarme");
    EXPECT_STREQ(qv_permission_name_string_for_index(3, QV_LANG_EN_US), "Live View");
    EXPECT_EQ(qv_permission_has(6, QV_PERMISSION_WRITE_CONFIG), 1);
    EXPECT_EQ(qv_permission_has(6, QV_PERMISSION_ADMIN), 0);
}

TEST(Permission, NamesThatDoNotFitKeepWhatWasWritten) {
    LogCapture log;
    // The name has 18 characters, so a size of 19 leaves room for it and its NUL but not for the
    // separator and the second name. The call then returns 1 and leaves a terminated string with
    // whole names in it.
    const std::string first = "Read Configuration";
    char buffer[32];
    // Room for the first name only.
    EXPECT_EQ(qv_permission_names(6, QV_LANG_EN_US, buffer, static_cast<int>(first.size()) + 1), 1);
    EXPECT_EQ(std::string(buffer), first);
    EXPECT_TRUE(log.contains("buffer too small"));
    EXPECT_EQ(qv_permission_names(6, QV_LANG_EN_US, buffer, 0), 1);
    EXPECT_EQ(qv_permission_names(6, QV_LANG_EN_US, nullptr, 10), 1);
    EXPECT_TRUE(log.contains("bad buf ptr/size"));
}
