// Thread records: registration, cooperative stop, finish and priorities.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "LogCapture.h"
#include "runtime/QVThread.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatform.h"

namespace {

// Shared between a test and its worker.
struct Worker {
    // Set before the thread is created, because the worker reads it without a lock to ask for its
    // own stop flag.
    QV_Thread *self = nullptr;
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    int socket = -1;
    // Chooses between the two ways to end: calling qv_thread_exit, or just returning from the
    // thread function.
    bool callExit = false;
};

void wait_started(const Worker &worker) {
    while (!worker.started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void end_worker(Worker *worker) {
    // The flag is set before the record is ended, since a test that returns from qv_thread_finish
    // reads it straight away.
    worker->ended = true;
    if (worker->callExit) qv_thread_exit(worker->self);
}

// Waits for the release flag, ignoring stop requests.
unsigned stubborn_main(void *argument) {
    Worker *worker = static_cast<Worker *>(argument);
    worker->started = true;
    while (!worker->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    end_worker(worker);
    return 0;
}

// Polls the stop flag.
unsigned polling_main(void *argument) {
    Worker *worker = static_cast<Worker *>(argument);
    worker->started = true;
    while (!qv_thread_stop_requested(worker->self)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    end_worker(worker);
    return 0;
}

// Blocks in recv until its socket is shut down.
unsigned socket_main(void *argument) {
    Worker *worker = static_cast<Worker *>(argument);
    // The socket is registered before the started flag is set, so a kill that follows wait_started
    // finds a socket to shut down.
    qv_thread_set_socket(worker->self, worker->socket);
    worker->started = true;
    char byte;
    // recv gives 0 after a shutdown and -1 on an error, and both end the loop. A received byte
    // leads back to the stop flag first.
    while (!qv_thread_stop_requested(worker->self) && recv(worker->socket, &byte, 1, 0) > 0) {
    }
    // The record forgets the socket before the thread ends, so a later stop cannot shut down a
    // number that the test has closed.
    qv_thread_set_socket(worker->self, -1);
    end_worker(worker);
    return 0;
}

std::string pointer_text(const void *pointer) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

}  // namespace

TEST(Thread, RegistrationListingAndExit) {
    LogCapture log;
    QV_Thread thread;
    EXPECT_EQ(qv_thread_init_gen("x", nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_thread_init(&thread, nullptr), QV_BAD_PARAMETER);
    // Two refused calls must leave two lines, one for each.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("ERROR  : qv_thread_init_gen: bad parameter"));

    ASSERT_EQ(qv_thread_init(&thread, "lister"), QV_OK);
    EXPECT_EQ(thread.state.load(), QV_THREAD_INITIALIZED);
    // A record is on the thread list from init on, but it has no platform object until
    // qv_thread_create succeeds.
    EXPECT_EQ(thread.platform.load(), nullptr);
    EXPECT_FALSE(qv_thread_is_running(&thread));
    log.clear();
    // A repeated init is reported in the log but still succeeds, and the record can be used as
    // before.
    ASSERT_EQ(qv_thread_init(&thread, "lister"), QV_OK);
    EXPECT_TRUE(log.contains("ERROR  : Re-initializing thread already on thread list lister"));

    Worker worker;
    worker.self = &thread;
    worker.callExit = true;
    ASSERT_EQ(qv_thread_create(&thread, &worker, stubborn_main), QV_OK);
    wait_started(worker);
    EXPECT_TRUE(qv_thread_is_running(&thread));
    EXPECT_NE(thread.platform.load(), nullptr);
    EXPECT_GT(thread.tid.load(), 0);
    // The refused second start leaves the running thread as it is; the checks below still find its
    // id and platform object.
    EXPECT_EQ(qv_thread_create(&thread, &worker, stubborn_main), QV_BAD_PARAMETER);  // already running

    log.clear();
    qv_thread_log_all();
    char expected[96];
    // The id is printed in hexadecimal, so the expected text is built from the record's own tid.
    snprintf(expected, sizeof expected, "INFO   : Thread lister id %x priority 0 status 2",
             static_cast<unsigned>(thread.tid.load()));
    EXPECT_TRUE(log.contains(expected)) << expected;

    // Only the thread itself may end its record.
    log.clear();
    // This call comes from the test's thread, so it is refused and the platform object must
    // survive it.
    qv_thread_exit(&thread);
    EXPECT_TRUE(log.contains("qv_thread_exit: not called on thread lister itself"));
    EXPECT_NE(thread.platform.load(), nullptr);

    // The release has to come before the finish, because stubborn_main pays no heed to stop
    // requests.
    worker.release = true;
    EXPECT_EQ(qv_thread_finish(&thread), 0);
    EXPECT_TRUE(worker.ended.load());
    EXPECT_EQ(thread.state.load(), QV_THREAD_FINISHED);
    EXPECT_EQ(thread.platform.load(), nullptr);
    // A second finish is harmless: it answers with the state and not with 0. A null record gives
    // 0.
    EXPECT_EQ(qv_thread_finish(&thread), QV_THREAD_FINISHED);
    EXPECT_EQ(qv_thread_finish(nullptr), 0);
    log.clear();
    qv_thread_log_all();
    EXPECT_FALSE(log.contains("lister"));
}

TEST(Thread, FinishOfNeverStartedRecordReturnsAtOnceAndUnlists) {
    LogCapture log;
    QV_Thread thread;
    ASSERT_EQ(qv_thread_init(&thread, "idle-record"), QV_OK);
    int64_t start = qv_time_platform_monotonic_ms();
    // No thread was started, so there is nothing to wait for; the 50 ms bound catches a wait that
    // is entered all the same.
    EXPECT_EQ(qv_thread_finish(&thread), 0);
    EXPECT_LT(qv_time_platform_monotonic_ms() - start, 50);
    EXPECT_EQ(thread.state.load(), QV_THREAD_FINISHED);
    // No longer listed: a new init is a first registration.
    ASSERT_EQ(qv_thread_init(&thread, "idle-record"), QV_OK);
    EXPECT_FALSE(log.contains("Re-initializing"));
    // The record lives on this test's stack. Without the finish the thread list would keep a
    // pointer to it after the test.
    EXPECT_EQ(qv_thread_finish(&thread), 0);
}

// Ends a little after it started.
unsigned brief_main(void *argument) {
    Worker *worker = static_cast<Worker *>(argument);
    worker->started = true;
    // The pause makes it likely that the finish is already waiting when the thread ends, which is
    // the wake-up under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    end_worker(worker);
    return 0;
}

TEST(Thread, FinishWakesWhenTheThreadEnds) {
    // Each thread ends about 10 ms after it started; waiting in 100 ms steps would take a second.
    constexpr int kThreads = 10;
    int64_t start = qv_time_platform_monotonic_ms();
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE(i);
        // Record and worker are new in every round and die at its end, so the finish must not
        // return while the thread still uses them.
        QV_Thread thread;
        Worker worker;
        worker.self = &thread;
        worker.callExit = i % 2 == 0;  // both ways of ending
        ASSERT_EQ(qv_thread_init(&thread, "brief"), QV_OK);
        ASSERT_EQ(qv_thread_create(&thread, &worker, brief_main), QV_OK);
        EXPECT_EQ(qv_thread_finish(&thread), 0);
        EXPECT_TRUE(worker.ended.load());
        EXPECT_EQ(thread.platform.load(), nullptr);
        EXPECT_EQ(thread.state.load(), QV_THREAD_FINISHED);
    }
    // Ten threads of about 10 ms take some 100 ms. Steps of 100 ms would take 1000, and the bound
    // of 600 separates the two.
    EXPECT_LT(qv_time_platform_monotonic_ms() - start, 600);
}

TEST(Thread, RefusedStartLeavesARecordThatFinishesAtOnce) {
    LogCapture log;
    QV_Thread thread;
    Worker worker;
    worker.self = &thread;
    ASSERT_EQ(qv_thread_init(&thread, "refused"), QV_OK);
    // The next thread start is made to fail, as if the system had refused it.
    qv_runtime_fail_thread_starts(1);
    EXPECT_EQ(qv_thread_create(&thread, &worker, brief_main), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("ERROR  : qv_thread_create: AfxBeginThread failed for refused"));
    // The state says running although no thread exists. The missing platform object shows the
    // truth, so a finish that went by the state alone would wait for nothing.
    EXPECT_EQ(thread.state.load(), QV_THREAD_RUNNING);
    EXPECT_EQ(thread.platform.load(), nullptr);
    EXPECT_FALSE(worker.started.load());
    const int64_t start = qv_time_platform_monotonic_ms();
    EXPECT_EQ(qv_thread_finish(&thread), 0);
    EXPECT_LT(qv_time_platform_monotonic_ms() - start, 50);
    // Only as many starts as asked are refused.
    ASSERT_EQ(qv_thread_init(&thread, "started"), QV_OK);
    ASSERT_EQ(qv_thread_create(&thread, &worker, brief_main), QV_OK);
    EXPECT_EQ(qv_thread_finish(&thread), 0);
    EXPECT_TRUE(worker.ended.load());
}

TEST(Thread, KillStopsCooperatingThreads) {
    struct Case {
        const char *name;
        QV_ThreadFunction function;
        bool useSocket;
        bool callExit;
    };
    const Case cases[] = {
        {"blocked-on-socket", socket_main, true, false},
        {"polling-flag", polling_main, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // -1 stays in place for the polling case, which has no socket.
        int sockets[2] = {-1, -1};
        if (c.useSocket) {
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
        }
        QV_Thread thread;
        Worker worker;
        worker.self = &thread;
        worker.socket = sockets[0];
        worker.callExit = c.callExit;
        ASSERT_EQ(qv_thread_init(&thread, c.name), QV_OK);
        ASSERT_EQ(qv_thread_create(&thread, &worker, c.function), QV_OK);
        wait_started(worker);
        // Without the pause the kill could come before recv is entered, and the stop flag alone
        // would end the worker, leaving the shutdown untested.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it block

        int64_t start = qv_time_platform_monotonic_ms();
        // The kill has to do two things for these workers: set the stop flag, which the polling
        // one reads, and shut down the registered socket, which wakes the one in recv.
        qv_thread_kill(&thread);
        EXPECT_LT(qv_time_platform_monotonic_ms() - start, 2000);
        EXPECT_TRUE(worker.ended.load());
        EXPECT_EQ(thread.platform.load(), nullptr);
        // After a kill the state is ended, not finished; the finish below is still needed and
        // answers 0.
        EXPECT_EQ(thread.state.load(), QV_THREAD_ENDED);
        EXPECT_TRUE(log.contains("INFO   : Killing thread " + pointer_text(&thread) + " - " + c.name));
        EXPECT_FALSE(log.contains("did not stop"));
        EXPECT_EQ(qv_thread_finish(&thread), 0);
        if (c.useSocket) {
            // The sockets are closed last, when the thread is gone and cannot use their numbers
            // any more.
            close(sockets[0]);
            close(sockets[1]);
        }
    }
}

TEST(Thread, ThreadIgnoringStopIsLeftRunningAndKept) {
    LogCapture log;
    QV_Thread thread;
    Worker worker;
    worker.self = &thread;
    ASSERT_EQ(qv_thread_init(&thread, "stubborn"), QV_OK);
    ASSERT_EQ(qv_thread_create(&thread, &worker, stubborn_main), QV_OK);
    wait_started(worker);
    EXPECT_EQ(qv_runtime_time_limit_ms(QV_TIME_LIMIT_THREAD_STOP), QV_THREAD_STOP_WAIT_MS);
    constexpr int kShortWait = 300;
    // The limit is shortened so that the test need not sit out the full wait for a thread that
    // will not stop.
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_THREAD_STOP, kShortWait);
    int64_t start = qv_time_platform_monotonic_ms();
    qv_thread_kill(&thread);
    const int64_t waited = qv_time_platform_monotonic_ms() - start;
    // The built-in limit is put back right after the kill, before the checks, so later kills in
    // this process wait the normal time.
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_THREAD_STOP, -1);
    // The kill must use up the whole limit before giving up; 20 ms are allowed for timing.
    EXPECT_GE(waited, kShortWait - 20);
    EXPECT_EQ(qv_runtime_time_limit_ms(QV_TIME_LIMIT_THREAD_STOP), QV_THREAD_STOP_WAIT_MS);
    EXPECT_TRUE(log.contains("Thread " + pointer_text(&thread) + " - stubborn did not stop; left running"));
    EXPECT_FALSE(worker.ended.load());
    // The thread is still running, so the record keeps its platform object and its name for it.
    EXPECT_NE(thread.platform.load(), nullptr);
    EXPECT_STREQ(qv_string_get_charptr(&thread.name), "stubborn");

    // Finish waits for the thread's end before the record may go.
    std::thread releaser([&] {
        // The 200 ms make it likely that the finish is already waiting when the release comes.
        // Record and worker are on the stack, so a finish that returned earlier would leave the
        // thread with dead memory.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        worker.release = true;
    });
    EXPECT_EQ(qv_thread_finish(&thread), 0);
    EXPECT_TRUE(worker.ended.load());
    EXPECT_EQ(thread.state.load(), QV_THREAD_FINISHED);
    releaser.join();
}

TEST(Thread, PriorityStepsAndRefusals) {
    LogCapture log;
    EXPECT_EQ(qv_thread_lowest_priority(), -2);
    EXPECT_EQ(qv_thread_highest_priority(), 2);

    QV_Thread thread;
    Worker worker;
    worker.self = &thread;
    ASSERT_EQ(qv_thread_init(&thread, "ranked"), QV_OK);
    // Without platform object the record is left alone.
    EXPECT_EQ(qv_thread_set_priority(&thread, 2), QV_OK);
    EXPECT_EQ(qv_thread_lower_priority(&thread), QV_OK);
    EXPECT_EQ(qv_thread_get_priority(&thread), 0);
    ASSERT_EQ(qv_thread_create(&thread, &worker, stubborn_main), QV_OK);
    wait_started(worker);

    log.clear();
    // 3 is just above the highest normal step and is refused before anything is stored. -15 below
    // lies outside -2 to 2 as well but is accepted.
    EXPECT_EQ(qv_thread_set_priority(&thread, 3), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_thread_get_priority(&thread), 0);
    EXPECT_TRUE(log.contains("qv_thread_set_priority: invalid priority"));
    EXPECT_TRUE(log.contains(" at QVThread.cpp:"));

    ASSERT_EQ(qv_thread_set_priority(&thread, -15), QV_OK);
    errno = 0;
    // On Linux a thread id names a single thread here, and 19 is the weakest nice value, so the
    // lowest level did reach the system.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(thread.tid.load())), 19);

    // Raising needs privileges: a refusal must name the target and answer 7.
    struct Step {
        int current;
        int lower;
        int higher;
    };
    // The levels form one chain: -15, -2, -1, 0, 1, 2, 15, and a step at either end stays there. 7
    // is not on it, so it is treated like 0 and goes to -1 or 1.
    const Step steps[] = {{-15, -15, -2}, {-2, -15, -1}, {-1, -2, 0}, {0, -1, 1},
                          {1, 0, 2},      {2, 1, 15},    {15, 2, 15}, {7, -1, 1}};
    for (const Step &s : steps) {
        for (int direction = 0; direction < 2; ++direction) {
            int target = direction == 0 ? s.lower : s.higher;
            SCOPED_TRACE(std::to_string(s.current) + (direction == 0 ? " lower" : " higher"));
            // The level is stored directly, so the system's own priority stays where the step
            // before left it. A step may therefore count as raising and be refused.
            thread.priority.store(s.current);
            log.clear();
            QV_Status status = direction == 0 ? qv_thread_lower_priority(&thread) : qv_thread_higher_priority(&thread);
            // Both outcomes are accepted, as the rights of the test's user are not known. What
            // must hold is that the stored level changes on success and stays on a refusal.
            if (status == QV_OK) {
                EXPECT_EQ(qv_thread_get_priority(&thread), target);
            } else {
                EXPECT_EQ(status, QV_SYSTEM_ERROR);
                EXPECT_TRUE(log.contains("(ranked) priority to " + std::to_string(target)));
                EXPECT_EQ(qv_thread_get_priority(&thread), s.current);
            }
            if (s.current == 7) {
                EXPECT_TRUE(log.contains(direction == 0
                                             ? "WARNING: qv_thread_lower_priority: Unexpected thread priority value 7. "
                                               "Setting to THREAD_PRIORITY_BELOW_NORMAL"
                                             : "WARNING: qv_thread_higher_priority: Unexpected thread priority value "
                                               "7. Setting to THREAD_PRIORITY_ABOVE_NORMAL"));
            }
        }
    }

    // Where the platform refuses (here a thread id that names no thread), the calls answer 7,
    // name the target and keep the logical priority.
    const long realTid = thread.tid.load();
    // Linux does not give out thread ids this large, so the system calls fail whatever rights the
    // user has, which the loop above could not promise.
    thread.tid.store(0x7FFFFFF0L);
    thread.priority.store(0);
    log.clear();
    EXPECT_EQ(qv_thread_set_priority(&thread, 1), QV_SYSTEM_ERROR);
    EXPECT_TRUE(log.contains("setting Thread 7ffffff0 (ranked) priority to 1"));
    log.clear();
    EXPECT_EQ(qv_thread_lower_priority(&thread), QV_SYSTEM_ERROR);
    // Error 3 is ESRCH on Linux: no such thread. The lowering fails while it reads the priority,
    // so the message differs from the one for setting it.
    EXPECT_TRUE(log.contains("qv_thread_lower_priority: Error 3 ("));
    EXPECT_TRUE(log.contains("gtting Thread 7ffffff0 (ranked) priority"));
    EXPECT_EQ(qv_thread_get_priority(&thread), 0);
    // The real id goes back before the finish, so the record names its own thread again while it
    // ends.
    thread.tid.store(realTid);

    worker.release = true;
    EXPECT_EQ(qv_thread_finish(&thread), 0);
}
