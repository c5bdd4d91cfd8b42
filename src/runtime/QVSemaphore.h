#pragma once
// Named counting semaphores, entered in a process-wide list.

#include "runtime/QVMutex.h"
#include "runtime/QVstring.h"

struct QV_PlatformSemaphore;

// A value record inside its holder, set up by qv_semaphore_init.
struct QV_CAPABILITY("semaphore") _QV_Semaphore {
    QV_PlatformSemaphore *platform;  // null once finished
    QV_String name;
    _QV_Semaphore *next;
    _QV_Semaphore *previous;
};
typedef _QV_Semaphore QV_Semaphore;

#define QV_SEMAPHORE_MAX_COUNT 65536

QV_Status qv_semaphore_init(_QV_Semaphore *semaphore, int initialCount, const char *name);
QV_Status qv_semaphore_init_gen(const char *name, _QV_Semaphore *semaphore);
QV_Status qv_semaphore_wait(_QV_Semaphore *semaphore);
// A negative time waits without limit; 9 when the time ran out.
QV_Status qv_semaphore_wait_timeout(_QV_Semaphore *semaphore, int milliseconds);
// A post beyond QV_SEMAPHORE_MAX_COUNT is dropped.
void qv_semaphore_post(_QV_Semaphore *semaphore);
void qv_semaphore_finish(_QV_Semaphore *semaphore);
void qv_semaphore_log_all(void);
