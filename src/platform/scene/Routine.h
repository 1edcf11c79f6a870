#pragma once

#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/scene/RoutineRun.h"

namespace engine {

// Something the frame loop can poll for completion: a background task, a web request.
template <class T>
concept Pollable = requires(const T& t) {
    { t.IsDone() } -> std::convertible_to<bool>;
};

// A step routine: a C++20 coroutine that the frame loop advances. Start it with
// Component::StartRoutine, which runs it at once up to its first wait. Inside, `co_await`:
//   NextFrame(), EndOfFrame(), Seconds(s), RealSeconds(s), Until(pred)   (Awaitables.h)
//   a Task<T> or a WebRequest (or a shared_ptr to one): resumes once it is done; a task
//     yields its value or rethrows its error
//   another Routine: runs it to its end first; its uncaught error is rethrown in the awaiter.
// Waits always end at a frame boundary: a wait registered in frame N ends in frame N + 1 at the
// earliest, except EndOfFrame, which ends at the end of frame N.
//
// Move-only. Destroying a Routine that has not finished destroys its coroutine frame, and with it
// every routine it is waiting on; nothing of it runs any more.
class [[nodiscard]] Routine {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept;
        void await_resume() const noexcept {}
    };

    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept;
        void await_resume() const;
    };

    // Owns the awaited routine for as long as the awaiter lives in the waiting coroutine's frame.
    struct OwningChildAwaiter {
        std::unique_ptr<Routine> owned;
        ChildAwaiter inner;
        bool await_ready() const noexcept { return inner.await_ready(); }
        std::coroutine_handle<> await_suspend(Handle parent) noexcept { return inner.await_suspend(parent); }
        void await_resume() const { inner.await_resume(); }
    };

    template <class P>
    struct PollAwaiter {
        P polled;
        RoutineRun* run = nullptr;
        bool await_ready() const noexcept { return false; }
        void await_suspend(Handle waiting);
        decltype(auto) await_resume();
    };

    struct promise_type {
        Routine get_return_object() noexcept { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { exception = std::current_exception(); }

        template <class A>
        decltype(auto) await_transform(A&& awaited);

        std::coroutine_handle<> continuation;
        std::exception_ptr exception;
        RoutineRun* run = nullptr;
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // False for a default-constructed or moved-from routine.
    explicit operator bool() const { return static_cast<bool>(m_handle); }
    bool IsDone() const { return !m_handle || m_handle.done(); }

    // Gives up ownership of the coroutine frame (the scheduler takes it over).
    Handle Release() { return std::exchange(m_handle, {}); }

private:
    explicit Routine(Handle handle) : m_handle(handle) {}
    Handle m_handle;
};

namespace detail {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class P>
auto& Polled(P& polled) {
    if constexpr (IsSharedPtr<std::remove_cvref_t<P>>::value) {
        return *polled;
    } else {
        return polled;
    }
}

template <class T>
concept HasResult = requires(T& t) { t.Get(); };

}  // namespace detail

template <class A>
decltype(auto) Routine::promise_type::await_transform(A&& awaited) {
    using Plain = std::remove_cvref_t<A>;
    if constexpr (std::is_same_v<Plain, Routine>) {
        if constexpr (std::is_rvalue_reference_v<A&&>) {
            auto owned = std::make_unique<Routine>(std::move(awaited));
            Handle child = owned->m_handle;
            return OwningChildAwaiter{std::move(owned), ChildAwaiter{child}};
        } else {
            return ChildAwaiter{awaited.m_handle};
        }
    } else if constexpr (Pollable<Plain>) {
        return PollAwaiter<A&>{awaited};
    } else if constexpr (detail::IsSharedPtr<Plain>::value) {
        static_assert(Pollable<typename Plain::element_type>, "only tasks and web requests can be awaited");
        return PollAwaiter<Plain>{awaited};
    } else {
        return std::forward<A>(awaited);
    }
}

template <class P>
void Routine::PollAwaiter<P>::await_suspend(Handle waiting) {
    run = waiting.promise().run;
    const auto* target = &detail::Polled(polled);
    run->WaitCondition([target] { return target->IsDone(); }, waiting);
}

template <class P>
decltype(auto) Routine::PollAwaiter<P>::await_resume() {
    run->RethrowWaitError();
    auto& target = detail::Polled(polled);
    if constexpr (detail::HasResult<std::remove_cvref_t<decltype(target)>>) {
        return target.Get();
    }
}

}  // namespace engine
