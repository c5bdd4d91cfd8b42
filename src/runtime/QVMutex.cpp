// Recursive mutex: re-entry by the owner only counts; the platform mutex is taken once per owner.
#include "runtime/QVMutex.h"

#include "runtime/ErrorHandler.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVPlatformSync.h"

// Lets a thread lock the same mutex repeatedly without blocking itself. Both lock forms go through
// lock_mutex, which compares the stored owner id with the caller's: a match deepens the count,
// otherwise the platform mutex is taken first and owner and count are written while it is held.
// Release undoes one level and unlocks the platform mutex at the last one. Creation has to come
// before the other calls, because it gives the fields their first values.
QV_Status qv_mutex_create(QV_Mutex *mutex) {
    if (mutex == nullptr) {
        QV_NULL_PARAMETER("qv_mutex_create");
        return QV_BAD_PARAMETER;
    }
    mutex->owner.store(-1);
    mutex->count.store(0);
    mutex->platform = qv_mutex_platform_create();
    if (mutex->platform == nullptr) {
        QV_ERROR_AT("qv_mutex_create: out of memory");
        return QV_OUT_OF_MEMORY;
    }
    return QV_OK;
}

// Shared by both lock forms; a negative time waits without limit.
static QV_Status lock_mutex(QV_Mutex *mutex, int milliseconds, const char *function) {
    if (mutex == nullptr) {
        QV_ERROR_AT("%s: NULL parameter", function);
        return QV_BAD_PARAMETER;
    }
    if (mutex->platform == nullptr) {
        qv_log(QV_LOG_ERROR, "%s: mutex already freed", function);
        return QV_BAD_PARAMETER;
    }
    long self = qv_thread_platform_id();
    // Only this thread can have stored its own id, so a relaxed read is enough.
    if (mutex->owner.load(std::memory_order_relaxed) == self) {
        mutex->count.fetch_add(1, std::memory_order_relaxed);
        return QV_OK;
    }
    if (milliseconds < 0) {
        qv_mutex_platform_lock(mutex->platform);
    } else if (!qv_mutex_platform_lock_for(mutex->platform, milliseconds)) {
        // Nothing was taken on a time-out, so owner and count still describe the other holder and
        // the caller has no level to release.
        return QV_TIMEOUT;
    }
    mutex->owner.store(self, std::memory_order_relaxed);
    mutex->count.store(1, std::memory_order_relaxed);
    return QV_OK;
}

QV_Status qv_mutex_lock(QV_Mutex *mutex) {
    return lock_mutex(mutex, -1, "qv_mutex_lock");
}

QV_Status qv_mutex_lock_timeout(QV_Mutex *mutex) {
    return lock_mutex(mutex, QV_MUTEX_TIMEOUT_MS, "qv_mutex_lock_timeout");
}

void qv_mutex_release(QV_Mutex *mutex) {
    if (mutex == nullptr) {
        QV_NULL_PARAMETER("qv_mutex_release");
        return;
    }
    if (mutex->platform == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_mutex_release: mutex already freed");
        return;
    }
    if (mutex->owner.load(std::memory_order_relaxed) != qv_thread_platform_id()) {
        qv_log(QV_LOG_ERROR, "qv_mutex_release: mutex not owned by calling thread");
        return;
    }
    // fetch_sub returns the depth before the decrement, so 1 marks the outermost level; after two
    // locks the first release sees 2 and keeps the mutex.
    if (mutex->count.fetch_sub(1, std::memory_order_relaxed) == 1) {
        // Cleared before the unlock: afterwards another thread may already have stored its own id,
        // which this store would wipe out.
        mutex->owner.store(-1, std::memory_order_relaxed);
        qv_mutex_platform_unlock(mutex->platform);
    }
}

void qv_mutex_finish(QV_Mutex *mutex) {
    if (mutex == nullptr) {
        QV_NULL_PARAMETER("qv_mutex_finish");
        return;
    }
    if (mutex->platform == nullptr) {
        QV_ERROR_AT("qv_mutex_finish: mutex already freed");
        return;
    }
    qv_mutex_platform_destroy(mutex->platform);
    // The null pointer is what later lock, release and finish calls test to refuse a finished
    // mutex.
    mutex->platform = nullptr;
    mutex->owner.store(-1);
    mutex->count.store(0);
}

QV_Bool qv_mutex_is_owned(const QV_Mutex *mutex) {
    if (mutex == nullptr || mutex->platform == nullptr) return QV_FALSE;
    return mutex->owner.load(std::memory_order_relaxed) == qv_thread_platform_id() ? QV_TRUE : QV_FALSE;
}
