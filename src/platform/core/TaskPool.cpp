#include "platform/core/TaskPool.h"

#include <algorithm>
#include <utility>

#include <oneapi/tbb/info.h>

namespace engine {

namespace {

// One worker per hardware thread but the main thread's, which TBB's own worker limit also keeps.
int WorkerCount(int workers) {
    return workers > 0 ? workers : std::max(1, tbb::info::default_concurrency() - 1);
}

}  // namespace

// No slot is reserved for the main thread: it only enqueues and waits, it never joins the arena.
TaskPool::TaskPool(int workers) : m_Arena(WorkerCount(workers), 0) {}

TaskPool::~TaskPool() {
    WaitAll();
}

TaskPool& TaskPool::Instance() {
    static TaskPool pool;
    return pool;
}

void TaskPool::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(m_Mutex);
        ++m_InFlight;
    }
    m_Arena.enqueue([this, job = std::move(job)] {
        job();
        Finished();
    });
}

void TaskPool::WaitAll() {
    std::unique_lock lock(m_Mutex);
    m_Idle.wait(lock, [this] { return m_InFlight == 0; });
}

void TaskPool::Finished() {
    std::lock_guard lock(m_Mutex);
    if (--m_InFlight == 0) {
        m_Idle.notify_all();
    }
}

}  // namespace engine
