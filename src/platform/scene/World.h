#pragma once

#include <memory>
#include <set>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/raster/Image.h"
#include "platform/scene/ComponentPhases.h"
#include "platform/scene/FrameStageListener.h"
#include "platform/scene/Ref.h"
#include "platform/scene/RoutineScheduler.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"

namespace engine {

// How the engine layer's parts meet in the world:
//  - The world owns the root scene objects; each SceneObject owns its children and its Components.
//    Everyone else observes them through Ref<T>, which reads as absent once the target is freed at
//    the end of a frame.
//  - Components receive their hooks from the world (Component.h); an error a hook raises is logged
//    with its stack trace and goes no further.
//  - Routines (Routine.h) are coroutines started on a component. The world's RoutineScheduler
//    resumes each in the frame phase its wait belongs to; deactivating or destroying the object
//    stops it.
//  - The Clock measures frames: a real one for the player (Frame()), a driven one for tests
//    (Frame(seconds)). Time turns it into game time, scaled time and fixed steps.
//  - The engine services (Application, Settings, Input, Screen, BuiltinResources, the WebFetcher)
//    are made with the world (WorldSetup) and reached through it, or through World::Instance() by
//    code with no object at hand.
//
// One Frame() runs, in this order: time advance; the web fetcher's FrameStarted; input snapshot;
// the stage listeners' input phase (pointer events); fixed steps (FixedUpdate of started components); Start of components that became active and
// enabled; Update; routines waiting on the next frame, seconds, conditions, web requests and tasks;
// LateUpdate; rendering (the stage listeners lay out; then each camera by depth clears its pixel
// rect, the listeners draw what it sees, its image hooks run; then the listeners draw the
// overlay); routines waiting on the end of the frame; pending destructions (OnDisable, OnDestroy,
// then the memory).
// Each phase walks only its own list: the components whose type defines that phase's method
// (ComponentPhases), and for Start the queue of components that became active and enabled before
// they started. Within a phase, components run in the order they were added. A component added
// during a frame starts in the next Start phase (the same frame's when added by a fixed step) and
// gets no FixedUpdate, Update or LateUpdate before it.

class Application;
class Camera;
class BuiltinResources;
class Input;
class Screen;
class Settings;
class WebFetcher;

// Everything a world is made with. The player fills it from the package and the command line;
// tests from the test world fixture.
struct WorldSetup {
    std::unique_ptr<Application> application;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<BuiltinResources> resources;
    // Where web requests go; the engine's network thread when empty.
    std::shared_ptr<WebFetcher> webFetcher;
};

// The running game world: the scene tree, the frame loop, time, routines and the engine services.
// One world at a time per process, reached by World::Instance(). Main thread only.
class World {
public:
    explicit World(WorldSetup setup);
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    // Shuts down if Shutdown was not called: every object is destroyed with its callbacks.
    ~World();

    // The live world; throws std::logic_error when there is none.
    static World& Instance();
    static bool HasInstance();

    // One frame on the real clock.
    void Frame();
    // One frame of exactly `seconds` on a driven clock.
    void Frame(double seconds);

    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    // Takes effect at the end of the frame; destroying twice does nothing.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);

    // An active object by name, or by path from a root ("GlobalUI/GlobalCanvas/Mask").
    SceneObject* Find(std::string_view nameOrPath) const;
    // A root object by name, active or not.
    SceneObject* FindRoot(std::string_view name) const;
    size_t RootCount() const { return m_roots.size(); }
    SceneObject& Root(size_t index) const { return *m_roots.at(index); }

    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> found;
        for (const auto& root : m_roots) {
            for (T* component : root->GetComponentsInChildren<T>(includeInactive)) {
                found.push_back(component);
            }
        }
        return found;
    }
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const auto& root : m_roots) {
            if (T* component = root->GetComponentInChildren<T>(includeInactive)) {
                return component;
            }
        }
        return nullptr;
    }

    // The cameras rendered each frame; a camera adds itself while it is enabled.
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // Listeners are called in the order they were added; adding one twice adds it once. A listener
    // removed during a phase is not called after that.
    void AddStageListener(FrameStageListener& listener);
    void RemoveStageListener(FrameStageListener& listener);
    // The pixels of the last frame's render phase: screen sized once a camera or a stage listener
    // took part in one, empty while there never was either (no pixels are cleared for a world that
    // draws nothing).
    const Image& Framebuffer() const { return m_framebuffer; }
    // Whether the render phase draws the frame's pixels (the default); a run that shows no frame and
    // takes no picture of one turns it off, and the listeners then only lay their canvases out.
    void SetFramePixelsWanted(bool wanted) { m_framePixelsWanted = wanted; }
    bool FramePixelsWanted() const { return m_framePixelsWanted; }

    // Destroys every root not kept across scene changes (at the end of the frame).
    void UnloadScene();

    // Application notices, passed to every active and enabled component.
    void SetApplicationPaused(bool paused);
    // Sends OnApplicationQuit, then destroys every object with its callbacks. Idempotent.
    void Shutdown();

    Time& GetTime() { return m_time; }
    const Time& GetTime() const { return m_time; }
    RoutineScheduler& Routines() { return m_routines; }
    Application& GetApplication() const { return *m_application; }
    Settings& GetSettings() const { return *m_settings; }
    Input& GetInput() const { return *m_input; }
    Screen& GetScreen() const { return *m_screen; }
    const BuiltinResources& GetResources() const { return *m_resources; }
    Clock& GetClock() const { return *m_clock; }
    WebFetcher& GetWebFetcher() const { return *m_webFetcher; }

private:
    friend class Component;
    friend class SceneObject;

    // Orders the start queue as the components were added; also looks up by world index.
    struct EarlierAdded {
        using is_transparent = void;
        bool operator()(const Component* a, const Component* b) const;
        bool operator()(const Component* a, size_t index) const;
        bool operator()(size_t index, const Component* b) const;
    };

    void RunFrame(double unscaledDelta);
    void RunFixedSteps();
    void RunStarts();
    // Calls Hook on the running components of one phase list that were in it when the phase began.
    template <void (Component::*Hook)()>
    void RunPhase(const std::vector<Component*>& components, const char* hookName);
    void Render();
    // Clears the camera's pixel rect, lets the listeners draw into it, then finishes its render.
    void RenderCamera(Camera& camera);
    // Calls `stage` on the listeners present when the stage began that are still registered.
    template <class Stage>
    void RunStage(const Stage& stage);
    void ProcessDestructions();
    void FreeObject(SceneObject& object);
    void RetireComponent(Component& component);
    void FreeComponent(Component& component);
    void RetireComponents(SceneObject& object);
    void CompactComponentList();

    void RegisterComponent(Component& component, ComponentPhases phases);
    void AddToPhaseLists(Component& component);
    // Called when a component that has not started becomes active and enabled.
    void QueueStart(Component& component);
    std::unique_ptr<SceneObject> DetachRoot(SceneObject& root);
    void AdoptRoot(std::unique_ptr<SceneObject> root);

    std::unique_ptr<Application> m_application;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<Clock> m_clock;
    std::unique_ptr<BuiltinResources> m_resources;
    std::shared_ptr<WebFetcher> m_webFetcher;
    std::unique_ptr<Input> m_input;
    std::unique_ptr<Screen> m_screen;
    Time m_time;
    RoutineScheduler m_routines{m_time};
    double m_lastFrameClock = 0.0;
    bool m_shutDown = false;

    std::vector<std::unique_ptr<SceneObject>> m_roots;
    // Every live component in creation order; freed entries are compacted at the end of a frame.
    std::vector<Component*> m_components;
    // The components whose type defines each phase, in creation order. Rebuilt from m_components
    // when it is compacted, at the end of the destructions, before any phase runs again.
    std::vector<Component*> m_fixedUpdaters;
    std::vector<Component*> m_updaters;
    std::vector<Component*> m_lateUpdaters;
    // Components waiting for Start; a freed component leaves it when it is retired.
    std::set<Component*, EarlierAdded> m_startQueue;
    std::vector<Camera*> m_cameras;
    std::vector<FrameStageListener*> m_stageListeners;
    bool m_framePixelsWanted = true;
    Image m_framebuffer;
    std::vector<Ref<SceneObject>> m_pendingObjects;
    std::vector<Ref<Component>> m_pendingComponents;
    bool m_componentsFreed = false;
};

}  // namespace engine
