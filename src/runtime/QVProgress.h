#pragma once
// A count that one thread raises (bytes produced, items done) and others wait on; a waiter wakes
// as soon as the count moves or the producer closes it, without polling.

#include <cstdint>

#include "runtime/QVTypes.h"

struct QV_PlatformProgress;

// A value record inside its holder, set up by qv_progress_init.
struct QV_Progress {
    QV_PlatformProgress *platform;  // null before init and once finished
};

// Count 0, open. 2 without memory.
QV_Status qv_progress_init(QV_Progress *progress);
// Raises the count to value (a lower value leaves it as it is) and wakes the waiters.
void qv_progress_advance(QV_Progress *progress, int64_t value);
// The producer's last word: the count becomes value (when higher) and the waiters return for good.
void qv_progress_close(QV_Progress *progress, int64_t value);
// Waits until the count passes seen or the progress is closed; returns the count, and in *closed
// (may be null) whether it was closed. A progress that is not set up returns seen, closed.
int64_t qv_progress_wait(QV_Progress *progress, int64_t seen, QV_Bool *closed);
// No thread may wait on it any more.
void qv_progress_finish(QV_Progress *progress);
