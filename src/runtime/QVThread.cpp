// Thread records, the process-wide thread list, cooperative stop and priorities.
#include "runtime/QVThread.h"

#include <new>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMutex.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatform.h"
#include "runtime/posix/QVPlatformSync.h"
#include "runtime/posix/QVSocketPlatform.h"

namespace {

// The list links records through their own next and previous fields, so listing allocates nothing.
// A listed record must stay in memory until it is unlisted.
struct ThreadList {
    // Guards list membership and links. The atomic fields of the records are also read and written
    // without it.
    QV_Mutex lock;
    QvIntrusiveList<QV_Thread> threads;
};

// Lets callers skip the list without building it. An acquire load that sees true also sees the
// finished mutex and list.
std::atomic<bool> g_listCreated{false};
// Thread starts still to be refused (qv_runtime_fail_thread_starts).
std::atomic<int> g_failStarts{0};

// Takes one refusal from the counter. A failed exchange reloads left, so the loop retries with the
// current count: with a count of 2 and three starts at once, two are refused.
bool refuse_start() {
    int left = g_failStarts.load();
    while (left > 0)
        if (g_failStarts.compare_exchange_weak(left, left - 1)) return true;
    return false;
}

// Built on first use and never destroyed: listed threads may outlive the exit handlers.
ThreadList *thread_list() {
    // The initialization of a local static runs once even when several threads arrive together;
    // the others wait for it.
    static ThreadList *list = [] {
        ThreadList *created = new ThreadList;
        qv_mutex_create(&created->lock);
        // Set last, after the mutex exists, because readers of the flag go straight on to lock it.
        g_listCreated.store(true, std::memory_order_release);
        return created;
    }();
    return list;
}

// Carries the three values through the platform's single void pointer. qv_thread_create owns it
// until the start succeeds; from then on thread_main does and deletes it.
struct StartRecord {
    QV_Thread *thread;
    QV_ThreadFunction function;
    void *argument;
};

// Record of the calling thread while its function runs; cleared by qv_thread_exit.
thread_local QV_Thread *t_current = nullptr;
// Logical priority of a thread that has no record.
thread_local std::atomic<int> t_selfPriority{0};

const char *thread_name(const QV_Thread *thread) {
    return qv_string_get_charptr_or_empty(&thread->name);
}

// Gives the nice value of a priority. 1000 lies outside the nice range of -20 to 19 and marks an
// unknown priority: 3, for example, gives 1000 and is rejected by qv_thread_set_priority.
int nice_of(int priority) {
    switch (priority) {
        case QV_THREAD_PRIORITY_IDLE: return 19;
        case QV_THREAD_PRIORITY_LOWEST: return 10;
        case QV_THREAD_PRIORITY_BELOW_NORMAL: return 5;
        case QV_THREAD_PRIORITY_NORMAL: return 0;
        case QV_THREAD_PRIORITY_ABOVE_NORMAL: return -5;
        case QV_THREAD_PRIORITY_HIGHEST: return -10;
        case QV_THREAD_PRIORITY_TIME_CRITICAL: return -20;
        default: return 1000;
    }
}

// Falls back to the thread-local value for threads not started here, and for a started thread once
// qv_thread_exit has cleared t_current.
std::atomic<int> *self_priority() {
    return t_current != nullptr ? &t_current->priority : &t_selfPriority;
}

void thread_main(void *argument) {
    // Copied and deleted before the function runs, so nothing is left to free however the function
    // ends.
    StartRecord start = *static_cast<StartRecord *>(argument);
    delete static_cast<StartRecord *>(argument);
    QV_Thread *thread = start.thread;
    // Set before the function runs: qv_thread_exit compares against it, and priority calls with a
    // null thread find their record through it.
    t_current = thread;
    // New threads inherit the starter's niceness; they start at normal priority when allowed.
    if (thread->priority.load() != QV_THREAD_PRIORITY_NORMAL &&
        qv_thread_platform_set_nice(qv_thread_platform_id(), 0) == 0) {
        // Stored only when the nice value was really reset. A starter at LOWEST runs at nice 10;
        // if the system refuses to go back to 0, the record keeps LOWEST, which still fits.
        thread->priority.store(QV_THREAD_PRIORITY_NORMAL);
    }
    start.function(start.argument);
    // Compares the pointer value alone and does not read the record, which may already be freed.
    if (t_current != thread) return;  // ended by qv_thread_exit: the record may be gone
    t_current = nullptr;
    int running = QV_THREAD_RUNNING;
    // Changes the state only if it is still RUNNING, so a value stored meanwhile by another thread
    // is kept.
    thread->state.compare_exchange_strong(running, QV_THREAD_ENDED);
    // Last touch of the record: the finisher may free it from here on.
    qv_thread_platform_clear_slot(&thread->platform);
}

// Thread id, logical priority and log name of the target of a priority call; false when there is none.
struct PriorityTarget {
    // The two pointers below borrow from the record or from thread-local storage, so a target is
    // for immediate use within the call.
    long tid;
    std::atomic<int> *priority;
    const char *name;
};

bool priority_target(QV_Thread *thread, PriorityTarget *target) {
    if (thread == nullptr) {
        target->tid = qv_thread_platform_id();
        target->priority = self_priority();
        target->name = "*self*";
        return true;
    }
    // A record without a platform object has no thread to adjust; callers turn this into QV_OK and
    // change nothing.
    if (thread->platform.load(std::memory_order_acquire) == nullptr) return false;
    target->tid = thread->tid.load(std::memory_order_acquire);
    target->priority = &thread->priority;
    target->name = thread_name(thread);
    return true;
}

// Lowers (step -1) or raises (step +1) the priority one step.
QV_Status step_priority(QV_Thread *thread, int step, const char *function) {
    PriorityTarget target;
    if (!priority_target(thread, &target)) return QV_OK;
    int nice = 0;
    // The step is worked out from the logical priority, not from this nice value. A thread that
    // cannot be queried ends the call here with QV_SYSTEM_ERROR.
    int error = qv_thread_platform_get_nice(target.tid, &nice);
    if (error != 0) {
        char text[QV_ERROR_TEXT_SIZE];
        qv_get_error_text(error, text);
        qv_log(QV_LOG_ERROR, "%s: Error %d (%s) gtting Thread %08x (%s) priority", function, error, text,
               static_cast<unsigned>(target.tid), target.name);
        return QV_SYSTEM_ERROR;
    }
    // Ascending, with the same values nice_of accepts; a new priority must be added in both
    // places. Raising 2 moves from index 5 to 6 and gives 15; raising 15 would reach index 7 and
    // is held at 6.
    static const int levels[] = {-15, -2, -1, 0, 1, 2, 15};
    const int levelCount = static_cast<int>(sizeof levels / sizeof levels[0]);
    int current = target.priority->load();
    int next = 0;
    int index = 0;
    while (index < levelCount && levels[index] != current) index++;
    // The current value is not in the table, so there is no neighbour to step to; the level next
    // to normal in the wanted direction is used.
    if (index == levelCount) {
        if (step < 0) {
            qv_log(QV_LOG_WARNING,
                   "qv_thread_lower_priority: Unexpected thread priority value %d. Setting to "
                   "THREAD_PRIORITY_BELOW_NORMAL",
                   current);
            next = QV_THREAD_PRIORITY_BELOW_NORMAL;
        } else {
            qv_log(QV_LOG_WARNING,
                   "qv_thread_higher_priority: Unexpected thread priority value %d. Setting to "
                   "THREAD_PRIORITY_ABOVE_NORMAL",
                   current);
            next = QV_THREAD_PRIORITY_ABOVE_NORMAL;
        }
    } else {
        index += step;
        if (index < 0) index = 0;
        if (index >= levelCount) index = levelCount - 1;
        next = levels[index];
    }
    // Looks the target up again, so a thread that ended in the meantime gives QV_OK without a
    // change.
    QV_Status status = qv_thread_set_priority(thread, next);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

}  // namespace

QV_Status qv_thread_init(QV_Thread *thread, const char *name) {
    return qv_thread_init_gen(name, thread);
}

// Membership is decided by the record's address, not its contents, since the fields of a new
// record hold nothing usable yet.
QV_Status qv_thread_init_gen(const char *name, QV_Thread *thread) {
    if (thread == nullptr || name == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_thread_init_gen: bad parameter");
        return QV_BAD_PARAMETER;
    }
    ThreadList *list = thread_list();
    // Held over both the check and the insertion, so two callers cannot list the same record
    // twice.
    QV_Status status = qv_mutex_lock(&list->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // Initializing a listed record again logs an error but is not refused. While its thread runs,
    // nothing changes and the result is still QV_OK.
    if (list->threads.contains(thread)) {
        qv_log(QV_LOG_ERROR, "Re-initializing thread already on thread list %s", thread_name(thread));
        // A thread still running keeps its record as it is.
        if (thread->platform.load(std::memory_order_acquire) == nullptr) {
            thread->state.store(QV_THREAD_INITIALIZED);
            thread->stopRequested.store(false);
            thread->socket.store(-1);
            // The name is already an initialized string here, so it is assigned rather than
            // initialized.
            status = qv_string_copy_char(&thread->name, name);
        }
    } else {
        thread->platform.store(nullptr);
        thread->state.store(QV_THREAD_INITIALIZED);
        thread->stopRequested.store(false);
        thread->socket.store(-1);
        thread->tid.store(0);
        thread->priority.store(QV_THREAD_PRIORITY_NORMAL);
        status = qv_string_init_char(&thread->name, name);
        // Listed only once the name exists, because qv_thread_log_all prints the names of listed
        // records.
        if (status == QV_OK) list->threads.push_back(thread);
    }
    qv_mutex_release(&list->lock);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// The record must have been initialized, as its platform and name are read here. The argument is
// passed on untouched and has to stay valid for as long as the function uses it.
QV_Status qv_thread_create(QV_Thread *thread, void *argument, QV_ThreadFunction function) {
    if (thread == nullptr || function == nullptr) {
        QV_NULL_PARAMETER("qv_thread_create");
        return QV_BAD_PARAMETER;
    }
    // Tests the platform object rather than the state: after qv_thread_kill the state is ENDED
    // although the thread may still be running.
    if (thread->platform.load(std::memory_order_acquire) != nullptr) {
        qv_log(QV_LOG_ERROR, "qv_thread_create: thread %s is already running", thread_name(thread));
        return QV_BAD_PARAMETER;
    }
    // These fields are set before the start because the new thread may run at once; storing them
    // afterwards could overwrite its ENDED state or its socket.
    thread->state.store(QV_THREAD_RUNNING);
    thread->stopRequested.store(false);
    thread->socket.store(-1);
    // Mirrors the niceness the new thread inherits; thread_main then tries to bring both back to
    // normal.
    thread->priority.store(self_priority()->load());
    // A refused start and failed memory both give null, and so take the same failure path with
    // error 1.
    StartRecord *start = refuse_start() ? nullptr : new (std::nothrow) StartRecord{thread, function, argument};
    int error = start != nullptr ? qv_thread_platform_start(thread_main, start, &thread->platform, &thread->tid) : 1;
    if (error != 0) {
        // The thread did not start, so the record is still owned here; deleting null does nothing.
        delete start;
        qv_log(QV_LOG_ERROR, "qv_thread_create: AfxBeginThread failed for %s", thread_name(thread));
        return QV_SYSTEM_ERROR;
    }
    return QV_OK;
}

void qv_thread_exit(QV_Thread *thread) {
    if (thread == nullptr) {
        QV_NULL_PARAMETER("qv_thread_exit");
        return;
    }
    if (t_current != thread) {
        // Clearing another thread's platform object would let its record be freed under it.
        qv_log(QV_LOG_ERROR, "qv_thread_exit: not called on thread %s itself", thread_name(thread));
        return;
    }
    // Tells thread_main, once the function returns, to leave the record alone.
    t_current = nullptr;
    // The state must be stored before the slot is cleared, since clearing it lets the finisher
    // free the record.
    thread->state.store(QV_THREAD_ENDED);
    qv_thread_platform_clear_slot(&thread->platform);
}

// Call it from another thread, or after qv_thread_exit: the slot it waits for is cleared by the
// ending thread itself.
int qv_thread_finish(QV_Thread *thread) {
    if (thread == nullptr) return 0;
    int state = thread->state.load();
    // A second call sees FINISHED and returns 4, so the name is not released twice.
    if (state < QV_THREAD_INITIALIZED || state > QV_THREAD_ENDED) return state;
    // Also a thread asked to stop (state 3) may still run: wait for its last act, woken by it.
    qv_thread_platform_wait_cleared(&thread->platform, -1);
    // The wait above comes before the list lock, so an ending thread that needs the lock itself
    // can still get it.
    if (g_listCreated.load(std::memory_order_acquire)) {
        ThreadList *list = thread_list();
        QV_Status status = qv_mutex_lock(&list->lock);
        if (status != QV_OK) {
            QV_STACK_TRACE();
            // The record is still listed and its name still held, so the holder must not free it
            // after this result.
            return status;
        }
        if (list->threads.contains(thread)) list->threads.remove(thread);
        qv_mutex_release(&list->lock);
    }
    // Released after unlisting, because qv_thread_log_all reads the names of listed records under
    // the lock.
    qv_string_finish(&thread->name);
    thread->state.store(QV_THREAD_FINISHED);
    return 0;
}

void qv_thread_request_stop(QV_Thread *thread) {
    if (thread == nullptr) {
        QV_NULL_PARAMETER("qv_thread_request_stop");
        return;
    }
    // The flag is set before the socket is shut down, so a thread woken by the shutdown finds the
    // request.
    thread->stopRequested.store(true);
    int socket = thread->socket.load();
    // Wakes the thread blocked on it.
    if (socket >= 0) qv_socket_platform_shutdown(socket);
}

void qv_thread_kill(QV_Thread *thread) {
    if (thread == nullptr) {
        QV_NULL_PARAMETER("qv_thread_kill");
        return;
    }
    // Stored even when no thread is running. From here qv_thread_is_running reports false,
    // although the thread may go on for a while.
    thread->state.store(QV_THREAD_ENDED);
    if (thread->platform.load(std::memory_order_acquire) == nullptr) return;
    qv_log(QV_LOG_INFO, "Killing thread %p - %s", static_cast<void *>(thread), thread_name(thread));
    qv_thread_request_stop(thread);
    // After a timeout the platform object stays set: qv_thread_create refuses the record,
    // qv_thread_finish still waits for the thread, and the record must stay in memory.
    if (!qv_thread_platform_wait_cleared(&thread->platform, qv_runtime_time_limit_ms(QV_TIME_LIMIT_THREAD_STOP))) {
        qv_log(QV_LOG_ERROR, "Thread %p - %s did not stop; left running", static_cast<void *>(thread),
               thread_name(thread));
    }
}

void qv_runtime_fail_thread_starts(int count) {
    // Replaces the remaining count instead of adding to it; zero or a negative count ends the
    // refusals.
    g_failStarts.store(count > 0 ? count : 0);
}

QV_Bool qv_thread_is_running(const QV_Thread *thread) {
    return thread != nullptr && thread->state.load() == QV_THREAD_RUNNING ? QV_TRUE : QV_FALSE;
}

QV_Bool qv_thread_stop_requested(const QV_Thread *thread) {
    return thread != nullptr && thread->stopRequested.load() ? QV_TRUE : QV_FALSE;
}

void qv_thread_set_socket(QV_Thread *thread, int socket) {
    if (thread == nullptr) {
        QV_NULL_PARAMETER("qv_thread_set_socket");
        return;
    }
    // A closed descriptor number can be reused, which is why -1 is set before closing: a stop
    // request would otherwise shut down an unrelated socket.
    thread->socket.store(socket);
}

void qv_thread_log_all(void) {
    if (!g_listCreated.load(std::memory_order_acquire)) return;
    ThreadList *list = thread_list();
    // Uses the timed lock and gives up on failure, so a log call does not depend on the list
    // becoming free.
    if (qv_mutex_lock_timeout(&list->lock) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    for (const QV_Thread *entry = list->threads.head; entry != nullptr; entry = entry->next) {
        int state = entry->state.load();
        if (state != QV_THREAD_RUNNING) continue;
        // RUNNING is stored before the platform object exists, so an entry caught in between is
        // logged without id and priority.
        if (entry->platform.load(std::memory_order_acquire) != nullptr) {
            qv_log(QV_LOG_INFO, "Thread %s id %x priority %d status %d", thread_name(entry),
                   static_cast<unsigned>(entry->tid.load()), entry->priority.load(), state);
        } else {
            qv_log(QV_LOG_INFO, "Thread %s status %d", thread_name(entry), state);
        }
    }
    qv_mutex_release(&list->lock);
}

QV_Status qv_thread_set_priority(QV_Thread *thread, int priority) {
    // Checked before the target, so an invalid priority is reported even for a record without a
    // thread.
    if (nice_of(priority) == 1000) {
        QV_ERROR_AT("qv_thread_set_priority: invalid priority");
        return QV_BAD_PARAMETER;
    }
    PriorityTarget target;
    if (!priority_target(thread, &target)) return QV_OK;
    int error = qv_thread_platform_set_nice(target.tid, nice_of(priority));
    if (error != 0) {
        char text[QV_ERROR_TEXT_SIZE];
        qv_get_error_text(error, text);
        qv_log(QV_LOG_ERROR, "Error %d (%s) setting Thread %08x (%s) priority to %d", error, text,
               static_cast<unsigned>(target.tid), target.name, priority);
        return QV_SYSTEM_ERROR;
    }
    // Stored only after the system accepted the nice value, so a failed call leaves the old
    // logical priority.
    target.priority->store(priority);
    return QV_OK;
}

QV_Status qv_thread_lower_priority(QV_Thread *thread) {
    return step_priority(thread, -1, "qv_thread_lower_priority");
}

QV_Status qv_thread_higher_priority(QV_Thread *thread) {
    return step_priority(thread, 1, "qv_thread_higher_priority");
}

QV_Status qv_thread_set_normal_priority(QV_Thread *thread) {
    return qv_thread_set_priority(thread, QV_THREAD_PRIORITY_NORMAL);
}

QV_Status qv_thread_set_lowest_priority(QV_Thread *thread) {
    // This is -2, nice 10. IDLE lies lower still and can be reached with qv_thread_lower_priority.
    return qv_thread_set_priority(thread, QV_THREAD_PRIORITY_LOWEST);
}

QV_Status qv_thread_set_highest_priority(QV_Thread *thread) {
    return qv_thread_set_priority(thread, QV_THREAD_PRIORITY_HIGHEST);
}

int qv_thread_lowest_priority(void) {
    return QV_THREAD_PRIORITY_LOWEST;
}

int qv_thread_highest_priority(void) {
    return QV_THREAD_PRIORITY_HIGHEST;
}

int qv_thread_get_priority(QV_Thread *thread) {
    // Gives the logical priority last stored and does not ask the system, so it also answers for a
    // record whose thread has ended.
    if (thread == nullptr) return self_priority()->load();
    return thread->priority.load();
}
