// Change sets: a changes-only document read back, checked against the receiver's record,
// its conflicts as a document, and the merge.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ConfigFixture.h"
#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigMerge.h"

namespace {

struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

ConfigFixtureSize small_size() {
    ConfigFixtureSize size;
    size.streams = 4;
    size.channelsPerStream = 2;
    size.groups = 2;
    size.cameraPairs = 2;
    return size;
}

// The same record twice: the receiver's, and the sender's in changes-only mode.
class ChangeSet : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(build_config_fixture(server, small_size()), QV_OK);
        Text whole;
        ASSERT_EQ(qv_config_writeXml(server, &whole.s, QV_TRUE, QV_FALSE), QV_OK);
        int message = 0;
        ASSERT_EQ(qv_config_read(whole.str().c_str(), client, QV_TRUE, &message, QV_FALSE), QV_OK);
        ASSERT_EQ(qv_config_clear_change_flags(client), QV_OK);
    }
    // The sender's changes as the receiver reads them.
    void read_changes() {
        Text changes;
        ASSERT_EQ(qv_config_writeXml(client, &changes.s, QV_FALSE, QV_TRUE), QV_OK);
        document = changes.str();
        ASSERT_EQ(qv_config_readXml(document.c_str(), received, nullptr, QV_FALSE, QV_TRUE), QV_OK) << document;
    }
    void validate(bool ignoreSerials = false) {
        qv_config_free_channel_actions(actions);
        qv_config_free_conflicts(report);
        ASSERT_EQ(qv_config_validate_change_set(server, received, &actions, &report, &conflict,
                                                ignoreSerials ? QV_TRUE : QV_FALSE),
                  QV_OK);
    }
    std::map<int, int> reasons(int entity) const {
        std::map<int, int> found;  // id -> reason
        for (const QV_ConfigConflict *c = report->first; c != nullptr; c = c->next)
            if (c->entity == entity)
                found[entity == QV_CHANGE_ENTITY_CHANNEL         ? c->channelId
                      : entity == QV_CHANGE_ENTITY_STREAM_SOURCE ? c->streamId
                      : entity == QV_CHANGE_ENTITY_CAMERA_PAIR   ? c->channel1
                                                                 : c->number] = c->reason;
        return found;
    }
    void TearDown() override {
        qv_config_free_channel_actions(actions);
        qv_config_free_conflicts(report);
    }

    ConfigHolder server{false};  // a receiver keeps no tombstones
    ConfigHolder client{true};
    ConfigHolder received{false};
    std::string document;
    QV_ConfigChannelActionList *actions = nullptr;
    QV_ConfigConflictReport *report = nullptr;
    int conflict = -1;
};

}  // namespace

TEST_F(ChangeSet, AcceptedChangesMerge) {
    ASSERT_EQ(qv_config_set_camera_name(client, 3, "Renamed"), QV_OK);
    ASSERT_EQ(qv_config_delete_videostream(client, 4), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(client, 1, 9, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(client, 9, 20, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_selected_input(client, 6, 20), QV_OK);
    ASSERT_EQ(qv_config_set_default_alarm_threshold(client, 17), QV_OK);
    read_changes();
    EXPECT_EQ(received->changeInfo.status, QV_CONFIG_CHANGED) << "the settings are in the change set";
    validate();
    EXPECT_EQ(conflict, 0);
    EXPECT_EQ(report->first, nullptr);
    // The deleted stream's channels are announced, and so is the selection's change.
    std::multimap<int, int> states;
    for (const QV_ConfigChannelAction *a = actions->first; a != nullptr; a = a->next)
        states.emplace(a->channelId, a->state);
    const std::multimap<int, int> expected = {{7, QV_CHANNEL_STATE_UNSELECTED},
                                              {8, QV_CHANNEL_STATE_UNSELECTED},
                                              {20, QV_CHANNEL_STATE_SELECTED},
                                              {7, QV_CHANNEL_STATE_DELETED},
                                              {8, QV_CHANNEL_STATE_DELETED}};
    EXPECT_EQ(states, expected);
    EXPECT_EQ(actions->settingsKind, QV_CHANNEL_ACTION_SETTINGS);

    ASSERT_EQ(qv_config_merge_change_set(server, received), QV_OK);
    EXPECT_STREQ(qv_config_get_camera_name(server, 3), "Renamed");
    EXPECT_FALSE(qv_config_videostream_exists(server, 4));
    EXPECT_TRUE(qv_config_channel_exists(server, 20));
    EXPECT_EQ(qv_config_get_default_alarm_threshold(server), 17);
    EXPECT_EQ(qv_config_get_selected_camera(server, 6), 20);
    EXPECT_EQ(qv_config_get_channel_change_status(server, 3), QV_CONFIG_UNCHANGED)
        << "the merge clears the change flags";
}

TEST_F(ChangeSet, Conflicts) {
    // Changed meanwhile on the receiver: another serial.
    ASSERT_EQ(qv_config_set_camera_name(client, 3, "Mine"), QV_OK);
    ASSERT_EQ(qv_config_set_channel_changeinfo(server, 3, QV_CONFIG_UNCHANGED, "2030-01-01T00:00:00.000", 0), QV_OK);
    // Deleted meanwhile: the change finds nothing.
    ASSERT_EQ(qv_config_set_camera_name(client, 5, "Gone"), QV_OK);
    ASSERT_EQ(qv_config_delete_channel(server, 5), QV_OK);
    // Added twice: a stream id the receiver has, a group name it has in another letter case.
    ASSERT_EQ(qv_config_add_videostream(server, 1, 7, QV_CONFIG_UNCHANGED, "x", 1), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(client, 1, 7, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_group(server, 5, QV_CONFIG_UNCHANGED, "g5", 1), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(server, 5, "Lobby"), QV_OK);
    ASSERT_EQ(qv_config_add_group(client, 9, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(client, 9, "LOBBY"), QV_OK);
    // The settings changed on both sides.
    ASSERT_EQ(qv_config_set_default_alarm_threshold(client, 17), QV_OK);
    ASSERT_EQ(qv_config_set_change_serial(server, "2031-01-01T00:00:00.000"), QV_OK);
    read_changes();
    ASSERT_EQ(qv_config_set_change_serial(received, "2024-05-06T07:08:09.010"), QV_OK);  // marks its settings changed
    validate();
    EXPECT_EQ(conflict, 1);
    EXPECT_EQ(report->settingsReason, QV_CONFLICT_CHANGED);
    const auto channels = reasons(QV_CHANGE_ENTITY_CHANNEL);
    EXPECT_EQ(channels.at(3), QV_CONFLICT_CHANGED);
    EXPECT_EQ(channels.at(5), QV_CONFLICT_DELETED);
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_STREAM_SOURCE).at(7), QV_CONFLICT_DUPLICATE);
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_CAMERA_GROUP).at(9), QV_CONFLICT_DUPLICATE);

    Text out;
    ASSERT_EQ(qv_config_write_conflictsXml(&out.s, report), QV_OK);
    const std::string text = out.str();
    EXPECT_NE(text.find("<conflicts>"), std::string::npos) << text;
    EXPECT_NE(text.find("<ChangeSerial>2031-01-01T00:00:00.000</ChangeSerial>\n    <reason>CHANGED</reason>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Channel id=\"3\">\n      <ChangeSerial>2030-01-01T00:00:00.000</ChangeSerial>\n"
                        "      <reason>CHANGED</reason>"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<reason>DELETED/NOT FOUND</reason>"), std::string::npos);
    EXPECT_NE(text.find("<cameraGroup>\n    <number>9</number>"), std::string::npos) << text;

    // Ignoring serials leaves only what cannot be applied.
    validate(true);
    EXPECT_EQ(report->settingsReason, 0);
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_CHANNEL).count(3), 0u);
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_CHANNEL).at(5), QV_CONFLICT_DELETED);

    QV_ConfigConflictReport odd{};
    QV_ConfigConflict entry{};
    entry.entity = 42;
    odd.first = odd.last = &entry;
    LogCapture log;
    EXPECT_EQ(qv_config_write_conflictsXml(&out.s, &odd), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("Unrecognized conflict entity 42 in qv_config_write_conflictsXml"));
}
