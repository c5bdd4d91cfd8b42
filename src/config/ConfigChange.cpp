// Change records from documents, change reading and marking, change texts, change
// queries and the writer walks.
#include "config/ConfigChange.h"

#include "config/ConfigEntities.h"
#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"

namespace {

// Gives the writer callbacks an empty text when a change record has no serial.
const char *serial_text(const QV_ConfigChangeInfo *info) {
    return qv_string_get_charptr_or_empty(&info->serial);
}

// A stream's channels count as changed if one was deleted or a listed one has a status of its own.
// Deletions are tested first because a deleted channel is kept in its own list, not found through
// the ids.
bool stream_channels_changed(const _qv_config *config, const VideoStreamItem *stream) {
    if (stream->deletedChannels != nullptr) return true;
    for (int id : stream->channelIds) {
        // Ids below 1 mark unused slots. They can lie between used ones, so the loop goes on
        // instead of stopping.
        if (id < 1) continue;
        const QV_ConfigChannel *channel = qv_config_lookup_channel(config, id);
        if (channel != nullptr && channel->changeInfo.status != QV_CONFIG_UNCHANGED) return true;
    }
    return false;
}

// Needs no record, unlike the channel test: the mappings hang directly off the stream, live ones
// in one list and deleted ones in another.
bool stream_devicemaps_changed(const VideoStreamItem *stream) {
    if (stream->deletedDeviceMaps != nullptr) return true;
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
        if (map->changeInfo.status != QV_CONFIG_UNCHANGED) return true;
    return false;
}

// Leaves the serial alone: clearing the flags says that nothing is pending, not that the entity
// lost its last serial.
void clear_info(QV_ConfigChangeInfo *info) {
    info->status = QV_CONFIG_UNCHANGED;
    info->restartNeeded = QV_CONFIG_RESTART_NONE;
}

// Marks every live entity of a kind unchanged.
template <typename T>
int clear_all(const _qv_config *config) {
    // The lambda returns 0 because any other value would end the walk and leave the remaining
    // entities flagged.
    return qv_config_entity_each<T>(config, [](T *entity) {
        clear_info(&entity->changeInfo);
        return 0;
    });
}

// Streams need their own version because device mappings have no table of their own and can be
// reached only through their stream. The general version would leave them flagged. It must stay
// above qv_config_clear_change_flags, since a specialisation has to be declared before its first
// use.
template <>
int clear_all<VideoStreamItem>(const _qv_config *config) {
    return qv_config_entity_each<VideoStreamItem>(config, [](VideoStreamItem *stream) {
        clear_info(&stream->changeInfo);
        for (QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
            clear_info(&map->changeInfo);
        return 0;
    });
}

// The writer walk of a kind, for a public function: null arguments refused with its message.
template <typename T>
int writer_walk(_qv_config *config, typename QvEntityKind<T>::Callback callback, void *context, const char *function) {
    if (config == nullptr || callback == nullptr) {
        QV_ERROR_AT("%s: NULL parameter", function);
        return QV_BAD_PARAMETER;
    }
    int result = qv_config_entity_walk_changed<T>(config, callback, context);
    // A callback that stops the walk on purpose with a non-zero value also leaves a stack trace in
    // the log, and its value is passed on to the caller.
    if (result != 0) QV_STACK_TRACE();
    return result;
}

}  // namespace

// A stream counts as changed through its own record, its channels or its device mappings. A stream
// with status unchanged that holds one added channel is therefore changed. The cheapest test comes
// first, and the channel lookups run only if it fails.
bool QvEntityKind<VideoStreamItem>::changed(const _qv_config *config, const VideoStreamItem *stream) {
    return stream->changeInfo.status != QV_CONFIG_UNCHANGED || stream_channels_changed(config, stream) ||
           stream_devicemaps_changed(stream);
}

// ---- change records from a document ----

QV_Status qv_config_set_channel_changeinfo(_qv_config *config, int channelId, int status, const char *serial,
                                           int restart) {
    // A null serial is refused before the lookup, so the channel keeps its old change record. The
    // stream, group, device, mapping and mosaic setters below follow the same order: arguments,
    // lookup, then changeinfo_set.
    if (config == nullptr || serial == nullptr) {
        QV_ERROR_AT("qv_config_set_channel_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_set_channel_changeinfo: unknown channel");
        return QV_BAD_PARAMETER;
    }
    // Status and restart are passed on as given, with no check here that they are known values.
    QV_Status result = changeinfo_set(&channel->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_videostream_changeinfo(_qv_config *config, int streamId, int status, const char *serial,
                                               int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_ERROR_AT("qv_config_set_videostream_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("videostreamID not found");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set(&stream->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_camera_group_changeinfo(_qv_config *config, int groupNumber, int status, const char *serial,
                                                int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_ERROR_AT("qv_config_set_camera_group_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, groupNumber);
    if (group == nullptr) {
        QV_ERROR_AT("qv_config_set_camera_group_changeinfo: unknown groupID");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set(&group->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_device_changeinfo(_qv_config *config, int deviceId, int status, const char *serial,
                                          int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_ERROR_AT("qv_config_set_device_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    if (device == nullptr) {
        QV_ERROR_AT("DeviceID not found");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set(&device->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_device_mapping_changeinfo(_qv_config *config, int streamId, int deviceId,
                                                  const char *mappingType, const char *deviceChannel, int status,
                                                  const char *serial, int restart) {
    if (config == nullptr || serial == nullptr || mappingType == nullptr || deviceChannel == nullptr) {
        QV_ERROR_AT("qv_config_set_device_mapping_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // A mapping has no id of its own. It is found by stream, device, mapping type and device
    // channel together, so one device can be mapped to a stream more than once as long as the type
    // or channel differs.
    QV_ConfigDeviceMapping *map = find_stream_device_mapping(config, streamId, deviceId, mappingType, deviceChannel);
    if (map == nullptr) {
        QV_ERROR_AT("Device Mapping not found");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set(&map->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_mosaic_channel_changeinfo(_qv_config *config, int mosaicId, int status, const char *serial,
                                                  int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_ERROR_AT("qv_config_set_mosaic_channel_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, mosaicId);
    if (mosaic == nullptr) {
        QV_ERROR_AT("mosaicId not found");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set(&mosaic->changeInfo, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_set_change_serial(_qv_config *config, const char *serial) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_set_change_serial: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    // Passes the changed status and no restart along with the serial, so this call does more than
    // store a text. The serial is not checked here, unlike in the entity setters above.
    QV_Status result = changeinfo_set(&config->changeInfo, QV_CONFIG_CHANGED, serial, QV_CONFIG_RESTART_NONE);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// The text belongs to the record, so the caller must not free it or keep it beyond the record's
// life.
const char *qv_config_get_change_serial(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_change_serial: pConfig is NULL");
        return nullptr;
    }
    return qv_string_get_charptr(&config->changeInfo.serial);
}

// ---- reading change records ----

namespace {

// The entity a change getter reads; an unknown id of a record logs the getter's text
// (a null record stays silent).
template <typename T>
const T *entity_read(const _qv_config *config, int id, const char *unknownMessage) {
    // The lookup comes before the null test, so an unknown id and a null record both end in a null
    // entity. The getters then need only one check to pick their fallback value.
    const T *entity = qv_config_entity_find<T>(config, id);
    if (entity == nullptr && config != nullptr) QV_ERROR_AT("%s", unknownMessage);
    return entity;
}

}  // namespace

// An unknown stream reads as unchanged, the same as a stream without changes. Callers who must
// know the difference should ask qv_config_videostream_exists first.
int qv_config_get_videostream_change_status(const _qv_config *config, int streamId) {
    const auto *stream = entity_read<VideoStreamItem>(
        config, streamId, "qv_config_get_videostream_change_status: videoStreamID doesn't exist");
    return stream != nullptr ? stream->changeInfo.status : QV_CONFIG_UNCHANGED;
}

// Null is returned for an unknown stream. Otherwise the pointer leads to the stream's own text and
// must not outlive it.
const char *qv_config_get_videostream_change_serial(const _qv_config *config, int streamId) {
    const auto *stream = entity_read<VideoStreamItem>(
        config, streamId, "qv_config_get_videostream_change_serial: videoStreamID doesn't exist");
    return stream != nullptr ? qv_string_get_charptr(&stream->changeInfo.serial) : nullptr;
}

// Hands over the serial alone, without a status or restart need, where
// qv_config_set_videostream_changeinfo passes all three.
QV_Status qv_config_set_videostream_change_serial(_qv_config *config, int streamId, const char *serial) {
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_get_videostream_change_serial: videoStreamID doesn't exist");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set_serial(&stream->changeInfo, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// An unknown stream reads as needing no restart, so the answer does not prove that the stream
// exists.
int qv_config_get_videostream_change_restartNeeded(const _qv_config *config, int streamId) {
    const auto *stream = entity_read<VideoStreamItem>(
        config, streamId, "qv_config_get_videostream_change_restartNeeded: videostream doesn't exist");
    return stream != nullptr ? stream->changeInfo.restartNeeded : QV_CONFIG_RESTART_NONE;
}

int qv_config_get_channel_change_status(const _qv_config *config, int channelId) {
    const auto *channel = entity_read<QV_ConfigChannel>(
        config, channelId, "qv_config_get_channel_change_status: channelID doesn't exist");
    return channel != nullptr ? channel->changeInfo.status : QV_CONFIG_UNCHANGED;
}

const char *qv_config_get_channel_change_serial(const _qv_config *config, int channelId) {
    const auto *channel = entity_read<QV_ConfigChannel>(
        config, channelId, "qv_config_get_channel_change_status: channelID doesn't exist");
    return channel != nullptr ? qv_string_get_charptr(&channel->changeInfo.serial) : nullptr;
}

int qv_config_get_channel_change_restartNeeded(const _qv_config *config, int channelId) {
    const auto *channel = entity_read<QV_ConfigChannel>(
        config, channelId, "qv_config_get_channel_change_restartNeeded: channelID doesn't exist");
    return channel != nullptr ? channel->changeInfo.restartNeeded : QV_CONFIG_RESTART_NONE;
}

int qv_config_get_mosaic_channel_change_status(const _qv_config *config, int mosaicId) {
    const auto *mosaic = entity_read<QV_ConfigMosaicChannel>(
        config, mosaicId, "qv_config_get_mosaic_channel_change_status: mosaicId doesn't exist");
    return mosaic != nullptr ? mosaic->changeInfo.status : QV_CONFIG_UNCHANGED;
}

const char *qv_config_get_mosaic_channel_change_serial(const _qv_config *config, int mosaicId) {
    const auto *mosaic = entity_read<QV_ConfigMosaicChannel>(
        config, mosaicId, "qv_config_get_mosaic_channel_change_serial: mosaicId doesn't exist");
    return mosaic != nullptr ? qv_string_get_charptr(&mosaic->changeInfo.serial) : nullptr;
}

// ---- explicit marks ----

QV_Status qv_config_set_chan_modified(_qv_config *config, int channelId, int kind) {
    // The helper logs the failure itself, with one text for a null record and one for an unknown
    // id, so a null channel needs only the return code here.
    QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_set_chan_modified", "unknown channel", "unknown channel");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // The kind goes through unchecked. It is the same argument that the global setters fill with a
    // restart kind.
    changeinfo_mark_modified(&channel->changeInfo, kind);
    return QV_OK;
}

QV_Status qv_config_set_videostream_modified(_qv_config *config, int streamId, int kind) {
    VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_set_videostream_modified", "pConfig is NULL", "VideoStreamItem not found");
    if (stream == nullptr) return QV_BAD_PARAMETER;
    changeinfo_mark_modified(&stream->changeInfo, kind);
    return QV_OK;
}

// ---- texts ----

int change_status_from_action(const char *text) {
    // A missing action means no change, so a document may leave it out.
    if (text == nullptr) return QV_CONFIG_UNCHANGED;
    // Upper and lower case are treated alike: "add", "Add" and "ADD" all give the added status.
    if (qv_ascii_casecmp(text, "ADD") == 0) return QV_CONFIG_ADDED;
    if (qv_ascii_casecmp(text, "CHANGE") == 0) return QV_CONFIG_CHANGED;
    if (qv_ascii_casecmp(text, "DELETE") == 0) return QV_CONFIG_DELETED;
    // Any other text ends here too, including "UNCHANGED" and misspelt actions, and the caller
    // gets no sign that the text was not recognised.
    return QV_CONFIG_UNCHANGED;
}

// The reverse of change_status_from_action, except that two status values share the text
// "UNCHANGED". Reading that text back gives QV_CONFIG_UNCHANGED for both.
const char *change_status_name(int status) {
    switch (status) {
        case QV_CONFIG_UNCHANGED:
        case QV_CONFIG_UNCHANGED_ALT:
            return "UNCHANGED";
        case QV_CONFIG_ADDED:
            return "ADD";
        case QV_CONFIG_CHANGED:
            return "CHANGE";
        case QV_CONFIG_DELETED:
            return "DELETE";
        default:
            // An unknown status has no text, so callers must test for null before they print or
            // compare the result.
            return nullptr;
    }
}

// Only reasons 2, 3 and 5 have a text. Any other value, such as 4, gives null, which the caller
// has to handle.
const char *conflict_reason_name(int reason) {
    switch (reason) {
        case 2:
            return "CHANGED";
        case 3:
            return "DELETED/NOT FOUND";
        case 5:
            return "DUPLICATE";
        default:
            return nullptr;
    }
}

// ---- queries ----

QV_Bool qv_config_is_changed(const _qv_config *config) {
    // A record that does not track changes only is never reported as changed, whatever its
    // entities say.
    if (config == nullptr || !config->changesOnly) return QV_FALSE;
    if (config->changeInfo.status != QV_CONFIG_UNCHANGED) return QV_TRUE;
    // A pending deletion is a local change too.
    if (config->deletedStreams != nullptr || config->deletedDevices != nullptr || config->deletedGroups != nullptr ||
        config->deletedMosaics != nullptr)
        return QV_TRUE;
    // Channels have no test of their own because the stream test looks at the channels each stream
    // lists. The tests stop at the first kind with a change.
    const bool changed = qv_config_entity_any_changed<VideoStreamItem>(config) ||
                         qv_config_entity_any_changed<QV_ConfigDevice>(config) ||
                         qv_config_entity_any_changed<QV_ConfigCameraGroup>(config) ||
                         qv_config_entity_any_changed<QV_ConfigMosaicChannel>(config);
    return changed ? QV_TRUE : QV_FALSE;
}

// Narrower than qv_config_is_changed: only the record's own status counts. After a single device
// is added, that function reports a change, while this one does not unless the record itself was
// marked.
QV_Bool changes_only_and_changed(const _qv_config *config) {
    return config != nullptr && config->changesOnly && config->changeInfo.status != QV_CONFIG_UNCHANGED;
}

QV_Bool videostream_channels_changed(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    // The record is read only after a stream has been found in it, so the order of the two tests
    // must stay.
    if (stream == nullptr || !config->changesOnly) return QV_FALSE;
    return stream_channels_changed(config, stream) ? QV_TRUE : QV_FALSE;
}

QV_Bool videostream_devicemaps_changed(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    // A record without changesOnly answers QV_FALSE even if the stream has changed mappings, as
    // with the channels above.
    if (stream == nullptr || !config->changesOnly) return QV_FALSE;
    return stream_devicemaps_changed(stream) ? QV_TRUE : QV_FALSE;
}

QV_Bool videostream_has_device_maps(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    // Only live mappings count. A stream whose mappings have all been deleted gives QV_FALSE, even
    // while the deleted ones still wait in their list.
    return stream != nullptr && stream->firstDeviceMap != nullptr;
}

// Clears the flags of the record and its live entities. The deletion lists are not emptied, so
// qv_config_is_changed goes on reporting a pending deletion afterwards.
QV_Status qv_config_clear_change_flags(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_clear_change_flags: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    clear_info(&config->changeInfo);
    // All steps share one signature so that they fit in one array. Device mappings are missing
    // from it because the stream step clears them, so a new kind of entity with its own table
    // needs a row here.
    int (*const steps[])(const _qv_config *) = {clear_all<QV_ConfigChannel>, clear_all<VideoStreamItem>,
                                                clear_all<QV_ConfigDevice>, clear_all<QV_ConfigCameraGroup>,
                                                clear_all<QV_ConfigMosaicChannel>};
    for (auto step : steps) {
        // A failing step ends the loop: the kinds before it are already cleared, and those after
        // it keep their flags.
        int result = step(config);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    return QV_OK;
}

// ---- writer walks ----

int qv_config_videostream_iterate_changed(_qv_config *config, QV_ConfigVideoStreamCallback callback, void *context) {
    return writer_walk<VideoStreamItem>(config, callback, context, "qv_config_videostream_iterate_changed");
}

// Reports deleted channels first and live ones after them. A non-zero value from the callback ends
// both loops and is returned.
int qv_config_videostream_iterate_changed_channels(_qv_config *config, VideoStreamItem *stream,
                                                   QV_ConfigStreamChannelCallback callback, void *context) {
    if (config == nullptr || stream == nullptr || callback == nullptr) {
        QV_ERROR_AT("qv_config_videostream_iterate_changed_channels: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // The status is a separate argument because a deleted channel is reported as deleted whatever
    // its own record says. Both loops share this call, so the callback gets its arguments in the
    // same form from each.
    auto visit = [&](const QV_ConfigChannel *channel, int status) {
        return callback(config, channel->id, status, serial_text(&channel->changeInfo),
                        channel->changeInfo.restartNeeded, context);
    };
    int result = 0;
    // The link to the next entry is read after the callback returns, so a callback must not free
    // the deleted channel it was called for.
    for (QV_ConfigChannel *channel = stream->deletedChannels; channel != nullptr && result == 0;
         channel = channel->nextDeleted)
        result = visit(channel, QV_CONFIG_DELETED);
    // A copy, so that a callback changing the list cannot make the walk skip or repeat.
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    for (int i = 0; i < QV_CONFIG_MAX_STREAM_CHANNELS; ++i) ids[i] = stream->channelIds[i];
    for (int i = 0; i < QV_CONFIG_MAX_STREAM_CHANNELS && result == 0; ++i) {
        // Each channel is looked up just before its visit, not when the ids are copied, so one
        // that an earlier callback deleted is skipped.
        const QV_ConfigChannel *channel = ids[i] < 1 ? nullptr : qv_config_lookup_channel(config, ids[i]);
        if (channel == nullptr) continue;
        // With changesOnly set and ids 4, 0 and 9, where 4 is unchanged and 9 was added, only 9 is
        // reported. Without changesOnly both 4 and 9 are, each with its own status.
        if (config->changesOnly && channel->changeInfo.status == QV_CONFIG_UNCHANGED) continue;
        result = visit(channel, channel->changeInfo.status);
    }
    if (result != 0) QV_STACK_TRACE();
    return result;
}

// Works like the channel walk, but passes the stream id with each mapping, because a mapping is
// identified only together with its stream.
int qv_config_videostream_iterate_changed_devicemaps(_qv_config *config, VideoStreamItem *stream,
                                                     QV_ConfigDeviceMapCallback callback, void *context) {
    if (config == nullptr || stream == nullptr || callback == nullptr) {
        QV_ERROR_AT("qv_config_videostream_iterate_changed_devicemaps: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // Type, channel and serial go out as empty text when unset, so that the callback can write
    // them without a null test.
    auto visit = [&](const QV_ConfigDeviceMapping *map, int status) {
        return callback(config, stream->id, map->deviceId, qv_string_get_charptr_or_empty(&map->mappingType),
                        qv_string_get_charptr_or_empty(&map->deviceChannel), status, serial_text(&map->changeInfo),
                        map->changeInfo.restartNeeded, context);
    };
    int result = 0;
    // Deleted mappings are chained through the same next field as live ones, so a mapping can be
    // in only one of the two lists at a time.
    for (const QV_ConfigDeviceMapping *map = stream->deletedDeviceMaps; map != nullptr && result == 0; map = map->next)
        result = visit(map, QV_CONFIG_DELETED);
    // Live mappings are passed on whatever their status, even with changesOnly set. A callback
    // that wants only the changed ones has to look at the status it is given.
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr && result == 0; map = map->next)
        result = visit(map, map->changeInfo.status);
    if (result != 0) QV_STACK_TRACE();
    return result;
}

// The null checks, the walk and the logging are in writer_walk. The name is passed as text so that
// a refused call is logged under the public function.
int qv_config_device_iterate_changed(_qv_config *config, QV_ConfigDeviceCallback callback, void *context) {
    return writer_walk<QV_ConfigDevice>(config, callback, context, "qv_config_device_iterate_changed");
}

int qv_config_camera_group_iterate_changed(_qv_config *config, QV_ConfigCameraGroupCallback callback, void *context) {
    return writer_walk<QV_ConfigCameraGroup>(config, callback, context, "qv_config_camera_group_iterate_changed");
}

int qv_config_mosaic_channel_iterate_changed(_qv_config *config, QV_ConfigMosaicChannelCallback callback,
                                             void *context) {
    return writer_walk<QV_ConfigMosaicChannel>(config, callback, context, "qv_config_mosaic_channel_iterate_changed");
}
