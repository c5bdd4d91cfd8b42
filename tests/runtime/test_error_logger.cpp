// The rotating error log file: names from the environment, stamps, rotation with
// backups, recovery from failed rotations, one owner at a time, stderr fallback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "runtime/ErrorLogger.h"

namespace fs = std::filesystem;

namespace {

// Exercises the rotating error log through real files in a temporary folder. The fixture clears
// the six log variables first, so a test must set the ones it needs before start(), where
// qv_error_logger_init picks them up. Once start() has registered the logger, qv_log lines reach
// the file, and stop() unregisters and finishes it. The helpers turn the files back into stamped
// lines and line numbers, so that lost, doubled or torn lines show up as gaps or wrong counts. The
// last two tests check the environment lookup and the default base path without opening a log.
const char *const kVariables[] = {"QV_BASE_LOGFILE_NAME",     "QV_LOGFILE_NAME_PATTERN", "QV_LOGFILE_BACKUP_PATTERN",
                                  "QV_NUM_BACKUP_LOGS",       "QV_FIRST_BACKUP_NUMBER",  "QV_MAX_LOGFILE_SIZE"};

// Clears the log variables for the test and restores them afterwards.
class LogEnvironment {
public:
    LogEnvironment() {
        for (const char *name : kVariables) {
            const char *value = getenv(name);
            // The value is copied because the pointer from getenv may not outlive a later change
            // of the environment. An unset variable is kept as nullopt, apart from one set to an
            // empty string, so the destructor can put back exactly what was there.
            saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(name);
        }
    }
    ~LogEnvironment() {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const char *name, const std::string &value) { setenv(name, value.c_str(), 1); }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "MM/DD/YYYY hh:mm:ss.mmm: " with fields in range, then the thread id and a blank; the rest after it.
bool split_stamped(const std::string &line, std::string *rest) {
    // Each 0 stands for a digit and the other characters must match literally. The date takes
    // places 0 to 9, the time 11 to 22 and the thread id 25 to 32, so n is 34 and the logged text
    // starts at place 34.
    static const char layout[] = "00/00/0000 00:00:00.000: 00000000 ";
    const size_t n = sizeof layout - 1;
    if (line.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (layout[i] == '0') {
            // The thread id alone may hold hexadecimal digits, and only in lower case: 0001a2bf
            // passes, 0001A2BF does not.
            const bool hex = i >= 25 && i < 33;
            if (!isdigit(static_cast<unsigned char>(c)) && !(hex && c >= 'a' && c <= 'f')) return false;
        } else if (c != layout[i]) {
            return false;
        }
    }
    // std::stoi can't throw here, as the loop above has proved that these places hold digits. The
    // ranges are checked field by field, so 02/31 would pass while month 13 or hour 24 fails.
    const int month = std::stoi(line.substr(0, 2));
    const int day = std::stoi(line.substr(3, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31 || std::stoi(line.substr(11, 2)) > 23 ||
        std::stoi(line.substr(14, 2)) > 59 || std::stoi(line.substr(17, 2)) > 59)
        return false;
    *rest = line.substr(n);
    return true;
}

// The number of a line "... <prefix><digits> <filler>" whose filler is all one character.
int number_after(const std::string &line, const std::string &prefix, size_t digits, char filler) {
    const size_t at = line.find(prefix);
    if (at == std::string::npos) return -1;
    const size_t start = at + prefix.size();
    // The 2 covers the blank after the digits and at least one filler character, so a line cut off
    // right after its number gives -1.
    if (line.size() < start + digits + 2 || line[start + digits] != ' ') return -1;
    for (size_t i = start; i < start + digits; ++i)
        if (!isdigit(static_cast<unsigned char>(line[i]))) return -1;
    if (line.find_first_not_of(filler, start + digits + 1) != std::string::npos) return -1;
    return std::stoi(line.substr(start, digits));
}

size_t count_of(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ErrorLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_errorlog_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        base_ = (dir_ / "QVConfig").string();
    }
    // Runs after a failed assertion as well, when stop() was not reached. The logger is
    // unregistered before it is finished, so that qv_log does not hand a line to a logger that is
    // already closed.
    void TearDown() override {
        if (registered_) qv_register_error_logger(nullptr);
        qv_error_logger_finish(&logger_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Registers a logger only if its init succeeded, and remembers that in registered_ for stop()
    // and TearDown. Tests that look just at the settings, the messages or the ownership pass
    // false.
    QV_Status start(bool registerIt = true) {
        QV_Status status = qv_error_logger_init(&logger_, base_.c_str());
        if (status == QV_OK && registerIt) {
            qv_register_error_logger(&logger_);
            registered_ = true;
        }
        return status;
    }
    void stop() {
        if (registered_) qv_register_error_logger(nullptr);
        registered_ = false;
        EXPECT_EQ(qv_error_logger_finish(&logger_), QV_OK);
    }
    QV_ErrorLogFile *state() { return static_cast<QV_ErrorLogFile *>(logger_.userData); }
    fs::path file(const std::string &suffix) const { return dir_ / ("QVConfig" + suffix); }
    // Lines of about 100 bytes, numbered.
    static void write_numbered(int from, int to) {
        // A line takes 116 bytes in the file: 34 for the stamp, 9 for the level, 72 for the text
        // and 1 for the newline. A 10240 byte file thus holds about 88 lines, which decides how
        // many rotations a given range causes.
        const std::string filler(60, 'x');
        for (int n = from; n < to; ++n) qv_log(QV_LOG_INFO, "line %06d %s", n, filler.c_str());
    }
    // Line numbers found in a file, in order.
    static std::vector<int> numbers_in(const fs::path &path) {
        std::vector<int> numbers;
        for (const std::string &line : lines_of(read_file(path))) {
            int number = number_after(line, ": line ", 6, 'x');
            if (number >= 0) numbers.push_back(number);
        }
        return numbers;
    }

    // Declared first, so it is built before the other members and destroyed last, after TearDown
    // has finished the logger.
    LogEnvironment env_;
    fs::path dir_;
    std::string base_;
    // Starts zeroed, since TearDown finishes it even when a test fails before start(), and an
    // empty logger is accepted there.
    QV_ErrorLogger logger_{};
    bool registered_ = false;
};

TEST_F(ErrorLogFile, LinesAreStampedWithTheLocalTime) {
    ASSERT_EQ(start(), QV_OK);
    qv_log(QV_LOG_WARNING, "hello %d", 42);
    stop();
    const std::string text = read_file(file(".log"));
    bool found = false;
    for (const std::string &line : lines_of(text)) {
        std::string rest;
        found = found || (split_stamped(line, &rest) && rest == "WARNING: hello 42");
    }
    EXPECT_TRUE(found) << text;
    EXPECT_NE(text.find("Log started, Build number: "), std::string::npos);
    EXPECT_EQ(fs::status(file(".log")).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ErrorLogFile, RotationShiftsTheBackupsAndDropsTheOldest) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    env_.set("QV_NUM_BACKUP_LOGS", "2");
    ASSERT_EQ(start(), QV_OK);
    // Each rotation holds some 100 lines (less the banner): 600 lines rotate more than three times.
    write_numbered(0, 600);
    stop();
    EXPECT_FALSE(fs::exists(file(".3.log")));
    EXPECT_FALSE(fs::exists(file(".new")));
    std::vector<int> all;
    // Goes from the oldest to the newest file, so the collected numbers must come out as one
    // rising run.
    for (const char *suffix : {".2.log", ".1.log", ".log"}) {
        SCOPED_TRACE(suffix);
        ASSERT_TRUE(fs::exists(file(suffix)));
        EXPECT_LE(fs::file_size(file(suffix)), 10240u + 200u);
        EXPECT_EQ(fs::status(file(suffix)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        std::vector<int> numbers = numbers_in(file(suffix));
        all.insert(all.end(), numbers.begin(), numbers.end());
    }
    // Each new file begins with the banner.
    for (const char *suffix : {".1.log", ".log"})
        EXPECT_NE(lines_of(read_file(file(suffix)))[0].find("Log started, Build number: "), std::string::npos);
    // The newest lines, none lost or doubled; the oldest are gone.
    ASSERT_FALSE(all.empty());
    EXPECT_GT(all.front(), 0);
    EXPECT_EQ(all.back(), 599);
    // Comparing neighbours finds both faults: a lost line makes a step of 2, a doubled one a step
    // of 0.
    for (size_t i = 1; i < all.size(); ++i) ASSERT_EQ(all[i], all[i - 1] + 1);
}

TEST_F(ErrorLogFile, FirstBackupNumberAndPatternsFromTheEnvironment) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    env_.set("QV_NUM_BACKUP_LOGS", "3");
    env_.set("QV_FIRST_BACKUP_NUMBER", "0");
    env_.set("QV_LOGFILE_NAME_PATTERN", "%s-current.txt");
    env_.set("QV_LOGFILE_BACKUP_PATTERN", "%s-old%d.txt");
    env_.set("QV_BASE_LOGFILE_NAME", (dir_ / "Other").string());
    ASSERT_EQ(start(), QV_OK);
    // 250 lines take about 29000 bytes, more than two full files but less than three, so two
    // rotations are expected, giving the backups 0 and 1.
    write_numbered(0, 250);
    stop();
    EXPECT_TRUE(fs::exists(dir_ / "Other-current.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "Other-old0.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "Other-old1.txt"));
    EXPECT_FALSE(fs::exists(file(".log")));
}

TEST_F(ErrorLogFile, OutOfRangeAndUnsafeSettingsFallBackToTheDefaults) {
    const struct {
        const char *variable;
        const char *value;
        const char *message;  // on the standard output
    } table[] = {
        {"QV_NUM_BACKUP_LOGS", "0", "QV_NUM_BACKUP_LOGS (0) must be between 1 and 999, resetting to default 5"},
        {"QV_NUM_BACKUP_LOGS", "1000", "QV_NUM_BACKUP_LOGS (1000) must be between 1 and 999, resetting to default 5"},
        {"QV_FIRST_BACKUP_NUMBER", "-2", "QV_FIRST_BACKUP_NUMBER (-2) must be non-negative, resetting to default 1"},
        {"QV_MAX_LOGFILE_SIZE", "10239", "QV_MAX_LOGFILE_SIZE (10239) must be >= 10240, resetting to default 64512"},
        {"QV_MAX_LOGFILE_SIZE", "many", "QV_MAX_LOGFILE_SIZE (0) must be >= 10240, resetting to default 64512"},
        // Patterns never reach printf: other fields than %s (and %d for backups) are refused.
        {"QV_LOGFILE_NAME_PATTERN", "%s%n.log", "resetting to default %s.log"},
        {"QV_LOGFILE_NAME_PATTERN", "%s.%d.log", "resetting to default %s.log"},
        {"QV_LOGFILE_BACKUP_PATTERN", "%s.log", "resetting to default %s.%d.log"},
        {"QV_LOGFILE_BACKUP_PATTERN", "%s.%d.%x", "resetting to default %s.%d.log"},
    };
    // Each row breaks one variable, and all five settings are checked, so the bad value must give
    // way to its default and leave the others at theirs. The values 0, 1000 and 10239 sit just
    // outside the allowed range, and text that is no number is reported as 0.
    for (const auto &row : table) {
        SCOPED_TRACE(std::string(row.variable) + "=" + row.value);
        LogEnvironment local;
        local.set(row.variable, row.value);
        ::testing::internal::CaptureStdout();
        ASSERT_EQ(start(false), QV_OK);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(row.message), std::string::npos) << out;
        EXPECT_EQ(state()->numBackups, 5);
        EXPECT_EQ(state()->firstBackupNumber, 1);
        EXPECT_EQ(state()->maxFileSize, 64512);
        EXPECT_STREQ(state()->fileNamePattern, "%s.log");
        EXPECT_STREQ(state()->backupNamePattern, "%s.%d.log");
        // The log must be closed here, because the next row starts the same logger on the same
        // base name, and a base name takes one owner at a time.
        stop();
    }
}

TEST_F(ErrorLogFile, MissingNumbersAreNotedAndOverlongValuesFail) {
    {
        LogCapture log;
        ASSERT_EQ(start(false), QV_OK);
        for (const char *name : {"QV_NUM_BACKUP_LOGS", "QV_FIRST_BACKUP_NUMBER", "QV_MAX_LOGFILE_SIZE"})
            EXPECT_TRUE(log.contains(std::string("INFO   : Env var ") + name + " not found")) << name;
    }
    stop();
    const struct {
        const char *variable;
        std::string value;
    } table[] = {
        {"QV_MAX_LOGFILE_SIZE", std::string(20, '1')},
        {"QV_LOGFILE_NAME_PATTERN", std::string(260, 'a') + "%s"},
    };
    // Both values are too long for the buffer they are read into: 20 digits and 262 characters.
    // Unlike a value that fits but is out of range, this ends the start with an error instead of a
    // default.
    for (const auto &row : table) {
        SCOPED_TRACE(row.variable);
        LogEnvironment local;
        local.set(row.variable, row.value);
        LogCapture log;
        EXPECT_EQ(start(false), QV_BAD_PARAMETER);
        EXPECT_EQ(logger_.userData, nullptr);
        EXPECT_TRUE(log.contains("destination buffer must be at least"));
    }
}

TEST_F(ErrorLogFile, LeftoverNewFileIsDeletedAndRotationWorks) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    { std::ofstream(file(".new")) << "half a rotation"; }
    ASSERT_EQ(start(), QV_OK);
    EXPECT_FALSE(fs::exists(file(".new")));
    write_numbered(0, 150);
    stop();
    EXPECT_TRUE(fs::exists(file(".1.log")));
    EXPECT_EQ(read_file(file(".1.log")).find("half a rotation"), std::string::npos);
}

TEST_F(ErrorLogFile, ASecondOwnerIsRefused) {
    ASSERT_EQ(start(false), QV_OK);
    QV_ErrorLogger second{};
    {
        LogCapture log;
        // Both loggers live in one process, so ownership has to be kept for each instance and not
        // just for each process.
        EXPECT_EQ(qv_error_logger_init(&second, base_.c_str()), QV_IO_ERROR);
        EXPECT_TRUE(log.contains("is in use by another instance"));
    }
    EXPECT_EQ(second.userData, nullptr);
    stop();
    EXPECT_EQ(qv_error_logger_init(&second, base_.c_str()), QV_OK);
    EXPECT_EQ(qv_error_logger_finish(&second), QV_OK);
}

TEST_F(ErrorLogFile, RelativeBaseStaysInTheFolderItWasStartedIn) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    const fs::path before = fs::current_path();
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    fs::current_path(dir_);
    base_ = "QVConfig";
    // The status is kept and asserted only after the old working folder is back. An early return
    // would leave the whole test program inside a folder that TearDown removes.
    QV_Status status = start();
    // Rotation needs its paths long after the start. A path still relative at that point would put
    // a new file or a backup into this folder, which must stay empty.
    fs::current_path(elsewhere);
    write_numbered(0, 150);
    stop();
    fs::current_path(before);
    ASSERT_EQ(status, QV_OK);
    EXPECT_TRUE(fs::exists(file(".log")));
    EXPECT_TRUE(fs::exists(file(".1.log")));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(ErrorLogFile, FailedBackupShiftIsNotedOnceAndRecovered) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    env_.set("QV_NUM_BACKUP_LOGS", "2");
    ASSERT_EQ(start(), QV_OK);
    write_numbered(0, 150);  // first rotation: QVConfig.1.log
    ASSERT_TRUE(fs::exists(file(".1.log")));
    // The oldest backup cannot be deleted while it is a folder with a file in it.
    fs::create_directories(file(".2.log") / "blocker");
    write_numbered(150, 400);
    EXPECT_FALSE(fs::exists(file(".new")));
    const std::string during = read_file(file(".log"));
    // Later lines find the file above its limit too, yet the failure is noted once and not once
    // for each line.
    EXPECT_EQ(count_of(during, "ERROR: Log rotation failed"), 1u);
    EXPECT_GT(fs::file_size(file(".log")), 10240u);

    fs::remove_all(file(".2.log"));
    // The first write after the blocker is gone makes up for the rotation before it stores its
    // line, so 399 ends the backup and 400 opens the new file.
    write_numbered(400, 410);
    stop();
    EXPECT_FALSE(fs::exists(file(".new")));
    EXPECT_LT(fs::file_size(file(".log")), 10240u);
    // The file that could not be rotated is now the first backup, with every line.
    std::vector<int> numbers = numbers_in(file(".1.log"));
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.back(), 399);
    EXPECT_NE(read_file(file(".1.log")).find("ERROR: Log rotation failed"), std::string::npos);
    std::vector<int> current = numbers_in(file(".log"));
    ASSERT_FALSE(current.empty());
    EXPECT_EQ(current.front(), 400);
}

TEST_F(ErrorLogFile, LinesGoToStandardErrorWhileTheFolderIsGone) {
    ASSERT_EQ(start(), QV_OK);
    qv_log(QV_LOG_INFO, "before");
    fs::remove_all(dir_);
    ::testing::internal::CaptureStderr();
    // On POSIX a removed file can still be written through its open descriptor, so a write alone
    // would succeed and the line would be lost. The logger has to notice that the path is gone.
    qv_log(QV_LOG_INFO, "while gone 1");
    qv_log(QV_LOG_INFO, "while gone 2");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot be reopened"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO   : while gone 1"), std::string::npos) << err;
    EXPECT_NE(err.find("INFO   : while gone 2"), std::string::npos) << err;
    EXPECT_EQ(count_of(err, "cannot be reopened"), 1u);

    // Only the folder is put back. The next write has to create the file again by itself.
    fs::create_directory(dir_);
    qv_log(QV_LOG_INFO, "after");
    stop();
    const std::string text = read_file(file(".log"));
    EXPECT_NE(text.find("Log file reopened"), std::string::npos);
    EXPECT_NE(text.find("INFO   : after"), std::string::npos);
}

TEST_F(ErrorLogFile, ThreadsWriteWholeLinesAcrossRotations) {
    env_.set("QV_MAX_LOGFILE_SIZE", "10240");
    // 600 lines of 113 bytes fill about seven files, and 50 backups keep them all, so no line may
    // be missing at the end.
    env_.set("QV_NUM_BACKUP_LOGS", "50");
    ASSERT_EQ(start(), QV_OK);
    constexpr int kThreads = 4;
    constexpr int kLines = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < kLines; ++n) qv_log(QV_LOG_INFO, "thread %d line %04d %s", t, n, std::string(50, 'y').c_str());
        });
    for (auto &thread : threads) thread.join();
    stop();
    std::map<int, int> counts;
    int files = 0;
    for (const auto &entry : fs::directory_iterator(dir_)) {
        if (entry.path().extension() != ".log") continue;
        ++files;
        for (const std::string &line : lines_of(read_file(entry.path()))) {
            std::string rest;
            // Banner lines must carry a stamp too. Two writes mixed into one line would fail here
            // or at the filler check below.
            ASSERT_TRUE(split_stamped(line, &rest)) << line;
            const size_t at = rest.find(": thread ");
            if (at == std::string::npos) continue;
            ASSERT_GE(number_after(rest, " line ", 4, 'y'), 0) << line;
            // The text ": thread " is 9 characters long, so the thread's number follows at place
            // at + 9. Reading one character is enough while there are at most ten threads.
            ++counts[rest[at + 9] - '0'];
        }
    }
    EXPECT_GT(files, 2);
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(counts[t], kLines) << t;
}

TEST_F(ErrorLogFile, FinishRules) {
    LogCapture log;
    EXPECT_EQ(qv_error_logger_finish(nullptr), QV_BAD_PARAMETER);
    QV_ErrorLogger empty{};
    // A zeroed logger has nothing to close and counts as finished, which lets TearDown run after a
    // start that failed.
    EXPECT_EQ(qv_error_logger_finish(&empty), QV_OK);
    EXPECT_EQ(qv_error_logger_init(nullptr, "x"), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_error_logger_rotate(nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_error_logger_rotate: NULL parameter"));
    ASSERT_EQ(start(false), QV_OK);
    EXPECT_EQ(logger_.lineCallback, &qv_error_logger_write);
    EXPECT_EQ(qv_error_logger_rotate(state()), QV_OK);  // below the size: nothing to do
    EXPECT_STREQ(state()->filePath, file(".log").c_str());
}

TEST(ErrorLogGetenv, ValuesDefaultsAndSizes) {
    LogCapture log;
    setenv("QV_TEST_GETENV", "value", 1);
    setenv("QV_TEST_GETENV_EMPTY", "", 1);
    unsetenv("QV_TEST_GETENV_UNSET");
    // Six bytes hold "value" and its terminating null exactly, so the size of 5 passed further
    // down is one too small.
    char buffer[6];
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV", buffer, sizeof buffer, nullptr), QV_OK);
    EXPECT_STREQ(buffer, "value");
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV_EMPTY", buffer, sizeof buffer, "dflt"), QV_OK);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV_UNSET", buffer, sizeof buffer, "dflt"), QV_OK);
    EXPECT_STREQ(buffer, "dflt");
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV_UNSET", buffer, sizeof buffer, nullptr), QV_NOT_FOUND);
    EXPECT_TRUE(log.contains("INFO   : Env var QV_TEST_GETENV_UNSET not found"));
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV", buffer, 5, nullptr), QV_BAD_PARAMETER);
    // The default needs room as well: "dflt" takes 5 bytes with its null, so 4 are refused.
    EXPECT_EQ(qv_getenv("QV_TEST_GETENV_UNSET", buffer, 4, "dflt"), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_getenv(QV_TEST_GETENV) destination buffer must be at least 6 bytes"));
    unsetenv("QV_TEST_GETENV");
    unsetenv("QV_TEST_GETENV_EMPTY");
}

TEST(ErrorLogDefaultBase, PrivateFolderBelowTheStateHome) {
    char pattern[] = "/tmp/qv_statehome_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // This folder does not exist yet, so the call has to create it along with the private one
    // below it.
    const fs::path home = fs::path(pattern) / "state";
    const char *saved = getenv("XDG_STATE_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. After that, saved only
    // tells a set variable from an unset one.
    std::string savedValue = saved != nullptr ? saved : "";
    setenv("XDG_STATE_HOME", home.c_str(), 1);
    char base[4096];
    QV_Status status = qv_error_logger_default_base("QVConfig", base, sizeof base);
    if (saved != nullptr)
        setenv("XDG_STATE_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(status, QV_OK);
    EXPECT_EQ(std::string(base), (home / "Sentrova" / "QVConfig").string());
    EXPECT_EQ(fs::status(home / "Sentrova").permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(pattern);
}

}  // namespace
