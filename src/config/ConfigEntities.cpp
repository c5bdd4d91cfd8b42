// Entity records: construction with the defaults of an add, release, lookups, field
// stores and the copies shared by the import and the merge.
#include "config/ConfigEntities.h"

#include <cstring>
#include <utility>

#include "config/ConfigInternal.h"
#include "domain/EventDescriptor.h"
#include "domain/ObjectClass.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVMalloc.h"

namespace {

// JPEG quality for a new channel; the three constants below it apply to a new stream. They are
// only starting values: the copy functions at the end overwrite them, so a channel created with 70
// and then copied from one with 85 ends at 85.
constexpr int kDefaultJpegQuality = 70;
constexpr int kDefaultVideoFormat = 2;
constexpr int kDefaultScale = 2;
constexpr int kDefaultColorChannels = 3;

// Releases a whole chain linked through next. The caller must clear its own head and tail pointers
// afterwards, because only the nodes are freed here.
void free_map_list(QV_ConfigDeviceMapping *map, void *config) {
    while (map != nullptr) {
        // Read the link before the free, since the node's memory is gone once
        // qv_config_free_device_mapping returns.
        QV_ConfigDeviceMapping *next = map->next;
        qv_config_free_device_mapping(map, config);
        map = next;
    }
}

// Finishes each descriptor, then frees the array that held the pointers. Pointer and count are
// reset together, so a second call finds nothing to release. A null array with a non-zero count
// and null slots inside the array are both tolerated.
void free_events(QV_ConfigChannel *channel) {
    for (int i = 0; i < channel->numEvents && channel->events != nullptr; ++i)
        if (channel->events[i] != nullptr) qv_eventdescript_finish(&channel->events[i]);
    qv_free(channel->events);
    channel->events = nullptr;
    channel->numEvents = 0;
}

// Same scheme as free_events: zones are owned one by one through the pointer array, so each is
// finished before the array goes. Zone pointers handed out earlier are dangling after this.
void free_zones(QV_ConfigChannel *channel) {
    for (int i = 0; i < channel->numZones && channel->zones != nullptr; ++i)
        if (channel->zones[i] != nullptr) qv_zone_finish(&channel->zones[i]);
    qv_free(channel->zones);
    channel->zones = nullptr;
    channel->numZones = 0;
}

// Deep copy, so both records keep their own buffer and can be freed independently. A source
// without text is passed on as an empty string instead of a null pointer.
QV_Status copy_text(QV_String *target, const QV_String *source) {
    return qv_string_copy_char(target, qv_string_get_charptr_or_empty(source));
}

}  // namespace

// ---- constructors ----

QV_Status qv_config_new_videostream(VideoStreamItem **out, int streamId, int inputType, int status, const char *serial,
                                    int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_videostream");
        return QV_BAD_PARAMETER;
    }
    // The free callback is handed over together with the record, which is why all the free
    // functions share the (void *, void *) signature.
    QV_Status result = qv_config_entity_alloc(out, status, serial, restart, qv_config_free_videostream);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    VideoStreamItem *stream = *out;
    stream->id = streamId;
    // The loop variable must be a reference, otherwise the slots themselves would not be changed.
    // Each slot starts at -1, meaning no channel, and so do the device, frame and network numbers
    // set below.
    for (int &id : stream->channelIds) id = -1;
    stream->inputType = inputType;
    stream->videoFormat = kDefaultVideoFormat;
    stream->scale = kDefaultScale;
    stream->deviceId = -1;
    stream->deviceInputNumber = -1;
    stream->endFrame = -1;
    stream->colorChannels = kDefaultColorChannels;
    stream->toSave = 1;
    stream->networkCameraId = -1;
    stream->networkScale = 1;
    stream->networkPort = -1;
    return QV_OK;
}

// Builds a channel with its id and stream number. The stream number is stored as given; whether
// such a stream exists is not checked here.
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
    QV_ConfigChannel *channel = *out;
    channel->id = channelId;
    // The original id starts equal to the id and is stored separately, so a later change of one
    // leaves the other as it was.
    channel->originalId = channelId;
    // -1 means the channel is in no camera group, the same value qv_config_free_camera_group uses
    // when it takes a member out.
    channel->cameraGroup = -1;
    channel->streamId = streamId;
    channel->jpegQuality = kDefaultJpegQuality;
    return QV_OK;
}

QV_Status qv_config_new_device(QV_ConfigDevice **out, int deviceId, int typeIndex, int status, const char *serial,
                               int restart) {
    if (out == nullptr) {
        QV_NULL_PARAMETER("qv_config_new_device");
        return QV_BAD_PARAMETER;
    }
    // Built in a local pointer and published through out only once the type name is stored, so the
    // caller gets either a finished device or null.
    QV_ConfigDevice *device = nullptr;
    QV_Status result = qv_config_entity_alloc(&device, status, serial, restart, qv_config_free_device);
    if (result == QV_OK) {
        device->id = deviceId;
        device->typeIndex = typeIndex;
        device->hostPort = -1;
        result = qv_string_copy_char(&device->typeName, qv_device_type_get_name(typeIndex));
        // Undo the allocation when the name can't be stored. No config is passed, which is fine
        // because this free callback ignores it.
        if (result != QV_OK) qv_config_free_device(device, nullptr);
    }
    // Shared exit for both failures: the allocation may have failed, or the record may already
    // have been freed just above. Clearing the out-pointer keeps the caller from holding a freed
    // device.
    if (result != QV_OK) {
        QV_STACK_TRACE();
        *out = nullptr;
        return result;
    }
    *out = device;
    return QV_OK;
}

// Both texts are required and are copied into the mapping. The new mapping is not linked to a
// stream here; the caller has to put it in a list.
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
        // Each step runs only while the previous ones succeeded, so result holds the first error.
        // The cleanup below finishes all three strings even if only the first was set up, so it
        // relies on the allocated record having strings that can be finished.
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

// Stores the two channel ids without looking them up, so a caller that needs existing channels
// must check them first.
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
    // The tombstones of deleted channels are released with the config, so this has to happen while
    // the stream still exists.
    qv_config_entity_free_tombstones(&stream->deletedChannels, static_cast<_qv_config *>(config));
    free_map_list(stream->firstDeviceMap, config);
    // The tail pointed into the list just freed, so both ends are cleared together. Deleted
    // mappings hang in a separate list and need their own pass.
    stream->firstDeviceMap = stream->lastDeviceMap = nullptr;
    free_map_list(stream->deletedDeviceMaps, config);
    stream->deletedDeviceMaps = nullptr;
    for (QV_String *text : {&stream->name, &stream->videoFileName, &stream->jpegBaseDir, &stream->networkIpAddress,
                            &stream->networkUserName, &stream->networkPassword})
        qv_string_finish(text);
    changeinfo_finish(&stream->changeInfo);
    qv_free(stream);
}

void qv_config_free_channel(void *value, void *) {
    auto *channel = static_cast<QV_ConfigChannel *>(value);
    if (channel == nullptr) return;
    // Events and zones need an element-by-element release, while scene objects and mosaic ids are
    // plain arrays freed in one call.
    free_events(channel);
    free_zones(channel);
    qv_free(channel->sceneObjects);
    qv_free(channel->mosaicIds);
    qv_string_finish(&channel->cameraName);
    changeinfo_finish(&channel->changeInfo);
    qv_free(channel);
}

void qv_config_free_device(void *value, void *) {
    auto *device = static_cast<QV_ConfigDevice *>(value);
    if (device == nullptr) return;
    for (QV_String *text : {&device->uuid, &device->typeName, &device->name, &device->description, &device->hostAddress,
                            &device->hostUserName, &device->hostPassword, &device->deviceConfig})
        qv_string_finish(text);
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

// Frees the group and first detaches its members. With a null config no channel can be looked up,
// so members are left as they are and only the memory is released.
void qv_config_free_camera_group(void *value, void *config) {
    auto *group = static_cast<QV_ConfigCameraGroup *>(value);
    if (group == nullptr) return;
    // Only members that still name this group leave it.
    auto *owner = static_cast<_qv_config *>(config);
    for (int i = 0; owner != nullptr && i < group->channelCount && group->channelIds != nullptr; ++i) {
        const QV_ConfigChannel *channel = qv_config_lookup_channel(owner, group->channelIds[i]);
        // Example: group 3 lists channels 5, 0 and 7, and channel 7 has since moved to group 4.
        // Channel 5 is set to -1, 0 is skipped as not a real id, and 7 keeps group 4.
        if (group->channelIds[i] > 0 && channel != nullptr && channel->cameraGroup == group->number)
            set_channel_group(owner, group->channelIds[i], -1, false);
    }
    // The id array is freed only after the loop above, which still reads it.
    qv_free(group->channelIds);
    qv_string_finish(&group->name);
    changeinfo_finish(&group->changeInfo);
    qv_free(group);
}

void qv_config_free_mosaic_channel(void *value, void *) {
    auto *mosaic = static_cast<QV_ConfigMosaicChannel *>(value);
    if (mosaic == nullptr) return;
    qv_free(mosaic->firstPoints);
    qv_free(mosaic->secondPoints);
    changeinfo_finish(&mosaic->changeInfo);
    qv_free(mosaic);
}

// ---- lookups ----

VideoStreamItem *qv_config_lookup_videostream(const _qv_config *config, int streamId) {
    // Record type and id together select the entity, so a stream and a channel may share the same
    // number. Callers must check the result for null, as qv_config_free_camera_group does.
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

// ---- field stores ----

QV_Status qv_config_store_text(QV_String *field, const char *text, bool *changed) {
    *changed = false;
    // The comparison is case-sensitive and treats an unset field like an empty one, so storing an
    // empty text in an unset field reports no change. The text must not be null.
    if (strcmp(qv_string_get_charptr_or_empty(field), text) == 0) return QV_OK;
    // If the copy fails, changed is still false, so check the status before relying on the flag.
    QV_Status result = qv_string_copy_char(field, text);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    *changed = true;
    return QV_OK;
}

// Fills the caller's buffer with message 217 in the current interface language, with the channel
// id inserted for chanId. The text therefore depends on the language at the time of the call.
QV_Status qv_config_default_camera_name(int channelId, char *buffer, size_t size) {
    QV_Status result = qv_build_string_with_variables_args(
        buffer, size, 1, qv_gui_get_lang(), qv_get_gui_global_code(217), QV_ARG_INT, "chanId", channelId, QV_ARG_END);
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// ---- copies ----

QV_Status qv_config_copy_device_fields(QV_ConfigDevice *target, const QV_ConfigDevice *source) {
    // Pairs of target and source let one loop copy all texts with one error path. The id and
    // change info are not in the list and stay the target's own.
    const std::pair<QV_String *, const QV_String *> texts[] = {{&target->typeName, &source->typeName},
                                                               {&target->name, &source->name},
                                                               {&target->description, &source->description},
                                                               {&target->deviceConfig, &source->deviceConfig},
                                                               {&target->uuid, &source->uuid},
                                                               {&target->hostAddress, &source->hostAddress},
                                                               {&target->hostUserName, &source->hostUserName},
                                                               {&target->hostPassword, &source->hostPassword}};
    for (const auto &[to, from] : texts) {
        QV_Status result = copy_text(to, from);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            // A failure here leaves the texts copied so far in the target, while port and flip
            // flag are still the old ones. The target is then a mixture and should not be used as
            // a complete copy.
            return result;
        }
    }
    target->hostPort = source->hostPort;
    target->videoFlipped = source->videoFlipped;
    return QV_OK;
}

// Copies the general settings but swaps the network ones, which is why source is not const. Ids,
// channel slots and device mappings of the target are untouched.
QV_Status qv_config_copy_videostream_fields(VideoStreamItem *target, VideoStreamItem *source) {
    const std::pair<QV_String *, const QV_String *> texts[] = {{&target->name, &source->name},
                                                               {&target->videoFileName, &source->videoFileName},
                                                               {&target->jpegBaseDir, &source->jpegBaseDir}};
    for (const auto &[to, from] : texts) {
        QV_Status result = copy_text(to, from);
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
    }
    target->inputType = source->inputType;
    target->videoFormat = source->videoFormat;
    target->scale = source->scale;
    target->boardIndex = source->boardIndex;
    target->inputNumber = source->inputNumber;
    target->startFrame = source->startFrame;
    target->endFrame = source->endFrame;
    target->colorChannels = source->colorChannels;
    target->deviceId = source->deviceId;
    target->deviceInputNumber = source->deviceInputNumber;
    target->displayFlag = source->displayFlag;
    // Swapping hands over the string buffers without allocating, so nothing can fail from here on.
    // Example: target port -1 and source port 8080 end as 8080 and -1. A second call with the same
    // pair would swap the old network values back.
    std::swap(target->networkVideoType, source->networkVideoType);
    std::swap(target->networkIpAddress, source->networkIpAddress);
    std::swap(target->networkUserName, source->networkUserName);
    std::swap(target->networkPassword, source->networkPassword);
    std::swap(target->networkCameraId, source->networkCameraId);
    std::swap(target->networkScale, source->networkScale);
    std::swap(target->networkPort, source->networkPort);
    return QV_OK;
}

// Takes over a channel's settings and contents while id, stream and camera group stay the
// target's. The name is copied first because it is the only step that can fail; on error neither
// record has lost its lists.
QV_Status qv_config_copy_channel_fields(QV_ConfigChannel *target, QV_ConfigChannel *source) {
    QV_Status result = copy_text(&target->cameraName, &source->cameraName);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    target->sceneType = source->sceneType;
    target->jpegQuality = source->jpegQuality;
    target->imageStreamFromEvProc = source->imageStreamFromEvProc;
    target->jpegInProcLayer = source->jpegInProcLayer;
    target->jpegAllNeededSizesOnSlave = source->jpegAllNeededSizesOnSlave;
    target->productType = source->productType;
    // Each array must move together with its count, because the free functions walk the array by
    // that count. Example: with 2 events in the target and 5 in the source, the target ends with 5
    // and the source with the old 2, which are released when the source is freed. Pointers taken
    // from the target's lists before the call belong to the source afterwards.
    std::swap(target->events, source->events);
    std::swap(target->numEvents, source->numEvents);
    std::swap(target->zones, source->zones);
    std::swap(target->numZones, source->numZones);
    std::swap(target->sceneObjects, source->sceneObjects);
    std::swap(target->numSceneObjects, source->numSceneObjects);
    return QV_OK;
}
