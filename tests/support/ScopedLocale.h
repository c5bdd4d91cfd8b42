#pragma once
// Runs a test under a process locale with a decimal comma (as Qt sets one), and back.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

class ScopedLocale {
public:
    explicit ScopedLocale(const char *name) {
        const char *previous = std::setlocale(LC_ALL, nullptr);
        saved_ = previous != nullptr ? previous : "C";
        ok_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

// Switches to the locale for the rest of the test, or skips the test saying which locale is missing
// (scripts/test.sh generates fr_FR.UTF-8 and de_DE.UTF-8).
#define QV_IN_LOCALE_OR_SKIP(name)                                                                      \
    ScopedLocale qvScopedLocale(name);                                                                  \
    if (!qvScopedLocale.ok())                                                                           \
    GTEST_SKIP() << "locale " << (name) << " is not installed: this test proves nothing without it "    \
                 << "(generate it with: localedef -i " << std::string(name).substr(0, 5) << " -f UTF-8 " \
                 << (name) << ")"
