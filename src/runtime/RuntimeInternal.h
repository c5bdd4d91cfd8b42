#pragma once
// Helpers of the runtime's own modules (and its tests): time limits of its waits and an
// intrusive list. What other layers use is in public headers: QVAscii.h, QVNumberText.h,
// QVOutOfMemory.h.

#include <cstddef>
#include <cstdint>

#include "runtime/QVAscii.h"
#include "runtime/QVNumberText.h"
#include "runtime/QVOutOfMemory.h"
#include "runtime/QVTypes.h"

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
