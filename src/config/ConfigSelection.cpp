// The selected-input slots and the validation of the selected channels.
#include <cstring>

#include "config/ConfigChannel.h"
#include "config/ConfigChannelContents.h"
#include "config/ConfigGroup.h"
#include "config/ConfigInternal.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/QVProductInfo.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVNumeric.h"

namespace {

// Size of the selectedInputs array. A slot holds a channel id above 0 when it is in use and 0 when
// it is empty, so the loops below visit the whole array and skip the gaps themselves.
constexpr int kSlots = QV_CONFIG_MAX_SELECTED_INPUTS;

// Catalogue messages of the validation.
constexpr QV_GuiMessage kNoInputEnabled = 14;
// Reported when the scene type has none of the allowed bits.
constexpr QV_GuiMessage kNoSceneType = 25;
// The example messages come in pairs: one for no example at all and one for exactly one, since two
// are the minimum.
constexpr QV_GuiMessage kNoPersonExample = 26;
constexpr QV_GuiMessage kOnePersonExample = 27;
constexpr QV_GuiMessage kNoCarExample = 28;
constexpr QV_GuiMessage kOneCarExample = 29;
// The door messages are chosen in the order threshold, its width, span, its height, then the
// comparison of the two lengths.
constexpr QV_GuiMessage kNoDoorThreshold = 30;
constexpr QV_GuiMessage kBadThresholdWidth = 32;
constexpr QV_GuiMessage kNoDoorSpan = 33;
constexpr QV_GuiMessage kBadSpanHeight = 35;
constexpr QV_GuiMessage kSpanTooShort = 36;

// Door span length lost per pixel of threshold overhang, in the span check.
constexpr double kDoorOverhangWeight = 70.0;

// Returns the first slot that holds the id, or -1. An id of 0 would match an empty slot, so the
// callers turn away ids below 1 before they get here.
int find_slot(const _qv_config *config, int channelId) {
    for (int slot = 0; slot < kSlots; ++slot)
        if (config->selectedInputs[slot] == channelId) return slot;
    return -1;
}

// Image length of a door line, rounded.
int64_t door_length(const QV_ConfigSceneObject &object) {
    const int64_t dx = static_cast<int64_t>(object.right) - object.left;
    const int64_t dy = static_cast<int64_t>(object.bottom) - object.top;
    return qv_isqrt64(dx * dx + dy * dy);
}

// True when the slot names a channel that the record still has. A slot can hold an id whose
// channel is not in the record, because qv_config_set_selected_input stores ids without looking
// them up.
bool existing_channel_slot(const _qv_config *config, int slot) {
    const int id = config->selectedInputs[slot];
    return id > 0 && qv_config_lookup_channel(config, id) != nullptr;
}

}  // namespace

// ---- selected inputs ----

int qv_config_get_max_selected_inputs(void) {
    return kSlots;
}

// Empties all slots and marks the record changed, even when they were empty before.
QV_Status qv_config_clear_selected(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_clear_selected: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    memset(config->selectedInputs, 0, sizeof(config->selectedInputs));
    changeinfo_mark_changed(&config->changeInfo);
    return QV_OK;
}

// Puts a channel into one slot, or empties the slot for an id of 0 or -1. The record is marked
// changed only when the stored value differs, so writing the same selection again leaves no mark.
QV_Status qv_config_set_selected_input(_qv_config *config, int index, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_set_selected_input: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (index < 0) {
        QV_ERROR_AT("qv_config_set_selected_input: invalid index");
        return QV_BAD_PARAMETER;
    }
    if (index >= kSlots) {
        // Emptying a slot past the end has nothing to do and succeeds, so a caller may walk a
        // longer list as long as its surplus entries are empty. A real channel id there is refused
        // below.
        if (channelId <= 0) return QV_OK;
        QV_LOG_AT(QV_LOG_WARNING,
                  "Attempting to configure more inputs than supported (instance %u index %d channelID %d max "
                  "supported %d)",
                  config->instance, index, channelId, kSlots);
        return QV_BAD_PARAMETER;
    }
    // Both -1 and 0 mean no channel to the caller; storing just 0 keeps one form for an empty
    // slot.
    if (channelId == -1) channelId = 0;
    if (qv_config_store(&config->selectedInputs[index], channelId)) changeinfo_mark_changed(&config->changeInfo);
    return QV_OK;
}

// Returns the raw slot content, so 0 is an empty slot and -1 a bad argument. Unlike
// qv_config_map_index_to_channelId, the index here counts empty slots too.
int qv_config_get_selected_camera(const _qv_config *config, int index) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_selected_camera: NULL parameter");
        return -1;
    }
    if (index < 0 || index >= kSlots) {
        QV_ERROR_AT("qv_config_get_selected_camera: invalid index");
        return -1;
    }
    return config->selectedInputs[index];
}

QV_Bool qv_config_is_channel_selected(const _qv_config *config, int channelId) {
    if (config == nullptr || channelId < 1) return QV_FALSE;
    return find_slot(config, channelId) >= 0 ? QV_TRUE : QV_FALSE;
}

// Takes the channel out and closes the gap, so the later channels each move down one slot. With
// slots 4, 7, 9, 0, unselecting 7 leaves 4, 9, 0, 0. A channel that is not selected gives
// QV_NOT_FOUND, without a log line.
QV_Status qv_config_unselect_channel(_qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_unselect_channel: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (channelId < 1) {
        QV_ERROR_AT("qv_config_unselect_channel: invalid channelID");
        return QV_BAD_PARAMETER;
    }
    const int slot = find_slot(config, channelId);
    if (slot < 0) return QV_NOT_FOUND;
    // The ranges overlap, which is why this is memmove. For the last slot the length is 0 and just
    // the clearing below takes effect.
    memmove(&config->selectedInputs[slot], &config->selectedInputs[slot + 1],
            sizeof(int) * static_cast<size_t>(kSlots - slot - 1));
    config->selectedInputs[kSlots - 1] = 0;
    return QV_OK;
}

// Counts the filled slots without asking whether their channels exist. The numSelectedChannels
// count made by qv_config_validate leaves out ids with no channel, so the two can differ.
int qv_config_get_num_channels(const _qv_config *config) {
    if (config == nullptr) return 0;
    int count = 0;
    for (int id : config->selectedInputs)
        if (id > 0) ++count;
    return count;
}

// The index counts filled slots, not array positions: with slots 5, 0, 8, index 0 gives 5 and
// index 1 gives 8. If the slot found names an unknown channel the result is -1; the search does
// not move on to the next one.
int qv_config_map_index_to_channelId(const _qv_config *config, int index) {
    if (config == nullptr || index < 0) return -1;
    for (int id : config->selectedInputs) {
        if (id <= 0) continue;
        if (index-- == 0) return qv_config_lookup_channel(config, id) != nullptr ? id : -1;
    }
    return -1;
}

// The reverse of qv_config_map_index_to_channelId: with slots 5, 0, 8, channel 8 gives index 1.
// The test for a positive id keeps a request for 0 from matching an empty slot.
int qv_config_map_channelId_to_index(const _qv_config *config, int channelId) {
    if (config == nullptr) return -1;
    int index = 0;
    for (int id : config->selectedInputs) {
        if (id == channelId && id > 0) return index;
        if (id > 0) ++index;
    }
    return -1;
}

// Records that the selection was set on purpose. From then on qv_config_fix_selected leaves the
// slots alone, even if they are all empty.
QV_Status qv_config_selected_configured(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_selected_configured: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    config->selectionConfigured = QV_TRUE;
    return QV_OK;
}

// Fills in a default selection: while selectionConfigured is not set, each stream channel that has
// no slot yet gets the first free one. Channels already selected keep their slots. With slots 4,
// 0, 6 and an unselected channel 9, the result is 4, 9, 6.
QV_Status qv_config_fix_selected(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_fix_selected: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    if (config->selectionConfigured) return QV_OK;
    qv_config_entity_each<VideoStreamItem>(config, [config](VideoStreamItem *stream) {
        for (int i = 0; i < stream->channelCount; ++i) {
            const int id = stream->channelIds[i];
            // The check for an existing slot keeps a channel from being selected twice, also when
            // this runs again on the same record.
            if (id < 1 || find_slot(config, id) >= 0) continue;
            int slot = 0;
            while (slot < kSlots && config->selectedInputs[slot] >= 1) ++slot;
            if (slot == kSlots) {
                // Every channel that finds no slot is named, not only the first.
                QV_LOG_AT(QV_LOG_WARNING,
                          "qv_config_fix_selected: channel %d not selected, all %d inputs in use (instance %u)", id,
                          kSlots, config->instance);
                continue;
            }
            config->selectedInputs[slot] = id;
            changeinfo_mark_changed(&config->changeInfo);
        }
        return 0;
    });
    return QV_OK;
}

// ---- validation ----

QV_Bool qv_config_validate_scenetype(const _qv_config *config, int channelId, int *reason) {
    // The reason is cleared first, so it stays 0 when the channel is unknown and callers can tell
    // that from a missing scene type.
    if (reason != nullptr) *reason = 0;
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_validate_scenetype", "NULL parameter", "unknown channel");
    if (channel == nullptr) return QV_FALSE;
    if ((channel->sceneType & QV_CONFIG_SCENE_ALLOWED_BITS) != 0) return QV_TRUE;
    if (reason != nullptr) *reason = kNoSceneType;
    return QV_FALSE;
}

// Tallies the drawn examples by class, then reports the first check that fails. With several
// thresholds or spans, the sizes kept are those of the last one in the list.
QV_Bool qv_config_validate_scene_objects(const _qv_config *config, int channelId, int *reason) {
    if (reason != nullptr) *reason = 0;
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_validate_scene_objects", "NULL parameter", "unknown channel");
    if (channel == nullptr) return QV_FALSE;
    int persons = 0, cars = 0, thresholds = 0, spans = 0;
    float thresholdWidth = 0.0f, spanHeight = 0.0f;
    int64_t thresholdLength = 0, spanLength = 0;
    for (int i = 0; i < channel->numSceneObjects; ++i) {
        const QV_ConfigSceneObject &object = channel->sceneObjects[i];
        switch (object.objectClass) {
            case QV_SCENE_OBJECT_PERSON:
                ++persons;
                break;
            case QV_SCENE_OBJECT_CAR:
                ++cars;
                break;
            case QV_SCENE_OBJECT_DOOR_THRESHOLD:
                ++thresholds;
                thresholdWidth = object.doorWidth;
                thresholdLength = door_length(object);
                break;
            case QV_SCENE_OBJECT_DOOR_SPAN:
                ++spans;
                spanHeight = object.doorHeight;
                spanLength = door_length(object);
                break;
            default:
                break;
        }
    }
    int failure = 0;
    if ((channel->sceneType & QV_CONFIG_SCENE_DOOR_COUNTING) != 0) {
        // Door counting has its own checks and replaces the person and car ones. The sizes are
        // tested as "not above zero", which turns away NaN as well as zero and negative values.
        // The lengths are compared just when there is exactly one threshold and one span. With
        // threshold length 100, span length 120 and height 10, 1200 - 20 * 70 is -200 and fails;
        // with height 20 it is 1000 and passes.
        if (thresholds == 0)
            failure = kNoDoorThreshold;
        else if (!(thresholdWidth > 0.0f))
            failure = kBadThresholdWidth;
        else if (spans == 0)
            failure = kNoDoorSpan;
        else if (!(spanHeight > 0.0f))
            failure = kBadSpanHeight;
        else if (thresholds == 1 && spans == 1 &&
                 (spanLength < thresholdLength ||
                  !(static_cast<double>(spanLength) * spanHeight -
                        static_cast<double>(spanLength - thresholdLength) * kDoorOverhangWeight >
                    0.0)))
            failure = kSpanTooShort;
    } else {
        // Persons are checked first, so when both persons and cars lack examples the person
        // message is the one reported.
        if ((channel->sceneType & QV_CONFIG_SCENE_PEOPLE) != 0 && persons < 2)
            failure = persons == 0 ? kNoPersonExample : kOnePersonExample;
        else if ((channel->sceneType & QV_CONFIG_SCENE_CARS) != 0 && cars < 2)
            failure = cars == 0 ? kNoCarExample : kOneCarExample;
    }
    if (failure == 0) return QV_TRUE;
    if (reason != nullptr) *reason = failure;
    return QV_FALSE;
}

// One camera tamper event is enough. Empty entries in the event list are skipped.
QV_Bool qv_config_validate_camera_tamper(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = qv_config_entity_for<QV_ConfigChannel>(
        config, channelId, "qv_config_validate_camera_tamper", "NULL parameter", "unknown channel");
    if (channel == nullptr) return QV_FALSE;
    for (int i = 0; i < channel->numEvents; ++i)
        if (channel->events[i] != nullptr && qv_event_is_camera_tampered(channel->events[i]->type)) return QV_TRUE;
    return QV_FALSE;
}

// Checks the selected channels and stores the outcome in the record: the valid and tamperValid
// flags, both counts and the obsolete flag, which the getters below read. A channel can be
// processed if its scene setup is valid or it has a tamper event. The message and channel returned
// belong to the first channel that has neither.
QV_ConfigValidityLevel qv_config_validate(_qv_config *config, int *message, int *channelId, QV_Bool log) {
    if (message != nullptr) *message = 0;
    if (channelId != nullptr) *channelId = 0;
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_validate: NULL parameter");
        return QV_CONFIG_NO_CHANNEL_SELECTED;
    }
    // The calibration of every mosaic channel; it does not change the level.
    for (int mosaicId = QV_CONFIG_MOSAIC_ID_BASE; mosaicId <= config->highestMosaicId; ++mosaicId) {
        // Mosaic ids may have gaps between the base and the highest one.
        if (qv_config_lookup_mosaic_channel(config, mosaicId) == nullptr) continue;
        int reason = 0;
        if (!qv_config_validate_calib_points(config, mosaicId, &reason) && log)
            qv_log(QV_LOG_ERROR, "   Mosaic %d INVALID calibration settings : %s", mosaicId,
                   qv_get_gui_message(reason, 1));
    }
    config->numValidChannels = 0;
    config->numSelectedChannels = 0;
    config->zonePeopleCountingObsolete = QV_FALSE;
    bool zoneCounting = false, anyValid = false, incomplete = false;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!existing_channel_slot(config, slot)) continue;
        const int id = config->selectedInputs[slot];
        QV_ConfigChannel *channel = qv_config_lookup_channel(config, id);
        config->numSelectedChannels++;
        channel->valid = 0;
        // Zone people counting events stay available if a selected channel has a product without
        // line counting, or has one with line counting but still uses zone events. The second case
        // also raises the obsolete flag.
        if (qv_product_supports_line_counting(channel->productType)) {
            if (qv_config_exists_zone_people_counting_events(config, id)) {
                config->zonePeopleCountingObsolete = QV_TRUE;
                zoneCounting = true;
            }
        } else {
            zoneCounting = true;
        }
        int reason = 0;
        if (qv_config_validate_scenetype(config, id, &reason) &&
            qv_config_validate_scene_objects(config, id, &reason)) {
            channel->valid = 1;
            config->numValidChannels++;
            anyValid = true;
        } else if (log) {
            QV_LOG_AT(QV_LOG_WARNING, "Invalid scene-object settings for camera %d", id);
        }
        channel->tamperValid = 0;
        if (qv_config_validate_camera_tamper(config, id)) {
            channel->tamperValid = 1;
            anyValid = true;
        }
        // A channel with a tamper event counts as complete here even if its scene setup failed, so
        // no message is returned for it.
        if (!channel->valid && !channel->tamperValid) {
            if (log) QV_LOG_AT(QV_LOG_INFO, "Camera %d configuration not complete - won't process", id);
            if (!incomplete) {
                if (channelId != nullptr) *channelId = id;
                if (message != nullptr) *message = reason;
            }
            incomplete = true;
        }
    }
    // Sets the product event list to fit the selected channels. A failure is logged and does not
    // alter the validity level.
    QV_Status products =
        zoneCounting ? qv_product_add_zone_people_counting_events() : qv_product_remove_zone_people_counting_events();
    if (products != QV_OK) QV_STACK_TRACE();

    if (config->numSelectedChannels == 0) {
        if (message != nullptr) *message = kNoInputEnabled;
        return QV_CONFIG_NO_CHANNEL_SELECTED;
    }
    if (!anyValid) return QV_CONFIG_NO_CHANNEL_VALID;
    if (incomplete) return QV_CONFIG_SOME_CHANNELS_INCOMPLETE;
    return QV_CONFIG_ALL_CHANNELS_VALID;
}

int qv_config_get_num_valid_channels(const _qv_config *config) {
    return config != nullptr ? config->numValidChannels : -1;
}

int qv_config_get_num_selected_channels(const _qv_config *config) {
    return config != nullptr ? config->numSelectedChannels : -1;
}

// Appends the ids of the channels that still use zone people counting to the list, for example "3,
// 8". It relies on the flag and count left by the last qv_config_validate, so that call has to
// come first. If appending fails the list is cut short but the answer is still true.
QV_Bool qv_config_zone_people_counting_is_obsolete(const _qv_config *config, QV_String *list) {
    if (config == nullptr || list == nullptr) {
        QV_NULL_PARAMETER("qv_config_zone_people_counting_is_obsolete");
        return QV_FALSE;
    }
    if (!config->zonePeopleCountingObsolete) return QV_FALSE;
    bool first = true;
    const int count = config->numSelectedChannels < kSlots ? config->numSelectedChannels : kSlots;
    for (int slot = 0; slot < count; ++slot) {
        const int id = config->selectedInputs[slot];
        if (!existing_channel_slot(config, slot) || !qv_config_exists_zone_people_counting_events(config, id)) continue;
        char text[32];
        qv_snprintf(text, sizeof(text), first ? "%d" : ", %d", id);
        if (qv_string_concat_char(list, text) != QV_OK) {
            QV_STACK_TRACE();
            break;
        }
        first = false;
    }
    return QV_TRUE;
}
