// The XML configuration reader and the loaders: round trips at every version, refusals
// with their user messages, and records that stay as they were when a text fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVThread.h"

namespace {

// Owns a QV_String for one scope and finishes it on the way out. str() copies the characters into
// a std::string, so the text can be returned after the buffer is gone.
struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

// The tests use the written text as a fingerprint of a record: two records count as equal when
// they write the same text. A failed write is reported with EXPECT because the ASSERT macros
// cannot be used in a function that returns a value.
std::string write(_qv_config *config, bool withMdc = true) {
    Text out;
    EXPECT_EQ(qv_config_writeXml(config, &out.s, withMdc ? QV_TRUE : QV_FALSE, QV_FALSE), QV_OK);
    return out.str();
}

// Reseals a document after an edit, as a writer would have sealed it.
std::string reseal(std::string text) {
    // The search runs from the end because a device text may contain the same marker earlier in
    // the document.
    const size_t at = text.rfind("  <MDC>");
    const size_t end = text.find('\n', at);
    // The seal covers the document without its own line. The cut starts at the two leading spaces
    // and ends after the line feed, so neither the marker nor its line end is counted.
    const std::string body = text.substr(0, at) + text.substr(end + 1);
    char code[QV_MDC_SIZE];
    text_mdc(code, body.data(), body.size(), nullptr);
    // The marker with its two spaces is 7 characters long and the code is 16, so the old code
    // occupies at + 7 up to at + 22 and the rest of the text continues at at + 23.
    return text.substr(0, at + 7) + code + text.substr(at + 23);
}

// Changes the first occurrence only. If the text is not found, the test is marked as failed and
// the document comes back unedited, since std::string::replace would throw on npos.
std::string replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Each test starts with a filled source record, its sealed text, and a fresh target for reading.
// GoogleTest builds a new fixture object for every test, so edits to source or target do not reach
// the next one.
class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(build_config_fixture(source, small_config_fixture_size()), QV_OK);
        sealed = write(source);
    }
    // The message is preset to -1, so a result of 0 shows that the reader wrote it. Tests pass
    // false for checkMdc when the document has no seal or was edited without being sealed again,
    // so that the content is what gets judged.
    QV_Status read(const std::string &text, bool checkMdc = true) {
        message = -1;
        return qv_config_read(text.c_str(), target, checkMdc ? QV_TRUE : QV_FALSE, &message, QV_FALSE);
    }
    ConfigHolder source{true};
    ConfigHolder target{true};
    std::string sealed;
    int message = -1;
};

// A printf pattern for the smallest readable document. The first %s adds to the server settings,
// the second adds elements after them. It has no seal line, so it can be read only with the check
// switched off, or after a seal line is added and reseal has filled it.
const char kMinimal[] =
    "<?xml version=\"1.0\"?>\n<VideoConfig version=\"5.24\">\n  <ServerSettings>\n"
    "    <DefaultAlarmThreshold>9</DefaultAlarmThreshold>\n%s  </ServerSettings>\n%s</VideoConfig>\n";

std::string minimal(const std::string &settings, const std::string &body) {
    // snprintf cuts off whatever does not fit, which would leave a document without its closing
    // tag. Longer bodies have to be put in afterwards, as the test with 24000 events does.
    char text[8192];
    std::snprintf(text, sizeof text, kMinimal, settings.c_str(), body.c_str());
    return text;
}

}  // namespace

// The comparison is between two texts and not two records, because an older version may have no
// place for some settings. What the first write drops cannot be expected back, but what it did
// write must survive a read and a second write unchanged.
TEST_F(Reader, RoundTripsAtEveryVersion) {
    // Every source kind once, with its channel's zones, events and scene objects.
    ConfigHolder rich(true);
    ConfigFixtureSize size;
    size.channelsPerStream = 1;
    ASSERT_EQ(build_config_fixture(rich, size), QV_OK);
    // The high byte is the major version and the low byte the minor one: 0x518 is written as 5.24,
    // since 0x18 is 24, and 0x40A as 4.10.
    const int versions[] = {0x518, 0x517, 0x514, 0x503, 0x502, 0x501, 0x500, 0x40B, 0x40A};
    for (int version : versions) {
        SCOPED_TRACE(version);
        qv_config_set_version(rich, version);
        const std::string first = write(rich);
        // The same target is read into on every pass. Anything left over from the previous version
        // would turn up in the second text and break the comparison.
        ASSERT_EQ(read(first), QV_OK);
        EXPECT_EQ(message, 0);
        EXPECT_EQ(qv_config_get_version(target), version);
        EXPECT_EQ(write(target), first);
    }
}

TEST_F(Reader, ReadsEveryDetailBack) {
    ASSERT_EQ(read(sealed), QV_OK);
    EXPECT_EQ(qv_config_get_num_videostream(target), 6);
    EXPECT_EQ(qv_config_get_numChannels(target), 12);
    // These values contain markup characters, quotes, and in the device configuration the sequence
    // that would close a CDATA section. They come back intact only if the reader undoes exactly
    // what the writer did to protect them.
    EXPECT_STREQ(qv_config_get_camera_name(target, 1), "Gate 1 <north> & yard");
    EXPECT_STREQ(qv_config_get_network_password(target, 1), "S3cret<0>&'\"");
    EXPECT_STREQ(qv_config_get_device_host_password(target, 2), "dvr-pass-2!") << "device credentials are deciphered";
    EXPECT_STREQ(qv_config_get_device_config(target, 2), "<cfg a=\"1\">]]>tail 9</cfg>");
    EXPECT_EQ(qv_config_get_num_zones(target, 7), 8);
    EXPECT_EQ(qv_zone_get_num_points(qv_config_get_at_zone(target, 7, 4)), 20);
    EXPECT_EQ(qv_config_get_num_events(target, 7), 10) << "derived events are not read";
    EXPECT_EQ(qv_config_get_selected_camera(target, 11), 12);
    EXPECT_STREQ(qv_config_get_change_serial(target), "2024-05-06T07:08:09.010");
}

TEST_F(Reader, RefusalsAndTheirMessages) {
    struct Case {
        const char *what;
        std::string text;
        bool checkMdc;
        QV_Status status;
        int message;
    };
    // The text up to the start of the seal line. With the closing tag put back it is well formed
    // and merely lacks its seal.
    const std::string body = sealed.substr(0, sealed.rfind("  <MDC>"));
    // Only the first two rows check the seal; the others switch the check off so that the refusal
    // comes from the content. Message 0 means the failure has no message of its own, while an
    // altered text gives 17, a newer version 150 and a camera pair without its first id 19.
    const Case cases[] = {
        {"one character changed", replaced(sealed, "Camera 02", "Camera 03"), true, QV_EXTERNAL_ERROR, 17},
        {"no integrity line", body + "</VideoConfig>\n", true, QV_BAD_PARAMETER, 0},
        {"truncated", sealed.substr(0, sealed.size() / 2), false, QV_EXTERNAL_ERROR, 0},
        {"newer version", replaced(sealed, "version=\"5.24\"", "version=\"5.25\""), false, QV_OLD_CONFIG_VERSION, 150},
        {"another root",
         replaced(replaced(minimal("", ""), "<VideoConfig", "<VideoConfi2"), "</VideoConfig", "</VideoConfi2"), false,
         QV_BAD_PARAMETER, 0},
        {"no version", replaced(minimal("", ""), " version=\"5.24\"", ""), false, QV_BAD_PARAMETER, 0},
        {"version without minor", replaced(minimal("", ""), "\"5.24\"", "\"5\""), false, QV_BAD_PARAMETER, 0},
        {"no server settings", "<?xml version=\"1.0\"?>\n<VideoConfig version=\"5.1\"/>\n", false, QV_BAD_PARAMETER, 0},
        {"reset time without colon", minimal("    <PeopleCntResetTime>0730</PeopleCntResetTime>\n", ""), false,
         QV_BAD_PARAMETER, 0},
        {"camera pair without id1",
         minimal("", "  <MultiView><CameraPair id2=\"2\"><ChangeSerial>s</ChangeSerial></CameraPair></MultiView>\n"),
         false, QV_BAD_PARAMETER, 19},
        {"camera pair without serial", minimal("", "  <MultiView><CameraPair id1=\"1\" id2=\"2\"/></MultiView>\n"),
         false, QV_BAD_PARAMETER, 0},
        {"stream without source", minimal("", "  <VideoStream id=\"1\" type=\"1\"/>\n"), false, QV_BAD_PARAMETER, 0},
        {"file stream without file name",
         minimal("", "  <VideoStream id=\"1\" type=\"2\"><Source><AviFilename/></Source></VideoStream>\n"), false,
         QV_BAD_PARAMETER, 0},
        {"analogue stream without its source",
         minimal("", "  <VideoStream id=\"1\" type=\"1\"><Source/></VideoStream>\n"), false, QV_EXTERNAL_ERROR, 0},
        {"device without host", minimal("", "  <devices><device deviceId=\"1\" typeId=\"0\"/></devices>\n"), false,
         QV_EXTERNAL_ERROR, 0},
        {"unreadable selected camera", minimal("    <SelectedInputs><Camera>x</Camera></SelectedInputs>\n", ""), false,
         QV_EXTERNAL_ERROR, 0},
    };
    // The target is filled before the bad texts are tried. With an empty record, a reader that
    // cleared it before failing would go unnoticed.
    ASSERT_EQ(read(sealed), QV_OK);
    const std::string before = write(target);
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(read(c.text, c.checkMdc), c.status) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
        EXPECT_EQ(write(target), before) << c.what << ": the record is left as it was";
        // No logged line may reach 2000 characters, which keeps a refused document from being
        // copied into the log as a whole.
        for (const std::string &line : log.lines())
            EXPECT_LT(line.size(), 2000u) << c.what << ": no document in the log";
    }
}

TEST_F(Reader, TolerantDetails) {
    struct Case {
        const char *what;
        std::string text;
        int message;
    };
    const std::string channel =
        "  <VideoStream id=\"1\" type=\"1\"><Source><AnalogCamera><ColorChannels>3</ColorChannels><Scale>2</Scale>"
        "</AnalogCamera></Source><Channel id=\"4\"><CameraName/>%s</Channel></VideoStream>\n";
    // Puts the given elements into channel 4 of an analogue stream. The content is passed as an
    // argument and not as part of the pattern. The result carries no seal, so it has to be read
    // with the check switched off.
    auto with_channel = [&](const std::string &content) {
        char text[4096];
        std::snprintf(text, sizeof text, channel.c_str(), content.c_str());
        return minimal("", text);
    };
    // A zone of a refused type is dropped with message 18; events of unknown types and derived ones are skipped.
    ASSERT_EQ(
        read(with_channel("<Zones><Zone id=\"1\" type=\"99\" IsGround=\"false\"><Point x=\"1\" y=\"1\"/></Zone>"
                          "<Zone id=\"2\" type=\"1\" IsGround=\"TRUE\"><Point x=\"1\" y=\"1\"/><Point x=\"9\" y=\"1\"/>"
                          "<Point x=\"9\" y=\"9\"/><Point x=\"1\" y=\"9\"/></Zone></Zones>"
                          "<Events><Event type=\"192\" severity=\"1\" restrictFlags=\"127\"/>"
                          "<Event type=\"4660\" severity=\"1\" restrictFlags=\"127\"/>"
                          "<Event type=\"203\" severity=\"1\" restrictFlags=\"127\" derived=\"1\"/>"
                          "<Event type=\"203\" severity=\"1\" restrictFlags=\"127\" derived=\"0\"/>"
                          "<Event type=\"193\" severity=\"2\" restrictFlags=\"4223\">"
                          "<RestrictTime start=\"22:00\" end=\"6:00\"/></Event></Events>"),
             false),
        QV_OK);
    // The status is QV_OK although the message is not 0, so a caller has to look at both: here the
    // number reports a dropped detail and not a failed read.
    EXPECT_EQ(message, 18);
    EXPECT_EQ(qv_config_get_num_zones(target, 4), 1);
    // Five events go in. Type 4660 is unknown and the first 203 is marked as derived, which leaves
    // 192, the second 203 and 193 at positions 0, 1 and 2.
    ASSERT_EQ(qv_config_get_num_events(target, 4), 3);
    EXPECT_EQ(qv_eventdescript_get_type(qv_config_get_at_event_descriptor(target, 4, 1)), 203);
    int h1 = 0, m1 = 0, h2 = 0, m2 = 0;
    ASSERT_EQ(qv_eventdescript_get_restrict_time(qv_config_get_at_event_descriptor(target, 4, 2), &h1, &m1, &h2, &m2),
              QV_OK);
    // Both hours are checked in one number: 22 * 100 + 6 = 2206. The end is written with a single
    // digit and lies before the start, and both are accepted.
    EXPECT_EQ(h1 * 100 + h2, 2206);
    EXPECT_STREQ(qv_config_get_camera_name(target, 4), "Camera 4") << "an empty name gives the default";

    // Out-of-range reset times become 2:00; -1 and 23:59 stay.
    const std::pair<const char *, int> times[] = {{"24:00", 200}, {"7:60", 200}, {"23:59", 2359}, {"-1:00", -100}};
    // The expected value packs the time as hour * 100 + minute, so 23:59 is 2359 and -1:00 is
    // -100. The setter refuses 24:00 and leaves the stored time alone, but the reader accepts the
    // document and puts 2:00 in its place.
    for (const auto &time : times) {
        LogCapture log;
        ASSERT_EQ(
            read(minimal(std::string("    <PeopleCntResetTime>") + time.first + "</PeopleCntResetTime>\n", ""), false),
            QV_OK)
            << time.first;
        EXPECT_EQ(qv_config_get_people_count_reset_hour(target) * 100 + qv_config_get_people_count_reset_minute(target),
                  time.second)
            << time.first;
    }
    // A root named in lower case, a group without a name, eleven selected cameras.
    std::string cameras;
    for (int i = 1; i <= 11; ++i) cameras += "<Camera>" + std::to_string(i) + "</Camera>";
    ASSERT_EQ(
        read(
            replaced(replaced(minimal("    <SelectedInputs>" + cameras + "</SelectedInputs>\n",
                                      "  <CameraGroups><cameraGroup><number>5</number></cameraGroup></CameraGroups>\n"),
                              "<VideoConfig", "<videoconfig"),
                     "</VideoConfig>", "</videoconfig>"),
            false),
        QV_OK);
    EXPECT_EQ(qv_config_get_num_groups(target), 1);
    // Positions count from 0, so the eleventh camera is at 10, and the first position after the
    // last one reads as 0.
    EXPECT_EQ(qv_config_get_selected_camera(target, 10), 11);
    EXPECT_EQ(qv_config_get_selected_camera(target, 11), 0);
    EXPECT_TRUE(target->selectionConfigured);
}

// Looking for the first marker would take the sixteen zeros inside the text of device 3 for the
// seal, and the document would be refused although nothing in it was altered.
TEST_F(Reader, SealIsTheLastMarkerLine) {
    // A device text may hold the marker itself: the seal is found after it.
    ASSERT_EQ(qv_config_set_device_config(source, 3, "before\n  <MDC>0000000000000000</MDC>\nafter"), QV_OK);
    const std::string text = write(source);
    ASSERT_EQ(read(text), QV_OK);
    EXPECT_STREQ(qv_config_get_device_config(target, 3), "before\n  <MDC>0000000000000000</MDC>\nafter");
}

TEST_F(Reader, RefusedSealIsAllThatIsReported) {
    // Read, this document drops an event of an unknown type and a zone of a refused type, each logged.
    std::string noisy = replaced(sealed, "<Event type=\"", "<Event type=\"4660\" was=\"");
    // The 8 characters replaced are the attribute name with its opening quote, which make 7, and
    // the first digit of the type. The rest of the old value ends up in a harmless attribute, so
    // the document stays well formed and only the zone type is refused.
    const size_t zoneType = noisy.find(" type=\"", noisy.find("<Zone id="));
    noisy.replace(zoneType, 8, " type=\"99\" was=\"");
    // The added element is never closed, so this variant also fails in the parser and shows which
    // of the two failures gets reported.
    const std::string malformed = replaced(noisy, "</ServerSettings>", "</ServerSettings><open>");
    struct Case {
        const char *what;
        std::string text;
        QV_Status status;
        int message;
        std::vector<std::string> logged;
        std::vector<std::string> notLogged;
    };
    const std::vector<std::string> details = {"discarding unknown event type eventType=0x1234", "Invalid zone type"};
    // The rows combine a good, a wrong and a missing seal with readable and malformed content. A
    // wrong seal takes precedence: message 17 is given and neither the parser error nor the
    // dropped details are logged. The same details do appear once the document is sealed again.
    const Case cases[] = {
        {"sealed", reseal(noisy), QV_OK, 18, details, {"MDC mismatch"}},
        {"altered", noisy, QV_EXTERNAL_ERROR, 17, {"WARNING: qv_config_readXml: MDC mismatch"}, details},
        {"altered and malformed", malformed, QV_EXTERNAL_ERROR, 17, {"MDC mismatch"}, {"XML parser error"}},
        {"sealed and malformed", reseal(malformed), QV_EXTERNAL_ERROR, 0, {"ERROR  : XML parser error"},
         {"MDC mismatch"}},
        {"no integrity line", replaced(noisy, "  <MDC>", "  <MDX>"), QV_BAD_PARAMETER, 0,
         {"ERROR  : Failed to find MDC tag in xml configuration"}, details},
        {"integrity line without its end", noisy.substr(0, noisy.rfind("</MDC>")), QV_BAD_PARAMETER, 0,
         {"ERROR  : Failed to find EOL of MDC line in configuration"}, {"XML parser error"}},
    };
    ASSERT_EQ(read(sealed), QV_OK);
    const std::string before = write(target);
    // The seal is checked on a worker, or at once when no worker can start: the same outcome.
    for (const bool refuseWorker : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + (refuseWorker ? ", checked at once" : ", checked on a worker"));
            // The first case succeeds and replaces the target, so every case starts from a new
            // good read; otherwise the comparison with the earlier text would fail. The log is
            // captured only after this read, to hold nothing but the lines of the case itself.
            ASSERT_EQ(read(sealed), QV_OK);
            LogCapture log;
            // Makes the next thread start fail for this one read. It is set back to 0 straight
            // afterwards so that no later read is affected.
            qv_runtime_fail_thread_starts(refuseWorker ? 1 : 0);
            EXPECT_EQ(read(c.text), c.status);
            qv_runtime_fail_thread_starts(0);
            EXPECT_EQ(message, c.message);
            EXPECT_EQ(log.contains("AfxBeginThread failed for ConfigSealCheck"), refuseWorker);
            for (const std::string &text : c.logged) EXPECT_TRUE(log.contains(text)) << text;
            for (const std::string &text : c.notLogged) EXPECT_FALSE(log.contains(text)) << text;
            if (c.status != QV_OK) {
                EXPECT_EQ(write(target), before) << "the record is left as it was";
            }
        }
    }
}

TEST_F(Reader, RefusedSealOfALongNoisyReadAndOfADirectRead) {
    // Read, this document logs far more than a hold keeps (one line per event of an unknown type).
    std::string events;
    for (int i = 0; i < 24000; ++i) events += "<Event type=\"4660\" severity=\"1\" restrictFlags=\"127\"/>";
    // The line of zeros only gives reseal a marker to find; the real code is written over it
    // below.
    const std::string stream =
        "  <VideoStream id=\"1\" type=\"1\"><Source><AnalogCamera><ColorChannels>3</ColorChannels><Scale>2</Scale>"
        "</AnalogCamera></Source><Channel id=\"4\"><CameraName/><Events>" +
        events + "</Events></Channel></VideoStream>\n  <MDC>0000000000000000</MDC>\n";
    // The placeholder is passed through minimal as its own text and replaced afterwards, because
    // the 24000 events would not fit into the buffer there.
    const std::string body = replaced(minimal("", "%s"), "%s", stream);
    const std::string noisy = reseal(body);
    // The document stays well formed, so the seal is the only thing that can refuse it.
    const std::string altered = replaced(noisy, "<CameraName/>", "<CameraName>x</CameraName>");
    {
        LogCapture log;
        EXPECT_EQ(read(noisy), QV_OK);
        size_t discarded = 0;
        size_t bytes = 0;
        for (const std::string &line : log.lines()) {
            // The comparison yields 0 or 1, so the sum is the number of lines that report a
            // dropped event.
            discarded += line.find("discarding unknown event type") != std::string::npos;
            bytes += line.size();
        }
        EXPECT_EQ(discarded, 24000u) << "a sealed document's lines are all written";
        // The captured lines must come to more than one and a half times what the hold can keep.
        // Only then does the count above prove that lines were neither lost nor cut off once the
        // hold was full.
        EXPECT_GT(bytes, static_cast<size_t>(QV_LOG_HOLD_BYTES) * 3 / 2) << "the hold filled and asked for the seal";
    }
    ASSERT_EQ(read(sealed), QV_OK);
    const std::string before = write(target);
    {
        LogCapture log;
        EXPECT_EQ(read(altered), QV_EXTERNAL_ERROR);
        EXPECT_EQ(message, 17);
        // Even with more lines than the hold can keep, not one may get out before the seal has
        // been judged.
        EXPECT_FALSE(log.contains("discarding unknown event type"));
        EXPECT_TRUE(log.contains("MDC mismatch"));
        EXPECT_EQ(write(target), before);
    }
    // Read straight into the caller's record, nothing is read before the seal held.
    for (const std::string &text : {altered, replaced(sealed, "Camera 02", "Camera 03")}) {
        LogCapture log;
        message = -1;
        // This call works on the target itself, with no separate result that could be thrown away
        // if the seal turned out wrong. The seal must therefore be settled first, which the
        // unchanged record and the missing detail lines show.
        EXPECT_EQ(qv_config_readXml(text.c_str(), target, &message, QV_TRUE, QV_FALSE), QV_EXTERNAL_ERROR);
        EXPECT_EQ(message, 17);
        EXPECT_FALSE(log.contains("discarding unknown event type"));
        EXPECT_EQ(write(target), before) << "the record is untouched";
    }
}

// A text with CR LF in a sealed file: the seal holds for what the reader sees.
TEST_F(Reader, SealedFileWithALineBreakInsideADeviceText) {
    ASSERT_EQ(qv_config_set_device_config(source, 1, "first\r\nsecond"), QV_OK);
    char pattern[] = "/tmp/qvcfgcrlfXXXXXX";
    // mkdtemp writes the generated name over the X characters, which is why the pattern is a
    // writable array and not a string literal behind a pointer.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string path = std::string(pattern) + "/site.cfg";
    ASSERT_EQ(qv_config_write_file(source, path.c_str()), QV_OK);
    EXPECT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_OK);
    EXPECT_EQ(message, 0);
    // The carriage return does not survive: XML reads CR LF as a single line feed. A device text
    // with such line ends therefore comes back slightly changed, yet the seal has to match both
    // from the file and from the string.
    EXPECT_STREQ(qv_config_get_device_config(target, 1), "first\nsecond");
    EXPECT_EQ(read(write(source)), QV_OK) << "the sealed text itself, not read from a file";
    std::filesystem::remove_all(pattern);
}

TEST_F(Reader, SpeedParametersOfOldDocuments) {
    const std::string text = minimal(
        "",
        "  <VideoStream id=\"1\" type=\"1\"><Source><AnalogCamera><ColorChannels>3</ColorChannels><Scale>2</Scale>"
        "</AnalogCamera></Source><Channel id=\"1\"><Events><Event type=\"86\" severity=\"1\" restrictFlags=\"127\">"
        "<EventParams><EventParam>5</EventParam></EventParams></Event></Events></Channel></VideoStream>\n");
    // Only the version is altered, as it is the first 5.24 in the text. Read as 4.10, the
    // parameter of event type 86 is multiplied by 1000, so 5 becomes 5000; read as 5.24 it is
    // taken as it stands.
    ASSERT_EQ(read(replaced(text, "5.24", "4.10"), false), QV_OK);
    int value = 0;
    ASSERT_EQ(qv_eventdescript_get_param(qv_config_get_at_event_descriptor(target, 1, 0), 0, &value), QV_OK);
    EXPECT_EQ(value, 5000);
    ASSERT_EQ(read(text, false), QV_OK);
    ASSERT_EQ(qv_eventdescript_get_param(qv_config_get_at_event_descriptor(target, 1, 0), 0, &value), QV_OK);
    EXPECT_EQ(value, 5);
}

TEST_F(Reader, Files) {
    char pattern[] = "/tmp/qvcfgfileXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    const std::string path = dir + "/site.cfg";
    ASSERT_EQ(qv_config_write_file(source, path.c_str()), QV_OK);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the file holds credentials";
    {
        LogCapture log;
        EXPECT_EQ(qv_config_write_file(source, (dir + "/no/such/folder.cfg").c_str()), QV_IO_ERROR);
        EXPECT_TRUE(log.contains("cannot be written"));
    }

    ASSERT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_OK);
    EXPECT_EQ(message, 0);
    // Loading fills the record without counting as an edit, so a record that was just read does
    // not ask to be saved.
    EXPECT_FALSE(qv_config_is_changed(target));
    EXPECT_EQ(write(target), sealed);

    // The same file with CR LF line ends.
    std::string crlf;
    for (char c : sealed) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Binary mode keeps the line ends exactly as built. The stream is a temporary that is closed
    // at the end of the statement, so the file is complete before it is read.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << crlf;
    ASSERT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_OK);

    EXPECT_EQ(qv_config_read_file((dir + "/missing.cfg").c_str(), target, &message), QV_IO_ERROR);
    // The file loader has messages of its own: 15 for a file that cannot be read, and 20 where the
    // failure brought none. A broken seal still gives 17.
    EXPECT_EQ(message, 15);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << replaced(sealed, "<ChangeSerial>", "<ChangeSerial>x");
    EXPECT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_EXTERNAL_ERROR);
    EXPECT_EQ(message, 17);
    // The text is sealed again after the edit. Otherwise the seal would be refused first with
    // message 17, and the missing element would never be reached.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << reseal(replaced(sealed, "<ChangeSerial>2024-05-06T07:05:00.000</ChangeSerial>", ""));
    EXPECT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_BAD_PARAMETER);
    EXPECT_EQ(message, 20) << "a failure without a message of its own";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "";
    // An empty file is not an error. It gives an empty configuration, and the channels the target
    // still held from the last good read are gone.
    EXPECT_EQ(qv_config_read_file(path.c_str(), target, &message), QV_OK);
    EXPECT_EQ(qv_config_get_numChannels(target), 0);
    std::filesystem::remove_all(dir);
}
