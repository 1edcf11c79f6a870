/*
 * Drives a component's lifecycle from flags that record which hooks have been called. SetEnabled
 * leads to RefreshActivity, which compares the wanted state with m_enableNotified and calls a hook
 * only on a change; RunStart completes the sequence later. Flags are updated before their hook
 * runs, because a hook may change the state and re-enter this code.
 */
#include "platform/scene/Component.h"

#include <exception>
#include <string>

#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

namespace engine {

Component::~Component() = default;

World& Component::GetWorld() const { return m_owner->GetWorld(); }

const std::string& Component::GetName() const { return m_owner->GetName(); }

const char* Component::TypeName() const {
    // typeid of the dereferenced object gives its dynamic type, so a derived component is found
    // under its own type.
    const ComponentRegistry::Type* type = ComponentRegistry::Instance().Find(typeid(*this));
    return type == nullptr ? "Component" : type->name.c_str();
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    RefreshActivity();
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && m_owner->ActiveInHierarchy() && !IsDestroyRequested() && !m_owner->IsDestroyRequested();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!m_owner->ActiveInHierarchy()) {
        Log::Error("Routine '" + std::string(TypeName()) + "' could not be started because the scene object '" +
                   m_owner->GetName() + "' is inactive");
        return {};
    }
    return GetWorld().Routines().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) { GetWorld().Routines().Stop(handle); }

void Component::StopAllRoutines() { GetWorld().Routines().StopAllOf(this); }

void Component::RefreshActivity() {
    if (!m_awoken && m_owner->ActiveInHierarchy() && !IsDestroyRequested() && !m_owner->IsDestroyRequested()) {
        // Set first so that a nested refresh cannot run Awake twice; an Awake that throws is not
        // retried either.
        m_awoken = true;
        RunHook<&Component::Awake>("Awake");
    }
    // Awake may have deactivated the object or disabled this component.
    const bool shouldBeEnabled = IsActiveAndEnabled();
    if (shouldBeEnabled && !m_enableNotified) {
        m_enableNotified = true;
        RefreshFrameCalls();
        // A component disabled before its Start is queued again on the next enable. One already
        // started gets its frame calls back at once through RefreshFrameCalls.
        if (!m_started) {
            GetWorld().QueueStart(*this);
        }
        RunHook<&Component::OnEnable>("OnEnable");
    } else if (!shouldBeEnabled && m_enableNotified) {
        m_enableNotified = false;
        RefreshFrameCalls();
        RunHook<&Component::OnDisable>("OnDisable");
    }
}

void Component::RunStart() {
    // The component may have been disabled since it was queued; Start then stays due. Once
    // m_started is set, further calls do nothing.
    if (!m_started && m_enableNotified) {
        m_started = true;
        RefreshFrameCalls();
        RunHook<&Component::Start>("Start");
    }
}

void Component::RunPauseHook(bool paused) {
    try {
        OnApplicationPause(paused);
    } catch (...) {
        LogHookError("OnApplicationPause");
    }
}

// Called inside a catch handler only.
void Component::LogHookError(const char* hookName) const {
    Log::Write(LogType::Exception, std::string(TypeName()) + "." + hookName + " of '" + m_owner->GetName() +
                                       "': " + DescribeException(std::current_exception()));
}

}  // namespace engine
