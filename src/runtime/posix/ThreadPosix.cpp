// Platform threads over pthreads: detached threads, their ends, per-thread niceness.
#include "runtime/posix/QVPlatformSync.h"

#include "runtime/posix/QVMonotonicWait.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

// Shared by the starter (until the new thread has published its id) and the thread itself.
struct QV_PlatformThread {
    QV_PlatformThreadMain main;
    void *argument;
    std::atomic<long> *tid;
    // Stays 0 until the thread has stored its id, then becomes 1; the starter sleeps on this
    // value.
    std::atomic<int> started{0};
    // One reference for the starter and one for the thread. Either may finish first, so neither
    // can delete the record outright.
    std::atomic<int> references{2};
};

// fetch_sub returns the count before the subtraction, so 1 marks the last holder. The
// acquire-release order makes the other side's accesses to the record happen before the delete.
static void release_record(QV_PlatformThread *record) {
    if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

static void *thread_trampoline(void *argument) {
    QV_PlatformThread *record = static_cast<QV_PlatformThread *>(argument);
    // The id goes out before the started flag, so a starter that has seen the flag can rely on the
    // id being there.
    record->tid->store(static_cast<long>(syscall(SYS_gettid)), std::memory_order_release);
    record->started.store(1, std::memory_order_release);
    record->started.notify_all();
    record->main(record->argument);
    release_record(record);
    return nullptr;
}

int qv_thread_platform_start(QV_PlatformThreadMain main, void *argument, std::atomic<QV_PlatformThread *> *slot,
                             std::atomic<long> *tid) {
    QV_PlatformThread *record = new (std::nothrow) QV_PlatformThread;
    if (record == nullptr) {
        slot->store(nullptr);
        return ENOMEM;
    }
    record->main = main;
    record->argument = argument;
    record->tid = tid;
    // Filled before the thread exists: a store after pthread_create could overwrite the null of a
    // thread that had already ended and cleared its slot.
    slot->store(record, std::memory_order_release);

    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) {
        // Nobody joins these threads; their end is learned from the cleared slot instead.
        error = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t handle;
        if (error == 0) error = pthread_create(&handle, &attr, thread_trampoline, record);
        pthread_attr_destroy(&attr);
    }
    if (error != 0) {
        slot->store(nullptr);
        // No thread was created, so both references are still held here and the record is deleted
        // directly.
        delete record;
        return error;
    }
    while (record->started.load(std::memory_order_acquire) == 0) record->started.wait(0, std::memory_order_acquire);
    release_record(record);
    return 0;
}

namespace {

// Every thread's end is announced under one process-wide lock; the waiters recheck their own slot.
// Built on first use and never destroyed: threads may end while the process exits.
struct EndSignal {
    pthread_mutex_t lock;
    pthread_cond_t ended;
};

EndSignal *end_signal() {
    static EndSignal *signal = [] {
        EndSignal *made = new EndSignal;
        pthread_mutex_init(&made->lock, nullptr);
        if (!qv_monotonic_cond_init(&made->ended)) pthread_cond_init(&made->ended, nullptr);
        return made;
    }();
    return signal;
}

}  // namespace

// The store happens under the lock. Otherwise it could fall between a waiter's check of the slot
// and its sleep, and the broadcast would be missed.
void qv_thread_platform_clear_slot(std::atomic<QV_PlatformThread *> *slot) {
    EndSignal *signal = end_signal();
    pthread_mutex_lock(&signal->lock);
    slot->store(nullptr, std::memory_order_release);
    pthread_cond_broadcast(&signal->ended);
    pthread_mutex_unlock(&signal->lock);
}

// True once the slot is null, false when the time ran out first; a negative time waits without
// limit. The deadline is fixed once, so a wake-up for another thread's end does not extend it: a
// 500 ms wait woken after 200 ms has 300 ms left.
bool qv_thread_platform_wait_cleared(const std::atomic<QV_PlatformThread *> *slot, int milliseconds) {
    if (slot->load(std::memory_order_acquire) == nullptr) return true;
    timespec deadline{};
    if (milliseconds >= 0) deadline = qv_monotonic_deadline_after(milliseconds);
    EndSignal *signal = end_signal();
    pthread_mutex_lock(&signal->lock);
    bool cleared = slot->load(std::memory_order_acquire) == nullptr;
    while (!cleared) {
        if (milliseconds < 0) {
            pthread_cond_wait(&signal->ended, &signal->lock);
        } else if (pthread_cond_timedwait(&signal->ended, &signal->lock, &deadline) == ETIMEDOUT) {
            // The slot may have been cleared while the timed-out wait was taking the lock again,
            // so it decides, not the timeout.
            cleared = slot->load(std::memory_order_acquire) == nullptr;
            break;
        }
        cleared = slot->load(std::memory_order_acquire) == nullptr;
    }
    pthread_mutex_unlock(&signal->lock);
    return cleared;
}

int qv_thread_platform_set_nice(long tid, int nice) {
    // An id of 0 would make setpriority act on the caller.
    if (tid <= 0) return ESRCH;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) return errno;
    return 0;
}

int qv_thread_platform_get_nice(long tid, int *nice) {
    if (tid <= 0) return ESRCH;
    // -1 is also a valid niceness, so only errno, cleared beforehand, tells it from a failure.
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0) return errno;
    *nice = value;
    return 0;
}

