#pragma once
// Shared by the benchmark programs: the brief CI pass and timing a baseline in the same run.

#include <chrono>
#include <cstdint>
#include <cstdlib>

// True when CI runs the benchmarks once briefly (QV_BENCH_BRIEF=1).
inline bool qv_bench_brief() {
    const char *value = std::getenv("QV_BENCH_BRIEF");
    return value != nullptr && value[0] == '1';
}

// Seconds that rounds calls of work take.
template <typename Work>
double qv_bench_seconds(int64_t rounds, Work &&work) {
    const auto start = std::chrono::steady_clock::now();
    for (int64_t i = 0; i < rounds; ++i) work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ratio of the library's time to its baseline's, both timed here over the same rounds,
// interleaved twice so that neither side profits from running first.
template <typename Library, typename Baseline>
double qv_bench_ratio(int64_t rounds, Library &&library, Baseline &&baseline) {
    double lib = 0, base = 0;
    for (int pass = 0; pass < 2; ++pass) {
        base += qv_bench_seconds(rounds, baseline);
        lib += qv_bench_seconds(rounds, library);
    }
    return base > 0 ? lib / base : 0.0;
}
