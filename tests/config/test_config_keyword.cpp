// The keyword configuration text: writing, reading across versions, the integrity line.
#include <gtest/gtest.h>

#include <string>

#include "ConfigFixture.h"
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/ConfigFile.h"

namespace {

struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

std::string keywords(_qv_config *config, bool withMdc, QV_Status expected = QV_OK) {
    Text out;
    EXPECT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, -1, nullptr, nullptr, withMdc ? QV_TRUE : QV_FALSE),
              expected);
    return out.str();
}

class Keyword : public ::testing::Test {
protected:
    QV_Status read(const std::string &text, bool checkMdc = false) {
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
    EXPECT_EQ(text.rfind("MDC='"), text.size() - 23) << "the last line";
    ASSERT_EQ(read(text, true), QV_OK);
    EXPECT_EQ(message, 0);
    EXPECT_EQ(keywords(config, true), text);
    // Camera pairs come before the channels they name, and are kept all the same.
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 3);
    EXPECT_EQ(qv_config_get_num_calib_points(config, qv_config_find_mosaic_channel_id(config, 1, 2, QV_TRUE)), 8);
    EXPECT_STREQ(qv_config_get_network_password(config, 1), "S3cret<0>&'\"") << "deciphered";
    EXPECT_EQ(qv_config_get_selected_camera(config, 11), 12) << "the selection is read";
    EXPECT_EQ(qv_config_get_num_zones(config, 1), 8);
    EXPECT_EQ(qv_zone_get_num_points(qv_config_get_at_zone(config, 1, 0)), 4) << "no padding points";
    EXPECT_EQ(qv_zone_get_num_points(qv_config_get_at_zone(config, 1, 3)), 3);
}

TEST_F(Keyword, IntegrityLine) {
    ConfigHolder source(true);
    ASSERT_EQ(build_config_fixture(source, small_config_fixture_size()), QV_OK);
    std::string text = keywords(source, true);
    std::string changed = text;
    changed.replace(changed.find("JpegQuality='1 50 '"), 19, "JpegQuality='1 51 '");
    EXPECT_EQ(read(changed, true), QV_EXTERNAL_ERROR);
    EXPECT_EQ(message, 17);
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
    const std::string longLine = "CameraName='1 " + std::string(199 - 15, 'n') + "'";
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
    ASSERT_EQ(read("Version='2.0'\nAddChannel='7'\nSceneType='7 6'\nDefaultAlarmThreshold='13'"), QV_OK);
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
    EXPECT_EQ(speed, 5000);
    EXPECT_EQ(qv_eventdescript_get_restrict_flags(event), 0x7F) << "no weekday means every day";
    EXPECT_EQ(qv_eventdescript_get_prealarm(event), 5);
}

TEST_F(Keyword, WriterRefusesWhatItCannotCarry) {
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 1, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
    const std::string names[] = {"O'Brien's gate", "two\nlines", std::string(190, 'n')};
    for (const std::string &name : names) {
        LogCapture log;
        ASSERT_EQ(qv_config_set_camera_name(config, 1, name.c_str()), QV_OK);
        Text out;
        ASSERT_EQ(qv_string_copy_char(&out.s, "kept\n"), QV_OK);
        EXPECT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, -1, nullptr, nullptr, QV_FALSE), QV_BAD_PARAMETER);
        EXPECT_EQ(out.str(), "kept\n") << "nothing is appended";
    }
    ASSERT_EQ(qv_config_set_camera_name(config, 1, "Plain"), QV_OK);
    EXPECT_NE(keywords(config, false).find("CameraName='1 Plain'\n"), std::string::npos);
}

TEST_F(Keyword, BoardAndFilter) {
    for (int s = 1; s <= 3; ++s) {
        ASSERT_EQ(qv_config_add_videostream(config, 1, s, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
        ASSERT_EQ(qv_config_add_channel(config, s, 10 + s, QV_CONFIG_UNCHANGED, "s", 1), QV_OK);
        ASSERT_EQ(qv_config_set_video_board_index(config, s, s == 3 ? 1 : 0), QV_OK);
        ASSERT_EQ(qv_config_set_selected_input(config, s - 1, 10 + s), QV_OK);
    }
    Text out;
    auto not12 = [](_qv_config *, int channel, void *) -> QV_Bool { return channel != 12; };
    ASSERT_EQ(qv_config_write_nonxml(config, nullptr, &out.s, 0, not12, nullptr, QV_FALSE), QV_OK);
    EXPECT_NE(out.str().find("AddStream='1 1 '"), std::string::npos);
    EXPECT_EQ(out.str().find("AddStream='2 "), std::string::npos) << "its channel is filtered out";
    EXPECT_EQ(out.str().find("AddStream='3 "), std::string::npos) << "another board";
    EXPECT_EQ(out.str().find("SelectedInputs"), std::string::npos) << "only without a board";
}
