/*
 * Drives one frame of the scene at a time and owns the root objects, while components, cameras and
 * stage listeners are kept as plain pointers. A frame advances the time, takes input, then runs
 * fixed steps, pending starts, updates, late updates and rendering, and frees destroyed objects
 * last. Hooks may add, disable or destroy things while a list is being walked, so loops fix their
 * length or a copy beforehand and test each entry just before using it. Destroy only marks and
 * queues; ProcessDestructions does the freeing, at the end of a frame or in Shutdown.
 */
#include "platform/scene/World.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/DrivenClock.h"
#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/host/BuiltinResources.h"
#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/host/Settings.h"
#include "platform/net/NetworkThread.h"
#include "platform/scene/Camera.h"

namespace engine {

namespace {
World* g_instance = nullptr;
// Longest frame the real clock reports; a stall (debugger, suspend) must not fire every timer.
constexpr double kMaximumRealDelta = 1.0 / 3.0;
// How many components ahead a phase asks for the memory of the component it will call next: the
// components lie wherever their objects were made, so the processor cannot guess the next one.
constexpr size_t kPrefetchDistance = 8;

// The process's network thread, which no world owns.
std::shared_ptr<WebFetcher> TheNetworkThread() {
    // Built on an empty owner, so the pointer is usable but releasing the last copy deletes
    // nothing.
    return std::shared_ptr<WebFetcher>(std::shared_ptr<void>(), &NetworkThread::Instance());
}
}  // namespace

// A null webFetcher falls back to the process's network thread; the other four services have no
// fallback.
World::World(WorldSetup setup)
    : m_application(std::move(setup.application)),
      m_settings(std::move(setup.settings)),
      m_clock(std::move(setup.clock)),
      m_resources(std::move(setup.resources)),
      m_webFetcher(setup.webFetcher ? std::move(setup.webFetcher) : TheNetworkThread()),
      m_input(std::make_unique<Input>()),
      m_screen(std::make_unique<Screen>()) {
    if (!m_application || !m_settings || !m_clock || !m_resources) {
        throw std::invalid_argument("World: the application, settings, clock and resources are all required");
    }
    // Throwing from the constructor skips ~World, so a refused second world leaves g_instance
    // pointing at the first.
    if (g_instance != nullptr) {
        throw std::logic_error("World: only one world can exist at a time");
    }
    g_instance = this;
    // The first real frame is measured from here, not from the clock's zero.
    m_lastFrameClock = m_clock->Now();
}

World::~World() {
    // Runs while g_instance is still set, so quit and destroy hooks can still call Instance().
    Shutdown();
    g_instance = nullptr;
}

World& World::Instance() {
    if (g_instance == nullptr) {
        throw std::logic_error("World: no world exists");
    }
    return *g_instance;
}

bool World::HasInstance() { return g_instance != nullptr; }

void World::Frame() {
    if (m_clock->IsDriven()) {
        throw std::logic_error("World: a driven clock needs Frame(seconds)");
    }
    const double now = m_clock->Now();
    // After a 2 s stall the frame lasts 1/3 s. The remaining time is dropped, not caught up later,
    // because the last reading moves to `now` regardless.
    const double delta = std::min(now - m_lastFrameClock, kMaximumRealDelta);
    m_lastFrameClock = now;
    RunFrame(delta);
}

void World::Frame(double seconds) {
    auto* driven = dynamic_cast<DrivenClock*>(m_clock.get());
    if (driven == nullptr) {
        throw std::logic_error("World: Frame(seconds) needs a driven clock");
    }
    driven->Advance(seconds);
    m_lastFrameClock = driven->Now();
    // The given seconds are passed on uncapped, so a driven frame lasts exactly what the caller
    // asked for.
    RunFrame(seconds);
}

void World::RunFrame(double unscaledDelta) {
    // Must come before the fixed steps, which are counted against the game time advanced here.
    m_time.BeginFrame(unscaledDelta, m_clock->Now());
    m_webFetcher->FrameStarted();
    m_input->Snapshot();
    RunStage([](FrameStageListener& listener) { listener.OnInputPhase(); });
    RunFixedSteps();
    RunStarts();
    RunPhase<&Component::Update>(m_updaters, "Update");
    m_routines.ResumeFrameWaits();
    RunPhase<&Component::LateUpdate>(m_lateUpdaters, "LateUpdate");
    Render();
    m_routines.ResumeEndOfFrameWaits();
    // Last, because the phases above walk plain pointers: a component destroyed by a hook keeps
    // its memory until they are done.
    ProcessDestructions();
}

void World::RunFixedSteps() {
    // Time left over carries to the next frame. With a step of 0.02 s and frames of 0.05 s from
    // zero, the first frame takes two steps (to 0.04) and the second three (to 0.10).
    while (m_time.TakeFixedStep()) {
        RunPhase<&Component::FixedUpdate>(m_fixedUpdaters, "FixedUpdate");
    }
}

void World::RunStarts() {
    // One pass in creation order over the components added before the phase, as a walk of them
    // all would make: a component that a Start enables is started in this pass if it comes later.
    const size_t addedBefore = m_components.size();
    size_t next = 0;
    // Looked up afresh each round, since a Start can change the queue. If component 4's Start
    // enables 7, that one starts in this pass; if it enables 2, that one stays queued for the next
    // frame.
    for (auto queued = m_startQueue.lower_bound(next);
         queued != m_startQueue.end() && (*queued)->m_worldIndex < addedBefore;
         queued = m_startQueue.lower_bound(next)) {
        Component& component = **queued;
        // Taken out before Start runs, and also when the component no longer waits; it then needs
        // another QueueStart to be considered again.
        m_startQueue.erase(queued);
        next = component.m_worldIndex + 1;
        if (component.IsWaitingToStart()) {
            component.RunStart();
        }
    }
}

template <void (Component::*Hook)()>
void World::RunPhase(const std::vector<Component*>& components, const char* hookName) {
    // A component added by a hook is appended to this same list: it waits for the phase's next
    // run, and indexing stays valid if the list reallocates.
    const size_t count = components.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kPrefetchDistance < count) {
            __builtin_prefetch(components[i + kPrefetchDistance]);
        }
        Component* component = components[i];
        if (component->IsRunning()) {
            component->RunHook<Hook>(hookName);
        }
    }
}

void World::Render() {
    // A hook may enable or disable cameras: render the cameras enabled when rendering began.
    std::vector<Ref<Camera>> cameras(m_cameras.begin(), m_cameras.end());
    // With no camera and no listener the framebuffer is left as it was, even if the screen size
    // changed.
    if (cameras.empty() && m_stageListeners.empty()) {
        return;
    }
    // Lower depth renders first, so higher depth lands on top; cameras of equal depth keep the
    // order in which they were added.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Ref<Camera>& a, const Ref<Camera>& b) { return a->depth < b->depth; });
    if (m_framebuffer.Width() != m_screen->Width() || m_framebuffer.Height() != m_screen->Height()) {
        m_framebuffer = Image(m_screen->Width(), m_screen->Height());
    }
    RunStage([this](FrameStageListener& listener) {
        listener.OnRenderBegin(m_framebuffer, m_framePixelsWanted);
    });
    // OnRenderBegin may have disabled or destroyed cameras. They go now, so that front() below is
    // a camera that can still render.
    std::erase_if(cameras,
                  [](const Ref<Camera>& camera) { return !camera || !camera->IsActiveAndEnabled(); });
    // Black where no camera clears; a first camera that clears the whole frame makes that moot.
    if (m_framePixelsWanted && (cameras.empty() || !cameras.front()->ClearsWholeFrame(m_framebuffer))) {
        m_framebuffer.Fill({0, 0, 0, 255});
    }
    for (const Ref<Camera>& camera : cameras) {
        // Asked again because the rendering of an earlier camera can disable or destroy this one.
        if (camera && camera->IsActiveAndEnabled()) {
            RenderCamera(*camera);
        }
    }
    RunStage([this](FrameStageListener& listener) {
        listener.OnOverlayRender(m_framebuffer, m_framePixelsWanted);
    });
}

void World::RenderCamera(Camera& camera) {
    // When no pixels are wanted only the clearing is skipped: listeners still run, with the flag
    // passed to them, and so does FinishRender.
    if (m_framePixelsWanted) {
        camera.Clear(m_framebuffer);
    }
    // Becomes null if a listener frees the camera, in which case the reference must not be touched
    // again.
    const Ref<Camera> rendering(&camera);
    RunStage([this, &camera](FrameStageListener& listener) {
        listener.OnCameraRender(camera, m_framebuffer, m_framePixelsWanted);
    });
    if (rendering) {
        camera.FinishRender();
    }
}

template <class Stage>
void World::RunStage(const Stage& stage) {
    // Walks a copy but checks the live list: a listener removed by an earlier one is skipped, and
    // one added during the stage is first called in the next stage.
    const std::vector<FrameStageListener*> listeners = m_stageListeners;
    for (FrameStageListener* listener : listeners) {
        if (std::find(m_stageListeners.begin(), m_stageListeners.end(), listener) != m_stageListeners.end()) {
            stage(*listener);
        }
    }
}

void World::AddStageListener(FrameStageListener& listener) {
    // Adding a listener twice has no effect. The world does not own it, so it must be removed
    // before it goes away.
    if (std::find(m_stageListeners.begin(), m_stageListeners.end(), &listener) == m_stageListeners.end()) {
        m_stageListeners.push_back(&listener);
    }
}

void World::RemoveStageListener(FrameStageListener& listener) {
    std::erase(m_stageListeners, &listener);
}

SceneObject& World::CreateObject(std::string name, SceneObject* parent) {
    auto created = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& object = *created;
    // The parent has to be set first, as ChooseTransformForParent looks at it.
    object.m_parent = parent;
    object.ChooseTransformForParent();
    if (parent != nullptr) {
        parent->m_children.push_back(std::move(created));
    } else {
        m_roots.push_back(std::move(created));
    }
    // Comes after the object is in its parent's or the roots' list, so code run by activation
    // finds it in the tree.
    object.UpdateHierarchyActivity(parent == nullptr ? true : parent->ActiveInHierarchy());
    return object;
}

void World::Destroy(SceneObject& object) {
    if (object.IsDestroyRequested()) {
        return;
    }
    // Marks the descendants too, so destroying a child after its parent queues nothing more.
    object.MarkSubtreeDestroyRequested();
    m_pendingObjects.emplace_back(&object);
}

void World::Destroy(Component& component) {
    if (component.IsDestroyRequested()) {
        return;
    }
    component.MarkDestroyRequested();
    m_pendingComponents.emplace_back(&component);
}

SceneObject* World::Find(std::string_view nameOrPath) const {
    const size_t slash = nameOrPath.find('/');
    if (slash != std::string_view::npos) {
        // For "Canvas/Mask" the root is "Canvas" and the rest "Mask". Only the first root of that
        // name is tried, and an inactive result counts as not found.
        SceneObject* root = FindRoot(nameOrPath.substr(0, slash));
        SceneObject* found = root == nullptr ? nullptr : root->Find(nameOrPath.substr(slash + 1));
        return found != nullptr && found->ActiveInHierarchy() ? found : nullptr;
    }
    std::vector<const SceneObject*> stack;
    // Pushed in reverse so the first root is popped first. The children below are pushed the same
    // way, which gives a pre-order search in sibling order.
    for (auto it = m_roots.rbegin(); it != m_roots.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        const SceneObject* node = stack.back();
        stack.pop_back();
        if (!node->ActiveInHierarchy() || node->IsDestroyRequested()) {
            // Skips the whole subtree, since its children are never pushed.
            continue;
        }
        if (node->GetName() == nameOrPath) {
            return const_cast<SceneObject*>(node);
        }
        for (size_t i = node->ChildCount(); i > 0; --i) {
            stack.push_back(&node->Child(i - 1));
        }
    }
    return nullptr;
}

SceneObject* World::FindRoot(std::string_view name) const {
    for (const auto& root : m_roots) {
        // Inactive roots match, but those awaiting destruction do not, so a new root can be found
        // while an old one of the same name is still pending.
        if (root->GetName() == name && !root->IsDestroyRequested()) {
            return root.get();
        }
    }
    return nullptr;
}

void World::UnloadScene() {
    for (const auto& root : m_roots) {
        if (!root->IsKeptAcrossScenes()) {
            Destroy(*root);
        }
    }
}

void World::SetApplicationPaused(bool paused) {
    const size_t count = m_components.size();
    for (size_t i = 0; i < count; ++i) {
        Component* component = m_components[i];
        // A retired component leaves a null slot until the list is compacted, hence the null test.
        if (component != nullptr && component->IsActiveAndEnabled()) {
            component->RunPauseHook(paused);
        }
    }
}

void World::Shutdown() {
    if (m_shutDown) {
        return;
    }
    // Set before the hooks, so a quit hook that calls Shutdown returns at once, as does the
    // destructor after an explicit call.
    m_shutDown = true;
    const size_t count = m_components.size();
    for (size_t i = 0; i < count; ++i) {
        Component* component = m_components[i];
        if (component != nullptr && component->IsActiveAndEnabled()) {
            component->RunHook<&Component::OnApplicationQuit>("OnApplicationQuit");
        }
    }
    // Includes the roots kept across scenes, and starts only after the quit hooks have run with
    // the tree intact.
    for (const auto& root : m_roots) {
        Destroy(*root);
    }
    ProcessDestructions();
}

void World::ProcessDestructions() {
    // OnDestroy may destroy more; keep going until nothing is pending.
    while (!m_pendingObjects.empty() || !m_pendingComponents.empty()) {
        // Emptying the pending lists first lets an OnDestroy queue more without disturbing the
        // loops below; the next round takes those.
        std::vector<Ref<Component>> components = std::exchange(m_pendingComponents, {});
        std::vector<Ref<SceneObject>> objects = std::exchange(m_pendingObjects, {});
        for (const Ref<Component>& component : components) {
            // Null when the component was already freed, for instance along with its object.
            if (Component* live = component.Get()) {
                FreeComponent(*live);
            }
        }
        for (const Ref<SceneObject>& object : objects) {
            if (SceneObject* live = object.Get()) {
                FreeObject(*live);
            }
        }
    }
    CompactComponentList();
}

void World::RetireComponent(Component& component) {
    component.StopAllRoutines();
    component.RefreshActivity();
    // OnDestroy runs only for a component that has been awoken, after its routines have stopped
    // and its activity is refreshed.
    if (component.m_awoken) {
        component.RunHook<&Component::OnDestroy>("OnDestroy");
    }
    // The queue is ordered by m_worldIndex, so the entry is found only while that index is
    // unchanged.
    m_startQueue.erase(&component);
    // Nulled, not erased: later components keep their indices, and loops over the list stay in
    // step.
    m_components[component.m_worldIndex] = nullptr;
    m_componentsFreed = true;
}

void World::FreeComponent(Component& component) {
    RetireComponent(component);
    auto& owned = component.m_owner->m_components;
    // Erasing the owning pointer is what deletes the component, so the reference is dead
    // afterwards.
    std::erase_if(owned, [&component](const auto& candidate) { return candidate.get() == &component; });
}

void World::RetireComponents(SceneObject& object) {
    // OnDestroy may add components or children to the object being freed: index afresh.
    for (size_t i = 0; i < object.m_components.size(); ++i) {
        RetireComponent(*object.m_components[i]);
    }
    for (size_t i = 0; i < object.m_children.size(); ++i) {
        RetireComponents(*object.m_children[i]);
    }
}

void World::FreeObject(SceneObject& object) {
    // The whole subtree gets its OnDestroy, parents before children, while all of its objects
    // still exist; memory is released only afterwards.
    RetireComponents(object);
    std::unique_ptr<SceneObject> detached =
        object.m_parent != nullptr ? object.m_parent->DetachChild(object) : DetachRoot(object);
    detached.reset();
}

void World::CompactComponentList() {
    if (!m_componentsFreed) {
        return;
    }
    // Slots A, null, C become A at 0 and C at 1. The relative order is unchanged, so the start
    // queue, sorted by these indices, remains correctly ordered after renumbering.
    std::erase(m_components, nullptr);
    // The phase lists still hold pointers to freed components, so they are rebuilt from the
    // survivors in creation order.
    m_fixedUpdaters.clear();
    m_updaters.clear();
    m_lateUpdaters.clear();
    for (size_t i = 0; i < m_components.size(); ++i) {
        m_components[i]->m_worldIndex = i;
        AddToPhaseLists(*m_components[i]);
    }
    m_componentsFreed = false;
}

void World::AddCamera(Camera& camera) { m_cameras.push_back(&camera); }

void World::RemoveCamera(Camera& camera) { std::erase(m_cameras, &camera); }

void World::RegisterComponent(Component& component, ComponentPhases phases) {
    // The index equals the slot filled by the push below; retiring and start order both rely on
    // that.
    component.m_worldIndex = m_components.size();
    component.m_phases = phases;
    m_components.push_back(&component);
    AddToPhaseLists(component);
}

void World::AddToPhaseLists(Component& component) {
    if (component.m_phases.fixedUpdate) {
        m_fixedUpdaters.push_back(&component);
    }
    if (component.m_phases.update) {
        m_updaters.push_back(&component);
    }
    if (component.m_phases.lateUpdate) {
        m_lateUpdaters.push_back(&component);
    }
}

// The component must be registered already, because its place in the queue comes from
// m_worldIndex.
void World::QueueStart(Component& component) { m_startQueue.insert(&component); }

bool World::EarlierAdded::operator()(const Component* a, const Component* b) const {
    return a->m_worldIndex < b->m_worldIndex;
}

// The overloads taking an index let RunStarts search from a position without having a component
// there.
bool World::EarlierAdded::operator()(const Component* a, size_t index) const { return a->m_worldIndex < index; }

bool World::EarlierAdded::operator()(size_t index, const Component* b) const { return index < b->m_worldIndex; }

std::unique_ptr<SceneObject> World::DetachRoot(SceneObject& root) {
    for (auto it = m_roots.begin(); it != m_roots.end(); ++it) {
        if (it->get() == &root) {
            // Ownership is moved out before the slot is erased; otherwise the erase would delete
            // the object.
            std::unique_ptr<SceneObject> detached = std::move(*it);
            m_roots.erase(it);
            return detached;
        }
    }
    throw std::logic_error("World: '" + root.GetName() + "' is not a root object");
}

// The adopted object becomes the last root.
void World::AdoptRoot(std::unique_ptr<SceneObject> root) { m_roots.push_back(std::move(root)); }

}  // namespace engine
