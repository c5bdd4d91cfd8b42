// Change records, marking, change texts, change queries and the writer walks.
#include "config/ConfigChange.h"

#include "config/Config.h"
#include "config/ConfigEntities.h"
#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVtime.h"

namespace {

const char *serial_text(const QV_ConfigChangeInfo *info) {
    return qv_string_get_charptr_or_empty(&info->serial);
}

// ASCII-only comparison ignoring letter case, independent of the locale.
bool equal_nocase(const char *a, const char *b) {
    for (;; ++a, ++b) {
        char ca = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char cb = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (ca != cb) return false;
        if (ca == '\0') return true;
    }
}

bool stream_channels_changed(const _qv_config *config, const VideoStreamItem *stream) {
    if (stream->deletedChannels != nullptr) return true;
    for (int id : stream->channelIds) {
        if (id < 1) continue;
        const QV_ConfigChannel *channel = qv_config_lookup_channel(config, id);
        if (channel != nullptr && channel->changeInfo.status != QV_CONFIG_UNCHANGED) return true;
    }
    return false;
}

bool stream_devicemaps_changed(const VideoStreamItem *stream) {
    if (stream->deletedDeviceMaps != nullptr) return true;
    for (const QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
        if (map->changeInfo.status != QV_CONFIG_UNCHANGED) return true;
    return false;
}

// A stream a changes-only writer has to visit.
bool stream_needs_writing(const _qv_config *config, const VideoStreamItem *stream) {
    return stream->changeInfo.status != QV_CONFIG_UNCHANGED || stream_channels_changed(config, stream) ||
           stream_devicemaps_changed(stream);
}

int walk_table(QV_HashTable *table, QV_HashForeachCallback callback, void *data) {
    if (table == nullptr) return 0;
    return qv_hash_table_foreach(table, callback, data);
}

// The "anything changed" walks.
int stream_changed_cb(void *value, void *data) {
    return stream_needs_writing(static_cast<const _qv_config *>(data), static_cast<VideoStreamItem *>(value)) ? 1 : 0;
}
int device_changed_cb(void *value, void *) {
    return static_cast<QV_ConfigDevice *>(value)->changeInfo.status != QV_CONFIG_UNCHANGED ? 1 : 0;
}
int group_changed_cb(void *value, void *) {
    return static_cast<QV_ConfigCameraGroup *>(value)->changeInfo.status != QV_CONFIG_UNCHANGED ? 1 : 0;
}
int mosaic_changed_cb(void *value, void *) {
    return static_cast<QV_ConfigMosaicChannel *>(value)->changeInfo.status != QV_CONFIG_UNCHANGED ? 1 : 0;
}

void clear_info(QV_ConfigChangeInfo *info) {
    info->status = QV_CONFIG_UNCHANGED;
    info->restartNeeded = QV_CONFIG_RESTART_NONE;
}
int clear_channel_cb(void *value, void *) {
    clear_info(&static_cast<QV_ConfigChannel *>(value)->changeInfo);
    return 0;
}
int clear_stream_cb(void *value, void *) {
    auto *stream = static_cast<VideoStreamItem *>(value);
    clear_info(&stream->changeInfo);
    for (QV_ConfigDeviceMapping *map = stream->firstDeviceMap; map != nullptr; map = map->next)
        clear_info(&map->changeInfo);
    return 0;
}
int clear_device_cb(void *value, void *) {
    clear_info(&static_cast<QV_ConfigDevice *>(value)->changeInfo);
    return 0;
}
int clear_group_cb(void *value, void *) {
    clear_info(&static_cast<QV_ConfigCameraGroup *>(value)->changeInfo);
    return 0;
}
int clear_mosaic_cb(void *value, void *) {
    clear_info(&static_cast<QV_ConfigMosaicChannel *>(value)->changeInfo);
    return 0;
}

// Writer walks over the live entities.
template <typename Callback>
struct WriterWalk {
    _qv_config *config;
    Callback callback;
    void *context;
};

int stream_writer_cb(void *value, void *data) {
    auto *walk = static_cast<WriterWalk<QV_ConfigVideoStreamCallback> *>(data);
    auto *stream = static_cast<VideoStreamItem *>(value);
    if (walk->config->changesOnly && !stream_needs_writing(walk->config, stream)) return 0;
    return walk->callback(walk->config, stream->id, stream, stream->changeInfo.status, serial_text(&stream->changeInfo),
                          stream->changeInfo.restartNeeded, walk->context);
}
int device_writer_cb(void *value, void *data) {
    auto *walk = static_cast<WriterWalk<QV_ConfigDeviceCallback> *>(data);
    auto *device = static_cast<QV_ConfigDevice *>(value);
    if (walk->config->changesOnly && device->changeInfo.status == QV_CONFIG_UNCHANGED) return 0;
    return walk->callback(walk->config, device->id, device->typeIndex, device, device->changeInfo.status,
                          serial_text(&device->changeInfo), device->changeInfo.restartNeeded, walk->context);
}
int group_writer_cb(void *value, void *data) {
    auto *walk = static_cast<WriterWalk<QV_ConfigCameraGroupCallback> *>(data);
    auto *group = static_cast<QV_ConfigCameraGroup *>(value);
    if (walk->config->changesOnly && group->changeInfo.status == QV_CONFIG_UNCHANGED) return 0;
    return walk->callback(walk->config, group->number, group, group->changeInfo.status, serial_text(&group->changeInfo),
                          group->changeInfo.restartNeeded, walk->context);
}
int mosaic_writer_cb(void *value, void *data) {
    auto *walk = static_cast<WriterWalk<QV_ConfigMosaicChannelCallback> *>(data);
    auto *mosaic = static_cast<QV_ConfigMosaicChannel *>(value);
    if (walk->config->changesOnly && mosaic->changeInfo.status == QV_CONFIG_UNCHANGED) return 0;
    return walk->callback(walk->config, mosaic->id, mosaic->channel1, mosaic->channel2, mosaic->changeInfo.status,
                          serial_text(&mosaic->changeInfo), mosaic->changeInfo.restartNeeded, walk->context);
}

}  // namespace

// ---- change record ----

QV_Status changeinfo_init(QV_ConfigChangeInfo *info, int status, const char *serial, int restart) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_init");
        return QV_BAD_PARAMETER;
    }
    info->status = status;
    info->restartNeeded = restart;
    qv_string_init_null(&info->serial);
    QV_Status result = changeinfo_set_serial(info, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status changeinfo_set(QV_ConfigChangeInfo *info, int status, const char *serial, int restart) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_set");
        return QV_BAD_PARAMETER;
    }
    info->status = status;
    info->restartNeeded = restart;
    QV_Status result = changeinfo_set_serial(info, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status changeinfo_set_serial(QV_ConfigChangeInfo *info, const char *serial) {
    if (info == nullptr) {
        QV_NULL_PARAMETER("changeinfo_set_serial");
        return QV_BAD_PARAMETER;
    }
    char buffer[QV_CONFIG_SERIAL_BUFFER_SIZE];
    if (serial == nullptr) {
        QV_Time now;
        QV_Status result = qv_time_init_now_utc(&now);
        int length = 0;
        if (result == QV_OK) result = qv_time_format_iso8601(&now, &length, buffer, static_cast<int>(sizeof(buffer)));
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
        serial = buffer;
    }
    QV_Status result = qv_string_copy_char(&info->serial, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

void changeinfo_mark_restart(QV_ConfigChangeInfo *info, int kind) {
    if (info == nullptr) return;
    if (kind == QV_CONFIG_RESTART_KIND_1)
        info->restartNeeded = QV_CONFIG_RESTART_KIND_1;
    else if (kind == QV_CONFIG_RESTART_KIND_2 && info->restartNeeded != QV_CONFIG_RESTART_KIND_1)
        info->restartNeeded = QV_CONFIG_RESTART_KIND_2;
}

void changeinfo_finish(QV_ConfigChangeInfo *info) {
    if (info != nullptr) qv_string_finish(&info->serial);
}

void changeinfo_mark_changed(QV_ConfigChangeInfo *info) {
    if (info != nullptr && info->status != QV_CONFIG_ADDED) info->status = QV_CONFIG_CHANGED;
}

void changeinfo_mark_modified(QV_ConfigChangeInfo *info, int kind) {
    if (info == nullptr || info->status == QV_CONFIG_ADDED) return;
    info->status = QV_CONFIG_CHANGED;
    changeinfo_mark_restart(info, kind);
}

void changeinfo_mark_deleted(QV_ConfigChangeInfo *info) {
    if (info == nullptr) return;
    info->status = QV_CONFIG_DELETED;
    info->restartNeeded = QV_CONFIG_RESTART_KIND_1;
}

// ---- change records from a document ----

namespace {
QV_Status overwrite(QV_ConfigChangeInfo *info, int status, const char *serial, int restart) {
    QV_Status result = changeinfo_set(info, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// The same for an entity that was looked up; null logs the caller's "not found" text.
QV_Status overwrite_found(QV_ConfigChangeInfo *info, const char *unknownMessage, int status, const char *serial,
                          int restart) {
    if (info == nullptr) {
        QV_CONFIG_ERROR(unknownMessage);
        return QV_BAD_PARAMETER;
    }
    return overwrite(info, status, serial, restart);
}
}  // namespace

QV_Status qv_config_set_channel_changeinfo(_qv_config *config, int channelId, int status, const char *serial,
                                           int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_channel_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return overwrite_found(channel != nullptr ? &channel->changeInfo : nullptr,
                           "qv_config_set_channel_changeinfo: unknown channel", status, serial, restart);
}

QV_Status qv_config_set_videostream_changeinfo(_qv_config *config, int streamId, int status, const char *serial,
                                               int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_videostream_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    return overwrite_found(stream != nullptr ? &stream->changeInfo : nullptr,
                           "videostreamID not found", status, serial, restart);
}

QV_Status qv_config_set_camera_group_changeinfo(_qv_config *config, int groupNumber, int status, const char *serial,
                                                int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_camera_group_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, groupNumber);
    return overwrite_found(group != nullptr ? &group->changeInfo : nullptr,
                           "qv_config_set_camera_group_changeinfo: unknown groupID", status, serial, restart);
}

QV_Status qv_config_set_device_changeinfo(_qv_config *config, int deviceId, int status, const char *serial,
                                          int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_device_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    return overwrite_found(device != nullptr ? &device->changeInfo : nullptr,
                           "DeviceID not found", status, serial, restart);
}

QV_Status qv_config_set_device_mapping_changeinfo(_qv_config *config, int streamId, int deviceId,
                                                  const char *mappingType, const char *deviceChannel, int status,
                                                  const char *serial, int restart) {
    if (config == nullptr || serial == nullptr || mappingType == nullptr || deviceChannel == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_device_mapping_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDeviceMapping *map = find_stream_device_mapping(config, streamId, deviceId, mappingType, deviceChannel);
    return overwrite_found(map != nullptr ? &map->changeInfo : nullptr,
                           "Device Mapping not found", status, serial, restart);
}

QV_Status qv_config_set_mosaic_channel_changeinfo(_qv_config *config, int mosaicId, int status, const char *serial,
                                                  int restart) {
    if (config == nullptr || serial == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_mosaic_channel_changeinfo: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, mosaicId);
    return overwrite_found(mosaic != nullptr ? &mosaic->changeInfo : nullptr,
                           "mosaicId not found", status, serial, restart);
}

QV_Status qv_config_set_change_serial(_qv_config *config, const char *serial) {
    if (config == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_change_serial: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    return overwrite(&config->changeInfo, QV_CONFIG_CHANGED, serial, QV_CONFIG_RESTART_NONE);
}

const char *qv_config_get_change_serial(const _qv_config *config) {
    if (config == nullptr) {
        QV_CONFIG_ERROR("qv_config_get_change_serial: pConfig is NULL");
        return nullptr;
    }
    return qv_string_get_charptr(&config->changeInfo.serial);
}

// ---- reading change records ----

int qv_config_get_videostream_change_status(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_videostream_change_status: videoStreamID doesn't exist");
        return QV_CONFIG_UNCHANGED;
    }
    return stream->changeInfo.status;
}

const char *qv_config_get_videostream_change_serial(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_videostream_change_serial: videoStreamID doesn't exist");
        return nullptr;
    }
    return qv_string_get_charptr(&stream->changeInfo.serial);
}

QV_Status qv_config_set_videostream_change_serial(_qv_config *config, int streamId, const char *serial) {
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_CONFIG_ERROR("qv_config_get_videostream_change_serial: videoStreamID doesn't exist");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = changeinfo_set_serial(&stream->changeInfo, serial);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

int qv_config_get_videostream_change_restartNeeded(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        if (config != nullptr)
            QV_CONFIG_ERROR("qv_config_get_videostream_change_restartNeeded: videostream doesn't exist");
        return QV_CONFIG_RESTART_NONE;
    }
    return stream->changeInfo.restartNeeded;
}

int qv_config_get_channel_change_status(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_channel_change_status: channelID doesn't exist");
        return QV_CONFIG_UNCHANGED;
    }
    return channel->changeInfo.status;
}

const char *qv_config_get_channel_change_serial(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_channel_change_status: channelID doesn't exist");
        return nullptr;
    }
    return qv_string_get_charptr(&channel->changeInfo.serial);
}

int qv_config_get_channel_change_restartNeeded(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_channel_change_restartNeeded: channelID doesn't exist");
        return QV_CONFIG_RESTART_NONE;
    }
    return channel->changeInfo.restartNeeded;
}

int qv_config_get_mosaic_channel_change_status(const _qv_config *config, int mosaicId) {
    const QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, mosaicId);
    if (mosaic == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_mosaic_channel_change_status: mosaicId doesn't exist");
        return QV_CONFIG_UNCHANGED;
    }
    return mosaic->changeInfo.status;
}

const char *qv_config_get_mosaic_channel_change_serial(const _qv_config *config, int mosaicId) {
    const QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, mosaicId);
    if (mosaic == nullptr) {
        if (config != nullptr) QV_CONFIG_ERROR("qv_config_get_mosaic_channel_change_serial: mosaicId doesn't exist");
        return nullptr;
    }
    return qv_string_get_charptr(&mosaic->changeInfo.serial);
}

// ---- explicit marks ----

QV_Status qv_config_set_chan_modified(_qv_config *config, int channelId, int kind) {
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_chan_modified: unknown channel");
        return QV_BAD_PARAMETER;
    }
    changeinfo_mark_modified(&channel->changeInfo, kind);
    return QV_OK;
}

QV_Status qv_config_set_videostream_modified(_qv_config *config, int streamId, int kind) {
    if (config == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_videostream_modified: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_CONFIG_ERROR("qv_config_set_videostream_modified: VideoStreamItem not found");
        return QV_BAD_PARAMETER;
    }
    changeinfo_mark_modified(&stream->changeInfo, kind);
    return QV_OK;
}

// ---- texts ----

int change_status_from_action(const char *text) {
    if (text == nullptr) return QV_CONFIG_UNCHANGED;
    if (equal_nocase(text, "ADD")) return QV_CONFIG_ADDED;
    if (equal_nocase(text, "CHANGE")) return QV_CONFIG_CHANGED;
    if (equal_nocase(text, "DELETE")) return QV_CONFIG_DELETED;
    return QV_CONFIG_UNCHANGED;
}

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
            return nullptr;
    }
}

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
    if (config == nullptr || !config->changesOnly) return QV_FALSE;
    if (config->changeInfo.status != QV_CONFIG_UNCHANGED) return QV_TRUE;
    // A pending deletion is a local change too.
    if (config->deletedStreams != nullptr || config->deletedDevices != nullptr || config->deletedGroups != nullptr ||
        config->deletedMosaics != nullptr)
        return QV_TRUE;
    void *self = const_cast<_qv_config *>(config);
    if (walk_table(config->streamTable, stream_changed_cb, self) != 0) return QV_TRUE;
    if (walk_table(config->deviceTable, device_changed_cb, self) != 0) return QV_TRUE;
    if (walk_table(config->groupTable, group_changed_cb, self) != 0) return QV_TRUE;
    if (walk_table(config->mosaicTable, mosaic_changed_cb, self) != 0) return QV_TRUE;
    return QV_FALSE;
}

QV_Bool changes_only_and_changed(const _qv_config *config) {
    return config != nullptr && config->changesOnly && config->changeInfo.status != QV_CONFIG_UNCHANGED;
}

QV_Bool videostream_channels_changed(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr || !config->changesOnly) return QV_FALSE;
    return stream_channels_changed(config, stream) ? QV_TRUE : QV_FALSE;
}

QV_Bool videostream_devicemaps_changed(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr || !config->changesOnly) return QV_FALSE;
    return stream_devicemaps_changed(stream) ? QV_TRUE : QV_FALSE;
}

QV_Bool videostream_has_device_maps(const _qv_config *config, int streamId) {
    const VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    return stream != nullptr && stream->firstDeviceMap != nullptr;
}

QV_Status qv_config_clear_change_flags(_qv_config *config) {
    if (config == nullptr) {
        QV_CONFIG_ERROR("qv_config_clear_change_flags: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    clear_info(&config->changeInfo);
    struct Step {
        QV_HashTable *table;
        QV_HashForeachCallback callback;
    };
    const Step steps[] = {{config->channelTable, clear_channel_cb},
                          {config->streamTable, clear_stream_cb},
                          {config->deviceTable, clear_device_cb},
                          {config->groupTable, clear_group_cb},
                          {config->mosaicTable, clear_mosaic_cb}};
    for (const Step &step : steps) {
        int result = walk_table(step.table, step.callback, config);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    return QV_OK;
}

// ---- writer walks ----

int qv_config_videostream_iterate_changed(_qv_config *config, QV_ConfigVideoStreamCallback callback, void *context) {
    if (config == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_videostream_iterate_changed: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (VideoStreamItem *stream = config->deletedStreams; stream != nullptr; stream = stream->nextDeleted) {
        int result = callback(config, stream->id, stream, QV_CONFIG_DELETED, serial_text(&stream->changeInfo),
                              stream->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    WriterWalk<QV_ConfigVideoStreamCallback> walk{config, callback, context};
    int result = walk_table(config->streamTable, stream_writer_cb, &walk);
    if (result != 0) QV_STACK_TRACE();
    return result;
}

int qv_config_videostream_iterate_changed_channels(_qv_config *config, VideoStreamItem *stream,
                                                   QV_ConfigStreamChannelCallback callback, void *context) {
    if (config == nullptr || stream == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_videostream_iterate_changed_channels: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (QV_ConfigChannel *channel = stream->deletedChannels; channel != nullptr; channel = channel->nextDeleted) {
        int result = callback(config, channel->id, QV_CONFIG_DELETED, serial_text(&channel->changeInfo),
                              channel->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    // A copy, so that a callback changing the list cannot make the walk skip or repeat.
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    for (int i = 0; i < QV_CONFIG_MAX_STREAM_CHANNELS; ++i) ids[i] = stream->channelIds[i];
    for (int id : ids) {
        if (id < 1) continue;
        const QV_ConfigChannel *channel = qv_config_lookup_channel(config, id);
        if (channel == nullptr) continue;
        if (config->changesOnly && channel->changeInfo.status == QV_CONFIG_UNCHANGED) continue;
        int result = callback(config, id, channel->changeInfo.status, serial_text(&channel->changeInfo),
                              channel->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    return 0;
}

int qv_config_videostream_iterate_changed_devicemaps(_qv_config *config, VideoStreamItem *stream,
                                                     QV_ConfigDeviceMapCallback callback, void *context) {
    if (config == nullptr || stream == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_videostream_iterate_changed_devicemaps: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (int pass = 0; pass < 2; ++pass) {
        QV_ConfigDeviceMapping *map = pass == 0 ? stream->deletedDeviceMaps : stream->firstDeviceMap;
        for (; map != nullptr; map = map->next) {
            int status = pass == 0 ? static_cast<int>(QV_CONFIG_DELETED) : map->changeInfo.status;
            int result = callback(config, stream->id, map->deviceId, qv_string_get_charptr_or_empty(&map->mappingType),
                                  qv_string_get_charptr_or_empty(&map->deviceChannel), status,
                                  serial_text(&map->changeInfo), map->changeInfo.restartNeeded, context);
            if (result != 0) {
                QV_STACK_TRACE();
                return result;
            }
        }
    }
    return 0;
}

int qv_config_device_iterate_changed(_qv_config *config, QV_ConfigDeviceCallback callback, void *context) {
    if (config == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_device_iterate_changed: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (QV_ConfigDevice *device = config->deletedDevices; device != nullptr; device = device->nextDeleted) {
        int result = callback(config, device->id, device->typeIndex, device, QV_CONFIG_DELETED,
                              serial_text(&device->changeInfo), device->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    WriterWalk<QV_ConfigDeviceCallback> walk{config, callback, context};
    int result = walk_table(config->deviceTable, device_writer_cb, &walk);
    if (result != 0) QV_STACK_TRACE();
    return result;
}

int qv_config_camera_group_iterate_changed(_qv_config *config, QV_ConfigCameraGroupCallback callback, void *context) {
    if (config == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_camera_group_iterate_changed: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (QV_ConfigCameraGroup *group = config->deletedGroups; group != nullptr; group = group->nextDeleted) {
        int result = callback(config, group->number, group, QV_CONFIG_DELETED, serial_text(&group->changeInfo),
                              group->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    WriterWalk<QV_ConfigCameraGroupCallback> walk{config, callback, context};
    int result = walk_table(config->groupTable, group_writer_cb, &walk);
    if (result != 0) QV_STACK_TRACE();
    return result;
}

int qv_config_mosaic_channel_iterate_changed(_qv_config *config, QV_ConfigMosaicChannelCallback callback,
                                             void *context) {
    if (config == nullptr || callback == nullptr) {
        QV_CONFIG_ERROR("qv_config_mosaic_channel_iterate_changed: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    for (QV_ConfigMosaicChannel *mosaic = config->deletedMosaics; mosaic != nullptr; mosaic = mosaic->nextDeleted) {
        int result = callback(config, mosaic->id, mosaic->channel1, mosaic->channel2, QV_CONFIG_DELETED,
                              serial_text(&mosaic->changeInfo), mosaic->changeInfo.restartNeeded, context);
        if (result != 0) {
            QV_STACK_TRACE();
            return result;
        }
    }
    WriterWalk<QV_ConfigMosaicChannelCallback> walk{config, callback, context};
    int result = walk_table(config->mosaicTable, mosaic_writer_cb, &walk);
    if (result != 0) QV_STACK_TRACE();
    return result;
}
