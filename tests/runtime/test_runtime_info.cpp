// The system-information dump and the machine queries.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "runtime/QVBuildInfo.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/RuntimeInternal.h"

namespace {

// The message part of a captured line ("<thread> INFO   : <message>").
std::string message_of(const std::string &line) {
    // The cut is at the first ": ", so a message with a colon of its own keeps it: "... INFO   :
    // OS: Linux" gives "OS: Linux". A line without the separator comes back whole.
    size_t at = line.find(": ");
    return at == std::string::npos ? line : line.substr(at + 2);
}

// A byte-count text of at least 7 characters with no decimals: "  24 GB".
bool is_amount(const std::string &text) {
    if (text.size() < 7) return false;
    // A text of blanks gives npos here, the digit search from npos gives npos too, and the test
    // below refuses both before substr could throw.
    size_t pos = text.find_first_not_of(' ');
    size_t digits = text.find_first_not_of("0123456789", pos);
    if (pos == std::string::npos || digits == pos || digits == std::string::npos) return false;
    const std::string unit = text.substr(digits);
    return unit == " bytes" || unit == " KB" || unit == " MB" || unit == " GB" || unit == " TB";
}

// "<head><amount><middle><amount><tail>".
bool has_two_amounts(const std::string &m, const std::string &head, const std::string &middle,
                     const std::string &tail = "") {
    // The size test also keeps m.size() - tail.size() below from wrapping round when the message
    // is shorter than the tail.
    if (m.compare(0, head.size(), head) != 0 || m.size() < head.size() + tail.size()) return false;
    if (m.compare(m.size() - tail.size(), tail.size(), tail) != 0) return false;
    // The search starts after the head, so the first amount is what lies between: "RAM     Total
    // 24 GB  Available   12 GB" splits into "  24 GB" and "  12 GB".
    const size_t at = m.find(middle, head.size());
    if (at == std::string::npos) return false;
    return is_amount(m.substr(head.size(), at - head.size())) &&
           is_amount(m.substr(at + middle.size(), m.size() - tail.size() - at - middle.size()));
}

}  // namespace

TEST(SystemInfo, DumpWritesTheLinuxFactsInTheLineLayouts) {
    LogCapture log;
    qv_runtime_log_system_info();
    std::vector<std::string> messages;
    for (const auto &line : log.lines()) {
        EXPECT_NE(line.find("INFO   : "), std::string::npos) << line;
        messages.push_back(message_of(line));
    }
    auto has = [&](const std::string &pattern) {
        for (const auto &m : messages)
            if (fnmatch(pattern.c_str(), m.c_str(), 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("Running in /*"));
    EXPECT_TRUE(has("File /*test_runtime info:"));
    EXPECT_TRUE(has("    FileVersion = " + std::string(QV_PRODUCT_VERSION)));
    EXPECT_TRUE(has("    OriginalFilename = test_runtime"));
    EXPECT_TRUE(has("OS: Linux *"));
    EXPECT_TRUE(has("Computer name: ?*"));
    int memoryLines = 0;
    for (const auto &m : messages) {
        memoryLines += has_two_amounts(m, "RAM     Total ", "  Available ") ? 1 : 0;
        memoryLines += has_two_amounts(m, "Page    Total ", "  Available ") ? 1 : 0;
        memoryLines += has_two_amounts(m, "Virtual Total ", "  Available ") ? 1 : 0;
        // Drive lines are optional, but one that appears must have the full layout. The ASSERT
        // stops the test before substr would throw on npos.
        if (m.rfind("Drive ", 0) == 0) {
            const size_t total = m.find(" Total ");
            ASSERT_NE(total, std::string::npos) << m;
            // Cutting at " Total " drops the drive's name, whose length varies.
            const std::string rest = m.substr(total);
            EXPECT_TRUE(has_two_amounts(rest, " Total ", "  Free ", "  Type: Fixed drive") ||
                        has_two_amounts(rest, " Total ", "  Free ", "  Type: RAM disk"))
                << m;
        }
    }
    EXPECT_EQ(memoryLines, 3);
}

TEST(SystemInfo, MachineQueries) {
    EXPECT_EQ(qv_runtime_get_os_kind(), 0);
    EXPECT_GE(qv_runtime_get_processor_count(), 1);
    EXPECT_GT(qv_runtime_get_free_diskspace("/tmp"), 0);

    LogCapture log;
    // Failure is -1, which a caller can tell from a full disk's 0.
    EXPECT_EQ(qv_runtime_get_free_diskspace("/no/such/path"), -1);
    EXPECT_TRUE(log.contains("ERROR   at QVRuntimeInfo.cpp:"));
    EXPECT_TRUE(log.contains("qv_runtime_get_free_diskspace: failed"));

    char text[QV_ERROR_TEXT_SIZE];
    EXPECT_STREQ(qv_get_error_text(ENOENT, text), "No such file or directory");
    // An error number unknown to the system must still give a text.
    EXPECT_NE(qv_get_error_text(123456, text)[0], '\0');
}

TEST(SystemInfo, KillSelfAndExit) {
    // EXPECT_EXIT runs the call in a child process, so the test program survives it. The codes
    // differ: 2 here, 1 after a failed kill.
    EXPECT_EXIT(qv_runtime_kill_self(), ::testing::ExitedWithCode(2), "");
    // The pause before the exit is a time limit: shortened here, as the child inherits it.
    EXPECT_EQ(qv_runtime_time_limit_ms(QV_TIME_LIMIT_KILL_EXIT), 1000);
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_KILL_EXIT, 20);
    EXPECT_EXIT(qv_runtime_exit_after_failed_kill(), ::testing::ExitedWithCode(1), "");
    // -1 brings the built-in limit back; otherwise later tests in this process would keep the 20
    // ms.
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_KILL_EXIT, -1);
}
