// Status, stream-id, error and warning messages, tamper measures, database and DVR administration settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LogCapture.h"
#include "ReplyTestSupport.h"
#include "TestServer.h"
#include "config/SystemConfig.h"
#include "config/XmlTools.h"
#include "server/QVXmlParse.h"

namespace {

// Reads a test message from the server fixture directory and returns it by value, so the caller
// keeps the string alive while a parser reads from its data pointer.
std::string fixture(const char *name) {
    return qvtest::read_fixture(std::string("server/") + name);
}

using StreamMessages = RegistryTest;  // for the catalogue language

// Covers two messages: one whose gCode is looked up in the catalogue and which carries a status
// code and a time, and one that yields its own text. The second call also shows that the code and
// time outputs may both be null.
TEST_F(StreamMessages, StatusGoldenReplies) {
    char text[50];
    int code = -1;
    QV_Time time{};
    std::string body = fixture("status.xml");
    ASSERT_EQ(qv_xml_parse_status(body.data(), body_length(body), text, sizeof text, &code, &time), QV_OK);
    // The catalogue text of the gCode wins over the element's own text.
    std::string expected = qv_get_gui_text_by_code(QV_LANG_EN_US, "KTRGU0091", 1);
    // The buffer holds 50 bytes, so 49 remain for text beside the terminator. Shorter catalogue
    // text passes unchanged through substr. This plain byte cut matches the parser's only while no
    // multi-byte character straddles byte 49 of the catalogue text.
    EXPECT_EQ(std::string(text), expected.substr(0, 49));
    EXPECT_EQ(code, 2);
    EXPECT_EQ(time.year, 2024);
    EXPECT_EQ(time.month, 3);
    EXPECT_EQ(time.day, 5);
    EXPECT_EQ(time.hour, 14);
    EXPECT_EQ(time.second, 9);
    EXPECT_EQ(time.millisecond, 250);

    body = fixture("status_text.xml");
    ASSERT_EQ(qv_xml_parse_status(body.data(), body_length(body), text, sizeof text, nullptr, nullptr), QV_OK);
    EXPECT_STREQ(text, "Stopped");
}

// Text longer than the buffer is shortened and still returns QV_OK; the cut moves back to the
// start of a UTF-8 character rather than leaving half of one.
TEST_F(StreamMessages, StatusTextIsCutAtACharacterBoundary) {
    struct Case {
        std::string content;
        std::string expected;
    };
    const std::string sixty(60, 'a');
    std::string accents;
    for (int i = 0; i < 30; i++) accents += "\xc3\xa9";  // 60 bytes of two-byte characters
    // Each limit is 49 bytes. Thirty two-byte characters would be split at the odd byte 49, so 24
    // of them (48 bytes) stay; one leading ASCII byte shifts the boundary, and 1 + 48 fills the
    // space exactly. After 48 letters only one byte is left, too few for the three-byte character,
    // which is dropped whole.
    const Case cases[] = {
        {sixty, std::string(49, 'a')},
        {accents, accents.substr(0, 48)},                       // 49 bytes would split a character
        {"a" + accents, "a" + accents.substr(0, 48)},           // 49 bytes end on a boundary
        {std::string(48, 'b') + "\xe2\x82\xac", std::string(48, 'b')},  // a three-byte character at the end
    };
    for (const Case &c : cases) {
        const std::string body = "<status xmlns='k'>" + c.content + "</status>";
        char text[50];
        int code = -1;
        ASSERT_EQ(qv_xml_parse_status(body.data(), body_length(body), text, sizeof text, &code, nullptr), QV_OK);
        EXPECT_EQ(std::string(text), c.expected);
        // A message without a statusCode attribute sets the code to 0. The starting value of -1
        // proves that the parser wrote it.
        EXPECT_EQ(code, 0);
    }
}

// A status message that cannot be read returns 1 and logs both the specific cause and the body,
// while a null text buffer returns QV_BAD_PARAMETER.
TEST_F(StreamMessages, StatusFailures) {
    struct Case {
        const char *body;
        const char *logged;
    };
    // The cases are a wrong root element, an element without text, a statusCode that is not a
    // number, a time that is not a timecode, and XML that is never closed. The two attribute cases
    // carry valid text, so a bad attribute alone is enough to fail the message.
    const Case cases[] = {
        {"<other/>", "No status XML element"},
        {"<status xmlns='k'/>", "Can't find status content"},
        {"<status xmlns='k' statusCode='x'>Run</status>", "Failed parsing int"},
        {"<status xmlns='k' time='yesterday'>Run</status>", "Failed parsing timecode"},
        {"<status xmlns='k'>", "Failed to parse status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // The capture is created anew for each case, so a line logged for one body cannot satisfy
        // the check for the next.
        LogCapture log;
        char text[50];
        int code = 0;
        QV_Time time{};
        EXPECT_EQ(qv_xml_parse_status(c.body, static_cast<int>(strlen(c.body)), text, sizeof text, &code, &time), 1);
        EXPECT_TRUE(log.contains(c.logged));
        EXPECT_TRUE(log.contains("XML message:"));
    }
    LogCapture log;
    // The length 9 matches the literal exactly, which leaves the null buffer as the parameter to
    // be reported.
    EXPECT_EQ(qv_xml_parse_status("<status/>", 9, nullptr, 0, nullptr, nullptr), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_xml_parse_status: NULL parameter"));
}

TEST_F(StreamMessages, LoggedBodiesAreCutToOneKibibyte) {
    // The closing tag does not match the opening one, so parsing fails and the body gets logged.
    // Its size is 18 bytes of opening tag, 5000 of text and 8 of closing tag, which gives the 5026
    // expected in the log line.
    const std::string body = "<status xmlns='k'>" + std::string(5000, 'x') + "</wrong>";
    LogCapture log;
    char text[50];
    EXPECT_EQ(qv_xml_parse_status(body.data(), body_length(body), text, sizeof text, nullptr, nullptr), 1);
    // Without this flag the test would pass when no line holds the body at all, because the checks
    // inside the loop would never run.
    bool seen = false;
    for (const std::string &line : log.lines()) {
        if (line.find("XML message:") == std::string::npos) continue;
        seen = true;
        // The bound is 1024 bytes of body plus 276 for whatever surrounds it, such as the prefix
        // and the note on the full size.
        EXPECT_LT(line.size(), 1300u);
        EXPECT_NE(line.find("(5026 bytes in all)"), std::string::npos);
    }
    EXPECT_TRUE(seen);
}

// The parser doubles as a test of the message kind: another well-formed message is no error but
// returns QV_OK with the flag at 0, so a caller has to look at the flag before using the id.
TEST_F(StreamMessages, StreamIdAndOtherParts) {
    struct Case {
        std::string body;
        QV_Status status;
        int flag;
        int id;
    };
    // An id of -5 is the value set before the call, so it marks the cases where the parser must
    // leave the output alone. A streamId element with a missing or non-numeric id, and one that is
    // cut off, fail with QV_BAD_PARAMETER.
    const Case cases[] = {
        {fixture("stream_id.xml"), QV_OK, 1, 42},
        {fixture("config_change.xml"), QV_OK, 0, -5},
        {fixture("status.xml"), QV_OK, 0, -5},
        {"<streamId xmlns='k'/>", QV_BAD_PARAMETER, 0, -5},
        {"<streamId xmlns='k' id='x'/>", QV_BAD_PARAMETER, 0, -5},
        {"<streamId xmlns='k' id='7'", QV_BAD_PARAMETER, 0, -5},
    };
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        int id = -5;
        // Starting at 9 shows that the flag is written in every case, including the failing ones,
        // where it becomes 0.
        int flag = 9;
        EXPECT_EQ(qv_xml_parse_streamid(c.body.data(), body_length(c.body), &id, &flag), c.status);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(id, c.id);
    }
}

// The argument after the buffer size turns on filling the catalogue text from the param elements,
// and the last argument, which may be null, hands the parsed document to the caller.
TEST_F(StreamMessages, ErrorWithParametersFillsTheCatalogueText) {
    std::string body = fixture("error_params.xml");
    char text[2048];
    _xmlDoc *doc = nullptr;
    ASSERT_EQ(qv_xml_parse_error_warning("error", body.data(), body_length(body), text, sizeof text, 1, &doc), QV_OK);
    EXPECT_STREQ(text, "(3) Gate camera");
    ASSERT_NE(doc, nullptr);
    EXPECT_NE(qv_xml_find_node(qv_xml_doc_root(doc), "param"), nullptr);
    // The document belongs to the caller once the parse succeeds. Nodes found in it are part of
    // it, so they must not be used after this call.
    qv_xml_free_doc(doc);

    // Without filling, or with a code the catalogue lacks, the message's own text stays.
    ASSERT_EQ(qv_xml_parse_error_warning("error", body.data(), body_length(body), text, sizeof text, 0, nullptr), QV_OK);
    EXPECT_STREQ(text, "Input 3 failed");
    body = fixture("warning_plain.xml");
    ASSERT_EQ(qv_xml_parse_error_warning("warning", body.data(), body_length(body), text, sizeof text, 1, nullptr),
              QV_OK);
    EXPECT_STREQ(text, "Camera 3 lost its signal");
}

TEST_F(StreamMessages, ErrorWarningHostileMessages) {
    struct Case {
        const char *body;
        QV_Status status;
        const char *text;    // on success
        const char *logged;  // a log line holding this
    };
    // An unknown parameter type is tolerated, but a parameter that lacks its type, name or value,
    // or whose value does not match its type, fails the whole message. In the first case the INT
    // gives the 4 in parentheses, and the CODE value is itself looked up in the catalogue to give
    // the sentence after it.
    const Case cases[] = {
        // A parameter of a type this program does not know is skipped; the rest still fill the text.
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param type='BLOB' name='x'>1</param>"
         "<param type='INT' name='inputNum'>4</param><param type='CODE' name='Inputdesc'>KTRGU000e</param></error>",
         QV_OK, "(4) Please enable at least one video input.", "unknown type skipped"},
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param name='x'>1</param></error>", 1, nullptr,
         "Unable to get param <type>"},
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param type='INT'>1</param></error>", 1, nullptr,
         "Unable to get param <name>"},
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param type='INT' name='n'>one</param></error>", 1,
         nullptr, "Failed parsing INT param"},
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param type='DOUBLE' name='n'/></error>", 1, nullptr,
         "Unable to get parameter value for DOUBLE"},
        {"<error xmlns='k'><message code='KTRGU01ef'>m</message><param type='STRING' name='n'/></error>", 1, nullptr,
         "Unable to get param value for STRING"},
        {"<warning xmlns='k'><message>w</message></warning>", 1, nullptr, "No message type (error|warning) in XML"},
        {"<error xmlns='k'/>", 1, nullptr, "No <message> in XML"},
        {"<error xmlns='k'><message/></error>", 1, nullptr, "No content found"},
        {"<error xmlns='k'><message>0123456789abcdef</message></error>", 1, nullptr, "Message too long"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        // The last case has 16 characters of text and needs a 17th byte for the terminator, so it
        // misses this buffer by one. Unlike status text, it is refused rather than shortened.
        char text[16];
        char wide[256];
        // The buffer is chosen by the expected log text, so rewording that entry in the table also
        // changes which buffer the case uses.
        const bool small = c.logged != nullptr && strstr(c.logged, "too long") != nullptr;
        // The expected element name is the same for every case, which is why the well-formed
        // warning message is refused.
        EXPECT_EQ(qv_xml_parse_error_warning("error", c.body, static_cast<int>(strlen(c.body)), small ? text : wide,
                                             small ? sizeof text : sizeof wide, 1, nullptr),
                  c.status);
        // Only successful cases name a text. The wide buffer is uninitialised before the call, so
        // it is not read after a failure.
        if (c.text != nullptr) {
            EXPECT_STREQ(wide, c.text);
        }
        EXPECT_TRUE(log.contains(c.logged));
        if (c.status != QV_OK) {
            EXPECT_TRUE(log.contains("qv_xml_parse_error_warning: XML message:"));
        }
    }
}

// Having one level with an alarm time is enough to set hasAlarm; here only the blinded level has
// one.
TEST_F(StreamMessages, TamperMeasureGoldenReply) {
    const std::string body = fixture("tamper_measure.xml");
    QV_CameraTamperMeasure measure{};
    int hasAlarm = -1;
    int isMeasure = -1;
    ASSERT_EQ(qv_xml_parse_tamper_measure(body.data(), body_length(body), &measure, &hasAlarm, &isMeasure), QV_OK);
    EXPECT_EQ(isMeasure, 1);
    EXPECT_EQ(hasAlarm, 1);
    EXPECT_EQ(measure.cameraNum, 3);
    EXPECT_EQ(measure.blurLevel, 0);
    EXPECT_EQ(measure.blindedLevel, 57);
    EXPECT_EQ(measure.sceneChangeLevel, 12);
    EXPECT_EQ(measure.blurAlarmTime, nullptr);  // level 0: its alarm time is not kept
    ASSERT_NE(measure.blindedAlarmTime, nullptr);
    EXPECT_EQ(measure.blindedAlarmTime->minute, 1);
    EXPECT_EQ(measure.blindedAlarmTime->millisecond, 500);
    // A level above 0, here 12, can still come without an alarm time, so code that reads these
    // pointers has to check each for null.
    EXPECT_EQ(measure.sceneChangeAlarmTime, nullptr);
    // The alarm times are held through pointers in the measure and are released separately from
    // it. The call also resets the pointer, so the measure does not keep a dangling one.
    qv_camera_tamper_measure_free_times(&measure);
    EXPECT_EQ(measure.blindedAlarmTime, nullptr);
}

TEST_F(StreamMessages, TamperMeasureFailuresAndOtherParts) {
    struct Case {
        const char *body;
        QV_Status status;
        int isMeasure;
        const char *logged;
    };
    // Another kind of message returns QV_OK with isMeasure 0, while a tamperMeasure that lacks a
    // required part returns 1, also with isMeasure 0. Status and flag together tell the two apart.
    const Case cases[] = {
        {"<streamId xmlns='k' id='1'/>", QV_OK, 0, nullptr},
        {"<tamperMeasure xmlns='k'><cameraNum>1</cameraNum><blurLevel value='1'/><blindedLevel value='2'/>"
         "</tamperMeasure>",
         1, 0, " Missing sceneChangeLevel tag"},
        {"<tamperMeasure xmlns='k'><blurLevel value='1'/></tamperMeasure>", 1, 0, "cameraNum"},
        {"<tamperMeasure xmlns='k'><cameraNum>1</cameraNum><blurLevel/></tamperMeasure>", 1, 0,
         "Failed finding attribute"},
        // An alarm time that does not read is left out; the measure stands.
        {"<tamperMeasure xmlns='k'><cameraNum>1</cameraNum><blurLevel value='5'><alarmTime>soon</alarmTime>"
         "</blurLevel><blindedLevel value='0'/><sceneChangeLevel value='0'/></tamperMeasure>",
         QV_OK, 1, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        // Zero-initialising makes the alarm time pointers null, so the release at the end of the
        // loop is valid for cases that never set them.
        QV_CameraTamperMeasure measure{};
        int hasAlarm = -1;
        int isMeasure = -1;
        EXPECT_EQ(qv_xml_parse_tamper_measure(c.body, static_cast<int>(strlen(c.body)), &measure, &hasAlarm, &isMeasure),
                  c.status);
        EXPECT_EQ(isMeasure, c.isMeasure);
        // This holds for the last case too: an alarm time that cannot be read does not count as an
        // alarm, even though the measure is accepted with a blur level of 5.
        EXPECT_EQ(hasAlarm, 0);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        qv_camera_tamper_measure_free_times(&measure);
    }
}

// Ties a configuration to a scope, so it is finished even when a failed ASSERT returns early from
// the test. Holders are not to be copied, since both copies would finish the same configuration.
struct SystemConfigHolder {
    _qv_system_config *config = nullptr;
    SystemConfigHolder() { qv_system_config_init(&config); }
    ~SystemConfigHolder() { qv_system_config_finish(&config); }
};

TEST(SettingsReplies, DatabasePropertiesGoldenReply) {
    SystemConfigHolder holder;
    const std::string body = fixture("database_properties.xml");
    // The parser sets the reason to null on success; starting from a non-null text makes that
    // visible.
    const char *reason = "unset";
    int any = -1;
    int hostPort = -1;
    ASSERT_EQ(qv_xml_parse_database_properties(body.data(), body_length(body), holder.config, &reason, &any, &hostPort),
              QV_OK);
    EXPECT_EQ(reason, nullptr);
    EXPECT_EQ(any, 1);
    EXPECT_EQ(hostPort, 1);
    EXPECT_STREQ(qv_system_config_get_db_hostname(holder.config), "db.example.test");
    EXPECT_EQ(qv_system_config_get_db_port(holder.config), 5433);
    EXPECT_EQ(qv_system_config_get_db_min_free_space(holder.config), 2048);
    EXPECT_EQ(qv_system_config_get_db_max_size_in_days(holder.config), 30);
    EXPECT_EQ(qv_system_config_get_db_maintenance_time(holder.config), 3);
}

// The reason is a text for the caller, and the two flags report which settings the message
// contained.
TEST(SettingsReplies, DatabasePropertiesReasonsAndFlags) {
    struct Case {
        const char *body;
        QV_Status status;
        const char *reason;
        int any;
        int hostPort;
    };
    // The flags record that a field was present, not that it was accepted: a port of 0 or of
    // letters fails, yet both flags are 1. Keeping records for 7 days sets only the general flag.
    // An empty element is valid and changes nothing, and a wrong root or broken XML leaves both
    // flags at 0.
    const Case cases[] = {
        {"<databaseProperties><port>0</port></databaseProperties>", 1, "Invalid port", 1, 1},
        {"<databaseProperties><port>http</port></databaseProperties>", 1, "Invalid port", 1, 1},
        {"<databaseProperties><keepRecordsDays>7</keepRecordsDays></databaseProperties>", QV_OK, nullptr, 1, 0},
        {"<databaseProperties/>", QV_OK, nullptr, 0, 0},
        {"<other/>", 1, " Missing databaseProperties tag", 0, 0},
        {"<databaseProperties>", 1, "Bad XML Post Data", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        // Each case gets its own configuration, so a setting stored by one cannot carry over into
        // another.
        SystemConfigHolder holder;
        const char *reason = "unset";
        int any = -1;
        int hostPort = -1;
        EXPECT_EQ(qv_xml_parse_database_properties(c.body, static_cast<int>(strlen(c.body)), holder.config, &reason,
                                                   &any, &hostPort),
                  c.status);
        if (c.reason == nullptr) {
            EXPECT_EQ(reason, nullptr);
        } else {
            // EXPECT_STREQ accepts a null pointer, but the ASSERT ends the test with a plainer
            // failure when no reason was given.
            ASSERT_NE(reason, nullptr);
            EXPECT_STREQ(reason, c.reason);
            EXPECT_TRUE(log.contains("Failed to parse databaseProperties:"));
        }
        EXPECT_EQ(any, c.any);
        EXPECT_EQ(hostPort, c.hostPort);
    }
    // Flags may be left out.
    SystemConfigHolder holder;
    const char *body = "<databaseProperties><port>99</port></databaseProperties>";
    EXPECT_EQ(qv_xml_parse_database_properties(body, static_cast<int>(strlen(body)), holder.config, nullptr, nullptr,
                                               nullptr),
              QV_OK);
    EXPECT_EQ(qv_system_config_get_db_port(holder.config), 99);
}

// Checks that the enciphered fields arrive in the configuration as plain text, and that failures
// in this message are logged without the body that the other parsers add.
TEST(SettingsReplies, DvrAdministrationCredentialsAreDecipheredAndNeverLogged) {
    LogCapture log;
    SystemConfigHolder holder;
    const std::string body = fixture("halden_admin_info.xml");
    const char *reason = "unset";
    int any = -1;
    ASSERT_EQ(qv_xml_parse_halden_admin_info(body.data(), body_length(body), holder.config, &reason, &any), QV_OK);
    EXPECT_EQ(any, 1);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_hostname(holder.config), "dvr.example.test");
    EXPECT_EQ(qv_system_config_get_dvr_admin_port(holder.config), 8090);
    EXPECT_STREQ(qv_system_config_get_dvr_admin_user(holder.config), "dvradmin");
    EXPECT_STREQ(qv_system_config_get_dvr_admin_password(holder.config), "s3cret&pass");

    // Failing answers log their reason, never the body or an excerpt of it.
    const char *failing[] = {
        "<haldenAdminInfo><username>774=:&gt;70:5508164</username><port>-4</port></haldenAdminInfo>",
        "<haldenAdminInfo><username>774=:&gt;70:5508164</username><port>",
        "<other><username>774=:&gt;70:5508164</username></other>",
    };
    for (const char *answer : failing) {
        SCOPED_TRACE(answer);
        // The capture spans the whole test, so it is emptied here; otherwise a reason logged for
        // an earlier answer could satisfy the check for this one.
        log.clear();
        SystemConfigHolder other;
        EXPECT_EQ(qv_xml_parse_halden_admin_info(answer, static_cast<int>(strlen(answer)), other.config, &reason, nullptr),
                  1);
        EXPECT_TRUE(log.contains("Failed to parse haldenAdminInfo:"));
        // The searched prefix ends before the escaped character, so it matches both the raw body
        // and the text after XML decoding.
        EXPECT_FALSE(log.contains("774=")) << "credential text in the log";
        EXPECT_FALSE(log.contains("XML message"));
    }

    // A field that does not decipher is left as it was.
    const char *odd = "<haldenAdminInfo><username>zz</username></haldenAdminInfo>";
    SystemConfigHolder other;
    // Copied into a string because the parse may replace the storage behind the returned pointer,
    // and comparing the pointer's text with itself would prove nothing.
    const std::string before = qv_system_config_get_dvr_admin_user(other.config);
    EXPECT_EQ(qv_xml_parse_halden_admin_info(odd, static_cast<int>(strlen(odd)), other.config, &reason, &any), QV_OK);
    // The message still succeeds, but a field that was not taken over does not count as a setting,
    // so the flag goes from 1 to 0.
    EXPECT_EQ(any, 0);
    EXPECT_EQ(qv_system_config_get_dvr_admin_user(other.config), before);
}

}  // namespace
