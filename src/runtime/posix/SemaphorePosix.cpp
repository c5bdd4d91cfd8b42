// Platform counting semaphore over pthreads, with time-outs on the monotonic clock.
#include "runtime/posix/QVPlatformSync.h"

#include "runtime/posix/QVMonotonicWait.h"

#include <pthread.h>
#include <time.h>

#include <new>

// Keeps a count between 0 and maximum, which is read and changed only under guard once the
// semaphore is built. A wait sleeps on posted while the count is 0 and then takes one unit; a post
// adds one and wakes a single waiter. No thread may still be using the semaphore when it is
// destroyed.
struct QV_PlatformSemaphore {
    pthread_mutex_t guard;
    pthread_cond_t posted;
    int count;
    int maximum;
};

QV_PlatformSemaphore *qv_semaphore_platform_create(int initialCount, int maximumCount) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
    QV_PlatformSemaphore *semaphore = new (std::nothrow) QV_PlatformSemaphore;
    if (semaphore == nullptr) return nullptr;
    semaphore->count = initialCount;
    semaphore->maximum = maximumCount;
    if (pthread_mutex_init(&semaphore->guard, nullptr) != 0) {
        delete semaphore;
        return nullptr;
    }
    // From here on a failure must also undo the mutex, as only a fully built semaphore may go to
    // the destroy function.
    if (!qv_monotonic_cond_init(&semaphore->posted)) {
        pthread_mutex_destroy(&semaphore->guard);
        delete semaphore;
        return nullptr;
    }
    return semaphore;
}

int qv_semaphore_platform_wait(QV_PlatformSemaphore *semaphore, int milliseconds) {
    timespec deadline{};
    // The deadline is fixed once, so spurious wake-ups do not lengthen the wait.
    if (milliseconds >= 0) deadline = qv_monotonic_deadline_after(milliseconds);
    pthread_mutex_lock(&semaphore->guard);
    int result = 0;
    // The count is tested again after each wake-up, since another thread may have taken the unit
    // first. If a post arrives just as the time runs out, the unit is taken and the wait succeeds;
    // with 0 milliseconds an available unit is still taken.
    while (semaphore->count == 0) {
        if (milliseconds < 0) {
            pthread_cond_wait(&semaphore->posted, &semaphore->guard);
        } else if (pthread_cond_timedwait(&semaphore->posted, &semaphore->guard, &deadline) != 0 &&
                   semaphore->count == 0) {
            result = 9;
            break;
        }
    }
    if (result == 0) semaphore->count--;
    pthread_mutex_unlock(&semaphore->guard);
    return result;
}

bool qv_semaphore_platform_post(QV_PlatformSemaphore *semaphore) {
    pthread_mutex_lock(&semaphore->guard);
    bool posted = semaphore->count < semaphore->maximum;
    if (posted) {
        semaphore->count++;
        pthread_cond_signal(&semaphore->posted);
    }
    pthread_mutex_unlock(&semaphore->guard);
    return posted;
}

void qv_semaphore_platform_destroy(QV_PlatformSemaphore *semaphore) {
    if (semaphore == nullptr) return;
    pthread_cond_destroy(&semaphore->posted);
    pthread_mutex_destroy(&semaphore->guard);
    delete semaphore;
}
