// Platform mutex over pthreads: a flag guarded by a mutex and a monotonic condition variable, so that
// the timed lock does not depend on the wall clock.
#include "runtime/posix/QVPlatformSync.h"

#include "runtime/posix/QVMonotonicWait.h"

#include <pthread.h>
#include <time.h>

#include <new>

// Provides a lock with an optional time limit, made of a flag, a guard mutex and a condition that
// signals release. The guard is held just while the flag is tested or changed, so a thread that
// owns the lock does not keep the guard, and waiters sleep on the condition. No owner is recorded:
// a thread that locks twice waits for itself.
struct QV_PlatformMutex {
    pthread_mutex_t guard;
    pthread_cond_t released;
    bool locked;
};

QV_PlatformMutex *qv_mutex_platform_create(void) {
    QV_PlatformMutex *mutex = new (std::nothrow) QV_PlatformMutex;
    if (mutex == nullptr) return nullptr;
    mutex->locked = false;
    if (pthread_mutex_init(&mutex->guard, nullptr) != 0) {
        delete mutex;
        return nullptr;
    }
    if (!qv_monotonic_cond_init(&mutex->released)) {
        pthread_mutex_destroy(&mutex->guard);
        delete mutex;
        return nullptr;
    }
    return mutex;
}

void qv_mutex_platform_lock(QV_PlatformMutex *mutex) {
    pthread_mutex_lock(&mutex->guard);
    while (mutex->locked) pthread_cond_wait(&mutex->released, &mutex->guard);
    mutex->locked = true;
    pthread_mutex_unlock(&mutex->guard);
}

bool qv_mutex_platform_lock_for(QV_PlatformMutex *mutex, int milliseconds) {
    // The deadline is fixed once, so wakeups that find the flag still set do not lengthen the
    // wait. A negative time counts as 0.
    timespec deadline = qv_monotonic_deadline_after(milliseconds < 0 ? 0 : milliseconds);
    pthread_mutex_lock(&mutex->guard);
    bool acquired = true;
    while (mutex->locked) {
        // A timeout can coincide with a release. The flag, read again under the guard, decides, so
        // a lock freed at the last moment is still taken.
        if (pthread_cond_timedwait(&mutex->released, &mutex->guard, &deadline) != 0 && mutex->locked) {
            acquired = false;
            break;
        }
    }
    if (acquired) mutex->locked = true;
    pthread_mutex_unlock(&mutex->guard);
    return acquired;
}

void qv_mutex_platform_unlock(QV_PlatformMutex *mutex) {
    pthread_mutex_lock(&mutex->guard);
    mutex->locked = false;
    // One woken waiter is enough, since just one can take the lock.
    pthread_cond_signal(&mutex->released);
    pthread_mutex_unlock(&mutex->guard);
}

void qv_mutex_platform_destroy(QV_PlatformMutex *mutex) {
    if (mutex == nullptr) return;
    // No thread may still wait on or use the lock here; POSIX leaves destroying a mutex or
    // condition in use undefined.
    pthread_cond_destroy(&mutex->released);
    pthread_mutex_destroy(&mutex->guard);
    delete mutex;
}
