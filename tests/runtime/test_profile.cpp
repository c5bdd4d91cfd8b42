// The profile store: typed values, case rules, limits, concurrent writers and damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "runtime/QVProfile.h"

namespace fs = std::filesystem;

namespace {

// Saves an environment variable and puts it back.
class EnvGuard {
public:
    // The value is copied because the pointer from getenv may go stale once the variable is
    // changed.
    explicit EnvGuard(const char *name) : name_(name) {
        const char *value = std::getenv(name);
        had_ = value != nullptr;
        if (had_) value_ = value;
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_.c_str(), value_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string value_;
    // Tells an unset variable from an empty one, since value_ is empty in both cases.
    bool had_ = false;
};

const char *const kRoot = "Software\\Sentrova\\Test";

// Gives each test its own folder, points the store at a file inside it and sets a known root. The
// root and the environment variable belong to the whole process, so both are restored afterwards:
// the root in TearDown, the variable when fileVariable_ is destroyed.
class Profile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/qvprofXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The cfg folder is not created here. Tests that write without put_file therefore also
        // depend on the store creating it.
        file_ = dir_ + "/cfg/profile.ini";
        setenv(QV_PROFILE_FILE_VARIABLE, file_.c_str(), 1);
        savedRoot_ = qv_profile_get_root();
        qv_profile_set_root(kRoot);
    }
    // The error_code overload keeps a failed clean-up from throwing out of the fixture.
    void TearDown() override {
        qv_profile_set_root(savedRoot_.c_str());
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    // Returns the bytes as they are on disk, or an empty string when the file does not exist.
    std::string content() const {
        std::ifstream in(file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Replaces the whole file behind the store's back. The stream is a temporary that closes at
    // the end of the statement, so the text is in the file before the next store call.
    void put_file(const std::string &text) {
        fs::create_directories(dir_ + "/cfg");
        std::ofstream(file_, std::ios::binary) << text;
    }
    // Reads a value as raw bytes; "<missing>" on failure.
    std::string read(const char *section, const char *name, int type) {
        // size goes in as the room in the buffer and comes back as the bytes stored. String values
        // count their NUL, and it is kept in the result, which is why callers compare with '\0'
        // appended. A value over 256 bytes would also read as "<missing>".
        char buffer[256];
        uint32_t size = sizeof buffer;
        if (qv_profile_get_string(section, name, type, buffer, &size) != 0) return "<missing>";
        return std::string(buffer, size);
    }

    // Built before SetUp runs and destroyed after TearDown, so it saves the value from outside the
    // test and puts it back last.
    EnvGuard fileVariable_{QV_PROFILE_FILE_VARIABLE};
    std::string dir_;
    std::string file_;
    std::string savedRoot_;
};

}  // namespace

// Type 0 stands for a plain string in both directions: Hostname is written with 0 and read as
// QV_REG_SZ, Plain the other way round. The names and data include the characters that have a
// meaning in the file (=, #, ;, %, brackets, line breaks) as well as bytes that are not UTF-8.
TEST_F(Profile, EveryTypeRoundTripsWithItsBytes) {
    struct Case {
        const char *name;
        int type;
        std::string data;  // without the NUL added by the write
        int readType;
    } cases[] = {
        {"Hostname", 0, "server-1 \xC3\xA9t\xC3\xA9", QV_REG_SZ},
        {"Plain", QV_REG_SZ, "", 0},
        {"Expand", QV_REG_EXPAND_SZ, "%HOME%\\x", QV_REG_EXPAND_SZ},
        {"Blob", QV_REG_BINARY, "\x01\xFF%=[#;\n\r\x7F]\xC3", QV_REG_BINARY},
        {"Multi", 7, "a", 7},
        {"na=me[#;%\n\xFF", 11, "v", 11},
        {"", QV_REG_SZ, "default value", QV_REG_SZ},
    };
    // All values are written before the first is read, so each one must also survive the later
    // writes to the same file. The data goes in as a C string, which is why no case holds a NUL
    // inside.
    for (const Case &c : cases) ASSERT_EQ(qv_profile_write_string("S", c.name, c.type, c.data.c_str()), 0) << c.name;
    for (const Case &c : cases) EXPECT_EQ(read("S", c.name, c.readType), c.data + '\0') << c.name;

    ASSERT_EQ(qv_profile_write_dword("S", "Port", 0xDEADBEEFu), 0);
    uint32_t value = 0;
    ASSERT_EQ(qv_profile_get_dword("S", "Port", &value), 0);
    EXPECT_EQ(value, 0xDEADBEEFu);
    // The number is kept as four bytes, lowest first, so 0xDEADBEEF reads back as EF BE AD DE.
    // Unlike the string writes, no NUL is added.
    EXPECT_EQ(read("S", "Port", QV_REG_DWORD), std::string("\xEF\xBE\xAD\xDE", 4));
    EXPECT_EQ(read("S", "Port", 0), "<missing>");  // a number is no string
    EXPECT_EQ(qv_profile_get_dword("S", "Hostname", &value), 1);

    // The file is text: one key line and one line per value.
    const std::string text = content();
    // A value line is name=type:data. The NUL appears as %00 and valid UTF-8 text stays readable,
    // while the bytes of a number are escaped.
    EXPECT_NE(text.find("[Software\\Sentrova\\Test\\S]\n"), std::string::npos);
    EXPECT_NE(text.find("Hostname=1:server-1 \xC3\xA9t\xC3\xA9%00\n"), std::string::npos);
    EXPECT_NE(text.find("Port=4:%EF%BE%AD%DE\n"), std::string::npos);
}

// Case is ignored in roots, sections and value names, beyond ASCII too: C3 A9 and C3 89 are the
// small and capital form of one accented letter. The file keeps the spelling of the first write.
TEST_F(Profile, NamesMatchWithoutCaseAndKeepTheirFirstCase) {
    ASSERT_EQ(qv_profile_write_string("Zone Line Color", "Entr\xC3\xA9" "e Interdite", 0, "255"), 0);
    ASSERT_EQ(qv_profile_write_string("ZONE line COLOR", "ENTR\xC3\x89" "E interdite", 0, "16711680"), 0);
    // The explicit root is the current one in another case, so this lands in the same key. Its
    // Cyrillic name is looked up below with the case of each letter swapped.
    ASSERT_EQ(qv_profile_write_string_at("SOFTWARE\\sentrova\\TEST", "zone line color", "\xD0\x97\xD0\xBE\xD0\xBD\xD0\xB0", 0, "1"), 0);
    EXPECT_EQ(read("zone LINE color", "entr\xC3\xA9" "e INTERDITE", 0), std::string("16711680") + '\0');
    EXPECT_EQ(read("Zone Line Color", "\xD0\xB7\xD0\x9E\xD0\x9D\xD0\x90", 0), std::string("1") + '\0');
    EXPECT_EQ(read("Zone Line Color", "Entree Interdite", 0), "<missing>");  // accents are letters of their own

    const std::string text = content();
    EXPECT_NE(text.find("[Software\\Sentrova\\Test\\Zone Line Color]"), std::string::npos);
    // Searches for a second opening bracket after the first header; finding one would mean that
    // another spelling had started a key of its own.
    EXPECT_EQ(text.find("[", text.find("[Software") + 1), std::string::npos);  // one key
    EXPECT_NE(text.find("Entr\xC3\xA9" "e Interdite=1:16711680%00"), std::string::npos);
    // The second write replaced the number on the existing line and did not bring in its own
    // capital spelling.
    EXPECT_EQ(text.find("ENTR"), std::string::npos);
}

// Six letters and the NUL make 7 bytes. When the buffer is too small, size comes back as the 7
// bytes needed; on the other failures it keeps what the caller passed in, so it cannot be taken
// for a length there.
TEST_F(Profile, FailuresAndTheSizeInAndOut) {
    ASSERT_EQ(qv_profile_write_string("S", "Name", 0, "abcdef"), 0);
    struct Case {
        const char *section;
        const char *name;
        int type;
        uint32_t size;
        int result;
        uint32_t sizeAfter;
    } cases[] = {
        {"S", "Name", 0, 7, 0, 7},                 // exact fit, NUL included
        {"S", "Name", QV_REG_SZ, 100, 0, 7},
        {"S", "Name", 0, 6, 1, 7},                 // too small: the needed size
        {"S", "Name", QV_REG_BINARY, 100, 1, 100}, // stored type differs
        {"S", "Other", 0, 100, 1, 100},            // missing value
        {"Missing", "Name", 0, 100, 1, 100},       // missing key
    };
    for (const Case &c : cases) {
        char buffer[100];
        // Filled with 'z' so that a NUL in the first byte proves the getter emptied the buffer on
        // failure.
        std::memset(buffer, 'z', sizeof buffer);
        uint32_t size = c.size;
        EXPECT_EQ(qv_profile_get_string(c.section, c.name, c.type, buffer, &size), c.result) << c.name << c.size;
        EXPECT_EQ(size, c.sizeAfter) << c.name << c.size;
        if (c.result == 0)
            EXPECT_STREQ(buffer, "abcdef");
        else
            EXPECT_EQ(buffer[0], '\0');
    }
    // A null buffer asks for the size alone and succeeds even though size starts at 0, unlike a
    // real buffer that is too small.
    uint32_t size = 0;
    EXPECT_EQ(qv_profile_get_string("S", "Name", 0, nullptr, &size), 0);  // size query
    EXPECT_EQ(size, 7u);

    // Deleting ignores case as lookups do. A second delete finds nothing and returns 1, and so
    // does a write with null data.
    EXPECT_EQ(qv_profile_delete_value("s", "NAME"), 0);
    EXPECT_EQ(read("S", "Name", 0), "<missing>");
    EXPECT_EQ(qv_profile_delete_value("S", "Name"), 1);
    EXPECT_EQ(qv_profile_write_string("S", "Name", 0, nullptr), 1);

    // A hand-written string without its NUL still comes back terminated.
    put_file("[Software\\Sentrova\\Test\\S]\r\nv=1:abc\r\n");
    // The file holds three bytes and the result has four: the NUL is added on reading.
    EXPECT_EQ(read("S", "v", 0), std::string("abc") + '\0');
}

// Two rules for a long root: qv_profile_set_root cuts it to 79 characters and returns what it
// kept, while the calls with an explicit root refuse it and log why.
TEST_F(Profile, RootAndKeyLengthLimits) {
    const std::string longRoot(100, 'r');
    EXPECT_EQ(std::string(qv_profile_set_root(longRoot.c_str())), std::string(79, 'r'));
    EXPECT_EQ(std::string(qv_profile_get_root()), std::string(79, 'r'));
    // Bytes outside UTF-8 count one character each.
    EXPECT_EQ(std::string(qv_profile_set_root(std::string(300, '\x80').c_str())), std::string(79, '\x80'));
    qv_profile_set_root(kRoot);

    // The caller's copy of the old root stays valid across a change.
    const char *old = qv_profile_get_root();
    qv_profile_set_root("Software\\Other");
    EXPECT_STREQ(old, kRoot);
    qv_profile_set_root(old);
    EXPECT_STREQ(qv_profile_get_root(), kRoot);

    LogCapture log;
    const std::string root79(79, 'k');
    // Root, backslash and section share a limit of 259 characters: 79 + 1 + 179 fits exactly, and
    // one more "s" makes 260 and is refused.
    const std::string sectionFit(259 - 80, 's');
    EXPECT_EQ(qv_profile_write_string_at(root79.c_str(), sectionFit.c_str(), "v", 0, "x"), 0);
    EXPECT_EQ(qv_profile_write_string_at(root79.c_str(), (sectionFit + "s").c_str(), "v", 0, "x"), 1);
    EXPECT_TRUE(log.contains("is longer than 259 characters"));
    EXPECT_EQ(qv_profile_write_string_at((root79 + "k").c_str(), "s", "v", 0, "x"), 1);
    EXPECT_TRUE(log.contains("is longer than 79 characters"));
    EXPECT_STREQ(qv_profile_get_root(), kRoot);  // explicit roots leave it alone
    char buffer[8];
    uint32_t size = sizeof buffer;
    EXPECT_EQ(qv_profile_get_string_at(root79.c_str(), sectionFit.c_str(), "V", 0, buffer, &size), 0);
    EXPECT_STREQ(buffer, "x");
}

// All values live in one file, so adding one means reading the file and writing it again. Two
// processes doing this at once would drop each other's lines unless each update runs as a whole;
// 400 different names make such a loss visible.
TEST_F(Profile, TwoProcessesLoseNoUpdate) {
    constexpr int kPerChild = 200;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            int failures = 0;
            for (int i = 0; i < kPerChild; ++i) {
                const std::string name = "p" + std::to_string(child) + "-" + std::to_string(i);
                // A write returns 0 on success, so the sum stays 0 only while every write
                // succeeds. The name doubles as the value, which lets the parent check the content
                // as well.
                failures += qv_profile_write_string("Shared", name.c_str(), 0, name.c_str());
            }
            // _exit ends the child without running the fixture's clean-up, which would delete the
            // folder that the other processes still use.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    // Both children must have ended before the values are counted; until then, missing ones could
    // just be unwritten.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int lost = 0;
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < kPerChild; ++i) {
            const std::string name = "p" + std::to_string(child) + "-" + std::to_string(i);
            if (read("Shared", name.c_str(), 0) != name + '\0') ++lost;
        }
    EXPECT_EQ(lost, 0);
}

TEST_F(Profile, DamagedFileIsMovedAsideWithAWarning) {
    // Each text breaks one rule: a line without a key, a type that is no number, a broken or cut
    // escape, a value before the first header, bytes that are not UTF-8, or a header left open.
    // One bad line condemns the whole file.
    const std::string damaged[] = {
        "not a profile\n",
        "[k]\nname=x:1\n",
        "[k]\nname=1:bad%G1\n",
        "[k]\nname=1:cut%4\n",
        "name=1:before any key\n",
        "[k]\nn=1:\xFF\xFE\n",
        "[unclosed\n",
        // Raw bytes the store always writes as %XX.
        "[k]\nn=1:tab\there%00\n",
        "[k]\nn=1:del\x7F%00\n",
        "[k]\nn=1:cr\rinside%00\n",
        "[a]b]\nn=1:x%00\n",
        "[k]\nn=3:\xC3\xA9\n",
        "[k]\nna#me=1:x%00\n",
    };
    int round = 0;
    for (const std::string &text : damaged) {
        put_file(text);
        LogCapture log;
        // A new value each round, so the read below cannot be satisfied by what an earlier round
        // wrote.
        const std::string secret = "secret-" + std::to_string(round++);
        // A write re-reads the damaged file: moved aside, then a fresh file with the value.
        ASSERT_EQ(qv_profile_write_string("S", "Password", 0, secret.c_str()), 0) << text;
        EXPECT_EQ(read("S", "Password", 0), secret + '\0');
        EXPECT_TRUE(log.contains("WARNING: Profile file " + file_ + " cannot be parsed")) << text;
        EXPECT_TRUE(log.contains("moved to " + file_ + ".corrupt-")) << text;
        // The log names the file and where it went, but must not show the value being written.
        for (const auto &line : log.lines()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
    // Every damaged copy is kept, none overwritten.
    int copies = 0;
    for (const auto &entry : fs::directory_iterator(dir_ + "/cfg"))
        if (entry.path().filename().string().find("profile.ini.corrupt-") == 0) ++copies;
    // Rounds follow each other quickly, so the names of the copies have to differ even within a
    // short time; a clash would leave fewer copies than rounds.
    EXPECT_EQ(copies, static_cast<int>(std::size(damaged)));

    // A read of a damaged file also moves it aside.
    put_file("garbage\n");
    LogCapture log;
    EXPECT_EQ(read("S", "Password", 0), "<missing>");
    EXPECT_TRUE(log.contains("cannot be parsed (line 1)"));
    // Reading moves the file away without creating a new one, whereas the writes above left a
    // fresh file behind.
    EXPECT_FALSE(fs::exists(file_));
}

// What the rules leave free: comments hold any UTF-8 text, lines may end in CR LF, and text
// values hold UTF-8 as it is.
TEST_F(Profile, HandWrittenFileWithinTheRulesIsRead) {
    // The tab and the \x7F byte are accepted here because they stand in a comment; raw in a value
    // they count as damage, as the test above shows. The last line ends in a bare LF, so both line
    // endings may be mixed.
    put_file("# comment\twith a tab \x7F\r\n; another\r\n\r\n[Software\\Sentrova\\Test\\S]\r\n"
             "Name=1:\xC3\xA9t\xC3\xA9%00\r\nBlob=3:%C3%A9\n");
    LogCapture log;
    EXPECT_EQ(read("S", "Name", 0), "\xC3\xA9t\xC3\xA9" + std::string(1, '\0'));
    // Compared without a NUL: binary data comes back as stored, and the terminator is added for
    // strings alone.
    EXPECT_EQ(read("S", "Blob", QV_REG_BINARY), "\xC3\xA9");
    EXPECT_FALSE(log.contains("cannot be parsed"));
    EXPECT_TRUE(fs::exists(file_));
}

// A FIFO (or any non-regular file) in place of the file is refused at once, never waited on.
TEST_F(Profile, NonRegularFileIsRefusedWithoutBlocking) {
    fs::create_directories(dir_ + "/cfg");
    ASSERT_EQ(mkfifo(file_.c_str(), 0600), 0);
    // The first attempt runs in a child because a blocked open could not be ended from inside this
    // process. The parent can kill the child and report a failure instead of hanging the whole
    // run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char buffer[16];
        uint32_t size = sizeof buffer;
        const int read = qv_profile_get_string("S", "Name", 0, buffer, &size);
        const int written = qv_profile_write_dword("S", "Port", 1);
        // The exit status carries both results: 0 means that the read and the write were each
        // refused with 1.
        _exit(read == 1 && written == 1 ? 0 : 1);
    }
    int status = 0;
    pid_t ended = 0;
    // Polls every 10 ms for about 5 seconds. With WNOHANG, waitpid returns 0 while the child still
    // runs, so ended stays 0 only if time ran out.
    for (int waited = 0; waited < 5000 && ended == 0; waited += 10) {
        ended = waitpid(child, &status, WNOHANG);
        if (ended == 0) usleep(10000);
    }
    if (ended == 0) {
        // The second waitpid collects the killed child so that it does not stay behind as a
        // zombie.
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the profile call blocked on a FIFO";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    struct stat st {};
    // lstat looks at the entry without opening it, so this check cannot block on the FIFO.
    ASSERT_EQ(lstat(file_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left in place, not moved aside

    // The same in this process, with the reason in the log.
    LogCapture log;
    // Called here only after the child has shown that the call returns.
    EXPECT_EQ(read("S", "Name", 0), "<missing>");
    EXPECT_TRUE(log.contains("Profile file " + file_ + " cannot be read"));
}

// The calls under an explicit root reach "<root>\<section>" and leave the current root alone.
TEST_F(Profile, ExplicitRootCallsOfEveryKind) {
    const char *other = "Software\\Other";
    ASSERT_EQ(qv_profile_write_dword_at(other, "S", "Count", 7), 0);
    ASSERT_EQ(qv_profile_write_string_at(other, "S", "Text", 0, "t"), 0);
    uint32_t value = 0;
    EXPECT_EQ(qv_profile_get_dword("S", "Count", &value), 1);  // not under the current root
    // Root, section and name are all given in another case and still reach the same value.
    ASSERT_EQ(qv_profile_get_dword_at("software\\OTHER", "s", "count", &value), 0);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(qv_profile_delete_value_at(other, "S", "Count"), 0);
    EXPECT_EQ(qv_profile_get_dword_at(other, "S", "Count", &value), 1);
    EXPECT_EQ(qv_profile_delete_value_at(other, "S", "Count"), 1);
    // The header is followed directly by the Text line, so deleting Count removed its line and
    // left its neighbour in place.
    EXPECT_NE(content().find("[Software\\Other\\S]\nText=1:t%00\n"), std::string::npos);
    EXPECT_STREQ(qv_profile_get_root(), kRoot);

    // A root over the limit or a null one is refused by each of them; the string getter empties its buffer.
    const std::string tooLong(80, 'r');
    // The cast gives both list entries the type const char *, which the loop needs to deduce the
    // element type.
    for (const char *root : {tooLong.c_str(), static_cast<const char *>(nullptr)}) {
        LogCapture log;
        char buffer[8] = "zzzz";
        uint32_t size = sizeof buffer;
        EXPECT_EQ(qv_profile_write_dword_at(root, "S", "Count", 1), 1);
        EXPECT_EQ(qv_profile_get_dword_at(root, "S", "Count", &value), 1);
        EXPECT_EQ(qv_profile_delete_value_at(root, "S", "Text"), 1);
        EXPECT_EQ(qv_profile_write_string_at(root, "S", "Text", 0, "x"), 1);
        EXPECT_EQ(qv_profile_get_string_at(root, "S", "Text", 0, buffer, &size), 1);
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_FALSE(log.lines().empty());
    }
    // Neither the refused delete nor the refused write of "x" has touched the value stored under
    // the valid root.
    EXPECT_NE(content().find("Text=1:t%00"), std::string::npos);
}

// Owner-only access is expected on the file, its folder and the lock file that stays beside it,
// since values may hold passwords.
TEST_F(Profile, FileAndFolderArePrivateAndErrorsKeepDataOut) {
    ASSERT_EQ(qv_profile_write_string("S", "Password", 0, "hunter2"), 0);
    struct stat st {};
    ASSERT_EQ(stat(file_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat((dir_ + "/cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((file_ + ".lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto &entry : fs::directory_iterator(dir_ + "/cfg"))  // no temporary files left
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);

    // The folder is a file: the write fails, naming the file but not the data.
    std::ofstream(dir_ + "/blocker") << "x";
    // The variable takes effect on the next call, so the path is not fixed at first use. The
    // fixture's guard restores it.
    setenv(QV_PROFILE_FILE_VARIABLE, (dir_ + "/blocker/profile.ini").c_str(), 1);
    LogCapture log;
    EXPECT_EQ(qv_profile_write_string("S", "Password", 0, "hunter2"), 1);
    EXPECT_TRUE(log.contains("blocker"));
    for (const auto &line : log.lines()) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

// With the file variable unset, the path is built from XDG_CONFIG_HOME. The variable needs a guard
// of its own here, as the fixture covers only the file variable.
TEST_F(Profile, FileLivesInTheXdgConfigFolder) {
    EnvGuard config("XDG_CONFIG_HOME");
    unsetenv(QV_PROFILE_FILE_VARIABLE);
    setenv("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str(), 1);
    char path[512];
    ASSERT_EQ(qv_profile_get_file_path(path, sizeof path), QV_OK);
    EXPECT_EQ(std::string(path), dir_ + "/xdg/Sentrova/profile.ini");
    // Neither xdg nor the folder below it exists yet, so this write has to create both levels.
    ASSERT_EQ(qv_profile_write_dword("S", "Top", 12), 0);
    EXPECT_TRUE(fs::exists(dir_ + "/xdg/Sentrova/profile.ini"));
}
