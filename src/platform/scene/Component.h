#pragma once

#include <string>

#include "platform/scene/ComponentPhases.h"
#include "platform/scene/Object.h"
#include "platform/scene/Routine.h"
#include "platform/scene/RoutineScheduler.h"

namespace engine {

class SceneObject;
class World;

// A behaviour attached to a scene object. The world calls its hooks on the main thread:
//   Awake       once, when its object is first active in the hierarchy
//   OnEnable    each time it becomes active and enabled
//   Start       once, in the first frame phase after it became active and enabled
//   Update, LateUpdate, FixedUpdate   every frame / fixed step while active and enabled
//   OnDisable   when it stops being active and enabled (also before OnDestroy)
//   OnDestroy   when it is freed at the end of the frame, if Awake ran
//   OnApplicationPause(bool), OnApplicationQuit   application notices, while active and enabled
// An error a hook raises goes no further than the hook: it is written to the engine log with its
// stack trace, and the component keeps its place and receives its hooks as before.
// The world calls FixedUpdate, Update and LateUpdate only on components whose type defines them
// (ComponentPhases), in the order the components were added.
// Owned by its scene object; observe it with Ref<T>.
class Component : public Object {
public:
    ~Component() override;

    SceneObject& GetSceneObject() const { return *m_owner; }
    World& GetWorld() const;
    const std::string& GetName() const;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Runs `routine` at once up to its first wait. On an inactive object nothing runs: an error is
    // logged and the handle is empty. Routines stop when the object is deactivated or destroyed.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(RoutineHandle handle);
    void StopAllRoutines();

    // The registered type name (see ComponentRegistry); "Component" for unregistered types.
    const char* TypeName() const;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationQuit() {}

private:
    friend class SceneObject;
    friend class World;
    friend struct ComponentPhases;

    // Brings the lifecycle in line with the object's state: Awake and OnEnable, or OnDisable.
    void RefreshActivity();
    // The frame loop's test: enabled, active, started and not being destroyed, from own fields.
    bool IsRunning() const { return TakesFrameCalls() && !IsDestroyRequested(); }
    bool IsWaitingToStart() const { return !m_started && m_enableNotified && !IsDestroyRequested(); }
    void MarkDestroyed() { MarkDestroyRequested(); }
    void RunStart();
    // Keeps TakesFrameCalls() equal to m_started && m_enableNotified; called whenever either changes.
    void RefreshFrameCalls() { SetTakesFrameCalls(m_started && m_enableNotified); }
    // Calls one hook; what it raises is logged, naming the hook, the type and the object.
    template <void (Component::*Hook)()>
    void RunHook(const char* hookName) {
        try {
            (this->*Hook)();
        } catch (...) {
            LogHookError(hookName);
        }
    }
    void RunPauseHook(bool paused);
    void LogHookError(const char* hookName) const;

    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enableNotified = false;
    ComponentPhases m_phases;
    SceneObject* m_owner = nullptr;
    size_t m_worldIndex = 0;
};

}  // namespace engine
