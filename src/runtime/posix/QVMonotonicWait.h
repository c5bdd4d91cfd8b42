#pragma once
// Timed waits on the monotonic clock, shared by the platform mutex and semaphore.

#include <pthread.h>
#include <time.h>

// Absolute CLOCK_MONOTONIC time milliseconds from now.
inline timespec qv_monotonic_deadline_after(int milliseconds) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += milliseconds / 1000;
    ts.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L) {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// A condition variable whose timed waits use CLOCK_MONOTONIC.
inline bool qv_monotonic_cond_init(pthread_cond_t *cond) {
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0) return false;
    bool ok = pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0 && pthread_cond_init(cond, &attr) == 0;
    pthread_condattr_destroy(&attr);
    return ok;
}
