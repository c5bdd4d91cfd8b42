// The contents of a channel: scene type, zones, event descriptors and scene objects.
#include "config/ConfigChannelContents.h"

#include <cmath>
#include <cstring>

#include "config/ConfigInternal.h"
#include "domain/EventBase.h"
#include "domain/EventDescriptor.h"
#include "domain/EventParams.h"
#include "domain/QVProductInfo.h"
#include "domain/ZoneBase.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVAscii.h"
#include "runtime/QVMalloc.h"

namespace {

// Zone type of the car lane counters counted by the traffic query.
constexpr int kCarLaneCounterZone = 12;
// Site-map names are collected this many at a time.
constexpr int kMapNameStep = 8;

// Every edit here that needs a restart of kind 2 is recorded through this helper. The exception is
// the retuning of a camera-tamper event in qv_config_set_at_event_descriptor, which calls
// changeinfo_mark_changed instead.
void mark_channel(QV_ConfigChannel *channel) {
    changeinfo_mark_modified(&channel->changeInfo, QV_CONFIG_RESTART_KIND_2);
}

// The channel a function works on: "<function>: <nullText>" for a null record,
// "<function>: unknown channel" for an unknown id.
QV_ConfigChannel *channel_for(const _qv_config *config, int channelId, const char *function, const char *nullText,
                              const char *file = __builtin_FILE(), int line = __builtin_LINE()) {
    // The file and line defaults are evaluated where channel_for is called, so an error is
    // reported at the calling function's own line rather than at this one. The record may be const
    // while the channel comes back writable, which lets getters and setters share the lookup.
    return qv_config_entity_for<QV_ConfigChannel>(config, channelId, function, nullText, "unknown channel", file, line);
}

// Linear search that skips null slots and gives the position of the first match, not the id. With
// numZones at 0 the array is never read, so a channel whose zones pointer is null simply gives -1.
int zone_index(const QV_ConfigChannel *channel, int zoneId) {
    for (int i = 0; i < channel->numZones; ++i)
        if (channel->zones[i] != nullptr && channel->zones[i]->id == zoneId) return i;
    return -1;
}

// Same search as zone_index, over the event list. Null entries cannot be found by id; they can be
// reached by index alone, as in qv_config_delete_at_event_descriptor.
int event_index(const QV_ConfigChannel *channel, int eventId) {
    for (int i = 0; i < channel->numEvents; ++i)
        if (channel->events[i] != nullptr && channel->events[i]->id == eventId) return i;
    return -1;
}

// Removes the event at a valid index; the following ones move up.
void remove_event_at(QV_ConfigChannel *channel, int index) {
    // The descriptor is released before the move, because the move overwrites the one pointer the
    // list holds to it.
    if (channel->events[index] != nullptr) qv_eventdescript_finish(&channel->events[index]);
    // With 5 events and index 1, the 5 - 1 - 1 = 3 pointers at 2, 3 and 4 move to 1, 2 and 3. For
    // the last event the length is 0 and nothing moves.
    memmove(&channel->events[index], &channel->events[index + 1],
            sizeof(channel->events[0]) * static_cast<size_t>(channel->numEvents - index - 1));
    // After the move the old last slot still repeats the pointer now held one place earlier.
    // Clearing it as the count drops leaves one owner for each descriptor. The array itself is not
    // shrunk.
    channel->events[--channel->numEvents] = nullptr;
}

// Resizes a pointer array to count entries (count above 0); the new entries are null.
template <typename T>
bool resize_pointers(T ***array, int oldCount, int count) {
    // The old size is passed as well as the new one, so oldCount must be the number of entries in
    // use. The channel's own count is not touched here; callers raise it once the new slots are
    // filled.
    auto *grown = static_cast<T **>(
        qv_realloc(*array, sizeof(T *) * static_cast<size_t>(oldCount), sizeof(T *) * static_cast<size_t>(count)));
    // On failure the caller's pointer has not been reassigned and its count still holds, so the
    // list can go on being used.
    if (grown == nullptr) return false;
    for (int i = oldCount; i < count; ++i) grown[i] = nullptr;
    *array = grown;
    return true;
}

// Index of the first event satisfying test and valid for the channel's product (unless
// anyProduct), -1 when none.
template <typename Test>
int first_event(const QV_ConfigChannel *channel, Test test, bool checkProduct = true) {
    // The result is a position, so 0 is a match and callers must compare with >= 0 instead of
    // testing it as a boolean.
    for (int i = 0; i < channel->numEvents; ++i) {
        const _qv_EventDescriptor *event = channel->events[i];
        if (event == nullptr || !test(event->type)) continue;
        // A descriptor can stay in the list although the channel's present product does not
        // support its type. With checkProduct set, such an entry counts as absent.
        if (checkProduct && !qv_event_is_valid_type_for_product(event->type, channel->productType)) continue;
        return i;
    }
    return -1;
}

// The auto-added descriptors of the channel's product, in product order (zoned types once
// per matching zone); visit(type, zoneId or 0) returns false to stop.
template <typename Visit>
void each_default_event(const QV_ConfigChannel *channel, Visit visit) {
    // The walk reads the channel's product and zones and changes neither. Two walks over an
    // unchanged channel therefore visit the same pairs in the same order, which
    // qv_config_set_default_events needs for counting first and filling afterwards.
    const int product = channel->productType;
    const int count = qv_event_get_num_event_types_for_product(product);
    for (int t = 0; t < count; ++t) {
        const int type = qv_event_get_type_at_for_product(product, t);
        if (type == 0 || !qv_event_get_auto_add(type)) continue;
        const int zoneType = qv_event_get_zone_type(type);
        if (zoneType == 0) {
            if (!visit(type, 0)) return;
        } else if (qv_event_get_num_zones(type) <= 1) {
            // A channel with two zones of the wanted type gets two visits for this event type, and
            // one with no such zone gets none. Types that need more than one zone are left out,
            // since a single zone id could not describe them.
            for (int z = 0; z < channel->numZones; ++z)
                if (channel->zones[z] != nullptr && channel->zones[z]->type == zoneType &&
                    !visit(type, channel->zones[z]->id))
                    return;
        }
    }
}

// Field-by-field equality, used to leave the channel unmarked when an object is set to the values
// it already has.
bool same_scene_object(const QV_ConfigSceneObject &a, const QV_ConfigSceneObject &b) {
    return a.objectClass == b.objectClass && a.left == b.left && a.right == b.right && a.top == b.top &&
           a.bottom == b.bottom && a.doorWidth == b.doorWidth && a.doorHeight == b.doorHeight;
}

// Returns a pointer into the channel's own array. Adding an object may move that array and
// deleting one shifts its entries, so the pointer must not be kept across such calls.
QV_ConfigSceneObject *first_object_of_class(const QV_ConfigChannel *channel, int objectClass) {
    for (int i = 0; i < channel->numSceneObjects; ++i)
        if (channel->sceneObjects[i].objectClass == objectClass) return &channel->sceneObjects[i];
    return nullptr;
}

// Drops the fraction towards zero instead of rounding: 10.9 becomes 10 and -10.9 becomes -10.
int truncated(float value) {
    return static_cast<int>(value);
}

// True when a coordinate scaled in single precision truncates to one a zone can hold.
bool scales_within_range(int coordinate, float factor) {
    // The product is formed in float, exactly as the scaling itself forms it, so the check sees
    // the very value that will be truncated. Widening to double comes afterwards and serves the
    // comparison alone.
    const double scaled = static_cast<double>(static_cast<float>(coordinate) * factor);
    // The bound is the limit plus one because truncation follows: the limit plus 0.9 still becomes
    // the limit, while the limit plus 1 does not fit. Passing this test also keeps the later
    // conversion to int within range.
    return std::fabs(scaled) < QV_ZONE_COORD_LIMIT + 1.0;
}

}  // namespace

// ---- scene type ----

QV_Status qv_config_set_scenetype(_qv_config *config, int channelId, int sceneType) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_set_scenetype", "pConfig == NULL");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // Any bit outside the allowed mask refuses the whole value; nothing is masked off and stored
    // in part. Zero has no bits set and is accepted.
    if (sceneType != 0 && (sceneType & ~QV_CONFIG_SCENE_ALLOWED_BITS) != 0) {
        QV_ERROR_AT("qv_config_set_scenetype: Invalid scenetype value");
        return QV_BAD_PARAMETER;
    }
    // The channel is marked only when the store reports a change, so setting the same scene type
    // again asks for no restart.
    if (qv_config_store(&channel->sceneType, sceneType)) mark_channel(channel);
    return QV_OK;
}

int qv_config_get_scenetype(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_get_scenetype", "pConfig == NULL");
    return channel != nullptr ? channel->sceneType : 0;
}

// ---- zones ----

int qv_config_get_num_zones(const _qv_config *config, int channelId) {
    // A channel id of -1 is answered quietly, while any other unknown id is also logged. Both give
    // -1, which keeps "no such channel" apart from a channel with 0 zones.
    if (channelId == -1) return -1;
    const QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_get_num_zones", "pConfig == NULL");
    return channel != nullptr ? channel->numZones : -1;
}

// The index is a position in the list, not a zone id, and it shifts when an earlier zone is
// deleted. The zone returned is the channel's own object: the caller must not release it, and a
// change made through it does not mark the channel.
_qv_Zone *qv_config_get_at_zone(const _qv_config *config, int channelId, int index) {
    const QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_get_at_zone", "pConfig == NULL");
    if (channel == nullptr) return nullptr;
    if (index < 0 || index >= channel->numZones) {
        QV_ERROR_AT("qv_config_get_at_zone: index out of range");
        return nullptr;
    }
    return channel->zones[index];
}

_qv_Zone *qv_config_get_zone(const _qv_config *config, int channelId, int zoneId) {
    const QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_get_zone", "NULL pointer parameter");
    if (channel == nullptr) return nullptr;
    // A missing list, an id below 1 and an id not in the list all give null; the separate messages
    // tell them apart in the log.
    if (channel->zones == nullptr) {
        QV_ERROR_AT("qv_config_get_zone: number of zones not set");
        return nullptr;
    }
    if (zoneId < 1) {
        QV_ERROR_AT("qv_config_get_zone: invalid zoneID");
        return nullptr;
    }
    const int index = zone_index(channel, zoneId);
    if (index < 0) {
        QV_ERROR_AT("qv_config_get_zone: zoneID not found");
        return nullptr;
    }
    return channel->zones[index];
}

// Adds a copy of the zone at the end of the list, so the caller keeps ownership of what it passed.
// The id must not be -1 and must be new to this channel, because lookup, deletion and the events'
// zone references all go by id.
QV_Status qv_config_add_zone(_qv_config *config, int channelId, const _qv_Zone *zone) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_add_zone: pConfig == NULL");
        return QV_BAD_PARAMETER;
    }
    if (zone == nullptr || zone->id == -1) {
        QV_ERROR_AT("qv_config_add_zone: Bad Zone parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_add_zone: unknown channel");
        return QV_BAD_PARAMETER;
    }
    // Without this check a second zone with the same id would be unreachable, since zone_index
    // stops at the first match.
    if (zone_index(channel, zone->id) >= 0) {
        qv_error_print("New zone uses already existing zoneID.");
        return QV_BAD_PARAMETER;
    }
    // The copy and the longer array are made first: a failure leaves the channel's zones as they were.
    _qv_Zone *copy = nullptr;
    QV_Status result = qv_zone_init_null(&copy);
    if (result == QV_OK) {
        result = qv_zone_copy(copy, zone);
        if (result != QV_OK) qv_zone_finish(&copy);
    }
    // The array grows here but numZones does not. If growing fails, the copy has no owner yet and
    // is released on the spot.
    if (result == QV_OK && !resize_pointers(&channel->zones, channel->numZones, channel->numZones + 1)) {
        qv_zone_finish(&copy);
        result = QV_OUT_OF_MEMORY;
    }
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // Nothing can fail from here on. The slot is filled and counted in one step, so no counted
    // slot is ever left empty by this function.
    channel->zones[channel->numZones++] = copy;
    mark_channel(channel);
    return QV_OK;
}

// Removes the zone from the list but leaves the events alone. Events that still name the zone's id
// stay until qv_config_remove_invalid_events is called.
QV_Status qv_config_delete_zone(_qv_config *config, int channelId, int zoneId) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_delete_zone", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (channel->zones == nullptr) {
        QV_ERROR_AT("qv_config_delete_zone: number of zones not set");
        return QV_BAD_PARAMETER;
    }
    const int index = zone_index(channel, zoneId);
    if (index < 0) {
        QV_ERROR_AT("qv_config_delete_zone: zoneID not found");
        return QV_BAD_PARAMETER;
    }
    qv_zone_finish(&channel->zones[index]);
    // The following zones move down by one: with 4 zones and index 1, two pointers move, slot 3 is
    // cleared and numZones becomes 3. Indices held by a caller for later zones are then out of
    // date, while ids stay valid.
    memmove(&channel->zones[index], &channel->zones[index + 1],
            sizeof(channel->zones[0]) * static_cast<size_t>(channel->numZones - index - 1));
    channel->zones[--channel->numZones] = nullptr;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_delete_all_zones(_qv_config *config, int channelId) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_delete_all_zones", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    for (int i = 0; i < channel->numZones; ++i)
        if (channel->zones[i] != nullptr) qv_zone_finish(&channel->zones[i]);
    // Unlike deleting the zones one at a time, this gives up the array too. Pointer and count must
    // be reset together, because a null array with a count above 0 would be read by the loops over
    // zones.
    qv_free(channel->zones);
    channel->zones = nullptr;
    channel->numZones = 0;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_scale_zones(_qv_config *config, int channelId, float factor) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_scale_zones", "pConfig == NULL");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // NaN, infinity, zero and negative factors are refused before any zone is touched. Zero would
    // collapse each zone to a point, and a negative factor would mirror it.
    if (!std::isfinite(factor) || factor <= 0) {
        QV_ERROR_AT("qv_config_scale_zones: invalid scale factor");
        return QV_BAD_PARAMETER;
    }
    if (channel->numZones <= 0 || channel->zones == nullptr) return QV_OK;
    // Every zone is scaled aside and all are put in place only when each took its scaled points:
    // point by point, a quadrilateral passes through shapes its geometry refuses, and a refused
    // point would stay where it was.
    auto **scaled = static_cast<_qv_Zone **>(qv_calloc(sizeof(_qv_Zone *) * static_cast<size_t>(channel->numZones)));
    if (scaled == nullptr) return QV_OUT_OF_MEMORY;
    // Releases every scaled copy made so far and then the array holding them. Each failure exit in
    // the loop below must call it; the channel's own zones have not been changed at that point.
    const auto drop = [&] {
        for (int z = 0; z < channel->numZones; ++z)
            if (scaled[z] != nullptr) qv_zone_finish(&scaled[z]);
        qv_free(scaled);
    };
    for (int z = 0; z < channel->numZones; ++z) {
        const _qv_Zone *zone = channel->zones[z];
        // A zone without points has nothing to scale. Its entry in scaled stays null, which tells
        // the second pass to keep the original.
        if (zone == nullptr || zone->numPoints <= 0) continue;
        QV_Status status = qv_zone_clone(zone, &scaled[z]);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            drop();
            return status;
        }
        _qv_Zone *copy = scaled[z];
        // A zone whose geometry fails whatever its points (too few of them) only has its points scaled.
        const bool hadGeometry = qv_zone_update_geometry(copy) == QV_OK;
        for (int i = 0; i < copy->numPoints; ++i) {
            // The test must come before the conversion, since converting a float that does not fit
            // an int is undefined. One point out of range cancels the scaling of the whole
            // channel, not just of its zone.
            if (!scales_within_range(copy->xs[i], factor) || !scales_within_range(copy->ys[i], factor)) {
                QV_ERROR_AT("qv_config_scale_zones: scale factor puts a point of zone %d out of range", zone->id);
                drop();
                return QV_BAD_PARAMETER;
            }
            // With a factor of 0.5 an x of 101 gives 50.5 and is stored as 50. Because fractions
            // are lost, scaling by 0.5 and then by 2 ends at 100, not at 101.
            copy->xs[i] = truncated(static_cast<float>(copy->xs[i]) * factor);
            copy->ys[i] = truncated(static_cast<float>(copy->ys[i]) * factor);
        }
        // The update stands first in the condition so that it runs for every copy, including one
        // without valid geometry. It is a failure only when the zone had valid geometry before
        // scaling and has lost it.
        if (qv_zone_update_geometry(copy) != QV_OK && hadGeometry) {
            QV_ERROR_AT("qv_config_scale_zones: zone %d cannot take its scaled points", zone->id);
            drop();
            return QV_BAD_PARAMETER;
        }
    }
    // Second pass, reached only when every copy succeeded. It contains no failure exit, so the
    // channel never ends up with some zones scaled and others not.
    for (int z = 0; z < channel->numZones; ++z) {
        if (scaled[z] == nullptr) continue;
        // The old zone object is released and replaced, so pointers obtained earlier from
        // qv_config_get_zone or qv_config_get_at_zone are no longer valid after scaling.
        qv_zone_finish(&channel->zones[z]);
        channel->zones[z] = scaled[z];
        scaled[z] = nullptr;
        mark_channel(channel);
    }
    qv_free(scaled);
    return QV_OK;
}

// Collects the distinct map names over the zones of all channels. The caller owns the list and its
// strings and hands both to qv_config_free_zone_map_names together with the count. When there are
// no names the result is a null list with count 0, which that function accepts.
QV_Status qv_config_get_zone_map_names(_qv_config *config, int *count, char ***names) {
    if (config == nullptr || count == nullptr || names == nullptr) {
        QV_NULL_PARAMETER("qv_config_get_zone_map_names");
        return QV_BAD_PARAMETER;
    }
    *count = 0;
    *names = nullptr;
    char **list = nullptr;
    int used = 0, capacity = 0;
    QV_Status result = qv_config_entity_each<QV_ConfigChannel>(config, [&](QV_ConfigChannel *channel) -> int {
        for (int z = 0; z < channel->numZones; ++z) {
            const _qv_Zone *zone = channel->zones[z];
            if (zone == nullptr || zone->mapLink.count <= 0 || zone->mapLink.name[0] == '\0') continue;
            bool known = false;
            // Names differing only in letter case count as one, and the spelling met first is the
            // one kept. The list is searched again for each zone.
            for (int i = 0; i < used && !known; ++i) known = qv_ascii_casecmp(list[i], zone->mapLink.name) == 0;
            if (known) continue;
            // Both counters start at 0, so the first name allocates the first 8 slots; the ninth
            // distinct name then grows the list to 16.
            if (used == capacity) {
                auto *grown =
                    static_cast<char **>(qv_realloc(list, sizeof(char *) * static_cast<size_t>(capacity),
                                                    sizeof(char *) * static_cast<size_t>(capacity + kMapNameStep)));
                if (grown == nullptr) return QV_OUT_OF_MEMORY;
                list = grown;
                capacity += kMapNameStep;
            }
            // The count is raised only after the string exists, so on failure the clean-up frees
            // exactly the finished names and never reads the slot in progress.
            if ((list[used] = qv_strdup(zone->mapLink.name)) == nullptr) return QV_OUT_OF_MEMORY;
            ++used;
        }
        return 0;
    });
    // The outputs were set to 0 and null at the start and are filled only on success, so a caller
    // never sees a partial list.
    if (result != QV_OK) {
        QV_STACK_TRACE();
        qv_config_free_zone_map_names(list, used);
        return result;
    }
    *count = used;
    *names = list;
    return QV_OK;
}

void qv_config_free_zone_map_names(char **names, int count) {
    if (names == nullptr) return;
    for (int i = 0; i < count; ++i) qv_free(names[i]);
    qv_free(names);
}

// ---- event descriptors ----

int qv_config_get_num_events(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_get_num_events", "pConfig == NULL");
    return channel != nullptr ? channel->numEvents : -1;
}

_qv_EventDescriptor *qv_config_get_at_event_descriptor(const _qv_config *config, int channelId, int index) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_get_at_event_descriptor", "pConfig == NULL");
    if (channel == nullptr) return nullptr;
    if (index < 0 || index >= channel->numEvents) {
        QV_ERROR_AT("qv_config_get_at_event_descriptor: index out of range");
        return nullptr;
    }
    return channel->events[index];
}

// Shrinking releases the events from position count onwards; growing adds placeholders of type 0
// and severity 0. The placeholders are meant to be filled by qv_config_set_at_event_descriptor,
// which refuses any index not below this count.
QV_Status qv_config_set_num_events(_qv_config *config, int channelId, int count) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_set_num_events", "pConfig == NULL");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (count < 0) {
        QV_ERROR_AT("qv_config_set_num_events: invalid number of events");
        return QV_BAD_PARAMETER;
    }
    // Marked before any work, so the channel is recorded as modified even when the count stays the
    // same or growing fails.
    mark_channel(channel);
    // From 5 events to 3, the descriptors at 3 and 4 are released and 0 to 2 stay as they are. The
    // array keeps its size.
    if (count <= channel->numEvents) {
        for (int i = count; i < channel->numEvents; ++i)
            if (channel->events[i] != nullptr) qv_eventdescript_finish(&channel->events[i]);
        channel->numEvents = count;
        return QV_OK;
    }
    // The count is still the old one here, and the new slots are null until the loop gives each a
    // placeholder.
    if (!resize_pointers(&channel->events, channel->numEvents, count)) return QV_OUT_OF_MEMORY;
    for (int i = channel->numEvents; i < count; ++i) {
        QV_Status result = qv_eventdescript_init(&channel->events[i], 0, 0);
        if (result != QV_OK) {
            // The placeholders made so far stay counted; the failed one is not.
            channel->numEvents = i;
            QV_STACK_TRACE();
            return result;
        }
    }
    channel->numEvents = count;
    return QV_OK;
}

QV_Status qv_config_set_at_event_descriptor(_qv_config *config, int channelId, int index,
                                            const _qv_EventDescriptor *descriptor) {
    if (config == nullptr || descriptor == nullptr) {
        QV_ERROR_AT("qv_config_set_at_event_descriptor: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    if (index < 0) {
        QV_ERROR_AT("qv_config_set_at_event_descriptor: Negative index parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_set_at_event_descriptor: unknown channel");
        return QV_BAD_PARAMETER;
    }
    if (channel->events == nullptr) {
        QV_ERROR_AT("qv_config_set_at_event_descriptor: number of events not set");
        return QV_BAD_PARAMETER;
    }
    if (index >= channel->numEvents) {
        qv_error_print_location(__FILE__, __LINE__, "Error setting event descriptor: index out of range");
        return QV_BAD_PARAMETER;
    }
    // A descriptor of an unknown type is refused without a message, and the entry stored at the
    // index is kept.
    if (!qv_event_is_valid_type(descriptor->type)) return QV_BAD_PARAMETER;
    const _qv_EventDescriptor *stored = channel->events[index];
    // An identical descriptor changes nothing and marks nothing, so writing the same settings back
    // causes no restart.
    if (stored != nullptr && qv_eventdescript_compare(descriptor, stored) == 0) return QV_OK;
    // A camera-tamper event whose parameters alone changed is retuned without a restart.
    const bool restart = !(qv_event_is_camera_tampered(descriptor->type) && stored != nullptr &&
                           qv_eventdescript_equal_except_params(descriptor, stored));
    _qv_EventDescriptor *copy = nullptr;
    // The copy is made before the stored descriptor is released. If copying fails, the entry keeps
    // its former contents.
    QV_Status result = qv_eventdescript_copy(descriptor, &copy);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    if (channel->events[index] != nullptr) qv_eventdescript_finish(&channel->events[index]);
    channel->events[index] = copy;
    // The restart decision was taken earlier because it compares with the stored descriptor, which
    // no longer exists at this point.
    if (restart)
        mark_channel(channel);
    else
        changeinfo_mark_changed(&channel->changeInfo);
    return QV_OK;
}

// Appends a copy, and the caller keeps its own descriptor. Unlike the set and edit functions it
// does not ask for an existing list, so qv_config_set_num_events need not be called first.
QV_Status qv_config_add_event_descriptor(_qv_config *config, int channelId, const _qv_EventDescriptor *descriptor) {
    if (config == nullptr || descriptor == nullptr) {
        QV_ERROR_AT("qv_config_add_event_descriptor: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_add_event_descriptor: unknown channel");
        return QV_BAD_PARAMETER;
    }
    // An event of an unknown type is refused before the list grows: no placeholder is left behind.
    if (!qv_event_is_valid_type(descriptor->type)) {
        QV_ERROR_AT("qv_config_add_event_descriptor: invalid event type %d", descriptor->type);
        return QV_BAD_PARAMETER;
    }
    _qv_EventDescriptor *copy = nullptr;
    QV_Status result = qv_eventdescript_copy(descriptor, &copy);
    if (result == QV_OK && !resize_pointers(&channel->events, channel->numEvents, channel->numEvents + 1)) {
        qv_eventdescript_finish(&copy);
        result = QV_OUT_OF_MEMORY;
    }
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    // The count rises only now that both the copy and the longer array exist, so a failed add
    // leaves the list as it was.
    channel->events[channel->numEvents++] = copy;
    mark_channel(channel);
    return QV_OK;
}

// Replaces the event found by id and keeps its position in the list, so other events keep their
// indices. Any difference marks the channel for a restart; the exemption for camera-tamper
// parameters in qv_config_set_at_event_descriptor does not apply here.
QV_Status qv_config_edit_event_descriptor(_qv_config *config, int channelId, const _qv_EventDescriptor *descriptor,
                                          int eventId) {
    if (config == nullptr || descriptor == nullptr) {
        QV_ERROR_AT("qv_config_edit_event_descriptor: NULL pointer parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_edit_event_descriptor: unknown channel");
        return QV_BAD_PARAMETER;
    }
    if (channel->events == nullptr) {
        QV_ERROR_AT("qv_config_edit_event_descriptor: number of events not set");
        return QV_BAD_PARAMETER;
    }
    const int index = event_index(channel, eventId);
    if (index < 0) {
        qv_error_print_location(__FILE__, __LINE__, "Error editing event descriptor: eventid not found.");
        return QV_BAD_PARAMETER;
    }
    if (qv_eventdescript_compare(descriptor, channel->events[index]) == 0) return QV_OK;
    _qv_EventDescriptor *copy = nullptr;
    QV_Status result = qv_eventdescript_copy(descriptor, &copy);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    qv_eventdescript_finish(&channel->events[index]);
    channel->events[index] = copy;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_delete_event_descriptor(_qv_config *config, int channelId, int eventId) {
    QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_delete_event_descriptor", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (channel->events == nullptr) {
        QV_ERROR_AT("qv_config_delete_event_descriptor: number of events not set");
        return QV_BAD_PARAMETER;
    }
    const int index = event_index(channel, eventId);
    if (index < 0) {
        qv_error_print_location(__FILE__, __LINE__, "Error deleting event descriptor: eventid not found.");
        return QV_BAD_PARAMETER;
    }
    remove_event_at(channel, index);
    mark_channel(channel);
    return QV_OK;
}

// Deletes by position, which also works for a null entry that no id search can find. Later events
// move up, so a caller deleting several should go from the highest index to the lowest.
QV_Status qv_config_delete_at_event_descriptor(_qv_config *config, int channelId, int index) {
    QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_delete_at_event_descriptor", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (channel->events == nullptr) {
        QV_ERROR_AT("qv_config_delete_at_event_descriptor: number of events not set");
        return QV_BAD_PARAMETER;
    }
    if (index < 0 || index >= channel->numEvents) {
        qv_error_print_location(__FILE__, __LINE__, "Error deleting event descriptor: invalid index.");
        return QV_BAD_PARAMETER;
    }
    remove_event_at(channel, index);
    mark_channel(channel);
    return QV_OK;
}

// Replaces the channel's events with the defaults of its product. One walk counts them, the list
// is resized, and a second walk fills it. Zones must be in place beforehand, since zoned types
// yield one event per matching zone and none without one.
QV_Status qv_config_set_default_events(_qv_config *config, int channelId) {
    QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_set_default_events", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    int count = 0;
    each_default_event(channel, [&count](int, int) {
        ++count;
        return true;
    });
    // When shrinking, the descriptors kept at the front are still the old ones; the second walk
    // overwrites them one by one. With a count of 0 this call alone empties the list.
    QV_Status result = qv_config_set_num_events(config, channelId, count);
    if (result != QV_OK) {
        QV_STACK_TRACE();
        return result;
    }
    int k = 0;
    each_default_event(channel, [&](int type, int zoneId) {
        // Keeps the second walk within the size set from the first.
        if (k >= count) return false;
        _qv_EventDescriptor *descriptor = nullptr;
        result = qv_eventdescript_init(&descriptor, type, qv_event_get_default_severity(type));
        if (result != QV_OK) return false;
        // The zone goes into the first zone slot of the descriptor. An id of 0 means the event
        // type has no zone, and the slot is left as initialised.
        if (zoneId != 0) qv_eventdescript_set_zoneid(descriptor, 0, zoneId);
        // The setter stores its own copy, so the temporary descriptor is released right after,
        // whether or not storing succeeded. An error ends the walk and leaves the later entries
        // unfilled.
        result = qv_config_set_at_event_descriptor(config, channelId, k++, descriptor);
        qv_eventdescript_finish(&descriptor);
        return result == QV_OK;
    });
    if (result != QV_OK) QV_STACK_TRACE();
    return result;
}

// Drops, in every channel, the events that refer to a zone the channel does not have. Deleting
// zones leaves such references behind, so this belongs after zone deletions.
QV_Status qv_config_remove_invalid_events(_qv_config *config) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_remove_invalid_events: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    qv_config_entity_each<QV_ConfigChannel>(config, [](QV_ConfigChannel *channel) {
        int i = 0;
        // The index advances only when the event stays. With events at 0, 1 and 2 and the one at 1
        // removed, the last moves to 1 and is examined next; advancing as well would skip it.
        while (i < channel->numEvents) {
            const _qv_EventDescriptor *event = channel->events[i];
            bool invalid = false;
            for (int z = 0; event != nullptr && z < QV_EVENT_DESCRIPTOR_ZONES && !invalid; ++z) {
                const int zoneId = qv_eventdescript_get_zoneid(event, z);
                // One missing zone among the descriptor's slots is enough to remove the event. Ids
                // of 0 or below are taken as unused slots, so events without zones survive, as do
                // null entries.
                invalid = zoneId > 0 && (channel->zones == nullptr || zone_index(channel, zoneId) < 0);
            }
            if (!invalid) {
                ++i;
                continue;
            }
            mark_channel(channel);
            remove_event_at(channel, i);
        }
        return 0;
    });
    return QV_OK;
}

// ---- event queries ----

QV_Bool qv_config_exists_people_counting_events(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_exists_people_counting_events", "pConfig == NULL");
    return channel != nullptr && first_event(channel, qv_event_is_people_counting) >= 0;
}

// The product check is switched off here, so these events are found even when the channel's
// product does not support their type.
QV_Bool qv_config_exists_zone_people_counting_events(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_exists_zone_people_counting_events", "pConfig == NULL");
    return channel != nullptr && first_event(channel, qv_event_is_zone_people_counting, false) >= 0;
}

QV_Bool qv_config_exists_car_counting_events(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_exists_car_counting_events", "pConfig == NULL");
    return channel != nullptr && first_event(channel, qv_event_is_car_counting) >= 0;
}

// Counts the car lane counters and proposes the id after the largest one. Lane counters with ids 3
// and 7 give a count of 2 and a next id of 8. Zones of other types are not looked at, neither for
// the count nor for the largest id.
QV_Bool qv_config_exists_traffic_counting_events(const _qv_config *config, int channelId, int *count, int *nextZoneId) {
    if (config == nullptr || count == nullptr || nextZoneId == nullptr) {
        QV_ERROR_AT("qv_config_exists_traffic_counting_events: pConfig == NULL");
        return QV_FALSE;
    }
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    if (channel == nullptr) {
        QV_ERROR_AT("qv_config_exists_traffic_counting_events: unknown channel %d", channelId);
        return QV_FALSE;
    }
    *count = 0;
    *nextZoneId = 0;
    // For a product without this zone type both outputs stay 0, even if such zones are still in
    // the list.
    if (!qv_zone_is_valid_type_for_product(kCarLaneCounterZone, channel->productType)) return QV_FALSE;
    int largest = 0;
    for (int z = 0; z < channel->numZones; ++z) {
        const _qv_Zone *zone = channel->zones[z];
        if (zone == nullptr || zone->type != kCarLaneCounterZone) continue;
        if (zone->id < 0) {
            QV_ERROR_AT("Invalid zone ID");
            return QV_FALSE;
        }
        ++*count;
        if (zone->id > largest) largest = zone->id;
    }
    if (*count == 0) return QV_FALSE;
    *nextZoneId = largest + 1;
    return QV_TRUE;
}

int qv_config_exists_camera_tampered_events(const _qv_config *config, int channelId, QV_Bool anyProductFlag) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_exists_camera_tampered_events", "pConfig == NULL");
    if (channel == nullptr) return 0;
    // The flag lifts the product check only when the channel's product type does not exist. For an
    // existing product the events are checked against it whatever the flag says.
    const bool checkProduct = !(anyProductFlag && !qv_product_type_exists(channel->productType));
    return first_event(channel, qv_event_is_camera_tampered, checkProduct);
}

int qv_config_exists_video_lost_event(const _qv_config *config, int channelId) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_exists_video_lost_event", "pConfig == NULL");
    if (channel == nullptr) return 0;
    return first_event(channel, qv_event_is_video_lost);
}

// ---- scene objects ----

int qv_config_get_num_scene_objects(const _qv_config *config, int channelId) {
    // An unknown channel gives 0 here, so it looks like a channel without objects, whereas the
    // zone and event counts give -1.
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_get_num_scene_objects", "pConfig == NULL");
    return channel != nullptr ? channel->numSceneObjects : 0;
}

QV_ConfigSceneObject *qv_config_get_at_scene_object(const _qv_config *config, int channelId, int index) {
    const QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_get_at_scene_object", "pConfig == NULL");
    if (channel == nullptr) return nullptr;
    if (index < 0 || index >= channel->numSceneObjects) {
        QV_ERROR_AT("qv_config_get_at_scene_object: invalid index");
        return nullptr;
    }
    // The address lies inside the channel's array and is valid until the array is next changed.
    // Writing through it bypasses mark_channel; qv_config_set_at_scene_object stores and marks.
    return &channel->sceneObjects[index];
}

QV_Status qv_config_set_at_scene_object(_qv_config *config, int channelId, int index,
                                        const QV_ConfigSceneObject *object) {
    if (object == nullptr) {
        QV_ERROR_AT("qv_config_set_at_scene_object: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_set_at_scene_object", "NULL parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (index < 0 || index >= channel->numSceneObjects) {
        QV_ERROR_AT("qv_config_set_at_scene_object: invalid index");
        return QV_BAD_PARAMETER;
    }
    if (same_scene_object(channel->sceneObjects[index], *object)) return QV_OK;
    channel->sceneObjects[index] = *object;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_add_scene_object(_qv_config *config, int channelId, const QV_ConfigSceneObject *object) {
    if (object == nullptr) {
        QV_ERROR_AT("qv_config_add_scene_object: NULL parameter");
        return QV_BAD_PARAMETER;
    }
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_add_scene_object", "NULL parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    // Scene objects are held by value in one block, not through pointers as zones and events are,
    // so growing may move every object.
    auto *grown = static_cast<QV_ConfigSceneObject *>(
        qv_realloc(channel->sceneObjects, sizeof(QV_ConfigSceneObject) * static_cast<size_t>(channel->numSceneObjects),
                   sizeof(QV_ConfigSceneObject) * static_cast<size_t>(channel->numSceneObjects + 1)));
    if (grown == nullptr) return QV_OUT_OF_MEMORY;
    channel->sceneObjects = grown;
    channel->sceneObjects[channel->numSceneObjects++] = *object;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_delete_at_scene_object(_qv_config *config, int channelId, int index) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_delete_at_scene_object", "NULL parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    if (index < 0 || index >= channel->numSceneObjects) {
        QV_ERROR_AT("qv_config_delete_at_scene_object: invalid index");
        return QV_BAD_PARAMETER;
    }
    // Whole objects are moved, not pointers, and they need no release of their own. Lowering the
    // count is enough to retire the last slot.
    memmove(&channel->sceneObjects[index], &channel->sceneObjects[index + 1],
            sizeof(QV_ConfigSceneObject) * static_cast<size_t>(channel->numSceneObjects - index - 1));
    channel->numSceneObjects--;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_delete_all_scene_objects(_qv_config *config, int channelId) {
    QV_ConfigChannel *channel =
        channel_for(config, channelId, "qv_config_delete_all_scene_objects", "NULL pointer parameter");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    qv_free(channel->sceneObjects);
    channel->sceneObjects = nullptr;
    channel->numSceneObjects = 0;
    mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_scale_scene_objects(_qv_config *config, int channelId, float factor) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_scale_scene_objects", "unknown channel");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    for (int i = 0; i < channel->numSceneObjects; ++i) {
        QV_ConfigSceneObject &object = channel->sceneObjects[i];
        // Only the four edges are scaled; the door width and height keep their values. With a
        // factor of 0.5 an object from left 101 to right 200 becomes 50 to 100.
        for (int *value : {&object.left, &object.right, &object.top, &object.bottom})
            *value = truncated(static_cast<float>(*value) * factor);
        // Marking inside the loop means a channel without scene objects is left unmarked.
        mark_channel(channel);
    }
    return QV_OK;
}

QV_ConfigSceneObject *qv_config_get_door_threshold_object(const _qv_config *config, int channelId,
                                                          QV_ConfigChannel **channel) {
    QV_ConfigChannel *found = channel_for(config, channelId, "qv_config_get_door_threshold_object", "NULL parameter");
    // The channel is passed out, if asked for, even when it has no threshold object, so a null
    // result with a non-null channel means the object is missing. On a failed lookup it is set to
    // null.
    if (channel != nullptr) *channel = found;
    return found != nullptr ? first_object_of_class(found, QV_SCENE_OBJECT_DOOR_THRESHOLD) : nullptr;
}

QV_ConfigSceneObject *qv_config_get_door_span_object(const _qv_config *config, int channelId,
                                                     QV_ConfigChannel **channel) {
    QV_ConfigChannel *found = channel_for(config, channelId, "qv_config_get_door_span_object", "NULL parameter");
    if (channel != nullptr) *channel = found;
    return found != nullptr ? first_object_of_class(found, QV_SCENE_OBJECT_DOOR_SPAN) : nullptr;
}

// A null record gives 1.0 and a message, while an unknown channel or one without a threshold
// object gives 0.0 in silence. Callers must expect 0.0 before dividing by the width.
float qv_config_get_door_threshold_width(const _qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_door_threshold_width: pConfig == NULL");
        return 1.0f;
    }
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    const QV_ConfigSceneObject *door =
        channel != nullptr ? first_object_of_class(channel, QV_SCENE_OBJECT_DOOR_THRESHOLD) : nullptr;
    return door != nullptr ? door->doorWidth : 0.0f;
}

// Follows the same convention as the threshold width: 1.0 for a null record, 0.0 when there is no
// channel or no door span object.
float qv_config_get_door_span_height(const _qv_config *config, int channelId) {
    if (config == nullptr) {
        QV_ERROR_AT("qv_config_get_door_span_height: pConfig == NULL");
        return 1.0f;
    }
    const QV_ConfigChannel *channel = qv_config_lookup_channel(config, channelId);
    const QV_ConfigSceneObject *door =
        channel != nullptr ? first_object_of_class(channel, QV_SCENE_OBJECT_DOOR_SPAN) : nullptr;
    return door != nullptr ? door->doorHeight : 0.0f;
}

QV_Status qv_config_set_door_threshold_width(_qv_config *config, int channelId, float width) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_set_door_threshold_width", "pConfig == NULL");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    QV_ConfigSceneObject *door = first_object_of_class(channel, QV_SCENE_OBJECT_DOOR_THRESHOLD);
    // Without a threshold object the width has nowhere to go: nothing is stored, yet the call
    // returns QV_OK. The object has to be added first with qv_config_add_scene_object.
    if (door != nullptr && qv_config_store(&door->doorWidth, width)) mark_channel(channel);
    return QV_OK;
}

QV_Status qv_config_set_door_span_height(_qv_config *config, int channelId, float height) {
    QV_ConfigChannel *channel = channel_for(config, channelId, "qv_config_set_door_span_height", "pConfig == NULL");
    if (channel == nullptr) return QV_BAD_PARAMETER;
    QV_ConfigSceneObject *door = first_object_of_class(channel, QV_SCENE_OBJECT_DOOR_SPAN);
    // As with the width, success does not prove that a height was stored. The first door span
    // object takes the value, and any further ones are left as they are.
    if (door != nullptr && qv_config_store(&door->doorHeight, height)) mark_channel(channel);
    return QV_OK;
}
