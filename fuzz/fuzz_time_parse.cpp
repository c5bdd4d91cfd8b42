// Text-to-time parsers: the ISO form read from documents and the int64 texts of times.
// A parsed time is valid, and its written form reads back to the same ticks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVtime.h"

namespace {

bool same_time(const QV_Time &a, const QV_Time &b) {
    return a.ticks == b.ticks && a.year == b.year && a.month == b.month && a.day == b.day &&
           a.weekday == b.weekday && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
           a.millisecond == b.millisecond;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string text(reinterpret_cast<const char *>(data), size);

    QV_Time parsed;
    qv_time_init(&parsed);
    if (qv_time_parse_iso8601(&parsed, text.c_str()) == QV_OK) {
        QV_FUZZ_CHECK(qv_time_is_valid(&parsed));
        char written[64];
        int length = 0;
        QV_FUZZ_CHECK(qv_time_format_iso8601(&parsed, &length, written, sizeof written) == QV_OK);
        QV_FUZZ_CHECK(length == static_cast<int>(std::strlen(written)));
        QV_Time again;
        QV_FUZZ_CHECK(qv_time_parse_iso8601(&again, written) == QV_OK);
        QV_FUZZ_CHECK(again.ticks == parsed.ticks);
        QV_FUZZ_CHECK(qv_time_to_unix_seconds(&parsed) >= 0);
    }

    // Ticks as text (the keyword file keeps times so): any number reads, a valid time's ticks
    // come back through the text.
    const int64_t ticks = qv_atoi64(text.c_str());
    QV_Time fromTicks;
    if (qv_time_from_int64(&fromTicks, ticks) == QV_OK) {
        char number[QV_INT64_STRING_SIZE];
        QV_FUZZ_CHECK(qv_atoi64(qv_int64_to_string(number, fromTicks.ticks)) == fromTicks.ticks);
        QV_Time again;
        QV_FUZZ_CHECK(qv_time_from_int64(&again, fromTicks.ticks) == QV_OK);
        QV_FUZZ_CHECK(same_time(again, fromTicks));
    }
    return 0;
}
