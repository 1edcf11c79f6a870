/*
 * Passes control between nested routines. Awaiting a child records the parent as its continuation
 * and switches into the child; finishing switches back, and the parent rethrows the child's error.
 * A routine without a continuation reports its end to the run instead.
 */
#include "platform/scene/Routine.h"

namespace engine {

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
    promise_type& promise = finished.promise();
    if (promise.continuation) {
        return promise.continuation;
    }
    if (promise.run != nullptr) {
        promise.run->OnTopFinished(promise.exception);
    }
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::ChildAwaiter::await_suspend(Handle parent) noexcept {
    child.promise().continuation = parent;
    // Handed down at each level, so a wait at any depth registers with the same run.
    child.promise().run = parent.promise().run;
    return child;
}

void Routine::ChildAwaiter::await_resume() const {
    if (child && child.promise().exception) {
        std::rethrow_exception(child.promise().exception);
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (m_handle) {
            m_handle.destroy();
        }
        m_handle = std::exchange(other.m_handle, {});
    }
    return *this;
}

Routine::~Routine() {
    if (m_handle) {
        m_handle.destroy();
    }
}

}  // namespace engine
