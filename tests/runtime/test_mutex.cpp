// Recursive mutex, named semaphores and progress counts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "runtime/QVMutex.h"
#include "runtime/QVProgress.h"
#include "runtime/QVSemaphore.h"
#include "runtime/posix/QVPlatform.h"

namespace {

// Runs the mutex, semaphore and progress functions with real threads and checks what both sides
// see. The mutex tests follow the owner and count fields, where a free mutex has owner -1 and
// count 0. The semaphore tests spend and restore a count and then inspect the log of registered
// semaphores. The progress test moves a producer and a waiter in lockstep. Plain variables written
// by a helper thread are read only after its join, and waiting times are checked with loose bounds
// on the monotonic clock, so a busy machine does not upset them easily.
int64_t elapsed_ms(int64_t start) {
    return qv_time_platform_monotonic_ms() - start;
}

}  // namespace

// The lock is taken three times by this thread, so the other thread may get it after the third
// release and not before.
TEST(Mutex, RecursiveLockBlocksOtherThreadUntilLastRelease) {
    QV_Mutex mutex;
    ASSERT_EQ(qv_mutex_create(&mutex), QV_OK);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(qv_mutex_lock(&mutex), QV_OK);
    EXPECT_EQ(mutex.owner.load(), qv_thread_platform_id());
    EXPECT_EQ(mutex.count.load(), 3);

    std::atomic<bool> acquired{false};
    // Starts as true, so that a false at the end proves the other thread really asked and was told
    // it is not the owner.
    std::atomic<bool> ownedThere{true};
    std::thread other([&] {
        ownedThere = qv_mutex_is_owned(&mutex) != 0;
        EXPECT_EQ(qv_mutex_lock(&mutex), QV_OK);
        acquired = true;
        qv_mutex_release(&mutex);
    });
    // Two of the three releases. The pause gives the other thread time to take the mutex if it
    // were opened too early, and this thread must still own it.
    for (int i = 0; i < 2; ++i) {
        qv_mutex_release(&mutex);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(acquired.load()) << "after release " << i + 1;
        EXPECT_TRUE(qv_mutex_is_owned(&mutex));
    }
    qv_mutex_release(&mutex);
    // The other thread may hold the mutex by now, but ownership is judged for the calling thread,
    // so the answer here is false either way.
    EXPECT_FALSE(qv_mutex_is_owned(&mutex));
    other.join();
    EXPECT_TRUE(acquired.load());
    EXPECT_FALSE(ownedThere.load());
    // Read after the join, when the other thread has released the mutex too. Before that its id
    // could still stand here.
    EXPECT_EQ(mutex.owner.load(), -1);
    EXPECT_EQ(mutex.count.load(), 0);
    qv_mutex_finish(&mutex);
}

TEST(Mutex, LockTimeoutFailsForOtherThreadAndSucceedsForOwner) {
    QV_Mutex mutex;
    ASSERT_EQ(qv_mutex_create(&mutex), QV_OK);
    ASSERT_EQ(qv_mutex_lock(&mutex), QV_OK);
    QV_Status otherStatus = QV_OK;
    int64_t otherWait = 0;
    std::thread other([&] {
        int64_t start = qv_time_platform_monotonic_ms();
        otherStatus = qv_mutex_lock_timeout(&mutex);
        otherWait = elapsed_ms(start);
    });
    other.join();
    EXPECT_EQ(otherStatus, QV_TIMEOUT);
    // The call has no time argument, so the limit is its own. The bounds ask for a real wait of at
    // least 95 ms that still ends within a second.
    EXPECT_GE(otherWait, 95);
    EXPECT_LT(otherWait, 1000);

    int64_t start = qv_time_platform_monotonic_ms();
    // The owner enters again without waiting. This counts as a second lock, so two releases are
    // needed before the owner is -1.
    EXPECT_EQ(qv_mutex_lock_timeout(&mutex), QV_OK);
    EXPECT_LT(elapsed_ms(start), 50);
    EXPECT_EQ(mutex.count.load(), 2);
    qv_mutex_release(&mutex);
    qv_mutex_release(&mutex);
    EXPECT_EQ(mutex.owner.load(), -1);
    qv_mutex_finish(&mutex);
}

TEST(Mutex, ReleaseByNonOwnerIsRefused) {
    LogCapture log;
    QV_Mutex mutex;
    ASSERT_EQ(qv_mutex_create(&mutex), QV_OK);
    qv_mutex_release(&mutex);  // free mutex
    EXPECT_TRUE(log.contains("ERROR  : qv_mutex_release: mutex not owned by calling thread"));
    // A refused release must not push the count below zero, or a later lock would start from a
    // wrong depth.
    EXPECT_EQ(mutex.count.load(), 0);

    ASSERT_EQ(qv_mutex_lock(&mutex), QV_OK);
    // Drops the message of the first refusal, so the next check can only be met by the release
    // from the other thread.
    log.clear();
    std::thread([&] { qv_mutex_release(&mutex); }).join();
    EXPECT_TRUE(log.contains("qv_mutex_release: mutex not owned by calling thread"));
    EXPECT_EQ(mutex.owner.load(), qv_thread_platform_id());
    EXPECT_EQ(mutex.count.load(), 1);
    // Still held: another thread times out.
    QV_Status otherStatus = QV_OK;
    // Trying the lock from elsewhere shows that the refused release did not open the underlying
    // mutex, which the fields alone would not prove.
    std::thread([&] { otherStatus = qv_mutex_lock_timeout(&mutex); }).join();
    EXPECT_EQ(otherStatus, QV_TIMEOUT);
    qv_mutex_release(&mutex);
    qv_mutex_finish(&mutex);
}

TEST(Mutex, FinishedMutexRefusesEveryOperation) {
    LogCapture log;
    QV_Mutex mutex;
    ASSERT_EQ(qv_mutex_create(&mutex), QV_OK);
    qv_mutex_finish(&mutex);
    EXPECT_EQ(mutex.platform, nullptr);
    // The lines are counted below, so only those of the refused calls may be in the log.
    log.clear();
    EXPECT_EQ(qv_mutex_lock(&mutex), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_mutex_lock_timeout(&mutex), QV_BAD_PARAMETER);
    qv_mutex_release(&mutex);
    qv_mutex_finish(&mutex);
    EXPECT_FALSE(qv_mutex_is_owned(&mutex));
    auto lines = log.lines();
    // Five calls but four lines: asking a finished mutex for its owner answers false without a
    // message.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("ERROR  : qv_mutex_lock: mutex already freed"), std::string::npos);
    EXPECT_NE(lines[1].find("ERROR  : qv_mutex_lock_timeout: mutex already freed"), std::string::npos);
    EXPECT_NE(lines[2].find("ERROR  : qv_mutex_release: mutex already freed"), std::string::npos);
    // The message of qv_mutex_finish also carries a source position. The line number in it may
    // change, so the text before and after it is checked separately.
    EXPECT_NE(lines[3].find(" at QVMutex.cpp:"), std::string::npos) << "located: " << lines[3];
    EXPECT_NE(lines[3].find(": qv_mutex_finish: mutex already freed"), std::string::npos);
}

TEST(Semaphore, CountsTimeoutsAndWakeUp) {
    _QV_Semaphore semaphore;
    // Starts with a count of 2, which the next two waits use up. The third finds nothing and runs
    // into its time limit.
    ASSERT_EQ(qv_semaphore_init(&semaphore, 2, "counted"), QV_OK);
    EXPECT_EQ(qv_semaphore_wait_timeout(&semaphore, 0), QV_OK);
    EXPECT_EQ(qv_semaphore_wait(&semaphore), QV_OK);
    int64_t start = qv_time_platform_monotonic_ms();
    // A time of 0 only tries the semaphore, so it must return at once instead of sleeping.
    EXPECT_EQ(qv_semaphore_wait_timeout(&semaphore, 0), QV_TIMEOUT);
    EXPECT_LT(elapsed_ms(start), 50);
    start = qv_time_platform_monotonic_ms();
    EXPECT_EQ(qv_semaphore_wait_timeout(&semaphore, 100), QV_TIMEOUT);
    EXPECT_GE(elapsed_ms(start), 95);

    // A waiter without limit (negative time) wakes on a post.
    QV_Status waited = QV_SYSTEM_ERROR;
    std::thread waiter([&] { waited = qv_semaphore_wait_timeout(&semaphore, -1); });
    // Gives the waiter time to block first, so that the post has to wake it. A post that came
    // earlier would still be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    qv_semaphore_post(&semaphore);
    waiter.join();
    EXPECT_EQ(waited, QV_OK);
    // Nobody waits now, so the post stays in the count and the next try succeeds without blocking.
    qv_semaphore_post(&semaphore);
    EXPECT_EQ(qv_semaphore_wait_timeout(&semaphore, 0), QV_OK);
    qv_semaphore_finish(&semaphore);
    EXPECT_EQ(semaphore.platform, nullptr);
    // After the finish a wait must fail at once instead of blocking on a semaphore that is gone.
    // Finishing a null pointer is accepted too.
    EXPECT_EQ(qv_semaphore_wait(&semaphore), QV_SYSTEM_ERROR);
    qv_semaphore_finish(nullptr);
}

TEST(Semaphore, RegistrationListAndBadParameters) {
    LogCapture log;
    _QV_Semaphore first;
    _QV_Semaphore second;
    _QV_Semaphore tooBig;
    EXPECT_EQ(qv_semaphore_init_gen("name", nullptr), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_semaphore_init_gen(nullptr, &first), QV_BAD_PARAMETER);
    EXPECT_EQ(qv_semaphore_init_gen("", &first), QV_BAD_PARAMETER);
    auto lines = log.lines();
    // One line for each refused call, and none of these calls may register first.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &line : lines) EXPECT_NE(line.find("ERROR  : qv_semaphore_init_gen: bad parameter"), std::string::npos);

    ASSERT_EQ(qv_semaphore_init(&first, 0, "sem-first"), QV_OK);
    ASSERT_EQ(qv_semaphore_init(&second, 1, "sem-second"), QV_OK);
    ASSERT_EQ(qv_semaphore_init_gen("sem-second", &second), QV_OK);  // listed once only
    // The count is one above the limit, so the creation fails. The listing below checks that a
    // failed semaphore is not entered.
    EXPECT_EQ(qv_semaphore_init(&tooBig, QV_SEMAPHORE_MAX_COUNT + 1, "sem-too-big"), QV_OUT_OF_MEMORY);
    EXPECT_TRUE(log.contains("qv_semaphore_create: out of memory"));

    char firstLine[64];
    char secondLine[64];
    // A listed line shows the address and the name, so the expected text is built with the same %p
    // output.
    snprintf(firstLine, sizeof firstLine, "INFO   :     %p-sem-first", static_cast<void *>(&first));
    snprintf(secondLine, sizeof secondLine, "INFO   :     %p-sem-second", static_cast<void *>(&second));
    // Counts matching lines instead of only looking for one, because a semaphore listed twice has
    // to be noticed.
    auto count_of = [&](const std::string &text) {
        int count = 0;
        for (const auto &line : log.lines()) count += line.find(text) != std::string::npos;
        return count;
    };
    log.clear();
    qv_semaphore_log_all();
    EXPECT_EQ(count_of("INFO   : Semaphores:"), 1);
    EXPECT_EQ(count_of(firstLine), 1);
    EXPECT_EQ(count_of(secondLine), 1);
    EXPECT_EQ(count_of("sem-too-big"), 0);

    // Finishing takes this semaphore off the list and must leave the other one on it.
    qv_semaphore_finish(&first);
    log.clear();
    qv_semaphore_log_all();
    EXPECT_EQ(count_of(firstLine), 0);
    EXPECT_EQ(count_of(secondLine), 1);
    qv_semaphore_finish(&second);
}

TEST(Progress, WaiterSeesEveryStepAndTheClose) {
    QV_Progress progress;
    ASSERT_EQ(qv_progress_init(&progress), QV_OK);
    constexpr int kSteps = 200;
    // The producer only moves on once the waiter saw its step: no step may be missed or polled for.
    std::atomic<int64_t> acknowledged{0};
    std::thread producer([&] {
        for (int64_t step = 1; step <= kSteps; ++step) {
            qv_progress_advance(&progress, step);
            // At step 5, for example, the count is already 5 and the call with 4 must neither
            // lower it nor wake the waiter with an old value.
            qv_progress_advance(&progress, step - 1);  // a lower value leaves the count
            while (acknowledged.load() < step) std::this_thread::yield();
        }
        // The close can also raise the count. The jump from 200 to 205 makes the closing value
        // differ from every step.
        qv_progress_close(&progress, kSteps + 5);
    });
    std::vector<int64_t> seen;
    int64_t value = 0;
    QV_Bool closed = QV_FALSE;
    while (!closed) {
        // The value passed in is the last one seen, so the wait ends when the count has moved past
        // it or the progress is closed.
        value = qv_progress_wait(&progress, value, &closed);
        seen.push_back(value);
        // Lets the producer go on. It must follow push_back so that each step is recorded before
        // the next can begin.
        acknowledged.store(value);
    }
    producer.join();
    // 200 steps and one more return for the close. The producer closes only after step 200 was
    // acknowledged, so the two cannot merge.
    ASSERT_EQ(seen.size(), static_cast<size_t>(kSteps + 1));
    for (int i = 0; i < kSteps; ++i) EXPECT_EQ(seen[i], i + 1);
    EXPECT_EQ(seen.back(), kSteps + 5);
    // Once closed, a wait returns at once, also for a count it has seen.
    EXPECT_EQ(qv_progress_wait(&progress, kSteps + 5, &closed), kSteps + 5);
    EXPECT_TRUE(closed);
    qv_progress_finish(&progress);
    // A second finish must do no harm.
    qv_progress_finish(&progress);

    LogCapture log;
    // The wait gives back the count it was handed and sets closed, so a loop like the one above
    // ends instead of hanging.
    EXPECT_EQ(qv_progress_wait(&progress, 7, &closed), 7);  // finished: nothing to wait for
    EXPECT_TRUE(closed);
    qv_progress_advance(&progress, 1);
    EXPECT_TRUE(log.contains("qv_progress_wait: NULL parameter"));
    EXPECT_TRUE(log.contains("qv_progress_advance: NULL parameter"));
}
