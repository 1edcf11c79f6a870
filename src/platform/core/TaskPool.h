#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

#include <oneapi/tbb/task_arena.h>

namespace engine {

// The process-wide pool of worker threads behind engine::Task. Jobs run only on its workers, never
// on the thread that enqueues or waits, and they must not touch scene objects: those belong to the
// main thread. Enqueue is safe from any thread, including from inside a job; WaitAll from any thread
// but the pool's own workers, where it would wait for itself.
class TaskPool {
public:
    // Zero workers means one per hardware thread but one, which is left to the main thread.
    explicit TaskPool(int workers = 0);
    // Waits for every job, since a running job may still reach this pool.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    static TaskPool& Instance();

    // The job must not throw; engine::Task wraps its work so that it never does.
    void Enqueue(std::function<void()> job);
    // Returns once every job enqueued so far, and every job those enqueued, has finished. For
    // shutdown, and for tests.
    void WaitAll();

private:
    void Finished();

    tbb::task_arena m_Arena;
    std::mutex m_Mutex;
    std::condition_variable m_Idle;
    std::size_t m_InFlight = 0;
};

}  // namespace engine
