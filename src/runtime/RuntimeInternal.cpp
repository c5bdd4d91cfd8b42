// Locale-free helpers, time limits and the allocation-failure line of the runtime.
#include "runtime/RuntimeInternal.h"

#include <atomic>

#include "runtime/ErrorHandler.h"
#include "runtime/QVThread.h"

// Compares ASCII text without regard to case, holds the runtime's time limits in atomics that
// threads can read and set without a lock, and logs allocation failures. A null string sorts
// before any other, and two nulls are equal. A limit outside the enum reads as 0 and is ignored
// when set.
int qv_ascii_ncasecmp(const char *a, const char *b, size_t count) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    for (size_t i = 0; i < count; ++i) {
        const int ca = qv_ascii_tolower(static_cast<unsigned char>(a[i]));
        const int cb = qv_ascii_tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int qv_ascii_casecmp(const char *a, const char *b) {
    // The largest size_t stands for no bound, so the comparison ends at the first difference or at
    // the shared terminator.
    return qv_ascii_ncasecmp(a, b, static_cast<size_t>(-1));
}

namespace {

constexpr int kDefaultTimeLimits[QV_TIME_LIMIT_COUNT] = {QV_THREAD_STOP_WAIT_MS, 1000, 5000};

std::atomic<int> g_timeLimits[QV_TIME_LIMIT_COUNT] = {kDefaultTimeLimits[0], kDefaultTimeLimits[1],
                                                      kDefaultTimeLimits[2]};

bool known_limit(QV_RuntimeTimeLimit limit) {
    return limit >= 0 && limit < QV_TIME_LIMIT_COUNT;
}

}  // namespace

int qv_runtime_time_limit_ms(QV_RuntimeTimeLimit limit) {
    // Relaxed order is enough, because a limit is a lone number that publishes no other data.
    return known_limit(limit) ? g_timeLimits[limit].load(std::memory_order_relaxed) : 0;
}

void qv_runtime_set_time_limit_ms(QV_RuntimeTimeLimit limit, int milliseconds) {
    if (!known_limit(limit)) return;
    g_timeLimits[limit].store(milliseconds < 0 ? kDefaultTimeLimits[limit] : milliseconds, std::memory_order_relaxed);
}

void qv_log_out_of_memory(const char *function) {
    qv_log(QV_LOG_ERROR, "%s: out of memory", function != nullptr ? function : "");
}
