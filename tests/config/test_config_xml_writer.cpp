// The XML configuration writer: document shape, version gates, changes only, the seal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "ConfigFixture.h"
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/ConfigFileInternal.h"
#include "config/ConfigFileXml.h"
#include "config/XmlTools.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVProtocolSettings.h"
#include "runtime/QVThread.h"

namespace {

// Owns a QV_String, so the buffer is released on every way out of a test, including the early
// return an ASSERT macro makes.
struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

// Owns the parsed tree. The nodes reached through root() belong to doc, so the object must stay
// alive as long as a test holds one of them.
struct Parsed {
    _xmlDoc *doc = nullptr;
    explicit Parsed(const std::string &text) {
        // A text that does not parse leaves doc null, which callers test before they walk the
        // tree.
        doc = qv_xml_parse_memory(text.data(), static_cast<int>(text.size()), QV_TRUE, QV_FALSE);
    }
    ~Parsed() { qv_xml_free_doc(doc); }
    _xmlNode *root() const { return qv_xml_doc_root(doc); }
};

// Depth-first walk that tallies the descendants by name. The node passed in is not counted itself,
// so the document's root element never shows up in the result.
void count_elements(_xmlNode *node, std::map<std::string, int> &counts) {
    for (_xmlNode *child = qv_xml_first_element(node); child != nullptr; child = qv_xml_next_element(child)) {
        ++counts[qv_xml_node_name(child)];
        count_elements(child, counts);
    }
}

// An unparsable text gives an empty map: at() then throws and fails the test, while operator[]
// reads as 0. A check for zero therefore says nothing about whether the text parsed.
std::map<std::string, int> element_counts(const std::string &text) {
    Parsed parsed(text);
    std::map<std::string, int> counts;
    if (parsed.doc != nullptr) count_elements(parsed.root(), counts);
    return counts;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't return from a function that
// yields a value. After a failed write the caller still receives whatever the string holds, so
// tests that go on to use the text check it for emptiness first.
std::string write(_qv_config *config, bool withMdc, bool changesOnly, QV_Status expected = QV_OK) {
    Text out;
    EXPECT_EQ(qv_config_writeXml(config, &out.s, withMdc ? QV_TRUE : QV_FALSE, changesOnly ? QV_TRUE : QV_FALSE),
              expected);
    return out.str();
}

// The shell's exit status tells whether the tool can be run, with its output discarded.
bool have_xmllint() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

// xmllint --noout over the text: 0 when well formed.
int xmllint(const std::string &text) {
    // mkstemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/qvxmlXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    // The leading colons pick the POSIX call; unqualified, the name would find the helper above
    // that writes a configuration. A short write counts as a failure, so a truncated file is never
    // handed to xmllint.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    // The raw status from system() is returned, which is enough because callers compare it with 0
    // alone. The --nonet option keeps the check from fetching anything over the network.
    const int result =
        written ? std::system((std::string("xmllint --noout --nonet ") + path + " 2>/dev/null").c_str()) : -1;
    unlink(path);
    return result;
}

// Without xmllint on the machine this passes silently, so the tests don't depend on the tool being
// installed.
void expect_well_formed(const std::string &text) {
    if (have_xmllint()) {
        EXPECT_EQ(xmllint(text), 0);
    }
}

// The text without its integrity line, and the code the line holds.
bool split_seal(const std::string &text, std::string *body, std::string *code) {
    // Searches from the end because the seal is the last child of the root; the same characters
    // earlier in the document must not be taken for it.
    const size_t at = text.rfind(QV_CONFIG_XML_MDC_MARKER);
    if (at == std::string::npos) return false;
    // The line end bounds what is cut out. The offset 7 used below covers two spaces of indent and
    // the five characters of the MDC start tag, and the 16 characters after it are the code.
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    *code = text.substr(at + 7, 16);
    *body = text.substr(0, at) + text.substr(end + 1);
    return true;
}

// Computes the code straight from the text, apart from the configuration writer, so the two
// results can be compared. The buffer is returned as a C string and so relies on its terminator.
std::string mdc_of(const std::string &text) {
    char code[QV_MDC_SIZE];
    EXPECT_EQ(text_mdc(code, text.data(), text.size(), nullptr), QV_OK);
    return code;
}

// The fixture is built anew for each test, so a test may change the version or the contents
// freely. A fatal failure in SetUp keeps the test body from running.
class RichConfig : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(build_config_fixture(config), QV_OK); }
    ConfigHolder config{true};
};

}  // namespace

// Pins the whole text byte for byte, including indentation, element order and the containers that
// are written even when empty.
TEST(ConfigXmlWriter, EmptyRecordAtItsOwnVersion) {
    ConfigHolder config(true);
    // A fixed serial makes the output predictable enough to compare as a whole.
    ASSERT_EQ(qv_config_set_change_serial(config, "2024-01-02T03:04:05.006"), QV_OK);
    EXPECT_EQ(qv_config_get_version(config), 0);
    const std::string text = write(config, false, false);
    EXPECT_EQ(text, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<VideoConfig xmlns=\"") +
                        qv_protocol_settings()->messageNamespace +
                        "\" version=\"5.24\">\n"
                        "  <ServerSettings>\n"
                        "    <ChangeSerial>2024-01-02T03:04:05.006</ChangeSerial>\n"
                        "    <DefaultAlarmThreshold>4</DefaultAlarmThreshold>\n"
                        "    <PeopleCntResetTime>02:00</PeopleCntResetTime>\n"
                        "    <CarCntResetTime>02:00</CarCntResetTime>\n"
                        "    <SelectedInputs/>\n"
                        "  </ServerSettings>\n"
                        "  <MultiView/>\n"
                        "  <devices/>\n"
                        "  <CameraGroups/>\n"
                        "</VideoConfig>\n");
    // Writing a record whose version is 0 stamps the writer's own version on it. The major number
    // sits above the low byte: 5.24 is 5 * 256 + 24 = 1304, or 0x518.
    EXPECT_EQ(qv_config_get_version(config), 1304);
    EXPECT_EQ(qv_config_get_xml_version(), 1304u);
}

TEST_F(RichConfig, SealedDocumentIsWellFormedAndVerifies) {
    const std::string text = write(config, true, false);
    ASSERT_FALSE(text.empty());
    expect_well_formed(text);
    std::string body;
    std::string code;
    ASSERT_TRUE(split_seal(text, &body, &code));
    // The code covers the document with the seal line removed, so it has to be recomputed over
    // body and not over text.
    EXPECT_EQ(code, mdc_of(body));
    // The seal is the root's last child, and the rest is the unsealed document exactly.
    EXPECT_EQ(body, write(config, false, false));
    EXPECT_NE(text.find("  <MDC>" + code + "</MDC>\n</VideoConfig>\n"), std::string::npos);
    std::string changed = body;
    // Offset 7 is the first digit of the number, so "Camera 02" becomes "Camera 32": one byte
    // differs and the length stays the same, yet the code must change.
    changed[changed.find("Camera 02") + 7] = '3';
    EXPECT_NE(mdc_of(changed), code);

    const auto counts = element_counts(text);
    // Sixteen streams of four channels make the 64 channels, and the per-channel figures below
    // multiply from there, such as 64 * 8 = 512 zones.
    EXPECT_EQ(counts.at("VideoStream"), 16);
    EXPECT_EQ(counts.at("Channel"), 64);
    EXPECT_EQ(counts.at("Zone"), 64 * 8);
    EXPECT_EQ(counts.at("SceneObject"), 64 * 4);
    EXPECT_EQ(counts.at("Camera"), 64);
    EXPECT_EQ(counts.at("CameraPair"), 8);
    EXPECT_EQ(counts.at("PointPair"), 64);
    EXPECT_EQ(counts.at("cameraGroup"), 4);
    EXPECT_EQ(counts.at("camera"), 64);
    EXPECT_EQ(counts.at("device"), 4);
    // Ten events a channel and one derived event for each of blur and scene change.
    EXPECT_EQ(counts.at("Event"), 64 * 12);
}

// Writes one configuration at several versions and checks which elements appear. A gate opens at a
// minimum version or, for the older layout, closes at 0x500.
TEST_F(RichConfig, VersionGates) {
    struct Gate {
        const char *version;
        int value;
    };
    // The list has a version on both sides of every threshold tested below. For 0x514, 5.20 is the
    // first with the newer elements and 5.3 the last listed without them.
    const Gate gates[] = {{"5.24", 0x518}, {"5.23", 0x517}, {"5.20", 0x514}, {"5.3", 0x503},
                          {"5.2", 0x502},  {"5.1", 0x501},  {"5.0", 0x500},  {"4.11", 0x40B}};
    for (const Gate &gate : gates) {
        SCOPED_TRACE(gate.version);
        // Set again in each round, so the document is written for this version and not for the one
        // left by the round before.
        qv_config_set_version(config, gate.value);
        const std::string text = write(config, false, false);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.find(std::string("version=\"") + gate.version + "\""), std::string::npos);
        auto counts = element_counts(text);
        const unsigned v = static_cast<unsigned>(gate.value);
        // Looking up a missing name through operator[] inserts a zero, which is why counts is
        // neither const nor captured by value.
        auto has = [&](const char *name) { return counts[name] > 0; };
        EXPECT_EQ(has("ServerSettings"), v >= 0x500);
        EXPECT_EQ(has("ValidLevel"), v < 0x500);
        EXPECT_EQ(has("Autostart"), v < 0x500);
        EXPECT_EQ(has("Source"), v >= 0x500);
        EXPECT_EQ(has("NumFullChannels"), v < 0x500);
        EXPECT_EQ(has("StreamName"), v >= 0x500);
        EXPECT_EQ(has("ChangeSerial"), v >= 0x500);
        EXPECT_EQ(has("zoneName"), v >= 0x500);
        EXPECT_EQ(has("devices"), v >= 0x501);
        EXPECT_EQ(has("deviceMaps"), v >= 0x501);
        EXPECT_EQ(has("MultiView"), v >= 0x502);
        EXPECT_EQ(has("CameraGroups"), v >= 0x503);
        EXPECT_EQ(has("productType"), v >= 0x514);
        EXPECT_EQ(has("VideoDeviceCamera"), v >= 0x514);
        EXPECT_EQ(counts["AnalogCamera"], v >= 0x514 ? 4 : 6) << "input type 42 falls back to an analogue source";
        EXPECT_EQ(counts["Scale"], v >= 0x514 ? 4 + 2 + 5 : 6);
        // Attributes are searched for in the text because element_counts sees element names alone.
        EXPECT_EQ(text.find("derived=") != std::string::npos, v >= 0x517);
        EXPECT_EQ(text.find("eventGroup=\"1\"") != std::string::npos, v >= 0x517);
        // The two derived events per channel account for the difference: 768 events from 5.23 on
        // and 640 below.
        EXPECT_EQ(counts["Event"], v >= 0x517 ? 64 * 12 : 64 * 10);
        // A network camera of video type 9 at scale 4 is video type 11 before its scale was written.
        EXPECT_EQ(text.find("<VideoType>11</VideoType>") != std::string::npos, v < 0x514);
        EXPECT_EQ(text.find("<VideoType>9</VideoType>") != std::string::npos, v >= 0x514);
        expect_well_formed(text);
    }
}

// Checks that the collapsed text and its code don't depend on how the input is cut up or on
// whether a worker thread does the sealing.
TEST(SealedText, PiecesGiveTheTextAndCodeOfTheWhole) {
    // CR LF pairs, lone CRs and a CR at the very end, over several blocks.
    std::string text = "a\r\nb\r\r\nc\rd\r\n";
    while (text.size() < 150000) text += "<Point x=\"1\" y=\"2\"/>\r\n\r";
    text += "\r";
    // The reference is made from the whole text in one go, so a result that depends on piece
    // bounds will differ from it.
    std::string collapsed = text;
    qv_config_collapse_crlf(&collapsed);
    const std::string expected = mdc_of(collapsed);
    // One-byte pieces split every CR LF pair across two appends, so a CR at the end of a piece
    // can't be settled until the next byte or the close. The last size passes everything in a
    // single call.
    const size_t pieces[] = {1, 2, 3, 7, 4000, 65536, text.size()};
    // Sealed on a worker that follows the text, or piece by piece when no worker starts.
    for (const bool refuseWorker : {false, true}) {
        for (size_t piece : pieces) {
            SCOPED_TRACE(std::to_string(piece) + (refuseWorker ? "-byte pieces, no worker" : "-byte pieces"));
            // The refusal is armed for the constructor alone, where the worker is started, and
            // cleared straight after so that it can't hit a later thread start.
            qv_runtime_fail_thread_starts(refuseWorker ? 1 : 0);
            QvSealedText sealed(true);
            qv_runtime_fail_thread_starts(0);
            EXPECT_EQ(sealed.threaded(), !refuseWorker);
            for (size_t at = 0; at < text.size(); at += piece)
                ASSERT_TRUE(sealed.append(text.data() + at, std::min(piece, text.size() - at)));
            // Asking for the code closes the text, so all appends have to come before it.
            EXPECT_EQ(sealed.code(), expected);
            EXPECT_FALSE(sealed.append("x", 1)) << "nothing is added once it is closed";
            // Fatal on a mismatch, because the copies below take their lengths and offsets from
            // this size.
            ASSERT_EQ(sealed.size(), collapsed.size());
            std::string back(sealed.size(), '\0');
            sealed.copy(0, sealed.size(), back.data());
            EXPECT_EQ(back, collapsed);
            std::string middle(100, '\0');
            sealed.copy(65500, 100, middle.data());  // across a block bound
            EXPECT_EQ(middle, collapsed.substr(65500, 100));
        }
    }
    // Unsealed, the text stays as it came; a sealed text left unread ends with its worker.
    QvSealedText plain(false);
    ASSERT_TRUE(plain.append(text.data(), text.size()));
    // No code is asked for here, so the text is closed explicitly before its size and contents are
    // read.
    plain.close();
    std::string back(plain.size(), '\0');
    plain.copy(0, plain.size(), back.data());
    EXPECT_EQ(back, text);
    EXPECT_FALSE(plain.threaded());
    // Neither close() nor code() is called, so the destructor has to end a worker that may still
    // be waiting for more text.
    QvSealedText abandoned(true);
    EXPECT_TRUE(abandoned.append(text.data(), 5000));
}

TEST(ConfigXmlWriter, ChangesOnly) {
    ConfigHolder config(true);
    ASSERT_EQ(build_config_fixture(config), QV_OK);
    {
        // Scoped to this block, so the log check sees the messages of the refused write and
        // nothing later.
        LogCapture log;
        qv_config_set_version(config, 0x40B);
        Text out;
        // The text put in beforehand shows that a refused write leaves the caller's string
        // untouched.
        ASSERT_EQ(qv_string_copy_char(&out.s, "kept"), QV_OK);
        EXPECT_EQ(qv_config_writeXml(config, &out.s, QV_FALSE, QV_TRUE), QV_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("sending config changes only not supported by server"));
        EXPECT_EQ(out.str(), "kept");
    }
    // Back to 0, so the next write picks the writer's own version, which does support sending
    // changes.
    qv_config_set_version(config, 0);
    // Nothing changed: only the always-present containers.
    auto counts = element_counts(write(config, false, true));
    EXPECT_EQ(counts["VideoStream"], 0);
    EXPECT_EQ(counts["ServerSettings"], 0);

    // One channel renamed: its stream without content, the channel with its action.
    ASSERT_EQ(qv_config_set_camera_name(config, 6, "Renamed"), QV_OK);
    std::string text = write(config, false, true);
    counts = element_counts(text);
    EXPECT_EQ(counts["VideoStream"], 1);
    EXPECT_EQ(counts["Source"], 0);
    EXPECT_EQ(counts["Channel"], 1);
    EXPECT_EQ(counts["ServerSettings"], 0);
    EXPECT_EQ(counts["SelectedInputs"], 0);
    EXPECT_NE(text.find("<VideoStream id=\"2\" type=\"1\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Action RestartNeeded=\"2\">CHANGE</Action>"), std::string::npos) << text;

    // A deleted stream comes first with its id and DELETE only.
    ASSERT_EQ(qv_config_delete_videostream(config, 16), QV_OK);
    // The threshold is a server setting; changing it is enough to bring back ServerSettings
    // together with its SelectedInputs.
    ASSERT_EQ(qv_config_set_default_alarm_threshold(config, 12), QV_OK);
    text = write(config, true, true);
    counts = element_counts(text);
    EXPECT_EQ(counts["ServerSettings"], 1);
    EXPECT_EQ(counts["SelectedInputs"], 1);
    // The bracket directly after the id is part of the check: a deleted stream has no type
    // attribute, unlike the changed stream 2.
    const size_t deleted = text.find("<VideoStream id=\"16\">");
    ASSERT_NE(deleted, std::string::npos) << text;
    EXPECT_LT(deleted, text.find("<VideoStream id=\"2\""));
    EXPECT_NE(text.find("<Action RestartNeeded=\"1\">DELETE</Action>", deleted), std::string::npos);
    // Channel 61 is the first of stream 16, since the fifteen streams before it hold 15 * 4 = 60.
    EXPECT_EQ(text.find("<Channel id=\"61\""), std::string::npos) << "a deleted stream carries only its change";
    expect_well_formed(text);
}

// Covers the events derived from a camera tamper event, type 0xcc or 204, and the zone ids written
// for an ordinary one.
TEST(ConfigXmlWriter, CameraTamperDetectionAndZoneIds) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    _qv_EventDescriptor *tamper = nullptr;
    ASSERT_EQ(qv_eventdescript_init(&tamper, 0xcc, 6), QV_OK);
    qv_eventdescript_set_param(tamper, 0, 5);
    // The value -1 switches one kind of detection off: no blinding event (196) is derived, while
    // the settings 5 and 7 give blur (203) and scene change (200).
    qv_eventdescript_set_param(tamper, 1, -1);
    qv_eventdescript_set_param(tamper, 2, 7);
    ASSERT_EQ(qv_config_add_event_descriptor(config, 1, tamper), QV_OK);
    // The test releases its own descriptor as soon as it is added; the record must still be able
    // to write the event later.
    qv_eventdescript_finish(&tamper);
    _qv_EventDescriptor *zoned = nullptr;
    ASSERT_EQ(qv_eventdescript_init(&zoned, 0x21, 4), QV_OK);
    // Sets the second zone id and leaves the first at 0. Both are written, since a leading zero
    // has to stay for 9 to keep its position.
    qv_eventdescript_set_zoneid(zoned, 1, 9);
    ASSERT_EQ(qv_config_add_event_descriptor(config, 1, zoned), QV_OK);
    qv_eventdescript_finish(&zoned);

    std::string text = write(config, false, false);
    auto counts = element_counts(text);
    // The tamper event, its two derived events and the zoned event.
    EXPECT_EQ(counts["Event"], 4);
    EXPECT_NE(
        text.find("<Event type=\"204\" severity=\"6\" restrictFlags=\"127\" objectExclusion=\"1\" eventGroup=\"1\">"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<Event type=\"203\""), std::string::npos) << "blur";
    EXPECT_EQ(text.find("<Event type=\"196\""), std::string::npos) << "blinding is off";
    EXPECT_NE(text.find("<Event type=\"200\""), std::string::npos) << "scene change";
    EXPECT_EQ(counts["id"], 2);
    EXPECT_NE(text.find("<ZoneIds>\n            <id>0</id>\n            <id>9</id>\n          </ZoneIds>"),
              std::string::npos)
        << text;

    // 5.20 lies below the 0x517 gate, so the derived events and the eventGroup attribute go and
    // the two added events remain.
    qv_config_set_version(config, 0x514);
    text = write(config, false, false);
    EXPECT_EQ(element_counts(text)["Event"], 2);
    EXPECT_EQ(text.find("eventGroup"), std::string::npos);
}

TEST(ConfigXmlWriter, SourcesAndCredentials) {
    ConfigHolder config(true);
    // A network camera without an address still gets its source element.
    ASSERT_EQ(qv_config_add_videostream(config, 31, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_set_network_videotype(config, 1, 10), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 31, 2, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_set_network_ipaddr(config, 2, "192.0.2.7"), QV_OK);
    ASSERT_EQ(qv_config_set_network_username(config, 2, "op<1>"), QV_OK);
    ASSERT_EQ(qv_config_set_network_password(config, 2, "pw"), QV_OK);
    std::string text = write(config, false, false);
    EXPECT_EQ(element_counts(text)["NetworkIpCamera"], 2);

    // Keeps the tree alive for the node pointers used from here on.
    Parsed parsed(text);
    _xmlNode *stream = qv_xml_find_node(parsed.root(), "VideoStream");
    int id = 0;
    ASSERT_EQ(qv_xml_find_attr_int(stream, "id", &id, nullptr), QV_OK);
    // Picks the stream by its id, so the test holds whichever of the two is written first.
    if (id != 2) stream = qv_xml_next_sibling(stream, "VideoStream");
    _xmlNode *camera = qv_xml_find_node(stream, "NetworkIpCamera");
    const char *user = qv_xml_get_node_content(camera, "UserName", QV_TRUE, nullptr);
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::strlen(user) % 16, 0u);
    // The range from '0' to '?' is sixteen consecutive codes, one for each four-bit value, so 16
    // characters stand for 8 bytes. The '0' passed to the cipher call below is the lowest of them.
    for (const char *p = user; *p != '\0'; ++p) EXPECT_TRUE(*p >= '0' && *p <= '?');
    char plain[256];
    // Turns the stored text back into the user name, which shows that the value can be recovered
    // and was not merely scrambled.
    ASSERT_GT(qv_encrypt_cbc(user, sizeof plain, static_cast<int>(std::strlen(user)), 1, plain,
                             QV_CIPHER_CREDENTIAL_SLOT, '0'),
              0);
    EXPECT_STREQ(plain, "op<1>");
    EXPECT_EQ(text.find("op<1>"), std::string::npos);
    EXPECT_EQ(text.find(">pw<"), std::string::npos);

    // A credential too long for the cipher's field fails the write instead of vanishing.
    LogCapture log;
    // One character above the limit of 119.
    const std::string longPassword(120, 'p');
    ASSERT_EQ(qv_config_set_network_password(config, 2, longPassword.c_str()), QV_OK);
    Text out;
    ASSERT_EQ(qv_string_copy_char(&out.s, "previous"), QV_OK);
    EXPECT_NE(qv_config_writeXml(config, &out.s, QV_TRUE, QV_FALSE), QV_OK);
    EXPECT_EQ(out.str(), "previous");
    EXPECT_TRUE(log.contains("longer than 119 characters"));
    // The error message may state the limit but must not carry the password into the log.
    EXPECT_FALSE(log.contains(longPassword));
    // Dropping one character leaves exactly 119, which must be accepted.
    ASSERT_EQ(qv_config_set_network_password(config, 2, longPassword.substr(1).c_str()), QV_OK);
    EXPECT_FALSE(write(config, true, false).empty());
}

// A CDATA section can't contain its own terminator, so such a text has to be spread over several
// sections. Reading them back joined must give exactly what the record holds.
TEST_F(RichConfig, DeviceTextsWithTheCdataTerminatorReadBack) {
    const std::string text = write(config, true, false);
    Parsed parsed(text);
    ASSERT_NE(parsed.doc, nullptr);
    int found = 0;
    for (_xmlNode *device = qv_xml_find_node(parsed.root(), "device"); device != nullptr;
         device = qv_xml_next_sibling(device, "device")) {
        int id = 0;
        ASSERT_EQ(qv_xml_find_attr_int(device, "deviceId", &id, nullptr), QV_OK);
        Text joined;
        ASSERT_EQ(qv_xml_get_node_cdata_joined(qv_xml_find_child(device, "host"), "DeviceConfig", &joined.s), QV_OK);
        // Compared by the id read from the document, so the order of the devices doesn't matter.
        EXPECT_EQ(joined.str(), qv_config_get_device_config(config, id));
        ++found;
    }
    // Without this count the test would also pass if the loop never ran.
    EXPECT_EQ(found, 4);
}

TEST_F(RichConfig, NumbersIgnoreTheLocale) {
    // Copied into a string at once, because a later setlocale call may overwrite the buffer it
    // returned.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // The second locale is tried when the first is missing. A failed setlocale changes nothing, so
    // skipping here needs no restore.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr && std::setlocale(LC_ALL, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma";
    const std::string text = write(config, false, false);
    // Restored right after the write, so that neither the checks below nor other tests run under
    // the foreign locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_NE(text.find("<ActualDoor Width=\"36.00\" Height=\"0.00\"/>"), std::string::npos);
    EXPECT_EQ(text.find("36,00"), std::string::npos);
}

// The same event parameter is written in two scales: 25000 unchanged at the current version, and
// divided by 1000 to 25 at 4.10.
TEST(ConfigXmlWriter, SpeedParametersBelow411) {
    ConfigHolder config(true);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    _qv_EventDescriptor *speeding = nullptr;
    ASSERT_EQ(qv_eventdescript_init(&speeding, 0x56, 4), QV_OK);
    qv_eventdescript_set_param(speeding, 0, 25000);
    ASSERT_EQ(qv_config_add_event_descriptor(config, 1, speeding), QV_OK);
    qv_eventdescript_finish(&speeding);
    EXPECT_NE(write(config, false, false).find("<EventParam>25000</EventParam>"), std::string::npos);
    // The write above stamped the current version on the record, so the old one has to be set
    // explicitly.
    qv_config_set_version(config, 0x40A);
    EXPECT_NE(write(config, false, false).find("<EventParam>25</EventParam>"), std::string::npos);
}

TEST_F(RichConfig, OneStreamOrOneChannel) {
    Text out;
    ASSERT_EQ(qv_config_write_videostreamXml(config, &out.s, 3), QV_OK);
    auto counts = element_counts(out.str());
    EXPECT_EQ(counts["VideoStream"], 1);
    EXPECT_EQ(counts["Channel"], 4);
    EXPECT_EQ(out.str().find("<MDC>"), std::string::npos);
    // The same string is used again. Finding one channel afterwards shows that the new document
    // replaces the old text and is not appended to it.
    ASSERT_EQ(qv_config_write_channelXml(config, &out.s, 10), QV_OK);
    counts = element_counts(out.str());
    EXPECT_EQ(counts["Channel"], 1);
    EXPECT_NE(out.str().find("<Channel id=\"10\">"), std::string::npos);
    EXPECT_EQ(counts["device"], 4) << "the stream has device maps";
    // Leaving out the other three channels must affect the document alone and not the record it
    // was written from.
    EXPECT_EQ(qv_config_get_num_channels_for_videostream(config, 3), 4) << "the stream keeps its channels";
    LogCapture log;
    EXPECT_EQ(qv_config_write_channelXml(config, &out.s, 999), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_config_write_videostreamXml(config, &out.s, 99), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_write_videostreamXml: videostream not found"));
}
