// The workers that free released pictures.
#include "scene/PictureRelease.h"

#include <new>
#include <utility>

#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "scene/SceneInternal.h"

namespace {

// Atomic because workers read it in observe while another thread may be setting it.
std::atomic<void (*)(int)> s_observer{nullptr};

void observe(int count) {
    // Loaded once, so the pointer tested is the pointer called even if the observer is replaced in
    // between.
    void (*observer)(int) = s_observer.load();
    if (observer != nullptr) observer(count);
}

}  // namespace

void qv_scene_set_picture_release_observer(void (*observer)(int count)) { s_observer = observer; }

CPictureRelease::~CPictureRelease() { Wait(); }

void CPictureRelease::Free(QV_Image *picture) {
    if (picture == nullptr) return;
    qv_image_finish(picture);
    delete picture;
}

void CPictureRelease::FreeNow(std::vector<QV_Image *> &pictures) {
    for (QV_Image *picture : pictures) Free(picture);
    pictures.clear();
}

// Worker body. The count is taken first because FreeNow empties the list; the heap is trimmed once
// the whole batch is gone, and the observer hears of it last.
unsigned CPictureRelease::RunJob(void *argument) {
    Job *job = static_cast<Job *>(argument);
    const int count = static_cast<int>(job->pictures.size());
    FreeNow(job->pictures);
    qv_malloc_trim();
    observe(count);
    return 0;
}

void CPictureRelease::Release(std::vector<QV_Image *> pictures) {
    // Drops the records of workers that have already ended, without waiting, so m_jobs does not
    // grow with each reload.
    Reap(false);
    if (pictures.empty()) return;
    const int count = static_cast<int>(pictures.size());
    std::unique_ptr<Job> job;
    try {
        m_jobs.reserve(m_jobs.size() + 1);  // the push below cannot fail once the worker runs
        job = std::make_unique<Job>();
    } catch (const std::bad_alloc &) {
        FreeNow(pictures);
        observe(count);
        return;
    }
    // Moved before the thread starts, since the worker reads only the job; the failure paths below
    // therefore free job->pictures.
    job->pictures = std::move(pictures);
    if (qv_thread_init(&job->thread, "pictureRelease") != QV_OK) {
        FreeNow(job->pictures);
        observe(count);
        return;
    }
    if (qv_thread_create(&job->thread, job.get(), RunJob) != QV_OK) {
        qv_log(QV_LOG_WARNING, "Pictures freed on the calling thread: no worker could start");
        FreeNow(job->pictures);
        // The thread record was initialised, so it is finished here too, unlike after a failed
        // init.
        qv_thread_finish(&job->thread);
        observe(count);
        return;
    }
    m_jobs.push_back(std::move(job));
}

void CPictureRelease::Wait() { Reap(true); }

void CPictureRelease::Reap(bool wait) {
    for (auto it = m_jobs.begin(); it != m_jobs.end();) {
        Job *job = it->get();
        // A worker's last act clears its platform thread: then finishing its record does not wait.
        if (!wait && job->thread.platform.load(std::memory_order_acquire) != nullptr) {
            ++it;
            continue;
        }
        // Finished before the erase: the worker uses the job until it ends, and the erase deletes
        // it.
        qv_thread_finish(&job->thread);
        it = m_jobs.erase(it);
    }
}
