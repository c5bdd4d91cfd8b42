// Entity records: construction, release, lookups, adds and deletes with tombstones.
#include "config/ConfigEntities.h"

#include <cstring>

#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVMalloc.h"

namespace {

const char *text_of(const QV_String *string) {
    return qv_string_get_charptr_or_empty(string);
}

bool map_matches(const QV_ConfigDeviceMapping *map, int deviceId, const char *mappingType, const char *deviceChannel) {
    return map->deviceId == deviceId && strcmp(text_of(&map->mappingType), mappingType) == 0 &&
           strcmp(text_of(&map->deviceChannel), deviceChannel) == 0;
}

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

void free_map_list(QV_ConfigDeviceMapping *map, void *config) {
    while (map != nullptr) {
        QV_ConfigDeviceMapping *next = map->next;
        qv_config_free_device_mapping(map, config);
        map = next;
    }
}

// Removes a channel id from the selected-input slots, keeping them packed.
void unselect_channel(_qv_config *config, int channelId) {
    for (int slot = 0; slot < QV_CONFIG_MAX_SELECTED_INPUTS; ++slot) {
        if (config->selectedInputs[slot] != channelId) continue;
        for (int next = slot + 1; next < QV_CONFIG_MAX_SELECTED_INPUTS; ++next)
            config->selectedInputs[next - 1] = config->selectedInputs[next];
        config->selectedInputs[QV_CONFIG_MAX_SELECTED_INPUTS - 1] = 0;
        return;
    }
}

int stream_of_device_cb(void *value, void *argument, int) {
    return static_cast<VideoStreamItem *>(value)->deviceId == *static_cast<int *>(argument) ? 1 : 0;
}

}  // namespace

// ---- constructors ----

QV_Status qv_config_new_videostream(VideoStreamItem **out, int streamId, int inputType, int status, const char *serial,
                                    int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_videostream");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_videostream);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    VideoStreamItem *stream = *out;
    stream->id = streamId;
    for (int &id : stream->channelIds) id = -1;
    stream->inputType = inputType;
    stream->deviceId = -1;
    return QV_OK;
}

QV_Status qv_config_new_channel(QV_ConfigChannel **out, int channelId, int streamId, int status, const char *serial,
                                int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_channel");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_channel);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    (*out)->id = channelId;
    (*out)->streamId = streamId;
    return QV_OK;
}

QV_Status qv_config_new_device(QV_ConfigDevice **out, int deviceId, int typeIndex, int status, const char *serial,
                               int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_device");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_device);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    (*out)->id = deviceId;
    (*out)->typeIndex = typeIndex;
    return QV_OK;
}

QV_Status qv_config_new_device_mapping(QV_ConfigDeviceMapping **out, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart) {
    if (out == nullptr || mappingType == nullptr || deviceChannel == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_device_mapping");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDeviceMapping *map = nullptr;
    QV_Status result = qv_config_entity_alloc(&map, status, serial, restart, qv_config_free_device_mapping);
    if (result == QV_OK) {
        map->deviceId = deviceId;
        result = qv_string_init_char(&map->mappingType, mappingType);
        if (result == QV_OK) result = qv_string_init_char(&map->deviceChannel, deviceChannel);
        if (result == QV_OK) result = qv_string_init_null(&map->deviceConfig);
        if (result != QV_OK) qv_config_free_device_mapping(map, nullptr);
    }
    if (result != QV_OK) {
        QV_STACK_TRACE();
        *out = nullptr;
        return result;
    }
    *out = map;
    return QV_OK;
}

QV_Status qv_config_new_camera_group(QV_ConfigCameraGroup **out, int groupNumber, int status, const char *serial,
                                     int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_camera_group");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_camera_group);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    (*out)->number = groupNumber;
    return QV_OK;
}

QV_Status qv_config_new_mosaic_channel(QV_ConfigMosaicChannel **out, int mosaicId, int channel1, int channel2,
                                       int status, const char *serial, int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_mosaic_channel");
        return QV_BAD_PARAMETER;
    }
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_mosaic_channel);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    (*out)->id = mosaicId;
    (*out)->channel1 = channel1;
    (*out)->channel2 = channel2;
    return QV_OK;
}

// ---- free callbacks ----

void qv_config_free_videostream(void *value, void *config) {
    auto *stream = static_cast<VideoStreamItem *>(value);
    if (stream == nullptr) return;
    qv_config_entity_free_tombstones(&stream->deletedChannels, static_cast<_qv_config *>(config));
    free_map_list(stream->firstDeviceMap, config);
    stream->firstDeviceMap = stream->lastDeviceMap = nullptr;
    free_map_list(stream->deletedDeviceMaps, config);
    stream->deletedDeviceMaps = nullptr;
    changeinfo_finish(&stream->changeInfo);
    qv_free(stream);
}

void qv_config_free_channel(void *value, void *) {
    auto *channel = static_cast<QV_ConfigChannel *>(value);
    if (channel == nullptr) return;
    changeinfo_finish(&channel->changeInfo);
    qv_free(channel);
}

void qv_config_free_device(void *value, void *) {
    auto *device = static_cast<QV_ConfigDevice *>(value);
    if (device == nullptr) return;
    changeinfo_finish(&device->changeInfo);
    qv_free(device);
}

void qv_config_free_device_mapping(void *value, void *) {
    auto *map = static_cast<QV_ConfigDeviceMapping *>(value);
    if (map == nullptr) return;
    qv_string_finish(&map->mappingType);
    qv_string_finish(&map->deviceChannel);
    qv_string_finish(&map->deviceConfig);
    changeinfo_finish(&map->changeInfo);
    qv_free(map);
}

void qv_config_free_camera_group(void *value, void *) {
    auto *group = static_cast<QV_ConfigCameraGroup *>(value);
    if (group == nullptr) return;
    qv_free(group->channelIds);
    changeinfo_finish(&group->changeInfo);
    qv_free(group);
}

void qv_config_free_mosaic_channel(void *value, void *) {
    auto *mosaic = static_cast<QV_ConfigMosaicChannel *>(value);
    if (mosaic == nullptr) return;
    changeinfo_finish(&mosaic->changeInfo);
    qv_free(mosaic);
}

// ---- lookups ----

VideoStreamItem *qv_config_lookup_videostream(const _qv_config *config, int streamId) {
    return qv_config_entity_find<VideoStreamItem>(config, streamId);
}

QV_ConfigChannel *qv_config_lookup_channel(const _qv_config *config, int channelId) {
    return qv_config_entity_find<QV_ConfigChannel>(config, channelId);
}

QV_ConfigDevice *qv_config_lookup_device(const _qv_config *config, int deviceId) {
    return qv_config_entity_find<QV_ConfigDevice>(config, deviceId);
}

QV_ConfigCameraGroup *qv_config_lookup_camera_group(const _qv_config *config, int groupNumber) {
    return qv_config_entity_find<QV_ConfigCameraGroup>(config, groupNumber);
}

QV_ConfigMosaicChannel *qv_config_lookup_mosaic_channel(const _qv_config *config, int mosaicId) {
    return qv_config_entity_find<QV_ConfigMosaicChannel>(config, mosaicId);
}

// ---- streams ----

QV_Status qv_config_add_videostream(_qv_config *config, int inputType, int streamId, int status, const char *serial,
                                    int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_videostream: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (streamId < 1) {
        QV_ERROR_AT("qv_config_add_videostream: invalid stream id %d", streamId);
        return QV_BAD_PARAMETER;
    }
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
    if (streamId > config->highestStreamId) config->highestStreamId = streamId;
    return QV_OK;
}

QV_Status qv_config_delete_videostream(_qv_config *config, int streamId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_videostream: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) return QV_OK;
    stream->deleting = 1;
    int ids[QV_CONFIG_MAX_STREAM_CHANNELS];
    memcpy(ids, stream->channelIds, sizeof(ids));
    QV_Status result = QV_OK;
    for (int id : ids) {
        if (id < 1 || qv_config_lookup_channel(config, id) == nullptr) continue;
        result = qv_config_delete_channel(config, id);
        if (result != QV_OK) break;
    }
    if (result == QV_OK) result = qv_config_entity_retire(config, stream);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

int find_videostream_by_device(const _qv_config *config, int deviceId) {
    if (config == nullptr || config->streamTable == nullptr) return -1;
    uint32_t key = 0;
    if (qv_hash_table_find_key(config->streamTable, stream_of_device_cb, &deviceId, &key) == 0) return -1;
    return static_cast<int>(key);
}

// ---- channels ----

QV_Status qv_config_add_channel(_qv_config *config, int streamId, int channelId, int status, const char *serial,
                                int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_channel: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (channelId < 1) {
        QV_ERROR_AT("qv_config_add_channel: invalid channel id %d", channelId);
        return QV_BAD_PARAMETER;
    }
    VideoStreamItem *stream = qv_config_lookup_videostream(config, streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_add_channel: video stream not found");
        return QV_BAD_PARAMETER;
    }
    if (stream->channelCount >= QV_CONFIG_MAX_STREAM_CHANNELS) {
        QV_LOG_AT(QV_LOG_WARNING,
                  "qv_config_add_channel: too many channels in the video stream %d to add channel %d - max %d",
                  streamId, channelId, QV_CONFIG_MAX_STREAM_CHANNELS);
        return QV_BAD_PARAMETER;
    }
    if (qv_config_lookup_channel(config, channelId) != nullptr) {
        QV_LOG_AT(QV_LOG_WARNING, "qv_config_add_channel: channel %d already exists, can't add to stream %d",
                  channelId, streamId);
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = nullptr;
    QV_Status result = qv_config_new_channel(&channel, channelId, streamId, status, serial, restart);
    if (result == QV_OK) result = qv_config_entity_insert(config, channel);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    if (channelId > config->highestChannelId) config->highestChannelId = channelId;
    stream->channelIds[stream->channelCount++] = channelId;
    return QV_OK;
}

QV_Status qv_config_delete_channel(_qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_channel: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_delete_channel: channel does not exist");
        return QV_BAD_PARAMETER;
    }
    unselect_channel(config, channelId);
    VideoStreamItem *stream = qv_config_lookup_videostream(config, channel->streamId);
    QV_Status result;
    if (stream != nullptr)
        result = qv_config_entity_retire(config, channel, &stream->deletedChannels);
    else
        result = qv_hash_table_remove(config->channelTable, qv_config_key(channelId), 1, 0);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    if (stream == nullptr) return QV_OK;

    int slot = 0;
    while (slot < QV_CONFIG_MAX_STREAM_CHANNELS && stream->channelIds[slot] != channelId) ++slot;
    if (slot == QV_CONFIG_MAX_STREAM_CHANNELS) return QV_OK;
    for (; slot + 1 < QV_CONFIG_MAX_STREAM_CHANNELS; ++slot) stream->channelIds[slot] = stream->channelIds[slot + 1];
    stream->channelIds[QV_CONFIG_MAX_STREAM_CHANNELS - 1] = -1;
    if (stream->channelCount > 1) {
        stream->channelCount--;
    } else if (!stream->deleting) {
        result = qv_config_delete_videostream(config, stream->id);
        if (result != QV_OK) QV_STACK_TRACE();
    }
    return result;
}

// ---- devices ----

QV_Status qv_config_add_device(_qv_config *config, int deviceId, int typeIndex, int status, const char *serial,
                               int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_device: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (deviceId < 1) {
        QV_ERROR_AT("qv_config_add_device: invalid device id %d", deviceId);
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
    if (deviceId > config->highestDeviceId) config->highestDeviceId = deviceId;
    return QV_OK;
}

QV_Status qv_config_delete_device(_qv_config *config, int deviceId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_delete_device: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigDevice *device = qv_config_lookup_device(config, deviceId);
    if (device == nullptr) return QV_OK;
    // Maps of the device go without tombstones; the streams it feeds are deleted.
    qv_config_entity_each<VideoStreamItem>(config, [config, deviceId](VideoStreamItem *stream) {
        QV_ConfigDeviceMapping *map = stream->firstDeviceMap;
        while (map != nullptr) {
            QV_ConfigDeviceMapping *next = map->next;
            if (map->deviceId == deviceId) {
                unlink_map(stream, map);
                qv_config_free_device_mapping(map, config);
            }
            map = next;
        }
        return 0;
    });
    QV_Status result = QV_OK;
    for (int streamId = find_videostream_by_device(config, deviceId); streamId != -1 && result == QV_OK;
         streamId = find_videostream_by_device(config, deviceId))
        result = qv_config_delete_videostream(config, streamId);
    if (result == QV_OK) result = qv_config_entity_retire(config, device);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// ---- device maps ----

QV_Status qv_config_add_device_mapping(_qv_config *config, int streamId, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart) {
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
    unlink_map(stream, map);
    if (qv_config_entity_keeps_tombstone(config, map)) {
        changeinfo_mark_deleted(&map->changeInfo);
        map->next = stream->deletedDeviceMaps;
        stream->deletedDeviceMaps = map;
    } else {
        qv_config_free_device_mapping(map, config);
    }
    return QV_OK;
}

QV_ConfigDeviceMapping *find_stream_device_mapping(const _qv_config *config, int streamId, int deviceId,
                                                   const char *mappingType, const char *deviceChannel) {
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

// ---- camera groups ----

QV_Status qv_config_add_group(_qv_config *config, int groupNumber, int status, const char *serial, int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_group: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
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
    if (groupNumber > config->highestGroupNumber) config->highestGroupNumber = groupNumber;
    return QV_OK;
}

QV_Status qv_config_delete_group(_qv_config *config, int groupNumber) {
    QV_ConfigCameraGroup *group = qv_config_entity_for<QV_ConfigCameraGroup>(
        config, groupNumber, "qv_config_delete_group", "unknown ID", "unknown ID");
    if (group == nullptr) return QV_BAD_PARAMETER;
    QV_Status result = qv_config_entity_retire(config, group);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// ---- mosaic channels ----

QV_Status qv_config_add_mosaic_channel(_qv_config *config, int channel1, int channel2, int status, const char *serial,
                                       int restart) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_mosaic_channel: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    config->highestMosaicId++;
    QV_Status result =
        real_add_mosaic_channel(config, config->highestMosaicId, channel1, channel2, status, serial, restart);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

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
    // An add from the GUI (no serial) needs both channels; a document may name missing ones.
    if (serial == nullptr) {
        bool missing = false;
        for (int id : {channel1, channel2}) {
            if (qv_config_lookup_channel(config, id) != nullptr) continue;
            QV_ERROR_AT("qv_config_add_mosaic_channel: channel %d not found for pair %d,%d", id, channel1, channel2);
            missing = true;
        }
        if (missing) return QV_BAD_PARAMETER;
    }
    QV_ConfigMosaicChannel *mosaic = nullptr;
    QV_Status result = qv_config_new_mosaic_channel(&mosaic, mosaicId, channel1, channel2, status, serial, restart);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    if (mosaicId > config->highestMosaicId) config->highestMosaicId = mosaicId;
    result = qv_config_entity_insert(config, mosaic);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

QV_Status qv_config_delete_mosaic_channel(_qv_config *config, int mosaicId) {
    QV_ConfigMosaicChannel *mosaic = qv_config_entity_for<QV_ConfigMosaicChannel>(
        config, mosaicId, "qv_config_delete_mosaic_channel", "pConfig == NULL", "mosaicId does not exist");
    if (mosaic == nullptr) return QV_BAD_PARAMETER;
    const bool tombstone = qv_config_entity_keeps_tombstone(config, mosaic);
    QV_Status result = qv_config_entity_retire(config, mosaic);
    // A failing removal leaves a mosaic channel that keeps a tombstone in the table.
    if (result != QV_OK && tombstone) return QV_OK;
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}
