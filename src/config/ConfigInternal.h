#pragma once
// Helpers shared by the modules of the configuration layer. Entity records are built,
// freed and looked up through these inside the layer only: the layers above address
// entities by id.
//
// The entity template: every kind of entity the record keeps in a table of its own is
// described once by a specialisation of QvEntityKind<T> (its table, its tombstone list,
// its key, its free callback and its walk callback form). Lookups, adds, retiring to a
// tombstone, freeing tombstones and every walk (plain, writer, queries) are written once
// over it; a new kind costs its record, its specialisation and the thin public wrappers.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "config/ConfigChangeInfo.h"
#include "config/ConfigTypes.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVMalloc.h"

// Table key of an entity id.
inline uint32_t qv_config_key(int id) {
    return static_cast<uint32_t>(id);
}

// ---- constructors, free callbacks and lookups of the entity records ----

// Constructors: a zeroed record with the defaults of an add and its change record set.
QV_Status qv_config_new_videostream(VideoStreamItem **out, int streamId, int inputType, int status, const char *serial,
                                    int restart);
QV_Status qv_config_new_channel(QV_ConfigChannel **out, int channelId, int streamId, int status, const char *serial,
                                int restart);
QV_Status qv_config_new_device(QV_ConfigDevice **out, int deviceId, int typeIndex, int status, const char *serial,
                               int restart);
QV_Status qv_config_new_device_mapping(QV_ConfigDeviceMapping **out, int deviceId, const char *mappingType,
                                       const char *deviceChannel, int status, const char *serial, int restart);
QV_Status qv_config_new_camera_group(QV_ConfigCameraGroup **out, int groupNumber, int status, const char *serial,
                                     int restart);
QV_Status qv_config_new_mosaic_channel(QV_ConfigMosaicChannel **out, int mosaicId, int channel1, int channel2,
                                       int status, const char *serial, int restart);

// Free callbacks of the record's tables (value, the owning record or null); also used for
// the tombstone lists. A stream takes its device maps and its tombstones with it; a group
// freed with its record gives its members group -1 (deleting their mosaic channels).
void qv_config_free_videostream(void *stream, void *config);
void qv_config_free_channel(void *channel, void *config);
void qv_config_free_device(void *device, void *config);
void qv_config_free_device_mapping(void *mapping, void *config);
void qv_config_free_camera_group(void *group, void *config);
void qv_config_free_mosaic_channel(void *mosaic, void *config);

// Lookups by id (no lock, no message); null when absent or the record is null.
VideoStreamItem *qv_config_lookup_videostream(const _qv_config *config, int streamId);
QV_ConfigChannel *qv_config_lookup_channel(const _qv_config *config, int channelId);
QV_ConfigDevice *qv_config_lookup_device(const _qv_config *config, int deviceId);
QV_ConfigCameraGroup *qv_config_lookup_camera_group(const _qv_config *config, int groupNumber);
QV_ConfigMosaicChannel *qv_config_lookup_mosaic_channel(const _qv_config *config, int mosaicId);

// ---- the entity template ----

// What a kind does not say itself: an entity needs writing when its status is not 0.
struct QvEntityKindBase {
    template <typename T>
    static bool changed(const _qv_config *, const T *entity) {
        return entity->changeInfo.status != QV_CONFIG_UNCHANGED;
    }
};

// Specialised per kind with: table (member of the record), tombstones (member of the record,
// absent when the owner keeps them), id(entity), release (the table's free callback),
// Callback and visit(callback, config, entity, status, user), which hands the walk callback
// its values; optionally changed(config, entity) when more than the status counts.
template <typename T>
struct QvEntityKind;

template <>
struct QvEntityKind<VideoStreamItem> : QvEntityKindBase {
    static constexpr QV_HashTable *_qv_config::*table = &_qv_config::streamTable;
    static constexpr VideoStreamItem *_qv_config::*tombstones = &_qv_config::deletedStreams;
    static int id(const VideoStreamItem *stream) { return stream->id; }
    static void release(void *stream, void *config) { qv_config_free_videostream(stream, config); }
    using Callback = QV_ConfigVideoStreamCallback;
    static int visit(Callback callback, _qv_config *config, VideoStreamItem *stream, int status, void *user) {
        return callback(config, stream->id, stream, status, qv_string_get_charptr_or_empty(&stream->changeInfo.serial),
                        stream->changeInfo.restartNeeded, user);
    }
    // The stream, a channel it lists or one of its device maps changed, or it has tombstones.
    static bool changed(const _qv_config *config, const VideoStreamItem *stream);
};

template <>
struct QvEntityKind<QV_ConfigChannel> : QvEntityKindBase {
    static constexpr QV_HashTable *_qv_config::*table = &_qv_config::channelTable;
    static int id(const QV_ConfigChannel *channel) { return channel->id; }
    static void release(void *channel, void *config) { qv_config_free_channel(channel, config); }
    using Callback = QV_ConfigChannelCallback;
    static int visit(Callback callback, _qv_config *config, QV_ConfigChannel *channel, int, void *user) {
        return callback(config, channel->id, channel->streamId, user);
    }
};

template <>
struct QvEntityKind<QV_ConfigDevice> : QvEntityKindBase {
    static constexpr QV_HashTable *_qv_config::*table = &_qv_config::deviceTable;
    static constexpr QV_ConfigDevice *_qv_config::*tombstones = &_qv_config::deletedDevices;
    static int id(const QV_ConfigDevice *device) { return device->id; }
    static void release(void *device, void *config) { qv_config_free_device(device, config); }
    using Callback = QV_ConfigDeviceCallback;
    static int visit(Callback callback, _qv_config *config, QV_ConfigDevice *device, int status, void *user) {
        return callback(config, device->id, device->typeIndex, device, status,
                        qv_string_get_charptr_or_empty(&device->changeInfo.serial), device->changeInfo.restartNeeded,
                        user);
    }
};

template <>
struct QvEntityKind<QV_ConfigCameraGroup> : QvEntityKindBase {
    static constexpr QV_HashTable *_qv_config::*table = &_qv_config::groupTable;
    static constexpr QV_ConfigCameraGroup *_qv_config::*tombstones = &_qv_config::deletedGroups;
    static int id(const QV_ConfigCameraGroup *group) { return group->number; }
    // A group leaving its table unlinks its members; a tombstone or a failed add has none to unlink.
    static void release(void *group, void *) { qv_config_free_camera_group(group, nullptr); }
    using Callback = QV_ConfigCameraGroupCallback;
    static int visit(Callback callback, _qv_config *config, QV_ConfigCameraGroup *group, int status, void *user) {
        return callback(config, group->number, group, status, qv_string_get_charptr_or_empty(&group->changeInfo.serial),
                        group->changeInfo.restartNeeded, user);
    }
};

template <>
struct QvEntityKind<QV_ConfigMosaicChannel> : QvEntityKindBase {
    static constexpr QV_HashTable *_qv_config::*table = &_qv_config::mosaicTable;
    static constexpr QV_ConfigMosaicChannel *_qv_config::*tombstones = &_qv_config::deletedMosaics;
    static int id(const QV_ConfigMosaicChannel *mosaic) { return mosaic->id; }
    static void release(void *mosaic, void *config) { qv_config_free_mosaic_channel(mosaic, config); }
    using Callback = QV_ConfigMosaicChannelCallback;
    static int visit(Callback callback, _qv_config *config, QV_ConfigMosaicChannel *mosaic, int status, void *user) {
        return callback(config, mosaic->id, mosaic->channel1, mosaic->channel2, status,
                        qv_string_get_charptr_or_empty(&mosaic->changeInfo.serial), mosaic->changeInfo.restartNeeded,
                        user);
    }
};

// A zeroed record of type T with its change record set; freed with release on failure.
// The records are plain data: zero-filled allocation is their construction.
template <typename T>
QV_Status qv_config_entity_alloc(T **out, int status, const char *serial, int restart,
                                 void (*release)(void *, void *)) {
    static_assert(std::is_trivial_v<T>);
    *out = nullptr;
    T *entity = static_cast<T *>(qv_calloc(sizeof(T)));
    if (entity == nullptr) return QV_OUT_OF_MEMORY;
    QV_Status result = changeinfo_init(&entity->changeInfo, status, serial, restart);
    if (result != QV_OK) {
        release(entity, nullptr);
        return result;
    }
    *out = entity;
    return QV_OK;
}

// The entity of that id, or null (also for a null record or a record without the table).
template <typename T>
T *qv_config_entity_find(const _qv_config *config, int id) {
    if (config == nullptr) return nullptr;
    const QV_HashTable *table = config->*QvEntityKind<T>::table;
    return table != nullptr ? static_cast<T *>(qv_hash_table_find(table, qv_config_key(id))) : nullptr;
}

// The entity a public function works on; null after an ERROR line "<function>: <text>" at
// the caller's line (only "<text>" when function is null), with nullText for a null record
// and unknownText for an unknown id.
template <typename T>
T *qv_config_entity_for(const _qv_config *config, int id, const char *function, const char *nullText,
                        const char *unknownText, const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    T *entity = qv_config_entity_find<T>(config, id);
    if (entity == nullptr) {
        const char *text = config == nullptr ? nullText : unknownText;
        if (function != nullptr)
            qv_log_at(QV_LOG_ERROR, file, line, "%s: %s", function, text);
        else
            qv_log_at(QV_LOG_ERROR, file, line, "%s", text);
    }
    return entity;
}

// Adds a new entity under its id; the entity is freed when that fails.
template <typename T>
QV_Status qv_config_entity_insert(_qv_config *config, T *entity) {
    using Kind = QvEntityKind<T>;
    QV_HashTable *table = config->*Kind::table;
    QV_Status status = table != nullptr ? qv_hash_table_add(table, qv_config_key(Kind::id(entity)), entity)
                                        : QV_BAD_PARAMETER;
    if (status != QV_OK) Kind::release(entity, config);
    return status;
}

// A delete in changes-only mode keeps a tombstone of an entity that was not added since the load.
template <typename T>
bool qv_config_entity_keeps_tombstone(const _qv_config *config, const T *entity) {
    return config->changesOnly && entity->changeInfo.status != QV_CONFIG_ADDED;
}

// Takes an entity out of its table: onto the front of the tombstone list when it keeps a
// tombstone, otherwise freed by the table.
template <typename T>
QV_Status qv_config_entity_retire(_qv_config *config, T *entity, T **tombstones) {
    using Kind = QvEntityKind<T>;
    QV_HashTable *table = config->*Kind::table;
    const uint32_t key = qv_config_key(Kind::id(entity));
    if (!qv_config_entity_keeps_tombstone(config, entity)) return qv_hash_table_remove(table, key, 1, 0);
    QV_Status status = qv_hash_table_remove(table, key, 0, 0);
    if (status != QV_OK) return status;
    changeinfo_mark_deleted(&entity->changeInfo);
    entity->nextDeleted = *tombstones;
    *tombstones = entity;
    return QV_OK;
}

template <typename T>
QV_Status qv_config_entity_retire(_qv_config *config, T *entity) {
    return qv_config_entity_retire(config, entity, &(config->*QvEntityKind<T>::tombstones));
}

// Frees a tombstone list and empties its head.
template <typename T>
void qv_config_entity_free_tombstones(T **head, _qv_config *config) {
    T *entity = *head;
    *head = nullptr;
    while (entity != nullptr) {
        T *next = entity->nextDeleted;
        QvEntityKind<T>::release(entity, config);
        entity = next;
    }
}

// Calls visit(T *) for each entity of the table in table order, holding the table's lock;
// the first non-zero result stops the walk and is returned.
template <typename T, typename Visit>
int qv_config_entity_each(const _qv_config *config, Visit &&visit) {
    QV_HashTable *table = config->*QvEntityKind<T>::table;
    if (table == nullptr) return 0;
    using Fn = std::remove_reference_t<Visit>;
    return qv_hash_table_foreach(
        table, [](void *value, void *data) { return (*static_cast<Fn *>(data))(static_cast<T *>(value)); }, &visit);
}

// The walk callback over each entity (only the changed ones when changedOnly is set).
template <typename T>
int qv_config_entity_walk(_qv_config *config, typename QvEntityKind<T>::Callback callback, void *user,
                          bool changedOnly) {
    using Kind = QvEntityKind<T>;
    return qv_config_entity_each<T>(config, [&](T *entity) {
        if (changedOnly && !Kind::changed(config, entity)) return 0;
        return Kind::visit(callback, config, entity, entity->changeInfo.status, user);
    });
}

// The writer walk: the tombstones (status passed as 3), then the live entities, only the
// changed ones in changes-only mode.
template <typename T>
int qv_config_entity_walk_changed(_qv_config *config, typename QvEntityKind<T>::Callback callback, void *user) {
    using Kind = QvEntityKind<T>;
    for (T *entity = config->*Kind::tombstones; entity != nullptr; entity = entity->nextDeleted) {
        int result = Kind::visit(callback, config, entity, QV_CONFIG_DELETED, user);
        if (result != 0) return result;
    }
    return qv_config_entity_walk<T>(config, callback, user, config->changesOnly != QV_FALSE);
}

// True when a live entity of the kind needs writing.
template <typename T>
bool qv_config_entity_any_changed(const _qv_config *config) {
    return qv_config_entity_each<T>(config, [config](T *entity) {
               return QvEntityKind<T>::changed(config, entity) ? 1 : 0;
           }) != 0;
}

// ---- compare-and-store of entity fields ----

// Stores value into *field; true when it differed.
template <typename V>
bool qv_config_store(V *field, V value) {
    if (*field == value) return false;
    *field = value;
    return true;
}

// Copies a text into a field unless equal byte for byte (an empty field equals "");
// *changed tells whether it was stored.
QV_Status qv_config_store_text(QV_String *field, const char *text, bool *changed);

// ---- consistency of channels, groups and mosaic channels ----

// Gives the channel a new group number; leaving a group deletes its mosaic channels unless
// keepMosaics is set. Nothing for an unknown channel or an equal number.
void set_channel_group(_qv_config *config, int channelId, int groupNumber, bool keepMosaics);
// Deletes every mosaic channel linked to the channel and frees its link array.
void delete_channel_mosaics(_qv_config *config, QV_ConfigChannel *channel);

// ---- entity copies shared by the import and the merge of change sets ----

// Copies the device's descriptive and host fields (not id, type index or change record).
QV_Status qv_config_copy_device_fields(QV_ConfigDevice *target, const QV_ConfigDevice *source);
// Copies the stream's source fields (not id, channels, maps or change record); the network
// fields are exchanged with the source's.
QV_Status qv_config_copy_videostream_fields(VideoStreamItem *target, VideoStreamItem *source);
// Copies camera name, scene type, picture options and product type, and takes over the
// source's events, zones and scene objects (exchanged: the source gets the target's).
QV_Status qv_config_copy_channel_fields(QV_ConfigChannel *target, QV_ConfigChannel *source);

// Default name of a channel: catalogue message 217 with the id, in the current language.
QV_Status qv_config_default_camera_name(int channelId, char *buffer, size_t size);
