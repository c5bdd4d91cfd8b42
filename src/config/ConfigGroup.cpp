// Camera groups and mosaic channels with their calibration point pairs, and the rules that
// keep them consistent with the channels.
#include "config/ConfigGroup.h"

#include <cstring>

#include "config/Config.h"
#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"

namespace {

// Catalogue message of too few calibration point pairs.
constexpr int kTooFewCalibPoints = 37;

void mark_group(QV_ConfigCameraGroup *group) {
    changeinfo_mark_modified(&group->changeInfo, QV_CONFIG_RESTART_KIND_1);
}

// Callers use this after the stored points have changed; links between channels and mosaics are
// kept without it.
void mark_mosaic(QV_ConfigMosaicChannel *mosaic) {
    changeinfo_mark_modified(&mosaic->changeInfo, QV_CONFIG_RESTART_KIND_1);
}

// A null list counts as empty, so callers can pass a group's list or a new one before anything was
// allocated for it.
bool list_holds(const int *ids, int count, int id) {
    for (int i = 0; ids != nullptr && i < count; ++i)
        if (ids[i] == id) return true;
    return false;
}

// Takes the id out of a group's list (later ids move up, the freed last place is zeroed).
bool remove_member(QV_ConfigCameraGroup *group, int channelId) {
    for (int i = 0; group->channelIds != nullptr && i < group->channelCount; ++i) {
        if (group->channelIds[i] != channelId) continue;
        // The count of ints to move is what lies behind the hit. With ids 4, 7, 9 and 7 to go, i
        // is 1 and 3 - 1 - 1 = 1 int moves, giving 4, 9, 9; the next line makes that 4, 9, 0 with
        // a count of 2. For the last id, zero bytes move.
        memmove(&group->channelIds[i], &group->channelIds[i + 1],
                sizeof(int) * static_cast<size_t>(group->channelCount - i - 1));
        group->channelIds[--group->channelCount] = 0;
        return true;
    }
    return false;
}

// A channel joining a group leaves the list of the group it was in, which is marked.
void leave_previous_group(_qv_config *config, int channelId, int groupNumber) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    // Nothing to do for an unknown channel, one in no group (-1), or one already in the target
    // group. The test reads the channel's current group, so callers must run this before
    // set_channel_group overwrites that number.
    if (channel == nullptr || channel->cameraGroup == -1 || channel->cameraGroup == groupNumber) return;
    QV_ConfigCameraGroup *previous = qv_config_lookup_camera_group(config, channel->cameraGroup);
    // The previous group may end up with no members here; it is not deleted for that, unlike in
    // qv_config_delete_camera_from_group.
    if (previous != nullptr && remove_member(previous, channelId)) mark_group(previous);
}

// Looks up a mosaic for the point functions below. The file and line defaults are evaluated where
// the call is written, so a failure is reported with the caller's position instead of this
// helper's. Callers must handle a null result.
QV_ConfigMosaicChannel *mosaic_for(const _qv_config *config, int mosaicId, const char *function,
                                   const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    return qv_config_entity_for<QV_ConfigMosaicChannel>(config, mosaicId, function, "pConfig == NULL",
                                                        "mosaicId doesn't exist", file, line);
}

// Both point arrays share numPoints as their length, so this one check covers an index into
// either. With no points, no index is valid.
bool valid_pair_index(const QV_ConfigMosaicChannel *mosaic, int index) {
    return index >= 0 && index < mosaic->numPoints;
}

// Unlinks the mosaic id from one of its channels when that channel exists.
QV_Status unlink_from(_qv_config *config, int channelId, int mosaicId) {
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? qv_config_channel_delete_mosaic(channel, mosaicId) : QV_OK;
}

// State handed through the iterator's user pointer: the caller's array, its size, and how many
// places are filled so far.
struct GroupIds {
    int *numbers;
    int capacity;
    int count;
};

int camera_group_write_cb(_qv_config *, int groupNumber, QV_ConfigCameraGroup *, int, const char *, int, void *user) {
    auto *ids = static_cast<GroupIds *>(user);
    // Checked before the write, so the array is never overrun. With a capacity of 2, the third
    // group ends here and the first two numbers stay written.
    if (ids->count >= ids->capacity) {
        QV_ERROR_AT("camera_group_write_cb: array too small");
        return 1;
    }
    ids->numbers[ids->count++] = groupNumber;
    return 0;
}

}  // namespace

// ---- consistency ----

void set_channel_group(_qv_config *config, int channelId, int groupNumber, bool keepMosaics) {
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    // Setting the group a channel already has leaves its mosaics alone. Only the channel's side is
    // changed in this function; the groups' id lists are up to the caller.
    if (channel == nullptr || channel->cameraGroup == groupNumber) return;
    // Mosaics go only when the channel really leaves a group. Moving from group 2 to 3 deletes
    // them unless keepMosaics is set, while joining from no group (-1) keeps them in either case.
    if (!keepMosaics && channel->cameraGroup != -1) delete_channel_mosaics(config, channel);
    channel->cameraGroup = groupNumber;
}

// Deletes the mosaics a channel takes part in, which also unlinks them from the partner channels,
// then releases the channel's own list.
void delete_channel_mosaics(_qv_config *config, QV_ConfigChannel *channel) {
    // The first entry is taken each time because a deletion shifts the rest down: 5, 7 becomes 7,
    // then empty. An index counting up would skip entries.
    while (channel->mosaicCount > 0 && channel->mosaicIds != nullptr) {
        const int mosaicId = channel->mosaicIds[0];
        if (qv_config_delete_mosaic_channel(config, mosaicId) != QV_OK) QV_STACK_TRACE();
        // A link the deletion could not remove goes by itself, so that the loop ends.
        if (channel->mosaicCount > 0 && channel->mosaicIds[0] == mosaicId)
            qv_config_channel_delete_mosaic(channel, mosaicId);
    }
    // The pointer is cleared together with the count, so that qv_config_channel_add_mosaic
    // allocates a new list when the channel is linked again.
    qv_free(channel->mosaicIds);
    channel->mosaicIds = nullptr;
    channel->mosaicCount = 0;
}

// ---- camera groups ----

QV_Status qv_config_add_group(_qv_config *config, int groupNumber, int status, const char *serial, int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_group: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    // Group numbers start at 1, which leaves -1 free to mean "no group" in a channel.
    if (groupNumber < 1) {
        QV_ERROR_AT("qv_config_add_group: invalid group number %d", groupNumber);
        return QV_BAD_PARAMETER;
    }
    if (qv_config_lookup_camera_group(config, groupNumber) != nullptr) {
        QV_ERROR_AT("qv_config_add_group: group already exists");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigCameraGroup *group = nullptr;
    QV_Status result = qv_config_new_camera_group(&group, groupNumber, status, serial, restart);
    if (result == QV_OK) result = qv_config_entity_insert(config, group);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Raised only after the insertion has succeeded, and never lowered here: adding group 4 when
    // the highest is 9 leaves it at 9.
    if (groupNumber > config->highestGroupNumber) config->highestGroupNumber = groupNumber;
    return QV_OK;
}

QV_Status qv_config_delete_group(_qv_config *config, int groupNumber) {
    QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_delete_group", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    // A freed group unlinks its members itself; a tombstone keeps its list and unlinks them here.
    const bool tombstone = qv_config_entity_keeps_tombstone(config, group);
    // Retiring may free the group, so whether it stays as a tombstone had to be asked first, and
    // the group may be read afterwards only in the tombstone case.
    QV_Status result = qv_config_entity_retire(config, group);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    if (!tombstone) return QV_OK;
    for (int i = 0; group->channelIds != nullptr && i < group->channelCount; ++i) {
        const QV_ConfigChannel *channel = qv_config_lookup_channel(config, group->channelIds[i]);
        // The stored id may be a placeholder below 1, or its channel may be missing or point at
        // another group by now; those are passed over. For the others the mosaics are deleted as
        // well, since keepMosaics is false.
        if (group->channelIds[i] >= 1 && channel != nullptr && channel->cameraGroup == groupNumber)
            set_channel_group(config, group->channelIds[i], -1, false);
    }
    return QV_OK;
}

const char *qv_config_get_group_name(const _qv_config *config, int groupNumber) {
    const QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_get_group_name", "unknown ID", "unknown ID");
    return group != nullptr ? qv_string_get_charptr(&group->name) : nullptr;
}

QV_Status qv_config_set_group_name(_qv_config *config, int groupNumber, const char *name) {
    QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_set_group_name", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    if (name == nullptr) {
        QV_NULL_PARAMETER("qv_config_set_group_name");
        return QV_BAD_PARAMETER;
    }
    // This comparison is case-sensitive: an identical name returns early without marking the group
    // as modified, while a change of case alone goes on to be stored.
    if (strcmp(qv_string_get_charptr_or_empty(&group->name), name) == 0) return QV_OK;
    // The group's own number is passed so that it does not collide with itself. Renaming "Lobby"
    // to "LOBBY" works for the same group, but another group already called "lobby" makes it fail.
    if (qv_config_group_name_exists(config, groupNumber, name)) {
        QV_ERROR_AT("qv_config_set_group_name group %d duplicate name %s", groupNumber, name);
        return QV_CONFIG_DUPLICATE_GROUP_NAME;
    }
    QV_Status result = qv_string_copy_char(&group->name, name);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    mark_group(group);
    return QV_OK;
}

// Tells whether a group other than groupNumber has this name, ignoring ASCII case. A null
// configuration or name counts as not found, without an error.
QV_Bool qv_config_group_name_exists(const _qv_config *config, int groupNumber, const char *name) {
    if (config == nullptr || name == nullptr) return QV_FALSE;
    return qv_config_entity_each<QV_ConfigCameraGroup>(
               config,
               [groupNumber, name](QV_ConfigCameraGroup *group) {
                   return group->number != groupNumber &&
                                  qv_ascii_casecmp(qv_string_get_charptr_or_empty(&group->name), name) == 0
                              ? 1
                              : 0;
               }) != 0
               ? QV_TRUE
               : QV_FALSE;
}

QV_Status qv_config_set_group_cameras(_qv_config *config, int groupNumber, const int *ids, int count) {
    // An empty list is requested with count 0, but ids must be non-null even then. The group
    // itself stays when its list becomes empty.
    if (ids == nullptr || count < 0) {
        QV_NULL_PARAMETER("qv_config_set_group_cameras");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_set_group_cameras", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    // The new list first (a repeated id kept once), so that a failed allocation changes nothing.
    int *list = nullptr;
    int listCount = 0;
    if (count > 0) {
        // Sized for the case without repeats; listCount holds the number of places really used.
        // Ids below 1 are exempt from the duplicate check, so 3, 3, 0, 0 becomes 3, 0, 0.
        list = static_cast<int *>(qv_malloc(sizeof(int) * static_cast<size_t>(count)));
        if (list == nullptr) return QV_OUT_OF_MEMORY;
        for (int i = 0; i < count; ++i)
            if (ids[i] < 1 || !list_holds(list, listCount, ids[i])) list[listCount++] = ids[i];
    }
    // Reached only once the new list exists. From here on the function has no failing exit.
    mark_group(group);
    // First pass: each old member is detached, and keeps its mosaics only if the new list holds it
    // too. Going from 1, 2 to 2, 5, channel 1 loses its mosaics and channel 2 keeps those it does
    // not share with channel 1.
    for (int i = 0; group->channelIds != nullptr && i < group->channelCount; ++i) {
        const int id = group->channelIds[i];
        if (id >= 1) set_channel_group(config, id, -1, list_holds(list, listCount, id));
    }
    // The old list is released only now because the pass above still walks it.
    qv_free(group->channelIds);
    group->channelIds = listCount > 0 ? list : nullptr;
    group->channelCount = listCount;
    if (listCount == 0) qv_free(list);
    // Second pass: members that stay are at -1 by now, so joining again does not delete their
    // mosaics. A channel coming from another group is removed from that group's list and loses its
    // mosaics.
    for (int i = 0; i < listCount; ++i) {
        const int id = group->channelIds[i];
        if (id < 1) continue;
        // Must come before set_channel_group. Once the channel carries the new number, its
        // previous group can no longer be found and would keep the id in its list.
        leave_previous_group(config, id, groupNumber);
        set_channel_group(config, id, groupNumber, false);
    }
    return QV_OK;
}

QV_Status qv_config_add_group_camera(_qv_config *config, int groupNumber, int channelId) {
    QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_add_group_camera", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    // Adding a member twice succeeds without growing the list or marking the group.
    if (list_holds(group->channelIds, group->channelCount, channelId)) return QV_OK;
    // The list is kept at exactly channelCount entries, so each addition grows it by one int. The
    // old size is passed along because qv_realloc takes it as an argument.
    auto *grown =
        static_cast<int *>(qv_realloc(group->channelIds, sizeof(int) * static_cast<size_t>(group->channelCount),
                                      sizeof(int) * static_cast<size_t>(group->channelCount + 1)));
    if (grown == nullptr) return QV_OUT_OF_MEMORY;
    group->channelIds = grown;
    group->channelIds[group->channelCount++] = channelId;
    // Same order as in qv_config_set_group_cameras: the old group is found through the channel's
    // number, which the next call replaces.
    leave_previous_group(config, channelId, groupNumber);
    set_channel_group(config, channelId, groupNumber, false);
    mark_group(group);
    return QV_OK;
}

// Takes a channel out of its group from the channel's side and deletes the group when that was its
// last member. An unknown channel or one without a group is a success with nothing done.
QV_Status qv_config_delete_camera_from_group(_qv_config *config, int channelId) {
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr || channel->cameraGroup == -1) return QV_OK;
    // Copied because the channel's own field is reset to -1 below, while the number is still
    // needed for messages and for deleting the group.
    const int groupNumber = channel->cameraGroup;
    QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, groupNumber);
    // The channel names a group that cannot be found. The error is logged, the reference is
    // cleared, and the call still succeeds because the channel ends up in no group.
    if (group == nullptr) {
        QV_ERROR_AT("qv_config_delete_camera_from_group: camera group %d not found", groupNumber);
        channel->cameraGroup = -1;
        return QV_OK;
    }
    // keepMosaics is true, so leaving a group this way does not touch the mosaics, unlike deleting
    // the whole group.
    set_channel_group(config, channelId, -1, true);
    if (!remove_member(group, channelId)) {
        QV_ERROR_AT("qv_config_delete_camera_from_group: channel %d not found in camera group %d", channelId,
                    groupNumber);
        return QV_OK;
    }
    mark_group(group);
    if (group->channelCount > 0) return QV_OK;
    // The list is already empty here, so deleting the group finds no members left to unlink. The
    // group pointer must not be used after this call, which may free it.
    QV_Status result = qv_config_delete_group(config, groupNumber);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Returns -1 both for a channel in no group and for an unknown channel.
int qv_config_get_camera_group(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? channel->cameraGroup : -1;
}

// Returns -1 for an unknown group, which sets it apart from a group with no cameras, where the
// result is 0.
int qv_config_get_group_num_cameras(const _qv_config *config, int groupNumber) {
    const QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_get_group_num_cameras", "unknown ID", "unknown ID");
    return group != nullptr ? group->channelCount : -1;
}

QV_Status qv_config_get_group_cameras(const _qv_config *config, int groupNumber, int *ids, int capacity) {
    const QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_get_group_cameras", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    // All or nothing: a short array gets no ids at all. The number of ids is not returned, so
    // callers get it from qv_config_get_group_num_cameras. A null array is accepted for a group
    // with no members.
    if (capacity < group->channelCount || (ids == nullptr && group->channelCount > 0)) {
        QV_ERROR_AT("qv_config_get_group_cameras: not enough output space");
        return QV_BAD_PARAMETER;
    }
    if (group->channelCount > 0) memcpy(ids, group->channelIds, sizeof(int) * static_cast<size_t>(group->channelCount));
    return QV_OK;
}

int qv_config_get_group_camera_at(const _qv_config *config, int groupNumber, int index) {
    const QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_get_group_camera_at", "unknown ID", "unknown ID");
    if (group == nullptr) return -1;
    if (index < 0 || index >= group->channelCount) {
        QV_ERROR_AT("qv_config_get_group_camera_at: invalid index");
        return -1;
    }
    // The value is handed out as stored, including a placeholder below 1 that
    // qv_config_set_group_cameras let through.
    return group->channelIds[index];
}

QV_Status qv_config_get_group_ids(_qv_config *config, int *numbers, int capacity) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_group_ids: NULL pConfig");
        return QV_BAD_PARAMETER;
    }
    // A null array is given capacity 0 whatever the caller passed, so the callback's size check
    // stops it before it could write through the pointer.
    GroupIds ids{numbers, numbers != nullptr ? capacity : 0, 0};
    qv_config_camera_group_iterate(config, camera_group_write_cb, &ids);
    return QV_OK;
}

// ---- mosaic channels ----

QV_Status qv_config_add_mosaic_channel(_qv_config *config, int channel1, int channel2, int status, const char *serial,
                                       int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_mosaic_channel: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    // The new id is one above the highest so far. It is used up even when the add fails, so ids
    // can have gaps but a later call does not get the same one.
    config->highestMosaicId++;
    QV_Status result =
        real_add_mosaic_channel(config, config->highestMosaicId, channel1, channel2, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Adds a mosaic under a given id. The mosaic is created first, then linked into its channels, and
// entered into the table last; each failure undoes the steps before it, so that no channel keeps a
// link to a mosaic that was not added.
QV_Status real_add_mosaic_channel(_qv_config *config, int mosaicId, int channel1, int channel2, int status,
                                  const char *serial, int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("real_add_mosaic_channel: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (mosaicId < 1) {
        QV_ERROR_AT("real_add_mosaic_channel: invalid mosaicId %d", mosaicId);
        return QV_BAD_PARAMETER;
    }
    if (qv_config_lookup_mosaic_channel(config, mosaicId) != nullptr) {
        QV_ERROR_AT("real_add_mosaic_channel: mosaicId %d already exists", mosaicId);
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *first = qv_config_lookup_channel(config, channel1);
    QV_ConfigChannel *second = qv_config_lookup_channel(config, channel2);
    // An add from the GUI (no serial) needs both channels; a document may name missing ones.
    if (serial == nullptr && (first == nullptr || second == nullptr)) {
        // Both ids are looked up again so that each missing channel gets its own message, not only
        // the first one.
        for (int id : {channel1, channel2})
            if (qv_config_lookup_channel(config, id) == nullptr)
                QV_ERROR_AT("qv_config_add_mosaic_channel: channel %d not found for pair %d,%d", id, channel1,
                            channel2);
        return QV_BAD_PARAMETER;
    }
    QV_ConfigMosaicChannel *mosaic = nullptr;
    QV_Status result = qv_config_new_mosaic_channel(&mosaic, mosaicId, channel1, channel2, status, serial, restart);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Channels that do not exist are skipped. The mosaic still records both numbers.
    if (first != nullptr) result = qv_config_channel_add_mosaic(first, mosaicId);
    if (result == QV_OK && second != nullptr) {
        result = qv_config_channel_add_mosaic(second, mosaicId);
        // The second channel may refuse the link, for instance because its list is full. The first
        // one has already accepted it and must drop it again before the mosaic is freed.
        if (result != QV_OK && first != nullptr) qv_config_channel_delete_mosaic(first, mosaicId);
    }
    if (result != QV_OK) {
        qv_config_free_mosaic_channel(mosaic, config);
        QV_STACK_TRACE();
        return result;
    }
    // Matters when the id comes from the caller: with a highest id of 3, adding mosaic 9 makes
    // qv_config_add_mosaic_channel continue with 10 instead of running into 9 later.
    if (mosaicId > config->highestMosaicId) config->highestMosaicId = mosaicId;
    result = qv_hash_table_add(config->mosaicTable, qv_config_key(mosaicId), mosaic);
    if (result != QV_OK) {
        if (first != nullptr) qv_config_channel_delete_mosaic(first, mosaicId);
        if (second != nullptr) qv_config_channel_delete_mosaic(second, mosaicId);
        qv_config_free_mosaic_channel(mosaic, config);
        QV_STACK_TRACE();
    }
    return result;
}

QV_Status qv_config_delete_mosaic_channel(_qv_config *config, int mosaicId) {
    QV_ConfigMosaicChannel *mosaic = qv_config_entity_for<QV_ConfigMosaicChannel>(
        config, mosaicId, "qv_config_delete_mosaic_channel", "pConfig == NULL", "mosaicId does not exist");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    // Unlinking comes before retiring because the channel numbers are read from the mosaic, which
    // may be freed by then. If a link cannot be removed, the mosaic is not retired and the error
    // is returned.
    QV_Status result = unlink_from(config, mosaic->channel1, mosaicId);
    if (result == QV_OK) result = unlink_from(config, mosaic->channel2, mosaicId);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Asked while the mosaic is certain to exist. After a successful retire, this flag alone tells
    // whether the pointer may still be used.
    const bool tombstone = qv_config_entity_keeps_tombstone(config, mosaic);
    result = qv_config_entity_retire(config, mosaic);
    if (result != QV_OK) {
        // Still in the table: it stays linked into its channels, and the failure is reported.
        for (int id : {mosaic->channel1, mosaic->channel2})
            if (QV_ConfigChannel *channel = qv_config_lookup_channel(config, id))
                qv_config_channel_add_mosaic(channel, mosaicId);
        QV_STACK_TRACE();
        return result;
    }
    // A tombstone keeps no points.
    if (tombstone) {
        qv_free(mosaic->firstPoints);
        qv_free(mosaic->secondPoints);
        mosaic->firstPoints = mosaic->secondPoints = nullptr;
        mosaic->numPoints = 0;
    }
    return QV_OK;
}

// Appends a mosaic id to a channel's list. Only the channel's side is handled; the caller makes
// sure that the mosaic exists and is not linked twice, since neither is checked here.
QV_Status qv_config_channel_add_mosaic(QV_ConfigChannel *channel, int mosaicId) {
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_channel_add_mosaic: pChann == NULL");
        return QV_BAD_PARAMETER;
    }
    if (channel->mosaicIds == nullptr) {
        // Allocated at full size on first use, so that later links never move or grow the list.
        channel->mosaicIds = static_cast<int *>(qv_calloc(sizeof(int) * QV_CONFIG_MAX_CHANNEL_MOSAICS));
        if (channel->mosaicIds == nullptr) return QV_OUT_OF_MEMORY;
        channel->mosaicCount = 0;
    }
    // The list has a fixed size. The refusal makes real_add_mosaic_channel take back the whole
    // mosaic.
    if (channel->mosaicCount >= QV_CONFIG_MAX_CHANNEL_MOSAICS) {
        QV_LOG_AT(QV_LOG_WARNING, "Too many mosaics are linked to channel %d", channel->id);
        return QV_BAD_PARAMETER;
    }
    channel->mosaicIds[channel->mosaicCount++] = mosaicId;
    return QV_OK;
}

// Removes the first entry with this id and closes the gap, keeping the order of the others. An id
// that is not in the list is an error, as is a channel without a list.
QV_Status qv_config_channel_delete_mosaic(QV_ConfigChannel *channel, int mosaicId) {
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_channel_delete_mosaic: pChann == NULL");
        return QV_BAD_PARAMETER;
    }
    for (int i = 0; channel->mosaicIds != nullptr && i < channel->mosaicCount; ++i) {
        if (channel->mosaicIds[i] != mosaicId) continue;
        memmove(&channel->mosaicIds[i], &channel->mosaicIds[i + 1],
                sizeof(int) * static_cast<size_t>(channel->mosaicCount - i - 1));
        channel->mosaicIds[--channel->mosaicCount] = 0;
        return QV_OK;
    }
    QV_ERROR_AT("qv_config_channel_delete_mosaic: mosaic %d not found", mosaicId);
    return QV_BAD_PARAMETER;
}

// Finds a mosaic by its ordered pair: a mosaic of 1, 2 is not found when asking for 2, 1. The
// quick way goes through the links of channel1; -1 means no match.
int qv_config_find_mosaic_channel_id(const _qv_config *config, int channel1, int channel2, QV_Bool searchAllFlag) {
    if (config == nullptr) return -1;
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channel1);
    for (int i = 0; channel != nullptr && channel->mosaicIds != nullptr && i < channel->mosaicCount; ++i) {
        const QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, channel->mosaicIds[i]);
        if (mosaic != nullptr && mosaic->channel1 == channel1 && mosaic->channel2 == channel2) return mosaic->id;
    }
    // The search over all mosaics also reaches one whose first channel is missing from the
    // configuration, which has no link list to start from.
    if (!searchAllFlag) return -1;
    int found = -1;
    qv_config_entity_each<QV_ConfigMosaicChannel>(config, [&](QV_ConfigMosaicChannel *mosaic) {
        if (mosaic->channel1 == channel1 && mosaic->channel2 == channel2) found = mosaic->id;
        return 0;
    });
    return found;
}

// Either output may be null when only one channel is of interest. For an unknown mosaic both are
// left untouched.
QV_Bool qv_config_find_mosaic_channel_pair(const _qv_config *config, int mosaicId, int *channel1, int *channel2) {
    const QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, mosaicId);
    if (mosaic == nullptr) return QV_FALSE;
    if (channel1 != nullptr) *channel1 = mosaic->channel1;
    if (channel2 != nullptr) *channel2 = mosaic->channel2;
    return QV_TRUE;
}

QV_Bool qv_config_mosaic_pair_exists(const _qv_config *config, int channel1, int channel2) {
    if (config == nullptr) return QV_FALSE;
    // Probes the ids one by one, gaps included, up to highestMosaicId. This depends on
    // real_add_mosaic_channel raising that number for each higher id. The order of the pair
    // matters here too.
    for (int id = QV_CONFIG_MOSAIC_ID_BASE; id <= config->highestMosaicId; ++id) {
        const QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, id);
        if (mosaic != nullptr && mosaic->channel1 == channel1 && mosaic->channel2 == channel2) return QV_TRUE;
    }
    return QV_FALSE;
}

// ---- calibration point pairs ----

int qv_config_get_num_calib_points(const _qv_config *config, int mosaicId) {
    const QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_get_num_calib_points");
    // An unknown mosaic gives 0, the same as one without points; only the logged error tells them
    // apart.
    return mosaic != nullptr ? mosaic->numPoints : 0;
}

QV_Status qv_config_add_calib_point(_qv_config *config, int mosaicId, const QV_FeaturePoint *p1,
                                    const QV_FeaturePoint *p2) {
    QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_add_calib_point");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    if (p1 == nullptr || p2 == nullptr) {
        QV_NULL_PARAMETER("qv_config_add_calib_point");
        return QV_BAD_PARAMETER;
    }
    // The pairs live in two parallel arrays: entry i of the first belongs to entry i of the
    // second. Both have numPoints entries in use, so the same sizes serve both reallocations.
    const size_t oldSize = sizeof(QV_FeaturePoint) * static_cast<size_t>(mosaic->numPoints);
    const size_t newSize = oldSize + sizeof(QV_FeaturePoint);
    auto *first = static_cast<QV_FeaturePoint *>(qv_realloc(mosaic->firstPoints, oldSize, newSize));
    if (first == nullptr) return QV_OUT_OF_MEMORY;
    // Stored at once, because the old pointer may be invalid after the reallocation even if the
    // second one fails.
    mosaic->firstPoints = first;
    auto *second = static_cast<QV_FeaturePoint *>(qv_realloc(mosaic->secondPoints, oldSize, newSize));
    // On this exit the first array has one spare place, but numPoints is unchanged, so the pairs
    // still match and the place is not read.
    if (second == nullptr) return QV_OUT_OF_MEMORY;
    mosaic->secondPoints = second;
    mosaic->firstPoints[mosaic->numPoints] = *p1;
    mosaic->secondPoints[mosaic->numPoints] = *p2;
    // Counted only after both halves are written, so a pair is never visible half filled.
    mosaic->numPoints++;
    mark_mosaic(mosaic);
    return QV_OK;
}

QV_Status qv_config_delete_all_calib_points(_qv_config *config, int mosaicId) {
    QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_delete_all_calib_points");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    // Both arrays go together with the count, since the other functions index both by numPoints.
    // The mosaic is marked even when it had no points.
    qv_free(mosaic->firstPoints);
    qv_free(mosaic->secondPoints);
    mosaic->firstPoints = mosaic->secondPoints = nullptr;
    mosaic->numPoints = 0;
    mark_mosaic(mosaic);
    return QV_OK;
}

QV_Status qv_config_delete_at_calib_point(_qv_config *config, int mosaicId, int index) {
    QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_delete_at_calib_point");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    if (!valid_pair_index(mosaic, index)) {
        QV_ERROR_AT("qv_config_delete_at_calib_point: invalid index");
        return QV_BAD_PARAMETER;
    }
    // The tail is what follows the deleted pair. With 5 pairs and index 1, 5 - 1 - 1 = 3 points
    // move down in each array; for the last pair it is zero.
    const size_t tail = sizeof(QV_FeaturePoint) * static_cast<size_t>(mosaic->numPoints - index - 1);
    memmove(&mosaic->firstPoints[index], &mosaic->firstPoints[index + 1], tail);
    memmove(&mosaic->secondPoints[index], &mosaic->secondPoints[index + 1], tail);
    // The arrays keep their allocated size and only the count shrinks. Pairs after the deleted one
    // have moved down, so an index held by a caller now means the next pair.
    mosaic->numPoints--;
    mark_mosaic(mosaic);
    return QV_OK;
}

QV_Status qv_config_get_at_calib_point(const _qv_config *config, int mosaicId, int index, QV_FeaturePoint *p1,
                                       QV_FeaturePoint *p2) {
    const QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_get_at_calib_point");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    if (!valid_pair_index(mosaic, index)) {
        QV_ERROR_AT("qv_config_get_at_calib_point: invalid index");
        return QV_BAD_PARAMETER;
    }
    // Either output may be null when only one half of the pair is wanted.
    if (p1 != nullptr) *p1 = mosaic->firstPoints[index];
    if (p2 != nullptr) *p2 = mosaic->secondPoints[index];
    return QV_OK;
}

QV_Status qv_config_set_at_calib_point(_qv_config *config, int mosaicId, int index, const QV_FeaturePoint *p1,
                                       const QV_FeaturePoint *p2) {
    QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_set_at_calib_point");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    if (p1 == nullptr || p2 == nullptr) {
        QV_NULL_PARAMETER("qv_config_set_at_calib_point");
        return QV_BAD_PARAMETER;
    }
    if (!valid_pair_index(mosaic, index)) {
        QV_ERROR_AT("qv_config_set_at_calib_point: invalid index");
        return QV_BAD_PARAMETER;
    }
    // Both halves are replaced together, after all checks have passed, so a failed call leaves the
    // old pair whole.
    mosaic->firstPoints[index] = *p1;
    mosaic->secondPoints[index] = *p2;
    mark_mosaic(mosaic);
    return QV_OK;
}

// Hands out the mosaic's own array, not a copy. Adding a point may move it and deleting all points
// frees it, so the pointer should not be kept across such calls. It is null when there are no
// points yet.
const QV_FeaturePoint *qv_config_get_first_point_list(const _qv_config *config, int mosaicId) {
    const QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_get_first_point_list");
    return mosaic != nullptr ? mosaic->firstPoints : nullptr;
}

const QV_FeaturePoint *qv_config_get_second_point_list(const _qv_config *config, int mosaicId) {
    const QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_get_first_point_list");
    return mosaic != nullptr ? mosaic->secondPoints : nullptr;
}

QV_Bool qv_config_validate_calib_points(const _qv_config *config, int mosaicId, int *reason) {
    // Cleared before the lookup, so a false result with reason 0 means the mosaic was not found,
    // while too few points sets the catalogue number.
    if (reason != nullptr) *reason = 0;
    const QV_ConfigMosaicChannel *mosaic = mosaic_for(config, mosaicId, "qv_config_validate_calib_points");
    if (mosaic == nullptr) return QV_FALSE;
    // Only the number of pairs is judged, not where the points lie. Exactly
    // QV_CONFIG_MIN_CALIB_POINTS pairs are enough.
    if (mosaic->numPoints >= QV_CONFIG_MIN_CALIB_POINTS) return QV_TRUE;
    if (reason != nullptr) *reason = kTooFewCalibPoints;
    return QV_FALSE;
}
