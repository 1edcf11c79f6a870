#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/core/Exception.h"
#include "platform/core/TaskPool.h"

namespace engine {

// The error a task completes with when it was cancelled before it started.
class TaskCancelled : public Exception {
public:
    TaskCancelled() : Exception("task cancelled before it started") {}
};

namespace detail {

template <class T>
struct TaskResult {
    using Storage = std::optional<T>;
    using Reference = T&;
    using ConstReference = const T&;
};

template <>
struct TaskResult<void> {
    using Storage = bool;
    using Reference = void;
    using ConstReference = void;
};

// What every copy of one Task handle shares. The work runs at most once, on a pool worker; whoever
// claims the pending state first (the worker or Cancel) completes it, exactly once.
template <class T>
class TaskState {
public:
    explicit TaskState(std::function<T()> work) : m_Work(std::move(work)) {}

    void Execute() {
        if (!Claim()) {
            return;
        }
        try {
            if constexpr (std::is_void_v<T>) {
                m_Work();
                m_Value = true;
            } else {
                m_Value.emplace(m_Work());
            }
        } catch (...) {
            m_Exception = std::current_exception();
        }
        Complete();
    }

    void Cancel() {
        if (Claim()) {
            m_Exception = std::make_exception_ptr(TaskCancelled());
            Complete();
        }
    }

    bool IsDone() const { return m_Phase.load(std::memory_order_acquire) == Phase::Done; }

    void Wait() const {
        if (IsDone()) {
            return;
        }
        std::unique_lock lock(m_Mutex);
        m_Completed.wait(lock, [this] { return IsDone(); });
    }

    // Valid once done; nothing writes these after completion.
    typename TaskResult<T>::Storage& Value() { return m_Value; }
    std::exception_ptr Exception() const { return IsDone() ? m_Exception : nullptr; }

private:
    enum class Phase { Pending, Claimed, Done };

    bool Claim() {
        Phase expected = Phase::Pending;
        return m_Phase.compare_exchange_strong(expected, Phase::Claimed, std::memory_order_acq_rel);
    }

    void Complete() {
        // Releases the work's captures now rather than with the last handle.
        m_Work = nullptr;
        std::lock_guard lock(m_Mutex);
        m_Phase.store(Phase::Done, std::memory_order_release);
        m_Completed.notify_all();
    }

    std::function<T()> m_Work;
    typename TaskResult<T>::Storage m_Value{};
    std::exception_ptr m_Exception;
    std::atomic<Phase> m_Phase{Phase::Pending};
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Completed;
};

}  // namespace detail

// A handle to background work on the TaskPool; copies share one result. T may be void. IsDone,
// Wait, Get and Exception are safe from any thread. The work runs on a worker thread and must not
// touch scene objects; its captures are released on the thread that completes the task. Work that
// waits for another task holds a worker meanwhile: enough of it stalls the pool, so work should
// start tasks but leave waiting to the main thread.
template <class T>
class Task {
public:
    // Tests pass a pool of their own to control how many workers there are.
    static Task Run(std::function<T()> work, TaskPool& pool = TaskPool::Instance()) {
        Task task(std::make_shared<detail::TaskState<T>>(std::move(work)));
        pool.Enqueue([state = task.m_State] { state->Execute(); });
        return task;
    }

    bool IsDone() const { return m_State->IsDone(); }
    void Wait() const { m_State->Wait(); }

    // Waits, then returns the work's result or rethrows its exception (TaskCancelled when it was
    // cancelled before it started).
    typename detail::TaskResult<T>::Reference Get() { return Result(*m_State); }
    typename detail::TaskResult<T>::ConstReference Get() const { return Result(*m_State); }

    // The work's exception once the task is done; null while it runs and after success.
    std::exception_ptr Exception() const { return m_State->Exception(); }

    // A task that has not started never runs and completes at once with TaskCancelled. A running
    // or finished task is not affected, so a second Cancel does nothing.
    void Cancel() { m_State->Cancel(); }

private:
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : m_State(std::move(state)) {}

    static typename detail::TaskResult<T>::Reference Result(detail::TaskState<T>& state) {
        state.Wait();
        if (std::exception_ptr exception = state.Exception()) {
            std::rethrow_exception(exception);
        }
        if constexpr (!std::is_void_v<T>) {
            return *state.Value();
        }
    }

    std::shared_ptr<detail::TaskState<T>> m_State;
};

}  // namespace engine
