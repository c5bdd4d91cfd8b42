// Progress counts over the platform's condition variable.
#include "runtime/QVProgress.h"

#include "runtime/ErrorHandler.h"
#include "runtime/posix/QVPlatformSync.h"

// Keeps a count that one side publishes and another waits on, by passing null-checked calls to a
// platform object. Init must come first, because the other calls test the pointer it stores.
QV_Status qv_progress_init(QV_Progress *progress) {
    if (progress == nullptr) {
        QV_NULL_PARAMETER("qv_progress_init");
        return QV_BAD_PARAMETER;
    }
    progress->platform = qv_progress_platform_create();
    // The handle's pointer stays null here, so later calls on it take their null branches.
    if (progress->platform == nullptr) {
        QV_ERROR_AT("qv_progress_init: out of memory");
        return QV_OUT_OF_MEMORY;
    }
    return QV_OK;
}

void qv_progress_advance(QV_Progress *progress, int64_t value) {
    if (progress == nullptr || progress->platform == nullptr) {
        QV_NULL_PARAMETER("qv_progress_advance");
        return;
    }
    qv_progress_platform_advance(progress->platform, value, false);
}

void qv_progress_close(QV_Progress *progress, int64_t value) {
    if (progress == nullptr || progress->platform == nullptr) {
        QV_NULL_PARAMETER("qv_progress_close");
        return;
    }
    // Differs from an advance only in the true flag, so the final value and the end mark go in one
    // call.
    qv_progress_platform_advance(progress->platform, value, true);
}

int64_t qv_progress_wait(QV_Progress *progress, int64_t seen, QV_Bool *closed) {
    if (progress == nullptr || progress->platform == nullptr) {
        QV_NULL_PARAMETER("qv_progress_wait");
        // This path returns at once, so a caller looping until closed would spin if it were not
        // told the end.
        if (closed != nullptr) *closed = QV_TRUE;
        return seen;
    }
    bool ended = false;
    const int64_t value = qv_progress_platform_wait(progress->platform, seen, &ended);
    if (closed != nullptr) *closed = ended ? QV_TRUE : QV_FALSE;
    return value;
}

// The pointer has no lock here, so other threads must be done with the handle first.
void qv_progress_finish(QV_Progress *progress) {
    if (progress == nullptr || progress->platform == nullptr) return;
    qv_progress_platform_destroy(progress->platform);
    // Makes a second finish do nothing.
    progress->platform = nullptr;
}
