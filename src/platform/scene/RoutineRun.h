#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "platform/scene/Time.h"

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

    // The waits every frame of a routine registers are defined here, so that they inline into it.
    void WaitNextFrame(std::coroutine_handle<> resumePoint) { Register(WaitKind::NextFrame, resumePoint); }
    void WaitEndOfFrame(std::coroutine_handle<> resumePoint);
    void WaitGameTime(double seconds, std::coroutine_handle<> resumePoint);
    void WaitRealTime(double seconds, std::coroutine_handle<> resumePoint);
    void WaitCondition(std::function<bool()> condition, std::coroutine_handle<> resumePoint);

    // An error raised while the frame loop tested this run's wait; the awaitable rethrows it in
    // the waiting routine.
    void RethrowWaitError() {
        if (m_waitError) [[unlikely]] {
            std::rethrow_exception(std::exchange(m_waitError, nullptr));
        }
    }

    // Called by the outermost routine when it ends, with its uncaught error if any.
    void OnTopFinished(std::exception_ptr error);

    uint64_t Id() const { return m_id; }
    Component* Owner() const { return m_owner; }
    bool IsFinished() const { return m_finished; }

private:
    friend class RoutineScheduler;

    void Register(WaitKind kind, std::coroutine_handle<> resumePoint) {
        m_kind = kind;
        m_resumePoint = resumePoint;
        m_registeredFrame = m_time.frameCount();
    }
    // Whether the run is resumed in this phase now.
    bool IsDue(bool endOfFrame) {
        return WaitsInPhase(endOfFrame) && !IsOwnerBeingDestroyed() && IsWaitOver();
    }
    // From the run's own fields: live, suspended, and waiting for this phase. The end-of-frame wait
    // ends in the end-of-frame phase of its own frame; every other wait is looked at in the routine
    // phase of a later frame.
    bool WaitsInPhase(bool endOfFrame) const {
        if (m_finished || m_stopRequested || m_executing) {
            return false;
        }
        if (endOfFrame) {
            return m_kind == WaitKind::EndOfFrame;
        }
        return m_kind != WaitKind::EndOfFrame && m_time.frameCount() > m_registeredFrame;
    }
    // Whether what the run waits for has come, for a run waiting in this phase.
    bool IsWaitOver() {
        return m_kind == WaitKind::None || m_kind == WaitKind::NextFrame || m_kind == WaitKind::EndOfFrame ||
               IsTimeOrConditionOver();
    }
    bool IsTimeOrConditionOver();
    bool IsOwnerBeingDestroyed() const;
    void Resume() {
        if (m_kind == WaitKind::Condition) {
            m_condition = nullptr;
        }
        m_kind = WaitKind::None;
        m_executing = true;
        m_resumePoint.resume();
        m_executing = false;
    }
    void DestroyFrames();

    // What the frame loop reads and writes for every run each frame comes first, in one cache line.
    bool m_executing = false;
    bool m_stopRequested = false;
    bool m_finished = false;
    WaitKind m_kind = WaitKind::None;
    int64_t m_registeredFrame = 0;
    const Time& m_time;
    std::coroutine_handle<> m_resumePoint;
    Component* m_owner;
    std::exception_ptr m_waitError;
    RoutineScheduler& m_scheduler;
    uint64_t m_id;
    std::coroutine_handle<> m_top;
    double m_until = 0.0;
    std::function<bool()> m_condition;
};

}  // namespace engine
