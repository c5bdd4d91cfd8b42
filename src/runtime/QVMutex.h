#pragma once
// Recursive lock that knows its owning thread and recursion count.

#include <atomic>

#include "runtime/QVTypes.h"

struct QV_PlatformMutex;

// A value record inside its holder; qv_mutex_create sets every field (never memset it).
struct QV_Mutex {
    QV_PlatformMutex *platform;  // null once finished
    std::atomic<long> owner;     // thread id of the holder, -1 when free
    std::atomic<int> count;      // recursion depth of the owner
};

QV_Status qv_mutex_create(QV_Mutex *mutex);
QV_Status qv_mutex_lock(QV_Mutex *mutex);
// As qv_mutex_lock, but waits at most QV_MUTEX_TIMEOUT_MS for another owner (9 on time-out).
QV_Status qv_mutex_lock_timeout(QV_Mutex *mutex);
// Releases one level; a thread that does not hold the mutex is refused.
void qv_mutex_release(QV_Mutex *mutex);
void qv_mutex_finish(QV_Mutex *mutex);
// True when the calling thread holds the mutex.
QV_Bool qv_mutex_is_owned(const QV_Mutex *mutex);

// Time limit of qv_mutex_lock_timeout.
#define QV_MUTEX_TIMEOUT_MS 100
