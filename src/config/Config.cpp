// The configuration record: lifecycle, global settings, counts, walks and multiview queries.
#include "config/Config.h"

#include <atomic>
#include <cstring>
#include <type_traits>

#include "config/ConfigInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"

// Zero-filled allocation is the record's construction: it must stay plain data.
static_assert(std::is_trivial_v<_qv_config>);

namespace {

// qv_config_init increments before reading, so the first record gets instance 1. Being atomic, the
// counter gives records made at the same time on different threads different numbers.
std::atomic<unsigned int> g_instanceCounter{0};

// Both defaults are applied in qv_config_init and again in qv_config_reset, so a reset record and
// a new one agree on them.
constexpr int kDefaultAlarmThreshold = 4;
constexpr int kDefaultResetHour = 2;

// Empties the table but keeps it, so that a record can be filled again after qv_config_reset.
// finish_table is the counterpart that gives the table up.
void clear_table(QV_HashTable *table) {
    if (table != nullptr) qv_hash_table_clear(table);
}

// A null table is accepted because qv_config_init hands a half-built record to qv_config_finish.
// Tables it never reached are still null from the zero-filled allocation.
void finish_table(QV_HashTable **table) {
    if (*table != nullptr) qv_hash_table_finish(table);
    *table = nullptr;
}

// A table that does not exist counts as empty, so the count functions need to check only the
// record itself.
int table_count(const QV_HashTable *table) {
    return table != nullptr ? static_cast<int>(qv_hash_table_get_count(table)) : 0;
}

// Hour -1 is accepted besides 0 to 23, while the minute must be 0 to 59 in either case. So -1:00
// and 23:59 pass, but 24:00 and 2:60 are refused.
bool valid_reset_time(int hour, int minute) {
    return hour >= -1 && hour <= 23 && minute >= 0 && minute <= 59;
}

// An unknown channel simply does not permit multiview, and nothing is logged here. Only the one
// scene bit is tested, so other bits in sceneType do not affect the answer.
QV_Bool channel_multiview(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    return channel != nullptr && (channel->sceneType & QV_CONFIG_SCENE_MULTIVIEW) != 0;
}

// A group allows multiview once two of its entries permit it. With channels 5, 0 and 7, where 5
// and 7 permit it, 5 raises the count to 1, 0 is skipped, and 7 raises it to 2 and ends the
// search. A group with one permitting entry gives QV_FALSE.
QV_Bool group_multiview(const _qv_config *config, const QV_ConfigCameraGroup *group) {
    int permitting = 0;
    // The list pointer is tested along with the index, so a group without a list gives QV_FALSE
    // whatever its channelCount says.
    for (int i = 0; i < group->channelCount && group->channelIds != nullptr; ++i) {
        // The order of the tests matters: the counter goes up only after the id is positive and
        // its channel permits multiview.
        if (group->channelIds[i] > 0 && channel_multiview(config, group->channelIds[i]) && ++permitting == 2)
            return QV_TRUE;
    }
    return QV_FALSE;
}

// A plain walk for a public function: null arguments refused with its message.
template <typename T>
int plain_walk(_qv_config *config, typename QvEntityKind<T>::Callback callback, void *user, const char *function) {
    // The refusal comes back through the same int as a callback's own result, so the logged
    // message is what names the function that was called wrongly.
    if (config == nullptr || callback == nullptr) {
        QV_ERROR_AT("%s: NULL parameter", function);
        return QV_BAD_PARAMETER;
    }
    return qv_config_entity_walk<T>(config, callback, user, false);
}

}  // namespace

// ---- lifecycle ----

QV_Status qv_config_init(_qv_config **out, QV_Bool archival, QV_Bool changesOnly) {
    // The caller's pointer is set to null before anything can fail and receives the record only at
    // the very end, so a failed call never hands out a half-built record.
    if (out == nullptr) {
        QV_ERROR_AT("ppConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    *out = nullptr;
    // The zero fill matters to the failure path below: tables and deletion lists not yet set up
    // must read as null when qv_config_finish looks at them.
    auto *config = static_cast<_qv_config *>(qv_calloc(sizeof(_qv_config)));
    if (config == nullptr) return QV_OUT_OF_MEMORY;
    config->targetVersion = 0;
    config->instance = ++g_instanceCounter;
    config->defaultProductType = 0;
    config->changesOnly = changesOnly;
    // Mosaic ids are counted from their own base, unlike the other highest-id fields, which start
    // at the zero of the allocation. qv_config_reset restores the same base.
    config->highestMosaicId = QV_CONFIG_MOSAIC_ID_BASE;
    config->archival = archival;
    // Zero would be a possible count, so both fields start at -1 instead of keeping the zero fill.
    config->numValidChannels = -1;
    config->numSelectedChannels = -1;
    // The label has to be initialised before the first step that can fail, because
    // qv_config_finish releases it on every path.
    qv_string_init_null(&config->dbLabel);

    // The result is not checked here but carried into the loop below, which then creates no table.
    // One failure branch thus serves the change record, the tables and the clock.
    QV_Status result = changeinfo_init(&config->changeInfo, QV_CONFIG_UNCHANGED, nullptr, QV_CONFIG_RESTART_NONE);
    // Pairs the field that receives a table with the callback that frees that table's entities, so
    // a new kind of entity needs one more row here, plus its lines in qv_config_finish and
    // qv_config_reset.
    struct TableDef {
        QV_HashTable **table;
        QV_HashFreeCallback freeEntity;
    };
    const TableDef tables[] = {{&config->deviceTable, qv_config_free_device},
                                {&config->mosaicTable, qv_config_free_mosaic_channel},
                                {&config->channelTable, qv_config_free_channel},
                                {&config->streamTable, qv_config_free_videostream},
                                {&config->groupTable, qv_config_free_camera_group}};
    // Stops at the first failure. If the third table fails, the fourth and fifth stay null and
    // finish_table passes over them.
    for (const TableDef &def : tables) {
        if (result != QV_OK) break;
        result = qv_hash_table_init(def.table, QV_CONFIG_TABLE_BUCKETS, def.freeEntity, config);
    }
    // The moment of creation becomes the first archive start, and qv_config_set_archive_starttime
    // compares later values with it.
    if (result == QV_OK) result = qv_time_init_now_utc(&config->archiveStart);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        // This passes the address of the local pointer, so the cleanup sets that one to null. The
        // caller's pointer has been null since the start of the call.
        qv_config_finish(&config);
        return result;
    }
    config->defaultAlarmThreshold = kDefaultAlarmThreshold;
    config->peopleCountResetHour = kDefaultResetHour;
    config->peopleCountResetMinute = 0;
    config->carCountResetHour = kDefaultResetHour;
    config->carCountResetMinute = 0;
    config->selectionConfigured = QV_FALSE;
    *out = config;
    return QV_OK;
}

// Takes the address of the caller's pointer so that it can be set to null at the end. A second
// call through the same pointer then only prints an error and does not free the record twice.
void qv_config_finish(_qv_config **pConfig) {
    if (pConfig == nullptr) {
        qv_error_print("qv_config_finish: ppConfig is NULL");
        return;
    }
    _qv_config *config = *pConfig;
    if (config == nullptr) {
        qv_error_print("qv_config_finish: pConfig is NULL");
        return;
    }
    // Groups go first: releasing them may delete mosaic channels of their members.
    finish_table(&config->groupTable);
    // Deleted entities wait in lists outside the tables, so finishing a table does not release
    // them. The lists are emptied after the groups, whose release can still delete mosaic
    // channels.
    qv_config_entity_free_tombstones(&config->deletedGroups, config);
    qv_config_entity_free_tombstones(&config->deletedStreams, config);
    qv_config_entity_free_tombstones(&config->deletedMosaics, config);
    // The mosaic table has to outlive the group table, since releasing a group may still reach
    // into it.
    finish_table(&config->mosaicTable);
    finish_table(&config->channelTable);
    finish_table(&config->streamTable);
    finish_table(&config->deviceTable);
    qv_config_entity_free_tombstones(&config->deletedDevices, config);
    changeinfo_finish(&config->changeInfo);
    qv_string_finish(&config->dbLabel);
    // The record goes last: every step above reads its fields, and the tombstone calls are also
    // given the record itself.
    qv_free(config);
    *pConfig = nullptr;
}

// Empties the record for reuse without giving up its tables. The instance number, archival and
// changesOnly flags, default product type, database label and archive start keep their values.
QV_Status qv_config_reset(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_reset: pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    config->targetVersion = 0;
    qv_config_entity_free_tombstones(&config->deletedStreams, config);
    qv_config_entity_free_tombstones(&config->deletedDevices, config);
    qv_config_entity_free_tombstones(&config->deletedGroups, config);
    clear_table(config->deviceTable);
    qv_config_entity_free_tombstones(&config->deletedMosaics, config);
    clear_table(config->mosaicTable);
    // The highest ids return to their starting values along with the entities, so the next
    // qv_config_get_next_groupid call after a reset gives 1 again.
    config->highestStreamId = 0;
    config->highestChannelId = 0;
    config->highestGroupNumber = 0;
    config->highestMosaicId = QV_CONFIG_MOSAIC_ID_BASE;
    config->highestDeviceId = 0;
    clear_table(config->channelTable);
    clear_table(config->streamTable);
    clear_table(config->groupTable);
    config->peopleCountResetHour = kDefaultResetHour;
    config->peopleCountResetMinute = 0;
    config->carCountResetHour = kDefaultResetHour;
    config->carCountResetMinute = 0;
    config->defaultAlarmThreshold = kDefaultAlarmThreshold;
    // The size is taken from the field, which works only while selectedInputs is an array inside
    // the record. With a pointer, sizeof would give the pointer's own size.
    memset(config->selectedInputs, 0, sizeof(config->selectedInputs));
    config->selectionConfigured = QV_FALSE;
    // Only the status and restart need are put back, and the serial is left as it was. They are
    // set last and directly, so the reset itself does not count as a change.
    config->changeInfo.status = QV_CONFIG_UNCHANGED;
    config->changeInfo.restartNeeded = QV_CONFIG_RESTART_NONE;
    return QV_OK;
}

// ---- global settings ----

void qv_config_set_version(_qv_config *config, int version) {
    // A null record is ignored silently, and setting the version does not mark the record as
    // changed.
    if (config != nullptr) config->targetVersion = version;
}

int qv_config_get_version(const _qv_config *config) {
    return config != nullptr ? config->targetVersion : 0;
}

// Any threshold is accepted, with no range check. An equal value returns early, so that writing
// back the same setting does not make the record look changed.
QV_Status qv_config_set_default_alarm_threshold(_qv_config *config, int threshold) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    if (config->defaultAlarmThreshold == threshold) return QV_OK;
    config->defaultAlarmThreshold = threshold;
    changeinfo_mark_changed(&config->changeInfo);
    return QV_OK;
}

// A null record gives 1, which is not the default of 4, so the result alone does not show that the
// call failed.
int qv_config_get_default_alarm_threshold(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return 1;
    }
    return config->defaultAlarmThreshold;
}

QV_Status qv_config_set_people_count_reset_time(_qv_config *config, int hour, int minute) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    // Checked before either field is written, so a refused time leaves the old hour and minute in
    // place.
    if (!valid_reset_time(hour, minute)) {
        QV_ERROR_AT("qv_config_set_people_count_reset_time: invalid time");
        return QV_BAD_PARAMETER;
    }
    // Both parts must match to count as no change: going from 2:00 to 2:30 keeps the hour but
    // still marks the record.
    if (config->peopleCountResetHour == hour && config->peopleCountResetMinute == minute) return QV_OK;
    config->peopleCountResetHour = hour;
    config->peopleCountResetMinute = minute;
    changeinfo_mark_changed(&config->changeInfo);
    return QV_OK;
}

// Follows the same rules as the people count setter, but on its own pair of fields, so the two
// resets can be set to different times.
QV_Status qv_config_set_car_count_reset_time(_qv_config *config, int hour, int minute) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    if (!valid_reset_time(hour, minute)) {
        QV_ERROR_AT("qv_config_set_car_count_reset_time: invalid time");
        return QV_BAD_PARAMETER;
    }
    if (config->carCountResetHour == hour && config->carCountResetMinute == minute) return QV_OK;
    config->carCountResetHour = hour;
    config->carCountResetMinute = minute;
    changeinfo_mark_changed(&config->changeInfo);
    return QV_OK;
}

// The 0 returned for a null record is also a valid hour. Only the log tells the two apart, and the
// same holds for the next three getters.
int qv_config_get_people_count_reset_hour(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return 0;
    }
    return config->peopleCountResetHour;
}

int qv_config_get_people_count_reset_minute(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return 0;
    }
    return config->peopleCountResetMinute;
}

int qv_config_get_car_count_reset_hour(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return 0;
    }
    return config->carCountResetHour;
}

int qv_config_get_car_count_reset_minute(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return 0;
    }
    return config->carCountResetMinute;
}

QV_Status qv_config_set_archive_starttime(_qv_config *config, const QV_Time *time) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_set_archive_starttime:pConfig is NULL");
        return QV_BAD_PARAMETER;
    }
    if (time == nullptr) {
        QV_ERROR_AT("qv_config_set_archive_starttime: pTime is NULL");
        return QV_BAD_PARAMETER;
    }
    // The archive start only moves forward; an equal time still marks the record.
    if (qv_time_is_later(&config->archiveStart, time)) return QV_OK;
    // The time is copied into the record, so the caller's value may change or go away afterwards.
    config->archiveStart = *time;
    changeinfo_mark_modified(&config->changeInfo, QV_CONFIG_RESTART_KIND_2);
    return QV_OK;
}

// Points into the record itself: the pointer ends with qv_config_finish, and a later change of the
// start time shows through it.
const QV_Time *qv_config_get_archive_starttime(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("pConfig is NULL");
        return nullptr;
    }
    return &config->archiveStart;
}

QV_Status qv_config_set_db_label(_qv_config *config, const char *label) {
    if (config == nullptr || label == nullptr) {
        QV_ERROR_AT("qv_config_set_db_label: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    // An unset label compares as empty text, so setting an empty label on a new record changes
    // nothing and marks nothing.
    if (strcmp(qv_string_get_charptr_or_empty(&config->dbLabel), label) == 0) return QV_OK;
    QV_Status result = qv_string_copy_char(&config->dbLabel, label);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Marked only after the copy has succeeded, so a failed copy does not flag a change.
    changeinfo_mark_modified(&config->changeInfo, QV_CONFIG_RESTART_KIND_2);
    return QV_OK;
}

const char *qv_config_get_db_label(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_db_label: pConfig is NULL");
        return nullptr;
    }
    return qv_string_get_charptr(&config->dbLabel);
}

// QV_FALSE stands both for a record that is not archival and for a null one.
QV_Bool qv_config_is_archival(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_is_archival: pConfig is NULL");
        return QV_FALSE;
    }
    return config->archival;
}

void qv_config_set_default_product_type(_qv_config *config, int product) {
    if (config != nullptr) config->defaultProductType = product;
}

int qv_config_get_default_product_type(const _qv_config *config) {
    return config != nullptr ? config->defaultProductType : 0;
}

QV_Status qv_config_get_database_defaults(int *numObjects, int *numEvents, int *numDays, int *numHours) {
    const struct {
        int *out;
        const char *message;
    } checks[] = {{numObjects, "numObjects is NULL"},
                  {numEvents, "numEvents is NULL"},
                  {numDays, "numDays is NULL"},
                  {numHours, "numHours is NULL"}};
    // All four pointers are checked before the first write, so a refused call leaves every output
    // untouched. If several are null, the first in the list decides the message.
    for (const auto &check : checks) {
        if (check.out == nullptr) {
            QV_ERROR_AT("%s", check.message);
            return QV_BAD_PARAMETER;
        }
    }
    *numObjects = 500;
    *numEvents = 5000;
    *numDays = 1;
    *numHours = 0;
    return QV_OK;
}

// ---- counts and lookups ----

int qv_config_get_num_videostream(const _qv_config *config) {
    // A null record gives -1 here and in qv_config_get_num_groups, but 0 in the channel, device
    // and mosaic counts. Callers of those three cannot tell it from an empty table.
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_num_videostream: pConfig == NULL");
        return -1;
    }
    return table_count(config->streamTable);
}

int qv_config_get_numChannels(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_numChannels: pConfig == NULL");
        return 0;
    }
    return table_count(config->channelTable);
}

int qv_config_get_num_devices(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_num_devices: pConfig is NULL");
        return 0;
    }
    return table_count(config->deviceTable);
}

int qv_config_get_num_groups(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_num_groups: NULL pConfig");
        return -1;
    }
    return table_count(config->groupTable);
}

int qv_config_get_num_mosaic_channels(const _qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_num_mosaic_channels: pConfig == NULL");
        return 0;
    }
    return table_count(config->mosaicTable);
}

QV_Bool qv_config_videostream_exists(const _qv_config *config, int streamId) {
    return qv_config_lookup_videostream(config, streamId) != nullptr;
}

QV_Bool videostream_id_exists(const _qv_config *config, int streamId) {
    return qv_config_lookup_videostream(config, streamId) != nullptr;
}

QV_Bool qv_config_channel_exists(const _qv_config *config, int channelId) {
    return qv_config_lookup_channel(config, channelId) != nullptr;
}

QV_Bool device_id_exists(const _qv_config *config, int deviceId) {
    return qv_config_lookup_device(config, deviceId) != nullptr;
}

QV_Bool mosaic_id_exists(const _qv_config *config, int mosaicId) {
    return qv_config_lookup_mosaic_channel(config, mosaicId) != nullptr;
}

// This is the highest id and not a count: with streams 1 and 9 it is 9, while
// qv_config_get_num_videostream gives 2.
int qv_config_get_max_videostream_id(const _qv_config *config) {
    return config != nullptr ? config->highestStreamId : 0;
}

int qv_config_get_max_channel_id(const _qv_config *config) {
    return config != nullptr ? config->highestChannelId : 0;
}

int qv_config_get_max_device_id(const _qv_config *config) {
    return config != nullptr ? config->highestDeviceId : 0;
}

int qv_config_get_next_groupid(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_next_groupid: NULL pConfig");
        return -1;
    }
    // The number is used up by asking for it, even if no group is added with it. On a new record
    // the first call gives 1 and the second gives 2.
    return ++config->highestGroupNumber;
}

// ---- walks ----

int qv_config_videostream_iterate(_qv_config *config, QV_ConfigVideoStreamCallback callback, void *user) {
    // The type argument chooses both the table to walk and the callback signature, so a callback
    // for another kind does not compile.
    return plain_walk<VideoStreamItem>(config, callback, user, "qv_config_videostream_iterate");
}

int qv_config_device_iterate(_qv_config *config, QV_ConfigDeviceCallback callback, void *user) {
    return plain_walk<QV_ConfigDevice>(config, callback, user, "qv_config_device_iterate");
}

int qv_config_channel_iterate(_qv_config *config, QV_ConfigChannelCallback callback, void *user) {
    return plain_walk<QV_ConfigChannel>(config, callback, user, "qv_config_channel_iterate");
}

int qv_config_camera_group_iterate(_qv_config *config, QV_ConfigCameraGroupCallback callback, void *user) {
    return plain_walk<QV_ConfigCameraGroup>(config, callback, user, "qv_config_camera_group_iterate");
}

int qv_config_mosaic_channel_iterate(_qv_config *config, QV_ConfigMosaicChannelCallback callback, void *user) {
    return plain_walk<QV_ConfigMosaicChannel>(config, callback, user, "qv_config_mosaic_channel_iterate");
}

// ---- multiview ----

QV_Bool qv_config_channel_allow_multiview(const _qv_config *config, int channelId) {
    // Looks the channel up only to log an unknown id, since channel_multiview answers QV_FALSE for
    // it without a word.
    if (qv_config_lookup_channel(config, channelId) == nullptr) {
        QV_ERROR_AT("qv_config_channel_allow_multiview: unknown channel");
        return QV_FALSE;
    }
    return channel_multiview(config, channelId);
}

QV_Bool qv_config_group_allow_multiview(const _qv_config *config, int groupNumber) {
    const QV_ConfigCameraGroup *group = qv_config_lookup_camera_group(config, groupNumber);
    if (group == nullptr) {
        QV_ERROR_AT("qv_config_group_allow_multiview: unknown ID");
        return QV_FALSE;
    }
    return group_multiview(config, group);
}

QV_Bool qv_config_allow_multiview(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_allow_multiview: pConfig is NULL");
        return QV_FALSE;
    }
    // A group that allows multiview returns a non-zero value, which becomes the result of the
    // walk. One such group is enough, and a record without groups gives QV_FALSE.
    return qv_config_entity_each<QV_ConfigCameraGroup>(config, [config](QV_ConfigCameraGroup *group) {
               return group_multiview(config, group);
           }) != 0
               ? QV_TRUE
               : QV_FALSE;
}
