// Local zone and time locale over POSIX; the process environment is only read.
#include "runtime/posix/QVTimePlatform.h"

#include <langinfo.h>
#include <locale.h>
#include <time.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

// The user's LC_TIME from the environment (C for the other categories), built once, never freed.
locale_t user_time_locale() {
    static locale_t loc = [] {
        locale_t l = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        // Without the user's locale the C one serves. If that fails too, the null result is kept
        // for the life of the process and the callers answer ENOENT.
        if (l == static_cast<locale_t>(0)) l = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
        return l;
    }();
    return loc;
}

// Checks the range before narrowing: with a 32-bit time_t, 2147483648 is refused instead of
// wrapping to a date in 1901.
bool to_time_t(int64_t seconds, time_t *out) {
    if (seconds < static_cast<int64_t>(std::numeric_limits<time_t>::min()) ||
        seconds > static_cast<int64_t>(std::numeric_limits<time_t>::max()))
        return false;
    *out = static_cast<time_t>(seconds);
    return true;
}

// The terminator needs room too: a text of 8 characters fits a buffer of 9, not of 8. On ERANGE
// nothing is copied.
int copy_text(const char *text, char *buffer, size_t size) {
    size_t length = std::strlen(text);
    if (length >= size) return ERANGE;
    std::memcpy(buffer, text, length + 1);
    return 0;
}

}  // namespace

int qv_time_platform_zone(int64_t unixSeconds, QV_TimePlatformZone *zone) {
    if (zone == nullptr) return EINVAL;
    time_t t;
    if (!to_time_t(unixSeconds, &t)) return EOVERFLOW;
    tzset();  // follows the zone the process sees; TZ itself is never changed
    tm local{};
    errno = 0;
    // errno was cleared above, so a null result that sets no error is still reported as a failure
    // and not as 0.
    if (localtime_r(&t, &local) == nullptr) return errno != 0 ? errno : EOVERFLOW;
    // Seconds east of UTC: 3600 for a zone one hour ahead.
    zone->utcOffset = local.tm_gmtoff;
    // A negative tm_isdst means unknown and counts as no daylight time.
    zone->daylight = local.tm_isdst > 0 ? 1 : 0;
    const char *name = local.tm_zone != nullptr ? local.tm_zone : "";
    // strncpy writes no terminator when the name fills the space, hence the explicit one below; a
    // longer name is cut.
    std::strncpy(zone->name, name, sizeof(zone->name) - 1);
    zone->name[sizeof(zone->name) - 1] = '\0';
    return 0;
}

int qv_time_platform_local_fields(int64_t unixSeconds, struct tm *fields) {
    if (fields == nullptr) return EINVAL;
    time_t t;
    if (!to_time_t(unixSeconds, &t)) return EOVERFLOW;
    // localtime_r need not look at the zone setting itself, so it is refreshed first.
    tzset();
    errno = 0;
    if (localtime_r(&t, fields) == nullptr) return errno != 0 ? errno : EOVERFLOW;
    return 0;
}

int qv_time_platform_locale_format(int kind, char *buffer, size_t size) {
    if (buffer == nullptr || size == 0) return EINVAL;
    // Emptied first, so that the later error returns leave a valid empty string.
    buffer[0] = '\0';
    locale_t loc = user_time_locale();
    if (loc == static_cast<locale_t>(0)) return ENOENT;
    nl_item item;
    switch (kind) {
        case QV_TIME_FORMAT_TIME: item = T_FMT; break;
        case QV_TIME_FORMAT_SHORT_DATE: item = D_FMT; break;
        default: return EINVAL;
    }
    const char *pattern = nl_langinfo_l(item, loc);
    if (pattern == nullptr || pattern[0] == '\0') return ENOENT;
    return copy_text(pattern, buffer, size);
}

// Renders the fields in the user's time locale. On success the length, if asked for, excludes the
// terminator.
int qv_time_platform_format(const char *format, const struct tm *fields, char *buffer, size_t size, size_t *length) {
    if (format == nullptr || fields == nullptr || buffer == nullptr || size == 0) return EINVAL;
    locale_t loc = user_time_locale();
    if (loc == static_cast<locale_t>(0)) return ENOENT;
    size_t written = strftime_l(buffer, size, format, fields, loc);
    if (written == 0 && format[0] != '\0') {
        // 0 is either an empty rendering or a cut one: retry with ample room to tell them apart.
        char probe[1024];
        // Text from the probe proves that the buffer was too small: a rendering of 12 characters
        // into 10 bytes gives 0 first and 12 here, so ERANGE. A format that renders to nothing
        // gives 0 twice and succeeds with an empty string.
        if (strftime_l(probe, sizeof(probe), format, fields, loc) != 0) {
            buffer[0] = '\0';
            return ERANGE;
        }
    }
    // strftime_l leaves the buffer undefined when it returns 0, so the terminator is set here;
    // written is below size in each case.
    buffer[written] = '\0';
    if (length != nullptr) *length = written;
    return 0;
}
