// Event-type registry: the built-in table, refills from a server list, merging and lookups.
#include "domain/EventBase.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "domain/DomainInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVMutex.h"
#include "runtime/QVUtf.h"

namespace {

// Catalogue indexes of the built-in parameter descriptions ("KTREP0001" is 959).
constexpr int kTriggerAfter = 959;      // "Trigger after (seconds)"
constexpr int kDistance = 960;          // "Distance threshold (%)"
constexpr int kMinDuration = 961;       // "Min. duration (seconds)"
constexpr int kMaxDuration = 962;       // "Max. duration (seconds)"
constexpr int kMaxSpeed = 963;          // "Max. allowed speed (mph)"
constexpr int kBlurred = 965;           // "Blurred threshold"
constexpr int kBlinded = 966;           // "Blinded threshold"
constexpr int kSceneChange = 967;       // "Scene change threshold"
constexpr int kDuration = 969;          // "Duration (sec)"
constexpr int kMinSize = 970;           // "Min. size (% of person, 5% min)"
constexpr int kMaxSize = 971;           // "Max. size (% of person, 70% max)"
constexpr int kReaches = 977;           // "Number of reaches"
constexpr int kTamperPersists = 982;    // "Trigger after tampering persists for"
constexpr int kDelayReporting = 983;    // "Delay reporting by (seconds)"
constexpr int kSuppressRepeated = 984;  // "Suppress repeated alarms (seconds)"

// Descriptors hold three zone ids.
constexpr int kMaxZonesPerEvent = 3;

// Aggregate initialised by position in kBuiltin, so a field inserted in the middle shifts the
// values of the rows there. The position of a row in that table is also its registry index while
// the built-in table is loaded.
struct BuiltinEvent {
    int type;
    const char *columnName;
    // The text "None" is stored and handed out like a file name; no code here turns it into a
    // null.
    const char *soundFile;
    int zoneType;
    int numZones;
    int defaultSeverity;
    int objectRequired;
    int autoAdd;
    // Used positions have to come first: counting stops at the first end marker, so a parameter
    // placed after one would be ignored.
    QV_EventBuiltinParam params[QV_EVENT_BUILTIN_PARAMS];
};

// clang-format off
#define NP {QV_EVENT_PARAM_END_MARKER, 0, 0, 0}
#define NO_PARAMS {NP, NP, NP, NP}
// Values stand in the order description, default, minimum, maximum: here a default of 0 within 0
// to 60.
#define SUPPRESS {{kSuppressRepeated, 0, 0, 60}, NP, NP, NP}
#define TRIGGER_30 {{kTriggerAfter, 30, 2, 60}, NP, NP, NP}
#define DISTANCE {{kDistance, 10, 5, 95}, NP, NP, NP}
#define RUN_SPEED {{kMaxSpeed, 7000, 4000, 20000}, NP, NP, NP}

// Category 1 for every row; names come from the catalogue.
const BuiltinEvent kBuiltin[QV_EVENT_BUILTIN_COUNT] = {
    {0x00, "EVENT_NONE", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x02, "QV_EVENT_DUAL_EVENTS", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x03, "QV_EVENT_DUAL_CAR_EVENTS", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x04, "QV_EVENT_DUAL_EVENTS_LINE", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x08, "EVENT_SYS_ENTER", "Enter.wav", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x09, "EVENT_SYS_EXIT", "Exit.wav", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x0a, "EVENT_CHAN_START", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x0b, "EVENT_CHAN_STOP", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x0c, "EVENT_SYS_KEYFRAME", "None", 0, 0, 0, 0, 0, NO_PARAMS},
    {0x11, "OBJECT_ENTERED", "ObjectEntered.wav", 0, 0, 1, 1, 0, NO_PARAMS},
    {0x12, "OBJECT_EXITED", "ObjectExited.wav", 0, 0, 1, 1, 0, NO_PARAMS},
    {0x13, "OBJECT_STOPPED_MOVING", "ObjectStoppedMoving.wav", 0, 0, 2, 1, 0, NO_PARAMS},
    {0x14, "OBJECT_STARTED_MOVING", "ObjectStartedMoving.wav", 0, 0, 2, 1, 0, NO_PARAMS},
    {0x15, "OBJECTS_MERGE", "ObjectsMerged.wav", 0, 0, 1, 1, 0, NO_PARAMS},
    {0x16, "OBJECTS_SPLIT", "ObjectsSplit.wav", 0, 0, 1, 1, 0, NO_PARAMS},
    {0x21, "OBJECT_ENTERED_RESTRICTED_ZONE", "ObjectEnteredRestrictedZone.wav", 1, 1, 4, 1, 1, SUPPRESS},
    {0x22, "OBJECT_EXITED_RESTRICTED_ZONE", "ObjectExitedRestrictedZone.wav", 1, 1, 3, 1, 0, NO_PARAMS},
    {0x2a, "PERSON_ENTERED_RESTRICTED_ZONE", "PersonEnteredRestrictedZone.wav", 1, 1, 4, 1, 0, SUPPRESS},
    {0x2b, "PERSON_EXITED_RESTRICTED_ZONE", "PersonExitedRestrictedZone.wav", 1, 1, 4, 1, 0, NO_PARAMS},
    {0x2c, "CAR_ENTERED_RESTRICTED_ZONE", "CarEnteredRestrictedZone.wav", 1, 1, 4, 1, 0, SUPPRESS},
    {0x2d, "CAR_EXITED_RESTRICTED_ZONE", "CarExitedRestrictedZone.wav", 1, 1, 4, 1, 0, NO_PARAMS},
    {0x23, "CAR_PARKED_IN_RESTRICTED_ZONE", "CarParkedInRestrictedZone.wav", 1, 1, 5, 1, 0, TRIGGER_30},
    {0x24, "STARTED_MOVING_IN_WRONG_DIR", "ObjectStartedMovingInTheWrongDirection.wav", 3, 1, 4, 1, 1, DISTANCE},
    {0x25, "STOPPED_MOVING_IN_WRONG_DIR", "ObjectStoppedMovingInTheWrongDirection.wav", 3, 1, 3, 1, 0, NO_PARAMS},
    {0x3a, "PERSON_STARTED_MOVING_IN_WRONG_DIR", "PersonStartedMovingInTheWrongDirection.wav", 3, 1, 4, 1, 0,
     DISTANCE},
    {0x3b, "PERSON_STOPPED_MOVING_IN_WRONG_DIR", "PersonStoppedMovingInTheWrongDirection.wav", 3, 1, 4, 1, 0,
     NO_PARAMS},
    {0x3c, "CAR_STARTED_MOVING_IN_WRONG_DIR", "CarStartedMovingInTheWrongDirection.wav", 3, 1, 4, 1, 0, DISTANCE},
    {0x3d, "CAR_STOPPED_MOVING_IN_WRONG_DIR", "CarStoppedMovingInTheWrongDirection.wav", 3, 1, 4, 1, 0, NO_PARAMS},
    {0x2e, "OBJECT_TRESPASSING_LINE", "ObjectTrespassing.wav", 16, 1, 4, 1, 1, SUPPRESS},
    {0x26, "PERSON_LOITERING_IN_RESTRICTED_ZONE", "PersonLoiteringInRestrictedZone.wav", 1, 1, 5, 1, 0,
     {{kTriggerAfter, 45, 2, 300}, {kSuppressRepeated, 0, 0, 60}, NP, NP}},
    {0x27, "CAR_PARKED_IN_HANDICAPPED_ZONE", "CarParkedInHandicappedZone.wav", 8, 1, 5, 1, 1, TRIGGER_30},
    {0x28, "CAR_PULLED_OFF_THE_ROAD", "CarPulledOffTheRoad.wav", 9, 1, 4, 1, 1, NO_PARAMS},
    {0x29, "CAR_NEEDS_ASSISTANCE", "CarNeedsAssistance.wav", 9, 1, 5, 1, 1, TRIGGER_30},
    {0x31, "PEOPLE_TALKED", "PeopleConverged.wav", 0, 0, 3, 1, 0, {{kMinDuration, 30, 5, 120}, NP, NP, NP}},
    {0x32, "OBJECT_PASSED_BY", "PeoplePassedBy.wav", 0, 0, 1, 1, 0, {{kMaxDuration, 30, 5, 60}, NP, NP, NP}},
    {0x3e, "PERSON_ENTERING_TARGET_ZONE", "EnteredTargetZone.wav", 20, 1, 4, 1, 1, NO_PARAMS},
    {0x3f, "PERSON_STAY_IN_TARGET_ZONE", "StayingInTargetZone.wav", 20, 1, 3, 1, 1,
     {{kTriggerAfter, 30, 2, 120}, NP, NP, NP}},
    {0x40, "PERSON_RUNNING", "PersonRunningInTheWrongDirection.wav", 3, 1, 5, 1, 0, RUN_SPEED},
    {0x41, "PERSON_RUNNING", "PersonStartedRunning.wav", 19, 1, 3, 1, 0, RUN_SPEED},
    {0x42, "PERSON_STOPPED_RUNNING", "PersonStoppedRunning.wav", 19, 1, 3, 1, 0, RUN_SPEED},
    {0x47, "PERSON_ON_FENCE", "PersonOnFenceLine.wav", 15, 1, 4, 1, 1, NO_PARAMS},
    {0x4b, "OBJECT_ENTERED_STERILE_ZONE", "ObjectInSterileZone.wav", 33, 1, 5, 1, 1, SUPPRESS},
    {0x4c, "PERSON_ENTERED_STERILE_ZONE", "PersonInSterileZoneZone.wav", 33, 1, 5, 1, 0, SUPPRESS},
    {0x4d, "CAR_ENTERED_STERILE_ZONE", "CarInSterileZoneZone.wav", 33, 1, 5, 1, 0, SUPPRESS},
    {0x56, "CAR_SPEEDING", "CarSpeeding.wav", 19, 1, 4, 1, 0, {{kMaxSpeed, 15000, 5000, 70000}, NP, NP, NP}},
    {0x57, "PERSON_COUNTED_AS_ENTERING_LINE", "PersonCountedAsEntering.wav", 30, 1, 2, 1, 1, NO_PARAMS},
    {0x58, "PERSON_COUNTED_AS_EXITING_LINE", "PersonCountedAsExiting.wav", 30, 1, 2, 1, 1, NO_PARAMS},
    {0x61, "PERSON_COUNTED_AS_ENTERING", "PersonCountedAsEntering.wav", 23, 2, 2, 1, 0, NO_PARAMS},
    {0x62, "PERSON_COUNTED_AS_EXITING", "PersonCountedAsExiting.wav", 23, 2, 2, 1, 0, NO_PARAMS},
    {0x64, "CAR_COUNTED_IN_LANE", "CarCountedInLane.wav", 12, 1, 2, 1, 1, NO_PARAMS},
    {0x65, "CAR_ENTERED_LOT", "CarEnteredLot.wav", 23, 2, 2, 1, 0, NO_PARAMS},
    {0x66, "CAR_EXITED_LOT", "CarExitedLot.wav", 23, 2, 2, 1, 0, NO_PARAMS},
    {0x72, "CAR_MADE_ILLEGAL_UTURN", "CarMadeIllegalUTurn.wav", 5, 1, 5, 1, 1, NO_PARAMS},
    {0x85, "OBJECT_REMOVED", "ObjectRemoved.wav", 26, 1, 7, 1, 1, NO_PARAMS},
    {0x88, "OBJECT_LEFT_UNATTENDED", "ObjectLeftUnattended.wav", 19, 1, 7, 1, 0,
     {{kDuration, 30, 2, 120}, {kMinSize, 10, 5, 70}, {kMaxSize, 50, 5, 70}, NP}},
    {0xa3, "POSSIBLE_THEFT", "PossibleTheft.wav", 18, 1, 6, 1, 1,
     {{kMinDuration, 10, 1, 120}, {kReaches, 5, 1, 20}, NP, NP}},
    {0xb1, "PERSON_TRESPASSING_LINE", "PersonTrespassing.wav", 16, 1, 4, 1, 0, SUPPRESS},
    {0xb2, "CAR_TRESPASSING_LINE", "CarTrespassing.wav", 16, 1, 4, 1, 0, SUPPRESS},
    {0xc0, "VIDEO_LOST", "VideoLost.wav", 0, 0, 4, 0, 1, {{kDelayReporting, 0, 0, 10}, NP, NP, NP}},
    {0xc1, "VIDEO_RESTORED", "VideoRestored.wav", 0, 0, 3, 0, 1, NO_PARAMS},
    {0xc4, "CAMERA_BLINDED", "CameraBlinded.wav", 0, 0, 4, 0, 0, NO_PARAMS},
    {0xc6, "SCENE_BACK_TO_NORMAL", "SceneBackToNormal.wav", 0, 0, 3, 0, 0, NO_PARAMS},
    {0xc8, "SCENE_CHANGED", "SceneChanged.wav", 0, 0, 4, 0, 0, NO_PARAMS},
    {0xcb, "CAMERA_BLURRED", "CameraBlurred.wav", 0, 0, 4, 0, 0, NO_PARAMS},
    {0xcc, "CAMERA_TAMPERED", "SceneBlurred.wav", 0, 0, 6, 0, 0,
     {{kBlurred, 50, 11, 100}, {kBlinded, 50, 11, 100}, {kSceneChange, 50, 11, 100}, {kTamperPersists, 10, 1, 1200}}},
};

#undef RUN_SPEED
#undef DISTANCE
#undef TRIGGER_30
#undef SUPPRESS
#undef NO_PARAMS
#undef NP
// clang-format on

// The types offered to the user when adding an event, in display order.
const int kBuiltinUserEvents[QV_EVENT_BUILTIN_USER_COUNT] = {
    0x11, 0x12, 0x14, 0x13, 0x15, 0x16, 0x21, 0x22, 0x4b, 0x23, 0x24, 0x25, 0x31, 0x32, 0x2a, 0x2b, 0x4c, 0x26, 0x3a,
    0x3b, 0x2e, 0xb1, 0xb2, 0x61, 0x62, 0x57, 0x58, 0x40, 0x41, 0x42, 0x56, 0x47, 0x2c, 0x2d, 0x4d, 0x27, 0x3c, 0x3d,
    0x28, 0x29, 0xa3, 0x65, 0x66, 0x64, 0x72, 0x85, 0x88, 0x3e, 0x3f, 0xc0, 0xc1, 0xc4, 0xc8, 0xcb, 0xc6, 0xcc,
};

// The field kind is the index, so the order has to follow the field constants. Kind 0 with type
// 0x21 gives the code "KTRES0021".
const char *const kFieldPrefixes[] = {"KTRES", "KTREF", "KTRED"};
// qv_event_get_field_gcode_from_type passes on buffers sized by the first constant to a function
// that writes up to the second. A full code needs 5 + 4 characters and the terminator, 10 bytes in
// all.
static_assert(QV_EVENT_GCODE_SIZE == QV_DOMAIN_CODE_SIZE);

// Parallel columns indexed by the registry index. Every vector is sized `capacity`; the
// flags say which groups of columns exist.
struct Registry {
    // Exclusive upper bound of the type numbers and the size the map is given; an add with a type
    // at or above it is refused.
    int lastUnused = 0;
    // Rows in use. New rows go in at this index, so rows from here up to the capacity are blank.
    int count = 0;
    int capacity = 0;
    // Entries of users that may be read; the rest up to userCapacity are filler.
    int userCount = 0;
    int userCapacity = 0;
    bool initialised = false;  // derived tables built, or the registry was reallocated
    bool builtIn = false;      // still the built-in table and user list
    bool textColumns = false;  // names, full names, column names, sound files, descriptions
    bool ansiColumns = false;  // ANSI copies of the names and full names
    bool records = false;      // parameter and object records
    // A row is one index across all these vectors, so a new column also has to be added to
    // make_builtin and resize_rows.
    std::vector<int> type, category, zoneType, numZones, defaultSeverity, objectRequired, autoAdd;
    // The vectors do not own these texts: they point into the text pool or at string literals, so
    // dropping a row frees no characters.
    std::vector<const char *> name, fullName, columnName, soundFile, description, ansiName, ansiFullName;
    // The records hold raw arrays that belong to the registry. Copying or clearing the vector
    // neither duplicates nor frees them; that is the work of free_param_def and free_object_def.
    std::vector<QV_EventParamDef> params;
    std::vector<QV_EventObjectDef> objects;
    std::vector<int> map;    // type to index, -1 when not registered or hidden
    std::vector<int> users;  // userCapacity entries, userCount in use
};

// Fills only the number columns and the user list. The initialised flag stays clear, so the map
// and the parameter records are built by ensure_initialised at the first read.
Registry make_builtin() {
    Registry r;
    r.builtIn = true;
    r.lastUnused = QV_EVENT_BUILTIN_LAST_UNUSED;
    r.count = r.capacity = QV_EVENT_BUILTIN_COUNT;
    // Rows are pushed in table order, which keeps registry index and table row equal.
    // fill_builtin_params and the column-name and sound-file getters rely on that.
    for (const BuiltinEvent &e : kBuiltin) {
        r.type.push_back(e.type);
        r.category.push_back(1);
        r.zoneType.push_back(e.zoneType);
        r.numZones.push_back(e.numZones);
        r.defaultSeverity.push_back(e.defaultSeverity);
        r.objectRequired.push_back(e.objectRequired);
        r.autoAdd.push_back(e.autoAdd);
    }
    // The text columns get their full size although textColumns is false, so code that indexes a
    // row does not have to check the vector lengths.
    for (auto *column :
         {&r.name, &r.fullName, &r.columnName, &r.soundFile, &r.description, &r.ansiName, &r.ansiFullName})
        column->assign(r.capacity, nullptr);
    r.params.assign(r.capacity, QV_EventParamDef{});
    r.objects.assign(r.capacity, QV_EventObjectDef{});
    r.users.assign(std::begin(kBuiltinUserEvents), std::end(kBuiltinUserEvents));
    r.userCount = r.userCapacity = QV_EVENT_BUILTIN_USER_COUNT;
    return r;
}

// Created on first use and never destroyed. If creation fails the exception leaves the
// initialiser, and C++ runs it again at the next call, so a later caller may still succeed.
QV_Mutex &registry_mutex() {
    static QV_Mutex *mutex = [] {
        auto *created = new QV_Mutex;
        if (qv_mutex_create(created) != QV_OK) throw std::bad_alloc();
        return created;
    }();
    return *mutex;
}

// The registry, read and changed under its lock.
Registry &registry() QV_REQUIRES(registry_mutex()) {
    static Registry *instance = new Registry(make_builtin());  // never destroyed
    return *instance;
}

// Holds the registry lock for a scope.
class QV_SCOPED_CAPABILITY RegistryLock {
public:
    // Scopes nest: qv_event_get_type_at holds one while int_at opens another on the same thread.
    // The mutex therefore has to let its owner lock it again.
    RegistryLock() QV_ACQUIRE(registry_mutex()) : guard_(&registry_mutex()) {}
    ~RegistryLock() QV_RELEASE() = default;
    RegistryLock(const RegistryLock &) = delete;
    RegistryLock &operator=(const RegistryLock &) = delete;

private:
    QV_MutexGuard guard_;
};

void free_array(void *array) {
    if (array != nullptr) qv_free(array);
}

// Frees the arrays but not the texts in them, which belong to the pool and may still be in a
// caller's hands.
void free_param_def(QV_EventParamDef &def) {
    free_array(static_cast<void *>(def.descriptions));
    free_array(static_cast<void *>(def.ansiDescriptions));
    free_array(def.descriptionIndexes);
    free_array(def.defaults);
    free_array(def.minimums);
    free_array(def.maximums);
    // Clearing the pointers and counts makes a second call on the same record do nothing.
    def = QV_EventParamDef{};
}

void free_object_def(QV_EventObjectDef &def) {
    free_array(def.objectClasses);
    free_array(def.objectDefaults);
    def = QV_EventObjectDef{};
}

// Existing rows keep their index and content, and added rows start as zero or null. Callers never
// pass fewer rows than exist, as a cut would drop records without freeing their arrays. References
// into the columns do not survive the call.
void resize_rows(Registry &r, int rows) {
    for (auto *column :
         {&r.type, &r.category, &r.zoneType, &r.numZones, &r.defaultSeverity, &r.objectRequired, &r.autoAdd})
        column->resize(rows, 0);
    for (auto *column :
         {&r.name, &r.fullName, &r.columnName, &r.soundFile, &r.description, &r.ansiName, &r.ansiFullName})
        column->resize(rows, nullptr);
    r.params.resize(rows, QV_EventParamDef{});
    r.objects.resize(rows, QV_EventObjectDef{});
    r.capacity = rows;
}

// The arrays have to be freed before the assignment, which discards the last pointers to them.
// Afterwards count and lastUnused are 0, so ensure_initialised refuses the registry until a refill
// or a restore.
void reset(Registry &r) {
    for (QV_EventParamDef &def : r.params) free_param_def(def);
    for (QV_EventObjectDef &def : r.objects) free_object_def(def);
    r = Registry{};
}

// Returns -1 for a type out of range, unregistered or hidden. The map size is checked as well
// because the map is still empty before the first build, while lastUnused is already set.
int mapped_index(const Registry &r, int type) {
    if (type < 0 || type >= r.lastUnused || type >= static_cast<int>(r.map.size())) return -1;
    return r.map[type];
}

// Any row of the type, hidden ones included.
int searched_index(const Registry &r, int type) {
    // A linear scan over the rows, because hidden types have no map entry. With duplicate rows the
    // first one wins, whereas the map points to the one entered last.
    for (int i = 0; i < r.count; i++)
        if (r.type[i] == type) return i;
    return -1;
}

bool index_is_valid(const Registry &r, int index) {
    return index >= 0 && index < r.count;
}

// Pooled ANSI copy of a UTF-8 text.
QV_Status to_ansi(const char *text, const char **copy) {
    *copy = nullptr;
    // A missing text is not an error: the copy stays null and the row counts as converted.
    if (text == nullptr) return QV_OK;
    char *converted = nullptr;
    QV_Status status = qv_utf_convert(text, QV_CP_UTF8, &converted, QV_CP_ACP);
    if (status != QV_OK) return status;
    try {
        *copy = qv_domain_pool_text(converted);
    } catch (const std::bad_alloc &) {
        // The pool may run out of memory, and the converted buffer has no owner that would release
        // it during unwinding.
        free(converted);
        throw;
    }
    // The pool made its own copy, so the temporary buffer can go.
    free(converted);
    return QV_OK;
}

// Drops the array of ANSI descriptions but leaves the record's other arrays alone; the texts
// themselves stay in the pool.
void clear_row_ansi(Registry &r, int index) {
    r.ansiName[index] = nullptr;
    r.ansiFullName[index] = nullptr;
    QV_EventParamDef &def = r.params[index];
    free_array(static_cast<void *>(def.ansiDescriptions));
    def.ansiDescriptions = nullptr;
}

// Converts one row completely or leaves it without ANSI texts. Names are converted anew at each
// call, descriptions only while the record has no ANSI array.
QV_Status make_one_gui(Registry &r, int index) {
    if (!index_is_valid(r, index)) {
        QV_ERROR_AT("qv_event_make_one_gui: invalid index");
        return QV_BAD_PARAMETER;
    }
    // Without text columns there is nothing to convert: the built-in texts are looked up in the
    // catalogue by type.
    if (!r.textColumns) return QV_OK;
    r.ansiColumns = true;
    QV_Status status = QV_OK;
    try {
        status = to_ansi(r.name[index], &r.ansiName[index]);
        if (status == QV_OK) status = to_ansi(r.fullName[index], &r.ansiFullName[index]);
        QV_EventParamDef &def = r.params[index];
        // Built-in records carry catalogue indexes instead of descriptions and are skipped here. A
        // record replaced by add_event_type arrives without an ANSI array and is therefore
        // converted.
        if (status == QV_OK && def.descriptions != nullptr && def.ansiDescriptions == nullptr) {
            // Sized by length, not count, since a merge can lower the count of a record while its
            // arrays stay as long as before.
            def.ansiDescriptions = qv_calloc_array<const char *>(def.length);
            for (int i = 0; i < def.length && status == QV_OK; i++)
                status = to_ansi(def.descriptions[i], &def.ansiDescriptions[i]);
        }
    } catch (const std::bad_alloc &) {
        status = QV_OUT_OF_MEMORY;
    }
    // Removes what was converted before the failure, so that a row never shows a mix of converted
    // and missing texts.
    if (status != QV_OK) {
        QV_STACK_TRACE();
        clear_row_ansi(r, index);
    }
    return status;
}

// Stops at the first row that fails. Rows converted before it keep their ANSI copies.
QV_Status make_gui(Registry &r) {
    r.ansiColumns = true;
    for (int i = 0; i < r.count; i++) {
        QV_Status status = make_one_gui(r, i);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
    }
    return QV_OK;
}

// Copies the used positions of a table row into a new record. Type 0x26, for example, has two:
// defaults 45 and 0, minimums 2 and 0, maximums 300 and 60. Descriptions stay null, as the record
// carries their catalogue indexes.
void fill_builtin_params(QV_EventParamDef &def, int row) {
    const int n = qv_event_builtin_param_count(row);
    // Built aside in a local record, so a failed allocation leaves the caller's record untouched.
    QV_EventParamDef built{};
    try {
        built.descriptionIndexes = qv_calloc_array<QV_GuiMessage>(n);
        built.defaults = qv_calloc_array<int>(n);
        built.minimums = qv_calloc_array<int>(n);
        built.maximums = qv_calloc_array<int>(n);
    } catch (const std::bad_alloc &) {
        free_param_def(built);
        throw;
    }
    for (int p = 0; p < n; p++) {
        const QV_EventBuiltinParam &param = kBuiltin[row].params[p];
        built.descriptionIndexes[p] = param.description;
        built.defaults[p] = param.defaultValue;
        built.minimums[p] = param.minimum;
        built.maximums[p] = param.maximum;
    }
    built.count = built.length = n;
    // The old arrays are released only now, when nothing can fail any more; the plain assignment
    // then hands over the new ones.
    free_param_def(def);
    def = built;
}

// Builds the map, the records and the ANSI copies while the initialised flag is clear.
QV_Status ensure_initialised(Registry &r) {
    // Makes the call cheap once the tables exist, so readers can make it at each access.
    if (r.initialised) return QV_OK;
    if (r.count <= 0 || r.lastUnused <= 0) return QV_BAD_PARAMETER;  // emptied by a reset
    // Starts with no type registered; entries are then set for visible types only.
    r.map.assign(r.lastUnused, -1);
    int visible = 0;
    for (int i = 0; i < r.count; i++) {
        const int type = r.type[i];
        // Types below the first visible one stay out of the map. Their rows can be read by index,
        // but a lookup by type treats them as unknown.
        if (type >= QV_EVENT_FIRST_VISIBLE_TYPE && type < r.lastUnused) {
            r.map[type] = i;
            visible++;
        }
    }
    // Replaces the count set by make_builtin. Readers index users up to this number, so the user
    // list needs at least as many entries as the table has visible rows.
    r.userCount = visible;
    for (int i = 0; i < r.count; i++) {
        // Limited to the built-in state, where row i of the registry is row i of the table.
        if (r.builtIn && i < QV_EVENT_BUILTIN_COUNT) fill_builtin_params(r.params[i], i);
        free_object_def(r.objects[i]);  // the built-in table has no object types
    }
    r.records = true;
    if (r.textColumns && !r.ansiColumns) {
        QV_Status status = make_gui(r);
        if (status != QV_OK) return status;
    }
    // Set last: if an allocation throws halfway, the flag is still clear and the next call builds
    // the tables again.
    r.initialised = true;
    return QV_OK;
}

// Catalogue text of a field without a message when it is missing.
const char *catalogue_text(int kind, int type, QV_LangId language, int utf8) {
    char code[QV_DOMAIN_CODE_SIZE];
    // The code has room for four hex digits, so types above 0xffff cannot have one. An empty text
    // stands for "no such entry".
    if (kind < 0 || kind > 2 || type < 0 || type > 0xffff) return "";
    qv_domain_catalogue_code(code, kFieldPrefixes[kind], type);
    return qv_get_gui_text_by_code(language, code, utf8);
}

// Looks the text up in the language that is current at the time of the call. An empty result
// becomes null, which makes field_text go on to its catalogue fallback.
const char *pooled_catalogue_text(int kind, int type) {
    const char *text = catalogue_text(kind, type, qv_gui_get_lang(), 1);
    return text[0] != '\0' ? qv_domain_pool_text(text) : nullptr;
}

// Turns the built-in table into columns that can take server types (texts from the catalogue).
QV_Status convert_builtin(Registry &r, int numUserEvents, int lastUnused, int numEvents, int *changes) {
    // The parameter records must be filled before builtIn is cleared, because ensure_initialised
    // copies them from the table only while that flag is set.
    QV_Status status = ensure_initialised(r);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // The user list never shrinks here: a server list with fewer user events leaves its size as it
    // is.
    const int userCapacity = std::max(r.userCount, numUserEvents);
    if (numUserEvents > r.userCount) *changes = 1;
    r.users.resize(userCapacity, 0);
    r.userCapacity = userCapacity;
    if (numEvents > r.count) *changes = 1;
    // With 65 rows in use, a request for 20 keeps 65 and a request for 80 gives 80 rows, of which
    // 65 are in use and 15 are blank.
    resize_rows(r, std::max(r.count, numEvents));
    for (int i = 0; i < r.count; i++) {
        // A row of type 0 gets no texts; its name columns stay null.
        if (r.type[i] == 0) continue;
        r.name[i] = pooled_catalogue_text(QV_EVENT_FIELD_NAME, r.type[i]);
        r.fullName[i] = pooled_catalogue_text(QV_EVENT_FIELD_FULL_NAME, r.type[i]);
        r.description[i] = pooled_catalogue_text(QV_EVENT_FIELD_DESCRIPTION, r.type[i]);
        if (i < QV_EVENT_BUILTIN_COUNT) {
            // String literals live as long as the program, so unlike the catalogue texts they do
            // not go through the pool.
            r.columnName[i] = kBuiltin[i].columnName;
            r.soundFile[i] = kBuiltin[i].soundFile;
        }
    }
    r.textColumns = true;
    // From here on grow extends the vectors directly, and the getters read the columns instead of
    // kBuiltin.
    r.builtIn = false;
    if (lastUnused > r.lastUnused) {
        *changes = 1;
        r.lastUnused = lastUnused;
    }
    // Existing entries are kept and the added types start as not registered.
    r.map.resize(r.lastUnused, -1);
    r.initialised = true;
    // Runs after textColumns is set, as make_one_gui skips its work without that flag.
    status = make_gui(r);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Merge reallocation: the registry only grows.
QV_Status grow(Registry &r, int numUserEvents, int lastUnused, int numEvents, int *changes) {
    // The built-in table has no text columns to put server rows in, so it is converted first, even
    // when no size has to change.
    if (r.builtIn) return convert_builtin(r, numUserEvents, lastUnused, numEvents, changes);
    // Only the capacity rises; userCount stays until add_user_event_type fills the new entries.
    if (numUserEvents > r.userCapacity) {
        r.users.resize(numUserEvents, 0);
        r.userCapacity = numUserEvents;
        *changes = 1;
    }
    // Rows in use keep their indexes, so map entries made earlier still point to the right rows.
    if (numEvents > r.capacity) {
        resize_rows(r, numEvents);
        *changes = 1;
    }
    if (lastUnused > r.lastUnused) {
        r.lastUnused = lastUnused;
        *changes = 1;
    }
    r.map.resize(r.lastUnused, -1);
    // A registry emptied by a reset becomes a server table here.
    r.textColumns = r.ansiColumns = r.records = true;
    // An emptied registry has no rows yet, and ensure_initialised would refuse it. With the flag
    // set, the add functions can put in the first row.
    r.initialised = true;
    return QV_OK;
}

// Leaves an empty server table: count and userCount are 0 while the capacities are set, so the add
// calls that follow fill it from index 0.
QV_Status replace_all(Registry &r, int numUserEvents, int lastUnused, int numEvents) {
    reset(r);
    resize_rows(r, numEvents);
    r.textColumns = r.ansiColumns = r.records = true;
    r.users.assign(numUserEvents, 0);
    r.userCapacity = numUserEvents;
    r.lastUnused = lastUnused;
    r.map.assign(lastUnused, -1);
    // Needed for the first add: with count still 0, ensure_initialised would return
    // QV_BAD_PARAMETER if the flag were clear.
    r.initialised = true;
    return QV_OK;
}

// Runs a registry operation under the lock, with the derived tables built; a failed build
// logs a stack-trace line and gives the fallback.
template <typename Result, typename Operation>
Result read_registry(Result fallback, Operation operation) {
    // Getters have no status to return, so running out of memory also ends in the fallback.
    try {
        RegistryLock lock;
        Registry &r = registry();
        if (ensure_initialised(r) != QV_OK) {
            QV_STACK_TRACE();
            return fallback;
        }
        // The operation runs under the lock. Texts it returns remain readable after the unlock,
        // because pooled copies and literals are not freed.
        return operation(r);
    } catch (const std::bad_alloc &) {
        return fallback;
    }
}

// Reads one number by index. The column argument returns the vector by reference, so nothing is
// copied, and it is called only after the index has passed the range check.
template <typename Operation>
int int_at(int index, int fallback, Operation column) {
    return read_registry(fallback, [&](Registry &r) { return index_is_valid(r, index) ? column(r)[index] : fallback; });
}

// Same as int_at but starting from a type, so hidden types give the fallback although their row
// could be read by index.
template <typename Operation>
int int_of_type(int type, int fallback, Operation column) {
    return read_registry(fallback, [&](Registry &r) {
        const int index = mapped_index(r, type);
        return index >= 0 ? column(r)[index] : fallback;
    });
}

const char *bad_event_type_text(int utf8) {
    return qv_status_string(QV_BAD_EVENT_TYPE, utf8);
}

// The registry's own text of a field for a row (full names in either encoding).
const char *own_text(const Registry &r, int kind, int index, int utf8) {
    if (index < 0 || !r.textColumns) return nullptr;
    switch (kind) {
        case QV_EVENT_FIELD_NAME: return r.name[index];
        case QV_EVENT_FIELD_FULL_NAME: return utf8 ? r.fullName[index] : r.ansiFullName[index];
        default: return r.description[index];
    }
}

// Name precedence: the server's text for the current language, the catalogue first for
// hidden types and other languages.
const char *field_text(int kind, int type, QV_LangId language, int utf8) {
    // Without text columns the lambda gives null and the catalogue lookup at the end does the
    // whole job.
    const char *text = read_registry<const char *>(nullptr, [&](Registry &r) -> const char * {
        if (!r.textColumns) return nullptr;
        int index = mapped_index(r, type);
        const bool hidden = index < 0;
        // For a visible type in the current language the server's text is used at once; in the
        // other cases the catalogue is asked first.
        if (hidden || language != qv_gui_get_lang()) {
            const char *catalogue = catalogue_text(kind, type, language, utf8);
            if (catalogue[0] != '\0') return catalogue;
            // A visible type already has its index. A hidden one has -1 and needs the scan to find
            // the row's own text.
            if (hidden) index = searched_index(r, type);
        }
        // Reached for another language only if the catalogue has no text, so the caller then gets
        // the server's text in place of an empty one.
        return own_text(r, kind, index, utf8);
    });
    // Null means neither source above had a text. The last lookup logs a warning if the catalogue
    // has none either and returns an empty string.
    return text != nullptr ? text : qv_event_get_field_string_from_type(kind, type, language, utf8);
}

// The parameter record a row takes from a server list.
QV_EventParamDef take_params(QV_EventTypeArrays &passed, int type, int numParams) {
    QV_EventParamDef def{};
    try {
        // The texts are copied into the pool, so the passed strings stay with their holder, which
        // finishes them in its destructor.
        if (passed.descriptions != nullptr) {
            def.descriptions = qv_calloc_array<const char *>(numParams);
            for (int i = 0; i < numParams; i++)
                def.descriptions[i] = qv_domain_pool_text(qv_string_get_charptr_or_null(&passed.descriptions[i]));
        }
        if (passed.defaults == nullptr) {
            def.defaults = qv_calloc_array<int>(numParams);
        }
        // Limits are used as a pair: if one array is missing, both are replaced and the one that
        // was passed is left to its holder.
        if (passed.minimums == nullptr || passed.maximums == nullptr) {
            def.minimums = qv_calloc_array<int>(numParams);
            def.maximums = qv_calloc_array<int>(numParams);
            // Row -1, for a type outside the built-in table, gives a count of 0, so the table is
            // not read below.
            const int row = qv_event_builtin_row_of_type(type);
            const int builtinCount = qv_event_builtin_param_count(row);
            for (int p = 0; p < numParams; p++) {
                // Parameters beyond the built-in ones get the widest range. Type 0x88 with four
                // parameters and no limits takes 2 to 120, 5 to 70 and 5 to 70 from the table, and
                // 0 to INT_MAX for the fourth.
                def.minimums[p] = p < builtinCount ? kBuiltin[row].params[p].minimum : 0;
                def.maximums[p] = p < builtinCount ? kBuiltin[row].params[p].maximum : INT_MAX;
            }
        }
    } catch (const std::bad_alloc &) {
        free_param_def(def);
        throw;
    }
    // Nothing below allocates: the passed arrays change hands.
    if (def.defaults == nullptr) std::swap(def.defaults, passed.defaults);
    // Null here means that both passed arrays exist. The swap leaves nulls behind, so the holder's
    // destructor does not free what the record now owns.
    if (def.minimums == nullptr) {
        std::swap(def.minimums, passed.minimums);
        std::swap(def.maximums, passed.maximums);
    }
    def.count = def.length = numParams;
    return def;
}

// Adds a row, or merges into the row the type already has. A merge only adds: it raises the zone
// count, switches requirements on and takes longer parameter or object lists, but leaves texts,
// category, zone type and severity alone.
QV_Status add_event_type(Registry &r, QV_EventTypeArrays &passed, int append, int *pChangesMade, int *pExisted,
                         int type, const char *name, const char *fullName, const char *columnName,
                         const char *description, int hidden, int category, int zoneType, int numZones,
                         int defaultSeverity, int objectRequired, int autoAdd, int numParams, int numObjects) {
    // After a reset lastUnused is 0, so each type is refused until qv_event_realloc_type_list has
    // set new bounds.
    if (type < 0 || type >= r.lastUnused) {
        QV_ERROR_AT("qv_event_add_event_type: bad type");
        return QV_BAD_PARAMETER;
    }
    if (pChangesMade == nullptr) {
        QV_ERROR_AT("qv_event_add_event_type: null pChangesMade pointer");
        return QV_BAD_PARAMETER;
    }
    QV_Status status = ensure_initialised(r);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    int index = -1;
    // Appending skips the search for an existing row and does not enlarge the table, so the caller
    // must have reserved the rows and should not repeat a type.
    if (append) {
        if (r.count >= r.capacity) {
            QV_ERROR_AT("qv_event_add_event_type: too many types");
            return QV_BAD_PARAMETER;
        }
    } else {
        // Hidden types have no map entry, so only the scan can find them and prevent a second row.
        index = hidden ? searched_index(r, type) : mapped_index(r, type);
        if (index < 0 && r.count >= r.capacity) {
            // The result is not needed: a new row follows in this case and reports a change
            // anyway.
            int grown = 0;
            // Asks for one more row and passes the present user capacity, so the user list stays
            // as it is. A built-in table of 65 rows is converted and gets room for 66.
            status = grow(r, r.userCapacity, type + 1, r.count + 1, &grown);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
        }
    }
    const bool existed = index >= 0;
    // Optional output, unlike pChangesMade, and written before the allocations below.
    if (pExisted != nullptr) *pExisted = existed ? 1 : 0;
    numParams = std::max(numParams, 0);
    numObjects = std::max(numObjects, 0);
    numZones = std::clamp(numZones, 0, kMaxZonesPerEvent);

    // Everything that allocates comes first, so that a failure leaves the row as it was.
    const char *texts[4] = {};
    // A row that exists keeps its texts, so the passed ones need not enter the pool.
    if (!existed) {
        texts[0] = qv_domain_pool_text(name);
        texts[1] = qv_domain_pool_text(fullName);
        texts[2] = qv_domain_pool_text(columnName);
        texts[3] = qv_domain_pool_text(description);
    }
    // The new row is the first blank one; the checks and the growth above guarantee that it is
    // below the capacity.
    if (!existed) index = r.count;
    // The references are taken after any growth, as resizing the vectors could move the records.
    QV_EventParamDef &params = r.params[index];
    QV_EventObjectDef &objects = r.objects[index];
    // Only a longer list replaces the record. If the row has three parameters, four bring in new
    // arrays, while two keep the old arrays and merely lower the count.
    const bool takeParams = numParams > params.count;
    const bool takeObjects =
        numObjects > objects.count && passed.objectClasses != nullptr && passed.objectDefaults != nullptr;
    QV_EventParamDef newParams = takeParams ? take_params(passed, type, numParams) : QV_EventParamDef{};

    bool changed = false;
    if (!existed) {
        r.category[index] = category;
        r.zoneType[index] = zoneType;
        r.numZones[index] = numZones;
        r.defaultSeverity[index] = defaultSeverity;
        r.objectRequired[index] = objectRequired;
        r.autoAdd[index] = autoAdd;
        r.name[index] = texts[0];
        r.fullName[index] = texts[1];
        r.columnName[index] = texts[2];
        r.description[index] = texts[3];
        r.soundFile[index] = nullptr;
        changed = true;
    } else {
        // The larger zone count wins, so repeating the same list changes nothing and reports no
        // change.
        if (numZones > r.numZones[index]) {
            r.numZones[index] = numZones;
            changed = true;
        }
        if (r.objectRequired[index] == 0 && objectRequired != 0) {
            r.objectRequired[index] = objectRequired;
            changed = true;
        }
        if (r.autoAdd[index] == 0 && autoAdd != 0) {
            r.autoAdd[index] = autoAdd;
            changed = true;
        }
    }
    if (takeObjects) {
        free_object_def(objects);
        // Ownership moves to the registry; the null left behind keeps the destructor of the passed
        // holder from freeing the array.
        objects.objectClasses = std::exchange(passed.objectClasses, nullptr);
        objects.objectDefaults = std::exchange(passed.objectDefaults, nullptr);
        objects.length = numObjects;
        changed = true;
    }
    // The count may not exceed the arrays held. With five objects announced but no arrays passed,
    // a row whose arrays have length 2 ends with a count of 2.
    objects.count = std::min(numObjects, objects.length);
    if (takeParams) {
        free_param_def(params);
        params = newParams;
        changed = true;
    }
    // Lowers the count for a shorter list but keeps the arrays, and this alone is not reported as
    // a change.
    params.count = std::min(numParams, params.length);

    r.type[index] = type;
    // A visible type becomes reachable by type here. A hidden one keeps whatever the map holds,
    // normally -1.
    if (!hidden) r.map[type] = index;
    // Raised once the row is complete, so the range check in index_is_valid never admits a
    // half-filled row.
    if (!existed) r.count++;
    if (changed) {
        // Refreshes the ANSI copies for the new texts. If the conversion fails, the row stays
        // without them and the add still counts as done.
        make_one_gui(r, index);
        *pChangesMade = 1;
    }
    return QV_OK;
}

// Puts a type on the user list without checking that a row for it exists; it only has to be below
// lastUnused.
QV_Status add_user_event_type(Registry &r, int type, int append, int *pChangesMade) {
    if (type < 0 || type >= r.lastUnused) {
        QV_ERROR_AT("qv_event_add_user_event_type: bad type");
        return QV_BAD_PARAMETER;
    }
    if (pChangesMade == nullptr) {
        QV_ERROR_AT("qv_event_add_user_event_type: null pChangesMade pointer");
        return QV_BAD_PARAMETER;
    }
    if (append) {
        if (r.userCount >= r.userCapacity) {
            QV_ERROR_AT("qv_event_add_user_event_type: too many types");
            return QV_BAD_PARAMETER;
        }
    } else {
        // The search stops at userCount, because the entries after it are zero filler and would
        // match type 0.
        const auto end = r.users.begin() + r.userCount;
        // Already listed: success, with pChangesMade left as the caller set it.
        if (std::find(r.users.begin(), end, type) != end) return QV_OK;
        if (r.userCount >= r.userCapacity) {
            int grown = 0;
            // The row capacity is passed unchanged, so only the user list grows, by one entry.
            // From the built-in state the whole table is converted on the way.
            QV_Status status = grow(r, r.userCount + 1, type + 1, r.capacity, &grown);
            if (status != QV_OK) {
                QV_STACK_TRACE();
                return status;
            }
        }
    }
    r.users[r.userCount++] = type;
    *pChangesMade = 1;
    return QV_OK;
}

}  // namespace

// ---- Shared with the other event modules ----

const QV_EventBuiltinParam *qv_event_builtin_params(int row) {
    return row >= 0 && row < QV_EVENT_BUILTIN_COUNT ? kBuiltin[row].params : nullptr;
}

// Type 0xcc uses all four positions and has no end marker, so the limit on the count is what ends
// the loop there. A row outside the table gives null and thus 0.
int qv_event_builtin_param_count(int row) {
    const QV_EventBuiltinParam *params = qv_event_builtin_params(row);
    int count = 0;
    while (params != nullptr && count < QV_EVENT_BUILTIN_PARAMS &&
           params[count].description != QV_EVENT_PARAM_END_MARKER)
        count++;
    return count;
}

// A linear scan that reads only the constant table, so it needs no lock and still works after a
// reset or refill.
int qv_event_builtin_row_of_type(int type) {
    for (int row = 0; row < QV_EVENT_BUILTIN_COUNT; row++)
        if (kBuiltin[row].type == type) return row;
    return -1;
}

// By index, hidden rows are visited too. The visitor runs on the caller's thread under the lock,
// so it should be short.
bool qv_event_visit_row(int indexOrType, bool byType, const std::function<void(const QV_EventRowRef &)> &visit) {
    return read_registry(false, [&](Registry &r) {
        const int index = byType ? mapped_index(r, indexOrType) : indexOrType;
        if (!index_is_valid(r, index)) return false;
        // The record pointers lead straight into the registry vectors and may dangle after the
        // next refill, so the visitor must not keep them.
        const QV_EventRowRef row{index, r.type[index], r.textColumns, r.records ? &r.params[index] : nullptr,
                                 r.records ? &r.objects[index] : nullptr};
        visit(row);
        return true;
    });
}

// ---- Refilling ----

// The lock stays held on every path (the analysis cannot follow that); the caller releases it once
// after its list.
QV_Status qv_event_realloc_type_list(int numUserEvents, int lastUnused, int numEvents, int replace,
                                     int *pChangesMade) QV_NO_THREAD_SAFETY_ANALYSIS {
    // An owner does not lock a second time, so repeated calls add no further level to release. The
    // lock is taken before the checks, which means a rejected call leaves it held as well.
    if (!qv_mutex_is_owned(&registry_mutex())) qv_mutex_lock(&registry_mutex());
    if (lastUnused < 1 || lastUnused > QV_EVENT_MAX_TYPES) {
        QV_ERROR_AT("qv_event_realloc_type_list: invalid lastUnused");
        return QV_BAD_PARAMETER;
    }
    if (numEvents < 1 || numEvents > QV_EVENT_MAX_TYPES) {
        QV_ERROR_AT("qv_event_realloc_type_list: invalid numEvents");
        return QV_BAD_PARAMETER;
    }
    // Requires room for at least as many rows as user entries, since the types offered to the user
    // are a selection of the rows.
    if (numUserEvents < 1 || numUserEvents > numEvents) {
        QV_ERROR_AT("qv_event_realloc_type_list: invalid numUserEvents");
        return QV_BAD_PARAMETER;
    }
    if (pChangesMade == nullptr) {
        QV_ERROR_AT("qv_event_realloc_type_list: null pChangesMade pointer");
        return QV_BAD_PARAMETER;
    }
    *pChangesMade = 0;
    try {
        Registry &r = registry();
        // A replacement does not report through pChangesMade, which stays 0 until the following
        // add calls set it.
        if (replace) return replace_all(r, numUserEvents, lastUnused, numEvents);
        QV_Status status = grow(r, numUserEvents, lastUnused, numEvents, pChangesMade);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Frees what the registry did not take. The strings are finished first because they live inside
// the descriptions array.
QV_EventTypeArrays::~QV_EventTypeArrays() {
    drop_descriptions(0);
    free_array(descriptions);
    for (int *array : {defaults, minimums, maximums, objectClasses, objectDefaults}) free_array(array);
}

// Finishes the strings from position first onward and leaves the array itself allocated;
// descriptionCount must match the number of strings it holds.
void QV_EventTypeArrays::drop_descriptions(int first) {
    if (descriptions == nullptr) return;
    for (int i = first; i < descriptionCount; i++) qv_string_finish(&descriptions[i]);
}

// Gives up the arrays without freeing them, for a caller that keeps ownership. The destructor then
// finds nulls and does nothing.
void QV_EventTypeArrays::release() {
    descriptions = nullptr;
    defaults = minimums = maximums = objectClasses = objectDefaults = nullptr;
}

// Takes ownership of the passed arrays whatever the result: they end up in the registry or are
// freed here, so the caller must not use or free them afterwards. They have to come from the
// allocator that qv_free belongs to.
QV_Status qv_event_add_event_type(int append, int *pChangesMade, int *pExisted, int type, const char *name,
                                  const char *fullName, const char *columnName, const char *description, int hidden,
                                  int category, int zoneType, int numZones, int defaultSeverity, int objectRequired,
                                  int autoAdd, int numParams, QV_String *paramDescriptions, int *paramDefaults,
                                  int *paramMins, int *paramMaxs, int numObjects, int *objectClasses,
                                  int *objectDefaults) {
    // Declared outside the try block, so its destructor also runs after an exception, and only
    // once the lock has been released.
    QV_EventTypeArrays passed;
    // A negative count is treated as no parameters, as in add_event_type.
    passed.descriptionCount = std::max(numParams, 0);
    passed.descriptions = paramDescriptions;
    passed.defaults = paramDefaults;
    passed.minimums = paramMins;
    passed.maximums = paramMaxs;
    passed.objectClasses = objectClasses;
    passed.objectDefaults = objectDefaults;
    try {
        RegistryLock lock;
        return add_event_type(registry(), passed, append, pChangesMade, pExisted, type, name, fullName, columnName,
                              description, hidden, category, zoneType, numZones, defaultSeverity, objectRequired,
                              autoAdd, numParams, numObjects);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_event_add_user_event_type(int type, int append, int *pChangesMade) {
    try {
        RegistryLock lock;
        return add_user_event_type(registry(), type, append, pChangesMade);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Leaves no types at all, not the built-in ones: counts become 0 and lookups give their fallbacks
// until a refill or a restore.
void qv_event_type_list_reset(void) {
    RegistryLock lock;
    reset(registry());
}

void qv_event_type_list_restore_builtin(void) {
    try {
        RegistryLock lock;
        // Built before the old content is dropped, so running out of memory here keeps the present
        // registry.
        Registry builtin = make_builtin();
        // The assignment below would discard the old records without freeing their arrays, hence
        // the reset first.
        reset(registry());
        registry() = std::move(builtin);
    } catch (const std::bad_alloc &) {
        QV_ERROR_AT("qv_event_type_list_restore_builtin: out of memory");
    }
}

// Lets a caller keep the registry unchanged over several calls, which may lock again inside. After
// true, call qv_event_unlock_registry once; after false the lock is not held.
bool qv_event_lock_registry(void) QV_NO_THREAD_SAFETY_ANALYSIS {
    return qv_mutex_lock(&registry_mutex()) == QV_OK;
}

void qv_event_unlock_registry(void) QV_NO_THREAD_SAFETY_ANALYSIS {
    qv_mutex_release(&registry_mutex());
}

// Reports a failed build as a status, which the getters can only hide behind their fallback
// values.
QV_Status qv_event_ensure_initialised(void) {
    try {
        RegistryLock lock;
        QV_Status status = ensure_initialised(registry());
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

int qv_event_get_index(int type) {
    return read_registry(-1, [&](Registry &r) { return mapped_index(r, type); });
}

// Hidden types count as invalid here, even though they have a row.
bool qv_event_is_valid_type(int type) {
    return qv_event_get_index(type) >= 0;
}

// ---- Counts ----

int qv_event_get_num_event_types(void) {
    // Reads the number as it stands, without building the derived tables, so an emptied registry
    // simply gives 0.
    RegistryLock lock;
    return registry().count;
}

int qv_event_get_num_user_event_types(void) {
    RegistryLock lock;
    return registry().userCount;
}

int qv_event_get_last_unused(void) {
    RegistryLock lock;
    return registry().lastUnused;
}

// ---- By index ----

int qv_event_get_type_at(int index) {
    // Held across both steps so that the fallback and the row come from the same state of the
    // registry.
    RegistryLock lock;
    Registry &r = registry();
    // Types accepted by the add functions are below lastUnused, so a caller can tell this value
    // from a registered type.
    const int fallback = r.lastUnused;
    return int_at(
        index, fallback, [](Registry & reg) -> auto & { return reg.type; });
}

int qv_event_get_user_event_type_at(int index) {
    RegistryLock lock;
    const Registry &r = registry();
    // The fallback is the built-in constant, which does not follow a refill that changed
    // lastUnused.
    return index >= 0 && index < r.userCount ? r.users[index] : QV_EVENT_BUILTIN_LAST_UNUSED;
}

// Gives -1 for a bad index because 0 could be a stored category; the severity getters do the same.
int qv_event_get_category_at(int index) {
    return int_at(
        index, -1, [](Registry & r) -> auto & { return r.category; });
}

int qv_event_get_zone_type_at(int index) {
    return int_at(
        index, 0, [](Registry & r) -> auto & { return r.zoneType; });
}

int qv_event_get_num_zones_at(int index) {
    return int_at(
        index, 0, [](Registry & r) -> auto & { return r.numZones; });
}

int qv_event_get_default_severity_at(int index) {
    return int_at(
        index, -1, [](Registry & r) -> auto & { return r.defaultSeverity; });
}

int qv_event_get_object_required_at(int index) {
    return int_at(
        index, 0, [](Registry & r) -> auto & { return r.objectRequired; });
}

int qv_event_get_auto_add_at(int index) {
    return int_at(
        index, 0, [](Registry & r) -> auto & { return r.autoAdd; });
}

const char *qv_event_get_name_at(int index) {
    return read_registry(bad_event_type_text(1), [&](Registry &r) -> const char * {
        if (!index_is_valid(r, index)) return bad_event_type_text(1);
        // Null while the built-in table is loaded, because its names exist only in the catalogue;
        // use qv_event_get_name for those.
        return r.textColumns ? r.name[index] : nullptr;
    });
}

const char *qv_event_get_full_name_at(int index, int utf8) {
    return read_registry(bad_event_type_text(utf8), [&](Registry &r) -> const char * {
        // A bad index gives a readable message, not null, while a valid row without a text gives
        // null.
        if (!index_is_valid(r, index)) return bad_event_type_text(utf8);
        return own_text(r, QV_EVENT_FIELD_FULL_NAME, index, utf8);
    });
}

const char *qv_event_get_column_name_at(int index) {
    return read_registry("", [&](Registry &r) -> const char * {
        if (!index_is_valid(r, index)) return "";
        // Server tables read their column and the untouched built-in table reads kBuiltin. A null
        // entry becomes an empty text, so the result is never null.
        const char *text = r.textColumns                                 ? r.columnName[index]
                           : r.builtIn && index < QV_EVENT_BUILTIN_COUNT ? kBuiltin[index].columnName
                                                                         : nullptr;
        return text != nullptr ? text : "";
    });
}

const char *qv_event_get_sound_file_at(int index) {
    // Null stands for a bad index as well as for a row without a sound, such as a type added from
    // a server list.
    return read_registry<const char *>(nullptr, [&](Registry &r) -> const char * {
        if (!index_is_valid(r, index)) return nullptr;
        if (r.textColumns) return r.soundFile[index];
        return r.builtIn && index < QV_EVENT_BUILTIN_COUNT ? kBuiltin[index].soundFile : nullptr;
    });
}

const char *qv_event_get_description_at(int index) {
    return read_registry("", [&](Registry &r) -> const char * {
        // The error text appears only with text columns; with the built-in table a bad index gives
        // the same empty text as a valid one.
        if (!index_is_valid(r, index)) return r.textColumns ? bad_event_type_text(1) : "";
        const char *text = r.textColumns ? r.description[index] : nullptr;
        return text != nullptr ? text : "";
    });
}

// ---- By type ----

int qv_event_get_category(int type) {
    return int_of_type(
        type, -1, [](Registry & r) -> auto & { return r.category; });
}

int qv_event_get_zone_type(int type) {
    return int_of_type(
        type, 0, [](Registry & r) -> auto & { return r.zoneType; });
}

int qv_event_get_num_zones(int type) {
    return int_of_type(
        type, 0, [](Registry & r) -> auto & { return r.numZones; });
}

int qv_event_get_default_severity(int type) {
    return int_of_type(
        type, -1, [](Registry & r) -> auto & { return r.defaultSeverity; });
}

int qv_event_get_object_required(int type) {
    return int_of_type(
        type, 0, [](Registry & r) -> auto & { return r.objectRequired; });
}

int qv_event_get_auto_add(int type) {
    return int_of_type(
        type, 0, [](Registry & r) -> auto & { return r.autoAdd; });
}

const char *qv_event_get_column_name(int type) {
    // Keeps the index valid between the two calls; a refill in between could put another type in
    // that row. An unknown type passes -1 on and gets the empty text.
    RegistryLock lock;
    return qv_event_get_column_name_at(qv_event_get_index(type));
}

const char *qv_event_get_sound_file(int type) {
    // One lock over both steps, for the same reason as with the column name; an unknown type gives
    // null.
    RegistryLock lock;
    return qv_event_get_sound_file_at(qv_event_get_index(type));
}

// ---- Names ----

const char *qv_event_get_name_ext(int type, QV_LangId language) {
    return field_text(QV_EVENT_FIELD_NAME, type, language, 1);
}

const char *qv_event_get_full_name_ext(QV_LangId language, int utf8, int type) {
    return field_text(QV_EVENT_FIELD_FULL_NAME, type, language, utf8);
}

const char *qv_event_get_description_ext(int type, QV_LangId language) {
    return field_text(QV_EVENT_FIELD_DESCRIPTION, type, language, 1);
}

const char *qv_event_get_name(int type) {
    // With the current language the server's text takes precedence for visible types.
    return qv_event_get_name_ext(type, qv_gui_get_lang());
}

const char *qv_event_get_full_name(int type, int utf8) {
    return qv_event_get_full_name_ext(qv_gui_get_lang(), utf8, type);
}

const char *qv_event_get_description(int type) {
    return qv_event_get_description_ext(type, qv_gui_get_lang());
}

// The buffer must hold QV_EVENT_GCODE_SIZE bytes and is left untouched on an error. Kind 2 with
// type 0x2e writes "KTRED002e".
QV_Status qv_event_get_field_gcode_from_type(int kind, char *buffer, int type) {
    if (kind < QV_EVENT_FIELD_NAME || kind > QV_EVENT_FIELD_DESCRIPTION) {
        QV_ERROR_AT("qv_event_get_field_gcode_from_type - Invalid field type: %d", kind);
        return QV_BAD_PARAMETER;
    }
    // A larger type would need a fifth hex digit and no longer fit the code format.
    if (buffer == nullptr || type < 0 || type > 0xffff) {
        QV_ERROR_AT("qv_event_get_field_gcode_from_type: bad parameter");
        return QV_BAD_PARAMETER;
    }
    qv_domain_catalogue_code(buffer, kFieldPrefixes[kind], type);
    return QV_OK;
}

// Looks only in the catalogue, never in the registry, so it takes no registry lock itself. The
// result is never null: errors and missing entries give an empty text.
const char *qv_event_get_field_string_from_type(int kind, int type, QV_LangId language, int utf8) {
    char code[QV_EVENT_GCODE_SIZE];
    if (qv_event_get_field_gcode_from_type(kind, code, type) != QV_OK) return "";
    const char *text = qv_get_gui_text_by_code(language, code, utf8);
    if (text == nullptr || text[0] == '\0') {
        QV_LOG_AT(QV_LOG_WARNING,
                  "qv_event_get_field_string_from_type: Missing global code %s for eventType 0x%04x in language %s",
                  code, static_cast<unsigned>(type), qv_langid2name(language));
        return "";
    }
    return text;
}

QV_Status qv_event_make_one_gui(int index) {
    try {
        RegistryLock lock;
        // Works on the registry as it stands, without building the derived tables; with the
        // built-in table it checks the index and converts nothing.
        return make_one_gui(registry(), index);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_event_make_gui(void) {
    try {
        RegistryLock lock;
        Registry &r = registry();
        // Nothing to do for the built-in table, nor when the ANSI columns exist, as each added row
        // refreshes its own copies.
        if (!r.textColumns || r.ansiColumns) return QV_OK;
        return make_gui(r);
    } catch (const std::bad_alloc &) {
        return QV_OUT_OF_MEMORY;
    }
}

// Unlike qv_event_type_list_restore_builtin, passes a std::bad_alloc on to the caller.
void qv_event_restore_builtin(void) {
    RegistryLock lock;
    reset(registry());
    registry() = make_builtin();
}
