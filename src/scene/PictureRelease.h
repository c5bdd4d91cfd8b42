#pragma once
// Frees the pictures a cache lets go of on a worker thread of its own, so that a reload does not spend
// the GUI thread on hundreds of megabytes; the heap's free pages go back to the system afterwards.

#include <memory>
#include <vector>

#include "domain/Image.h"
#include "runtime/QVThread.h"

class CPictureRelease {
public:
    CPictureRelease() = default;
    // Waits for the workers still freeing.
    ~CPictureRelease();
    CPictureRelease(const CPictureRelease &) = delete;
    CPictureRelease &operator=(const CPictureRelease &) = delete;

    // Takes the pictures (heap records) and frees them on a worker; here when no worker starts. The
    // thread that owns the cache calls it.
    void Release(std::vector<QV_Image *> pictures);
    // Until every worker has ended.
    void Wait();
    // Finishes and deletes one picture record here, at once (null does nothing).
    static void Free(QV_Image *picture);

private:
    struct Job {
        QV_Thread thread;
        std::vector<QV_Image *> pictures;
    };
    static void FreeNow(std::vector<QV_Image *> &pictures);
    static unsigned RunJob(void *argument);
    // Finishes the records of the workers that ended (all of them, waiting, when wait is set).
    void Reap(bool wait);

    std::vector<std::unique_ptr<Job>> m_jobs;
};
