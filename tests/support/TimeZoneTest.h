#pragma once
// Runs a test under a zone of the test process (TZ), restored afterwards; the modules themselves
// never change TZ.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <string>

class TimeZoneTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *old = getenv("TZ");
        hadTz_ = old != nullptr;
        if (hadTz_) oldTz_ = old;
    }
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // False (and TZ left alone) when the zone database lacks the zone.
    bool use(const char *zone) {
        struct stat st;
        if (stat((std::string("/usr/share/zoneinfo/") + zone).c_str(), &st) != 0) return false;
        setenv("TZ", zone, 1);
        tzset();
        return true;
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};
