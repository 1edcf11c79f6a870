/*
 * Holds the current wait of one started routine and tells the scheduler when it is over. Each
 * registration replaces the previous kind, resume point and frame, so a run has one wait at a
 * time.
 */
#include "platform/scene/RoutineRun.h"

#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/RoutineScheduler.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace engine {

RoutineRun::RoutineRun(RoutineScheduler& scheduler, uint64_t id, Component* owner, std::coroutine_handle<> top)
    : m_time(scheduler.GetTime()),
      m_resumePoint(top),
      m_owner(owner),
      m_scheduler(scheduler),
      m_id(id),
      m_top(top) {}

RoutineRun::~RoutineRun() { DestroyFrames(); }

void RoutineRun::WaitEndOfFrame(std::coroutine_handle<> resumePoint) {
    Register(WaitKind::EndOfFrame, resumePoint);
    m_scheduler.NoteEndOfFrameWait();
}

void RoutineRun::WaitGameTime(double seconds, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::GameTime, resumePoint);
    // Kept as an absolute deadline: 2.5 seconds asked for at time 10 ends at the first test where
    // the time is at least 12.5.
    m_until = m_time.time() + seconds;
}

void RoutineRun::WaitRealTime(double seconds, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::RealTime, resumePoint);
    m_until = m_time.realtimeSinceStartup() + seconds;
}

void RoutineRun::WaitCondition(std::function<bool()> condition, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::Condition, resumePoint);
    m_condition = std::move(condition);
}

void RoutineRun::OnTopFinished(std::exception_ptr error) {
    // Only marks the run; the scheduler destroys the frames after Resume has returned to it.
    m_finished = true;
    if (error) {
        Log::Exception(error);
    }
}

bool RoutineRun::IsTimeOrConditionOver() {
    switch (m_kind) {
        case WaitKind::GameTime:
            return m_time.time() >= m_until;
        case WaitKind::RealTime:
            return m_time.realtimeSinceStartup() >= m_until;
        case WaitKind::Condition:
            try {
                return m_condition();
            } catch (...) {
                // A throwing condition counts as over, so the routine resumes and RethrowWaitError
                // raises the error inside it, not in the frame loop.
                m_waitError = std::current_exception();
                return true;
            }
        case WaitKind::None:
        case WaitKind::NextFrame:
        case WaitKind::EndOfFrame:
            return true;
    }
    return true;
}

bool RoutineRun::IsOwnerBeingDestroyed() const {
    // A run without an owner is never held back here.
    return m_owner != nullptr && (m_owner->IsDestroyRequested() || m_owner->GetSceneObject().IsDestroyRequested());
}

void RoutineRun::DestroyFrames() {
    if (m_top) {
        // Destroying the outermost frame destroys the routines it awaits with it.
        std::exchange(m_top, {}).destroy();
    }
}

}  // namespace engine
