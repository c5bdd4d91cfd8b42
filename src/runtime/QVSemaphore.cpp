// Named semaphores and the process-wide semaphore list.
#include "runtime/QVSemaphore.h"

#include <atomic>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMutex.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatformSync.h"

namespace {

// Semaphores are linked into one process-wide list, under its own lock, so that the named ones can
// be logged. Setting one up first enters the record with its name and then creates the platform
// object; finishing goes the other way, leaving the list before the name and platform object are
// released. The links lie inside the records, so a record must not move or go away while listed.
// Waits and posts use the platform object alone and take no list lock.
struct SemaphoreList {
    QV_Mutex lock;
    QvIntrusiveList<_QV_Semaphore> semaphores;
};

// Lets finishing and logging find out whether there is a list without building one.
std::atomic<bool> g_listCreated{false};

// Built on first use and never destroyed: threads may still use it while the process exits.
SemaphoreList *semaphore_list() {
    // The language runs this initialiser in one thread while others wait for it.
    static SemaphoreList *list = [] {
        SemaphoreList *created = new SemaphoreList;
        qv_mutex_create(&created->lock);
        // Set only after the lock exists; the release order lets a thread that reads true with
        // acquire use the lock at once.
        g_listCreated.store(true, std::memory_order_release);
        return created;
    }();
    return list;
}

}  // namespace

QV_Status qv_semaphore_init(_QV_Semaphore *semaphore, int initialCount, const char *name) {
    QV_Status status = qv_semaphore_init_gen(name, semaphore);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // Between registration and this line the record is listed with a null platform, and a wait on
    // it fails instead of blocking.
    semaphore->platform = qv_semaphore_platform_create(initialCount, QV_SEMAPHORE_MAX_COUNT);
    if (semaphore->platform == nullptr) {
        QV_ERROR_AT("qv_semaphore_create: out of memory");
        // Not left on the list half-built.
        qv_semaphore_finish(semaphore);
        return QV_OUT_OF_MEMORY;
    }
    return QV_OK;
}

// Registers the record and its name but creates no platform object; qv_semaphore_init does that
// next. An empty name is refused.
QV_Status qv_semaphore_init_gen(const char *name, _QV_Semaphore *semaphore) {
    if (semaphore == nullptr || name == nullptr || name[0] == '\0') {
        qv_log(QV_LOG_ERROR, "qv_semaphore_init_gen: bad parameter");
        return QV_BAD_PARAMETER;
    }
    SemaphoreList *list = semaphore_list();
    QV_Status status = qv_mutex_lock(&list->lock);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    // The name of a listed record is live and is replaced by copying; that of a new record is raw
    // memory and must be initialised.
    if (list->semaphores.contains(semaphore)) {
        // Already registered: keep its place in the list.
        status = qv_string_copy_char(&semaphore->name, name);
    } else {
        semaphore->platform = nullptr;
        status = qv_string_init_char(&semaphore->name, name);
        // Listed only once the name is valid, because the log reads names from the list.
        if (status == QV_OK) list->semaphores.push_back(semaphore);
    }
    qv_mutex_release(&list->lock);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_semaphore_wait(_QV_Semaphore *semaphore) {
    return qv_semaphore_wait_timeout(semaphore, -1);
}

QV_Status qv_semaphore_wait_timeout(_QV_Semaphore *semaphore, int milliseconds) {
    if (semaphore == nullptr) {
        QV_NULL_PARAMETER("qv_semaphore_wait_timeout");
        return QV_BAD_PARAMETER;
    }
    if (semaphore->platform == nullptr) return QV_SYSTEM_ERROR;
    // Folds all negative times into -1, the one value passed down for no limit.
    return qv_semaphore_platform_wait(semaphore->platform, milliseconds < 0 ? -1 : milliseconds);
}

void qv_semaphore_post(_QV_Semaphore *semaphore) {
    if (semaphore == nullptr) {
        QV_NULL_PARAMETER("qv_semaphore_post");
        return;
    }
    if (semaphore->platform != nullptr) qv_semaphore_platform_post(semaphore->platform);
}

// No thread may still wait on or post to the semaphore, since the platform object is destroyed
// without any check for users.
void qv_semaphore_finish(_QV_Semaphore *semaphore) {
    if (semaphore == nullptr) return;
    if (g_listCreated.load(std::memory_order_acquire)) {
        SemaphoreList *list = semaphore_list();
        // Without the lock the record cannot be unlinked, and releasing its name would leave the
        // list pointing at dead data.
        if (qv_mutex_lock(&list->lock) != QV_OK) {
            // Left listed and intact.
            QV_STACK_TRACE();
            return;
        }
        if (list->semaphores.contains(semaphore)) list->semaphores.remove(semaphore);
        qv_mutex_release(&list->lock);
    }
    // Done after unlinking, so qv_semaphore_log_all cannot read a name that is being released.
    qv_string_finish(&semaphore->name);
    qv_semaphore_platform_destroy(semaphore->platform);
    semaphore->platform = nullptr;
}

void qv_semaphore_log_all(void) {
    if (!g_listCreated.load(std::memory_order_acquire)) return;
    SemaphoreList *list = semaphore_list();
    // If the lock is not obtained the listing is given up, so the log does not depend on whoever
    // holds it.
    if (qv_mutex_lock_timeout(&list->lock) != QV_OK) {
        QV_STACK_TRACE();
        return;
    }
    qv_log(QV_LOG_INFO, "Semaphores:");
    for (const _QV_Semaphore *entry = list->semaphores.head; entry != nullptr; entry = entry->next) {
        if (qv_string_get_length(&entry->name) > 0) {
            qv_log(QV_LOG_INFO, "    %p-%s", static_cast<const void *>(entry), qv_string_get_charptr(&entry->name));
        }
    }
    qv_mutex_release(&list->lock);
}
