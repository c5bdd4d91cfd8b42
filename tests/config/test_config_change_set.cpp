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

// Owns a QV_String for one scope. The destructor runs on the early return of a failed ASSERT too,
// so a writer's output is released on that path as well. Hand it on by reference: a copied Text
// would hold the same string and finish it a second time. str() returns a copy that outlives the
// struct.
struct Text {
    QV_String s{0, nullptr};
    ~Text() { qv_string_finish(&s); }
    std::string str() const { return qv_string_get_charptr_or_empty(&s); }
};

// The literal ids in the tests rest on these sizes: channels 1 to 8 lie two to a stream, so stream
// 2 has 3 and 4 and stream 4 has 7 and 8. Group 2 holds 5 to 8, and the camera pairs are 1-2 and
// 3-4. Other sizes would break the expected ids, not only the counts.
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
    // A test that needs a second scenario calls rebuild() again in its body.
    void SetUp() override { rebuild(); }
    // Both sides back to the same fixture record.
    void rebuild() {
        // On a second call the server still holds the edits of the scenario before, so it is
        // emptied before the fixture is built.
        ASSERT_EQ(qv_config_reset(server), QV_OK);
        ASSERT_EQ(build_config_fixture(server, small_size()), QV_OK);
        Text whole;
        // The client is filled from the server's own document, not from a second fixture build.
        // Both sides then start with the same change serials, and a differing serial is what
        // validation reports as changed meanwhile.
        ASSERT_EQ(qv_config_writeXml(server, &whole.s, QV_TRUE, QV_FALSE), QV_OK);
        int message = 0;
        ASSERT_EQ(qv_config_read(whole.str().c_str(), client, QV_TRUE, &message, QV_FALSE), QV_OK);
        // Whatever is still flagged after the load would go into the changes-only document beside
        // the edits the test makes.
        ASSERT_EQ(qv_config_clear_change_flags(client), QV_OK);
    }
    // The sender's changes as the receiver reads them.
    void read_changes() {
        // Goes from client to text to received and does not touch the server, so a test may edit
        // the server before or after this call. Client edits must come before it.
        Text changes;
        ASSERT_EQ(qv_config_writeXml(client, &changes.s, QV_FALSE, QV_TRUE), QV_OK);
        // Kept in the fixture so that later assertions can print the document when they fail.
        document = changes.str();
        // rebuild() leaves this record alone, so this reset keeps one scenario's changes out of
        // the next.
        ASSERT_EQ(qv_config_reset(received), QV_OK);
        ASSERT_EQ(qv_config_readXml(document.c_str(), received, nullptr, QV_FALSE, QV_TRUE), QV_OK) << document;
    }
    // Can be called repeatedly in one test: the results of the call before are freed first,
    // because the pointers are about to be overwritten. Pointers into an older report must not be
    // used after it.
    void validate(bool ignoreSerials = false) {
        qv_config_free_channel_actions(actions);
        qv_config_free_conflicts(report);
        // Finding a conflict is not a failed call. The status stays QV_OK and the finding is in
        // conflict and report, so tests check those after this helper.
        ASSERT_EQ(qv_config_validate_change_set(server, received, &actions, &report, &conflict,
                                                ignoreSerials ? QV_TRUE : QV_FALSE),
                  QV_OK);
    }
    // Looks up the reasons for one kind of entity by id, and needs a report from validate(). The
    // id field depends on the entity: a camera pair goes by its first channel alone, and whatever
    // is not a channel, stream or pair goes by number, as groups do.
    std::map<int, int> reasons(int entity) const {
        std::map<int, int> found;  // id -> reason
        // Two entries with the same key leave only the later one in the map, so this cannot show
        // that an entity was reported once. Tests that need that walk the list themselves.
        for (const QV_ConfigConflict *c = report->first; c != nullptr; c = c->next)
            if (c->entity == entity)
                found[entity == QV_CHANGE_ENTITY_CHANNEL         ? c->channelId
                      : entity == QV_CHANGE_ENTITY_STREAM_SOURCE ? c->streamId
                      : entity == QV_CHANGE_ENTITY_CAMERA_PAIR   ? c->channel1
                                                                 : c->number] = c->reason;
        return found;
    }
    // Frees the results of the last validate(); those of earlier calls were freed by the next
    // call.
    void TearDown() override {
        qv_config_free_channel_actions(actions);
        qv_config_free_conflicts(report);
    }

    ConfigHolder server{false};  // a receiver keeps no tombstones
    // The sender does keep tombstones. A deleted entity has to stay known until the changes are
    // written, or the change set could not tell the receiver to delete it.
    ConfigHolder client{true};
    // Holds the change set alone, not a whole configuration.
    ConfigHolder received{false};
    std::string document;
    QV_ConfigChannelActionList *actions = nullptr;
    QV_ConfigConflictReport *report = nullptr;
    // Starts at -1, which is neither of the values the tests expect, so a validation that leaves
    // it unwritten is noticed.
    int conflict = -1;
};

}  // namespace

// The server is not edited here, so the rename, deletion, additions, selection and setting must
// all pass validation and then appear in the merged record.
TEST_F(ChangeSet, AcceptedChangesMerge) {
    ASSERT_EQ(qv_config_set_camera_name(client, 3, "Renamed"), QV_OK);
    // Takes channels 7 and 8 along, which is why both turn up in the channel actions below.
    ASSERT_EQ(qv_config_delete_videostream(client, 4), QV_OK);
    // Stream 9 comes first so that channel 20 has a stream to join.
    ASSERT_EQ(qv_config_add_videostream(client, 1, 9, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_channel(client, 9, 20, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_selected_input(client, 6, 20), QV_OK);
    ASSERT_EQ(qv_config_set_default_alarm_threshold(client, 17), QV_OK);
    read_changes();
    // Settings have no id of their own. Their change is marked on the record itself rather than on
    // an entity in it.
    EXPECT_EQ(received->changeInfo.status, QV_CONFIG_CHANGED) << "the settings are in the change set";
    validate();
    EXPECT_EQ(conflict, 0);
    EXPECT_EQ(report->first, nullptr);
    // The deleted stream's channels are announced, and so is the selection's change.
    std::multimap<int, int> states;
    // A multimap, since channels 7 and 8 are each announced twice, once unselected and once
    // deleted.
    for (const QV_ConfigChannelAction *a = actions->first; a != nullptr; a = a->next)
        states.emplace(a->channelId, a->state);
    // Comparing multimaps checks the order of entries with equal keys, which is the order of
    // insertion. For channels 7 and 8 the unselection must therefore come before the deletion in
    // the action list, while the order between different channels does not matter.
    const std::multimap<int, int> expected = {{7, QV_CHANNEL_STATE_UNSELECTED},
                                              {8, QV_CHANNEL_STATE_UNSELECTED},
                                              {20, QV_CHANNEL_STATE_SELECTED},
                                              {7, QV_CHANNEL_STATE_DELETED},
                                              {8, QV_CHANNEL_STATE_DELETED}};
    EXPECT_EQ(states, expected);
    // The change of settings is announced by a field of the list, not by an entry in it.
    EXPECT_EQ(actions->settingsKind, QV_CHANNEL_ACTION_SETTINGS);

    // The merge takes no report, so nothing passed to it tells of conflicts. The caller has to
    // validate first and decide.
    ASSERT_EQ(qv_config_merge_change_set(server, received), QV_OK);
    EXPECT_STREQ(qv_config_get_camera_name(server, 3), "Renamed");
    EXPECT_FALSE(qv_config_videostream_exists(server, 4));
    EXPECT_TRUE(qv_config_channel_exists(server, 20));
    EXPECT_EQ(qv_config_get_default_alarm_threshold(server), 17);
    EXPECT_EQ(qv_config_get_selected_camera(server, 6), 20);
    EXPECT_EQ(qv_config_get_channel_change_status(server, 3), QV_CONFIG_UNCHANGED)
        << "the merge clears the change flags";
}

// Several kinds of conflict go into a single validation, so the report has to collect them instead
// of ending at the first one.
TEST_F(ChangeSet, Conflicts) {
    // Changed meanwhile on the receiver: another serial.
    ASSERT_EQ(qv_config_set_camera_name(client, 3, "Mine"), QV_OK);
    // The status stays UNCHANGED, as for an entity the receiver has already taken over. Only the
    // serial differs from the one the client started with, and that alone makes the conflict.
    ASSERT_EQ(qv_config_set_channel_changeinfo(server, 3, QV_CONFIG_UNCHANGED, "2030-01-01T00:00:00.000", 0), QV_OK);
    // Deleted meanwhile: the change finds nothing.
    ASSERT_EQ(qv_config_set_camera_name(client, 5, "Gone"), QV_OK);
    // With no tombstone on this side, the sender's change to channel 5 has nothing left to match.
    ASSERT_EQ(qv_config_delete_channel(server, 5), QV_OK);
    // Added twice: a stream id the receiver has, a group name it has in another letter case.
    ASSERT_EQ(qv_config_add_videostream(server, 1, 7, QV_CONFIG_UNCHANGED, "x", 1), QV_OK);
    // Stream 7 is outside the fixture's four streams, so the clash comes only from both sides
    // adding it.
    ASSERT_EQ(qv_config_add_videostream(client, 1, 7, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    // The numbers differ, 5 here and 9 at the client, which leaves the name as the only thing in
    // common.
    ASSERT_EQ(qv_config_add_group(server, 5, QV_CONFIG_UNCHANGED, "g5", 1), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(server, 5, "Lobby"), QV_OK);
    ASSERT_EQ(qv_config_add_group(client, 9, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(client, 9, "LOBBY"), QV_OK);
    // The settings changed on both sides.
    ASSERT_EQ(qv_config_set_default_alarm_threshold(client, 17), QV_OK);
    // Gives the receiver's settings a serial unlike the one set on the change set below.
    ASSERT_EQ(qv_config_set_change_serial(server, "2031-01-01T00:00:00.000"), QV_OK);
    read_changes();
    // Has to follow read_changes(), which resets this record.
    ASSERT_EQ(qv_config_set_change_serial(received, "2024-05-06T07:08:09.010"), QV_OK);  // marks its settings changed
    validate();
    // A flag and not a count: it is 1 although the settings, two channels, a stream and a group
    // are all in conflict.
    EXPECT_EQ(conflict, 1);
    EXPECT_EQ(report->settingsReason, QV_CONFLICT_CHANGED);
    const auto channels = reasons(QV_CHANGE_ENTITY_CHANNEL);
    // at() throws when the id has no entry, so a conflict that was not reported fails the test
    // here.
    EXPECT_EQ(channels.at(3), QV_CONFLICT_CHANGED);
    EXPECT_EQ(channels.at(5), QV_CONFLICT_DELETED);
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_STREAM_SOURCE).at(7), QV_CONFLICT_DUPLICATE);
    // Reported under the sender's number 9, not under the receiver's group 5 that already has the
    // name.
    EXPECT_EQ(reasons(QV_CHANGE_ENTITY_CAMERA_GROUP).at(9), QV_CONFLICT_DUPLICATE);

    Text out;
    ASSERT_EQ(qv_config_write_conflictsXml(&out.s, report), QV_OK);
    const std::string text = out.str();
    EXPECT_NE(text.find("<conflicts>"), std::string::npos) << text;
    // The settings entry stands outside the entity elements. It shows the receiver's serial, 2031,
    // and not the 2024 one of the change set. The line ends and blanks are part of the match, so
    // the layout is checked too.
    EXPECT_NE(text.find("<ChangeSerial>2031-01-01T00:00:00.000</ChangeSerial>\n    <reason>CHANGED</reason>"),
              std::string::npos)
        << text;
    // Channel 3 likewise shows the serial the receiver holds now, 2030, one level deeper than the
    // settings.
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

    // Built on the stack with its one entry, so it must not be given to qv_config_free_conflicts.
    // The braces zero the entry, which leaves next null and ends the list.
    QV_ConfigConflictReport odd{};
    QV_ConfigConflict entry{};
    entry.entity = 42;
    odd.first = odd.last = &entry;
    LogCapture log;
    // An entity kind the writer does not know is an error with a log line, not an entry silently
    // left out.
    EXPECT_EQ(qv_config_write_conflictsXml(&out.s, &odd), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("Unrecognized conflict entity 42 in qv_config_write_conflictsXml"));
}

namespace {

// Put on the receiver's entity as the serial of a meanwhile change, then expected back in the
// conflict entry.
const char kLater[] = "2030-01-01T00:00:00.000";

// Looks the pair up in the record it will be used on, since pair ids are given by each record and
// not by the channel numbers. A pair that is found has an id above 0.
int pair_of(_qv_config *config, int channel1, int channel2) {
    return qv_config_find_mosaic_channel_id(config, channel1, channel2, QV_TRUE);
}

// The values do not matter. Adding the point is simply an edit that marks a pair as changed.
const QV_FeaturePoint kPoint1{11, 12};
const QV_FeaturePoint kPoint2{13, 14};

}  // namespace

// Each row edits both sides so that exactly one conflict arises, then checks it in the report and
// in the conflicts document.
TEST_F(ChangeSet, ConflictsOfDevicesMapsAndPairs) {
    using Prepare = void (*)(_qv_config *server, _qv_config *client);
    struct Case {
        const char *what;
        Prepare prepare;
        int entity;
        int reason;
        bool serial;          // the entry carries the receiver's serial (kLater), else none
        const char *element;  // the entry's element in the conflicts document
    };
    const std::string device1 = "<device deviceId=\"1\">";
    const Case cases[] = {
        {"device changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             // The client's edit still carries the serial from before the receiver's change, and
             // the two no longer agree.
             qv_config_set_device_name(c, 1, "Mine");
             qv_config_set_device_changeinfo(s, 1, QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_CHANGED, true, "<device deviceId=\"1\">"},
        {"device to change deleted meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_set_device_name(c, 2, "Mine");
             qv_config_delete_device(s, 2);
         },
         QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_DELETED, false, "<device deviceId=\"2\">"},
        {"device to delete changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             // A deletion is checked against the serial just as an edit is, so it cannot remove a
             // device that has changed since.
             qv_config_delete_device(c, 2);
             qv_config_set_device_changeinfo(s, 2, QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_CHANGED, true, "<device deviceId=\"2\">"},
        {"device to delete deleted meanwhile",
         [](_qv_config *s, _qv_config *c) {
             // Both sides want the same result, yet the deletion is still reported, because there
             // is no device to apply it to.
             qv_config_delete_device(c, 2);
             qv_config_delete_device(s, 2);
         },
         QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_DELETED, false, "<device deviceId=\"2\">"},
        {"device added twice",
         [](_qv_config *s, _qv_config *c) {
             // Device 7 is not in the fixture. A duplicate does exist on the receiver, so unlike a
             // deleted entity it has a serial to report.
             qv_config_add_device(c, 7, 0, QV_CONFIG_ADDED, nullptr, 1);
             qv_config_add_device(s, 7, 0, QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_DUPLICATE, true, "<device deviceId=\"7\">"},
        {"device map changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             // A device map has no single id. Stream, device, type and channel name together
             // identify it, and both sides must use the same four for the edits to meet.
             qv_config_set_device_mapping_config(c, 3, 1, "input", "ch2", "<mine/>");
             qv_config_set_device_mapping_changeinfo(s, 3, 1, "input", "ch2", QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_CHANGED, true,
         "<VideoStream id=\"3\">\n    <deviceMap deviceId=\"1\" type=\"input\" Channel=\"ch2\">"},
        {"device map to change deleted meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_set_device_mapping_config(c, 3, 1, "input", "ch2", "<mine/>");
             qv_config_delete_device_mapping(s, 3, 1, "input", "ch2");
         },
         QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_DELETED, false,
         "<deviceMap deviceId=\"1\" type=\"input\" Channel=\"ch2\">"},
        {"device map to delete changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_delete_device_mapping(c, 3, 1, "input", "ch2");
             qv_config_set_device_mapping_changeinfo(s, 3, 1, "input", "ch2", QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_CHANGED, true,
         "<deviceMap deviceId=\"1\" type=\"input\" Channel=\"ch2\">"},
        {"device map added twice",
         [](_qv_config *s, _qv_config *c) {
             // The same four values on both sides make this addition a duplicate.
             qv_config_add_device_mapping(c, 3, 2, "output", "ch9", QV_CONFIG_ADDED, nullptr, 1);
             qv_config_add_device_mapping(s, 3, 2, "output", "ch9", QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_DUPLICATE, true,
         "<deviceMap deviceId=\"2\" type=\"output\" Channel=\"ch9\">"},
        {"camera pair changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             // The pair's id is looked up separately on each side; the client's id is not assumed
             // to be valid on the server.
             qv_config_add_calib_point(c, pair_of(c, 1, 2), &kPoint1, &kPoint2);
             qv_config_set_mosaic_channel_changeinfo(s, pair_of(s, 1, 2), QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_CHANGED, true, "<MultiView id1=\"1\" id2=\"2\">"},
        {"camera pair to change deleted meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_add_calib_point(c, pair_of(c, 3, 4), &kPoint1, &kPoint2);
             qv_config_delete_mosaic_channel(s, pair_of(s, 3, 4));
         },
         QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_DELETED, false, "<MultiView id1=\"3\" id2=\"4\">"},
        {"camera pair to delete changed meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_delete_mosaic_channel(c, pair_of(c, 3, 4));
             qv_config_set_mosaic_channel_changeinfo(s, pair_of(s, 3, 4), QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_CHANGED, true, "<MultiView id1=\"3\" id2=\"4\">"},
        {"camera pair to delete deleted meanwhile",
         [](_qv_config *s, _qv_config *c) {
             qv_config_delete_mosaic_channel(c, pair_of(c, 3, 4));
             qv_config_delete_mosaic_channel(s, pair_of(s, 3, 4));
         },
         QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_DELETED, false, "<MultiView id1=\"3\" id2=\"4\">"},
        {"camera pair added twice",
         [](_qv_config *s, _qv_config *c) {
             // The fixture pairs only 1-2 and 3-4, so 5-6 is new to both records.
             qv_config_add_mosaic_channel(c, 5, 6, QV_CONFIG_ADDED, nullptr, 1);
             qv_config_add_mosaic_channel(s, 5, 6, QV_CONFIG_UNCHANGED, kLater, 1);
         },
         QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_DUPLICATE, true, "<MultiView id1=\"5\" id2=\"6\">"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every row begins with matching records again; otherwise the edits of earlier rows would
        // add conflicts of their own.
        rebuild();
        LogCapture log;
        c.prepare(server, client);
        read_changes();
        validate();
        EXPECT_EQ(conflict, 1);
        ASSERT_NE(report->first, nullptr);
        // Any further entry would mean that the edits of a row touch more than the entity it
        // names.
        EXPECT_EQ(report->first->next, nullptr) << "one conflict";
        const QV_ConfigConflict &entry = *report->first;
        EXPECT_EQ(entry.entity, c.entity);
        EXPECT_EQ(entry.reason, c.reason);
        // A deleted entity is gone from the receiver, so its entry has an empty serial.
        EXPECT_STREQ(qv_string_get_charptr_or_empty(&entry.serial), c.serial ? kLater : "");
        Text out;
        ASSERT_EQ(qv_config_write_conflictsXml(&out.s, report), QV_OK);
        const std::string reason = c.reason == QV_CONFLICT_CHANGED   ? "CHANGED"
                                   : c.reason == QV_CONFLICT_DELETED ? "DELETED/NOT FOUND"
                                                                     : "DUPLICATE";
        // The search for serial and reason starts at the entry's own element, so text before it
        // cannot satisfy the checks.
        const size_t at = out.str().find(c.element);
        ASSERT_NE(at, std::string::npos) << out.str();
        const std::string after = out.str().substr(at);
        // The element is expected even without a serial, then with nothing between its tags.
        const std::string serial = std::string("<ChangeSerial>") + (c.serial ? kLater : "") + "</ChangeSerial>";
        EXPECT_NE(after.find(serial), std::string::npos) << out.str();
        EXPECT_NE(after.find("<reason>" + reason + "</reason>"), std::string::npos) << out.str();
    }
}

// Validation and merge must find channel 30 through its original id, and must not confuse the new
// channel 3 with the one the receiver still has under that id.
TEST_F(ChangeSet, RenumberedChannel) {
    // Channel 3 of stream 2 becomes 30; its old id goes to a new channel of the stream.
    ASSERT_EQ(qv_config_change_channelID(client, 3, 30), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(client, 30, "Moved"), QV_OK);
    ASSERT_EQ(qv_config_add_channel(client, 2, 3, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(client, 3, "Newcomer"), QV_OK);
    read_changes();
    // The change set carries the old id along; without it the receiver could not tell which of its
    // channels becomes 30.
    EXPECT_EQ(qv_config_get_original_channelID(received, 30), 3) << document;
    validate();
    // The receiver still has a channel 3 at this point, but the added one is no duplicate, since
    // the renumbering moves the old one away.
    EXPECT_EQ(conflict, 0);
    EXPECT_EQ(report->first, nullptr);
    ASSERT_EQ(qv_config_merge_change_set(server, received), QV_OK);
    EXPECT_STREQ(qv_config_get_camera_name(server, 30), "Moved");
    EXPECT_EQ(qv_config_get_videostream_id_for_channel(server, 30), 2);
    EXPECT_EQ(qv_config_get_num_zones(server, 30), qv_config_get_num_zones(client, 30)) << "its contents moved along";
    EXPECT_GT(pair_of(server, 30, 4), 0) << "its camera pair follows it";
    EXPECT_EQ(qv_config_get_camera_group(server, 30), 1);
    // Slot 2 showed channel 3 before; the selection follows the channel and not the number.
    EXPECT_EQ(qv_config_get_selected_camera(server, 2), 30);
    EXPECT_STREQ(qv_config_get_camera_name(server, 3), "Newcomer");
    // The new channel 3 starts empty, so nothing of the old one stays behind under its id.
    EXPECT_EQ(qv_config_get_num_zones(server, 3), 0);

    // Renumbering a channel the receiver changed meanwhile is a conflict.
    rebuild();
    // The conflict has to be found through the original id 5, because the receiver has no channel
    // 50.
    ASSERT_EQ(qv_config_change_channelID(client, 5, 50), QV_OK);
    ASSERT_EQ(qv_config_set_channel_changeinfo(server, 5, QV_CONFIG_UNCHANGED, kLater, 0), QV_OK);
    read_changes();
    validate();
    EXPECT_EQ(conflict, 1);
    ASSERT_NE(report->first, nullptr);
    EXPECT_EQ(report->first->entity, QV_CHANGE_ENTITY_CHANNEL);
    EXPECT_EQ(report->first->reason, QV_CONFLICT_CHANGED);
    EXPECT_STREQ(qv_string_get_charptr_or_empty(&report->first->serial), kLater);
}

TEST_F(ChangeSet, AddedDevicesGroupsAndPairsMerge) {
    ASSERT_EQ(qv_config_add_device(client, 7, 1, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_device_name(client, 7, "Annex recorder"), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_address(client, 7, "dvr7.example.internal"), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_port(client, 7, 40000), QV_OK);
    ASSERT_EQ(qv_config_set_device_host_password(client, 7, "annex-pass"), QV_OK);
    ASSERT_EQ(qv_config_set_device_config(client, 7, "<cfg annex=\"1\"/>"), QV_OK);
    // A third group takes channels 7 and 8 from the second, which keeps 5 and 6 and their new pair.
    ASSERT_EQ(qv_config_delete_camera_from_group(client, 7), QV_OK);
    ASSERT_EQ(qv_config_delete_camera_from_group(client, 8), QV_OK);
    ASSERT_EQ(qv_config_add_group(client, 3, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(client, 3, "Annex"), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(client, 3, 7), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(client, 3, 8), QV_OK);
    ASSERT_EQ(qv_config_add_mosaic_channel(client, 5, 6, QV_CONFIG_ADDED, nullptr, 1), QV_OK);
    // Each point gets its own coordinates, so a lost or swapped one shows. For i = 5 they are p1 =
    // (50, 25) and p2 = (53, 30), the values checked after the merge.
    for (int i = 0; i < 6; ++i) {
        const QV_FeaturePoint p1{10 * i, 20 + i};
        const QV_FeaturePoint p2{10 * i + 3, 25 + i};
        ASSERT_EQ(qv_config_add_calib_point(client, pair_of(client, 5, 6), &p1, &p2), QV_OK);
    }
    read_changes();
    validate();
    EXPECT_EQ(conflict, 0);
    EXPECT_EQ(report->first, nullptr) << document;
    ASSERT_EQ(qv_config_merge_change_set(server, received), QV_OK);

    EXPECT_STREQ(qv_config_get_device_name(server, 7), "Annex recorder");
    EXPECT_STREQ(qv_config_get_device_host_address(server, 7), "dvr7.example.internal");
    EXPECT_EQ(qv_config_get_device_host_port(server, 7), 40000);
    EXPECT_STREQ(qv_config_get_device_host_password(server, 7), "annex-pass");
    EXPECT_STREQ(qv_config_get_device_config(server, 7), "<cfg annex=\"1\"/>");
    EXPECT_EQ(qv_config_get_device_type_id(server, 7), qv_config_get_device_type_id(client, 7));

    EXPECT_STREQ(qv_config_get_group_name(server, 3), "Annex");
    // Has room for four although two are expected.
    int members[4] = {0, 0, 0, 0};
    ASSERT_EQ(qv_config_get_group_num_cameras(server, 3), 2);
    ASSERT_EQ(qv_config_get_group_cameras(server, 3, members, 4), QV_OK);
    EXPECT_EQ(members[0], 7);
    EXPECT_EQ(members[1], 8);
    EXPECT_EQ(qv_config_get_camera_group(server, 7), 3);
    EXPECT_EQ(qv_config_get_group_num_cameras(server, 2), 2) << "the changed group gave them up";

    const int pair = pair_of(server, 5, 6);
    ASSERT_GT(pair, 0);
    ASSERT_EQ(qv_config_get_num_calib_points(server, pair), 6);
    QV_FeaturePoint p1{};
    QV_FeaturePoint p2{};
    // Index 5 is the last of the six, so the points must also have kept their order.
    ASSERT_EQ(qv_config_get_at_calib_point(server, pair, 5, &p1, &p2), QV_OK);
    EXPECT_EQ(p1.x, 50);
    EXPECT_EQ(p2.y, 30);

    // Merged entities count as loaded: unchanged, with a serial of their own.
    ASSERT_NE(qv_config_lookup_device(server, 7), nullptr);
    ASSERT_NE(qv_config_lookup_camera_group(server, 3), nullptr);
    EXPECT_EQ(qv_config_lookup_device(server, 7)->changeInfo.status, QV_CONFIG_UNCHANGED);
    EXPECT_EQ(qv_config_lookup_camera_group(server, 3)->changeInfo.status, QV_CONFIG_UNCHANGED);
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(server, pair), QV_CONFIG_UNCHANGED);
    EXPECT_STRNE(qv_config_get_mosaic_channel_change_serial(server, pair), "");
    EXPECT_FALSE(qv_config_is_changed(server));
}

// A merge has to replace the serials of what it changes. If it kept them, a second sender working
// from the old record would overwrite the merged changes without a conflict.
TEST_F(ChangeSet, MergedEntitiesTakeNewSerials) {
    ASSERT_EQ(qv_config_set_device_name(client, 1, "Mine"), QV_OK);
    ASSERT_EQ(qv_config_set_videostream_name(client, 1, "Mine"), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(client, 2, "Mine"), QV_OK);
    ASSERT_EQ(qv_config_set_device_mapping_config(client, 3, 1, "input", "ch2", "<mine/>"), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(client, 1, "Mine"), QV_OK);
    ASSERT_EQ(qv_config_add_calib_point(client, pair_of(client, 1, 2), &kPoint1, &kPoint2), QV_OK);
    read_changes();
    validate();
    ASSERT_EQ(conflict, 0);
    ASSERT_EQ(qv_config_merge_change_set(server, received), QV_OK);
    // The same changes again, from a sender that has not seen the merge: each was changed meanwhile.
    validate();
    // Keyed by entity kind in a multimap, so a kind reported twice makes the comparison fail.
    std::multimap<int, int> found;
    for (const QV_ConfigConflict *c = report->first; c != nullptr; c = c->next) found.emplace(c->entity, c->reason);
    const std::multimap<int, int> expected = {
        {QV_CHANGE_ENTITY_STREAM_SOURCE, QV_CONFLICT_CHANGED}, {QV_CHANGE_ENTITY_CHANNEL, QV_CONFLICT_CHANGED},
        {QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_CHANGED},        {QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_CHANGED},
        {QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_CHANGED},   {QV_CHANGE_ENTITY_CAMERA_GROUP, QV_CONFLICT_CHANGED}};
    EXPECT_EQ(found, expected) << document;
}
