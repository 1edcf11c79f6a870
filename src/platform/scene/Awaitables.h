#pragma once

#include <functional>
#include <utility>

#include "platform/scene/Routine.h"

// The waits a routine can `co_await` besides tasks, web requests and other routines. Each is a
// tiny struct that registers itself with the routine's run; the frame loop resumes the routine.
namespace engine {

namespace detail {

// Shared shape of every instruction wait: suspend always, rethrow an error raised while the
// frame loop tested the wait.
struct InstructionWait {
    RoutineRun* run = nullptr;
    bool await_ready() const noexcept { return false; }
    void await_resume() const { run->RethrowWaitError(); }
};

}  // namespace detail

// Resumes in the routine phase of the next frame.
struct NextFrame : detail::InstructionWait {
    void await_suspend(Routine::Handle h) {
        run = h.promise().run;
        run->WaitNextFrame(h);
    }
};

// Resumes after rendering, at the end of the current frame.
struct EndOfFrame : detail::InstructionWait {
    void await_suspend(Routine::Handle h) {
        run = h.promise().run;
        run->WaitEndOfFrame(h);
    }
};

// Resumes once `seconds` of scaled game time have passed; stands still at time scale 0.
struct Seconds : detail::InstructionWait {
    explicit Seconds(double s) : seconds(s) {}
    double seconds;
    void await_suspend(Routine::Handle h) {
        run = h.promise().run;
        run->WaitGameTime(seconds, h);
    }
};

// Resumes once `seconds` of real time have passed, whatever the time scale.
struct RealSeconds : detail::InstructionWait {
    explicit RealSeconds(double s) : seconds(s) {}
    double seconds;
    void await_suspend(Routine::Handle h) {
        run = h.promise().run;
        run->WaitRealTime(seconds, h);
    }
};

// Resumes in the first frame after this one in which `condition` returns true. An error raised by
// the condition is rethrown in the waiting routine.
struct Until : detail::InstructionWait {
    explicit Until(std::function<bool()> c) : condition(std::move(c)) {}
    std::function<bool()> condition;
    void await_suspend(Routine::Handle h) {
        run = h.promise().run;
        run->WaitCondition(std::move(condition), h);
    }
};

}  // namespace engine
