#pragma once
// Registered worker threads. Stopping is cooperative: a stop request sets a flag
// and shuts down the socket the thread blocks on; nothing is ever killed.

#include <atomic>

#include "runtime/QVstring.h"

struct QV_PlatformThread;

enum QV_ThreadState : int {
    QV_THREAD_INITIALIZED = 1,
    QV_THREAD_RUNNING = 2,
    QV_THREAD_ENDED = 3,
    QV_THREAD_FINISHED = 4
};

// Priorities (the values of the original platform); they map to the thread's nice value.
enum QV_ThreadPriority : int {
    QV_THREAD_PRIORITY_IDLE = -15,
    QV_THREAD_PRIORITY_LOWEST = -2,
    QV_THREAD_PRIORITY_BELOW_NORMAL = -1,
    QV_THREAD_PRIORITY_NORMAL = 0,
    QV_THREAD_PRIORITY_ABOVE_NORMAL = 1,
    QV_THREAD_PRIORITY_HIGHEST = 2,
    QV_THREAD_PRIORITY_TIME_CRITICAL = 15
};

// Owned by its holder; qv_thread_init sets every field (never memset it). The platform object is
// set from the start until the thread's last act, which clears it; the holder may free the record
// once qv_thread_finish has returned.
struct QV_Thread {
    std::atomic<QV_PlatformThread *> platform;  // null until started and after it ended
    std::atomic<int> state;
    QV_String name;
    QV_Thread *next;
    QV_Thread *previous;
    std::atomic<bool> stopRequested;
    std::atomic<int> socket;    // socket the thread blocks on, -1 when none
    std::atomic<long> tid;      // kernel thread id once started, 0 before
    std::atomic<int> priority;  // logical priority last set
};

typedef unsigned (*QV_ThreadFunction)(void *argument);

QV_Status qv_thread_init(QV_Thread *thread, const char *name);
QV_Status qv_thread_init_gen(const char *name, QV_Thread *thread);
QV_Status qv_thread_create(QV_Thread *thread, void *argument, QV_ThreadFunction function);
// Called on the thread itself at its end; the thread function returns right after and must not
// touch the record any more.
void qv_thread_exit(QV_Thread *thread);
// Waits for the thread to end, then unlists the record; returns 0, or the state of a record left alone.
int qv_thread_finish(QV_Thread *thread);
// Asks the thread to stop and waits for it up to the thread-stop time limit (QV_THREAD_STOP_WAIT_MS
// unless shortened, see RuntimeInternal.h); a thread that does not end in time is left running.
void qv_thread_kill(QV_Thread *thread);
QV_Bool qv_thread_is_running(const QV_Thread *thread);
void qv_thread_log_all(void);

// Cooperative stop: the thread polls the flag; the socket is shut down on a stop request.
void qv_thread_request_stop(QV_Thread *thread);
QV_Bool qv_thread_stop_requested(const QV_Thread *thread);
// The thread sets -1 before it closes the socket.
void qv_thread_set_socket(QV_Thread *thread, int socket);

// A null thread means the calling thread.
QV_Status qv_thread_set_priority(QV_Thread *thread, int priority);
QV_Status qv_thread_lower_priority(QV_Thread *thread);
QV_Status qv_thread_higher_priority(QV_Thread *thread);
QV_Status qv_thread_set_normal_priority(QV_Thread *thread);
QV_Status qv_thread_set_lowest_priority(QV_Thread *thread);
QV_Status qv_thread_set_highest_priority(QV_Thread *thread);
int qv_thread_lowest_priority(void);
int qv_thread_highest_priority(void);
int qv_thread_get_priority(QV_Thread *thread);

// The next count thread starts fail as if the platform refused them (tests show the fallbacks).
void qv_runtime_fail_thread_starts(int count);

// How long qv_thread_kill waits for a thread to end, by default.
#define QV_THREAD_STOP_WAIT_MS 5000
