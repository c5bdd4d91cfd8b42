// Channels: adds, deletes and renumbering, their own settings and picture options.
#include "config/ConfigChannel.h"

#include <cstring>

#include "config/ConfigChannelContents.h"
#include "config/ConfigGroup.h"
#include "config/ConfigInternal.h"
#include "config/ConfigStream.h"
#include "runtime/ErrorHandler.h"

namespace {

// Room for a default camera name.
constexpr size_t kCameraNameSize = 256;

// The mark for ordinary channel settings. Kind 2 never lowers a restart flag that is already at
// kind 1; changes that need kind 1 call changeinfo_mark_modified directly.
void mark_channel(QV_ConfigChannel *channel) {
    changeinfo_mark_modified(&channel->changeInfo, QV_CONFIG_RESTART_KIND_2);
}

// Removes the id from a stream's channel list; the later ids move up, the freed last entry is -1.
bool remove_stream_channel(VideoStreamItem *stream, int channelId) {
    // The search covers the whole array and does not rely on channelCount, which the caller must
    // adjust itself. Removing 7 from 4, 7, 9, -1 stops at slot 1, moves 9 down and leaves 4, 9,
    // -1, -1.
    int slot = 0;
    while (slot < QV_CONFIG_MAX_STREAM_CHANNELS && stream->channelIds[slot] != channelId) ++slot;
    if (slot == QV_CONFIG_MAX_STREAM_CHANNELS) return false;
    for (; slot + 1 < QV_CONFIG_MAX_STREAM_CHANNELS; ++slot) stream->channelIds[slot] = stream->channelIds[slot + 1];
    stream->channelIds[QV_CONFIG_MAX_STREAM_CHANNELS - 1] = -1;
    return true;
}

// The tombstone of a loaded mosaic channel under its old pair: the server sees the old pair
// deleted and the renumbered one added.
QV_Status retire_mosaic_pair(_qv_config *config, QV_ConfigMosaicChannel *mosaic) {
    // The copy has to be made while channel1 and channel2 still hold the old ids, so the caller
    // rewrites them only afterwards. Renumbering 3 to 8 in the pair 3/5 leaves a deleted 3/5 in
    // the list and a live 8/5 marked as added.
    QV_ConfigMosaicChannel *copy = nullptr;
    QV_Status result = qv_config_new_mosaic_channel(
        &copy, mosaic->id, mosaic->channel1, mosaic->channel2, QV_CONFIG_DELETED,
        qv_string_get_charptr_or_empty(&mosaic->changeInfo.serial), mosaic->changeInfo.restartNeeded);
    if (result != QV_OK) return result;
    // The tombstone is linked in at the head of deletedMosaics, and the live entry changes only
    // once the copy exists. A failed allocation therefore leaves both as they were.
    copy->nextDeleted = config->deletedMosaics;
    config->deletedMosaics = copy;
    // With the added status, a further renumbering creates no second tombstone, because the caller
    // skips mosaics that are already added.
    mosaic->changeInfo.status = QV_CONFIG_ADDED;
    mosaic->changeInfo.restartNeeded = QV_CONFIG_RESTART_KIND_1;
    return QV_OK;
}

// A picture flag of a channel: "<function>: pConfig == NULL" or "<function>: unknown channel".
QV_Status set_channel_flag(_qv_config *config, int channelId, int QV_ConfigChannel::*field, int value,
                           const char *function, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    // The file and line defaults are evaluated where this helper is called, so a logged error
    // points at the public setter and not at this line.
    QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(config, channelId, function, "pConfig == NULL",
                                                                       "unknown channel", file, line);
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // The channel is marked only when qv_config_store returns true, so storing without a change
    // does not make the channel appear in a changes-only document.
    if (qv_config_store(&(channel->*field), value)) mark_channel(channel);
    return QV_OK;
}

// Returns 0 for an unknown channel, which a caller cannot tell from a flag that is off.
int get_channel_flag(const _qv_config *config, int channelId, int QV_ConfigChannel::*field, const char *function,
                     const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, function, "unknown channel", "unknown channel", file, line);
    return channel != nullptr ? channel->*field : 0;
}

}  // namespace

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
    // This check guards the append at the end of the function, which writes to channelIds at index
    // channelCount.
    if (stream->channelCount >= QV_CONFIG_MAX_STREAM_CHANNELS) {
        QV_LOG_AT(QV_LOG_WARNING,
                  "qv_config_add_channel: too many channels in the video stream %d to add channel %d - max %d",
                  streamId, channelId, QV_CONFIG_MAX_STREAM_CHANNELS);
        return QV_BAD_PARAMETER;
    }
    // Channel ids are unique across the whole configuration, not just within one stream, because
    // one table holds the channels of all streams.
    if (qv_config_lookup_channel(config, channelId) != nullptr) {
        QV_LOG_AT(QV_LOG_WARNING, "qv_config_add_channel: channel %d already exists, can't add to stream %d", channelId,
                  streamId);
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = nullptr;
    QV_Status result = qv_config_new_channel(&channel, channelId, streamId, status, serial, restart);
    if (result == QV_OK) {
        // Set directly instead of through qv_config_set_channel_product, so the new channel keeps
        // the status and restart flag passed in.
        channel->productType = config->defaultProductType;
        // The default name belongs to the new channel: it marks nothing.
        char name[kCameraNameSize];
        result = qv_config_default_camera_name(channelId, name, sizeof(name));
        if (result == QV_OK) result = qv_string_copy_char(&channel->cameraName, name);
        // The channel is not in the table yet at this point, so a failed name has to release it
        // here.
        if (result != QV_OK) qv_config_free_channel(channel, config);
    }
    if (result == QV_OK) result = qv_config_entity_insert(config, channel);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Stream list and highest id are updated only after the insert has succeeded, so a failed add
    // leaves no id behind that has no channel.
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
    // Selections, mosaics and the camera group refer to the channel by its id, so they are cleaned
    // up while the channel can still be found in the table.
    qv_config_unselect_channel(config, channelId);
    delete_channel_mosaics(config, channel);
    if (channel->cameraGroup != -1) qv_config_delete_camera_from_group(config, channelId);

    // The stream is fetched before the channel is removed, because the lookup reads
    // channel->streamId. Below the removal only channelId is used, never the channel pointer.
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
    // Without a stream, or when the stream did not list the id, there is no count to adjust and
    // the delete is complete.
    if (stream == nullptr || !remove_stream_channel(stream, channelId)) return QV_OK;
    // A stream does not outlive its last channel. With two channels the count drops to 1; with
    // one, the stream itself is deleted, unless its deleting flag shows that a stream delete is
    // already under way, which would otherwise be started again from here.
    if (stream->channelCount > 1) {
        stream->channelCount--;
    } else if (!stream->deleting) {
        result = qv_config_delete_videostream(config, stream->id);
        if (result != QV_OK) QV_STACK_TRACE();
    }
    return result;
}

QV_Status qv_config_change_channelID(_qv_config *config, int oldId, int newId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_change_channelID: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (oldId == newId) {
        QV_ERROR_AT("qv_config_change_channelID: no change in ID");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, oldId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_change_channelID: old channel ID not found");
        return QV_BAD_PARAMETER;
    }
    if (newId < 1) {
        QV_ERROR_AT("qv_config_change_channelID: invalid new channel ID %d", newId);
        return QV_BAD_PARAMETER;
    }
    if (qv_config_lookup_channel(config, newId) != nullptr) {
        QV_ERROR_AT("qv_config_change_channelID: new channel ID already exists");
        return QV_BAD_PARAMETER;
    }
    // The last of the checks: up to here nothing has been modified, so a refused renumbering
    // leaves the configuration as it was.
    VideoStreamItem *stream = qv_config_lookup_videostream(config, channel->streamId);
    if (stream == nullptr) {
        QV_ERROR_AT("qv_config_change_channelID: videostream not found");
        return QV_BAD_PARAMETER;
    }
    // The table key moves first, since it is the step that can be refused. Once it succeeds,
    // lookups find the channel under newId only, and the remaining references have to follow.
    QV_Status result = qv_hash_table_change_key(config->channelTable, qv_config_key(oldId), qv_config_key(newId));
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    channel->id = newId;
    // In changes-only mode originalId keeps its earlier value, so the id from before the
    // renumbering is still known. Otherwise the new id becomes the original one.
    if (!config->changesOnly) channel->originalId = newId;
    if (newId > config->highestChannelId) config->highestChannelId = newId;
    // A new id needs restart kind 1, stronger than the kind 2 that mark_channel gives for ordinary
    // settings.
    changeinfo_mark_modified(&channel->changeInfo, QV_CONFIG_RESTART_KIND_1);

    for (int &id : stream->channelIds)
        if (id == oldId) id = newId;
    // The selected inputs belong to the configuration record, not to an entity, so a replaced slot
    // marks the record itself and leaves its restart flag alone.
    for (int &slot : config->selectedInputs) {
        if (slot != oldId) continue;
        slot = newId;
        changeinfo_mark_changed(&config->changeInfo);
    }

    if (channel->cameraGroup != -1) {
        QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, channel->cameraGroup);
        bool replaced = false;
        for (int i = 0; group != nullptr && i < group->channelCount; ++i) {
            if (group->channelIds[i] != oldId) continue;
            group->channelIds[i] = newId;
            replaced = true;
        }
        // When the group is gone or does not list the old id, the channel is detached from it with
        // -1. The problem is logged, but the renumbering still goes on and can return QV_OK.
        if (group == nullptr) {
            QV_ERROR_AT("qv_config_change_channelID: camera group %d not found", channel->cameraGroup);
            channel->cameraGroup = -1;
        } else if (!replaced) {
            QV_ERROR_AT("qv_config_change_channelID: channel %d not found in camera group %d", oldId,
                        channel->cameraGroup);
            channel->cameraGroup = -1;
        } else {
            changeinfo_mark_modified(&group->changeInfo, QV_CONFIG_RESTART_KIND_1);
        }
    }

    // The channel's mosaicIds are ids of mosaics, not of channels, so the list itself stays valid
    // and only the pairs inside the mosaics are rewritten.
    for (int i = 0; i < channel->mosaicCount && channel->mosaicIds != nullptr; ++i) {
        QV_ConfigMosaicChannel *mosaic = qv_config_lookup_mosaic_channel(config, channel->mosaicIds[i]);
        if (mosaic == nullptr) continue;
        // Only changes-only mode needs the old pair as a tombstone. A mosaic that is already added
        // just gets its new channel id.
        if (config->changesOnly && mosaic->changeInfo.status != QV_CONFIG_ADDED) {
            result = retire_mosaic_pair(config, mosaic);
            if (result != QV_OK) {
                QV_STACK_TRACE();
                return result;
            }
        }
        // Both sides are tested independently, since the channel can stand on either side of the
        // pair.
        if (mosaic->channel1 == oldId) mosaic->channel1 = newId;
        if (mosaic->channel2 == oldId) mosaic->channel2 = newId;
    }
    return QV_OK;
}

QV_Status qv_config_set_camera_name(_qv_config *config, int channelId, const char *name) {
    if (config == nullptr || name == nullptr) {
        QV_ERROR_AT("qv_config_set_camera_name: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_set_camera_name: unknown channel");
        return QV_BAD_PARAMETER;
    }
    char defaultName[kCameraNameSize];
    // An empty name is a request for the default name, built from the channel id, so the stored
    // name is not left empty by this call.
    if (name[0] == '\0') {
        QV_Status result = qv_config_default_camera_name(channelId, defaultName, sizeof(defaultName));
        if (result != QV_OK) {
            QV_STACK_TRACE();
            return result;
        }
        name = defaultName;
    }
    bool changed = false;
    QV_Status result = qv_config_store_text(&channel->cameraName, name, &changed);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Setting the name the channel already has, including the default one through an empty string,
    // leaves its change record alone.
    if (changed) mark_channel(channel);
    return QV_OK;
}

// An unknown channel yields an empty string without a log entry; only a null configuration is
// logged.
const char *qv_config_get_camera_name(const _qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_camera_name: pConfig == NULL");
        return "";
    }
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? qv_string_get_charptr_or_empty(&channel->cameraName) : "";
}

QV_Status qv_config_set_channel_product(_qv_config *config, int channelId, int product) {
    QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_set_channel_product", "NULL pointer parameter", "unknown channel");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // Product 0 stands for the configuration's default. The value is resolved now and stored in
    // the channel, and the comparison below uses the resolved value: 0 marks nothing if the
    // channel already has the default product.
    if (product == 0) product = config->defaultProductType;
    // A new product changes what the server runs: a full restart.
    if (qv_config_store(&channel->productType, product))
        changeinfo_mark_modified(&channel->changeInfo, QV_CONFIG_RESTART_KIND_1);
    return QV_OK;
}

// 0 is the failure result here, matching the setter, where 0 is not a product of its own.
int qv_config_get_channel_product(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_get_channel_product", "NULL pointer parameter", "unknown channel");
    return channel != nullptr ? channel->productType : 0;
}

QV_Status qv_config_set_original_channelID(_qv_config *config, int channelId, int originalId) {
    QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_set_original_channelID", "channel doesn't exist", "channel doesn't exist");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // Bookkeeping only: the change record is not marked, so this alone does not make the channel
    // count as changed.
    channel->originalId = originalId;
    return QV_OK;
}

// Returns -1 for an unknown channel, without logging.
int qv_config_get_original_channelID(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? channel->originalId : -1;
}

QV_Bool qv_config_is_channel_valid(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? channel->valid : QV_FALSE;
}

QV_Bool qv_config_is_channel_tamper_valid(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr ? channel->tamperValid : QV_FALSE;
}

// An unknown channel is ignored and still gives QV_OK, unlike the setters for name, product and
// picture options. The change record is not marked either.
QV_Status qv_config_set_channel_tamper_valid(_qv_config *config, int channelId, int flag) {
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel != nullptr) channel->tamperValid = flag;
    return QV_OK;
}

// ---- picture options ----

QV_Status qv_config_set_jpeg_quality(_qv_config *config, int channelId, int quality) {
    // The range is checked before the channel is looked up, so 0 or 101 is refused for any channel
    // id, while 1 and 100 are accepted.
    if (quality < 1 || quality > 100) {
        QV_ERROR_AT("qv_config_set_jpeg_quality: Invalid quality value");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(config, channelId, "qv_config_set_jpeg_quality",
                                                                       "unknown channel", "unknown channel");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (qv_config_store(&channel->jpegQuality, quality)) mark_channel(channel);
    return QV_OK;
}

int qv_config_get_jpeg_quality(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_get_jpeg_quality", "pConfig == NULL", "unknown channel");
    // The fallback is 1, the lowest quality the setter accepts, so callers get a value within the
    // range even for an unknown channel.
    return channel != nullptr ? channel->jpegQuality : 1;
}

// This and the other two flag setters differ only in the member pointer and the function name
// handed to set_channel_flag. The name must match the function, as it becomes part of the error
// text.
QV_Status qv_config_set_image_stream_from_evproc(_qv_config *config, int channelId, int flag) {
    return set_channel_flag(config, channelId, &QV_ConfigChannel::imageStreamFromEvProc, flag,
                            "qv_config_set_image_stream_from_evproc");
}

int qv_config_get_image_stream_from_evproc(const _qv_config *config, int channelId) {
    return get_channel_flag(config, channelId, &QV_ConfigChannel::imageStreamFromEvProc,
                            "qv_config_get_image_stream_from_evproc");
}

QV_Status qv_config_set_jpeg_in_proc_layer(_qv_config *config, int channelId, int flag) {
    return set_channel_flag(config, channelId, &QV_ConfigChannel::jpegInProcLayer, flag,
                            "qv_config_set_jpeg_in_proc_layer");
}

int qv_config_get_jpeg_in_proc_layer(const _qv_config *config, int channelId) {
    return get_channel_flag(config, channelId, &QV_ConfigChannel::jpegInProcLayer, "qv_config_get_jpeg_in_proc_layer");
}

QV_Status qv_config_set_jpeg_all_needed_sizes_on_slave(_qv_config *config, int channelId, int flag) {
    return set_channel_flag(config, channelId, &QV_ConfigChannel::jpegAllNeededSizesOnSlave, flag,
                            "qv_config_set_jpeg_all_needed_sizes_on_slave");
}

int qv_config_get_jpeg_all_needed_sizes_on_slave(const _qv_config *config, int channelId) {
    return get_channel_flag(config, channelId, &QV_ConfigChannel::jpegAllNeededSizesOnSlave,
                            "qv_config_get_jpeg_all_needed_sizes_on_slave");
}
