// Platform progress count over a pthread mutex and condition variable.
#include "runtime/posix/QVPlatformSync.h"

#include <pthread.h>

#include <new>

// Lets threads sleep until a count passes the value they have already seen. The value does not
// fall and closed is not reset, and a waiter tests both under the guard before it sleeps, so an
// advance made before the wait is not missed. Once closed, a wait returns at once with the last
// value.
struct QV_PlatformProgress {
    pthread_mutex_t guard;
    pthread_cond_t moved;
    int64_t value;
    bool closed;
};

QV_PlatformProgress *qv_progress_platform_create(void) {
    QV_PlatformProgress *progress = new (std::nothrow) QV_PlatformProgress;
    if (progress == nullptr) return nullptr;
    progress->value = 0;
    progress->closed = false;
    if (pthread_mutex_init(&progress->guard, nullptr) != 0) {
        delete progress;
        return nullptr;
    }
    if (pthread_cond_init(&progress->moved, nullptr) != 0) {
        // The mutex already exists at this point and has to be undone before the record is freed.
        pthread_mutex_destroy(&progress->guard);
        delete progress;
        return nullptr;
    }
    return progress;
}

void qv_progress_platform_advance(QV_PlatformProgress *progress, int64_t value, bool close) {
    pthread_mutex_lock(&progress->guard);
    // A late, smaller value is ignored: after 7, an advance to 5 leaves 7.
    if (value > progress->value) progress->value = value;
    if (close) progress->closed = true;
    // Wakes all waiters, since they may have seen different values and a close concerns each of
    // them.
    pthread_cond_broadcast(&progress->moved);
    pthread_mutex_unlock(&progress->guard);
}

int64_t qv_progress_platform_wait(QV_PlatformProgress *progress, int64_t seen, bool *closed) {
    pthread_mutex_lock(&progress->guard);
    while (progress->value <= seen && !progress->closed) pthread_cond_wait(&progress->moved, &progress->guard);
    // Value and closed are read under the same guard, so they belong together. A closed result can
    // still bring a value newer than seen, which the caller should handle before it stops.
    const int64_t value = progress->value;
    *closed = progress->closed;
    pthread_mutex_unlock(&progress->guard);
    return value;
}

void qv_progress_platform_destroy(QV_PlatformProgress *progress) {
    if (progress == nullptr) return;
    // No thread may still be waiting here, so waiters have to be closed out and gone before this
    // call.
    pthread_cond_destroy(&progress->moved);
    pthread_mutex_destroy(&progress->guard);
    delete progress;
}
