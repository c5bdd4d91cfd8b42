// Hot paths of the core against their baselines, measured in the same run:
//   hash-table lookup            vs std::unordered_map lookup of the same keys;
//   catalogue lookup by code     vs std::unordered_map<std::string_view> lookup of the code;
//   log line to a null stream    vs a bare snprintf + fwrite loop;
//   ISO time text                vs a bare snprintf of the same fields.
// Each reports ratio_vs_<baseline> = library time / baseline time (1.0 means as fast).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "BenchSupport.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVtime.h"

namespace {

// A brief run does a hundredth of the rounds: 2,000,000 become 20,000.
int64_t ratio_rounds(int64_t full) {
    return qv_bench_brief() ? full / 100 : full;
}

// Both tables hold the keys 0 to 999 and map them to the same addresses, so the lookups are all
// hits. The ints themselves are never read.
void BM_HashTableFind(benchmark::State &state) {
    constexpr uint32_t kKeys = 1000;
    QV_HashTable *table = nullptr;
    qv_hash_table_init(&table, 193, nullptr, nullptr);
    static int values[kKeys];
    std::unordered_map<uint32_t, int *> baseline;
    for (uint32_t key = 0; key < kKeys; ++key) {
        qv_hash_table_add(table, key, &values[key]);
        baseline.emplace(key, &values[key]);
    }
    uint32_t key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv_hash_table_find(table, key));
        // 7 and 1000 have no common factor, so the walk visits all keys before it repeats: 0, 7,
        // ... 994, then 1. Consecutive lookups thus don't ask for the same key.
        key = (key + 7) % kKeys;
    }
    // Each side has its own cursor starting at 0. Both see the same key sequence, however the
    // helper orders the two.
    uint32_t libKey = 0, baseKey = 0;
    state.counters["ratio_vs_unordered_map"] = qv_bench_ratio(
        ratio_rounds(2000000),
        [&] {
            benchmark::DoNotOptimize(qv_hash_table_find(table, libKey));
            libKey = (libKey + 7) % kKeys;
        },
        [&] {
            auto found = baseline.find(baseKey);
            benchmark::DoNotOptimize(found != baseline.end() ? found->second : nullptr);
            baseKey = (baseKey + 7) % kKeys;
        });
    qv_hash_table_finish(&table);
}
BENCHMARK(BM_HashTableFind);

void BM_CatalogueLookupByCode(benchmark::State &state) {
    const char *code = "KTRBA0009";
    const char *text = qv_get_gui_text_by_code(QV_LANG_FR_FR, code, 1);  // builds the tables
    // The keys are views into the catalogue's own code strings, not copies, so those strings must
    // stay in place while the map is in use.
    std::unordered_map<std::string_view, const char *> baseline;
    for (int index = 0; index < QV_NUM_GUI_MESSAGES; ++index) {
        const char *each = qv_get_gui_global_code(index);
        // Entries without a code are skipped, since a string_view can't be built from a null
        // pointer. If a code occurs twice, emplace keeps the first.
        if (each != nullptr) baseline.emplace(each, qv_get_gui_message_lang(index, QV_LANG_FR_FR, 1));
    }
    // Compares pointers, not text: both sides must hand back the very same string. For a missing
    // code, operator[] inserts a null entry, so the unchecked find(...)->second below can't hit
    // the end.
    if (baseline[code] != text) {
        state.SkipWithError("library and baseline disagree");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(qv_get_gui_text_by_code(QV_LANG_FR_FR, code, 1));
    // The baseline builds its string_view from the plain pointer in every round, so measuring the
    // code's length counts on its side too.
    state.counters["ratio_vs_unordered_map"] = qv_bench_ratio(
        ratio_rounds(1000000), [&] { benchmark::DoNotOptimize(qv_get_gui_text_by_code(QV_LANG_FR_FR, code, 1)); },
        [&] { benchmark::DoNotOptimize(baseline.find(std::string_view(code))->second); });
}
BENCHMARK(BM_CatalogueLookupByCode);

void BM_LogLineToNullStream(benchmark::State &state) {
    FILE *devnull = fopen("/dev/null", "w");
    if (devnull == nullptr) {
        state.SkipWithError("no /dev/null");
        return;
    }
    // From here INFO lines go to devnull, for the loop and for the library side of the ratio. The
    // baseline writes to the same stream, so both pay for the same kind of output.
    qv_log_set_stream(QV_LOG_INFO, devnull);
    for (auto _ : state) qv_log_at(QV_LOG_INFO, __FILE__, __LINE__, "value %d text %s", 42, "abc");
    state.counters["ratio_vs_snprintf_fwrite"] = qv_bench_ratio(
        ratio_rounds(200000), [&] { qv_log_at(QV_LOG_INFO, __FILE__, __LINE__, "value %d text %s", 42, "abc"); },
        [&] {
            // What a log line needs at the least: the same text formatted and written.
            char line[256];
            // The text is well under 256 bytes, so n is the number of bytes really in the line and
            // fwrite stays inside it.
            const int n = snprintf(line, sizeof line, "%08x %s at %s:%d: value %d text %s\n", 1234u, "INFO   ",
                                   "bench_runtime.cpp", __LINE__, 42, "abc");
            fwrite(line, 1, static_cast<size_t>(n), devnull);
        });
    // INFO is pointed at stderr before devnull is closed. In the other order, a later INFO line
    // would be written to a closed stream.
    qv_log_set_stream(QV_LOG_INFO, stderr);
    fclose(devnull);
}
BENCHMARK(BM_LogLineToNullStream);

void BM_TimeFormatIso8601(benchmark::State &state) {
    QV_Time time;
    qv_time_init_full(&time, 2012, 9, 3, 16, 29, 18, 7);
    char buffer[64];
    int length = 0;
    for (auto _ : state) {
        qv_time_format_iso8601(&time, &length, buffer, sizeof buffer);
        // Makes the compiler treat the buffer as read, so that the formatting isn't dropped as
        // unused work.
        benchmark::DoNotOptimize(buffer);
    }
    state.counters["ratio_vs_snprintf"] = qv_bench_ratio(
        ratio_rounds(1000000),
        [&] {
            qv_time_format_iso8601(&time, &length, buffer, sizeof buffer);
            benchmark::DoNotOptimize(buffer);
        },
        [&] {
            // The padding matters to the amount of work: month 9 is written as 09 and millisecond
            // 7 as 007.
            snprintf(buffer, sizeof buffer, "%d-%02d-%02dT%02d:%02d:%02d.%03d", time.year, time.month, time.day,
                     time.hour, time.minute, time.second, time.millisecond);
            benchmark::DoNotOptimize(buffer);
        });
}
BENCHMARK(BM_TimeFormatIso8601);

}  // namespace
