#pragma once
// Recursive lock that knows its owning thread and recursion count; the lock annotations that
// clang checks (-Wthread-safety); and a plain annotated lock with its guards for C++ code.

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "runtime/QVTypes.h"

// ---- lock annotations (clang's thread-safety analysis; nothing on other compilers) ----

#if defined(__clang__)
#define QV_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QV_THREAD_ANNOTATION(x)
#endif

// A type that is a lock.
#define QV_CAPABILITY(name) QV_THREAD_ANNOTATION(capability(name))
// A guard type that holds a lock for its lifetime.
#define QV_SCOPED_CAPABILITY QV_THREAD_ANNOTATION(scoped_lockable)
// Data read or written only while the lock is held.
#define QV_GUARDED_BY(lock) QV_THREAD_ANNOTATION(guarded_by(lock))
// Data behind a pointer read or written only while the lock is held.
#define QV_PT_GUARDED_BY(lock) QV_THREAD_ANNOTATION(pt_guarded_by(lock))
// The caller holds the lock.
#define QV_REQUIRES(...) QV_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function takes the lock and leaves it held.
#define QV_ACQUIRE(...) QV_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function lets go of the lock.
#define QV_RELEASE(...) QV_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function takes the lock when it returns the given value.
#define QV_TRY_ACQUIRE(...) QV_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
// The caller does not hold the lock (the function takes it).
#define QV_EXCLUDES(...) QV_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function returns a reference to the lock.
#define QV_RETURN_CAPABILITY(lock) QV_THREAD_ANNOTATION(lock_returned(lock))
// The body is not checked (wrappers of primitives the analysis does not know).
#define QV_NO_THREAD_SAFETY_ANALYSIS QV_THREAD_ANNOTATION(no_thread_safety_analysis)

// ---- recursive lock of the runtime ----

struct QV_PlatformMutex;

// A value record inside its holder; qv_mutex_create sets every field (never memset it).
struct QV_CAPABILITY("mutex") QV_Mutex {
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

// Holds a runtime mutex for its lifetime (taken once; the mutex may already be held by the thread).
class QV_SCOPED_CAPABILITY QV_MutexGuard {
public:
    explicit QV_MutexGuard(QV_Mutex *mutex) QV_ACQUIRE(mutex) QV_NO_THREAD_SAFETY_ANALYSIS : mutex_(mutex) {
        qv_mutex_lock(mutex_);
    }
    ~QV_MutexGuard() QV_RELEASE() QV_NO_THREAD_SAFETY_ANALYSIS { qv_mutex_release(mutex_); }
    QV_MutexGuard(const QV_MutexGuard &) = delete;
    QV_MutexGuard &operator=(const QV_MutexGuard &) = delete;

private:
    QV_Mutex *mutex_;
};

// ---- plain lock of C++ code ----

// A non-recursive lock the analysis knows (std::mutex underneath).
class QV_CAPABILITY("mutex") QV_Lock {
public:
    QV_Lock() = default;
    QV_Lock(const QV_Lock &) = delete;
    QV_Lock &operator=(const QV_Lock &) = delete;
    void lock() QV_ACQUIRE() { mutex_.lock(); }
    void unlock() QV_RELEASE() { mutex_.unlock(); }
    // For condition variables (through QV_UniqueLock only).
    std::mutex &native() { return mutex_; }

private:
    std::mutex mutex_;
};

// Holds a QV_Lock for its lifetime.
class QV_SCOPED_CAPABILITY QV_LockGuard {
public:
    explicit QV_LockGuard(QV_Lock &lock) QV_ACQUIRE(lock) : lock_(lock) { lock_.lock(); }
    ~QV_LockGuard() QV_RELEASE() { lock_.unlock(); }
    QV_LockGuard(const QV_LockGuard &) = delete;
    QV_LockGuard &operator=(const QV_LockGuard &) = delete;

private:
    QV_Lock &lock_;
};

// Holds a QV_Lock for its lifetime, and lets a condition variable wait on it (the lock is held
// again whenever the predicate runs and when the wait returns).
class QV_SCOPED_CAPABILITY QV_UniqueLock {
public:
    explicit QV_UniqueLock(QV_Lock &lock) QV_ACQUIRE(lock) : lock_(lock.native()) {}
    ~QV_UniqueLock() QV_RELEASE() = default;
    QV_UniqueLock(const QV_UniqueLock &) = delete;
    QV_UniqueLock &operator=(const QV_UniqueLock &) = delete;

    template <typename Predicate>
    void wait(std::condition_variable &condition, Predicate predicate) {
        condition.wait(lock_, predicate);
    }
    template <typename TimePoint, typename Predicate>
    bool wait_until(std::condition_variable &condition, const TimePoint &deadline, Predicate predicate) {
        return condition.wait_until(lock_, deadline, predicate);
    }
    template <typename Duration, typename Predicate>
    bool wait_for(std::condition_variable &condition, const Duration &duration, Predicate predicate) {
        return condition.wait_for(lock_, duration, predicate);
    }
    // Lets go of the lock for a while and takes it again (for calls that must not hold it).
    void unlock() QV_RELEASE() { lock_.unlock(); }
    void lock() QV_ACQUIRE() { lock_.lock(); }

private:
    std::unique_lock<std::mutex> lock_;
};
