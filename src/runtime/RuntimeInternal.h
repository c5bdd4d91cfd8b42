#pragma once
// The project's own helpers of the runtime, shared by the layers above it.
// Locale-free: they never follow LC_CTYPE (Qt sets the process locale).

#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/QVNumberText.h"
#include "runtime/QVTypes.h"

// ASCII letter case, whatever the locale.
constexpr int qv_ascii_tolower(int c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
constexpr int qv_ascii_toupper(int c) {
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// strcasecmp/strncasecmp over ASCII letters only; null sorts before any text.
int qv_ascii_casecmp(const char *a, const char *b);
int qv_ascii_ncasecmp(const char *a, const char *b, size_t count);

// Value 0..15 of a hexadecimal digit (either case), or -1.
constexpr int qv_hex_digit_value(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// Digit of a value 0..15.
constexpr char qv_hex_digit(unsigned value, bool upper) {
    return (upper ? "0123456789ABCDEF" : "0123456789abcdef")[value & 15u];
}

// White space as the "C" locale's isspace: blank, tab, line feed, vertical tab, form feed, CR.
constexpr bool qv_ascii_isspace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// ---- time limits ----

// Waits of the runtime that give up after a while; each has its default and can be shortened
// (tests do). A value below 0 restores the default.
enum QV_RuntimeTimeLimit : int {
    QV_TIME_LIMIT_THREAD_STOP = 0,  // qv_thread_kill waits for the thread (5000 ms)
    QV_TIME_LIMIT_KILL_EXIT = 1,    // pause before the exit after a failed kill (1000 ms)
    QV_TIME_LIMIT_LOGGER_DRAIN = 2, // a registration waits for lines still in the old logger (5000 ms)
    QV_TIME_LIMIT_COUNT = 3
};
int qv_runtime_time_limit_ms(QV_RuntimeTimeLimit limit);
void qv_runtime_set_time_limit_ms(QV_RuntimeTimeLimit limit, int milliseconds);

// ---- C++ inside, C outside ----

// Runs the body of an API function that uses std containers: std::bad_alloc becomes
// onFailure, after an ERROR line "<function>: out of memory".
void qv_log_out_of_memory(const char *function);
template <typename Failure, typename Body>
auto qv_catch_bad_alloc(const char *function, Failure onFailure, Body &&body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        qv_log_out_of_memory(function);
        return static_cast<decltype(body())>(onFailure);
    }
}

// ---- intrusive list ----

// Doubly linked list through the records' own next and previous members; the caller locks it.
template <typename T>
struct QvIntrusiveList {
    T *head = nullptr;
    T *tail = nullptr;

    bool contains(const T *item) const {
        for (const T *entry = head; entry != nullptr; entry = entry->next)
            if (entry == item) return true;
        return false;
    }
    void push_back(T *item) {
        item->next = nullptr;
        item->previous = tail;
        if (tail != nullptr)
            tail->next = item;
        else
            head = item;
        tail = item;
    }
    void remove(T *item) {
        if (item->previous != nullptr)
            item->previous->next = item->next;
        else
            head = item->next;
        if (item->next != nullptr)
            item->next->previous = item->previous;
        else
            tail = item->previous;
        item->next = nullptr;
        item->previous = nullptr;
    }
};
