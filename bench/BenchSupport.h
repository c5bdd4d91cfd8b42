#pragma once
// Shared by the benchmark programs: the brief CI pass and timing a baseline in the same run.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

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

// The library and its baseline timed side by side, once each per step, the side that runs
// first alternating from step to step; each step divides by its own baseline, and ratio()
// is the median of those ratios (steady against a busy machine), total_ratio() the ratio of sums.
class QvPairedTimer {
public:
    // Runs one step; each side returns false when it failed (the step then counts nothing).
    template <typename Library, typename Baseline>
    bool step(Library &&library, Baseline &&baseline) {
        double lib = 0, base = 0;
        bool ok;
        if (steps_ % 2 == 0) {
            ok = timed(baseline, &base) && timed(library, &lib);
        } else {
            ok = timed(library, &lib) && timed(baseline, &base);
        }
        ++steps_;
        if (!ok) return false;
        library_ += lib;
        baseline_ += base;
        if (base > 0) ratios_.push_back(lib / base);
        return true;
    }
    int64_t steps() const { return static_cast<int64_t>(ratios_.size()); }
    double library_seconds() const { return library_; }
    double baseline_seconds() const { return baseline_; }
    double total_ratio() const { return baseline_ > 0 ? library_ / baseline_ : 0.0; }
    double ratio() const {
        if (ratios_.empty()) return 0.0;
        std::vector<double> sorted = ratios_;
        std::sort(sorted.begin(), sorted.end());
        const size_t mid = sorted.size() / 2;
        return sorted.size() % 2 != 0 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
    }

private:
    template <typename Work>
    static bool timed(Work &&work, double *seconds) {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = work();
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return ok;
    }
    int64_t steps_ = 0;
    double library_ = 0, baseline_ = 0;
    std::vector<double> ratios_;
};
