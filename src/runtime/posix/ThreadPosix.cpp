// Platform threads over pthreads: detached threads, per-thread niceness, error texts.
#include "runtime/posix/QVPlatformSync.h"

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
    std::atomic<int> started{0};
    std::atomic<int> references{2};
};

static void release_record(QV_PlatformThread *record) {
    if (record->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete record;
}

static void *thread_trampoline(void *argument) {
    QV_PlatformThread *record = static_cast<QV_PlatformThread *>(argument);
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
    slot->store(record, std::memory_order_release);

    pthread_attr_t attr;
    int error = pthread_attr_init(&attr);
    if (error == 0) {
        error = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        pthread_t handle;
        if (error == 0) error = pthread_create(&handle, &attr, thread_trampoline, record);
        pthread_attr_destroy(&attr);
    }
    if (error != 0) {
        slot->store(nullptr);
        delete record;
        return error;
    }
    while (record->started.load(std::memory_order_acquire) == 0) record->started.wait(0, std::memory_order_acquire);
    release_record(record);
    return 0;
}

int qv_thread_platform_set_nice(long tid, int nice) {
    if (tid <= 0) return ESRCH;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0) return errno;
    return 0;
}

int qv_thread_platform_get_nice(long tid, int *nice) {
    if (tid <= 0) return ESRCH;
    errno = 0;
    int value = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (value == -1 && errno != 0) return errno;
    *nice = value;
    return 0;
}

