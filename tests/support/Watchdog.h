#pragma once
// Ends the test program with a message when a test outlives its time limit, so that a hang fails loudly and
// at once instead of stalling the suite. Disarmed when it goes out of scope.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class Watchdog {
public:
    explicit Watchdog(int limitMs, std::string what = "test") : what_(std::move(what)) {
        thread_ = std::thread([this, limitMs] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return disarmed_; })) {
                fprintf(stderr, "WATCHDOG: %s still running after %d ms; giving up\n", what_.c_str(), limitMs);
                fflush(stderr);
                std::abort();
            }
        });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            disarmed_ = true;
        }
        done_.notify_all();
        thread_.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool disarmed_ = false;
    std::thread thread_;
};
