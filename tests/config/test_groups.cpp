// Camera groups and mosaic channels: membership kept consistent with the channels, names,
// deletes with tombstones, mosaic links and calibration point pairs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "LogCapture.h"
#include "config/Config.h"

namespace {

// Stream 1 with channels 1 to 6; groups 1 {1, 2, 3} and 2 {4, 5}; mosaics 100002 (1, 3) and
// 100003 (3, 2); all loaded.
void build_loaded(_qv_config *config) {
    // An ASSERT_ macro returns from this helper alone, so the calling test runs on after a failed
    // load; it also needs the void return type. The 0 after the ids is the starting change status,
    // which stands for loaded and unchanged.
    ASSERT_EQ(qv_config_add_videostream(config, 1, 1, 0, "load", 0), QV_OK);
    for (int id = 1; id <= 6; ++id) ASSERT_EQ(qv_config_add_channel(config, 1, id, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 1, 0, "load", 0), QV_OK);
    ASSERT_EQ(qv_config_add_group(config, 2, 0, "load", 0), QV_OK);
    const int first[] = {1, 2, 3}, second[] = {4, 5};
    // Both mosaics pair members of group 1 and none touches group 2, so it is a change to channels
    // 1, 2 or 3 that reaches them. Channel 6 stays out of both groups as the ungrouped case.
    ASSERT_EQ(qv_config_set_group_cameras(config, 1, first, 3), QV_OK);
    ASSERT_EQ(qv_config_set_group_cameras(config, 2, second, 2), QV_OK);
    ASSERT_EQ(real_add_mosaic_channel(config, 100002, 1, 3, 0, "load", 0), QV_OK);
    ASSERT_EQ(real_add_mosaic_channel(config, 100003, 3, 2, 0, "load", 0), QV_OK);
    // Filling the groups marks them. The marks are reset here so that the status checks in the
    // tests see just what the call under test did.
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
}

// Returns the members in list order, so callers compare the order as well as the content. The
// group must exist: the count for an unknown group is -1, which cannot be a vector size.
std::vector<int> members(_qv_config *config, int group) {
    std::vector<int> ids(static_cast<size_t>(qv_config_get_group_num_cameras(config, group)));
    EXPECT_EQ(qv_config_get_group_cameras(config, group, ids.data(), static_cast<int>(ids.size())), QV_OK);
    return ids;
}

// The group must exist, because the lookup gives nullptr for a missing one and its result is
// dereferenced here.
int group_status(_qv_config *config, int group) {
    return qv_config_lookup_camera_group(config, group)->changeInfo.status;
}

// Every listed member names its group, every channel's group lists it, every link names a
// mosaic channel of that channel.
void expect_consistent(_qv_config *config) {
    // The ids and groups tried are those of build_loaded. Channels and groups that a test has
    // deleted are skipped, so this can run after a delete.
    for (int id = 1; id <= 6; ++id) {
        const QV_ConfigChannel *channel = qv_config_lookup_channel(config, id);
        if (channel == nullptr) continue;
        int holders = 0;
        for (int group : {1, 2}) {
            if (qv_config_lookup_camera_group(config, group) == nullptr) continue;
            for (int member : members(config, group)) {
                if (member != id) continue;
                ++holders;
                EXPECT_EQ(channel->cameraGroup, group) << id;
            }
        }
        // A channel with group -1 must be in no list, and one with a group in exactly one. This
        // catches a channel whose group does not list it (0 holders) and one listed twice (2
        // holders), which the check inside the loop lets pass.
        EXPECT_EQ(holders, channel->cameraGroup == -1 ? 0 : 1) << "channel " << id;
        for (int i = 0; i < channel->mosaicCount; ++i) {
            int a = 0, b = 0;
            EXPECT_TRUE(qv_config_find_mosaic_channel_pair(config, channel->mosaicIds[i], &a, &b));
            EXPECT_TRUE(a == id || b == id) << "channel " << id;
        }
    }
}

}  // namespace

TEST(Groups, MovingAChannelLeavesItsOldGroupAndDropsItsMosaics) {
    ConfigHolder config(true);
    build_loaded(config);
    // Channel 3 takes part in both mosaics, (1, 3) and (3, 2), so its move empties the mosaic
    // table. It joins the new list at the end: {4, 5} becomes {4, 5, 3}.
    ASSERT_EQ(qv_config_add_group_camera(config, 2, 3), QV_OK);
    EXPECT_EQ(qv_config_get_camera_group(config, 3), 2);
    EXPECT_EQ(members(config, 1), (std::vector<int>{1, 2}));
    EXPECT_EQ(members(config, 2), (std::vector<int>{4, 5, 3}));
    EXPECT_EQ(group_status(config, 1), 2);
    EXPECT_EQ(group_status(config, 2), 2);
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 0);
    // The mosaics were loaded and the record is in changes-only mode, so they are kept as
    // tombstones.
    EXPECT_EQ(list_length(config->deletedMosaics), 2);
    expect_consistent(config);

    // Adding a member twice changes and marks nothing.
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
    ASSERT_EQ(qv_config_add_group_camera(config, 2, 3), QV_OK);
    EXPECT_EQ(members(config, 2), (std::vector<int>{4, 5, 3}));
    EXPECT_EQ(group_status(config, 2), 0);
}

TEST(Groups, RewritingAListKeepsTheMosaicsOfMembersThatStay) {
    ConfigHolder config(true);
    build_loaded(config);
    // 1 and 3 stay, 2 leaves, 4 comes from group 2; repeated ids count once.
    const int ids[] = {3, 4, 1, 3, 4};
    // The count is that of the raw array, repeats included. The list 3, 4, 1, 3, 4 shrinks to 3,
    // 4, 1, the order of first appearance, and taking 4 away leaves {5} in group 2.
    ASSERT_EQ(qv_config_set_group_cameras(config, 1, ids, 5), QV_OK);
    EXPECT_EQ(members(config, 1), (std::vector<int>{3, 4, 1}));
    EXPECT_EQ(members(config, 2), (std::vector<int>{5}));
    EXPECT_EQ(group_status(config, 2), 2);
    EXPECT_EQ(qv_config_get_camera_group(config, 2), -1);
    EXPECT_TRUE(mosaic_id_exists(config, 100002));   // 1 and 3 kept
    EXPECT_FALSE(mosaic_id_exists(config, 100003));  // 2 left the group
    expect_consistent(config);

    // The list is marked even when it does not change; an empty list leaves no array.
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
    // A count of 0 with a non-null array empties the list, which frees channel 5, the last member.
    // A null array is refused even with a count of 0, as the call further down shows.
    ASSERT_EQ(qv_config_set_group_cameras(config, 2, ids, 0), QV_OK);
    EXPECT_EQ(group_status(config, 2), 2);
    EXPECT_EQ(qv_config_lookup_camera_group(config, 2)->channelIds, nullptr);
    EXPECT_EQ(qv_config_get_camera_group(config, 5), -1);
    LogCapture log;
    EXPECT_EQ(qv_config_set_group_cameras(config, 1, nullptr, 0), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_config_set_group_cameras(config, 9, ids, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_set_group_cameras: unknown ID"));
}

TEST(Groups, NamesAreUniqueIgnoringLetterCase) {
    ConfigHolder config(true);
    build_loaded(config);
    ASSERT_EQ(qv_config_set_group_name(config, 1, "Lobby"), QV_OK);
    ASSERT_EQ(qv_config_set_group_name(config, 2, "Yard"), QV_OK);
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
    LogCapture log;
    EXPECT_EQ(qv_config_set_group_name(config, 2, "LOBBY"), QV_CONFIG_DUPLICATE_GROUP_NAME);
    EXPECT_TRUE(log.contains("qv_config_set_group_name group 2 duplicate name LOBBY"));
    EXPECT_STREQ(qv_config_get_group_name(config, 2), "Yard");
    // A group's own name is no duplicate. The same text is accepted without a mark, but "YARD"
    // after "Yard" marks the group: uniqueness ignores letter case, the test for a change does
    // not.
    EXPECT_EQ(qv_config_set_group_name(config, 2, "Yard"), QV_OK);
    EXPECT_EQ(group_status(config, 2), 0);
    EXPECT_EQ(qv_config_set_group_name(config, 2, "YARD"), QV_OK);
    EXPECT_EQ(group_status(config, 2), 2);
    // The id names the group left out of the search. Group 1 holds "Lobby", so the name is found
    // on behalf of group 2 but not on behalf of group 1 itself.
    EXPECT_TRUE(qv_config_group_name_exists(config, 2, "lobby"));
    EXPECT_FALSE(qv_config_group_name_exists(config, 1, "lobby"));
}

TEST(Groups, IdsAndLookups) {
    ConfigHolder config(true);
    build_loaded(config);
    // Makes a third group, one more than the array of two below can take.
    ASSERT_EQ(qv_config_add_group(config, qv_config_get_next_groupid(config), 1, nullptr, 1), QV_OK);
    int numbers[2] = {0, 0};
    LogCapture log;
    // Too little room is logged but still returns QV_OK with the array filled. Which two of the
    // three ids come back is left open, so the checks just look for non-zero entries.
    EXPECT_EQ(qv_config_get_group_ids(config, numbers, 2), QV_OK);
    EXPECT_TRUE(log.contains("camera_group_write_cb: array too small"));
    EXPECT_NE(numbers[0], 0);
    EXPECT_NE(numbers[1], 0);
    int small[2];
    // Unlike the id list, the member list refuses a short array outright: two places for three
    // members.
    EXPECT_EQ(qv_config_get_group_cameras(config, 1, small, 2), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_get_group_cameras: not enough output space"));
    // Index 3 is one past the end of {1, 2, 3}.
    EXPECT_EQ(qv_config_get_group_camera_at(config, 1, 3), -1);
    EXPECT_EQ(qv_config_get_group_num_cameras(config, 9), -1);
    EXPECT_EQ(qv_config_get_camera_group(config, 6), -1);
}

// A deleted group gives its members group -1 and deletes their mosaic channels; a loaded group
// in changes-only mode stays as a tombstone that still lists them.
TEST(Groups, DeletingAGroup) {
    for (bool changesOnly : {true, false}) {
        SCOPED_TRACE(changesOnly ? "changes-only" : "whole");
        ConfigHolder config(changesOnly);
        build_loaded(config);
        ASSERT_EQ(qv_config_delete_group(config, 1), QV_OK);
        for (int id : {1, 2, 3}) EXPECT_EQ(qv_config_get_camera_group(config, id), -1) << id;
        EXPECT_EQ(qv_config_get_camera_group(config, 4), 2);
        EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 0);
        ASSERT_EQ(list_length(config->deletedGroups), changesOnly ? 1 : 0);
        // The list is empty in whole mode, so the tombstone may be read just in this branch; the
        // ASSERT above stops the test before a null head could be used.
        if (changesOnly) {
            EXPECT_EQ(config->deletedGroups->channelCount, 3);
            EXPECT_EQ(config->deletedGroups->changeInfo.status, 3);
        }
        expect_consistent(config);
    }
    // Finishing a record releases the groups while the channels still exist.
    ConfigHolder config(true);
    build_loaded(config);
}

TEST(Mosaics, IdsLinksAndTheFiveLinkLimit) {
    ConfigHolder config(true);
    build_loaded(config);
    // The new id is the highest one plus 1: 100003 gives 100004.
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 1, 2, 1, nullptr, 1), QV_OK);
    EXPECT_TRUE(mosaic_id_exists(config, 100004));
    // The pair (2, 1) stands beside (1, 2) because order counts. Its id leaves a gap, and the next
    // new mosaic takes 100051, not the free 100005.
    ASSERT_EQ(real_add_mosaic_channel(config, 100050, 2, 1, 0, "doc", 0), QV_OK);
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 4, 5, 1, nullptr, 1), QV_OK);
    EXPECT_TRUE(mosaic_id_exists(config, 100051));

    EXPECT_EQ(qv_config_find_mosaic_channel_id(config, 1, 2, QV_FALSE), 100004);
    EXPECT_EQ(qv_config_find_mosaic_channel_id(config, 2, 1, QV_FALSE), 100050);
    EXPECT_EQ(qv_config_find_mosaic_channel_id(config, 6, 1, QV_TRUE), -1);
    EXPECT_TRUE(qv_config_mosaic_pair_exists(config, 3, 2));
    EXPECT_FALSE(qv_config_mosaic_pair_exists(config, 2, 3));

    // Channel 1 takes part in 100002, 100004 and 100050: two more fill it, a sixth is refused and
    // leaves no link in the other channel.
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 1, 4, 1, nullptr, 1), QV_OK);
    ASSERT_EQ(qv_config_add_mosaic_channel(config, 5, 1, 1, nullptr, 1), QV_OK);
    LogCapture log;
    const int linksOf6 = qv_config_lookup_channel(config, 6)->mosaicCount;
    // Channel 6 comes first in the pair and has room while channel 1 is full, so a link made in 6
    // before 1 is checked would show in the count below.
    EXPECT_EQ(qv_config_add_mosaic_channel(config, 6, 1, 1, nullptr, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Too many mosaics are linked to channel 1"));
    EXPECT_EQ(qv_config_lookup_channel(config, 6)->mosaicCount, linksOf6);
    // Two loaded mosaics plus the five added above; the refused one is not counted.
    EXPECT_EQ(qv_config_get_num_mosaic_channels(config), 7);

    // From the GUI both channels must exist; a document may name a missing one.
    EXPECT_EQ(qv_config_add_mosaic_channel(config, 2, 77, 1, nullptr, 1), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_add_mosaic_channel: channel 77 not found for pair 2,77"));
    ASSERT_EQ(real_add_mosaic_channel(config, 100090, 2, 77, 0, "doc", 0), QV_OK);
    // The taken id causes this refusal, since channels 2 and 3 are both still below five links.
    EXPECT_EQ(real_add_mosaic_channel(config, 100090, 2, 3, 0, "doc", 0), QV_BAD_PARAMETER);
    expect_consistent(config);
}

TEST(Mosaics, FailedRemovalIsReportedAndChangesNothing) {
    ConfigHolder config(true);
    build_loaded(config);
    const QV_FeaturePoint p{1, 2};
    ASSERT_EQ(qv_config_add_calib_point(config, 100002, &p, &p), QV_OK);
    // Without its lock the table refuses the removal.
    QV_PlatformMutex *lock = config->mosaicTable->lock.platform;
    config->mosaicTable->lock.platform = nullptr;
    LogCapture log;
    const QV_Status status = qv_config_delete_mosaic_channel(config, 100002);
    // The lock goes back before the first check, because the lookups and the second delete below
    // use the same table.
    config->mosaicTable->lock.platform = lock;
    EXPECT_NE(status, QV_OK);
    EXPECT_TRUE(mosaic_id_exists(config, 100002));
    EXPECT_EQ(config->deletedMosaics, nullptr);
    EXPECT_EQ(qv_config_get_num_calib_points(config, 100002), 1);
    expect_consistent(config);
    EXPECT_EQ(qv_config_lookup_channel(config, 1)->mosaicCount, 1);
    // With the lock back the same delete succeeds, which shows that the failed try left the mosaic
    // usable. Its tombstone no longer holds the calibration pair.
    ASSERT_EQ(qv_config_delete_mosaic_channel(config, 100002), QV_OK);
    EXPECT_EQ(qv_config_lookup_channel(config, 1)->mosaicCount, 0);
    ASSERT_EQ(list_length(config->deletedMosaics), 1);
    EXPECT_EQ(config->deletedMosaics->numPoints, 0);
}

TEST(Mosaics, CalibrationPointPairs) {
    ConfigHolder config(true);
    build_loaded(config);
    int reason = -1;
    for (int i = 0; i < 6; ++i) {
        // This runs before the add, so it sees 0 to 5 pairs and fails each time. The check after
        // the loop sees 6 and passes, which makes 6 the minimum.
        EXPECT_FALSE(qv_config_validate_calib_points(config, 100002, &reason));
        EXPECT_EQ(reason, 37);
        // The coordinates carry the index, so a pair can be recognised after it moves: pair 2 is
        // (2, 20) and (102, 202).
        const QV_FeaturePoint a{i, 10 * i}, b{100 + i, 200 + i};
        ASSERT_EQ(qv_config_add_calib_point(config, 100002, &a, &b), QV_OK);
    }
    EXPECT_TRUE(qv_config_validate_calib_points(config, 100002, &reason));
    EXPECT_EQ(reason, 0);
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 100002), 2);

    // The later pairs move down one place. Index 1 then holds the former pair 2, and index 4 of
    // the second list holds the former pair 5, with x 105.
    ASSERT_EQ(qv_config_delete_at_calib_point(config, 100002, 1), QV_OK);
    QV_FeaturePoint a{}, b{};
    ASSERT_EQ(qv_config_get_at_calib_point(config, 100002, 1, &a, &b), QV_OK);
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(b.y, 202);
    EXPECT_EQ(qv_config_get_second_point_list(config, 100002)[4].x, 105);

    // Setting a pair marks the mosaic even when it is equal.
    ASSERT_EQ(qv_config_clear_change_flags(config), QV_OK);
    ASSERT_EQ(qv_config_set_at_calib_point(config, 100002, 1, &a, &b), QV_OK);
    EXPECT_EQ(qv_config_get_mosaic_channel_change_status(config, 100002), 2);
    LogCapture log;
    // Five pairs are left at indexes 0 to 4, so 5 is the first invalid one.
    EXPECT_EQ(qv_config_get_at_calib_point(config, 100002, 5, &a, &b), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_config_get_at_calib_point: invalid index"));
    // An unknown mosaic counts 0 pairs, the same as one without pairs; the log is what tells them
    // apart.
    EXPECT_EQ(qv_config_get_num_calib_points(config, 4242), 0);
    EXPECT_TRUE(log.contains("qv_config_get_num_calib_points: mosaicId doesn't exist"));

    ASSERT_EQ(qv_config_delete_all_calib_points(config, 100002), QV_OK);
    EXPECT_EQ(qv_config_get_num_calib_points(config, 100002), 0);
    EXPECT_EQ(qv_config_get_first_point_list(config, 100002), nullptr);
}

// The validation logs mosaic channels with too few pairs without changing its level.
TEST(Mosaics, ValidationNamesBadCalibrations) {
    ConfigHolder config(true);
    build_loaded(config);
    LogCapture log;
    // build_loaded adds no calibration pairs, so both mosaics fall short of the minimum.
    qv_config_validate(config, nullptr, nullptr, QV_TRUE);
    EXPECT_TRUE(log.contains("   Mosaic 100002 INVALID calibration settings : "));
    EXPECT_TRUE(log.contains("   Mosaic 100003 INVALID calibration settings : "));
}
