// The keyword configuration text: writing, reading across versions, the integrity line.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ConfigFixture.h"
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"

namespace {

// Releases the string when the scope ends, also after a failed ASSERT. str() copies, so its result
// may outlive the struct.
struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

// Writes the record for all boards (-1) and without a channel filter. The status is checked here,
// so a test that expects a refusal passes it in; the returned text is then empty, as a refused
// write appends nothing.
std::string keywords(_qv_config *config, bool withMdc, QV_Status expected = QV_OK) {
    Text out;
    EXPECT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, -1, nullptr, nullptr, withMdc ? QV_TRUE : QV_FALSE),
              expected);
    return out.str();
}

class Keyword : public ::testing::Test {
protected:
    // Replaces what config held, so one test can read many texts in turn. The status goes back to
    // the caller, because many tests expect a failure.
    QV_Status read(const std::string &text, bool checkMdc = false) {
        // Set before each read, so a 0 afterwards was written by this call and is not left from
        // the last one.
        message = -1;
        return qv_config_read(text.c_str(), config, checkMdc ? QV_TRUE : QV_FALSE, &message, QV_FALSE);
    }
    ConfigHolder config{true};
    int message = -1;
};

}  // namespace

TEST_F(Keyword, RoundTrip) {
    ConfigHolder source(true);
    ASSERT_EQ(build_config_fixture(source, small_config_fixture_size()), QV_OK);
    const std::string text = keywords(source, true);
    ASSERT_NE(text.find("Version='5.24'\n"), std::string::npos);
    // The last 23 characters start with MDC='. These five leave 18 for the value, the closing
    // quote and the line end, so no other line can follow.
    EXPECT_EQ(text.rfind("MDC='"), text.size() - 23) << "the last line";
    ASSERT_EQ(read(text, true), QV_OK);
    EXPECT_EQ(message, 0);
    // Equal texts mean that nothing the writer puts out was lost or altered in reading, the
    // integrity line included.
    EXPECT_EQ(keywords(config, true), text);
    // Camera pairs come before the channels they name, and are kept all the same.
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 3);
    EXPECT_EQ(qv_config_get_num_calib_points(config, qv_config_find_mosaic_channel_id(config, 1, 2, QV_TRUE)), 8);
    // The password contains a quote, which the writer refuses in a plain value such as a camera
    // name. It gets through because the text carries it enciphered.
    EXPECT_STREQ(qv_config_get_network_password(config, 1), "S3cret<0>&'\"") << "deciphered";
    EXPECT_EQ(qv_config_get_selected_camera(config, 11), 12) << "the selection is read";
    EXPECT_EQ(qv_config_get_num_zones(config, 1), 8);
    // A zone line has a fixed number of point places and fills the spare ones with zeros. These
    // must not come back as points at 0,0.
    EXPECT_EQ(qv_zone_get_num_points(qv_config_get_at_zone(config, 1, 0)), 4) << "no padding points";
    EXPECT_EQ(qv_zone_get_num_points(qv_config_get_at_zone(config, 1, 3)), 3);
}

TEST_F(Keyword, IntegrityLine) {
    ConfigHolder source(true);
    ASSERT_EQ(build_config_fixture(source, small_config_fixture_size()), QV_OK);
    std::string text = keywords(source, true);
    std::string changed = text;
    // Both strings have 19 characters and 51 is as valid as 50, so only the integrity check can
    // object to the result.
    changed.replace(changed.find("JpegQuality='1 50 '"), 19, "JpegQuality='1 51 '");
    EXPECT_EQ(read(changed, true), QV_EXTERNAL_ERROR);
    EXPECT_EQ(message, 17);
    // The same text reads without the check, which shows that its content was not the reason for
    // the refusal.
    EXPECT_EQ(read(changed, false), QV_OK);
    // Below version 3.6 the line is not checked.
    changed.replace(0, std::string("Version='5.24'").size(), "Version='3.5'");
    EXPECT_EQ(read(changed, true), QV_OK);
    EXPECT_EQ(message, 0);
}

TEST_F(Keyword, Versions) {
    struct Case {
        const char *what;
        std::string text;
        QV_Status status;
    };
    // The part before the name has 14 characters and the closing quote is one more, so 184 letters
    // make 14 + 184 + 1 = 199, the longest line that is read.
    const std::string longLine = "CameraName='1 " + std::string(199 - 15, 'n') + "'";
    // Below 3.0 AddChannel takes one number, from 3.0 a stream and a channel. An unknown key is
    // passed over, but a bad value for a known key fails the whole read. The XML declaration has
    // to begin at the first byte to be taken as XML.
    const Case cases[] = {
        {"a single channel id below 3.0", "Version='2.0'\nAddChannel='7'\n", QV_OK},
        {"a single channel id from 3.0", "Version='3.0'\nAddChannel='7'\n", QV_BAD_PARAMETER},
        {"stream and channel from 3.0", "Version='3.0'\nAddStream='5 1'\nAddChannel='5 7'\n", QV_OK},
        {"a line of 199 characters", "AddChannel='1'\n" + longLine + "\n", QV_OK},
        {"a line of 200 characters", "AddChannel='1'\n" + longLine + "x\n", QV_BAD_PARAMETER},
        {"a blank before the XML declaration", " <?xml version=\"1.0\"?>\n", QV_BAD_PARAMETER},
        {"a first byte above 0x7F", "\xEF\xBB\xBFVersion='5.24'\n", QV_BAD_PARAMETER},
        {"an unknown key", "Version='5.24'\nColour='blue'\n", QV_OK},
        {"a bad number", "Version='5.24'\nPeopleCntResetTime='x'\n", QV_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        LogCapture log;
        EXPECT_EQ(read(c.text), c.status) << c.what;
    }
    // The text ends without a line end on purpose, and its last value is checked below.
    ASSERT_EQ(read("Version='2.0'\nAddChannel='7'\nSceneType='7 6'\nDefaultAlarmThreshold='13'"), QV_OK);
    // A 2.0 text names no stream, so the reader supplies stream 1 for the channel.
    EXPECT_EQ(qv_config_get_videostream_id_for_channel(config, 7), 1);
    EXPECT_EQ(qv_config_get_scenetype(config, 7), 3) << "old scene types are mapped";
    EXPECT_EQ(qv_config_get_default_alarm_threshold(config), 13) << "a last line without a line end is read";
    EXPECT_EQ(qv_config_get_selected_camera(config, 0), 7) << "without a selection every channel is selected";
    ASSERT_EQ(read("Version='3.0'\nAddStream='5 1'\nAddChannel='5 7'\n"), QV_OK);
    EXPECT_EQ(qv_config_get_videostream_id_for_channel(config, 7), 5);

    // Old event lines: two parameters, no alarm window or inclusion.
    ASSERT_EQ(read("Version='3.0'\nAddStream='1 1'\nAddChannel='1 3'\nNumEvents='3 1'\n"
                   "Event='3 0 86 0 0 0 4 0 0 0 0 0 0 0 0 0 0 0 5 2 '\n"),
              QV_OK);
    const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 3, 0);
    ASSERT_NE(event, nullptr);
    int speed = 0;
    qv_eventdescript_get_param(event, 0, &speed);
    // Old texts give the speed in thousandths of the stored unit, so 5 is read as 5 * 1000.
    EXPECT_EQ(speed, 5000);
    // 0x7F has seven bits set, one for each weekday. A mask of 0 would otherwise mean an event
    // that applies on no day.
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(event), 0x7F) << "no weekday means every day";
    // This 5 is a default and not the 5 in the line, which is the speed; a 3.0 line has no place
    // for an alarm window.
    EXPECT_EQ(qv_eventdescript_get_prealarm(event), 5);
}

// A value that would not read back must stop the writing, leave the output as it was and name the
// key at fault.
TEST_F(Keyword, WriterRefusesWhatItCannotCarry) {
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    // The quote would end the value and the line break would end the line. The third name makes a
    // line of 14 + 190 + 1 = 205 characters, above the 199 that can be read.
    const std::string names[] = {"O'Brien's gate", "two\nlines", std::string(190, 'n')};
    for (const std::string &name : names) {
        LogCapture log;
        ASSERT_EQ(qv_config_set_camera_name(config, 1, name.c_str()), QV_OK);
        Text out;
        // The writer appends to the string it is given, so earlier text shows whether a refused
        // write left a part behind.
        ASSERT_EQ(qv_string_copy_char(&out.s, "kept\n"), QV_OK);
        EXPECT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, -1, nullptr, nullptr, QV_FALSE), QV_BAD_PARAMETER);
        EXPECT_EQ(out.str(), "kept\n") << "nothing is appended";
        // Filled beforehand, so that the key checked below must come from the call. The later
        // check for an empty key relies on the same.
        char key[32] = "x";
        ASSERT_EQ(qv_config_nonxml_refused_key(config, key, sizeof key), QV_OK);
        EXPECT_STREQ(key, "CameraName") << "the line that cannot be written is named";
    }
    ASSERT_EQ(qv_config_set_camera_name(config, 1, "Plain"), QV_OK);
    EXPECT_NE(keywords(config, false).find("CameraName='1 Plain'\n"), std::string::npos);
    char key[32] = "x";
    // The refused key describes the record as it is now: with the name corrected, the answer is
    // empty again.
    ASSERT_EQ(qv_config_nonxml_refused_key(config, key, sizeof key), QV_OK);
    EXPECT_STREQ(key, "");

    // 64 selected channels make a selection line of 203 characters, which a server's reader refuses.
    for (int id = 2; id <= 64; ++id) {
        ASSERT_EQ(qv_config_add_videostream(config, 1, id, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
        ASSERT_EQ(qv_config_add_channel(config, id, id, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    }
    // Slot 0 gets channel 1 and slot 63 gets channel 64, so each input is selected once.
    for (int slot = 0; slot < 64; ++slot) ASSERT_EQ(qv_config_set_selected_input(config, slot, slot + 1), QV_OK);
    LogCapture log;
    // Passing the expected status keeps the helper from counting this refusal as a failure.
    keywords(config, false, QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Configuration line SelectedInputs is too long"));
    ASSERT_EQ(qv_config_nonxml_refused_key(config, key, sizeof key), QV_OK);
    EXPECT_STREQ(key, "SelectedInputs");
}

// Streams 1 and 2 are on board 0 and stream 3 is on board 1, with channels 11, 12 and 13. Writing
// board 0 without channel 12 must leave stream 1 alone.
TEST_F(Keyword, BoardAndFilter) {
    for (int s = 1; s <= 3; ++s) {
        ASSERT_EQ(qv_config_add_videostream(config, 1, s, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
        ASSERT_EQ(qv_config_add_channel(config, s, 10 + s, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
        ASSERT_EQ(qv_config_set_video_board_index(config, s, s == 3 ? 1 : 0), QV_OK);
        // Inputs are selected so that the missing SelectedInputs line below is due to the board
        // and not to an empty selection.
        ASSERT_EQ(qv_config_set_selected_input(config, s - 1, 10 + s), QV_OK);
    }
    Text out;
    // A channel is kept when the filter returns true. The lambda captures nothing, so it can be
    // passed as a callback.
    auto not12 = [](_qv_config *, int channel, void *) -> QV_Bool { return channel != 12; };
    ASSERT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, 0, not12, nullptr, QV_FALSE), QV_OK);
    EXPECT_NE(out.str().find("AddStream='1 1 '"), std::string::npos);
    // Channel 12 was the only one of stream 2, and a stream left without channels is not written
    // either.
    EXPECT_EQ(out.str().find("AddStream='2 "), std::string::npos) << "its channel is filtered out";
    EXPECT_EQ(out.str().find("AddStream='3 "), std::string::npos) << "another board";
    EXPECT_EQ(out.str().find("SelectedInputs"), std::string::npos) << "only without a board";
}

namespace {

// Channel 3 of stream 1 (a network stream from 3.0 on) in a text of the given version ("": none).
std::string channel3(const char *version) {
    const std::string head = version[0] != '\0' ? std::string("Version='") + version + "'\n" : "";
    return head + (version[0] >= '3' ? "AddStream='1 31'\nAddChannel='1 3'\n" : "AddChannel='3'\n");
}

// Returns one coordinate as an int so that it fits the value table. Both start at -1, which no
// zone in these texts uses.
int zone_point(_qv_config *config, int point, bool y) {
    int px = -1;
    int py = -1;
    qv_zone_get_point(qv_config_get_at_zone(config, 3, 0), point, &px, &py);
    return y ? py : px;
}

// -1 stands for a missing event or parameter, so a table row fails with a value instead of a null
// access.
int event_param(_qv_config *config, int index) {
    int value = -1;
    const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 3, 0);
    if (event == nullptr || qv_eventdescript_get_param(event, index, &value) != QV_OK) return -1;
    return value;
}

// Asks for the first object type only, and leaves -1 when there is no event.
int event_inclusion(_qv_config *config) {
    int value = -1;
    const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(config, 3, 0);
    if (event != nullptr) qv_eventdescript_get_objtype_inclusion(event, 0, &value);
    return value;
}

// An event line of channel 3 at index 0: type, no zones, every day, no windows, then the rest.
std::string event_line(int type, const char *rest) {
    return "NumEvents='3 1'\nEvent='3 0 " + std::to_string(type) + " 0 0 0 4 127 0 0 0 0 0 0 0 0 0 0 " + rest + "'\n";
}

}  // namespace

// One line layout per version change, each followed by the values that would come out wrong if the
// reader used the neighbouring layout.
TEST_F(Keyword, OlderVersionLines) {
    const int speeding = 0x56;
    const int unattended = 0x88;  // parameters: duration 30, minimum size 10, maximum size 50
    // A 1.0 rectangle is two opposite corners; from 2.0 the points are as written.
    const std::string rectangle10 = channel3("") + "Zone='3 1 1 10 20 200 150 0 0 0 0 0 0 0 0'\n";
    const std::string zone20 = channel3("2.0") + "Zone='3 1 1 10 20 200 20 200 150 10 150 0 0 0 0'\n";
    // The ground flag is a number of its own from 3.2.
    const std::string zone31 = channel3("3.1") + "Zone='3 1 1 10 20 200 20 200 150 10 150 0 0 0 0'\n";
    // One number longer than the 3.1 line. If the flag were taken as a coordinate, the first point
    // would be (1, 10) instead of (10, 20).
    const std::string zone32 = channel3("3.2") + "Zone='3 1 1 1 10 20 200 20 200 150 10 150 0 0 0 0'\n";
    // Door sizes from 3.4.
    const std::string object33 = channel3("3.3") + "SceneObject='3 2 0 50 250 300 310'\n";
    const std::string object34 = channel3("3.4") + "SceneObject='3 2 0 50 250 300 310 36.50 12.25'\n";
    // The network video type from 3.7, 9 before.
    const std::string address36 = channel3("3.6") + "NetworkIpaddr='1 10.0.0.5'\n";
    const std::string address37 = channel3("3.7") + "NetworkIpaddr='1 12 10.0.0.5'\n";
    // Two parameters below 3.10, four from 3.10; speeds in thousandths below 4.11; the alarm window
    // from 3.3; the object-type inclusion from 3.9, before it 1 for a type whose default object value is 0.
    const std::string event38 = channel3("3.8") + event_line(speeding, "5 0 3 4");
    // The inclusion is 0 here because the type's own default is 1; only a 0 proves that the number
    // was read.
    const std::string event39 = channel3("3.9") + event_line(speeding, "5 0 3 4 0");
    const std::string event310 = channel3("3.10") + event_line(speeding, "6 0 0 0 3 4 1");
    const std::string unattended310 = channel3("3.10") + event_line(unattended, "40 20 60 7 3 4 1");
    // The same numbers as the 3.10 line, so the stored speed of 6 against 6000 comes from the
    // version alone.
    const std::string event411 = channel3("4.11") + event_line(speeding, "6 0 0 0 3 4 1");
    // Left unattended below 3.10: the second number packs parameters 1 and 2.
    const std::string negative = channel3("3.0") + event_line(unattended, "40 -7");
    const std::string packed = channel3("3.0") + event_line(unattended, "40 15380");  // 60 * 256 + 20
    // 45 is positive and fits in one byte, so it is not split: it becomes parameter 2, and
    // parameter 1 gets 50, the default of parameter 2.
    const std::string small = channel3("3.0") + event_line(unattended, "40 45");
    // Without any parameters in the line, all of them come from the event type.
    const std::string event10 = channel3("") + event_line(unattended, "");

    auto points = [](_qv_config *c) { return qv_zone_get_num_points(qv_config_get_at_zone(c, 3, 0)); };
    auto point = [](int index) {
        // Packs a point into one int as x * 1000 + y, so (200, 20) is 200020. This needs y below
        // 1000.
        return [index](_qv_config *c) { return zone_point(c, index, false) * 1000 + zone_point(c, index, true); };
    };
    auto ground = [](_qv_config *c) {
        const QV_Zone *zone = qv_config_get_at_zone(c, 3, 0);
        return zone == nullptr ? -1 : qv_zone_get_is_ground(zone);
    };
    auto door = [](_qv_config *c) {
        const QV_ConfigSceneObject *o = qv_config_get_at_scene_object(c, 3, 0);
        // 36.50 and 12.25 give 3650 * 10000 + 1225 = 36501225. Both are exact in binary, so the
        // casts cut nothing off.
        return o == nullptr ? -1 : static_cast<int>(o->doorWidth * 100) * 10000 + static_cast<int>(o->doorHeight * 100);
    };
    auto bottom = [](_qv_config *c) {
        const QV_ConfigSceneObject *o = qv_config_get_at_scene_object(c, 3, 0);
        return o == nullptr ? -1 : o->bottom;
    };
    auto videoType = [](_qv_config *c) { return qv_config_get_network_videotype(c, 1); };
    auto address = [](_qv_config *c) {
        const char *text = qv_config_get_network_ipaddr(c, 1);
        // 0 means that the address is equal, as strcmp returns it.
        return text == nullptr ? -1 : std::strcmp(text, "10.0.0.5");
    };
    auto param = [](int index) { return [index](_qv_config *c) { return event_param(c, index); }; };
    auto postAlarm = [](_qv_config *c) {
        const _qv_EventDescriptor *event = qv_config_get_at_event_descriptor(c, 3, 0);
        return event == nullptr ? -1 : qv_eventdescript_get_postalarm(event);
    };
    auto defaults = [](_qv_config *c) {
        // The defaults 30, 10 and 50 are packed as 30 * 10000 + 10 * 100 + 50 = 301050.
        return event_param(c, 0) * 10000 + event_param(c, 1) * 100 + event_param(c, 2);
    };

    struct Case {
        const char *what;
        const std::string &text;
        // A std::function, because some readers capture an index and others are plain functions.
        std::function<int(_qv_config *)> value;
        int expected;
    };
    const Case cases[] = {
        {"1.0 rectangle: four points", rectangle10, points, 4},
        {"1.0 rectangle: second corner", rectangle10, point(1), 200020},
        {"1.0 rectangle: fourth corner", rectangle10, point(3), 10150},
        {"2.0 zone: third point as written", zone20, point(2), 200150},
        {"3.1 zone: no ground flag", zone31, ground, 0},
        {"3.2 zone: ground flag", zone32, ground, 1},
        {"3.2 zone: first point after the flag", zone32, point(0), 10020},
        {"3.3 scene object: no door", object33, door, 0},
        {"3.3 scene object: box", object33, bottom, 310},
        {"3.4 scene object: door", object34, door, 36501225},
        {"3.4 scene object: box", object34, bottom, 310},
        {"3.6 address: video type 9", address36, videoType, 9},
        {"3.6 address: the text", address36, address, 0},
        {"3.7 address: video type read", address37, videoType, 12},
        {"3.7 address: the text", address37, address, 0},
        {"3.8 event: inclusion from the type", event38, event_inclusion, 1},
        {"3.8 event: post-alarm", event38, postAlarm, 4},
        {"3.9 event: inclusion read", event39, event_inclusion, 0},
        {"3.9 event: speed scaled", event39, param(0), 5000},
        {"3.10 event: speed scaled", event310, param(0), 6000},
        {"3.10 event: four parameters", unattended310, param(3), 7},
        {"3.10 event: no speed, not scaled", unattended310, param(0), 40},
        {"4.11 event: speed as written", event411, param(0), 6},
        {"negative: parameter 1 its absolute value", negative, param(1), 7},
        {"negative: parameter 2 the default", negative, param(2), 50},
        {"above 255: parameter 1 the low byte", packed, param(1), 20},
        {"above 255: parameter 2 the next byte", packed, param(2), 60},
        {"small: parameter 1 the default of parameter 2", small, param(1), 50},
        {"small: parameter 2 the number", small, param(2), 45},
        {"packed: parameter 0 as written", small, param(0), 40},
        {"1.0 event: parameters from the type", event10, defaults, 301050},
    };
    for (const Case &c : cases) {
        LogCapture log;
        // A text that does not read ends the test, since the values below would come from no valid
        // record. A wrong value only marks its row.
        ASSERT_EQ(read(c.text), QV_OK) << c.what << "\n" << c.text;
        EXPECT_EQ(c.value(config), c.expected) << c.what;
    }
    // From 3.2 and 3.4 the extra numbers are required.
    LogCapture log;
    // This has the 15 numbers of the older layout, where 3.2 needs 16. The reader refuses the line
    // rather than shifting or padding it.
    EXPECT_EQ(read(channel3("3.2") + "Zone='3 1 1 10 20 200 20 200 150 10 150 0 0 0 0'\n"), QV_BAD_PARAMETER);
    // Seven numbers, without the two door sizes that 3.4 expects.
    EXPECT_EQ(read(channel3("3.4") + "SceneObject='3 2 0 50 250 300 300'\n"), QV_BAD_PARAMETER);
}

// An event of a type the registry does not know is dropped as the XML reader drops it, with its
// warning, and so is a slot the count reserves but no line fills; the others keep their order, and
// the record then goes through XML unchanged.
TEST_F(Keyword, UnknownEventTypesAreDroppedAsTheXmlReaderDropsThem) {
    auto line = [](int index, int type) {
        return "Event='3 " + std::to_string(index) + " " + std::to_string(type) +
               " 0 0 0 4 127 0 0 0 0 0 0 0 0 0 0 0 0 0 0 3 4 1'\n";
    };
    // Five slots are reserved but only 0 to 3 have a line, and slot 1 holds the unknown type.
    // Three events must remain.
    const std::string text = channel3("5.24") + "NumEvents='3 5'\n" + line(0, 0x21) + line(1, 0x7777) + line(2, 0x24) +
                             line(3, 0x56);
    LogCapture log;
    ASSERT_EQ(read(text), QV_OK);
    EXPECT_TRUE(log.contains("Channel 3 discarding unknown event type eventType=0x7777, unknown"));
    // Collects the types in index order, so a gap or a changed order shows in the comparison.
    auto types = [](_qv_config *c) {
        std::vector<int> out;
        for (int i = 0; i < qv_config_get_num_events(c, 3); ++i)
            out.push_back(qv_eventdescript_get_type(qv_config_get_at_event_descriptor(c, 3, i)));
        return out;
    };
    // The events after the dropped one move up: 0x24 goes from index 2 to 1 and 0x56 from 3 to 2.
    const std::vector<int> kept = {0x21, 0x24, 0x56};
    EXPECT_EQ(types(config), kept);
    Text xml;
    ASSERT_EQ(qv_config_writeXml(config, &xml.s, QV_FALSE, QV_FALSE), QV_OK);
    ConfigHolder again(true);
    int message = -1;
    // The same entry point reads XML and keyword text; here it gets the XML.
    ASSERT_EQ(qv_config_read(xml.str().c_str(), again, QV_FALSE, &message, QV_FALSE), QV_OK);
    EXPECT_EQ(types(again), kept);
    Text back;
    ASSERT_EQ(qv_config_writeXml(again, &back.s, QV_FALSE, QV_FALSE), QV_OK);
    // Comparing whole documents also covers what the list of types leaves out, such as the
    // parameters and the alarm windows.
    EXPECT_EQ(back.str(), xml.str()) << "the written document reads back to itself";
}
