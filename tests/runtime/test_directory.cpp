// Directories, walks, purges, sizes, path helpers and the application-data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "LogCapture.h"
#include "runtime/QVDirectory.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty folder of its own and removes it afterwards. The helpers take names
// relative to root_, so tests do not depend on the working directory or on each other's files.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qvdirXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal does not upset the
        // test.
        fs::remove_all(root_, ignored);
    }
    std::string path(const std::string &name) const { return root_ + "/" + name; }
    void touch(const std::string &name, int64_t mtime, size_t bytes = 1) {
        // The stream is a temporary and closes here. The time has to be set afterwards, since
        // writing the content would move it to the present.
        std::ofstream(path(name)) << std::string(bytes, 'x');
        QV_Time time{};
        ASSERT_EQ(qv_time_from_unix_seconds(mtime, &time), QV_OK);
        ASSERT_EQ(qv_set_file_mtime(path(name).c_str(), &time), QV_OK);
    }
    // Runs a walk to its end. A null handle starts the walk, the same handle continues it, and
    // qv_dir_next sets it back to null when no entry is left, so the entry is read only while the
    // handle is set. Names go into a set because directory order is not defined.
    std::set<std::string> walk(const char *pattern) {
        std::set<std::string> names;
        QV_DirWalk *handle = nullptr;
        QV_DirEntry entry{};
        do {
            EXPECT_EQ(qv_dir_next(&handle, pattern, root_.c_str(), &entry), QV_OK);
            if (handle != nullptr) names.insert(entry.name);
        } while (handle != nullptr);
        return names;
    }
    std::string root_;
};

// Restores the working directory.
struct ChangeDir {
    // The old directory is saved in the initialiser, before the body changes it. The working
    // directory belongs to the whole process, so it must be put back before other tests run.
    explicit ChangeDir(const std::string &to) : previous(fs::current_path()) { fs::current_path(to); }
    ~ChangeDir() { fs::current_path(previous); }
    fs::path previous;
};

}  // namespace

TEST_F(TempDir, MkdirhierRelativeAndAbsolutePaths) {
    {
        // The inner block ends the change early; what follows uses absolute paths from the
        // original directory.
        ChangeDir here(root_);
        ASSERT_EQ(qv_mkdirhier("a/b\\c"), QV_OK);
    }
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    ASSERT_EQ(qv_mkdirhier((root_ + "\\x/y\\z/").c_str()), QV_OK);
    EXPECT_TRUE(fs::is_directory(path("x/y/z")));
    EXPECT_EQ(qv_mkdirhier(path("x/y").c_str()), QV_OK);  // existing
    // Covers a "." component and a doubled separator, neither of which may create a folder of its
    // own or fail.
    EXPECT_EQ(qv_mkdir_backslash_path((root_ + "\\.\\p\\\\q").c_str()), QV_OK);
    EXPECT_TRUE(fs::is_directory(path("p/q")));

    LogCapture log;
    std::ofstream(path("file")) << "x";
    EXPECT_EQ(qv_mkdirhier(path("file").c_str()), QV_IO_ERROR);  // a file is no directory
    EXPECT_EQ(qv_mkdirhier(path("file/sub").c_str()), QV_IO_ERROR);
    EXPECT_TRUE(log.contains("Unable to create directory " + path("file")));
    EXPECT_TRUE(log.contains("STACK_TRACE"));
    EXPECT_EQ(qv_mkdir(path("file").c_str()), QV_IO_ERROR);
    EXPECT_EQ(qv_mkdirhier(""), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_mkdirhier: NULL or empty argument"));
    // Five characters of "/tmp/" and 255 more make 260, one over the limit of 259.
    const std::string longPath = "/tmp/" + std::string(255, 'n');
    EXPECT_EQ(qv_mkdirhier(longPath.c_str()), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_mkdirhier: length 260 of directory name " + longPath +
                             " is too long- max length is 259"));
    EXPECT_EQ(qv_rmdir(""), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_rmdir: NULL or empty parameter"));
    EXPECT_EQ(qv_rmdir(path("x/y").c_str()), QV_IO_ERROR);  // not empty
    // A folder that still has content is no error for this variant: x/y holds z, so it stays and
    // the result is QV_OK, where qv_rmdir just failed.
    EXPECT_EQ(qv_rmdir_if_empty(path("x/y").c_str()), QV_OK);
    EXPECT_TRUE(fs::is_directory(path("x/y")));
    // Works only now that z is reached directly: it is empty, while its parent was not.
    EXPECT_EQ(qv_rmdir(path("x/y/z").c_str()), QV_OK);
    EXPECT_FALSE(fs::exists(path("x/y/z")));
}

TEST(PathHelpers, SeparatorsExtensionsAndAbsolutePaths) {
    struct Case {
        const char *path;
        int absolute;
        int first;  // index, -1 for none
        int last;
        const char *extension;
    } cases[] = {
        {"/a/b.txt", 1, 0, 2, "txt"},    {"C:\\dir.d\\file", 1, 2, 8, nullptr},
        {"c:/x.tar.gz", 1, 2, 2, "gz"},  {"dir.d/file", 0, 5, 5, nullptr},
        {"a\\b/c.", 0, 1, 3, ""},        {"C:", 0, -1, -1, nullptr},
        {"name.ini", 0, -1, -1, "ini"},  {"", 0, -1, -1, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qv_path_is_absolute(c.path), c.absolute) << c.path;
        const char *first = qv_path_first_separator(c.path);
        const char *last = qv_path_last_separator(c.path);
        // Turns the returned pointer into an index, with -1 for null, so that a failure shows a
        // position.
        EXPECT_EQ(first != nullptr ? first - c.path : -1, c.first) << c.path;
        EXPECT_EQ(last != nullptr ? last - c.path : -1, c.last) << c.path;
        const char *extension = qv_path_extension(c.path);
        if (c.extension == nullptr)
            EXPECT_EQ(extension, nullptr) << c.path;
        else
            EXPECT_STREQ(extension, c.extension) << c.path;
    }
    EXPECT_EQ(qv_path_is_absolute(nullptr), 0);
    EXPECT_EQ(qv_path_first_separator(nullptr), nullptr);
    EXPECT_EQ(qv_path_extension(nullptr), nullptr);
}

TEST(PathHelpers, JoinPutsOneSlashAtTheSeam) {
    struct Case {
        const char *directory;
        const char *name;
        const char *joined;
    } cases[] = {
        {"a", "b", "a/b"},        {"a/", "/b", "a/b"},          {"a\\", "\\b\\c", "a/b/c"},
        {"/", "x", "/x"},         {"", "x", "x"},               {nullptr, "x\\y", "x/y"},
        {"a", "", "a"},           {"a//", nullptr, "a//"},      {"C:\\data", "maps", "C:/data/maps"},
    };
    for (const Case &c : cases) {
        char buffer[64];
        ASSERT_EQ(qv_path_join(buffer, sizeof buffer, c.directory, c.name), QV_OK);
        EXPECT_STREQ(buffer, c.joined);
    }
    char small[4];
    EXPECT_EQ(qv_path_join(small, sizeof small, "abc", "d"), QV_BAD_PARAMETER);
    // A refused join leaves an empty string, not a cut-off path that could be used by mistake.
    EXPECT_STREQ(small, "");
    EXPECT_EQ(qv_path_join(small, sizeof small, "ab", "c"), QV_BAD_PARAMETER);  // "ab/c" needs 5
}

TEST_F(TempDir, WalkMatchesPlainFilesOnly) {
    touch("a.log", 1500000000);
    touch("b.LOG", 1500000001);
    touch("c.log", 1500000002);
    touch("d.txt", 1500000003);
    fs::create_directory(path("e.log"));
    // Matching respects case, so b.LOG is left out, and e.log is left out because it is a folder.
    EXPECT_EQ(walk("*.log"), (std::set<std::string>{"a.log", "c.log"}));
    EXPECT_EQ(walk(nullptr), (std::set<std::string>{"a.log", "b.LOG", "c.log", "d.txt"}));
    EXPECT_EQ(walk("*.*").size(), 4u);
    EXPECT_TRUE(walk("*.none").empty());

    // The entry carries the modification time; a pattern may name a sub-folder.
    fs::create_directory(path("sub"));
    touch("sub/f.log", 1600000000);
    QV_DirWalk *handle = nullptr;
    QV_DirEntry entry{};
    ASSERT_EQ(qv_dir_next(&handle, "sub\\*.log", root_.c_str(), &entry), QV_OK);
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(entry.name, "f.log");
    EXPECT_EQ(entry.modificationTime, 1600000000);
    EXPECT_EQ(entry.isDirectory, 0);
    // Only one entry was read, so the walk is still open and has to be closed by hand. Closing
    // also clears the handle, which lets the next call start a new walk.
    qv_dir_close(&handle);
    EXPECT_EQ(handle, nullptr);

    LogCapture log;
    EXPECT_EQ(qv_dir_next(&handle, "*", path("missing").c_str(), &entry), QV_SYSTEM_ERROR);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(log.contains("Error No such file or directory opening/reading directory " + path("missing")));
}

TEST_F(TempDir, PurgeKeepsTheNewestAndLogsEachDeletion) {
    // The factor 3 modulo 7 gives seven different times in an order unlike that of the names or of
    // creation, so deleting by either of those would remove the wrong files.
    for (int i = 0; i < 7; ++i) touch("cam" + std::to_string(i) + ".jpg", 1500000000 + 60 * (i * 3 % 7));
    touch("other.txt", 1000000000);
    // Ages: cam0 0, cam1 3, cam2 6, cam3 2, cam4 5, cam5 1, cam6 4 (minutes): oldest cam0, cam5.
    LogCapture log;
    ASSERT_EQ(qv_purge_excess_files(root_.c_str(), "*.jpg", 5), QV_OK);
    EXPECT_FALSE(fs::exists(path("cam0.jpg")));
    EXPECT_FALSE(fs::exists(path("cam5.jpg")));
    EXPECT_EQ(walk("*.jpg"), (std::set<std::string>{"cam1.jpg", "cam2.jpg", "cam3.jpg", "cam4.jpg", "cam6.jpg"}));
    // This file is older than the pictures but does not match the pattern, so it is neither
    // counted nor deleted.
    EXPECT_TRUE(fs::exists(path("other.txt")));
    EXPECT_TRUE(log.contains("qv_purge_excess_files: Directory " + root_ +
                             " has 7 files matching *.jpg. Deleting 2 oldest matching files..."));
    EXPECT_TRUE(log.contains("  Deleted " + path("cam0.jpg")));
    EXPECT_TRUE(log.contains("  Deleted " + path("cam5.jpg")));

    // Cleared so that the next check sees only the second purge, which finds five files for a
    // limit of five and has nothing to do or log.
    log.clear();
    EXPECT_EQ(qv_purge_excess_files(root_.c_str(), "*.jpg", 5), QV_OK);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_purge_excess_files(root_.c_str(), "*.jpg", -1), QV_BAD_PARAMETER);
    // The refused negative limit has deleted nothing.
    EXPECT_EQ(walk("*.jpg").size(), 5u);
    EXPECT_EQ(qv_purge_excess_files(path("missing").c_str(), "*", 1), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("STACK_TRACE"));
}

TEST_F(TempDir, DirectorySizeSumsPlainFilesIn64Bits) {
    // A sparse file of 5 GiB: a 32-bit sum would wrap.
    const int64_t big = int64_t{5} << 30;
    { std::ofstream create(path("big")); }
    // Extends the empty file without writing data, so that on file systems with sparse files it
    // takes almost no space.
    ASSERT_EQ(truncate(path("big").c_str(), big), 0);
    touch("small", 1500000000, 100);
    fs::create_directory(path("sub"));
    touch("sub/ignored", 1500000000, 1000);
    // The 1000 bytes in the sub-folder are not counted, since the sum does not descend, and
    // neither is the size of the folder entry itself.
    EXPECT_EQ(qv_runtime_get_directory_size(root_.c_str()), big + 100);

    LogCapture log;
    // The link's target does not exist, so its size cannot be read. The entry is logged and
    // skipped and the rest still summed, while a null or missing directory gives -1.
    fs::create_symlink(path("gone"), path("dangling"));
    EXPECT_EQ(qv_runtime_get_directory_size(root_.c_str()), big + 100);
    EXPECT_TRUE(log.contains("qv_runtime_get_directory_size: problem getting information for file dangling"));
    EXPECT_EQ(qv_runtime_get_directory_size(nullptr), -1);
    EXPECT_TRUE(log.contains("qv_runtime_get_directory_size: null directory name"));
    EXPECT_EQ(qv_runtime_get_directory_size(path("missing").c_str()), -1);
}

TEST(ByteCount, UnitsAndDecimals) {
    struct Case {
        double count;
        int decimals;
        const char *text;
    } cases[] = {
        {1536, 2, "1.50 KB"},       {1536, 0, "2 KB"},          {999, 0, "999 bytes"},
        {1000, 0, "1000 bytes"},    {1048576, 1, "1.0 MB"},     {5.0 * (int64_t{1} << 40), 0, "5 TB"},
        {1e18, 0, "888"},
    };
    for (const Case &c : cases) {
        char text[32];
        ASSERT_EQ(qv_runtime_format_byte_count(c.count, c.decimals, text, sizeof text), QV_OK);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(TempDir, AppdataPathUnderXdgDataHome) {
    const char *saved = std::getenv("XDG_DATA_HOME");
    // Copied at once, because the setenv below may invalidate the pointer. The pointer itself is
    // later only tested for null.
    const std::string savedValue = saved != nullptr ? saved : "";
    // Neither level exists yet, so the call has to create home and data itself.
    const std::string data = path("home/data");
    setenv("XDG_DATA_HOME", (data + "/").c_str(), 1);
    // The variable ends in a slash and two of the names begin with a separator; all three still
    // have to give the same path with single slashes.
    for (const char *sub : {"maps", "\\maps", "/maps"}) {
        char buffer[QV_MAX_PATH];
        ASSERT_EQ(qv_runtime_get_appdata_path(sub, buffer, sizeof buffer), QV_OK);
        EXPECT_EQ(std::string(buffer), data + "/Tarnak/maps") << sub;
    }
    EXPECT_TRUE(fs::is_directory(data));
    struct stat st {};
    ASSERT_EQ(stat(data.c_str(), &st), 0);
    // The mask drops the file type bits. A data folder made by the call is open to its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    LogCapture log;
    // The folder path alone is longer than 20 characters, so the call is refused and leaves an
    // empty string.
    char small[20];
    EXPECT_EQ(qv_runtime_get_appdata_path("maps", small, sizeof small), QV_BAD_PARAMETER);
    EXPECT_STREQ(small, "");
    EXPECT_TRUE(log.contains("Subdir maps too long to append to " + data));
    // A variable that was unset is removed again, since an empty value is not the same as none.
    if (saved != nullptr)
        setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
