// Channels: setter marking, default names, deletes with their cascades, renumbering, the
// selected-input slots and the validation levels.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"
#include "domain/EventDescriptor.h"
#include "runtime/QVGuiMessages.h"

namespace {

// Runs a test body in one catalogue language and restores the previous one.
struct LanguageScope {
    // The member initialiser runs before the constructor body, so this holds the previous language
    // before the constructor sets the new one. The destructor restores it on every exit from the
    // scope, including the early return of a failed ASSERT.
    QV_LangId saved = qv_gui_get_lang();
    explicit LanguageScope(QV_LangId language) { qv_gui_set_lang(language); }
    ~LanguageScope() { qv_gui_set_lang(saved); }
};

// Stream 1 with channels 11 and 12, stream 2 with channel 21, all loaded.
void build_loaded(_qv_config *config) {
    // The trailing 0, "load" and 0 leave the entries unmarked, so tests can read a later status
    // other than 0 as the effect of their own call. An ASSERT that fails here returns from this
    // helper only, not from the calling test.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 11, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 1, 12, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_videostream(config, 1, 2, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_channel(config, 2, 21, 0, "load", 0), QV_OK);
}

// Returns a reference into the live channel entry, so tests can both force a starting state and
// read the result through it. The id must exist, because the lookup result is dereferenced
// directly.
QV_ConfigChangeInfo &channel_info(_qv_config *config, int id) {
    return qv_config_lookup_channel(config, id)->changeInfo;
}

// Adds objects that differ only in position: i = 0 spans 0 to 5 and i = 1 spans 10 to 15, each
// with 0 to 20 on the other axis. A count of 0 adds nothing, which the table-driven validation
// cases use for classes they leave out.
void add_objects(_qv_config *config, int channelId, int objectClass, int count) {
    for (int i = 0; i < count; ++i) {
        const QV_ConfigSceneObject object{objectClass, 10 * i, 10 * i + 5, 0, 20, 0.0f, 0.0f};
        ASSERT_EQ(qv_config_add_scene_object(config, channelId, &object), QV_OK);
    }
}

void add_event(_qv_config *config, int channelId, int type) {
    _qv_EventDescriptor *event = nullptr;
    ASSERT_EQ(qv_eventdescript_init(&event, type, 1), QV_OK);
    // EXPECT rather than ASSERT, so that a refused add still reaches the finish call below and the
    // descriptor is released.
    EXPECT_EQ(qv_config_add_event_descriptor(config, channelId, event), QV_OK);
    qv_eventdescript_finish(&event);
}

}  // namespace

// Each case builds a new config, forces the change info of channel 11 to a chosen state, runs one
// setter and compares the resulting marks. The second half checks that refused values are logged
// and leave the channel as it was.
TEST(Channels, SettersMarkByTheirRule) {
    using Setter = std::function<QV_Status(_qv_config *)>;
    struct Case {
        const char *name;
        int status, restart;  // before
        Setter set;
        int expectStatus, expectRestart;
    };
    // A real change turns status 0 into 2 but leaves an added channel at 1. The restart kind
    // behaves alike: a name change sets 2 on an unmarked channel, yet a 1 already there stays 1.
    // Setting the value the channel already has, such as JPEG quality 70, marks nothing.
    const Case cases[] = {
        {"new camera name on a loaded channel", 0, 0,
         [](_qv_config *c) { return qv_config_set_camera_name(c, 11, "Door"); }, 2, 2},
        {"new camera name on an added channel", 1, 1,
         [](_qv_config *c) { return qv_config_set_camera_name(c, 11, "Door"); }, 1, 1},
        {"camera name after a product change keeps kind 1", 2, 1,
         [](_qv_config *c) { return qv_config_set_camera_name(c, 11, "Door"); }, 2, 1},
        {"product: restart kind 1", 0, 0, [](_qv_config *c) { return qv_config_set_channel_product(c, 11, 5); }, 2, 1},
        {"product 0 is the default product", 0, 0,
         [](_qv_config *c) { return qv_config_set_channel_product(c, 11, 0); }, 0, 0},
        {"JPEG quality", 0, 0, [](_qv_config *c) { return qv_config_set_jpeg_quality(c, 11, 90); }, 2, 2},
        {"same JPEG quality", 0, 0, [](_qv_config *c) { return qv_config_set_jpeg_quality(c, 11, 70); }, 0, 0},
        {"picture flag", 0, 0, [](_qv_config *c) { return qv_config_set_jpeg_in_proc_layer(c, 11, 1); }, 2, 2},
        {"scene type", 0, 0, [](_qv_config *c) { return qv_config_set_scenetype(c, 11, 0x80); }, 2, 2},
        {"original id marks nothing", 0, 0, [](_qv_config *c) { return qv_config_set_original_channelID(c, 11, 4); }, 0,
         0},
        {"tamper-valid flag marks nothing", 0, 0,
         [](_qv_config *c) { return qv_config_set_channel_tamper_valid(c, 11, 1); }, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigHolder config(true);
        build_loaded(config);
        // Taken before the setter runs and read after it, so the setter has to update this same
        // entry for the checks to see the change.
        QV_ConfigChangeInfo &info = channel_info(config, 11);
        info.status = c.status;
        info.restartNeeded = c.restart;
        ASSERT_EQ(c.set(config), QV_OK);
        EXPECT_EQ(info.status, c.expectStatus);
        EXPECT_EQ(info.restartNeeded, c.expectRestart);
        // The neighbour on the same stream must stay unmarked, which shows that the setter touches
        // only the channel it was given.
        EXPECT_EQ(channel_info(config, 12).status, 0);
    }

    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    // 0 and 101 are both refused with a logged message, and the quality read back afterwards is
    // still the initial 70.
    for (int quality : {0, 101}) EXPECT_EQ(qv_config_set_jpeg_quality(config, 11, quality), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_jpeg_quality: Invalid quality value"));
    EXPECT_EQ(qv_config_get_jpeg_quality(config, 11), 70);
    // An unknown channel does not report an error here: the getter answers with 1.
    EXPECT_EQ(qv_config_get_jpeg_quality(config, 99), 1);
    EXPECT_EQ(qv_config_set_scenetype(config, 11, 0x04), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_scenetype: Invalid scenetype value"));
    // Clearing the scene type is accepted, unlike 0x04 above. The status still being 0 afterwards
    // also shows that none of the refused calls marked the channel.
    EXPECT_EQ(qv_config_set_scenetype(config, 11, 0), QV_OK);
    EXPECT_EQ(channel_info(config, 11).status, 0);
}

TEST(Channels, DefaultCameraNameFromTheCatalogue) {
    // Must come before the config is built, because the expected default names are compared with
    // the English catalogue text.
    LanguageScope english(QV_LANG_EN_US);
    ConfigHolder config(true);
    build_loaded(config);
    EXPECT_STREQ(qv_config_get_camera_name(config, 12), "Camera 12");
    EXPECT_EQ(channel_info(config, 12).status, 0);  // the default name marks nothing
    // A custom name goes in first, so the default name seen afterwards must have been restored
    // rather than simply never replaced.
    ASSERT_EQ(qv_config_set_camera_name(config, 12, "Gate"), QV_OK);
    ASSERT_EQ(qv_config_set_camera_name(config, 12, ""), QV_OK);
    EXPECT_STREQ(qv_config_get_camera_name(config, 12), "Camera 12");
    EXPECT_STREQ(qv_config_get_camera_name(config, 99), "");
    // The switch precedes the add, so channel 22 gets its default name in French. The scope object
    // still restores the language that was active before the test, not English.
    qv_gui_set_lang(QV_LANG_FR_FR);
    ASSERT_EQ(qv_config_add_channel(config, 2, 22, 1, nullptr, 1), QV_OK);
    EXPECT_STREQ(qv_config_get_camera_name(config, 22), "Caméra 22");
}

TEST(Channels, DeletingChannelsKeepsTheStreamListPacked) {
    ConfigHolder config(true);
    build_loaded(config);
    // Channel 11 sits at index 0 of stream 1 and 12 at index 1. Once 11 is gone, 12 has to move
    // down to index 0, leaving no gap.
    ASSERT_EQ(qv_config_delete_channel(config, 11), QV_OK);
    EXPECT_EQ(qv_config_get_num_channels_for_videostream(config, 1), 1);
    EXPECT_EQ(qv_config_get_channelID_for_videostream(config, 1, 0), 12);
    // Removing the last channel takes stream 1 with it. The stream moves to the deleted list and
    // carries both deleted channels, 11 and 12, including the one removed while the stream still
    // existed.
    ASSERT_EQ(qv_config_delete_channel(config, 12), QV_OK);
    EXPECT_FALSE(qv_config_videostream_exists(config, 1));
    // Has to be an ASSERT, since the next line dereferences the list head.
    ASSERT_NE(config->deletedStreams, nullptr);
    EXPECT_EQ(list_length(config->deletedStreams->deletedChannels), 2);
    LogCapture log;
    EXPECT_EQ(qv_config_delete_channel(config, 11), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_delete_channel: channel does not exist"));
}

// A deleted channel leaves the selection, its group (a group left empty goes) and its mosaic channels.
TEST(Channels, DeletingAChannelCascades) {
    // Runs the same steps in both modes, because only a changes-only config records what was
    // deleted. In the whole config the deleted lists stay empty.
    for (bool changesOnly : {true, false}) {
        SCOPED_TRACE(changesOnly ? "changes-only" : "whole");
        ConfigHolder config(changesOnly);
        build_loaded(config);
        ASSERT_EQ(qv_config_set_selected_input(config, 0, 11), QV_OK);
        ASSERT_EQ(qv_config_set_selected_input(config, 1, 21), QV_OK);
        ASSERT_EQ(qv_config_add_group(config, 1, 0, "load", 0), QV_OK);
        ASSERT_EQ(qv_config_add_group(config, 2, 0, "load", 0), QV_OK);
        ASSERT_EQ(qv_config_add_group_camera(config, 1, 11), QV_OK);
        ASSERT_EQ(qv_config_add_group_camera(config, 1, 12), QV_OK);
        ASSERT_EQ(qv_config_add_group_camera(config, 2, 21), QV_OK);
        // Channel 11 is the first half of one pair and the second half of the other, so the
        // cascade has to look at both positions.
        ASSERT_EQ(real_add_mosaic_channel(config, 100002, 11, 12, 0, "load", 0), QV_OK);
        ASSERT_EQ(real_add_mosaic_channel(config, 100003, 21, 11, 0, "load", 0), QV_OK);
        // Wipes the marks left by the setup, so the status 2 expected on group 1 below can only
        // come from the delete.
        ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);

        ASSERT_EQ(qv_config_delete_channel(config, 11), QV_OK);
        // Channel 21 was in slot 1 and moves to slot 0, because the selection closes the gap left
        // by 11.
        EXPECT_EQ(qv_config_get_selected_camera(config, 0), 21);
        EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 0);
        EXPECT_EQ(list_length(config->deletedMosaics), changesOnly ? 2 : 0);
        // The surviving partners must drop their count too: 12 loses pair 100002 and 21 loses pair
        // 100003, so both end at 0.
        EXPECT_EQ(qv_config_lookup_channel(config, 12)->mosaicCount, 0);
        EXPECT_EQ(qv_config_lookup_channel(config, 21)->mosaicCount, 0);
        EXPECT_EQ(qv_config_get_group_num_cameras(config, 1), 1);
        EXPECT_EQ(qv_config_get_group_camera_at(config, 1, 0), 12);
        EXPECT_EQ(qv_config_lookup_camera_group(config, 1)->changeInfo.status, 2);

        ASSERT_EQ(qv_config_delete_channel(config, 21), QV_OK);  // the last member of group 2
        EXPECT_EQ(qv_config_get_num_groups(config), 1);
        EXPECT_EQ(list_length(config->deletedGroups), changesOnly ? 1 : 0);
        // This counts selected channels, not configured ones. Channel 12 still exists in stream 1,
        // but it was never selected, so the result is 0.
        EXPECT_EQ(qv_config_get_num_channels(config), 0);
    }
}

TEST(Channels, RenumberingCarriesTheIdEverywhere) {
    for (bool changesOnly : {true, false}) {
        SCOPED_TRACE(changesOnly ? "changes-only" : "whole");
        ConfigHolder config(changesOnly);
        build_loaded(config);
        // Channel 11 is placed second here and in the group below. The checks can then tell a
        // replacement in place from a removal followed by an append or a reordering.
        ASSERT_EQ(qv_config_set_selected_input(config, 0, 21), QV_OK);
        ASSERT_EQ(qv_config_set_selected_input(config, 1, 11), QV_OK);
        ASSERT_EQ(qv_config_add_group(config, 3, 0, "load", 0), QV_OK);
        const int members[] = {12, 11};
        ASSERT_EQ(qv_config_set_group_cameras(config, 3, members, 2), QV_OK);
        ASSERT_EQ(real_add_mosaic_channel(config, 100002, 11, 12, 0, "load", 0), QV_OK);
        const QV_FeaturePoint p{3, 4};
        ASSERT_EQ(qv_config_add_calib_point(config, 100002, &p, &p), QV_OK);
        // Resets the setup's marks, so each status checked below is caused by the renumbering
        // alone.
        ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);

        ASSERT_EQ(qv_config_change_channelID(config, 11, 19), QV_OK);
        EXPECT_FALSE(qv_config_channel_exists(config, 11));
        // A changes-only config remembers the id the channel was loaded with, 11, while a whole
        // config takes the new id as the original one.
        EXPECT_EQ(qv_config_get_original_channelID(config, 19), changesOnly ? 11 : 19);
        EXPECT_EQ(channel_info(config, 19).status, 2);
        EXPECT_EQ(channel_info(config, 19).restartNeeded, 1);
        EXPECT_EQ(qv_config_get_channelID_for_videostream(config, 1, 0), 19);
        EXPECT_EQ(qv_config_get_selected_camera(config, 1), 19);
        // The selection belongs to the config itself, so replacing 11 by 19 in slot 1 marks the
        // config as changed.
        EXPECT_EQ(config->changeInfo.status, 2);
        EXPECT_EQ(qv_config_get_group_camera_at(config, 3, 1), 19);
        EXPECT_EQ(qv_config_get_camera_group(config, 19), 3);
        EXPECT_EQ(qv_config_lookup_camera_group(config, 3)->changeInfo.status, 2);
        // The highest id is still 21, since 19 lies below it.
        EXPECT_EQ(qv_config_get_max_channel_id(config), 21);
        int first = 0, second = 0;
        // The pair was 11 and 12 and becomes 19 and 12: the new id takes the place of the old one,
        // and the mosaic keeps its id and its calibration point.
        ASSERT_TRUE(qv_config_find_mosaic_channel_pair(config, 100002, &first, &second));
        EXPECT_EQ(first, 19);
        EXPECT_EQ(second, 12);
        EXPECT_EQ(qv_config_get_num_calib_points(config, 100002), 1);
        // The server sees the old pair deleted and the new one added, under the same mosaic id.
        if (changesOnly) {
            ASSERT_EQ(list_length(config->deletedMosaics), 1);
            const QV_ConfigMosaicChannel *old = config->deletedMosaics;
            EXPECT_EQ(old->id, 100002);
            EXPECT_EQ(old->channel1, 11);
            EXPECT_EQ(old->channel2, 12);
            // The deleted record carries no calibration points; the single point stays with the
            // live pair, as checked above.
            EXPECT_EQ(old->numPoints, 0);
            EXPECT_EQ(old->changeInfo.status, 3);
            EXPECT_STREQ(qv_string_get_charptr(&old->changeInfo.serial), "load");
            EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 100002), 1);
        } else {
            EXPECT_EQ(config->deletedMosaics, nullptr);
            EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 100002), 0);
        }
    }

    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    // One case for each refusal: the same id, an unknown old id, and a new id already taken by a
    // channel of the other stream. Channel 11 must still be there after all three.
    const struct {
        int oldId, newId;
        const char *message;
    } refusals[] = {
        {11, 11, "no change in ID"}, {99, 30, "old channel ID not found"}, {11, 21, "new channel ID already exists"}};
    for (const auto &r : refusals) {
        EXPECT_EQ(qv_config_change_channelID(config, r.oldId, r.newId), QV_BAD_PARAMETER) << r.message;
        EXPECT_TRUE(log.contains(std::string("qv_config_change_channelID: ") + r.message)) << r.message;
    }
    EXPECT_TRUE(qv_config_channel_exists(config, 11));
}

TEST(Selection, SlotsStayPackedAndMapToIndexes) {
    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    // Slots run from 0 to 63, so 64 is the first index out of range.
    EXPECT_EQ(qv_config_set_selected_input(config, 64, 3), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Attempting to configure more inputs than supported"));
    EXPECT_TRUE(log.contains("index 64 channelID 3 max supported 64"));
    log.clear();
    // Writing 0, the empty value, to the same out-of-range slot is accepted and logs nothing. The
    // log is cleared just before so that its emptiness proves this.
    EXPECT_EQ(qv_config_set_selected_input(config, 64, 0), QV_OK);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_config_set_selected_input(config, -1, 3), QV_BAD_PARAMETER);
    ASSERT_EQ(qv_config_set_selected_input(config, 2, -1), QV_OK);
    EXPECT_EQ(qv_config_get_selected_camera(config, 2), 0);
    EXPECT_EQ(config->changeInfo.status, 0);  // -1 is stored as the 0 that was there

    ASSERT_EQ(qv_config_set_selected_input(config, 0, 11), QV_OK);
    ASSERT_EQ(qv_config_set_selected_input(config, 1, 21), QV_OK);
    EXPECT_EQ(config->changeInfo.status, 2);
    EXPECT_EQ(qv_config_get_num_channels(config), 2);
    EXPECT_EQ(qv_config_map_index_to_channelId(config, 1), 21);
    EXPECT_EQ(qv_config_map_channelId_to_index(config, 21), 1);
    // An empty slot maps to -1 here, whereas reading the slot directly gives 0, and -1 only for a
    // slot out of range such as 64.
    EXPECT_EQ(qv_config_map_index_to_channelId(config, 2), -1);
    EXPECT_TRUE(qv_config_is_channel_selected(config, 21));
    // Channel 12 exists but is not selected, which is reported as not found rather than as a bad
    // parameter.
    EXPECT_EQ(qv_config_unselect_channel(config, 12), QV_NOT_FOUND);
    // Channel 21 slides from slot 1 to slot 0, and the slot it leaves is reset to 0.
    ASSERT_EQ(qv_config_unselect_channel(config, 11), QV_OK);
    EXPECT_EQ(qv_config_get_selected_camera(config, 0), 21);
    EXPECT_EQ(qv_config_get_selected_camera(config, 1), 0);
    EXPECT_EQ(qv_config_get_selected_camera(config, 64), -1);

    // Fixing adds only the channels not yet selected, in stream order.
    ASSERT_EQ(qv_config_fix_selected(config), QV_OK);
    EXPECT_EQ(qv_config_get_num_channels(config), 3);
    EXPECT_EQ(qv_config_get_selected_camera(config, 0), 21);
    EXPECT_TRUE(qv_config_is_channel_selected(config, 11));
    EXPECT_TRUE(qv_config_is_channel_selected(config, 12));
    // A configured selection is left as it is.
    ASSERT_EQ(qv_config_clear_selected(config), QV_OK);
    // This mark makes an empty selection count as deliberate: the fix that follows adds nothing,
    // although three channels exist.
    ASSERT_EQ(qv_config_selected_configured(config), QV_OK);
    ASSERT_EQ(qv_config_fix_selected(config), QV_OK);
    EXPECT_EQ(qv_config_get_num_channels(config), 0);
}

// Five streams of 16 channels: the first 64 find slots, each of the other 16 is named in a warning.
TEST(Selection, FixingMoreThan64ChannelsWarnsForEachDroppedOne) {
    ConfigHolder config(true);
    for (int s = 1; s <= 5; ++s) {
        ASSERT_EQ(qv_config_add_videostream(config, 1, s, 0, "load", 0), QV_OK);
        for (int c = 0; c < 16; ++c) ASSERT_EQ(qv_config_add_channel(config, s, s * 100 + c, 0, "load", 0), QV_OK);
        // A stream holds at most 16 channels, so the seventeenth is refused. That leaves 5 * 16 =
        // 80 channels in the config.
        EXPECT_EQ(qv_config_add_channel(config, s, s * 100 + 16, 0, "load", 0), QV_BAD_PARAMETER);
    }
    LogCapture log;
    // Running out of slots is not an error: the call returns QV_OK and the 80 - 64 = 16 channels
    // left over show up only as log lines.
    ASSERT_EQ(qv_config_fix_selected(config), QV_OK);
    EXPECT_EQ(qv_config_get_num_channels(config), 64);
    int warnings = 0;
    for (const std::string &line : log.lines())
        if (line.find("not selected, all 64 inputs in use") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 16);
}

// Each case prepares up to two channels, selects them and validates the whole config. It then
// checks the overall level, the reported message with its channel, and the counts.
TEST(Validation, LevelsMessagesAndCounts) {
    // Nothing and NoSceneType both leave the channel untouched, but only Nothing also keeps it out
    // of the selection.
    enum Setup { Nothing, Valid, NoSceneType, OnePerson, TamperOnly, DoorTooShort };
    auto prepare = [](_qv_config *config, int channelId, Setup setup) {
        switch (setup) {
            case Nothing:
                break;
            case Valid:
                ASSERT_EQ(qv_config_set_scenetype(config, channelId, 0x01), QV_OK);
                add_objects(config, channelId, QV_SCENE_OBJECT_PERSON, 2);
                break;
            case NoSceneType:
                break;
            case OnePerson:
                // Scene type 0x03 needs person and car examples, and both are lacking here. The
                // expected message is 27, the one for a single person, so persons are checked
                // before cars.
                ASSERT_EQ(qv_config_set_scenetype(config, channelId, 0x03), QV_OK);
                add_objects(config, channelId, QV_SCENE_OBJECT_PERSON, 1);
                break;
            case TamperOnly:
                add_event(config, channelId, 0xcc);
                break;
            case DoorTooShort: {
                // Threshold 50 long, span 60 long and 1.0 high: 60 - 10 * 70 is not positive.
                ASSERT_EQ(qv_config_set_scenetype(config, channelId, 0x80), QV_OK);
                // The second and third values are the ends on one axis, the fourth and fifth those
                // on the other, followed by width and height. This threshold runs from 0 to 50 and
                // is 2.0 wide.
                const QV_ConfigSceneObject threshold{2, 0, 50, 0, 0, 2.0f, 0.0f};
                const QV_ConfigSceneObject span{3, 0, 0, 0, 60, 0.0f, 1.0f};
                ASSERT_EQ(qv_config_add_scene_object(config, channelId, &threshold), QV_OK);
                ASSERT_EQ(qv_config_add_scene_object(config, channelId, &span), QV_OK);
                break;
            }
        }
    };
    struct Case {
        const char *name;
        Setup first, second;  // channels 11 and 21, selected in that order (Nothing: not selected)
        QV_ConfigValidityLevel level;
        int message, channelId, valid, selected;
    };
    // Level 0 means nothing is selected, 1 that no selected channel is valid, 2 that some are and
    // 3 that all are. When several channels fail, the first one is reported: with 11 lacking a
    // scene type and 21 short of persons, the result is message 25 for channel 11. A tamper-only
    // channel reaches level 3 while the valid count stays 0.
    const Case cases[] = {
        {"nothing selected", Nothing, Nothing, 0, 14, 0, 0, 0},
        {"all valid", Valid, Valid, 3, 0, 0, 2, 2},
        {"none valid", NoSceneType, OnePerson, 1, 25, 11, 0, 2},
        {"one incomplete", Valid, OnePerson, 2, 27, 21, 1, 2},
        {"tamper-only counts as valid but not in the count", TamperOnly, Nothing, 3, 0, 0, 0, 1},
        {"door span too short", DoorTooShort, Valid, 2, 36, 11, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigHolder config(true);
        build_loaded(config);
        int slot = 0;
        for (auto [id, setup] : {std::pair{11, c.first}, std::pair{21, c.second}}) {
            // Skipping before slot is advanced keeps the selected channels packed from slot 0.
            if (setup == Nothing) continue;
            prepare(config, id, setup);
            ASSERT_EQ(qv_config_set_selected_input(config, slot++, id), QV_OK);
        }
        // The count is -1 until validation has run; the call below is what fills it in.
        EXPECT_EQ(qv_config_get_num_valid_channels(config), -1);
        // Starting at -1, a value no case expects, shows that validation writes both outputs even
        // when the result is 0.
        int message = -1, channelId = -1;
        EXPECT_EQ(qv_config_validate(config, &message, &channelId, QV_TRUE), c.level);
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(channelId, c.channelId);
        EXPECT_EQ(qv_config_get_num_valid_channels(config), c.valid);
        EXPECT_EQ(qv_config_get_num_selected_channels(config), c.selected);
    }
}

TEST(Validation, SceneObjectReasons) {
    struct Case {
        const char *name;
        int sceneType;
        int persons, cars;
        QV_ConfigSceneObject doors[2];
        int numDoors;
        int reason;
    };
    // This threshold and longSpan together form a valid door. The flat span and the narrow
    // threshold each differ from them in one measure set to 0, so a case fails for that reason
    // alone.
    const QV_ConfigSceneObject threshold{2, 0, 50, 0, 0, 2.0f, 0.0f};
    const QV_ConfigSceneObject longSpan{3, 0, 0, 0, 80, 0.0f, 30.0f};
    const QV_ConfigSceneObject flatSpan{3, 0, 0, 0, 80, 0.0f, 0.0f};
    const QV_ConfigSceneObject narrow{2, 0, 50, 0, 0, 0.0f, 0.0f};
    // Door cases fail on the threshold first, then on the span. With 0x81 a valid door is enough:
    // no person example is given and the reason is still 0, while 0x01 without examples gives 26.
    // For 0x03, two persons and no car give 28, and two of each pass.
    const Case cases[] = {
        {"no door threshold", 0x80, 0, 0, {longSpan, {}}, 1, 30},
        {"threshold without width", 0x80, 0, 0, {narrow, longSpan}, 2, 32},
        {"no door span", 0x80, 0, 0, {threshold, {}}, 1, 33},
        {"span without height", 0x80, 0, 0, {threshold, flatSpan}, 2, 35},
        {"door counting valid; examples not checked", 0x81, 0, 0, {threshold, longSpan}, 2, 0},
        {"no person example", 0x01, 0, 0, {}, 0, 26},
        {"one person example", 0x01, 1, 0, {}, 0, 27},
        {"no car example", 0x03, 2, 0, {}, 0, 28},
        {"one car example", 0x02, 0, 1, {}, 0, 29},
        {"people and cars", 0x03, 2, 2, {}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ConfigHolder config(true);
        build_loaded(config);
        ASSERT_EQ(qv_config_set_scenetype(config, 11, c.sceneType), QV_OK);
        add_objects(config, 11, QV_SCENE_OBJECT_PERSON, c.persons);
        add_objects(config, 11, QV_SCENE_OBJECT_CAR, c.cars);
        // The loop stops at numDoors, so the empty filler entries of the doors array never reach
        // the config.
        for (int i = 0; i < c.numDoors; ++i) ASSERT_EQ(qv_config_add_scene_object(config, 11, &c.doors[i]), QV_OK);
        int reason = -1;
        // The return value and the reason must agree: true goes with reason 0 and false with any
        // other.
        EXPECT_EQ(qv_config_validate_scene_objects(config, 11, &reason), c.reason == 0 ? QV_TRUE : QV_FALSE);
        EXPECT_EQ(reason, c.reason);
    }
}
