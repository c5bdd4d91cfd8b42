// Event descriptors and their schedules.
#include "domain/EventDescriptor.h"

#include <atomic>
#include <type_traits>

#include "domain/EventParams.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"

// Creation relies on zeroed memory being a valid descriptor, and copying on plain assignment into
// raw memory. No constructor or destructor runs for a descriptor, so a member that owned memory or
// needed construction would break both.
static_assert(std::is_trivial_v<_qv_EventDescriptor>, "descriptors are calloc'ed and copied as a whole");

namespace {

// Starting value for both the pre-alarm and the post-alarm time of a new descriptor.
constexpr int kDefaultAlarmSeconds = 5;

// Source of ids for new descriptors, counting up from 1. It is atomic so that descriptors created
// on different threads draw different ids. Copies do not draw from it, and qv_eventdescript_set_id
// does not advance it.
std::atomic<int> g_nextId{1};

// Reduces a difference to -1, 0 or 1, so callers of the comparison functions can rely on exactly
// these values.
int sign(int difference) {
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

bool restricts_equal(const QV_TimeRestrict &a, const QV_TimeRestrict &b) {
    if (a.flags != b.flags || a.wrap != b.wrap) return false;
    // The window fields count only while their window is set.
    if ((a.flags & QV_TIME_RESTRICT_TIME) && (a.start.hour != b.start.hour || a.start.minute != b.start.minute ||
                                              a.end.hour != b.end.hour || a.end.minute != b.end.minute))
        return false;
    // Hours are left out here, just as dates are left out above, because start and end carry both
    // windows and each half has its own flag.
    if ((a.flags & QV_TIME_RESTRICT_DATE) &&
        (a.start.year != b.start.year || a.start.month != b.start.month || a.start.day != b.start.day ||
         a.end.year != b.end.year || a.end.month != b.end.month || a.end.day != b.end.day))
        return false;
    return true;
}

// Compares everything but the parameters, so that the full comparison and the one ignoring
// parameters share one definition of equality. The id takes part: two descriptors created
// separately with the same settings differ, while a copy matches its source until one of them is
// changed.
bool equal_before_params(const _qv_EventDescriptor &a, const _qv_EventDescriptor &b) {
    if (a.id != b.id || a.type != b.type || !restricts_equal(a.restrict, b.restrict) || a.severity != b.severity ||
        a.preAlarm != b.preAlarm || a.postAlarm != b.postAlarm || a.objTypeFlag != b.objTypeFlag)
        return false;
    for (int i = 0; i < QV_EVENT_DESCRIPTOR_ZONES; i++)
        if (a.zoneIds[i] != b.zoneIds[i]) return false;
    return true;
}

// Compares all parameter slots, including those beyond what the event type uses. Creation sets
// such slots to 0, so they do not disturb the result unless someone writes to them.
bool params_equal(const _qv_EventDescriptor &a, const _qv_EventDescriptor &b) {
    for (int i = 0; i < QV_EVENT_DESCRIPTOR_PARAMS; i++)
        if (a.params[i] != b.params[i]) return false;
    return true;
}

// Logs the text for a null descriptor; true when it is null.
bool is_null(const void *descriptor, const char *text) {
    if (descriptor != nullptr) return false;
    // The file and line logged are those of this helper, whoever called it, so the text has to
    // name the calling function.
    qv_error_print_location(__FILE__, __LINE__, text);
    return true;
}

}  // namespace

// ---- Descriptors ----

QV_Status qv_eventdescript_init(_qv_EventDescriptor **descriptor, int type, int severity) {
    if (is_null(descriptor, "qv_eventdescript_init: NULL parameter")) return QV_BAD_PARAMETER;
    // The zone ids are not assigned below; they start at 0 because this memory is zeroed.
    auto *created = static_cast<_qv_EventDescriptor *>(qv_calloc(sizeof(_qv_EventDescriptor)));
    // The caller's pointer is written only once the descriptor is complete, so after an error it
    // still holds its earlier value, not necessarily null.
    if (created == nullptr) return QV_OUT_OF_MEMORY;
    // fetch_add returns the value before the increment, so the first descriptor gets 1. The id is
    // drawn after the allocation succeeded, so a failed creation uses none up.
    created->id = g_nextId.fetch_add(1);
    created->type = type;
    created->severity = severity;
    qv_time_restrict_init(&created->restrict);
    // Defaults of the type's parameters; asking only for those it has keeps the log quiet.
    const int numParams = qv_event_get_num_params(type);
    // For a type with two parameters, slots 0 and 1 take the registry's defaults and the remaining
    // slots become 0. Parameters of a type beyond the size of the array are not stored.
    for (int i = 0; i < QV_EVENT_DESCRIPTOR_PARAMS; i++)
        created->params[i] = i < numParams ? qv_event_get_param_def_value(type, i) : 0;
    created->preAlarm = kDefaultAlarmSeconds;
    created->postAlarm = kDefaultAlarmSeconds;
    // A descriptor has room for one object type flag, so only the type's object type 0 is looked
    // up; a type without object types gets 0.
    created->objTypeFlag = qv_event_get_num_objecttypes(type) > 0 ? qv_event_get_objecttype_def_value(type, 0) : 0;
    *descriptor = created;
    return QV_OK;
}

// The copy is independent and belongs to the caller, who releases it with qv_eventdescript_finish.
// It keeps the source's id, so a caller that needs a distinct one must set it afterwards.
QV_Status qv_eventdescript_copy(const _qv_EventDescriptor *source, _qv_EventDescriptor **copy) {
    if (source == nullptr || copy == nullptr) {
        QV_ERROR_AT("qv_eventdescript_copy:Initializing from NULL pointer");
        return QV_BAD_PARAMETER;
    }
    // Zeroing is unnecessary here because the assignment below overwrites the whole descriptor.
    auto *created = static_cast<_qv_EventDescriptor *>(qv_malloc(sizeof(_qv_EventDescriptor)));
    if (created == nullptr) return QV_OUT_OF_MEMORY;
    *created = *source;
    *copy = created;
    return QV_OK;
}

// Returns 0 for equal and 1 for different. The result carries no order, so it cannot serve for
// sorting. Two null pointers count as equal, a null and a descriptor as different.
int qv_eventdescript_compare(const _qv_EventDescriptor *a, const _qv_EventDescriptor *b) {
    if (a == b) return 0;
    if (a == nullptr || b == nullptr) return 1;
    return equal_before_params(*a, *b) && params_equal(*a, *b) ? 0 : 1;
}

// The result has the opposite sense to qv_eventdescript_compare: 1 means equal. Two null pointers
// give 1 here as well.
int qv_eventdescript_equal_except_params(const _qv_EventDescriptor *a, const _qv_EventDescriptor *b) {
    if (a == b) return 1;
    if (a == nullptr || b == nullptr) return 0;
    return equal_before_params(*a, *b) ? 1 : 0;
}

// Takes the address of the caller's pointer so that it can be cleared after the release. A second
// call through the same variable then reports a bad parameter instead of freeing twice; other
// copies of the pointer are not cleared and must not be used any more.
QV_Status qv_eventdescript_finish(_qv_EventDescriptor **descriptor) {
    if (descriptor == nullptr || *descriptor == nullptr) {
        QV_ERROR_AT("qv_eventdescript_finish: bad parameter");
        return QV_BAD_PARAMETER;
    }
    qv_free(*descriptor);
    *descriptor = nullptr;
    return QV_OK;
}

int qv_eventdescript_get_id(const _qv_EventDescriptor *descriptor) {
    if (is_null(descriptor, "qv_eventdescript_get_id: bad parameter")) return -1;
    return descriptor->id;
}

// A null descriptor gives 0 here, unlike the neighbouring getters, which give -1.
int qv_eventdescript_get_type(const _qv_EventDescriptor *descriptor) {
    if (is_null(descriptor, "qv_eventdescript_get_type: bad parameter")) return 0;
    return descriptor->type;
}

int qv_eventdescript_get_severity(const _qv_EventDescriptor *descriptor) {
    if (is_null(descriptor, "qv_eventdescript_get_severity: bad parameter")) return -1;
    return descriptor->severity;
}

int qv_eventdescript_get_zoneid(const _qv_EventDescriptor *descriptor, int zoneNum) {
    if (is_null(descriptor, "qv_eventdescript_get_zoneid: bad parameter")) return -1;
    // A slot number out of range gives -1 without a log entry, while the setter logs it. A slot
    // that was not set since creation reads as 0.
    if (zoneNum < 0 || zoneNum >= QV_EVENT_DESCRIPTOR_ZONES) return -1;
    return descriptor->zoneIds[zoneNum];
}

int qv_eventdescript_get_prealarm(const _qv_EventDescriptor *descriptor) {
    if (is_null(descriptor, "qv_eventdescript_get_prealarm: NULL argument")) return -1;
    return descriptor->preAlarm;
}

int qv_eventdescript_get_postalarm(const _qv_EventDescriptor *descriptor) {
    if (is_null(descriptor, "qv_eventdescript_get_postalarm: NULL argument")) return -1;
    return descriptor->postAlarm;
}

// Nothing checks whether the id is already in use; keeping ids distinct is up to the caller.
QV_Status qv_eventdescript_set_id(_qv_EventDescriptor *descriptor, int id) {
    if (is_null(descriptor, "qv_eventdescript_set_id: bad parameter")) return -1;
    descriptor->id = id;
    return QV_OK;
}

// Changes the type alone. Parameters and the object type flag keep the values they had under the
// previous type; the registry's defaults are applied only by qv_eventdescript_init.
QV_Status qv_eventdescript_set_type(_qv_EventDescriptor *descriptor, int type) {
    if (is_null(descriptor, "qv_eventdescript_set_type: NULL parameter")) return QV_BAD_PARAMETER;
    descriptor->type = type;
    return QV_OK;
}

QV_Status qv_eventdescript_set_severity(_qv_EventDescriptor *descriptor, int severity) {
    if (is_null(descriptor, "qv_eventdescript_set_severity: NULL parameter")) return QV_BAD_PARAMETER;
    descriptor->severity = severity;
    return QV_OK;
}

QV_Status qv_eventdescript_set_zoneid(_qv_EventDescriptor *descriptor, int zoneNum, int zoneId) {
    if (is_null(descriptor, "qv_eventdescript_set_zoneid: NULL parameter")) return QV_BAD_PARAMETER;
    // Only the slot number is checked; the zone id is stored as given.
    if (zoneNum < 0 || zoneNum >= QV_EVENT_DESCRIPTOR_ZONES) {
        QV_ERROR_AT("qv_eventdescript_set_zoneid: zoneNum out of range");
        return QV_BAD_PARAMETER;
    }
    descriptor->zoneIds[zoneNum] = zoneId;
    return QV_OK;
}

QV_Status qv_eventdescript_set_prealarm(_qv_EventDescriptor *descriptor, int seconds) {
    if (is_null(descriptor, "qv_eventdescript_set_prealarm: NULL argument")) return QV_BAD_PARAMETER;
    descriptor->preAlarm = seconds;
    return QV_OK;
}

QV_Status qv_eventdescript_set_postalarm(_qv_EventDescriptor *descriptor, int seconds) {
    if (is_null(descriptor, "qv_eventdescript_set_postalarm: NULL argument")) return QV_BAD_PARAMETER;
    descriptor->postAlarm = seconds;
    return QV_OK;
}

QV_Status qv_eventdescript_get_param(const _qv_EventDescriptor *descriptor, int index, int *value) {
    if (descriptor == nullptr || value == nullptr) {
        QV_ERROR_AT("qv_eventdescript_get_param: NULL argument");
        return QV_BAD_PARAMETER;
    }
    // The limit is the size of the array, not the number of parameters the type has. Reading a
    // slot the type does not use succeeds.
    if (index < 0 || index >= QV_EVENT_DESCRIPTOR_PARAMS) {
        QV_ERROR_AT("qv_eventdescript_get_param: index out of range");
        return QV_BAD_PARAMETER;
    }
    *value = descriptor->params[index];
    return QV_OK;
}

// The value is stored without comparing it to the registry's minimum and maximum for the
// parameter, so callers must check the range themselves.
QV_Status qv_eventdescript_set_param(_qv_EventDescriptor *descriptor, int index, int value) {
    if (is_null(descriptor, "qv_eventdescript_set_param: NULL argument")) return QV_BAD_PARAMETER;
    if (index < 0 || index >= QV_EVENT_DESCRIPTOR_PARAMS) {
        QV_ERROR_AT("qv_eventdescript_set_param: index out of range");
        return QV_BAD_PARAMETER;
    }
    descriptor->params[index] = value;
    return QV_OK;
}

// The stored flag has the opposite sense to the inclusion reported: a stored 0 is returned as 1,
// and a stored nonzero value as 0. Index 0 is the only one accepted, since there is a single flag.
QV_Status qv_eventdescript_get_objtype_inclusion(const _qv_EventDescriptor *descriptor, int index, int *flag) {
    if (descriptor == nullptr || flag == nullptr) {
        QV_ERROR_AT("qv_eventdescript_get_objtype_inclusion: NULL argument");
        return QV_BAD_PARAMETER;
    }
    if (index != 0) {
        QV_ERROR_AT("qv_eventdescript_get_objtype_inclusion: index out of range");
        return QV_BAD_PARAMETER;
    }
    *flag = !descriptor->objTypeFlag;
    return QV_OK;
}

QV_Status qv_eventdescript_set_objtype_inclusion(_qv_EventDescriptor *descriptor, int index, int flag) {
    if (is_null(descriptor, "qv_eventdescript_set_objtype_inclusion: NULL argument")) return QV_BAD_PARAMETER;
    if (index != 0) {
        QV_ERROR_AT("qv_eventdescript_set_objtype_inclusion: index out of range");
        return QV_BAD_PARAMETER;
    }
    // Inverts in the same way as the getter, so the two agree. Any nonzero flag counts as 1:
    // passing 5 stores 0, which reads back as 1.
    descriptor->objTypeFlag = !flag;
    return QV_OK;
}

// ---- The schedule of a descriptor ----

QV_Status qv_eventdescript_set_restrict_time(_qv_EventDescriptor *descriptor, int startHour, int startMinute,
                                             int endHour, int endMinute) {
    // The check has to happen here: the address of a member taken from a null descriptor need not
    // be null, so the schedule function could not be relied on to notice.
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_set_time(&descriptor->restrict, startHour, startMinute, endHour, endMinute);
}

// A range whose end lies before its start is refused and leaves the descriptor's schedule as it
// was.
QV_Status qv_eventdescript_set_restrict_date(_qv_EventDescriptor *descriptor, int startYear, int startMonth,
                                             int startDay, int endYear, int endMonth, int endDay) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_set_date(&descriptor->restrict, startYear, startMonth, startDay, endYear, endMonth, endDay);
}

QV_Status qv_eventdescript_set_restrict_days(_qv_EventDescriptor *descriptor, int days) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_set_days(&descriptor->restrict, days);
}

// This also switches off the time and date windows, not just the limit to certain days.
QV_Status qv_eventdescript_set_all_days(_qv_EventDescriptor *descriptor) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_set_all_days(&descriptor->restrict);
}

int qv_eventdescript_get_restrict_flags(const _qv_EventDescriptor *descriptor) {
    // A null descriptor gives 0, which is also what a schedule with no flags set gives.
    return descriptor != nullptr ? qv_time_restrict_get_flags(&descriptor->restrict) : 0;
}

QV_Status qv_eventdescript_get_restrict_time(const _qv_EventDescriptor *descriptor, int *startHour, int *startMinute,
                                             int *endHour, int *endMinute) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_get_time(&descriptor->restrict, startHour, startMinute, endHour, endMinute);
}

QV_Status qv_eventdescript_get_restrict_date(const _qv_EventDescriptor *descriptor, int *startYear, int *startMonth,
                                             int *startDay, int *endYear, int *endMonth, int *endDay) {
    if (descriptor == nullptr) return QV_BAD_PARAMETER;
    return qv_time_restrict_get_date(&descriptor->restrict, startYear, startMonth, startDay, endYear, endMonth, endDay);
}

// ---- Schedules ----

QV_Status qv_time_restrict_init(QV_TimeRestrict *restrict) {
    // The new schedule has every day set and no window, which qv_time_restrict_is_active treats as
    // unrestricted.
    if (restrict == nullptr) return QV_BAD_PARAMETER;
    *restrict = QV_TimeRestrict{};
    restrict->flags = QV_TIME_RESTRICT_ALL_DAYS;
    return QV_OK;
}

QV_Status qv_time_restrict_set_time(QV_TimeRestrict *restrict, int startHour, int startMinute, int endHour,
                                    int endMinute) {
    if (restrict == nullptr) return QV_BAD_PARAMETER;
    // The flag is added to those present, so the chosen days and a date window stay in force
    // alongside the time window.
    restrict->flags |= QV_TIME_RESTRICT_TIME;
    // The fields hold 8 bits and nothing is checked here, so callers must pass a valid clock time.
    restrict->start.hour = static_cast<uint8_t>(startHour);
    restrict->start.minute = static_cast<uint8_t>(startMinute);
    restrict->end.hour = static_cast<uint8_t>(endHour);
    restrict->end.minute = static_cast<uint8_t>(endMinute);
    // An end before the start means the window runs over midnight. From 22:00 to 06:00 the
    // comparison gives -1 and wrap becomes 1; from 08:00 to 17:00 it stays 0. Equal times do not
    // wrap and leave a window of that one minute.
    restrict->wrap = qv_time_restrict_compare_hm(endHour, endMinute, startHour, startMinute) < 0 ? 1 : 0;
    return QV_OK;
}

QV_Status qv_time_restrict_set_date(QV_TimeRestrict *restrict, int startYear, int startMonth, int startDay, int endYear,
                                    int endMonth, int endDay) {
    if (restrict == nullptr) return QV_BAD_PARAMETER;
    // Checked before anything is written, so a refused call changes nothing. Start and end may be
    // the same day. Dates have no counterpart to wrap, hence the refusal.
    if (qv_time_restrict_compare_date(endYear, endMonth, endDay, startYear, startMonth, startDay) < 0)
        return QV_BAD_PARAMETER;
    restrict->flags |= QV_TIME_RESTRICT_DATE;
    restrict->start.year = static_cast<uint16_t>(startYear);
    restrict->start.month = static_cast<uint8_t>(startMonth);
    restrict->start.day = static_cast<uint8_t>(startDay);
    restrict->end.year = static_cast<uint16_t>(endYear);
    restrict->end.month = static_cast<uint8_t>(endMonth);
    restrict->end.day = static_cast<uint8_t>(endDay);
    return QV_OK;
}

QV_Status qv_time_restrict_set_days(QV_TimeRestrict *restrict, int days) {
    if (restrict == nullptr) return QV_BAD_PARAMETER;
    // Only the day bits are replaced; the window flags survive, and stray bits in the argument
    // cannot switch a window on or off.
    restrict->flags = (restrict->flags & ~QV_TIME_RESTRICT_ALL_DAYS) | (days & QV_TIME_RESTRICT_ALL_DAYS);
    return QV_OK;
}

QV_Status qv_time_restrict_set_all_days(QV_TimeRestrict *restrict) {
    if (restrict == nullptr) return QV_BAD_PARAMETER;
    // A plain assignment, so the window flags are cleared too. The stored times and dates remain
    // but are ignored until a window is set again.
    restrict->flags = QV_TIME_RESTRICT_ALL_DAYS;
    return QV_OK;
}

int qv_time_restrict_get_flags(const QV_TimeRestrict *restrict) {
    return restrict != nullptr ? restrict->flags : 0;
}

QV_Status qv_time_restrict_get_time(const QV_TimeRestrict *restrict, int *startHour, int *startMinute, int *endHour,
                                    int *endMinute) {
    // Without a time window the call fails and leaves the outputs untouched, so stale or zero
    // times are not mistaken for a real window.
    if (restrict == nullptr || startHour == nullptr || startMinute == nullptr || endHour == nullptr ||
        endMinute == nullptr || !(restrict->flags & QV_TIME_RESTRICT_TIME))
        return QV_BAD_PARAMETER;
    *startHour = restrict->start.hour;
    *startMinute = restrict->start.minute;
    *endHour = restrict->end.hour;
    *endMinute = restrict->end.minute;
    return QV_OK;
}

QV_Status qv_time_restrict_get_date(const QV_TimeRestrict *restrict, int *startYear, int *startMonth, int *startDay,
                                    int *endYear, int *endMonth, int *endDay) {
    if (restrict == nullptr || startYear == nullptr || startMonth == nullptr || startDay == nullptr ||
        endYear == nullptr || endMonth == nullptr || endDay == nullptr || !(restrict->flags & QV_TIME_RESTRICT_DATE))
        return QV_BAD_PARAMETER;
    *startYear = restrict->start.year;
    *startMonth = restrict->start.month;
    *startDay = restrict->start.day;
    *endYear = restrict->end.year;
    *endMonth = restrict->end.month;
    *endDay = restrict->end.day;
    return QV_OK;
}

// The moment must pass every restriction that is set: time window, date window and day of the
// week. Errors count as inactive.
int qv_time_restrict_is_active(const QV_TimeRestrict *restrict, const QV_Time *when) {
    if (restrict == nullptr || when == nullptr) {
        QV_ERROR_AT("qv_time_restrict_is_active: NULL parameter");
        return 0;
    }
    const int flags = restrict->flags;
    // Unrestricted schedules are answered before the zone conversion, so they do not depend on it
    // succeeding. No flags at all also counts as unrestricted, which is the state after setting an
    // empty day mask with no window.
    if (flags == 0 || flags == QV_TIME_RESTRICT_ALL_DAYS) return 1;
    // The zone offset in force at that instant, so that schedules hold across daylight-saving changes.
    QV_Time local;
    // Local time is the given time minus the bias in seconds: 12:00 with a bias of 3600 becomes
    // 11:00. All the tests below use this local time.
    if (qv_time_subtract_secs(&local, when, qv_time_get_zone_bias(when)) != QV_OK) {
        QV_STACK_TRACE();
        return 0;
    }
    if (flags & QV_TIME_RESTRICT_TIME) {
        const int fromStart =
            qv_time_restrict_compare_hm(local.hour, local.minute, restrict->start.hour, restrict->start.minute);
        const int toEnd =
            qv_time_restrict_compare_hm(local.hour, local.minute, restrict->end.hour, restrict->end.minute);
        // With a window from 22:00 to 06:00, 23:30 passes as after the start and 05:00 as before
        // the end, while 12:00 fails both. An ordinary window needs both conditions at once.
        // Seconds are not compared, so the whole end minute belongs to the window.
        const bool inside = restrict->wrap ? (fromStart >= 0 || toEnd <= 0) : (fromStart >= 0 && toEnd <= 0);
        if (!inside) return 0;
    }
    // Both end dates are included. The local calendar date is tested on its own, even when the
    // time window wraps: for 22:00 to 06:00 with an end date of the 10th, 05:00 on the 11th is
    // inactive.
    if (flags & QV_TIME_RESTRICT_DATE) {
        if (qv_time_restrict_compare_date(local.year, local.month, local.day, restrict->start.year,
                                          restrict->start.month, restrict->start.day) < 0 ||
            qv_time_restrict_compare_date(local.year, local.month, local.day, restrict->end.year, restrict->end.month,
                                          restrict->end.day) > 0)
            return 0;
    }
    // Each day flag must sit at the bit numbered like its weekday: weekday 2 reads bit 2. The day
    // is that of the local moment, so the hours after midnight of a wrapped window need the
    // following day's flag.
    return (flags >> local.weekday) & 1;
}

// A schedule owns nothing, so there is nothing to release and its contents are left unchanged.
QV_Status qv_time_restrict_finish(QV_TimeRestrict *restrict) {
    return restrict != nullptr ? QV_OK : QV_BAD_PARAMETER;
}

// Minutes matter only when the hours are equal: 6:30 against 22:00 gives -1, 22:15 against 22:00
// gives 1.
int qv_time_restrict_compare_hm(int hour1, int minute1, int hour2, int minute2) {
    return hour1 != hour2 ? sign(hour1 - hour2) : sign(minute1 - minute2);
}

// The first unequal part decides, from year to day, so the last day of one year still comes before
// the first day of the next.
int qv_time_restrict_compare_date(int year1, int month1, int day1, int year2, int month2, int day2) {
    if (year1 != year2) return sign(year1 - year2);
    if (month1 != month2) return sign(month1 - month2);
    return sign(day1 - day2);
}
