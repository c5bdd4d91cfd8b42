#pragma once
// Platform locks, semaphores and threads.

#include <atomic>
#include <cstddef>
#include <cstdint>

// Mutex (plain, non-recursive; recursion is counted by QV_Mutex). Timed waits use the monotonic clock.
struct QV_PlatformMutex;
QV_PlatformMutex *qv_mutex_platform_create(void);
void qv_mutex_platform_lock(QV_PlatformMutex *mutex);
bool qv_mutex_platform_lock_for(QV_PlatformMutex *mutex, int milliseconds);  // false on time-out
void qv_mutex_platform_unlock(QV_PlatformMutex *mutex);
void qv_mutex_platform_destroy(QV_PlatformMutex *mutex);

// Counting semaphore; null when the counts are out of range (0 <= initial <= maximum) or memory ran out.
struct QV_PlatformSemaphore;
QV_PlatformSemaphore *qv_semaphore_platform_create(int initialCount, int maximumCount);
// A negative time waits without limit. 0, or 9 on time-out.
int qv_semaphore_platform_wait(QV_PlatformSemaphore *semaphore, int milliseconds);
bool qv_semaphore_platform_post(QV_PlatformSemaphore *semaphore);  // false when at the maximum count
void qv_semaphore_platform_destroy(QV_PlatformSemaphore *semaphore);

// A count that one thread raises and others wait on, and its close; null when memory ran out.
struct QV_PlatformProgress;
QV_PlatformProgress *qv_progress_platform_create(void);
// Raises the count to value (a lower value leaves it) and, with close, marks the end; wakes every waiter.
void qv_progress_platform_advance(QV_PlatformProgress *progress, int64_t value, bool close);
// Sleeps until the count passes seen or the end is marked; gives the count and whether it ended.
int64_t qv_progress_platform_wait(QV_PlatformProgress *progress, int64_t seen, bool *closed);
void qv_progress_platform_destroy(QV_PlatformProgress *progress);

// Threads, started detached. The record is stored in *slot before the new thread runs main and is freed by
// the platform once main has returned and the starter is done with it; nobody but the platform dereferences
// it. The new thread stores its kernel id in *tid before main runs and before the start call returns.
// main must clear *slot before it returns when the slot may still be read (the platform never touches the
// slot after the start). Returns 0 or the error number (the slot is then cleared).
struct QV_PlatformThread;
typedef void (*QV_PlatformThreadMain)(void *argument);
int qv_thread_platform_start(QV_PlatformThreadMain main, void *argument, std::atomic<QV_PlatformThread *> *slot,
                             std::atomic<long> *tid);
// The thread's end: clears its slot and wakes every waiter. The slot is the last thing of its holder that
// the call touches, so that a waiter may free the holder as soon as it sees the slot cleared.
void qv_thread_platform_clear_slot(std::atomic<QV_PlatformThread *> *slot);
// Sleeps until the slot is cleared, woken by qv_thread_platform_clear_slot (no polling); a negative time
// waits without limit. True when the slot was cleared.
bool qv_thread_platform_wait_cleared(const std::atomic<QV_PlatformThread *> *slot, int milliseconds);

// Scheduling niceness of a thread of this process (-20 to 19). 0 or the error number.
int qv_thread_platform_set_nice(long tid, int nice);
int qv_thread_platform_get_nice(long tid, int *nice);

