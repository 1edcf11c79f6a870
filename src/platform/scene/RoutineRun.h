#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>

namespace engine {

class Component;
class RoutineScheduler;

// One started routine as the frame loop sees it: the chain of nested routines it runs, the wait
// its innermost routine stopped at and where to resume. Owned by the RoutineScheduler; the
// awaitables register their waits here. Main thread only.
class RoutineRun {
public:
    enum class WaitKind { None, NextFrame, EndOfFrame, GameTime, RealTime, Condition };

    RoutineRun(RoutineScheduler& scheduler, uint64_t id, Component* owner, std::coroutine_handle<> top);
    RoutineRun(const RoutineRun&) = delete;
    RoutineRun& operator=(const RoutineRun&) = delete;
    ~RoutineRun();

    void WaitNextFrame(std::coroutine_handle<> resumePoint);
    void WaitEndOfFrame(std::coroutine_handle<> resumePoint);
    void WaitGameTime(double seconds, std::coroutine_handle<> resumePoint);
    void WaitRealTime(double seconds, std::coroutine_handle<> resumePoint);
    void WaitCondition(std::function<bool()> condition, std::coroutine_handle<> resumePoint);

    // An error raised while the frame loop tested this run's wait; the awaitable rethrows it in
    // the waiting routine.
    void RethrowWaitError();

    // Called by the outermost routine when it ends, with its uncaught error if any.
    void OnTopFinished(std::exception_ptr error);

    uint64_t Id() const { return m_id; }
    Component* Owner() const { return m_owner; }
    bool IsFinished() const { return m_finished; }

private:
    friend class RoutineScheduler;

    void Register(WaitKind kind, std::coroutine_handle<> resumePoint);
    bool IsDue(bool endOfFrame);
    bool IsOwnerBeingDestroyed() const;
    void Resume();
    void DestroyFrames();

    RoutineScheduler& m_scheduler;
    uint64_t m_id;
    Component* m_owner;
    std::coroutine_handle<> m_top;
    std::coroutine_handle<> m_resumePoint;
    WaitKind m_kind = WaitKind::None;
    int64_t m_registeredFrame = 0;
    double m_until = 0.0;
    std::function<bool()> m_condition;
    std::exception_ptr m_waitError;
    bool m_executing = false;
    bool m_stopRequested = false;
    bool m_finished = false;
};

}  // namespace engine
