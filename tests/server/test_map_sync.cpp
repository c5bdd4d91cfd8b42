// Site map synchronisation against the test server: the walk, the bounded download queue, storing, and
// names and folder entries that must never lead outside the maps folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TestServer.h"
#include "config/XmlTools.h"
#include "runtime/QVtime.h"
#include "server/QVXmlClientParse.h"

namespace {

namespace fs = std::filesystem;
using qvtest::HttpReply;
using qvtest::Route;

struct MapEvent {
    int status;
    std::string error;  // "" when none
    std::string name;
};

// Records the progress callback and keeps the count the application keeps.
class MapProgress {
public:
    // The callback has no object of its own, so the progress pointer travels as self and is cast
    // back here; tests must pass the address of a MapProgress. A null error or name is stored as
    // an empty string.
    static void callback(void *self, int status, const char *error, const char *, const char *name) {
        auto *progress = static_cast<MapProgress *>(self);
        std::lock_guard<std::mutex> guard(progress->mutex_);
        progress->events_.push_back({status, error != nullptr ? error : "", name != nullptr ? name : ""});
        // Statuses 0 and 3 open something and any other status closes one. A walk that requests
        // one file counts 1, 2, 1, 0, whichever of the download and the walk ends first.
        progress->pending_ += status == 0 || status == 3 ? 1 : -1;
        // The dip is remembered because a later opening report could lift the count again before a
        // test looks. It means something was closed that had not been opened.
        if (progress->pending_ < 0) progress->wentNegative_ = true;
        progress->changed_.notify_all();
    }
    // Until the count is back at zero after the first event.
    bool waitIdle(int timeoutMs = 10000) {
        // The wait gives up the mutex while it sleeps, so the callback can get in. The count is
        // also zero before anything was reported, hence the check for events. Start the work
        // before calling, as the count may touch zero between two separate requests. False means
        // the time ran out.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !events_.empty() && pending_ == 0; });
    }
    std::vector<MapEvent> events() {
        std::lock_guard<std::mutex> guard(mutex_);
        return events_;
    }
    std::vector<MapEvent> with(int status) {
        std::vector<MapEvent> out;
        // Filters the copy that events() returns. That call takes the lock itself, and locking
        // here as well would lock a non-recursive mutex twice in one thread.
        for (const MapEvent &e : events())
            if (e.status == status) out.push_back(e);
        return out;
    }
    bool wentNegative() {
        std::lock_guard<std::mutex> guard(mutex_);
        return wentNegative_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<MapEvent> events_;
    int pending_ = 0;
    bool wentNegative_ = false;
};

int64_t unix_seconds(int year, int month, int day, int hour, int minute, int second) {
    QV_Time time;
    qv_time_init_full(&time, year, month, day, hour, minute, second, 0);
    return qv_time_to_unix_seconds(&time);
}

void write_file(const fs::path &path, const std::string &bytes, int64_t mtime = -1) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. This has to happen before the time is set below, since a later flush would move it to
    // the current time again.
    std::ofstream(path, std::ios::binary) << bytes;
    if (mtime >= 0) {
        struct timeval times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        utimes(path.c_str(), times);
    }
}

std::string read_file(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int64_t mtime_of(const fs::path &path) {
    // lstat looks at the entry itself, so a link reports its own time and not its target's. A
    // missing entry gives -1, which differs from the times the tests expect.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : -1;
}

std::string map_info(const std::string &name, int64_t size, const std::string &time = "2024-02-01T08:30:00.000") {
    // The name goes in without escaping, so a test can pass a character reference and have the XML
    // parser turn it into a tab.
    return "<MapInfo><fileName>" + name + "</fileName><fileSize>" + std::to_string(size) +
           "</fileSize><changeTime>" + time + "</changeTime></MapInfo>";
}

// A map reply for a name: the MapImage XML part and the scene picture.
HttpReply map_reply(const std::string &name, const std::string &time = "2024-02-01T08:30:00.000",
                    const std::string &picture = qvtest::read_fixture("jpeg/scene_97x61.jpg")) {
    const std::string xml = "<?xml version=\"1.0\"?><MapImage><fileName>" + name + "</fileName><changeTime>" + time +
                            "</changeTime></MapImage>";
    HttpReply reply;
    reply.contentType = "multipart/mixed; boundary=b";
    reply.body = "--b\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(xml.size()) + "\r\n\r\n" + xml +
                 "\r\n--b\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(picture.size()) +
                 "\r\n\r\n" + picture + "\r\n--b--\r\n";
    return reply;
}

// Gives each test its own server, client and temporary folder. The callbacks hold the address of
// progress, so the client has to be deleted in TearDown, before the members are destroyed.
class MapSync : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/qv_maps_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        folder = root / "maps" / "127.0.0.1";
        // Shortens what the client counts as a second to 20 ms. The call takes no client, so the
        // setting outlives this test and TearDown puts back 1000.
        qv_httpd_client_set_second_ms(20);
        ASSERT_EQ(qv_httpd_client_create(&client, "127.0.0.1", server.port(), nullptr, nullptr, 1, 0, QV_LANG_EN_US),
                  QV_OK);
        picture = qvtest::read_fixture("jpeg/scene_97x61.jpg");
    }
    void TearDown() override {
        // The client goes first, so that no download is left to write into the folder while it is
        // removed. Two tests have already deleted it themselves and reach this call with the same
        // pointer.
        qv_httpd_client_delete(&client);
        qv_httpd_client_set_second_ms(1000);
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Runs the walk over a list with this fixture's client and folder. It returns once the list
    // has been gone through, while downloads may still be running, so a caller uses waitIdle
    // before looking at stored files or final counts.
    QV_Status walk(const std::string &listXml, int keepNewer = 0, std::string *error = nullptr) {
        _xmlDoc *doc = qv_xml_parse_memory(listXml.data(), static_cast<int>(listXml.size()), QV_TRUE, QV_FALSE);
        EXPECT_NE(doc, nullptr);
        QV_String text;
        qv_string_init_null(&text);
        QV_Status status = qv_xml_client_process_map_list(qv_xml_doc_root(doc), client, &progress,
                                                          MapProgress::callback, folder.c_str(), keepNewer, &text);
        if (error != nullptr) *error = qv_string_get_charptr_or_empty(&text);
        qv_string_finish(&text);
        qv_xml_free_doc(doc);
        return status;
    }

    qvtest::TestServer server;
    QV_HttpdClient *client = nullptr;
    MapProgress progress;
    fs::path root;
    fs::path folder;
    std::string picture;
};

TEST_F(MapSync, GoldenListFetchesKeepsAndDeletes) {
    fs::create_directories(folder);
    write_file(folder / "yard.jpg", picture, unix_seconds(2024, 2, 2, 9, 0, 0));  // same size and time: kept
    write_file(folder / "old.jpg", "withdrawn");
    // The reply writes the name in other letter case; the map is stored under the list's name.
    server.route("/getMapImage.xml?hall%20map.jpg", HttpReply::fixture("server/map_image_hall.bin"));

    ASSERT_EQ(walk(qvtest::read_fixture("server/map_list.xml")), QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    const std::vector<MapEvent> events = progress.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front().status, QV_MAP_WALK_STARTED);
    ASSERT_EQ(progress.with(QV_MAP_FILE_REQUESTED).size(), 1u);
    EXPECT_EQ(progress.with(QV_MAP_FILE_REQUESTED)[0].name, "hall map.jpg");
    ASSERT_EQ(progress.with(QV_MAP_FILE_STORED).size(), 1u);
    EXPECT_EQ(progress.with(QV_MAP_FILE_STORED)[0].error, "");
    EXPECT_EQ(progress.with(QV_MAP_WALK_ENDED).size(), 1u);
    EXPECT_FALSE(progress.wentNegative());

    EXPECT_EQ(read_file(folder / "hall map.jpg"), picture);
    // The stored file carries the map's change time and not the time of the download, which lets a
    // later walk recognise an unchanged map, as with yard.jpg above.
    EXPECT_EQ(mtime_of(folder / "hall map.jpg"), unix_seconds(2024, 2, 1, 8, 30, 0));
    EXPECT_FALSE(fs::exists(folder / "Hall Map.JPG"));
    EXPECT_FALSE(fs::exists(folder / "old.jpg"));
    EXPECT_EQ(read_file(folder / "yard.jpg"), picture);
    ASSERT_EQ(server.requestCount("/getMapImage.xml"), 1u);
    EXPECT_EQ(server.requests("/getMapImage.xml")[0].query, "hall%20map.jpg");
    // No temporary file is left next to the maps.
    int files = 0;
    for (const auto &entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
    // These are hall map.jpg and yard.jpg. A leftover temporary file, or old.jpg still in place,
    // would make it three.
    EXPECT_EQ(files, 2);
}

TEST_F(MapSync, TimesAndSizesDecideWhatIsFetched) {
    fs::create_directories(folder);
    const int64_t t = unix_seconds(2024, 2, 1, 8, 30, 0);
    write_file(folder / "ms.jpg", picture, t);           // the list's time has milliseconds: never equal
    write_file(folder / "size.jpg", picture + "x", t);   // other size
    write_file(folder / "newer.jpg", picture, t + 3600); // newer here, kept with keepNewer
    for (const char *name : {"ms.jpg", "size.jpg"})
        server.route(std::string("/getMapImage.xml?") + name, map_reply(name, "2024-02-01T08:30:00.500"));
    // 2062 is the picture's real length. So size.jpg, with 2063 bytes on disk, differs in size,
    // while newer.jpg matches in size and is one hour ahead of the listed time.
    const std::string list = "<MapList>" + map_info("ms.jpg", 2062, "2024-02-01T08:30:00.500") +
                             map_info("size.jpg", 2062, "2024-02-01T08:30:00.500") + map_info("newer.jpg", 2062) +
                             "</MapList>";
    LogCapture log;
    ASSERT_EQ(walk(list, 1), QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    EXPECT_EQ(progress.with(QV_MAP_FILE_STORED).size(), 2u);
    EXPECT_EQ(read_file(folder / "size.jpg"), picture);
    EXPECT_EQ(mtime_of(folder / "newer.jpg"), t + 3600);
    EXPECT_TRUE(log.contains("Keeping my copy of"));
    EXPECT_EQ(server.requestCount("/getMapImage.xml"), 2u);
}

TEST_F(MapSync, EmptyAndMissingLists) {
    // A reply without a MapList element is accepted and reports nothing, while an empty list still
    // reports its start and end. The recorded events are not reset between the two calls, so this
    // one has to come first.
    EXPECT_EQ(walk("<reply/>"), QV_OK);
    EXPECT_TRUE(progress.events().empty());
    EXPECT_EQ(walk("<MapList/>"), QV_OK);
    const std::vector<MapEvent> events = progress.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].status, QV_MAP_WALK_STARTED);
    EXPECT_EQ(events[1].status, QV_MAP_WALK_ENDED);
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(MapSync, HostileNamesAreSkippedAndTheWalkGoesOn) {
    fs::create_directories(folder);
    write_file(root / "x", "outside");
    const std::string longName(300, 'n');
    const std::string names[] = {"../x", "a/b", "..", ".", "", "a\\b", "tab&#9;name", longName, "..\\x"};
    std::string list = "<MapList>";
    // Each name is listed twice, with size 0 and with the picture's size, so both kinds of entry
    // have to check the name.
    for (const std::string &name : names) list += map_info(name, 0) + map_info(name, 2062);
    list += "<MapInfo><fileSize>5</fileSize></MapInfo>";
    // The good map comes last, so it is fetched only if the walk survives the entries before it.
    list += map_info("good.jpg", 2062) + "</MapList>";
    server.route("/getMapImage.xml?good.jpg", map_reply("good.jpg"));
    LogCapture log;
    std::string error;
    ASSERT_EQ(walk(list, 0, &error), QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    EXPECT_FALSE(progress.wentNegative());
    // Every bad entry ends as a failed download, each with a reason.
    const size_t bad = 2 * (sizeof names / sizeof names[0]) + 1;
    // Nine names listed twice plus the entry without a name make 19.
    EXPECT_EQ(progress.with(QV_MAP_FILE_FAILED).size(), bad);
    for (const MapEvent &e : progress.with(QV_MAP_FILE_FAILED)) EXPECT_FALSE(e.error.empty());
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(progress.with(QV_MAP_FILE_STORED).size(), 1u);
    EXPECT_EQ(progress.with(QV_MAP_FILE_STORED)[0].name, "good.jpg");
    EXPECT_EQ(server.requestCount("/getMapImage.xml"), 1u);
    EXPECT_EQ(read_file(root / "x"), "outside");
    EXPECT_TRUE(log.contains("skipped"));
}

TEST_F(MapSync, LinksInTheMapsFolderAreNeverFollowedOrDeleted) {
    fs::create_directories(folder);
    fs::create_directories(root / "outside");
    write_file(root / "outside" / "secret.jpg", "keep me");
    fs::create_symlink(root / "outside" / "secret.jpg", folder / "gone.jpg");
    fs::create_symlink(root / "outside" / "secret.jpg", folder / "changed.jpg");
    fs::create_directory_symlink(root / "outside", folder / "dir.jpg");
    // Any request would be answered, so one made for a linked name shows up in the request count
    // instead of failing for want of a route.
    server.setDefault(Route::reply(map_reply("changed.jpg")));
    const std::string list = "<MapList>" + map_info("gone.jpg", 0) + map_info("changed.jpg", 2062) +
                             map_info("dir.jpg", 2062) + "</MapList>";
    LogCapture log;
    ASSERT_EQ(walk(list), QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    EXPECT_EQ(progress.with(QV_MAP_FILE_FAILED).size(), 3u);
    EXPECT_EQ(server.requestCount("/getMapImage.xml"), 0u);
    EXPECT_EQ(read_file(root / "outside" / "secret.jpg"), "keep me");
    // is_symlink looks at the entry itself, where exists would look through the link at its
    // target.
    EXPECT_TRUE(fs::is_symlink(folder / "gone.jpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "changed.jpg"));
    EXPECT_TRUE(fs::is_symlink(folder / "dir.jpg"));
}

TEST_F(MapSync, StoringReplacesALinkPlantedAfterTheWalk) {
    fs::create_directories(folder);
    fs::create_directories(root / "outside");
    write_file(root / "outside" / "secret.jpg", "keep me");
    server.route("/getMapImage.xml?late.jpg", Route{{map_reply("late.jpg")}, false, 300});
    ASSERT_EQ(qv_xml_client_request_map_file(client, &progress, MapProgress::callback, folder.c_str(), "late.jpg"),
              QV_OK);
    // The order makes the test: the request has reached the server, so checks made before sending
    // are over, and the link is planted before the picture is stored. Planted any earlier, the
    // link could already be met before the download starts.
    ASSERT_TRUE(server.waitForRequests(1, 5000, "/getMapImage.xml"));
    fs::create_symlink(root / "outside" / "secret.jpg", folder / "late.jpg");
    ASSERT_TRUE(progress.waitIdle());
    ASSERT_EQ(progress.with(QV_MAP_FILE_STORED).size(), 1u);
    EXPECT_EQ(read_file(root / "outside" / "secret.jpg"), "keep me");
    EXPECT_FALSE(fs::is_symlink(folder / "late.jpg"));
    EXPECT_EQ(read_file(folder / "late.jpg"), picture);
}

TEST_F(MapSync, StoringFailuresReportTheirReason) {
    struct Case {
        const char *name;
        HttpReply reply;
        // Null accepts any non-empty reason.
        const char *reason;
    };
    HttpReply lying = map_reply("lying.jpg");
    // Cutting 600 bytes takes the 9 bytes after the picture and 591 bytes of the picture itself,
    // so 1471 are left where the header still says 2062.
    lying.body = lying.body.substr(0, lying.body.size() - 600);  // the picture's length now passes the body
    HttpReply plain = HttpReply::xml("<MapImage><fileName>plain.jpg</fileName></MapImage>");
    const Case cases[] = {
        {"missing.jpg", HttpReply::commandStatus(404, "Not Found", 3, "no such map", ""), nullptr},
        {"other.jpg", map_reply("another.jpg"), "Received filename mismatch"},
        {"lying.jpg", lying, "Unable to find/parse XML"},
        {"plain.jpg", plain, "Unable to find image attachment"},
        {"notime.jpg", map_reply("notime.jpg", "whenever"), "Error parsing changeTime"},
    };
    for (const Case &c : cases) server.route(std::string("/getMapImage.xml?") + c.name, c.reply);
    LogCapture log;
    for (const Case &c : cases)
        ASSERT_EQ(qv_xml_client_request_map_file(client, &progress, MapProgress::callback, folder.c_str(), c.name),
                  QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    const std::vector<MapEvent> failed = progress.with(QV_MAP_FILE_FAILED);
    ASSERT_EQ(failed.size(), sizeof cases / sizeof cases[0]);
    // Downloads may end in any order, so each case looks up its event by name and not by position.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool seen = false;
        for (const MapEvent &e : failed) {
            if (e.name != c.name) continue;
            seen = true;
            EXPECT_FALSE(e.error.empty());
            if (c.reason != nullptr) {
                EXPECT_EQ(e.error, c.reason);
            }
        }
        EXPECT_TRUE(seen);
        EXPECT_FALSE(fs::exists(folder / c.name));
    }
    EXPECT_TRUE(log.contains("qv_callback_get_map_file: Received filename mismatch"));
    EXPECT_TRUE(log.contains("Requested file other.jpg but received another.jpg"));
    // A name that is no plain file name is never asked for.
    EXPECT_EQ(qv_xml_client_request_map_file(client, &progress, MapProgress::callback, folder.c_str(), "../up.jpg"),
              QV_BAD_PARAMETER);
}

TEST_F(MapSync, ALengthOtherThanTheListedSizeIsLogged) {
    server.route("/getMapImage.xml?short.jpg", map_reply("short.jpg"));
    LogCapture log;
    ASSERT_EQ(walk("<MapList>" + map_info("short.jpg", 100) + "</MapList>"), QV_OK);
    ASSERT_TRUE(progress.waitIdle());
    // The difference in size is logged but does not stop the map from being stored.
    EXPECT_EQ(progress.with(QV_MAP_FILE_STORED).size(), 1u);
    EXPECT_TRUE(log.contains("2062 bytes received, the map list gave 100"));
}

TEST_F(MapSync, AtMostFourDownloadsRunAndEveryOneEnds) {
    // A route that never answers keeps the running downloads from finishing, so no place becomes
    // free for the waiting ones.
    server.setDefault(Route{{}, false, 0, 0, -1, qvtest::Fault::NeverAnswer});
    std::string list = "<MapList>";
    for (int i = 0; i < 10; i++) list += map_info("m" + std::to_string(i) + ".jpg", 2062);
    list += "</MapList>";
    ASSERT_EQ(walk(list), QV_OK);
    ASSERT_TRUE(server.waitForRequests(QV_MAP_MAX_DOWNLOADS, 5000));
    // Gives a request beyond the limit time to arrive, since the wait above may return as soon as
    // the limit is reached.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.requestCount("/getMapImage.xml"), static_cast<size_t>(QV_MAP_MAX_DOWNLOADS));
    // A request is reported when the map is queued and not when it is sent, so this is ten while
    // fewer have reached the server.
    EXPECT_EQ(progress.with(QV_MAP_FILE_REQUESTED).size(), 10u);

    // Waiting downloads can be dropped; the running ones end when the connection goes.
    qv_xml_client_drop_map_downloads(client);
    // There is no wait before this check: the dropped downloads must have been reported by the
    // time the drop returns.
    EXPECT_EQ(progress.with(QV_MAP_FILE_FAILED).size(), 10u - QV_MAP_MAX_DOWNLOADS);
    qv_httpd_client_delete(&client);
    ASSERT_TRUE(progress.waitIdle());
    EXPECT_EQ(progress.with(QV_MAP_FILE_FAILED).size(), 10u);
    EXPECT_FALSE(progress.wentNegative());
}

TEST_F(MapSync, DeletingTheConnectionEndsQueuedDownloadsToo) {
    server.setDefault(Route{{}, false, 0, 0, -1, qvtest::Fault::NeverAnswer});
    std::string list = "<MapList>";
    for (int i = 0; i < 7; i++) list += map_info("q" + std::to_string(i) + ".jpg", 2062);
    list += "</MapList>";
    ASSERT_EQ(walk(list), QV_OK);
    ASSERT_TRUE(server.waitForRequests(QV_MAP_MAX_DOWNLOADS, 5000));
    qv_httpd_client_delete(&client);
    ASSERT_TRUE(progress.waitIdle());
    EXPECT_EQ(progress.with(QV_MAP_FILE_FAILED).size(), 7u);
    // Deleting the client must fail the waiting downloads without sending them first, or the count
    // would pass the limit.
    EXPECT_EQ(server.requestCount("/getMapImage.xml"), static_cast<size_t>(QV_MAP_MAX_DOWNLOADS));
}

TEST(MapNames, OnlyOnePlainComponentIsAccepted) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The longest accepted name lies between 255 and 256 characters. Bytes above 0x7f, as in the
    // second name, are accepted, but the control characters 0x09 and 0x7f are not. Three dots are
    // an ordinary name, while one or two stand for directories.
    const Case cases[] = {
        {"hall map.jpg", true}, {"Ünïcode.png", true},   {std::string(255, 'a'), true},
        {std::string(256, 'a'), false}, {"", false},      {".", false},
        {"..", false},          {"../x", false},         {"a/b", false},
        {"a\\b", false},        {"tab\tname", false},    {"del\x7fname", false},
        {"...", true},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_map_file_name_is_valid(c.name.c_str()), c.valid) << c.name;
    EXPECT_FALSE(qv_map_file_name_is_valid(nullptr));
}

}  // namespace
