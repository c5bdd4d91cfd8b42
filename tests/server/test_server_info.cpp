// Server information and user permissions from the server's answers.
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "TestServer.h"
#include "runtime/QVMalloc.h"
#include "server/QvXmlParse2.h"

namespace {

// Gives the parser the length explicitly and returns its result unchanged: 0 when a serverInfo
// element was read, 1 when there was none or the XML was broken.
int parse(CKtrServerInfo &info, const std::string &body) {
    return info.ParseServerInfo(body.data(), static_cast<int>(body.size()));
}

// One row of expectations for a fixture. The rows are filled by position and fifteen bools stand
// side by side, so a field added or moved here shifts the meaning of every row without a compile
// error.
struct InfoCase {
    const char *fixture;
    int version;
    bool database, embedded, engineEmbedded, tcpIpSlave, nonKestrun, videoSetup, halden;
    bool zoneMap, singleChannel, streamErrWarn, pnxVideo, csd, multiview, highSensitivity, oldEvents;
    uint32_t ipCameraTypes, videoFileTypes;
    int boards;
};

// Reads one stored answer per server version and compares the flags, type values and board count.
// The version number is major * 256 + minor, so 5.10 gives 1280 + 10 = 1290 and 5.20 gives 1300.
TEST(ServerInfo, GoldenAnswersSetVersionAndEveryFlag) {
    const InfoCase cases[] = {
        // 1.0: no version attribute keeps 256, which is old enough for the database.
        {"server_info_1_0.xml", 256, true, false, false, false, true, true, false, false, false, false, false, false,
         false, false, false, 0, 0, 0},
        {"server_info_2_0.xml", 512, true, false, false, false, true, true, false, false, false, false, false, false,
         false, false, false, 1, 4, 0},
        {"server_info_4_0.xml", 1024, true, true, false, false, true, false, false, true, false, false, true, false,
         false, false, false, 0, 0, 0},
        // DATABASE, then EMBED_TAV_VBOX: the later option clears the flag again.
        {"server_info_5_10.xml", 1290, false, true, true, false, true, true, false, false, false, false, false, false,
         false, false, false, 0, 0, 2},
        {"server_info_5_20.xml", 1300, false, true, false, false, true, true, true, true, true, true, false, false,
         false, false, false, 64, 8, 0},
        {"server_info_5_24.xml", 1304, false, true, true, true, false, true, true, true, false, false, false, true,
         true, true, true, 2, 32, 1},
    };
    for (const InfoCase &c : cases) {
        SCOPED_TRACE(c.fixture);
        // A fresh object for each row keeps flags of an earlier answer from hiding one that was
        // not set.
        CKtrServerInfo info;
        ASSERT_EQ(parse(info, qvtest::read_fixture(std::string("server/") + c.fixture)), 0);
        EXPECT_EQ(info.GetServerVersion(), c.version);
        EXPECT_EQ(info.m_bDatabase, c.database);
        EXPECT_EQ(info.IsServerEmbedded(), c.embedded);
        EXPECT_EQ(info.m_bEngineEmbedded, c.engineEmbedded);
        EXPECT_EQ(info.m_bTcpIpSlave, c.tcpIpSlave);
        EXPECT_EQ(info.m_bNonKestrun, c.nonKestrun);
        EXPECT_EQ(info.CanShowVideoSetup(), c.videoSetup);
        EXPECT_EQ(info.m_bHalden, c.halden);
        EXPECT_EQ(info.IsMappingSupported(), c.zoneMap);
        EXPECT_EQ(info.IsSingleChannelStartStopSupported(), c.singleChannel);
        EXPECT_EQ(info.m_bStreamErrWarn, c.streamErrWarn);
        EXPECT_EQ(info.m_bPnxVideo, c.pnxVideo);
        EXPECT_EQ(info.IsCSDSupported(), c.csd);
        EXPECT_EQ(info.IsMultiviewSupported(), c.multiview);
        EXPECT_EQ(info.m_bHighSensitivity, c.highSensitivity);
        EXPECT_EQ(info.m_bGetOldEvents, c.oldEvents);
        EXPECT_EQ(info.m_ipCameraTypes, c.ipCameraTypes);
        EXPECT_EQ(info.m_videoFileTypes, c.videoFileTypes);
        EXPECT_EQ(info.GetFrameGrabberCount(), c.boards);
    }
}

TEST(ServerInfo, FrameGrabberBoardsNamesAndInputs) {
    CKtrServerInfo info;
    ASSERT_EQ(parse(info, qvtest::read_fixture("server/server_info_5_10.xml")), 0);
    ASSERT_EQ(info.GetFrameGrabberCount(), 2);
    EXPECT_STREQ(info.GetFrameGrabberName(0), "Front board");
    // The name counts from one while the index counts from zero, so index 1 is called #2.
    EXPECT_STREQ(info.GetFrameGrabberName(1), "Framegrabber #2");
    EXPECT_EQ(info.GetFrameGrabberNumInputs(1), 4);
    // Points into the board record owned by info. It must be read before the second parse below,
    // which replaces the boards.
    const int *inputs = info.m_pFrameGrabbers[1].inputNumbers;
    ASSERT_NE(inputs, nullptr);
    EXPECT_EQ(inputs[0], 1);
    EXPECT_EQ(inputs[1], 3);
    // The board has four inputs but lists just 1 and 3; the slots left over hold -1.
    EXPECT_EQ(inputs[2], -1);
    EXPECT_EQ(inputs[3], -1);
    // Listed inputs decide on the second board, the plain range on the first.
    EXPECT_TRUE(info.IsFrameGrabberInputValid(1, 3));
    EXPECT_FALSE(info.IsFrameGrabberInputValid(1, 2));
    EXPECT_TRUE(info.IsFrameGrabberInputValid(0, 1));
    EXPECT_TRUE(info.IsFrameGrabberInputValid(0, 4));
    // Input numbers start at 1. With a plain range of four inputs, 1 and 4 are the limits and both
    // 0 and 5 fall outside.
    EXPECT_FALSE(info.IsFrameGrabberInputValid(0, 0));
    EXPECT_FALSE(info.IsFrameGrabberInputValid(0, 5));
    // With two boards, index 2 is one past the end and -1 is before the start. The accessors
    // answer such an index with false, 0 or null.
    EXPECT_FALSE(info.IsFrameGrabberInputValid(2, 1));
    EXPECT_EQ(info.GetFrameGrabberNumInputs(-1), 0);
    EXPECT_EQ(info.GetFrameGrabberName(2), nullptr);

    // At most numberInputs listed inputs are kept.
    ASSERT_EQ(parse(info, qvtest::read_fixture("server/server_info_5_24.xml")), 0);
    // The same object held two boards before this parse, so a count of 1 shows that boards are
    // replaced and not appended.
    ASSERT_EQ(info.GetFrameGrabberCount(), 1);
    EXPECT_TRUE(info.IsFrameGrabberInputValid(0, 8));
    EXPECT_FALSE(info.IsFrameGrabberInputValid(0, 9));
}

// Camera types and video file types are kept apart: 4 added as a file type does not count as a
// camera type. Adding 11 has no effect that can be queried, and Reset empties both sets.
TEST(ServerInfo, InputTypeTable) {
    CKtrServerInfo info;
    info.AddIpCameraType(41);
    info.AddIpCameraType(11);
    EXPECT_TRUE(info.IsIpCameraTypeSupported(41));
    EXPECT_FALSE(info.IsIpCameraTypeSupported(11));
    EXPECT_FALSE(info.IsIpCameraTypeSupported(9));
    info.AddVideoFileType(4);
    EXPECT_TRUE(info.IsVideoFileTypeSupported(4));
    EXPECT_FALSE(info.IsIpCameraTypeSupported(4));
    info.Reset();
    EXPECT_FALSE(info.IsIpCameraTypeSupported(41));
    EXPECT_FALSE(info.IsVideoFileTypeSupported(4));
}

// A refused version is not a failed parse: the result stays 0 and the default 256 remains. The
// result is 1 when no serverInfo element can be read. Worked values: 4.12 is 4 * 256 + 12 = 1036,
// and 5.256 would come to 1536, the number of 6.0.
TEST(ServerInfo, VersionsAndHostileAnswers) {
    struct Case {
        const char *body;
        int result;
        int version;
        int boards;
    };
    const Case cases[] = {
        {"<serverInfo version='4.12'/>", 0, 1036, 0},
        {"<serverInfo version='4.11'/>", 0, 1035, 0},
        {"<reply><serverInfo version='5.24'/></reply>", 0, 1304, 0},
        // A minor above 255 would reach the next major: refused, 1.0 kept.
        {"<serverInfo version='5.256'/>", 0, 256, 0},
        {"<serverInfo version='-1.5'/>", 0, 256, 0},
        {"<serverInfo version='99999999.1'/>", 0, 256, 0},
        {"<serverInfo version='five'/>", 0, 256, 0},
        {"<other/>", 1, 256, 0},
        {"<serverInfo", 1, 256, 0},
        // A negative or unreadable input count skips the board; a huge one is capped.
        {"<serverInfo><inputOptions><inputOption><type>framegrabber</type><numberInputs>-3</numberInputs>"
         "</inputOption><inputOption><type>framegrabber</type><numberInputs>many</numberInputs></inputOption>"
         "</inputOptions></serverInfo>",
         0, 256, 0},
        {"<serverInfo><inputOptions><inputOption><type>framegrabber</type><numberInputs>2000000000</numberInputs>"
         "<inputs><inputNumber>5</inputNumber></inputs></inputOption></inputOptions></serverInfo>",
         0, 256, 1},
    };
    // Declared outside the loop so that it gathers the messages of all rows; the check after the
    // loop looks for the one about the missing element.
    LogCapture log;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        CKtrServerInfo info;
        EXPECT_EQ(parse(info, c.body), c.result);
        EXPECT_EQ(info.GetServerVersion(), c.version);
        EXPECT_EQ(info.GetFrameGrabberCount(), c.boards);
        // The row with a board is the one that asks for 2000000000 inputs, so the stored count
        // must be the cap.
        if (c.boards == 1) {
            EXPECT_EQ(info.GetFrameGrabberNumInputs(0), QV_SERVER_MAX_BOARD_INPUTS);
        }
    }
    EXPECT_TRUE(log.contains("No serverInfo XML element"));
}

// The first answer switches values away from their defaults and the second one fails. A failed
// parse must still leave the defaults behind, not the state of the previous server.
TEST(ServerInfo, EachAnswerStartsFromTheDefaults) {
    CKtrServerInfo info;
    ASSERT_EQ(parse(info, qvtest::read_fixture("server/server_info_5_24.xml")), 0);
    LogCapture log;
    EXPECT_EQ(parse(info, "<notServerInfo/>"), 1);
    EXPECT_EQ(info.GetServerVersion(), 256);
    EXPECT_FALSE(info.IsMappingSupported());
    // This flag defaults to true, unlike the mapping flag above, and the 5.24 answer had turned it
    // off.
    EXPECT_TRUE(info.m_bNonKestrun);
    EXPECT_EQ(info.GetFrameGrabberCount(), 0);
    EXPECT_EQ(info.m_ipCameraTypes, 0u);
}

TEST(ServerInfo, AddFrameGrabberTakesTheArray) {
    CKtrServerInfo info;
    // The array comes from qv_malloc because AddFrameGrabber takes it over. The test therefore
    // frees neither this array nor the refused one below.
    int *inputs = static_cast<int *>(qv_malloc(2 * sizeof(int)));
    inputs[0] = 4;
    inputs[1] = 6;
    ASSERT_EQ(info.AddFrameGrabber("", 2, inputs), QV_OK);
    // An empty name is reported as null, not as an empty string.
    EXPECT_EQ(info.GetFrameGrabberName(0), nullptr);
    EXPECT_TRUE(info.IsFrameGrabberInputValid(0, 6));
    LogCapture log;
    // A real allocation is passed along with the bad count of -1, since ownership moves even when
    // the call is refused. The board added before stays the only one.
    int *refused = static_cast<int *>(qv_malloc(sizeof(int)));
    EXPECT_EQ(info.AddFrameGrabber("x", -1, refused), QV_BAD_PARAMETER);  // freed, not leaked
    EXPECT_EQ(info.GetFrameGrabberCount(), 1);
}

int parse_permissions(QV_UserPermissions *out, const std::string &body) {
    return qv_user_config_parse_userpermissions_xml(out, body.data(), static_cast<int>(body.size()));
}

// The record starts with every permission granted, so a 0 afterwards proves that the parser
// withdrew it. A keyword the parser does not know is logged and grants nothing.
TEST(UserPermissions, AttributeOrTextAndUnknownKeywordsGrantNothing) {
    LogCapture log;
    QV_UserPermissions p{1, 1, 1, 1, 1, 1};
    ASSERT_EQ(parse_permissions(&p, qvtest::read_fixture("server/user_permissions.xml")), QV_OK);
    EXPECT_EQ(p.admin, 0);  // the attribute wins over the text
    EXPECT_EQ(p.readConfig, 1);
    EXPECT_EQ(p.writeConfig, 1);
    EXPECT_EQ(p.liveView, 1);
    EXPECT_EQ(p.search, 0);
    EXPECT_EQ(p.changeOwnPassword, 0);
    EXPECT_TRUE(log.contains("EXPORT_VIDEO"));
}

// An empty permissions element is a valid answer that clears all six rights. An answer with a
// missing part is refused and must not change the caller's record.
TEST(UserPermissions, MissingPartsFailAndKeepTheRecord) {
    struct Case {
        const char *body;
        QV_Status status;
        // Text expected in the log; null marks the row that succeeds.
        const char *logged;
    };
    const Case cases[] = {
        {"<userPermissions><user><username>u</username><permissions/></user></userPermissions>", QV_OK, nullptr},
        {"<userPermissions", QV_BAD_PARAMETER, "Unable to parse userPermissions XML data"},
        {"<other/>", QV_BAD_PARAMETER, "Missing <userPermissions> tag"},
        {"<userPermissions/>", QV_BAD_PARAMETER, "Missing <user> node"},
        {"<userPermissions><user><username/><permissions/></user></userPermissions>", QV_BAD_PARAMETER, "username"},
        {"<userPermissions><user><username>u</username></user></userPermissions>", QV_BAD_PARAMETER,
         "Unable to find <permissions> node"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture log;
        QV_UserPermissions p{1, 1, 1, 1, 1, 1};
        EXPECT_EQ(parse_permissions(&p, c.body), c.status);
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged));
            // A refusal also logs the message body, next to the reason.
            EXPECT_TRUE(log.contains("XML message:"));
            // The record was filled with ones, so a 1 here shows that the refused answer did not
            // reach it.
            EXPECT_EQ(p.admin, 1);
        } else {
            EXPECT_EQ(p.admin + p.readConfig + p.writeConfig + p.liveView + p.search + p.changeOwnPassword, 0);
        }
    }
    LogCapture log;
    // The body and its length are usable here, so the refusal comes from the null record alone.
    EXPECT_EQ(qv_user_config_parse_userpermissions_xml(nullptr, "x", 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_user_config_parse_userpermissions_xml: NULL parameter"));
}

}  // namespace
