#include "platform/scene/RoutineRun.h"

#include "platform/core/Log.h"
#include "platform/scene/Component.h"
#include "platform/scene/RoutineScheduler.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace engine {

RoutineRun::RoutineRun(RoutineScheduler& scheduler, uint64_t id, Component* owner, std::coroutine_handle<> top)
    : m_scheduler(scheduler), m_id(id), m_owner(owner), m_top(top), m_resumePoint(top) {}

RoutineRun::~RoutineRun() { DestroyFrames(); }

void RoutineRun::Register(WaitKind kind, std::coroutine_handle<> resumePoint) {
    m_kind = kind;
    m_resumePoint = resumePoint;
    m_registeredFrame = m_scheduler.GetTime().frameCount();
}

void RoutineRun::WaitNextFrame(std::coroutine_handle<> resumePoint) { Register(WaitKind::NextFrame, resumePoint); }

void RoutineRun::WaitEndOfFrame(std::coroutine_handle<> resumePoint) {
    Register(WaitKind::EndOfFrame, resumePoint);
}

void RoutineRun::WaitGameTime(double seconds, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::GameTime, resumePoint);
    m_until = m_scheduler.GetTime().time() + seconds;
}

void RoutineRun::WaitRealTime(double seconds, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::RealTime, resumePoint);
    m_until = m_scheduler.GetTime().realtimeSinceStartup() + seconds;
}

void RoutineRun::WaitCondition(std::function<bool()> condition, std::coroutine_handle<> resumePoint) {
    Register(WaitKind::Condition, resumePoint);
    m_condition = std::move(condition);
}

void RoutineRun::RethrowWaitError() {
    if (m_waitError) {
        std::rethrow_exception(std::exchange(m_waitError, nullptr));
    }
}

void RoutineRun::OnTopFinished(std::exception_ptr error) {
    m_finished = true;
    if (error) {
        Log::Exception(error);
    }
}

bool RoutineRun::IsDue(bool endOfFrame) {
    if (m_finished || m_stopRequested || m_executing || IsOwnerBeingDestroyed()) {
        return false;
    }
    const Time& time = m_scheduler.GetTime();
    if (endOfFrame) {
        return m_kind == WaitKind::EndOfFrame;
    }
    if (m_kind == WaitKind::EndOfFrame || time.frameCount() <= m_registeredFrame) {
        return false;
    }
    switch (m_kind) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::EndOfFrame:
            return false;
        case WaitKind::GameTime:
            return time.time() >= m_until;
        case WaitKind::RealTime:
            return time.realtimeSinceStartup() >= m_until;
        case WaitKind::Condition:
            try {
                return m_condition();
            } catch (...) {
                m_waitError = std::current_exception();
                return true;
            }
    }
    return false;
}

bool RoutineRun::IsOwnerBeingDestroyed() const {
    return m_owner != nullptr && (m_owner->IsDestroyRequested() || m_owner->GetSceneObject().IsDestroyRequested());
}

void RoutineRun::Resume() {
    m_kind = WaitKind::None;
    m_condition = nullptr;
    m_executing = true;
    m_resumePoint.resume();
    m_executing = false;
}

void RoutineRun::DestroyFrames() {
    if (m_top) {
        // Destroying the outermost frame destroys the routines it awaits with it.
        std::exchange(m_top, {}).destroy();
    }
}

}  // namespace engine
