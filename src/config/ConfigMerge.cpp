// Change sets: validation against the current record, the conflicts document, the merge.
//
// The validation works on a copy of the current record made through the document writer
// and reader (every entity with its change serial), and applies the change set's
// deletions, changes and additions to that copy family by family, so that a later check
// sees the effect of the earlier ones.
#include "config/ConfigMerge.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "config/Config.h"
#include "config/ConfigFileXml.h"
#include "config/ConfigInternal.h"
#include "config/XmlTools.h"
#include "domain/EventDescriptor.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVtime.h"

namespace {

// Hands out a pointer into the change record's own string, or "" when it holds none, so the result
// can go straight into strcmp. It stays usable only while that string is neither replaced nor
// freed.
const char *serial_of(const QV_ConfigChangeInfo &info) {
    return qv_string_get_charptr_or_empty(&info.serial);
}

// The change serial of the record's entity; "" when it is gone.
template <typename E>
const char *serial_or_empty(const E *current) {
    // A null entity gives "" here, which lets the conflict calls below pass the lookup result
    // without testing it again after against() has reported it as gone.
    return current != nullptr ? serial_of(current->changeInfo) : "";
}

// Serials are compared as text for equality, byte for byte; no order between them is worked out.
// Two change records without a serial therefore count as the same.
bool same_serial(const QV_ConfigChangeInfo &a, const QV_ConfigChangeInfo &b) {
    return std::strcmp(serial_of(a), serial_of(b)) == 0;
}

// ---- the report ----

class Validation {
public:
    // Only borrows the copy, the report and the action list: there is no destructor, and
    // qv_config_validate_change_set releases the copy while the two lists go to its caller.
    Validation(_qv_config *copy, QV_ConfigConflictReport *report, QV_ConfigChannelActionList *actions,
               bool ignoreSerials)
        : copy_(copy), report_(report), actions_(actions), ignoreSerials_(ignoreSerials) {}

    // With ignoreSerials_ set no pair of serials differs, so against() can then return nothing but
    // 0 or QV_CONFLICT_DELETED. A vanished entity is reported even when serials are ignored.
    bool differs(const QV_ConfigChangeInfo &current, const QV_ConfigChangeInfo &proposed) const {
        return !ignoreSerials_ && !same_serial(current, proposed);
    }
    // What stands against changing or deleting the record's entity (current) as the change set
    // read it (proposed): it is gone, or it was changed since; 0 when nothing does.
    template <typename E>
    int against(const E *current, const E &proposed) const {
        // The null test has to come first, because differs() reads the change record of current.
        if (current == nullptr) return QV_CONFLICT_DELETED;
        return differs(current->changeInfo, proposed.changeInfo) ? QV_CONFLICT_CHANGED : 0;
    }
    // Appends one entry to the end of the report. Which of the numbers count depends on the
    // entity: a device or a group uses number, a camera pair uses channel1 and channel2, and a
    // device map uses streamId, number, type and deviceChannel. The order of the calls is kept,
    // and the conflicts document groups its stream entries by it.
    QV_Status conflict(int entity, int reason, const char *currentSerial, int streamId = 0, int channelId = 0,
                       int number = 0, int channel1 = 0, int channel2 = 0, const char *type = nullptr,
                       const char *deviceChannel = nullptr) {
        auto *entry = static_cast<QV_ConfigConflict *>(qv_calloc(sizeof(QV_ConfigConflict)));
        if (entry == nullptr) return QV_OUT_OF_MEMORY;
        *entry = QV_ConfigConflict{entity,       streamId,     channelId, number,       channel1, channel2,
                                   {0, nullptr}, {0, nullptr}, reason,    {0, nullptr}, nullptr};
        // A failed text copy does not return at once. The entry is still linked into the report
        // below, so qv_config_free_conflicts releases it together with the texts it already has,
        // and the caller sees the failure in the returned status.
        QV_Status status = qv_string_copy_char(&entry->serial, currentSerial != nullptr ? currentSerial : "");
        if (status == QV_OK && type != nullptr) status = qv_string_copy_char(&entry->mappingType, type);
        if (status == QV_OK && deviceChannel != nullptr)
            status = qv_string_copy_char(&entry->deviceChannel, deviceChannel);
        // An empty report has no last entry, so the first one also becomes the head; later entries
        // hang on the previous tail.
        if (report_->last != nullptr)
            report_->last->next = entry;
        else
            report_->first = entry;
        report_->last = entry;
        return status;
    }
    // Appends what would happen to a channel if the change set were merged. restart defaults to 1,
    // and the calls in this module leave it at that.
    QV_Status action(int channelId, int state, int restart = 1) {
        auto *entry = static_cast<QV_ConfigChannelAction *>(qv_calloc(sizeof(QV_ConfigChannelAction)));
        if (entry == nullptr) return QV_OUT_OF_MEMORY;
        *entry = QV_ConfigChannelAction{QV_CHANNEL_ACTION_CHANNEL, channelId, state, restart, nullptr};
        if (actions_->last != nullptr)
            actions_->last->next = entry;
        else
            actions_->first = entry;
        actions_->last = entry;
        return QV_OK;
    }
    _qv_config *copy() const { return copy_; }

private:
    _qv_config *copy_;
    QV_ConfigConflictReport *report_;
    QV_ConfigChannelActionList *actions_;
    bool ignoreSerials_;
};

// A copy of the record with every entity and its change serial.
QV_Status copy_record(_qv_config *source, _qv_config **out) {
    // The copy is made by writing source as a document and reading that into a fresh record, so it
    // shares no entity with source and the checks can delete and add in it freely. If this first
    // step fails there is nothing to release yet.
    QV_Status status = qv_config_init(out, source->archival, QV_FALSE);
    if (status != QV_OK) return status;
    const int version = source->targetVersion;
    // The document is written at the default version whatever version source is set to. The
    // setting is put back right after the write, before its status is looked at, so a failed write
    // leaves it restored too.
    source->targetVersion = QV_CONFIG_DEFAULT_VERSION;
    QV_String text{0, nullptr};
    status = qv_config_writeXml(source, &text, QV_FALSE, QV_FALSE);
    source->targetVersion = version;
    if (status == QV_OK)
        status = qv_config_readXml(qv_string_get_charptr_or_empty(&text), *out, nullptr, QV_FALSE, QV_FALSE);
    qv_string_finish(&text);
    // A copy that could not be filled is released here. qv_config_validate_change_set relies on
    // that: it returns on a failure of this function without finishing the copy itself.
    if (status != QV_OK) qv_config_finish(out);
    return status;
}

// Collects the entities of a table first and lets the caller loop over the list afterwards. The
// table walk holds the table's lock, so the loop bodies, which look up, add and delete entities
// and may return early, run outside it. Only the table is walked, not the tombstone list: a
// deletion in a change set is found here only if the entity is still in its table with status
// QV_CONFIG_DELETED. The pointers stay owned by the record.
template <typename T>
std::vector<T *> entities(const _qv_config *config) {
    std::vector<T *> list;
    qv_config_entity_each<T>(config, [&](T *entity) {
        list.push_back(entity);
        // Zero keeps the walk going; another value would stop it with a partial list.
        return 0;
    });
    return list;
}

// Resolves the stream's channel slots to channels, in slot order. Slots holding 0 or less are
// passed over, and so are ids for which the record has no channel, so the result has no null
// entries.
std::vector<const QV_ConfigChannel *> stream_channels(const _qv_config *config, const VideoStreamItem *stream) {
    std::vector<const QV_ConfigChannel *> list;
    for (int id : stream->channelIds)
        if (const QV_ConfigChannel *channel = id > 0 ? qv_config_lookup_channel(config, id) : nullptr)
            list.push_back(channel);
    return list;
}

int pair_id(const _qv_config *config, const QV_ConfigMosaicChannel *pair) {
    // A record numbers its camera pairs itself when one is added, so the same pair can be 2 in the
    // change set and 5 in the current record. The two channels are what identifies it across
    // records, and the change set's own id must not be used to look it up in the other one.
    return qv_config_find_mosaic_channel_id(config, pair->channel1, pair->channel2, QV_TRUE);
}

// Evaluates the call once and leaves the enclosing function with its status when that is not
// QV_OK, so it fits only in functions returning QV_Status. The do/while form makes it a single
// statement, which is what allows it between an unbraced if and its else.
#define QV_MERGE_STEP(call)                  \
    do {                                     \
        const QV_Status stepStatus = (call); \
        if (stepStatus != QV_OK) {           \
            QV_STACK_TRACE();                \
            return stepStatus;               \
        }                                    \
    } while (0)

// ---- validation by family ----

QV_Status validate_deletions(Validation &v, _qv_config *changes) {
    // Checks the deletions and carries out the accepted ones in the copy; a refused one leaves its
    // entity there. Camera pairs come first because removing a group takes its members out of it,
    // and a channel that leaves its group loses its pairs. With groups first, a pair deleted in
    // the same change set would be reported as QV_CONFLICT_DELETED.
    _qv_config *copy = v.copy();
    for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
        if (pair->changeInfo.status != QV_CONFIG_DELETED) continue;
        const int id = pair_id(copy, pair);
        // A pair that is not found keeps current null, which against() turns into
        // QV_CONFLICT_DELETED: somebody else has already removed it.
        const QV_ConfigMosaicChannel *current = id > 0 ? qv_config_lookup_mosaic_channel(copy, id) : nullptr;
        if (const int reason = v.against(current, *pair))
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_CAMERA_PAIR, reason, serial_or_empty(current), 0, 0, 0,
                                     pair->channel1, pair->channel2));
        else
            qv_config_delete_mosaic_channel(copy, id);
    }
    for (QV_ConfigDevice *device : entities<QV_ConfigDevice>(changes)) {
        if (device->changeInfo.status != QV_CONFIG_DELETED) continue;
        const QV_ConfigDevice *current = qv_config_lookup_device(copy, device->id);
        if (const int reason = v.against(current, *device))
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_DEVICE, reason, serial_or_empty(current), 0, 0, device->id));
        else
            qv_config_delete_device(copy, device->id);
    }
    for (QV_ConfigCameraGroup *group : entities<QV_ConfigCameraGroup>(changes)) {
        // Besides keeping later checks from finding this group, deleting it in the copy frees its
        // name. If group 2 "Lobby" is deleted and group 5 "Lobby" added in one change set,
        // validate_additions then finds no clash.
        if (group->changeInfo.status != QV_CONFIG_DELETED) continue;
        const QV_ConfigCameraGroup *current = qv_config_lookup_camera_group(copy, group->number);
        if (const int reason = v.against(current, *group))
            QV_MERGE_STEP(
                v.conflict(QV_CHANGE_ENTITY_CAMERA_GROUP, reason, serial_or_empty(current), 0, 0, group->number));
        else
            qv_config_delete_group(copy, group->number);
    }
    for (VideoStreamItem *stream : entities<VideoStreamItem>(changes)) {
        if (stream->changeInfo.status != QV_CONFIG_DELETED) continue;
        const VideoStreamItem *current = qv_config_lookup_videostream(copy, stream->id);
        if (const int reason = v.against(current, *stream)) {
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_STREAM_SOURCE, reason, serial_or_empty(current), stream->id));
        } else {
            // The channels are read from the copy's stream, not the change set's, so channels the
            // sender did not list get their action too. This has to happen before the delete
            // below, after which current must not be used.
            for (const QV_ConfigChannel *channel : stream_channels(copy, current))
                QV_MERGE_STEP(v.action(channel->id, QV_CHANNEL_STATE_DELETED));
            qv_config_delete_videostream(copy, stream->id);
        }
    }
    return QV_OK;
}

QV_Status validate_stream_parts(Validation &v, _qv_config *changes, const VideoStreamItem *stream) {
    // Checks the device maps and channels of one stream. It is called for streams that are new,
    // changed or unchanged, because maps and channels carry a status and a serial of their own and
    // can change while the stream's own record does not.
    _qv_config *copy = v.copy();
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next) {
        const int status = map->changeInfo.status;
        const char *type = qv_string_get_charptr_or_empty(&map->mappingType);
        const char *channel = qv_string_get_charptr_or_empty(&map->deviceChannel);
        // A map has no id; stream, device, mapping type and device channel together are its key.
        // The stream is looked up first, so if the copy no longer has it current is null, and a
        // changed or deleted map is reported as QV_CONFLICT_DELETED.
        const QV_ConfigDeviceMapping *current =
            qv_config_lookup_videostream(copy, stream->id) != nullptr
                ? find_stream_device_mapping(copy, stream->id, map->deviceId, type, channel)
                : nullptr;
        // This test and the reason below exclude each other, since reason is 0 for an added map,
        // so a map yields at most one conflict. Maps are compared with the copy but not applied to
        // it.
        if (status == QV_CONFIG_ADDED && current != nullptr)
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_DEVICE_MAP, QV_CONFLICT_DUPLICATE, serial_of(current->changeInfo),
                                     stream->id, 0, map->deviceId, 0, 0, type, channel));
        const int reason = status == QV_CONFIG_CHANGED || status == QV_CONFIG_DELETED ? v.against(current, *map) : 0;
        if (reason != 0)
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_DEVICE_MAP, reason, serial_or_empty(current), stream->id, 0,
                                     map->deviceId, 0, 0, type, channel));
    }
    for (const QV_ConfigChannel *channel : stream_channels(changes, stream)) {
        const int status = channel->changeInfo.status;
        // A channel can have been renumbered in the change set. If channel 3 became 7, previous is
        // 3 and lookup is 3, so the serial is compared with the record's channel 3. An added
        // channel, or one without an earlier id, is looked up under its present id.
        const int previous = qv_config_get_original_channelID(changes, channel->id);
        const int lookup = status == QV_CONFIG_CHANGED && previous > 0 ? previous : channel->id;
        const QV_ConfigChannel *current = qv_config_lookup_channel(copy, lookup);
        // An added channel goes into the copy only if its id is free and the copy has the stream.
        // For a new stream validate_additions has put the stream there just before. Once added, a
        // second use of the id later in the same validation is found as a duplicate.
        if (status == QV_CONFIG_ADDED) {
            if (qv_config_lookup_channel(copy, channel->id) != nullptr)
                QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_CHANNEL, QV_CONFLICT_DUPLICATE,
                                         serial_of(qv_config_lookup_channel(copy, channel->id)->changeInfo), stream->id,
                                         channel->id));
            else if (qv_config_lookup_videostream(copy, stream->id) != nullptr)
                qv_config_add_channel(copy, stream->id, channel->id, QV_CONFIG_ADDED, serial_of(channel->changeInfo),
                                      1);
        } else if (status == QV_CONFIG_CHANGED || status == QV_CONFIG_DELETED) {
            // The conflict names the channel by its id in the change set, so a renumbered 3 is
            // reported as 7. Without a conflict the copy is renumbered as well, and the checks
            // that follow see 7 taken and 3 free.
            if (const int reason = v.against(current, *channel))
                QV_MERGE_STEP(
                    v.conflict(QV_CHANGE_ENTITY_CHANNEL, reason, serial_or_empty(current), stream->id, channel->id));
            else if (status == QV_CONFIG_CHANGED && lookup != channel->id)
                qv_config_change_channelID(copy, lookup, channel->id);
        }
    }
    return QV_OK;
}

QV_Status validate_changes(Validation &v, _qv_config *changes) {
    // Compares the changed entities with the copy as the deletions left it. The new field values
    // are not written to the copy; the renumbering and adding of channels inside
    // validate_stream_parts are the changes made to it here.
    _qv_config *copy = v.copy();
    for (QV_ConfigDevice *device : entities<QV_ConfigDevice>(changes)) {
        if (device->changeInfo.status != QV_CONFIG_CHANGED) continue;
        const QV_ConfigDevice *current = qv_config_lookup_device(copy, device->id);
        if (const int reason = v.against(current, *device))
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_DEVICE, reason, serial_or_empty(current), 0, 0, device->id));
    }
    for (VideoStreamItem *stream : entities<VideoStreamItem>(changes)) {
        const int status = stream->changeInfo.status;
        // Deleted streams were handled before and added ones come later. Unchanged streams go on,
        // because a channel or a map of theirs may have changed.
        if (status == QV_CONFIG_DELETED || status == QV_CONFIG_ADDED) continue;
        const VideoStreamItem *current = qv_config_lookup_videostream(copy, stream->id);
        const int reason = status == QV_CONFIG_CHANGED ? v.against(current, *stream) : 0;
        if (reason != 0)
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_STREAM_SOURCE, reason, serial_or_empty(current), stream->id));
        // The parts are checked even when the stream itself is in conflict, so that the report
        // names the stream's other conflicts in the same pass.
        QV_MERGE_STEP(validate_stream_parts(v, changes, stream));
    }
    for (QV_ConfigCameraGroup *group : entities<QV_ConfigCameraGroup>(changes)) {
        if (group->changeInfo.status != QV_CONFIG_CHANGED) continue;
        const QV_ConfigCameraGroup *current = qv_config_lookup_camera_group(copy, group->number);
        if (const int reason = v.against(current, *group))
            QV_MERGE_STEP(
                v.conflict(QV_CHANGE_ENTITY_CAMERA_GROUP, reason, serial_or_empty(current), 0, 0, group->number));
    }
    for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
        if (pair->changeInfo.status != QV_CONFIG_CHANGED) continue;
        // This comes after the streams, so pairs are looked up when the renumbering of channels
        // has already been done in the copy.
        const int id = pair_id(copy, pair);
        const QV_ConfigMosaicChannel *current = id > 0 ? qv_config_lookup_mosaic_channel(copy, id) : nullptr;
        if (const int reason = v.against(current, *pair))
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_CAMERA_PAIR, reason, serial_or_empty(current), 0, 0, 0,
                                     pair->channel1, pair->channel2));
    }
    return QV_OK;
}

QV_Status validate_additions(Validation &v, _qv_config *changes) {
    // Checks that the ids of new entities are free and adds those that are to the copy. Streams
    // come before camera pairs, so the channels a new pair joins are in the copy by the time the
    // pair is added.
    _qv_config *copy = v.copy();
    for (QV_ConfigDevice *device : entities<QV_ConfigDevice>(changes)) {
        if (device->changeInfo.status != QV_CONFIG_ADDED) continue;
        if (const QV_ConfigDevice *current = qv_config_lookup_device(copy, device->id))
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_DEVICE, QV_CONFLICT_DUPLICATE, serial_of(current->changeInfo), 0,
                                     0, device->id));
        else
            qv_config_add_device(copy, device->id, device->typeIndex, QV_CONFIG_ADDED, serial_of(device->changeInfo),
                                 1);
    }
    for (VideoStreamItem *stream : entities<VideoStreamItem>(changes)) {
        if (stream->changeInfo.status != QV_CONFIG_ADDED) continue;
        // A stream whose id is taken is reported once and then left: its maps and channels are not
        // compared with those of the other stream that has the id, which would add conflicts of no
        // use to the sender.
        if (const VideoStreamItem *current = qv_config_lookup_videostream(copy, stream->id)) {
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_STREAM_SOURCE, QV_CONFLICT_DUPLICATE,
                                     serial_of(current->changeInfo), stream->id));
            continue;
        }
        // The parts need the stream in the copy, so the lookup confirms it after the add. If it is
        // not there, a log line is written and the stream's parts are skipped, while the
        // validation goes on with the next stream.
        if (qv_config_add_videostream(copy, stream->inputType, stream->id, QV_CONFIG_ADDED,
                                      serial_of(stream->changeInfo), 1) != QV_OK ||
            qv_config_lookup_videostream(copy, stream->id) == nullptr) {
            qv_log(QV_LOG_ERROR, "validate_added_streams_cb: can't find just added videostream");
            continue;
        }
        QV_MERGE_STEP(validate_stream_parts(v, changes, stream));
    }
    for (QV_ConfigCameraGroup *group : entities<QV_ConfigCameraGroup>(changes)) {
        if (group->changeInfo.status != QV_CONFIG_ADDED) continue;
        const char *name = qv_config_get_group_name(changes, group->number);
        const QV_ConfigCameraGroup *current = qv_config_lookup_camera_group(copy, group->number);
        bool nameTaken = false;
        // A new group must have a free number and a free name. Names are compared ignoring ASCII
        // letter case, and an empty name clashes with nothing, so several unnamed groups can be
        // added.
        if (current == nullptr && name != nullptr && name[0] != '\0')
            for (QV_ConfigCameraGroup *other : entities<QV_ConfigCameraGroup>(copy))
                if (qv_ascii_casecmp(qv_config_get_group_name(copy, other->number), name) == 0) nameTaken = true;
        // A taken number is reported with the serial of the group that has it, a taken name with
        // an empty serial. Accepted groups are added with their name, so the change set is also
        // checked against itself: after new group 5 "Lobby" is in the copy, new group 6 "LOBBY" is
        // a duplicate.
        if (current != nullptr || nameTaken)
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_CAMERA_GROUP, QV_CONFLICT_DUPLICATE,
                                     current != nullptr ? serial_of(current->changeInfo) : "", 0, 0, group->number));
        else if (qv_config_add_group(copy, group->number, QV_CONFIG_ADDED, serial_of(group->changeInfo), 1) == QV_OK &&
                 name != nullptr)
            qv_config_set_group_name(copy, group->number, name);
    }
    for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
        if (pair->changeInfo.status != QV_CONFIG_ADDED) continue;
        // Pairs accepted earlier in this loop are already in the copy, so the same two channels
        // listed twice as new are found as a duplicate the second time.
        const int id = pair_id(copy, pair);
        if (id > 0) {
            QV_MERGE_STEP(v.conflict(QV_CHANGE_ENTITY_CAMERA_PAIR, QV_CONFLICT_DUPLICATE,
                                     serial_of(qv_config_lookup_mosaic_channel(copy, id)->changeInfo), 0, 0, 0,
                                     pair->channel1, pair->channel2));
        } else if (qv_config_add_mosaic_channel(copy, pair->channel1, pair->channel2, QV_CONFIG_ADDED,
                                                serial_of(pair->changeInfo), 1) != QV_OK ||
                   pair_id(copy, pair) < 0) {
            qv_log(QV_LOG_ERROR, "validate_added_mosaic_channel_cb: can't find just added channel pair");
        }
    }
    return QV_OK;
}

bool selected(const _qv_config *config, int channelId) {
    // Scans the slots of the selection. An empty slot holds 0, so asking for 0 would match it; the
    // callers test id > 0 first for that reason.
    for (int id : config->selectedInputs)
        if (id == channelId) return true;
    return false;
}

// ---- merge copies ----

// A new change serial: the current UTC time.
std::string fresh_serial() {
    // Starts out empty, so the returned string is well formed even if the formatter writes
    // nothing.
    char text[QV_CONFIG_SERIAL_BUFFER_SIZE] = "";
    qv_time_format_iso8601(nullptr, nullptr, text, sizeof text);
    return text;
}

// Gives a merged entity a new change serial, so that senders that have not seen the merge conflict.
QV_Status renew_serial(QV_ConfigChangeInfo *info) {
    // Takes null so that the copy functions can pass on a lookup that found nothing: a missing
    // entity then ends as QV_NOT_FOUND instead of a read through null.
    if (info == nullptr) return QV_NOT_FOUND;
    return changeinfo_set_serial(info, fresh_serial().c_str());
}

QV_Status copy_stream(_qv_config *to, int id, _qv_config *from, int fromId) {
    // Copies the stream's own settings through the public getters and setters; maps and channels
    // are left to merge_stream_parts. s carries the first failure: every later step tests it, so
    // nothing more is written after one has failed. A text the source does not have is stored as
    // "", which clears an older value in the target.
    QV_Status s = qv_config_set_videostream_name(
        to, id,
        qv_config_get_videostream_name(from, fromId) != nullptr ? qv_config_get_videostream_name(from, fromId) : "");
    struct Text {
        const char *(*get)(const _qv_config *, int);
        QV_Status (*set)(_qv_config *, int, const char *);
    };
    // The getter and the setter of a field stand side by side and are run by the loop below. A new
    // text field of a stream needs a row here, or a merge silently leaves it at its old value; the
    // same holds for the number table that follows.
    const Text texts[] = {{qv_config_get_video_filename, qv_config_set_video_filename},
                          {qv_config_get_jpeg_basedir, qv_config_set_jpeg_basedir},
                          {qv_config_get_network_ipaddr, qv_config_set_network_ipaddr},
                          {qv_config_get_network_username, qv_config_set_network_username},
                          {qv_config_get_network_password, qv_config_set_network_password}};
    for (const Text &t : texts)
        if (s == QV_OK) s = t.set(to, id, t.get(from, fromId) != nullptr ? t.get(from, fromId) : "");
    struct Number {
        int (*get)(const _qv_config *, int);
        QV_Status (*set)(_qv_config *, int, int);
    };
    const Number values[] = {
        {qv_config_get_videotype, qv_config_set_videotype},
        {qv_config_get_video_format, qv_config_set_video_format},
        {qv_config_get_video_scale, qv_config_set_video_scale},
        {qv_config_get_video_board_index, qv_config_set_video_board_index},
        {qv_config_get_video_input_number, qv_config_set_video_input_number},
        {qv_config_get_jpeg_startframe, qv_config_set_jpeg_startframe},
        {qv_config_get_jpeg_endframe, qv_config_set_jpeg_endframe},
        {qv_config_get_video_color_channels, qv_config_set_video_color_channels},
        {qv_config_get_video_deviceId, qv_config_set_video_deviceId},
        {qv_config_get_video_device_input_number, qv_config_set_video_device_input_number},
        {qv_config_get_video_device_display_flag, qv_config_set_video_device_display_flag},
        {qv_config_get_network_port, qv_config_set_network_port},
        {qv_config_get_network_camid, qv_config_set_network_camid},
        {qv_config_get_network_scale, qv_config_set_network_scale},
    };
    for (const Number &n : values)
        if (s == QV_OK) s = n.set(to, id, n.get(from, fromId));
    // Unlike the other numbers this one is copied only when it is not 0. A change set that gives
    // no network video type therefore leaves the target's as it is.
    const int videoType = qv_config_get_network_videotype(from, fromId);
    if (s == QV_OK && videoType != 0) s = qv_config_set_network_videotype(to, id, videoType);
    if (s == QV_OK) s = qv_config_set_videostream_change_serial(to, id, nullptr);
    return s;
}

QV_Status copy_channel(_qv_config *to, int id, _qv_config *from, int fromId) {
    // Brings a channel in line with the change set's: plain values are overwritten, while zones,
    // scene objects and events are replaced as whole lists. As in copy_stream, s holds the first
    // failure and the remaining steps are passed over once it is set.
    QV_Status s = qv_config_set_camera_name(to, id, qv_config_get_camera_name(from, fromId));
    struct Number {
        int (*get)(const _qv_config *, int);
        QV_Status (*set)(_qv_config *, int, int);
    };
    const Number values[] = {
        {qv_config_get_scenetype, qv_config_set_scenetype},
        {qv_config_get_jpeg_quality, qv_config_set_jpeg_quality},
        {qv_config_get_image_stream_from_evproc, qv_config_set_image_stream_from_evproc},
        {qv_config_get_jpeg_in_proc_layer, qv_config_set_jpeg_in_proc_layer},
        {qv_config_get_jpeg_all_needed_sizes_on_slave, qv_config_set_jpeg_all_needed_sizes_on_slave},
        {qv_config_get_channel_product, qv_config_set_channel_product},
    };
    for (const Number &n : values)
        if (s == QV_OK) s = n.set(to, id, n.get(from, fromId));
    // The old zones have to go first, because the loop appends. Two zones in the target and three
    // in the source would otherwise end as five. Scene objects are treated the same way below.
    if (s == QV_OK) s = qv_config_delete_all_zones(to, id);
    for (int i = 0; s == QV_OK && i < qv_config_get_num_zones(from, fromId); ++i)
        s = qv_config_add_zone(to, id, qv_config_get_at_zone(from, fromId, i));
    if (s == QV_OK) s = qv_config_delete_all_scene_objects(to, id);
    for (int i = 0; s == QV_OK && i < qv_config_get_num_scene_objects(from, fromId); ++i)
        s = qv_config_add_scene_object(to, id, qv_config_get_at_scene_object(from, fromId, i));
    // A negative count is stored as 0 and also keeps the loop below from running. The number of
    // events is set before the descriptors, since these are written by index into the places it
    // provides.
    const int events = qv_config_get_num_events(from, fromId);
    if (s == QV_OK) s = qv_config_set_num_events(to, id, events > 0 ? events : 0);
    for (int i = 0; s == QV_OK && i < events; ++i)
        qv_config_set_at_event_descriptor(to, id, i, qv_config_get_at_event_descriptor(from, fromId, i));
    const std::string serial = fresh_serial();
    // The change status and the restart flag are read from the target and written back unchanged,
    // so only the serial becomes new.
    if (s == QV_OK)
        s = qv_config_set_channel_changeinfo(to, id, qv_config_get_channel_change_status(to, id), serial.c_str(),
                                             qv_config_get_channel_change_restartNeeded(to, id));
    return s;
}

QV_Status copy_device(_qv_config *to, int id, _qv_config *from) {
    // Here one id serves both records: a device keeps its id when it is merged, and a new one has
    // been added under the change set's id before this runs. The first failing setter stops the
    // rest, and missing texts are stored as "".
    struct Text {
        const char *(*get)(const _qv_config *, int);
        QV_Status (*set)(_qv_config *, int, const char *);
    };
    const Text texts[] = {{qv_config_get_device_type, qv_config_set_device_type},
                          {qv_config_get_device_name, qv_config_set_device_name},
                          {qv_config_get_device_description, qv_config_set_device_description},
                          {qv_config_get_device_uuid, qv_config_set_device_uuid},
                          {qv_config_get_device_config, qv_config_set_device_config},
                          {qv_config_get_device_host_address, qv_config_set_device_host_address},
                          {qv_config_get_device_host_username, qv_config_set_device_host_username},
                          {qv_config_get_device_host_password, qv_config_set_device_host_password}};
    QV_Status s = QV_OK;
    for (const Text &t : texts)
        if (s == QV_OK) s = t.set(to, id, t.get(from, id) != nullptr ? t.get(from, id) : "");
    if (s == QV_OK) s = qv_config_set_device_host_port(to, id, qv_config_get_device_host_port(from, id));
    if (s == QV_OK) s = qv_config_set_device_video_flipped(to, id, qv_config_get_device_video_flipped(from, id));
    const std::string serial = fresh_serial();
    // Sets a fixed status of QV_CONFIG_CHANGED and a restart flag of 1, also for a device that was
    // just added, where copy_channel keeps what the target has. It comes after the field setters
    // and is skipped when one of them failed.
    if (s == QV_OK) s = qv_config_set_device_changeinfo(to, id, QV_CONFIG_CHANGED, serial.c_str(), 1);
    return s;
}

QV_Status copy_group(_qv_config *to, int number, _qv_config *from) {
    // Replaces the name and the whole member list. The list is handed over in one call rather than
    // emptied and refilled, because members that stay keep their camera pairs that way, while
    // those taken out and put back would lose them.
    QV_Status s = qv_config_set_group_name(to, number, qv_config_get_group_name(from, number));
    const int count = qv_config_get_group_num_cameras(from, number);
    // A count of 0 or less gives an empty vector. The members are then not fetched, but the
    // target's list is still rewritten with a count of 0, so a group emptied in the change set is
    // emptied in the record.
    std::vector<int> ids(count > 0 ? static_cast<size_t>(count) : 0);
    if (s == QV_OK && count > 0) s = qv_config_get_group_cameras(from, number, ids.data(), count);
    if (s == QV_OK) s = qv_config_set_group_cameras(to, number, ids.data(), static_cast<int>(ids.size()));
    QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(to, number);
    if (s == QV_OK) s = renew_serial(group != nullptr ? &group->changeInfo : nullptr);
    return s;
}

QV_Status copy_points(_qv_config *to, int id, _qv_config *from, int fromId) {
    // Replaces the calibration points of a pair, keeping their order. id belongs to the record
    // written and fromId to the change set; the two can differ for the same pair. The old points
    // are removed first because the loop appends.
    QV_Status s = qv_config_delete_all_calib_points(to, id);
    for (int i = 0; s == QV_OK && i < qv_config_get_num_calib_points(from, fromId); ++i) {
        QV_FeaturePoint p1{};
        QV_FeaturePoint p2{};
        s = qv_config_get_at_calib_point(from, fromId, i, &p1, &p2);
        if (s == QV_OK) s = qv_config_add_calib_point(to, id, &p1, &p2);
    }
    QV_ConfigMosaicChannel *pair = qv_config_lookup_mosaic_channel(to, id);
    // Comes after all points are in, so a pair whose points could not be copied completely keeps
    // its old serial. A pair that cannot be looked up ends as QV_NOT_FOUND through renew_serial.
    if (s == QV_OK) s = renew_serial(pair != nullptr ? &pair->changeInfo : nullptr);
    return s;
}

QV_Status merge_stream_parts(_qv_config *current, _qv_config *changes, const VideoStreamItem *stream, bool added) {
    // Applies the maps and channels of one stream to the current record, which must already have
    // the stream. The texts used as the map's key are borrowed from the change set and stay
    // untouched while the current record is written.
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next) {
        const char *type = qv_string_get_charptr_or_empty(&map->mappingType);
        const char *channel = qv_string_get_charptr_or_empty(&map->deviceChannel);
        const char *text = qv_string_get_charptr_or_empty(&map->deviceConfig);
        // For a new stream every map counts as added, whatever status it carries in the change
        // set, because the stream was just created in the current record and has no maps yet.
        // Channels are treated alike below.
        const int status = added ? QV_CONFIG_ADDED : map->changeInfo.status;
        if (status == QV_CONFIG_DELETED) {
            QV_MERGE_STEP(qv_config_delete_device_mapping(current, stream->id, map->deviceId, type, channel));
        } else if (status == QV_CONFIG_ADDED) {
            QV_MERGE_STEP(qv_config_add_device_mapping(current, stream->id, map->deviceId, type, channel,
                                                       QV_CONFIG_ADDED, nullptr, 1));
            QV_ConfigDeviceMapping *merged =
                find_stream_device_mapping(current, stream->id, map->deviceId, type, channel);
            // The new map is fetched again since the add reports just a status. This test is also
            // what lets the address of its change record be taken further down.
            if (merged == nullptr) {
                qv_log(QV_LOG_ERROR, "merge_added_streams_cb: can't find just added device mapping");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(qv_config_set_device_mapping_config(current, stream->id, map->deviceId, type, channel, text));
            QV_MERGE_STEP(renew_serial(&merged->changeInfo));
        } else if (status == QV_CONFIG_CHANGED) {
            // The configuration text is all that is written for a changed map. Its other values
            // form the key by which it is found, so changing one of those amounts to deleting one
            // map and adding another.
            QV_ConfigDeviceMapping *merged =
                find_stream_device_mapping(current, stream->id, map->deviceId, type, channel);
            if (merged == nullptr) {
                qv_log(QV_LOG_ERROR, "merge_changed_streams_cb: can't find device mapping");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(qv_config_set_device_mapping_config(current, stream->id, map->deviceId, type, channel, text));
            QV_MERGE_STEP(renew_serial(&merged->changeInfo));
        }
    }
    for (const QV_ConfigChannel *channel : stream_channels(changes, stream)) {
        const int status = added ? QV_CONFIG_ADDED : channel->changeInfo.status;
        if (status == QV_CONFIG_DELETED) {
            // A channel that the record no longer has is passed over here, whereas a changed
            // channel that is missing ends the merge below.
            if (qv_config_channel_exists(current, channel->id))
                QV_MERGE_STEP(qv_config_delete_channel(current, channel->id));
        } else if (status == QV_CONFIG_ADDED) {
            QV_MERGE_STEP(qv_config_add_channel(current, stream->id, channel->id, QV_CONFIG_ADDED, nullptr, 1));
            if (!qv_config_channel_exists(current, channel->id)) {
                qv_log(QV_LOG_ERROR, "merge_added_streams_cb: can't find just added channel");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(copy_channel(current, channel->id, changes, channel->id));
        } else if (status == QV_CONFIG_CHANGED) {
            // A renumbered channel is moved to its new id before its settings are copied. With
            // previous 3 and id 7, channel 3 becomes 7 and then receives the values. If 3 is not
            // there the step is skipped, and the test that follows accepts the channel if 7
            // already exists.
            const int previous = qv_config_get_original_channelID(changes, channel->id);
            if (previous > 0 && previous != channel->id && qv_config_channel_exists(current, previous))
                QV_MERGE_STEP(qv_config_change_channelID(current, previous, channel->id));
            if (!qv_config_channel_exists(current, channel->id)) {
                qv_log(QV_LOG_ERROR, "merge_changed_streams_cb: can't find channel");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(copy_channel(current, channel->id, changes, channel->id));
        }
    }
    return QV_OK;
}

int count_selected(const _qv_config *config) {
    // Counts the slots that hold a channel; each comparison adds 0 or 1.
    // qv_config_merge_change_set takes this count before and after its work to see whether the
    // selection shrank.
    int count = 0;
    for (int id : config->selectedInputs) count += id > 0;
    return count;
}

}  // namespace

QV_Status qv_config_validate_change_set(_qv_config *current, _qv_config *changeSet,
                                        QV_ConfigChannelActionList **actions, QV_ConfigConflictReport **report,
                                        int *conflict, QV_Bool ignoreSerials) {
    // The returned status tells whether the check could be carried out, and *conflict whether it
    // found anything; conflicts alone still give QV_OK. All five pointers are required. Nothing of
    // the change set is applied to current, as the checks work on a copy of it.
    if (current == nullptr || changeSet == nullptr || actions == nullptr || report == nullptr || conflict == nullptr) {
        QV_ERROR_AT("qv_config_validate_change_set: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    *conflict = 0;
    *actions = static_cast<QV_ConfigChannelActionList *>(qv_calloc(sizeof(QV_ConfigChannelActionList)));
    *report = static_cast<QV_ConfigConflictReport *>(qv_calloc(sizeof(QV_ConfigConflictReport)));
    // Either allocation may have failed. Both free functions accept null, so the two calls cover
    // all cases, and the outputs are reset so that the caller holds no freed pointer.
    if (*actions == nullptr || *report == nullptr) {
        qv_config_free_channel_actions(*actions);
        qv_config_free_conflicts(*report);
        *actions = nullptr;
        *report = nullptr;
        return QV_OUT_OF_MEMORY;
    }
    // The report keeps the record's own serial, which qv_config_write_conflictsXml puts into the
    // settings conflict. From here on the two lists belong to the caller even when an error is
    // returned, and are to be freed with the matching functions.
    QV_Status status = qv_string_copy(&(*report)->serial, &current->changeInfo.serial);
    _qv_config *copy = nullptr;
    if (status == QV_OK) status = copy_record(current, &copy);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    Validation v(copy, *report, *actions, ignoreSerials != QV_FALSE);
    if (changeSet->changeInfo.status == QV_CONFIG_CHANGED) {
        // The settings have one serial for all of them, so they are accepted or refused as a
        // whole. When they are refused, no action for a selected or unselected channel is
        // recorded.
        if (!ignoreSerials && !same_serial(current->changeInfo, changeSet->changeInfo)) {
            (*report)->settingsReason = QV_CONFLICT_CHANGED;
        } else {
            (*actions)->settingsKind = QV_CHANNEL_ACTION_SETTINGS;
            (*actions)->settingsRestart = changeSet->changeInfo.restartNeeded;
            // The two loops record the difference between the selections. With {1, 2} in the
            // record and {2, 3} in the change set, channel 1 is reported as unselected and channel
            // 3 as selected, while 2 appears in neither. Empty slots are ignored.
            for (int id : current->selectedInputs)
                if (id > 0 && !selected(changeSet, id) && status == QV_OK)
                    status = v.action(id, QV_CHANNEL_STATE_UNSELECTED);
            for (int id : changeSet->selectedInputs)
                if (id > 0 && !selected(current, id) && status == QV_OK)
                    status = v.action(id, QV_CHANNEL_STATE_SELECTED);
        }
    }
    // The order matters because the families share the copy: a deletion gives up ids and names
    // that an addition may then take, and a channel renumbered by a change is known under its new
    // id when additions are checked. A failure skips the remaining families.
    if (status == QV_OK) status = validate_deletions(v, changeSet);
    if (status == QV_OK) status = validate_changes(v, changeSet);
    if (status == QV_OK) status = validate_additions(v, changeSet);
    // Released whatever the status is. The report and the action list have texts and numbers of
    // their own, so they outlive it.
    qv_config_finish(&copy);
    if ((*report)->settingsReason != 0 || (*report)->first != nullptr) *conflict = 1;
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

void qv_config_free_conflicts(QV_ConfigConflictReport *report) {
    // Accepts null, which the failed allocation in qv_config_validate_change_set makes use of.
    if (report == nullptr) return;
    for (QV_ConfigConflict *entry = report->first; entry != nullptr;) {
        // The successor is read before the entry is freed, since the link lies inside it. The
        // three texts are owned by the entry and go first.
        QV_ConfigConflict *next = entry->next;
        qv_string_finish(&entry->mappingType);
        qv_string_finish(&entry->deviceChannel);
        qv_string_finish(&entry->serial);
        qv_free(entry);
        entry = next;
    }
    qv_string_finish(&report->serial);
    qv_free(report);
}

void qv_config_free_channel_actions(QV_ConfigChannelActionList *actions) {
    if (actions == nullptr) return;
    for (QV_ConfigChannelAction *entry = actions->first; entry != nullptr;) {
        // The link is saved before its entry is freed. The entries hold numbers only, so there are
        // no texts to release as in the conflict report.
        QV_ConfigChannelAction *next = entry->next;
        qv_free(entry);
        entry = next;
    }
    qv_free(actions);
}

QV_Status qv_config_write_conflictsXml(QV_String *out, const QV_ConfigConflictReport *report) {
    // Turns the report into a document, entry by entry in list order. Two kinds of failure are
    // told apart: QV_EXTERNAL_ERROR from building the tree stops the loop and leaves out
    // unwritten, while an unknown entity is skipped and the rest is still written.
    if (out == nullptr || report == nullptr) {
        QV_ERROR_AT("qv_config_write_conflictsXml: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    _xmlNode *root = nullptr;
    _xmlDoc *doc = qv_xml_new_doc("conflicts", &root);
    if (doc == nullptr || root == nullptr) {
        QV_ERROR_AT("Failed to create conflicts xmlDoc");
        qv_xml_free_doc(doc);
        return QV_EXTERNAL_ERROR;
    }
    QV_Status status = QV_OK;
    // Does not leave the function. It sets the status that ends the loop and suppresses the
    // output, so every path after the tree is created still reaches the call that frees it.
    auto fail = [&](const char *what) {
        QV_ERROR_AT("Failed to create %s", what);
        status = QV_EXTERNAL_ERROR;
    };
    auto reason_and_serial = [&](_xmlNode *element, int reason, const char *serial) {
        const char *text = conflict_reason_name(reason);
        // The callers create the element and its identifying attributes first; the serial and the
        // reason then follow as child elements, in this order. A reason without a name is written
        // as an empty text.
        if (xmlNewChildChar(element, nullptr, "ChangeSerial", serial) == nullptr ||
            xmlNewChildChar(element, nullptr, "reason", text != nullptr ? text : "") == nullptr)
            fail("conflict ChangeSerial or reason element");
    };
    if (report->settingsReason != 0) {
        _xmlNode *settings = qv_xml_new_child(root, nullptr, "ServerSettings");
        if (settings == nullptr)
            fail("ServerSettings element");
        else
            reason_and_serial(settings, report->settingsReason, qv_string_get_charptr_or_empty(&report->serial));
    }
    // Remembers the VideoStream element last opened, so that entries of one stream share it. A
    // source conflict and a channel conflict of stream 4 in a row give one element with two
    // children. Entries for streams 4, 5 and 4 give three elements, as only the last one is
    // remembered.
    _xmlNode *stream = nullptr;
    int streamId = -1;
    for (const QV_ConfigConflict *entry = report->first; entry != nullptr && status != QV_EXTERNAL_ERROR;
         entry = entry->next) {
        const char *serial = qv_string_get_charptr_or_empty(&entry->serial);
        _xmlNode *element = nullptr;
        switch (entry->entity) {
            case QV_CHANGE_ENTITY_STREAM_SOURCE:
            case QV_CHANGE_ENTITY_CHANNEL:
            case QV_CHANGE_ENTITY_DEVICE_MAP:
                if (stream == nullptr || entry->streamId != streamId) {
                    stream = qv_xml_new_child(root, nullptr, "VideoStream");
                    if (stream == nullptr || xmlNewAttrInt(stream, "id", entry->streamId) == nullptr) {
                        fail("VideoStream element");
                        // Inside the switch this continues the for loop, whose condition then ends
                        // it because fail() has set QV_EXTERNAL_ERROR.
                        continue;
                    }
                    streamId = entry->streamId;
                }
                if (entry->entity == QV_CHANGE_ENTITY_STREAM_SOURCE) {
                    element = qv_xml_new_child(stream, nullptr, "Source");
                } else if (entry->entity == QV_CHANGE_ENTITY_CHANNEL) {
                    element = qv_xml_new_child(stream, nullptr, "Channel");
                    // Setting element to null is how the branches report a failed attribute to the
                    // common test after the switch. The node itself is not lost: it already hangs
                    // in the tree and is freed with the document.
                    if (element != nullptr && xmlNewAttrInt(element, "id", entry->channelId) == nullptr)
                        element = nullptr;
                } else {
                    element = qv_xml_new_child(stream, nullptr, "deviceMap");
                    if (element != nullptr &&
                        (xmlNewAttrInt(element, "deviceId", entry->number) == nullptr ||
                         xmlNewAttrChar(element, "type", qv_string_get_charptr_or_empty(&entry->mappingType)) ==
                             nullptr ||
                         xmlNewAttrChar(element, "Channel", qv_string_get_charptr_or_empty(&entry->deviceChannel)) ==
                             nullptr))
                        element = nullptr;
                }
                break;
            case QV_CHANGE_ENTITY_DEVICE:
                element = qv_xml_new_child(root, nullptr, "device");
                if (element != nullptr && xmlNewAttrInt(element, "deviceId", entry->number) == nullptr)
                    element = nullptr;
                break;
            case QV_CHANGE_ENTITY_CAMERA_PAIR:
                element = qv_xml_new_child(root, nullptr, "MultiView");
                if (element != nullptr && (xmlNewAttrInt(element, "id1", entry->channel1) == nullptr ||
                                           xmlNewAttrInt(element, "id2", entry->channel2) == nullptr))
                    element = nullptr;
                break;
            case QV_CHANGE_ENTITY_CAMERA_GROUP:
                element = qv_xml_new_child(root, nullptr, "cameraGroup");
                // The group number is written as a child element, where the other entities carry
                // their ids as attributes. Readers of the document depend on that difference.
                if (element != nullptr && xmlNewChildInt(element, nullptr, "number", entry->number) == nullptr)
                    element = nullptr;
                break;
            default:
                qv_log(QV_LOG_ERROR, "Unrecognized conflict entity %d in qv_config_write_conflictsXml", entry->entity);
                // Leaves the loop running, as only QV_EXTERNAL_ERROR stops it. The remaining
                // entries are written and the caller gets this status along with the document.
                status = QV_SYSTEM_ERROR;
                continue;
        }
        if (element == nullptr) {
            fail("conflict element");
            continue;
        }
        reason_and_serial(element, entry->reason, serial);
    }
    // A tree that could not be completed is not written out. The result of the dump replaces the
    // status only when it failed, so that an earlier QV_SYSTEM_ERROR is not hidden by a successful
    // dump.
    if (status != QV_EXTERNAL_ERROR) {
        const QV_Status dumped = qv_xml_dump_doc(out, doc);
        if (dumped != QV_OK) status = dumped;
    }
    qv_xml_free_doc(doc);
    return status;
}

namespace {

// An added or changed device or camera group of the change set: an added one is made first (add);
// either must then be in the record (found) and takes the change set's settings (copy). The texts
// are logged when it is not there.
template <typename Add, typename Found, typename Copy>
QV_Status merge_added_or_changed(int status, Add add, Found found, Copy copy, const char *addedMissing,
                                 const char *changedMissing) {
    // Deleted and unchanged entities pass through with QV_OK, so the callers can hand over all
    // entities of a family without sorting them first.
    if (status != QV_CONFIG_ADDED && status != QV_CONFIG_CHANGED) return QV_OK;
    if (status == QV_CONFIG_ADDED) QV_MERGE_STEP(add());
    // The test covers both cases: a new entity whose add reported success but which cannot be
    // looked up, and a changed one the record does not have. copy() may therefore count on the
    // entity being there.
    if (!found()) {
        qv_log(QV_LOG_ERROR, "%s", status == QV_CONFIG_ADDED ? addedMissing : changedMissing);
        return QV_SYSTEM_ERROR;
    }
    QV_MERGE_STEP(copy());
    return QV_OK;
}

}  // namespace

// Writes the change set into current. Serials are not compared here; that is the work of
// qv_config_validate_change_set. The first failing step ends the merge, and what earlier steps
// have already done stays in current.
QV_Status qv_config_merge_change_set(_qv_config *current, _qv_config *changes) {
    if (current == nullptr || changes == nullptr) {
        QV_ERROR_AT("qv_config_merge_change_set: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    try {
        // Taken before the deletions, because a deleted stream or channel can also drop out of the
        // selection. It is compared again at the end when the change set has no settings of its
        // own.
        const int selectedBefore = count_selected(current);
        // Deletions.
        for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
            // Pairs are deleted before groups. Deleting a group removes the pairs of its members,
            // and a pair also listed as deleted would then not be found and would end the merge
            // with QV_SYSTEM_ERROR.
            if (pair->changeInfo.status != QV_CONFIG_DELETED) continue;
            const int id = pair_id(current, pair);
            if (id < 0) {
                qv_log(QV_LOG_ERROR, "merge_delete_mosaic_channel_cb: channel pair not found");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(qv_config_delete_mosaic_channel(current, id));
        }
        for (QV_ConfigCameraGroup *group : entities<QV_ConfigCameraGroup>(changes))
            if (group->changeInfo.status == QV_CONFIG_DELETED)
                QV_MERGE_STEP(qv_config_delete_group(current, group->number));
        for (QV_ConfigDevice *device : entities<QV_ConfigDevice>(changes))
            if (device->changeInfo.status == QV_CONFIG_DELETED)
                QV_MERGE_STEP(qv_config_delete_device(current, device->id));
        for (VideoStreamItem *stream : entities<VideoStreamItem>(changes))
            if (stream->changeInfo.status == QV_CONFIG_DELETED)
                QV_MERGE_STEP(qv_config_delete_videostream(current, stream->id));
        // Devices added and changed.
        for (QV_ConfigDevice *device : entities<QV_ConfigDevice>(changes)) {
            const QV_Status merged = merge_added_or_changed(
                device->changeInfo.status,
                [&] {
                    // Added without a serial; copy_device gives the device a new one after its
                    // fields are filled in.
                    return qv_config_add_device(current, device->id, device->typeIndex, QV_CONFIG_ADDED, nullptr, 1);
                },
                [&] { return qv_config_lookup_device(current, device->id) != nullptr; },
                [&] { return copy_device(current, device->id, changes); },
                "merge_added_devices_cb: can't find just added device", "merge_changed_devices_cb: can't find device");
            if (merged != QV_OK) return merged;
        }
        // Streams changed, with their channels and device maps.
        for (VideoStreamItem *stream : entities<VideoStreamItem>(changes)) {
            const int status = stream->changeInfo.status;
            if (status == QV_CONFIG_DELETED || status == QV_CONFIG_ADDED) continue;
            // Required for an unchanged stream as well, since its maps and channels may have to be
            // merged into it.
            if (qv_config_lookup_videostream(current, stream->id) == nullptr) {
                qv_log(QV_LOG_ERROR, "merge_changed_streams_cb: can't find videostream");
                return QV_SYSTEM_ERROR;
            }
            // An unchanged stream keeps its fields and its serial, so another sender's change to
            // the stream itself does not conflict merely because one of its channels was merged.
            if (status == QV_CONFIG_CHANGED) QV_MERGE_STEP(copy_stream(current, stream->id, changes, stream->id));
            QV_MERGE_STEP(merge_stream_parts(current, changes, stream, false));
        }
        // Camera pairs changed, camera groups added and changed.
        for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
            if (pair->changeInfo.status != QV_CONFIG_CHANGED) continue;
            // Changed pairs go before the groups. Rewriting a group's members can delete the pairs
            // of a channel that leaves, and a pair changed in the same set would then be missing
            // here.
            const int id = pair_id(current, pair);
            if (id < 0) {
                qv_log(QV_LOG_ERROR, "merge_changed_mosaic_channel_cb: can't find mosaic");
                return QV_SYSTEM_ERROR;
            }
            // The target is addressed by the id found through the channels, the source by the
            // pair's own id in the change set.
            QV_MERGE_STEP(copy_points(current, id, changes, pair->id));
        }
        for (QV_ConfigCameraGroup *group : entities<QV_ConfigCameraGroup>(changes)) {
            const QV_Status merged = merge_added_or_changed(
                group->changeInfo.status,
                [&] { return qv_config_add_group(current, group->number, QV_CONFIG_ADDED, nullptr, 1); },
                [&] { return qv_config_lookup_camera_group(current, group->number) != nullptr; },
                [&] { return copy_group(current, group->number, changes); },
                "merge_added_camera_groups_cb: can't find just added camera group",
                "merge_changed_camera_groups_cb: can't find camera group");
            if (merged != QV_OK) return merged;
        }
        // Streams added, then camera pairs added.
        for (VideoStreamItem *stream : entities<VideoStreamItem>(changes)) {
            if (stream->changeInfo.status != QV_CONFIG_ADDED) continue;
            // The stream is created empty, then gets its settings, then its maps and channels. The
            // last argument of merge_stream_parts makes all of these count as new.
            QV_MERGE_STEP(
                qv_config_add_videostream(current, stream->inputType, stream->id, QV_CONFIG_ADDED, nullptr, 1));
            if (qv_config_lookup_videostream(current, stream->id) == nullptr) {
                qv_log(QV_LOG_ERROR, "merge_added_streams_cb: can't find just added videostream");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(copy_stream(current, stream->id, changes, stream->id));
            QV_MERGE_STEP(merge_stream_parts(current, changes, stream, true));
        }
        for (QV_ConfigMosaicChannel *pair : entities<QV_ConfigMosaicChannel>(changes)) {
            if (pair->changeInfo.status != QV_CONFIG_ADDED) continue;
            // Added without a serial, which requires both channels to exist. That is why new pairs
            // wait until the new streams have brought in their channels.
            QV_MERGE_STEP(
                qv_config_add_mosaic_channel(current, pair->channel1, pair->channel2, QV_CONFIG_ADDED, nullptr, 1));
            // The add takes the next mosaic id and returns a status only, so the id has to be
            // found through the channels before the points can be copied.
            const int id = pair_id(current, pair);
            if (id < 0) {
                qv_log(QV_LOG_ERROR, "merge_added_mosaic_channel_cb: can't find just added mosaic");
                return QV_SYSTEM_ERROR;
            }
            QV_MERGE_STEP(copy_points(current, id, changes, pair->id));
        }
        // Settings.
        if (changes->changeInfo.status == QV_CONFIG_CHANGED) {
            // The old selection is cleared before the new one is filled in from slot 0. Otherwise
            // a shorter selection would leave old entries behind: {1, 2, 3} overwritten with {5}
            // would read {5, 2, 3}.
            for (int &id : current->selectedInputs) id = 0;
            current->selectionConfigured = QV_FALSE;
            QV_MERGE_STEP(qv_config_set_change_serial(current, nullptr));
            const char *label = qv_config_get_db_label(changes);
            QV_MERGE_STEP(qv_config_set_db_label(current, label != nullptr ? label : ""));
            current->archival = changes->archival;
            current->archiveStart = changes->archiveStart;
            QV_MERGE_STEP(qv_config_set_default_alarm_threshold(current, changes->defaultAlarmThreshold));
            QV_MERGE_STEP(qv_config_set_people_count_reset_time(current, changes->peopleCountResetHour,
                                                                changes->peopleCountResetMinute));
            QV_MERGE_STEP(
                qv_config_set_car_count_reset_time(current, changes->carCountResetHour, changes->carCountResetMinute));
            // Empty slots are closed up on the way: {5, 0, 7} in the change set becomes 5 in slot
            // 0 and 7 in slot 1. The streams were merged before, so newly added channels are
            // already in the record when they are selected.
            int slot = 0;
            for (int id : changes->selectedInputs)
                if (id > 0) qv_config_set_selected_input(current, slot++, id);
            QV_MERGE_STEP(qv_config_selected_configured(current));
        } else if (count_selected(current) != selectedBefore) {
            // The selection belongs to the settings, so when merging the entities changed how many
            // inputs are selected, the record's own serial is set even though the change set did
            // not touch the settings. Only the numbers of inputs are compared.
            QV_MERGE_STEP(qv_config_set_change_serial(current, nullptr));
        }
        // Comes last because the adds and copies above mark what they touch as added or changed.
        // An error return skips it, so those marks then remain.
        QV_MERGE_STEP(qv_config_clear_change_flags(current));
        return QV_OK;
    } catch (const std::bad_alloc &) {
        // The entity lists and the serial texts are standard containers and strings that throw
        // when memory runs out. The exception ends here as a status, like the failures of the
        // other steps.
        return QV_OUT_OF_MEMORY;
    }
}
