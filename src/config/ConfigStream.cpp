// Video streams, devices and device maps: adds and deletes with tombstones, field setters
// with their change marking, the per-stream walks and the import from another record.
#include "config/ConfigStream.h"

#include <cstring>

#include "config/Config.h"
#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigInternal.h"
#include "domain/ObjectClass.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVHashTable.h"

namespace {

// Scene type of the channel a new video source comes with (people and cars).
constexpr int kNewSourceSceneType = 3;

// ---- device maps ----

bool map_matches(const QV_ConfigDeviceMapping *map, int deviceId, const char *mappingType, const char *deviceChannel) {
    // A map is identified by device id, mapping type and device channel together. The text
    // comparison is case-sensitive, and a text not set in the map counts as empty. The two texts
    // passed in must not be null, which the callers check.
    return map->deviceId == deviceId && strcmp(qv_string_get_charptr_or_empty(&map->mappingType), mappingType) == 0 &&
           strcmp(qv_string_get_charptr_or_empty(&map->deviceChannel), deviceChannel) == 0;
}

// Takes the map out of the doubly linked list. A map without a neighbour on one side is the first
// or last, so the stream's own pointer is moved instead. Both links are cleared, because
// retire_map may reuse next for another list.
void unlink_map(VideoStreamItem *stream, QV_ConfigDeviceMapping *map) {
    if (map->prev != nullptr)
        map->prev->next = map->next;
    else
        stream->firstDeviceMap = map->next;
    if (map->next != nullptr)
        map->next->prev = map->prev;
    else
        stream->lastDeviceMap = map->prev;
    map->prev = nullptr;
    map->next = nullptr;
}

// Takes a map out of its stream: onto the deleted-map list when it keeps a tombstone, else freed.
void retire_map(_qv_config *config, VideoStreamItem *stream, QV_ConfigDeviceMapping *map) {
    // Unlinking has to come first: the deleted list is chained through the same next field, and a
    // freed map must not be reachable from the stream.
    unlink_map(stream, map);
    if (qv_config_entity_keeps_tombstone(config, map)) {
        // The deleted list is singly linked with the newest entry in front, so prev stays null
        // there.
        changeinfo_mark_deleted(&map->changeInfo);
        map->next = stream->deletedDeviceMaps;
        stream->deletedDeviceMaps = map;
    } else {
        qv_config_free_device_mapping(map, config);
    }
}

// ---- streams ----

void mark_stream(VideoStreamItem *stream) {
    // Marks a change that needs a restart. Setters whose change needs none, such as the name and
    // hwValid ones, call changeinfo_mark_changed instead.
    changeinfo_mark_modified(&stream->changeInfo, QV_CONFIG_RESTART_KIND_1);
}

// The stream a setter or getter works on; "<function>: <text>" or the bare text when function is null.
VideoStreamItem *stream_for(const _qv_config *config, int streamId, const char *function, const char *file, int line) {
    // The file and line are passed through so that the log entry points at the setter that was
    // called and not at this helper.
    return qv_config_entity_for<VideoStreamItem>(config, streamId, function, "pConfig is NULL",
                                                 "VideoStreamItem not found", file, line);
}

// Common path of the plain stream setters. The field is given as a member pointer, and the stream
// is marked only when the value really changes, so setting the same value again succeeds without
// asking for a restart. The default arguments take the file and line of the calling setter.
template <typename V>
QV_Status set_stream_value(_qv_config *config, int streamId, V VideoStreamItem::*field, V value, const char *function,
                           const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    VideoStreamItem *stream = stream_for(config, streamId, function, file, line);
    if (stream == nullptr) return QV_BAD_PARAMETER;
    if (qv_config_store(&(stream->*field), value)) mark_stream(stream);
    return QV_OK;
}

// Returns true, after logging, when the text is null; the caller then gives up with
// QV_BAD_PARAMETER.
bool refuse_null_text(const char *text, const char *function, const char *file, int line) {
    if (text != nullptr) return false;
    if (function != nullptr)
        qv_log_at(QV_LOG_ERROR, file, line, "%s: NULL parameter", function);
    else
        qv_log_at(QV_LOG_ERROR, file, line, "NULL parameter");
    return true;
}

// Text counterpart of set_stream_value. The stream is looked up before the text is checked, so
// with both wrong it is the missing stream that gets logged. The store reports through the changed
// flag whether the text differed, and a failed store leaves the stream unmarked.
QV_Status set_stream_text(_qv_config *config, int streamId, QV_String VideoStreamItem::*field, const char *text,
                          const char *function, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    VideoStreamItem *stream = stream_for(config, streamId, function, file, line);
    if (stream == nullptr || refuse_null_text(text, function, file, line)) return QV_BAD_PARAMETER;
    bool changed = false;
    QV_Status result = qv_config_store_text(&(stream->*field), text, &changed);
    if (result != QV_OK) {
        qv_log_stack_trace(file, line);
        return result;
    }
    if (changed) mark_stream(stream);
    return QV_OK;
}

// "<function>: pConfig is NULL", or the bare text when function is null.
void log_null_record(const char *function, const char *file, int line) {
    if (function != nullptr)
        qv_log_at(QV_LOG_ERROR, file, line, "%s: pConfig is NULL", function);
    else
        qv_log_at(QV_LOG_ERROR, file, line, "pConfig is NULL");
}

// A getter's field, or fallback for an unknown stream (silently) or a null record (logged).
template <typename V>
V get_stream_value(const _qv_config *config, int streamId, V VideoStreamItem::*field, V fallback, const char *function,
                   const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    // The null record is handled here and not by the lookup, so that it is logged under the
    // getter's name.
    if (config == nullptr) {
        log_null_record(function, file, line);
        return fallback;
    }
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    return stream != nullptr ? stream->*field : fallback;
}

// Returns null for a null record and for an unknown stream; just the first is logged here.
const char *get_stream_text(const _qv_config *config, int streamId, QV_String VideoStreamItem::*field,
                            const char *function, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (config == nullptr) {
        log_null_record(function, file, line);
        return nullptr;
    }
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    return stream != nullptr ? qv_string_get_charptr(&(stream->*field)) : nullptr;
}

// Input type of a network video type, 0 for a type that is not one.
int network_input_type(int videoType) {
    // Types 9, 10 and 12 share one input type while 46 has its own. The 0 in the default case is
    // what callers test to reject a type, so an added type must not map to 0.
    switch (videoType) {
        case 9:
        case 10:
        case 12:
            return QV_VIDEO_INPUT_NETWORK;
        case 46:
            return QV_VIDEO_INPUT_NETWORK_46;
        default:
            return 0;
    }
}

// Stores a network video type with its input type; 1 (nothing stored) for an invalid type.
QV_Status store_network_videotype(VideoStreamItem *stream, int videoType) {
    // An unchanged type succeeds before it is checked and leaves the input type as it is. A new
    // type is checked before anything is written, so both fields change together or neither does.
    if (stream->networkVideoType == videoType) return QV_OK;
    const int inputType = network_input_type(videoType);
    if (inputType == 0) return QV_BAD_PARAMETER;
    stream->networkVideoType = videoType;
    stream->inputType = inputType;
    mark_stream(stream);
    return QV_OK;
}

// Walks the stream table with a test callback that gets the stream and a pointer to value, and
// returns the key of the match, which is the stream id. If several streams match, the table's
// order decides, not the lowest id. The result is -1 for no match, a null record or a missing
// table.
int first_stream_where(const _qv_config *config, QV_HashFindKeyCallback test, int value) {
    if (config == nullptr || config->streamTable == nullptr) return -1;
    uint32_t key = 0;
    // A return of 0 means that nothing was found, and then the key is not used.
    if (qv_hash_table_find_key(config->streamTable, test, &value, &key) == 0) return -1;
    return static_cast<int>(key);
}

// ---- devices ----

void mark_device(QV_ConfigDevice *device) {
    // Like mark_stream, for a device: the change is recorded together with a restart request.
    changeinfo_mark_modified(&device->changeInfo, QV_CONFIG_RESTART_KIND_1);
}

// Marks every stream the device feeds (an added stream stays as it is).
void mark_device_streams(const _qv_config *config, int deviceId) {
    // Devices keep no list of their streams, so the whole stream table is walked. Returning 0 from
    // the callback keeps the walk going.
    qv_config_entity_each<VideoStreamItem>(config, [deviceId](VideoStreamItem *stream) {
        if (stream->deviceId == deviceId) mark_stream(stream);
        return 0;
    });
}

// No function name is passed, so device lookups log the bare text, with the caller's file and line
// to tell them apart.
QV_ConfigDevice *device_for(const _qv_config *config, int deviceId, const char *file, int line) {
    return qv_config_entity_for<QV_ConfigDevice>(config, deviceId, nullptr, "pConfig is NULL", "DeviceID not found",
                                                 file, line);
}

// Says whether a changed device field also marks the streams fed by that device. Marked is used
// for the host address, port, user name, password and the flipped flag; Untouched for the type
// name, name, description, UUID and configuration text.
enum class Streams { Untouched, Marked };

// Common path of the plain device setters. An unchanged value returns early, so neither the device
// nor its streams are marked and nothing is restarted needlessly.
template <typename V>
QV_Status set_device_value(_qv_config *config, int deviceId, V QV_ConfigDevice::*field, V value, Streams streams,
                           const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    QV_ConfigDevice *device = device_for(config, deviceId, file, line);
    if (device == nullptr) return QV_BAD_PARAMETER;
    if (!qv_config_store(&(device->*field), value)) return QV_OK;
    mark_device(device);
    if (streams == Streams::Marked) mark_device_streams(config, deviceId);
    return QV_OK;
}

// Text counterpart of set_device_value. A null text is logged with nullText when the caller gives
// one, otherwise with the function name; both end in QV_BAD_PARAMETER.
QV_Status set_device_text(_qv_config *config, int deviceId, QV_String QV_ConfigDevice::*field, const char *text,
                          Streams streams, const char *function, const char *nullText = nullptr,
                          const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    QV_ConfigDevice *device = device_for(config, deviceId, file, line);
    if (device == nullptr) return QV_BAD_PARAMETER;
    if (text == nullptr) {
        if (nullText != nullptr)
            qv_log_at(QV_LOG_ERROR, file, line, "%s", nullText);
        else
            refuse_null_text(text, function, file, line);
        // The result of refuse_null_text is not needed above, as the text is already known to be
        // null and the call is made for its log entry.
        return QV_BAD_PARAMETER;
    }
    bool changed = false;
    QV_Status result = qv_config_store_text(&(device->*field), text, &changed);
    if (result != QV_OK) {
        qv_log_stack_trace(file, line);
        return result;
    }
    if (!changed) return QV_OK;
    mark_device(device);
    if (streams == Streams::Marked) mark_device_streams(config, deviceId);
    return QV_OK;
}

// Common path of the device getters for plain values. A device that is not found gives the
// fallback, with no log entry written here, so a caller cannot tell a missing device from one that
// holds the fallback value.
template <typename V>
V get_device_value(const _qv_config *config, int deviceId, V QV_ConfigDevice::*field, V fallback) {
    const QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    return device != nullptr ? device->*field : fallback;
}

// Returns null when the device is not found, without logging it here.
const char *get_device_text(const _qv_config *config, int deviceId, QV_String QV_ConfigDevice::*field) {
    const QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    return device != nullptr ? qv_string_get_charptr(&(device->*field)) : nullptr;
}

}  // namespace

// ---- streams ----

QV_Status qv_config_add_videostream(_qv_config *config, int inputType, int streamId, int status, const char *serial,
                                    int restart) {
    // Creates a stream under an id the caller has chosen and enters it in the record. Status,
    // serial and restart flag come from the caller, so the same path serves new streams, which
    // pass QV_CONFIG_ADDED and no serial, and others with a state of their own.
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_videostream: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (streamId < 1) {
        QV_ERROR_AT("qv_config_add_videostream: invalid stream id %d", streamId);
        return QV_BAD_PARAMETER;
    }
    // Ids are unique within the record. An id already in use is refused and the existing stream
    // stays untouched.
    if (qv_config_lookup_videostream(config, streamId) != nullptr) {
        QV_LOG_AT(QV_LOG_WARNING, "qv_config_add_videostream: stream %d already exists", streamId);
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = nullptr;
    QV_Status result = qv_config_new_videostream(&stream, streamId, inputType, status, serial, restart);
    if (result == QV_OK) result = qv_config_entity_insert(config, stream);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Keeps highestStreamId at or above the ids added here. Choosing a new id as highestStreamId +
    // 1, as qv_config_add_video_source and the import do, depends on it.
    if (streamId > config->highestStreamId) config->highestStreamId = streamId;
    return QV_OK;
}

// Adds a stream, its channel and the channel's scene type as one step and returns the stream id,
// or -1 when a part fails. A stream id of 0 or below asks for the next free one: with 7 as the
// highest id so far, the new stream gets 8.
int qv_config_add_video_source(_qv_config *config, int streamId, int inputType, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_video_source: pConfig == NULL");
        return -1;
    }
    if (streamId <= 0) streamId = config->highestStreamId + 1;
    QV_Status result =
        qv_config_add_videostream(config, inputType, streamId, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return -1;
    }
    result = qv_config_add_channel(config, streamId, channelId, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1);
    if (result == QV_OK) result = qv_config_set_scenetype(config, channelId, kNewSourceSceneType);
    if (result != QV_OK) {
        // A source is a stream with its channel: the stream alone does not stay.
        QV_STACK_TRACE();
        // Adding the channel may have failed because the id already belongs to another stream. The
        // owner is checked before the delete, so undoing this source cannot take away that other
        // stream's channel.
        if (qv_config_channel_exists(config, channelId) &&
            qv_config_get_videostream_id_for_channel(config, channelId) == streamId)
            qv_config_delete_channel(config, channelId);
        qv_config_delete_videostream(config, streamId);
        return -1;
    }
    return streamId;
}

// Deletes the channels first and the stream last. An unknown id counts as success, so deleting
// twice does no harm.
QV_Status qv_config_delete_videostream(_qv_config *config, int streamId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_videostream: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) return QV_OK;
    // Marks the stream as being deleted while its channels go. The mark is taken back below when a
    // step fails, because the stream then stays in the record.
    stream->deleting = 1;
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    // Deleting a channel may change the stream's own list, so the loop works on a copy of the ids.
    memcpy(ids, stream->channelIds, sizeof(ids));
    QV_Status result = QV_OK;
    for (int id : ids) {
        if (id < 1 || qv_config_lookup_channel(config, id) == nullptr) continue;
        result = qv_config_delete_channel(config, id);
        // Stops at the first channel that cannot be deleted; the stream is then not retired.
        // Channels deleted before that point are not brought back.
        if (result != QV_OK) break;
    }
    // Retiring comes after all channels are gone, so no remaining channel of this loop is left
    // pointing at a retired stream.
    if (result == QV_OK) result = qv_config_entity_retire(config, stream);
    if (result != QV_OK) {
        stream->deleting = 0;
        QV_STACK_TRACE();
    }
    return result;
}

int qv_config_videostream_iterate_channels(_qv_config *config, int streamId, QV_ConfigStreamChannelCallback callback,
                                           void *context) {
    // Calls back once for each existing channel of the stream with its change state. A result
    // other than 0 from the callback ends the walk and is handed to the caller. Bad arguments also
    // return QV_BAD_PARAMETER through the same int, so callbacks should keep their own codes
    // distinct from it.
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_videostream_iterate_channels: VideoStream not found");
        return QV_BAD_PARAMETER;
    }
    if (callback == nullptr) {
        QV_NULL_PARAMETER("qv_config_videostream_iterate_channels");
        return QV_BAD_PARAMETER;
    }
    // A copy, so that a callback changing the list cannot make the walk skip or repeat.
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    memcpy(ids, stream->channelIds, sizeof(ids));
    for (int id : ids) {
        // Entries of -1 are unused. The lookup is made just before each call, so a channel that an
        // earlier callback deleted is skipped.
        const QV_ConfigChannel *channel = id == -1 ? nullptr : qv_config_lookup_channel(config, id);
        if (channel == nullptr) continue;
        int result = callback(config, id, channel->changeInfo.status,
                              qv_string_get_charptr_or_empty(&channel->changeInfo.serial),
                              channel->changeInfo.restartNeeded, context);
        if (result != 0) return result;
    }
    return 0;
}

int qv_config_videostream_iterate_devicemaps(_qv_config *config, int streamId, QV_ConfigDeviceMapCallback callback,
                                             void *context) {
    // Walks the live list of device maps in the order they were added, with the same stop rule as
    // the channel walk. Deleted maps sit on their own list and are not visited.
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_videostream_iterate_devicemaps: VideoStream not found");
        return QV_BAD_PARAMETER;
    }
    if (callback == nullptr) {
        QV_NULL_PARAMETER("qv_config_videostream_iterate_devicemaps");
        return QV_BAD_PARAMETER;
    }
    // The step to the next map is read after the callback returns, so a callback must not delete
    // the map it was called for: deleting clears or reuses that link, or frees the map.
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next) {
        int result =
            callback(config, streamId, map->deviceId, qv_string_get_charptr_or_empty(&map->mappingType),
                     qv_string_get_charptr_or_empty(&map->deviceChannel), map->changeInfo.status,
                     qv_string_get_charptr_or_empty(&map->changeInfo.serial), map->changeInfo.restartNeeded, context);
        if (result != 0) return result;
    }
    return 0;
}

// Returns -1 for a null record or unknown stream, which keeps these cases apart from a stream with
// 0 channels.
int qv_config_get_num_channels_for_videostream(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_get_num_channels_for_videostream", "pConfig == NULL", "videostream not found");
    return stream != nullptr ? stream->channelCount : -1;
}

// The index runs from 0 to channelCount - 1, so for a stream with two channels, 0 and 1 are
// accepted and 2 is logged and gives -1.
int qv_config_get_channelID_for_videostream(const _qv_config *config, int streamId, int index) {
    const VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_get_channelID_for_videostream", "pConfig == NULL", "videostream not found");
    if (stream == nullptr) return -1;
    if (index < 0 || index >= stream->channelCount) {
        QV_ERROR_AT("qv_config_get_channelID_for_videostream: index out of range");
        return -1;
    }
    return stream->channelIds[index];
}

// Reads the stream id kept in the channel itself, with no search through the streams. An unknown
// channel gives -1 without a log entry here, which lets callers use this as a test.
int qv_config_get_videostream_id_for_channel(const _qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_videostream_id_for_channel: pConfig is NULL");
        return -1;
    }
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? channel->streamId : -1;
}

// Returns the id of a stream with this board index, or -1. The callback returns 1 to stop the
// search at the first match.
int qv_config_find_videostream_by_board_index(_qv_config *config, int boardIndex) {
    return first_stream_where(
        config,
        [](void *value, void *argument, int) {
            return static_cast<VideoStreamItem *>(value)->boardIndex == *static_cast<int *>(argument) ? 1 : 0;
        },
        boardIndex);
}

// Returns the id of one stream fed by the device, or -1. A device can feed several streams;
// qv_config_delete_device calls this repeatedly to reach them all.
int find_videostream_by_device(const _qv_config *config, int deviceId) {
    return first_stream_where(
        config,
        [](void *value, void *argument, int) {
            return static_cast<VideoStreamItem *>(value)->deviceId == *static_cast<int *>(argument) ? 1 : 0;
        },
        deviceId);
}

// Switches saving on or off for a stream and sets the change states to match. Nothing is taken out
// of the tables: the channels stay and merely carry the added or deleted status. Setting the value
// it already has changes no status.
QV_Status qv_config_set_videostream_to_save(_qv_config *config, int streamId, int toSave) {
    VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_set_videostream_to_save", "pConfig is NULL", "VideoStream not found");
    if (stream == nullptr) return QV_BAD_PARAMETER;
    if (!qv_config_store(&stream->toSave, toSave)) return QV_OK;
    // Saving again adds the stream and its channels back; not saving deletes the channels.
    const int state = toSave != 0 ? QV_CONFIG_ADDED : QV_CONFIG_DELETED;
    // The status is written directly, replacing whatever state the stream or channel had before.
    stream->changeInfo.status = state;
    for (int id : stream->channelIds) {
        QV_ConfigChannel *channel = id == -1 ? nullptr : qv_config_lookup_channel(config, id);
        if (channel == nullptr) continue;
        channel->changeInfo.status = state;
        channel->changeInfo.restartNeeded = QV_CONFIG_RESTART_KIND_1;
    }
    // With saving switched off, the stream was given the deleted status above; it is turned into
    // changed here, with a restart. So the stream itself goes out as a change while its channels
    // go out as deleted. With saving switched on, this step is skipped and the stream stays added.
    if (stream->changeInfo.status != QV_CONFIG_ADDED) {
        stream->changeInfo.status = QV_CONFIG_CHANGED;
        stream->changeInfo.restartNeeded = QV_CONFIG_RESTART_KIND_1;
    }
    return QV_OK;
}

// An unknown stream gives 0, the same answer as a stream that is not saved; the log entry tells
// the two apart.
int qv_config_get_videostream_to_save(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_get_videostream_to_save", "pConfig is NULL", "VideoStreamItem not found");
    return stream != nullptr ? stream->toSave : 0;
}

// Does not go through set_stream_text, because that would mark the stream for a restart.
QV_Status qv_config_set_videostream_name(_qv_config *config, int streamId, const char *name) {
    VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(config, streamId, "qv_config_set_videostream_name",
                                                                    "pConfig is NULL", "videoStreamID doesn't exist");
    if (stream == nullptr) return QV_BAD_PARAMETER;
    if (name == nullptr) {
        QV_NULL_PARAMETER("qv_config_set_videostream_name");
        return QV_BAD_PARAMETER;
    }
    bool changed = false;
    QV_Status result = qv_config_store_text(&stream->name, name, &changed);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // A rename must reach a changes-only send; it needs no restart.
    if (changed) changeinfo_mark_changed(&stream->changeInfo);
    return QV_OK;
}

// Unlike the getters built on get_stream_text, this one logs an unknown stream as well as a null
// record.
const char *qv_config_get_videostream_name(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_entity_for<VideoStreamItem>(
        config, streamId, "qv_config_get_videostream_name", "pConfig is NULL", "videoStreamID doesn't exist");
    return stream != nullptr ? qv_string_get_charptr(&stream->name) : nullptr;
}

// ---- stream fields ----

QV_Status qv_config_set_videotype(_qv_config *config, int streamId, int inputType) {
    // Sets the input type directly. qv_config_set_network_videotype writes the same field, so of
    // the two calls the later one decides.
    return set_stream_value(config, streamId, &VideoStreamItem::inputType, inputType, "qv_config_set_videotype");
}

int qv_config_get_videotype(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::inputType, 0, "qv_config_get_videotype");
}

QV_Status qv_config_set_video_format(_qv_config *config, int streamId, int format) {
    return set_stream_value(config, streamId, &VideoStreamItem::videoFormat, format, "qv_config_set_video_format");
}

int qv_config_get_video_format(const _qv_config *config, int streamId) {
    // The fallback for an unknown stream is 2 here, while most number getters in this group give 0
    // or -1. Callers that must know whether the stream exists have to look it up themselves.
    return get_stream_value(config, streamId, &VideoStreamItem::videoFormat, 2, "qv_config_get_video_format");
}

QV_Status qv_config_set_video_scale(_qv_config *config, int streamId, int scale) {
    return set_stream_value(config, streamId, &VideoStreamItem::scale, scale, "qv_config_set_video_scale");
}

int qv_config_get_video_scale(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::scale, 0, "qv_config_get_video_scale");
}

QV_Status qv_config_set_video_board_index(_qv_config *config, int streamId, int boardIndex) {
    // The board index is what qv_config_find_videostream_by_board_index searches for. It is not
    // checked for being unique, and with duplicates the search returns whichever comes first in
    // the table.
    return set_stream_value(config, streamId, &VideoStreamItem::boardIndex, boardIndex,
                            "qv_config_set_video_board_index");
}

int qv_config_get_video_board_index(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::boardIndex, -1, "qv_config_get_video_board_index");
}

QV_Status qv_config_set_video_input_number(_qv_config *config, int streamId, int inputNumber) {
    return set_stream_value(config, streamId, &VideoStreamItem::inputNumber, inputNumber,
                            "qv_config_set_video_input_number");
}

int qv_config_get_video_input_number(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::inputNumber, -1, "qv_config_get_video_input_number");
}

QV_Status qv_config_set_video_color_channels(_qv_config *config, int streamId, int colorChannels) {
    return set_stream_value(config, streamId, &VideoStreamItem::colorChannels, colorChannels,
                            "qv_config_set_video_color_channels");
}

int qv_config_get_video_color_channels(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::colorChannels, 0, "qv_config_get_video_color_channels");
}

// Marks the stream as changed without a restart, unlike the setters built on set_stream_value,
// which is why it does its own lookup and store.
QV_Status qv_config_set_video_hwvalid(_qv_config *config, int streamId, int hwValid) {
    VideoStreamItem *stream = stream_for(config, streamId, "qv_config_set_video_hwvalid", __FILE__, __LINE__);
    if (stream == nullptr) return QV_BAD_PARAMETER;
    if (qv_config_store(&stream->hwValid, hwValid)) changeinfo_mark_changed(&stream->changeInfo);
    return QV_OK;
}

int qv_config_get_video_hwvalid(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::hwValid, 0, "qv_config_get_video_hwvalid");
}

QV_Status qv_config_set_video_filename(_qv_config *config, int streamId, const char *fileName) {
    // An empty text is accepted and can be used to clear the file name; just a null one is
    // refused.
    return set_stream_text(config, streamId, &VideoStreamItem::videoFileName, fileName, "qv_config_set_video_filename");
}

const char *qv_config_get_video_filename(const _qv_config *config, int streamId) {
    return get_stream_text(config, streamId, &VideoStreamItem::videoFileName, "qv_config_get_video_filename");
}

QV_Status qv_config_set_jpeg_basedir(_qv_config *config, int streamId, const char *directory) {
    return set_stream_text(config, streamId, &VideoStreamItem::jpegBaseDir, directory, "qv_config_set_jpeg_basedir");
}

const char *qv_config_get_jpeg_basedir(const _qv_config *config, int streamId) {
    return get_stream_text(config, streamId, &VideoStreamItem::jpegBaseDir, "qv_config_get_jpeg_basedir");
}

QV_Status qv_config_set_jpeg_startframe(_qv_config *config, int streamId, int frame) {
    // The start and end frames are stored separately and not compared with each other, so they can
    // be set in either order.
    return set_stream_value(config, streamId, &VideoStreamItem::startFrame, frame, "qv_config_set_jpeg_startframe");
}

int qv_config_get_jpeg_startframe(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::startFrame, 0, "qv_config_get_jpeg_startframe");
}

QV_Status qv_config_set_jpeg_endframe(_qv_config *config, int streamId, int frame) {
    return set_stream_value(config, streamId, &VideoStreamItem::endFrame, frame, "qv_config_set_jpeg_endframe");
}

int qv_config_get_jpeg_endframe(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::endFrame, 0, "qv_config_get_jpeg_endframe");
}

// Ties the stream to a device. From then on a change to the device's connection fields marks this
// stream too, and qv_config_delete_device deletes the stream along with the device. The id is not
// looked up here.
QV_Status qv_config_set_video_deviceId(_qv_config *config, int streamId, int deviceId) {
    return set_stream_value(config, streamId, &VideoStreamItem::deviceId, deviceId, "qv_config_set_video_deviceId");
}

int qv_config_get_video_deviceId(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::deviceId, -1, "qv_config_get_video_deviceId");
}

QV_Status qv_config_set_video_device_input_number(_qv_config *config, int streamId, int inputNumber) {
    return set_stream_value(config, streamId, &VideoStreamItem::deviceInputNumber, inputNumber,
                            "qv_config_set_video_device_input_number");
}

int qv_config_get_video_device_input_number(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::deviceInputNumber, -1,
                            "qv_config_get_video_device_input_number");
}

QV_Status qv_config_set_video_device_display_flag(_qv_config *config, int streamId, int flag) {
    return set_stream_value(config, streamId, &VideoStreamItem::displayFlag, flag,
                            "qv_config_set_video_device_display_flag");
}

// A null record gives -1 but an unknown stream gives 0. The shared getter has just one fallback
// for both, so the null case is handled before it is called.
int qv_config_get_video_device_display_flag(const _qv_config *config, int streamId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_video_device_display_flag: pConfig is NULL");
        return -1;
    }
    // The null function name is not used for logging here, because the record is already known not
    // to be null.
    return get_stream_value(config, streamId, &VideoStreamItem::displayFlag, 0, nullptr);
}

// ---- network fields ----

QV_Status qv_config_set_network_videotype(_qv_config *config, int streamId, int videoType) {
    // Changes the input type along with the network type. A type that is not a network one returns
    // QV_BAD_PARAMETER with nothing stored and no log entry.
    VideoStreamItem *stream = stream_for(config, streamId, nullptr, __FILE__, __LINE__);
    if (stream == nullptr) return QV_BAD_PARAMETER;
    return store_network_videotype(stream, videoType);
}

int qv_config_get_network_videotype(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::networkVideoType, 0, nullptr);
}

QV_Status qv_config_set_network_ipaddr(_qv_config *config, int streamId, const char *address) {
    // Passing null for the function name makes the log show the bare message. The calls with a
    // null name in this section differ from the others in nothing else.
    return set_stream_text(config, streamId, &VideoStreamItem::networkIpAddress, address, nullptr);
}

const char *qv_config_get_network_ipaddr(const _qv_config *config, int streamId) {
    return get_stream_text(config, streamId, &VideoStreamItem::networkIpAddress, nullptr);
}

QV_Status qv_config_set_network_port(_qv_config *config, int streamId, int port) {
    return set_stream_value(config, streamId, &VideoStreamItem::networkPort, port, nullptr);
}

int qv_config_get_network_port(const _qv_config *config, int streamId) {
    // An unknown stream gives -1, as for the camera id and the network scale, while the network
    // type getter gives 0.
    return get_stream_value(config, streamId, &VideoStreamItem::networkPort, -1, nullptr);
}

QV_Status qv_config_set_network_camid(_qv_config *config, int streamId, int cameraId) {
    return set_stream_value(config, streamId, &VideoStreamItem::networkCameraId, cameraId, nullptr);
}

int qv_config_get_network_camid(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::networkCameraId, -1, nullptr);
}

QV_Status qv_config_set_network_scale(_qv_config *config, int streamId, int scale) {
    return set_stream_value(config, streamId, &VideoStreamItem::networkScale, scale, nullptr);
}

int qv_config_get_network_scale(const _qv_config *config, int streamId) {
    return get_stream_value(config, streamId, &VideoStreamItem::networkScale, -1, nullptr);
}

QV_Status qv_config_set_network_username(_qv_config *config, int streamId, const char *userName) {
    // The user name and password have setters of their own, so one can be changed without touching
    // the other; either change marks the stream for a restart.
    return set_stream_text(config, streamId, &VideoStreamItem::networkUserName, userName,
                           "qv_config_set_network_username");
}

const char *qv_config_get_network_username(const _qv_config *config, int streamId) {
    return get_stream_text(config, streamId, &VideoStreamItem::networkUserName, "qv_config_get_network_username");
}

QV_Status qv_config_set_network_password(_qv_config *config, int streamId, const char *password) {
    return set_stream_text(config, streamId, &VideoStreamItem::networkPassword, password,
                           "qv_config_set_network_password");
}

const char *qv_config_get_network_password(const _qv_config *config, int streamId) {
    return get_stream_text(config, streamId, &VideoStreamItem::networkPassword, "qv_config_get_network_password");
}

// Sets all network fields of a stream in one call. What can be checked is checked before the first
// write, so a null text or a bad type leaves the stream as it was. After that just storing a text
// can fail, and the fields written before such a failure keep their new values.
QV_Status qv_config_set_network_settings(_qv_config *config, int streamId, int videoType, const char *ipAddress,
                                         int port, int cameraId, int scale, const char *userName,
                                         const char *password) {
    VideoStreamItem *stream = stream_for(config, streamId, nullptr, __FILE__, __LINE__);
    if (stream == nullptr) return QV_BAD_PARAMETER;
    if (ipAddress == nullptr || userName == nullptr || password == nullptr) {
        QV_NULL_PARAMETER("qv_config_set_network_settings");
        return QV_BAD_PARAMETER;
    }
    // Accepts the same types as store_network_videotype: the one the stream already has, or a
    // known network type.
    if (stream->networkVideoType != videoType && network_input_type(videoType) == 0) return QV_BAD_PARAMETER;
    // The result can be ignored, because the type was checked on the line above.
    store_network_videotype(stream, videoType);
    QV_Status result = set_stream_text(config, streamId, &VideoStreamItem::networkIpAddress, ipAddress, nullptr);
    if (result == QV_OK) {
        // The stream was found at the top and these are plain values, so the three calls have no
        // failure to report.
        set_stream_value(config, streamId, &VideoStreamItem::networkPort, port, nullptr);
        set_stream_value(config, streamId, &VideoStreamItem::networkCameraId, cameraId, nullptr);
        set_stream_value(config, streamId, &VideoStreamItem::networkScale, scale, nullptr);
        result = set_stream_text(config, streamId, &VideoStreamItem::networkUserName, userName, nullptr);
    }
    if (result == QV_OK)
        result = set_stream_text(config, streamId, &VideoStreamItem::networkPassword, password, nullptr);
    if (result != QV_OK) QV_STACK_TRACE();
    // Each setter marks the stream for itself and just when its value differs, so a call that
    // repeats the current settings does not ask for a restart.
    return result;
}

// ---- devices ----

QV_Status qv_config_add_device(_qv_config *config, int deviceId, int typeIndex, int status, const char *serial,
                               int restart) {
    // Same steps as for a stream, with the device type checked as well. An invalid type or an id
    // in use is refused before anything is created.
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_device: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (deviceId < 1) {
        QV_ERROR_AT("qv_config_add_device: invalid device id %d", deviceId);
        return QV_BAD_PARAMETER;
    }
    if (!qv_device_type_is_valid(typeIndex)) {
        QV_ERROR_AT("qv_config_add_device: invalid device type index %d", typeIndex);
        return QV_BAD_PARAMETER;
    }
    if (qv_config_lookup_device(config, deviceId) != nullptr) {
        QV_LOG_AT(QV_LOG_WARNING, "qv_config_add_device: deviceId %d already exists", deviceId);
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDevice *device = nullptr;
    QV_Status result = qv_config_new_device(&device, deviceId, typeIndex, status, serial, restart);
    if (result == QV_OK) result = qv_config_entity_insert(config, device);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Keeps highestDeviceId at or above the ids added here, which the import relies on when it has
    // to give a device a new id.
    if (deviceId > config->highestDeviceId) config->highestDeviceId = deviceId;
    return QV_OK;
}

// Deletes a device with all that depends on it, in this order: its maps in the streams, the
// streams it feeds, then the device. A stream that just had a map to the device stays and is
// marked; a stream with the device as its source is deleted. An unknown id counts as success.
QV_Status qv_config_delete_device(_qv_config *config, int deviceId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_device: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    if (device == nullptr) return QV_OK;
    // The device's maps leave every stream as a map delete would, and their streams are marked.
    qv_config_entity_each<VideoStreamItem>(config, [config, deviceId](VideoStreamItem *stream) {
        QV_ConfigDeviceMapping *map = stream->firstDeviceMap;
        bool removed = false;
        while (map != nullptr) {
            // The next map is read before the current one is retired, since retiring frees it or
            // reuses its link for the deleted list.
            QV_ConfigDeviceMapping *next = map->next;
            if (map->deviceId == deviceId) {
                retire_map(config, stream, map);
                removed = true;
            }
            map = next;
        }
        // One mark for the stream is enough, however many of its maps were removed.
        if (removed) mark_stream(stream);
        return 0;
    });
    QV_Status result = QV_OK;
    // The search starts again after each delete, because the delete changes the table being
    // searched. The loop ends when no stream with this device is left in that table, so it depends
    // on a deleted stream leaving it. A failed delete ends it too, and the device then stays.
    for (int streamId = find_videostream_by_device(config, deviceId); streamId != -1 && result == QV_OK;
         streamId = find_videostream_by_device(config, deviceId))
        result = qv_config_delete_videostream(config, streamId);
    // The device goes last, so it is kept if one of its streams could not be deleted.
    if (result == QV_OK) result = qv_config_entity_retire(config, device);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Counts by walking the whole device table. A null record gives 0, the same as no device of the
// type, but is logged.
int qv_config_get_num_devices_of_type(_qv_config *config, int typeIndex) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_num_devices_of_type: pConfig is NULL");
        return 0;
    }
    int count = 0;
    qv_config_entity_each<QV_ConfigDevice>(config, [&count, typeIndex](QV_ConfigDevice *device) {
        if (device->typeIndex == typeIndex) ++count;
        return 0;
    });
    return count;
}

// Looks for a device of the given type with the same address and port as host, so that an import
// can recognise a device the record already has. Types that need no connection give no match,
// because address and port would not tell two of them apart. User name and password are not
// compared.
QV_ConfigDevice *find_device_by_type_and_host(_qv_config *config, int typeIndex, const QV_ConfigDevice *host) {
    if (config == nullptr || host == nullptr || !qv_device_type_needs_connection(typeIndex)) return nullptr;
    QV_ConfigDevice *found = nullptr;
    const char *address = qv_string_get_charptr_or_empty(&host->hostAddress);
    qv_config_entity_each<QV_ConfigDevice>(config, [&](QV_ConfigDevice *device) {
        // Returning 0 moves on to the next device, and the 1 below ends the walk at the first
        // match. An address that is not set compares as empty.
        if (device->typeIndex != typeIndex || device->hostPort != host->hostPort ||
            strcmp(qv_string_get_charptr_or_empty(&device->hostAddress), address) != 0)
            return 0;
        found = device;
        return 1;
    });
    return found;
}

// ---- device fields ----

QV_Status qv_config_set_device_host_address(_qv_config *config, int deviceId, const char *address) {
    // A new host address marks the device and the streams it feeds, so these ask for a restart as
    // well. The same holds for the port, user name, password and flipped flag below.
    return set_device_text(config, deviceId, &QV_ConfigDevice::hostAddress, address, Streams::Marked,
                           "qv_config_set_device_host_address");
}

const char *qv_config_get_device_host_address(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::hostAddress);
}

QV_Status qv_config_set_device_host_port(_qv_config *config, int deviceId, int port) {
    return set_device_value(config, deviceId, &QV_ConfigDevice::hostPort, port, Streams::Marked);
}

int qv_config_get_device_host_port(const _qv_config *config, int deviceId) {
    // A device that is not found gives -1.
    return get_device_value(config, deviceId, &QV_ConfigDevice::hostPort, -1);
}

QV_Status qv_config_set_device_host_username(_qv_config *config, int deviceId, const char *userName) {
    return set_device_text(config, deviceId, &QV_ConfigDevice::hostUserName, userName, Streams::Marked,
                           "qv_config_set_device_host_username");
}

const char *qv_config_get_device_host_username(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::hostUserName);
}

QV_Status qv_config_set_device_host_password(_qv_config *config, int deviceId, const char *password) {
    return set_device_text(config, deviceId, &QV_ConfigDevice::hostPassword, password, Streams::Marked,
                           "qv_config_set_device_host_password");
}

const char *qv_config_get_device_host_password(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::hostPassword);
}

QV_Status qv_config_set_device_video_flipped(_qv_config *config, int deviceId, int flipped) {
    // Uses Marked although it is not a connection field, so a change here also requests a restart
    // of the streams the device feeds.
    return set_device_value(config, deviceId, &QV_ConfigDevice::videoFlipped, flipped, Streams::Marked);
}

int qv_config_get_device_video_flipped(const _qv_config *config, int deviceId) {
    return get_device_value(config, deviceId, &QV_ConfigDevice::videoFlipped, -1);
}

QV_Status qv_config_set_device_type(_qv_config *config, int deviceId, const char *deviceType) {
    // Stores just the type's name. The type index, which device matching and counting use, stays
    // as it was. The extra text replaces the usual message for a null argument.
    return set_device_text(config, deviceId, &QV_ConfigDevice::typeName, deviceType, Streams::Untouched,
                           "qv_config_set_device_type", "pDeviceType is NULL");
}

const char *qv_config_get_device_type(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::typeName);
}

QV_Status qv_config_set_device_name(_qv_config *config, int deviceId, const char *name) {
    // The name and the text fields after it mark the device but leave its streams unmarked.
    return set_device_text(config, deviceId, &QV_ConfigDevice::name, name, Streams::Untouched,
                           "qv_config_set_device_name");
}

const char *qv_config_get_device_name(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::name);
}

QV_Status qv_config_set_device_description(_qv_config *config, int deviceId, const char *description) {
    return set_device_text(config, deviceId, &QV_ConfigDevice::description, description, Streams::Untouched,
                           "qv_config_set_device_description");
}

const char *qv_config_get_device_description(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::description);
}

QV_Status qv_config_set_device_uuid(_qv_config *config, int deviceId, const char *uuid) {
    return set_device_text(config, deviceId, &QV_ConfigDevice::uuid, uuid, Streams::Untouched,
                           "qv_config_set_device_uuid");
}

const char *qv_config_get_device_uuid(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::uuid);
}

QV_Status qv_config_set_device_config(_qv_config *config, int deviceId, const char *deviceConfig) {
    return set_device_text(config, deviceId, &QV_ConfigDevice::deviceConfig, deviceConfig, Streams::Untouched,
                           "qv_config_set_device_config");
}

const char *qv_config_get_device_config(const _qv_config *config, int deviceId) {
    return get_device_text(config, deviceId, &QV_ConfigDevice::deviceConfig);
}

int qv_config_get_device_type_id(const _qv_config *config, int deviceId) {
    // Returns the index given when the device was added, not something worked out from the name
    // set by qv_config_set_device_type. A device that is not found gives 0.
    return get_device_value(config, deviceId, &QV_ConfigDevice::typeIndex, 0);
}

// ---- device maps ----

QV_Status qv_config_add_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart) {
    // Adds a map at the end of the stream's list. The same device, type and channel may occur just
    // once per stream, though two maps may differ in one of the three. The device id is not looked
    // up, so a map can be added before its device.
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_device_mapping: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (mappingType == nullptr) {
        QV_ERROR_AT("qv_config_add_device_mapping: pMappingType == NULL");
        return QV_BAD_PARAMETER;
    }
    if (deviceChannel == nullptr) {
        QV_ERROR_AT("qv_config_add_device_mapping: pDeviceChannel == NULL");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_add_device_mapping: video stream not found");
        return QV_BAD_PARAMETER;
    }
    // The check covers the live list. A deleted map with the same key sits on the other list and
    // does not block adding it again.
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next) {
        if (map_matches(map, deviceId, mappingType, deviceChannel)) {
            QV_LOG_AT(QV_LOG_WARNING,
                      "qv_config_add_device_mapping: device %d  type %s channel %s already mapped in stream %d",
                      deviceId, mappingType, deviceChannel, streamId);
            return QV_BAD_PARAMETER;
        }
    }
    QV_ConfigDeviceMapping *map = nullptr;
    QV_Status result =
        qv_config_new_device_mapping(&map, deviceId, mappingType, deviceChannel, status, serial, restart);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Appending keeps the maps in the order they were added, which decides the order of the walks
    // and which map qv_config_find_videostream_mapped_deviceID finds first. In an empty list the
    // new map becomes both first and last.
    map->prev = stream->lastDeviceMap;
    if (stream->lastDeviceMap != nullptr)
        stream->lastDeviceMap->next = map;
    else
        stream->firstDeviceMap = map;
    stream->lastDeviceMap = map;
    return QV_OK;
}

QV_Status qv_config_delete_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                          const char *deviceChannel) {
    // Removes one map, found by its full key. Unlike deleting a stream or device, deleting a map
    // that does not exist is an error.
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_device_mapping: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (mappingType == nullptr) {
        QV_ERROR_AT("qv_config_delete_device_mapping: pMappingType == NULL");
        return QV_BAD_PARAMETER;
    }
    if (deviceChannel == nullptr) {
        QV_ERROR_AT("qv_config_delete_device_mapping: pDeviceChannel == NULL");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_delete_device_mapping: video stream not found");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDeviceMapping *map = stream->firstDeviceMap;
    while (map != nullptr && !map_matches(map, deviceId, mappingType, deviceChannel)) map = map->next;
    if (map == nullptr) {
        QV_ERROR_AT("qv_config_delete_device_mapping: mapping does not exist");
        return QV_BAD_PARAMETER;
    }
    // retire_map decides whether the map is kept as deleted or freed, so the pointer must not be
    // used after this call.
    retire_map(config, stream, map);
    return QV_OK;
}

QV_ConfigDeviceMapping *find_stream_device_mapping(const _qv_config *config, int streamId, int deviceId,
                                                   const char *mappingType, const char *deviceChannel) {
    // A null argument or unknown stream is logged, but a map that is not there just gives null, so
    // callers can use this to ask whether a map exists.
    if (config == nullptr || mappingType == nullptr || deviceChannel == nullptr) {
        QV_NULL_PARAMETER("find_stream_device_mapping");
        return nullptr;
    }
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("find_stream_device_mapping: video stream not found");
        return nullptr;
    }
    for (QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
        if (map_matches(map, deviceId, mappingType, deviceChannel)) return map;
    return nullptr;
}

int qv_config_find_videostream_mapped_deviceID(const _qv_config *config, int streamId, const char *mappingType,
                                               const char *deviceChannel) {
    // Finds which device serves a mapping type and channel in the stream. If the stream has maps
    // of devices 3 and 5 for the same type and channel, added in that order, the result is 3. No
    // match gives -1 without a log entry.
    if (config == nullptr || mappingType == nullptr || deviceChannel == nullptr) {
        QV_NULL_PARAMETER("qv_config_find_videostream_mapped_deviceID");
        return -1;
    }
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_find_videostream_mapped_deviceID: video stream not found");
        return -1;
    }
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
        if (map_matches(map, map->deviceId, mappingType, deviceChannel)) return map->deviceId;
    return -1;
}

QV_Status qv_config_set_device_mapping_config(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                              const char *deviceChannel, const char *text) {
    // The text is checked before the search; the other arguments are checked by
    // find_stream_device_mapping.
    if (text == nullptr) {
        QV_NULL_PARAMETER("qv_config_set_device_mapping_config");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDeviceMapping *map = find_stream_device_mapping(config, streamId, deviceId, mappingType, deviceChannel);
    if (map == nullptr) {
        QV_ERROR_AT("qv_config_set_device_mapping_config: mapping does not exist");
        return QV_BAD_PARAMETER;
    }
    bool changed = false;
    QV_Status result = qv_config_store_text(&map->deviceConfig, text, &changed);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // The map carries its own change mark and restart request; the stream is not marked here.
    if (changed) changeinfo_mark_modified(&map->changeInfo, QV_CONFIG_RESTART_KIND_1);
    return QV_OK;
}

const char *qv_config_get_device_mapping_config(const _qv_config *config, int streamId, int deviceId,
                                                const char *mappingType, const char *deviceChannel) {
    const QV_ConfigDeviceMapping *map =
        find_stream_device_mapping(config, streamId, deviceId, mappingType, deviceChannel);
    // The search also returns null for bad arguments and unknown streams. Those cases are logged
    // there first and then once more here.
    if (map == nullptr) {
        QV_ERROR_AT("qv_config_get_device_mapping_config: mapping does not exist");
        return nullptr;
    }
    return qv_string_get_charptr(&map->deviceConfig);
}

// ---- import ----

QV_Status qv_config_import_device(_qv_config *config, _qv_config *source, int deviceId) {
    // Brings one device from the source record into this one. If the record already has a device
    // of that type at that address and port, it is used as it is and no field is copied. Otherwise
    // a new device is added, and where the id changes, the source's streams are changed to match.
    if (config == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_config_import_device");
        return QV_BAD_PARAMETER;
    }
    const QV_ConfigDevice *from = qv_config_lookup_device(source, deviceId);
    if (from == nullptr) {
        QV_ERROR_AT("qv_config_import_device: device ID not found");
        return QV_SYSTEM_ERROR;
    }
    int newId;
    if (const QV_ConfigDevice *same = find_device_by_type_and_host(config, from->typeIndex, from)) {
        newId = same->id;
    } else {
        // The old id is kept when it is free here. If id 3 is taken and the highest device id is
        // 6, the imported device becomes 7.
        newId = qv_config_lookup_device(config, deviceId) == nullptr ? deviceId : config->highestDeviceId + 1;
        QV_Status result =
            qv_config_add_device(config, newId, from->typeIndex, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
        QV_ConfigDevice *to = qv_config_lookup_device(config, newId);
        if (to == nullptr) {
            QV_ERROR_AT("qv_config_import_device: can't find just added device");
            return QV_SYSTEM_ERROR;
        }
        // The serial is cleared after the field copy, so the new device does not carry a change
        // serial from the other record, whatever the copy brings along.
        result = qv_config_copy_device_fields(to, from);
        if (result == QV_OK) result = changeinfo_set_serial(&to->changeInfo, nullptr);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
    }
    // The streams still to be imported carry the device under its new id.
    if (newId != deviceId) {
        // This writes to the source record, so devices have to be imported before streams:
        // qv_config_import_videostream copies the fields of the source's streams as it finds them.
        qv_config_entity_each<VideoStreamItem>(source, [deviceId, newId](VideoStreamItem *stream) {
            if (stream->deviceId == deviceId) {
                stream->deviceId = newId;
                mark_stream(stream);
            }
            return 0;
        });
    }
    return QV_OK;
}

QV_Status qv_config_import_devices(_qv_config *config, _qv_config *source) {
    // Imports all devices of the source and is meant to run before qv_config_import_videostreams,
    // which then finds the new device ids in the source's streams.
    if (config == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_config_import_devices");
        return QV_BAD_PARAMETER;
    }
    // Importing adds devices to config, so with the same record on both sides the walk would run
    // over a table that is growing.
    if (config == source) {
        QV_ERROR_AT("qv_config_import_devices: a record cannot import itself");
        return QV_BAD_PARAMETER;
    }
    // Importing changes the source's streams, never its device table.
    QV_Status result = qv_config_entity_each<QV_ConfigDevice>(source, [config, source](QV_ConfigDevice *device) {
        // QV_OK lets the walk go on; another status ends it and becomes the result. Devices
        // imported by then stay in the record.
        return qv_config_import_device(config, source, device->id);
    });
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_import_videostream(_qv_config *config, _qv_config *source, int streamId) {
    // Imports a stream and then its channels, each with status added and a restart request. The
    // source stream is just read here. The new ids depend on what this record already holds, so
    // both the stream and its channels may end up under other ids than in the source.
    if (config == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_config_import_videostream");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *from = qv_config_lookup_videostream(source, streamId);
    if (from == nullptr) {
        QV_ERROR_AT("qv_config_import_videostream: videostream ID not found");
        return QV_SYSTEM_ERROR;
    }
    // The id is kept when it is free here: stream 2 stays 2 in a record without it, but becomes 6
    // in a record that has a stream 2 and a highest id of 5.
    const int newId =
        qv_config_lookup_videostream(config, streamId) == nullptr ? streamId : config->highestStreamId + 1;
    QV_Status result =
        qv_config_add_videostream(config, from->inputType, newId, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Adding returns just a status, so the new stream is looked up again to copy the fields into
    // it.
    VideoStreamItem *to = qv_config_lookup_videostream(config, newId);
    if (to == nullptr) {
        QV_ERROR_AT("qv_config_import_videostream: can't find just added videostream");
        return QV_SYSTEM_ERROR;
    }
    result = qv_config_copy_videostream_fields(to, from);
    // The serial is cleared after the copy for the same reason as in the device import.
    if (result == QV_OK) result = changeinfo_set_serial(&to->changeInfo, nullptr);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    for (int id : from->channelIds) {
        QV_ConfigChannel *fromChannel = id > 0 ? qv_config_lookup_channel(source, id) : nullptr;
        // Unused entries and ids with no channel in the source are skipped, not treated as errors.
        if (fromChannel == nullptr) continue;
        // The highest id is read anew for each channel, so it takes in the channels added earlier
        // in this loop. With channel 4 taken and 12 as the highest, channel 4 becomes 13.
        const int channelId = qv_config_lookup_channel(config, id) == nullptr ? id : config->highestChannelId + 1;
        // The channel is attached to newId, the stream's id in this record, which may differ from
        // the one its source channel names.
        result = qv_config_add_channel(config, newId, channelId, QV_CONFIG_ADDED, nullptr, QV_CONFIG_RESTART_KIND_1);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
        QV_ConfigChannel *toChannel = qv_config_lookup_channel(config, channelId);
        if (toChannel == nullptr) {
            QV_ERROR_AT("qv_config_import_videostream: can't find just added channel");
            return QV_SYSTEM_ERROR;
        }
        result = qv_config_copy_channel_fields(toChannel, fromChannel);
        if (result == QV_OK) result = changeinfo_set_serial(&toChannel->changeInfo, nullptr);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
    }
    return QV_OK;
}

QV_Status qv_config_import_videostreams(_qv_config *config, _qv_config *source) {
    // Imports all streams of the source with their channels. A record cannot be its own source,
    // since the import adds to the stream table that is being walked.
    if (config == nullptr || source == nullptr) {
        QV_NULL_PARAMETER("qv_config_import_videostreams");
        return QV_BAD_PARAMETER;
    }
    if (config == source) {
        QV_ERROR_AT("qv_config_import_videostreams: a record cannot import itself");
        return QV_BAD_PARAMETER;
    }
    // Importing changes the source's streams and channels, never its stream table.
    QV_Status result = qv_config_entity_each<VideoStreamItem>(source, [config, source](VideoStreamItem *stream) {
        // As with the devices, a status other than QV_OK ends the walk at that stream, and the
        // streams imported before it stay.
        return qv_config_import_videostream(config, source, stream->id);
    });
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}
