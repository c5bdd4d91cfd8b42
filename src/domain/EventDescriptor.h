#pragma once
// Event descriptors: one alarm event configured on a channel, with its weekly schedule.

#include "runtime/QVTypes.h"
#include "runtime/QVtime.h"

// Schedule flags: bits 0 to 6 are the weekdays (0 Sunday), then the two windows.
#define QV_TIME_RESTRICT_ALL_DAYS 0x7F
#define QV_TIME_RESTRICT_TIME 0x1000
#define QV_TIME_RESTRICT_DATE 0x2000

// Of start and end only year, month and day (date window) and hour and minute (daily
// window) are used.
struct QV_TimeRestrict {
    QV_Time start;
    QV_Time end;
    int flags;
    int wrap;  // 1 when the daily window crosses midnight
};

#define QV_EVENT_DESCRIPTOR_ZONES 3
#define QV_EVENT_DESCRIPTOR_PARAMS 4

struct _qv_EventDescriptor {
    int id;  // unique in the process
    int type;
    QV_TimeRestrict restrict;
    int severity;
    int zoneIds[QV_EVENT_DESCRIPTOR_ZONES];  // 0 for none
    int preAlarm;                            // seconds of video kept before and after an alarm
    int postAlarm;
    int objTypeFlag;  // stored form: the inclusion flag callers see is its negation
    int params[QV_EVENT_DESCRIPTOR_PARAMS];
};

// Descriptors.
QV_Status qv_eventdescript_init(_qv_EventDescriptor **descriptor, int type, int severity);
QV_Status qv_eventdescript_copy(const _qv_EventDescriptor *source, _qv_EventDescriptor **copy);
// 0 when equal in every field, else 1.
int qv_eventdescript_compare(const _qv_EventDescriptor *a, const _qv_EventDescriptor *b);
// 1 when every field before the parameters is equal, else 0.
int qv_eventdescript_equal_except_params(const _qv_EventDescriptor *a, const _qv_EventDescriptor *b);
QV_Status qv_eventdescript_finish(_qv_EventDescriptor **descriptor);

int qv_eventdescript_get_id(const _qv_EventDescriptor *descriptor);
int qv_eventdescript_get_type(const _qv_EventDescriptor *descriptor);
int qv_eventdescript_get_severity(const _qv_EventDescriptor *descriptor);
int qv_eventdescript_get_zoneid(const _qv_EventDescriptor *descriptor, int zoneNum);
int qv_eventdescript_get_prealarm(const _qv_EventDescriptor *descriptor);
int qv_eventdescript_get_postalarm(const _qv_EventDescriptor *descriptor);
QV_Status qv_eventdescript_set_id(_qv_EventDescriptor *descriptor, int id);
QV_Status qv_eventdescript_set_type(_qv_EventDescriptor *descriptor, int type);
QV_Status qv_eventdescript_set_severity(_qv_EventDescriptor *descriptor, int severity);
QV_Status qv_eventdescript_set_zoneid(_qv_EventDescriptor *descriptor, int zoneNum, int zoneId);
QV_Status qv_eventdescript_set_prealarm(_qv_EventDescriptor *descriptor, int seconds);
QV_Status qv_eventdescript_set_postalarm(_qv_EventDescriptor *descriptor, int seconds);
QV_Status qv_eventdescript_get_param(const _qv_EventDescriptor *descriptor, int index, int *value);
QV_Status qv_eventdescript_set_param(_qv_EventDescriptor *descriptor, int index, int value);
QV_Status qv_eventdescript_get_objtype_inclusion(const _qv_EventDescriptor *descriptor, int index, int *flag);
QV_Status qv_eventdescript_set_objtype_inclusion(_qv_EventDescriptor *descriptor, int index, int flag);

// The schedule of a descriptor.
QV_Status qv_eventdescript_set_restrict_time(_qv_EventDescriptor *descriptor, int startHour, int startMinute,
                                             int endHour, int endMinute);
QV_Status qv_eventdescript_set_restrict_date(_qv_EventDescriptor *descriptor, int startYear, int startMonth,
                                             int startDay, int endYear, int endMonth, int endDay);
QV_Status qv_eventdescript_set_restrict_days(_qv_EventDescriptor *descriptor, int days);
QV_Status qv_eventdescript_set_all_days(_qv_EventDescriptor *descriptor);
int qv_eventdescript_get_restrict_flags(const _qv_EventDescriptor *descriptor);
QV_Status qv_eventdescript_get_restrict_time(const _qv_EventDescriptor *descriptor, int *startHour, int *startMinute,
                                             int *endHour, int *endMinute);
QV_Status qv_eventdescript_get_restrict_date(const _qv_EventDescriptor *descriptor, int *startYear, int *startMonth,
                                             int *startDay, int *endYear, int *endMonth, int *endDay);

// Schedules.
QV_Status qv_time_restrict_init(QV_TimeRestrict *restrict);
QV_Status qv_time_restrict_set_time(QV_TimeRestrict *restrict, int startHour, int startMinute, int endHour,
                                    int endMinute);
// 1, changing nothing, when the end date lies before the start date.
QV_Status qv_time_restrict_set_date(QV_TimeRestrict *restrict, int startYear, int startMonth, int startDay, int endYear,
                                    int endMonth, int endDay);
QV_Status qv_time_restrict_set_days(QV_TimeRestrict *restrict, int days);
// Every day without windows.
QV_Status qv_time_restrict_set_all_days(QV_TimeRestrict *restrict);
int qv_time_restrict_get_flags(const QV_TimeRestrict *restrict);
// 1, outputs untouched, when the window is not set.
QV_Status qv_time_restrict_get_time(const QV_TimeRestrict *restrict, int *startHour, int *startMinute, int *endHour,
                                    int *endMinute);
QV_Status qv_time_restrict_get_date(const QV_TimeRestrict *restrict, int *startYear, int *startMonth, int *startDay,
                                    int *endYear, int *endMonth, int *endDay);
// 1 when the schedule is armed at the instant (UTC), judged in local time.
int qv_time_restrict_is_active(const QV_TimeRestrict *restrict, const QV_Time *when);
QV_Status qv_time_restrict_finish(QV_TimeRestrict *restrict);
// -1, 0 or 1 as the first is earlier, equal or later.
int qv_time_restrict_compare_hm(int hour1, int minute1, int hour2, int minute2);
int qv_time_restrict_compare_date(int year1, int month1, int day1, int year2, int month2, int day2);
