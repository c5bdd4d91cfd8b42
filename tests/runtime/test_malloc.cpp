// The allocator's picture policy: large blocks made on short-lived threads leave the process as soon as
// they are freed, and a trim gives back the free pages that small blocks left inside the arenas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "runtime/QVMalloc.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_TEST_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_TEST_OWN_ALLOCATOR 1
#endif
#endif

namespace {

constexpr int64_t kMegabyte = 1 << 20;

int64_t resident() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, inCore = 0;
    statm >> pages >> inCore;
    return static_cast<int64_t>(inCore) * sysconf(_SC_PAGESIZE);
}

void *touched(size_t bytes) {
    void *block = qv_malloc(bytes);
    if (block != nullptr) memset(block, 0x5a, bytes);
    return block;
}

}  // namespace

TEST(MallocPolicy, FreedPicturesAndTrimmedHeapLeaveTheProcess) {
#ifdef QV_TEST_OWN_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in its own quarantine";
#endif
    ASSERT_EQ(qv_malloc_set_picture_policy(), QV_OK);

    // As on request threads: each decodes pictures (a 2 MiB scratch block freed at once beside a 2 MiB
    // block that is kept) and ends; the kept blocks are freed later on another thread.
    constexpr size_t kBlock = 2 * kMegabyte;
    constexpr int kThreads = 16;
    constexpr int kPerThread = 2;
    std::vector<void *> kept(kThreads * kPerThread, nullptr);
    const int64_t before = resident();
    for (int round = 0; round < 2; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&kept, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    void *scratch = touched(kBlock);
                    kept[t * kPerThread + i] = touched(kBlock);
                    qv_free(scratch);
                }
            });
        for (std::thread &thread : threads) thread.join();
        for (void *block : kept) ASSERT_NE(block, nullptr);
        const int64_t loaded = resident() - before;
        const int64_t keptBytes = static_cast<int64_t>(kBlock) * kThreads * kPerThread;
        EXPECT_GE(loaded, keptBytes * 9 / 10) << "round " << round;
        EXPECT_LT(loaded, keptBytes + 8 * kMegabyte) << "round " << round << ": the scratch blocks stayed";
        for (void *&block : kept) {
            qv_free(block);
            block = nullptr;
        }
        EXPECT_LT(resident() - before, 16 * kMegabyte) << "round " << round << ": freed pictures stayed";
    }

    // Small blocks live in an arena; those freed below a block still in use stay until the trim.
    std::vector<void *> small;
    void *last = nullptr;
    std::thread filler([&small, &last] {
        for (int i = 0; i < 800; ++i) small.push_back(touched(64 * 1024));
        last = touched(1024);
    });
    filler.join();
    for (void *block : small) qv_free(block);
    const int64_t left = resident() - before;
    qv_malloc_trim();
    const int64_t trimmed = resident() - before;
    qv_free(last);
    EXPECT_LT(trimmed, left - 32 * kMegabyte) << "the trim gave back " << (left - trimmed) / kMegabyte << " MiB";
}
