/*
 * Pins down when the world calls the hooks of a component, by recording them as text in one shared
 * list and comparing that list with the expected order. Recorder writes an event for each hook;
 * Scripted adds an action that runs inside a hook, and Thrower adds an error. A test usually sets
 * up its objects, empties the list, changes something or runs a frame, and takes the list again.
 * Activation, enabling and adding call hooks at once, Start waits for a frame, and destruction
 * waits for the frame's end. Since order is what is tested, even a harmless-looking reordering of
 * setup lines can change the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/Camera.h"
#include "platform/scene/ComponentPhases.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/Ref.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

// Points at the list of the running WorldTest and does not own it. A global is used because hooks
// and routines have no way to reach the fixture.
std::vector<std::string>* g_events = nullptr;

// Needs a WorldTest to have been constructed first, because the pointer is used without a check.
void Record(const std::string& event) { g_events->push_back(event); }

// Records every hook it receives, tagged with its name.
class Recorder : public engine::Component {
public:
    // The tag starts each event, which tells apart several recorders in one list.
    explicit Recorder(std::string name = "r") : tag(std::move(name)) {}
    std::string tag;

protected:
    void Awake() override { Record(tag + ".Awake"); }
    void OnEnable() override { Record(tag + ".OnEnable"); }
    void Start() override { Record(tag + ".Start"); }
    void Update() override { Record(tag + ".Update"); }
    void LateUpdate() override { Record(tag + ".LateUpdate"); }
    void FixedUpdate() override { Record(tag + ".FixedUpdate"); }
    void OnDisable() override { Record(tag + ".OnDisable"); }
    void OnDestroy() override { Record(tag + ".OnDestroy"); }
    // One hook serves both directions, so the flag is turned into two distinct events.
    void OnApplicationPause(bool paused) override { Record(tag + (paused ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { Record(tag + ".Quit"); }
};

class WorldTest : public ::testing::Test {
protected:
    // The world is declared after the events, so shutting it down at the end still records.
    WorldTest() { g_events = &events; }

    // On an active object Awake and OnEnable run inside this call, so their events are already in
    // the list when it returns.
    Recorder& AddRecorder(engine::SceneObject& object, std::string tag) {
        return object.AddComponent<Recorder>(std::move(tag));
    }

    // Hands over the events and leaves the list empty, so each expectation covers just what
    // happened since the previous call. Calling it without using the result discards the setup
    // events.
    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    // The arrow reaches the engine's world; the dot reaches the test helpers around it, such as
    // Frame and log.
    TestWorld world;
};

// Endless by design: each co_await gives control back to the frame, so one pass through the loop
// spans the two waiting points of a frame.
engine::Routine FrameWaits() {
    for (;;) {
        co_await engine::NextFrame();
        Record("routine.NextFrame");
        co_await engine::EndOfFrame();
        Record("routine.EndOfFrame");
    }
}

TEST_F(WorldTest, OneFrameRunsEveryPhaseInOrder) {
    auto& object = world->CreateObject("object");
    auto& recorder = AddRecorder(object, "r");
    auto& camera = object.AddComponent<engine::Camera>();
    // A camera has no recorded hook of its own, so the image hook marks the moment of rendering in
    // the list.
    camera.AddImageHook([](engine::Camera&) { Record("camera.Render"); });
    auto& doomed = world->CreateObject("doomed");
    AddRecorder(doomed, "d");
    // Gets the first-frame Start calls out of the way, so the measured frame below shows the
    // regular phases.
    world.Frame(0.02);
    recorder.StartRoutine(FrameWaits());
    TakeEvents();

    // Requested before the frame runs: "d" gets no update of any kind in it, just OnDisable and
    // OnDestroy at the very end.
    world->Destroy(doomed);
    world.Frame(0.02);

    // NextFrame resumes between Update and LateUpdate, EndOfFrame after rendering, and destruction
    // comes last.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{
                                "r.FixedUpdate", "r.Update", "routine.NextFrame", "r.LateUpdate", "camera.Render",
                                "routine.EndOfFrame", "d.OnDisable", "d.OnDestroy"}));
}

TEST_F(WorldTest, LifecycleFollowsActivationAndDestruction) {
    auto& parent = world->CreateObject("parent");
    parent.SetActive(false);
    // Awake is put off, not skipped: it runs when the parent is first activated.
    auto& child = world->CreateObject("child", &parent);
    AddRecorder(child, "c");
    EXPECT_TRUE(TakeEvents().empty()) << "nothing wakes below an inactive parent";

    parent.SetActive(true);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));

    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));

    // The frame between the two switches adds no event, and switching back on calls OnEnable
    // without a second Awake or Start.
    parent.SetActive(false);
    world.Frame(0.01);
    parent.SetActive(true);
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.OnDisable", "c.OnEnable", "c.Update", "c.LateUpdate"}))
        << "Awake and Start run once";

    // A Ref turns false once its target is destroyed, so it can be asked safely where the plain
    // reference child could not.
    engine::Ref<engine::SceneObject> childRef(child);
    // Destroying the parent takes the child along. The child gets no Update in the frame that
    // follows, although the Ref still holds until the end of it.
    world->Destroy(parent);
    EXPECT_TRUE(childRef) << "destruction waits for the end of the frame";
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.OnDisable", "c.OnDestroy"}));
    EXPECT_FALSE(childRef);
    EXPECT_EQ(world->RootCount(), 0u);
}

TEST_F(WorldTest, DisabledComponentIsNotUpdatedAndStartWaitsForEnable) {
    auto& object = world->CreateObject("object");
    auto& recorder = AddRecorder(object, "r");
    // Disabling calls OnDisable at once. The frame after it adds nothing, so even Start is held
    // back until the component is enabled again.
    recorder.SetEnabled(false);
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.OnDisable"}));

    recorder.SetEnabled(true);
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(WorldTest, DestroyingAComponentKeepsItsObject) {
    auto& object = world->CreateObject("object");
    auto& recorder = AddRecorder(object, "r");
    engine::Ref<Recorder> ref(recorder);
    world->Destroy(recorder);
    // Asked for twice on purpose: the second request must not lead to a second OnDisable or
    // OnDestroy.
    world->Destroy(recorder);
    world.Frame(0.01);
    EXPECT_FALSE(ref);
    EXPECT_EQ(object.ComponentCount(), 0u);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(WorldTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : engine::Component {
        void Update() override {
            // Update runs in both frames of the test; the flag keeps the second one from adding
            // another recorder.
            if (!spawned) {
                spawned = true;
                GetSceneObject().AddComponent<Recorder>("late");
            }
        }
        bool spawned = false;
    };
    auto& object = world->CreateObject("object");
    object.AddComponent<Spawner>();
    world.Frame(0.01);
    // AddComponent wakes the recorder on the spot, but this frame's Start calls are over by then,
    // so it gets neither Start nor any update yet.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"late.Awake", "late.OnEnable"}));
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

TEST_F(WorldTest, FindsObjectsByNameAndPathAndKeepsThemAcrossScenes) {
    auto& ui = world->CreateObject("GlobalUI");
    auto& canvas = world->CreateObject("GlobalCanvas", &ui);
    auto& mask = world->CreateObject("Mask", &canvas);
    auto& hidden = world->CreateObject("BackGame", &mask);
    hidden.SetActive(false);
    world->CreateObject("Level");

    EXPECT_EQ(world->Find("GlobalUI/GlobalCanvas/Mask"), &mask);
    // A bare name is looked up at any depth, while a name with slashes is followed step by step
    // from a root.
    EXPECT_EQ(world->Find("Mask"), &mask);
    EXPECT_EQ(world->Find("BackGame"), nullptr) << "inactive objects are not found by the world";
    EXPECT_EQ(mask.Find("BackGame"), &hidden) << "but are found below an object";
    EXPECT_EQ(world->Find("GlobalUI/Nope"), nullptr);

    // Called on a nested object, yet it is the whole tree up to its root "GlobalUI" that survives.
    canvas.DontDestroyOnLoad();
    world->UnloadScene();
    // Unloading destroys "Level" at the end of the frame, so the count is taken after it.
    world.Frame(0.01);
    ASSERT_EQ(world->RootCount(), 1u);
    EXPECT_EQ(world->Root(0).GetName(), "GlobalUI");
}

TEST_F(WorldTest, ReparentingFollowsTheNewParentsActivityAndRefusesCycles) {
    auto& inactive = world->CreateObject("inactive");
    inactive.SetActive(false);
    auto& object = world->CreateObject("object");
    AddRecorder(object, "o");
    TakeEvents();

    // Activity is worked out from the new parents at once: the object is switched on itself but
    // now lies below an inactive one.
    object.SetParent(&inactive);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"o.OnDisable"}));
    EXPECT_EQ(world->RootCount(), 1u);
    // object is already below inactive, so the reverse link would form a cycle. The refused call
    // leaves the tree as it was, and the next step goes on from there.
    EXPECT_THROW(inactive.SetParent(&object), std::invalid_argument);
    object.SetParent(nullptr);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"o.OnEnable"}));
}

TEST_F(WorldTest, ApplicationNoticesAndShutdownReachActiveComponents) {
    auto& object = world->CreateObject("object");
    AddRecorder(object, "a");
    auto& sleeping = world->CreateObject("sleeping");
    AddRecorder(sleeping, "s");
    // It has already woken up, so it still gets OnDestroy at shutdown, but no pause or quit notice
    // and no second OnDisable.
    sleeping.SetActive(false);
    TakeEvents();

    world->SetApplicationPaused(true);
    world->SetApplicationPaused(false);
    world->Shutdown();
    // The second call must add no events, which also matters to a fixture that shuts the world
    // down at the end.
    world->Shutdown();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"a.Pause", "a.Resume", "a.Quit", "a.OnDisable", "a.OnDestroy",
                                                     "s.OnDestroy"}));
}

TEST_F(WorldTest, TimeAdvancesAtTheStartOfTheFrameAndFollowsTheScale) {
    struct TimeProbe : engine::Component {
        // Reads the clock inside the frame, which shows that time has moved on before Update: the
        // first value is 0.5 and not 0.
        void Update() override { seen.push_back(GetWorld().GetTime().time()); }
        std::vector<double> seen;
    };
    auto& probe = world->CreateObject("probe").AddComponent<TimeProbe>();
    world.Frame(0.5);
    world->GetTime().SetTimeScale(0.0);
    world.Frame(0.5);
    world->GetTime().SetTimeScale(2.0);
    world.Frame(0.5);
    // The game time grows by 0.5 * 1, then 0.5 * 0, then 0.5 * 2. These numbers are exact in
    // binary, so comparing for equality works. Unscaled time ignores the factor and reaches 3 *
    // 0.5.
    EXPECT_EQ(probe.seen, (std::vector<double>{0.5, 0.5, 1.5}));
    EXPECT_DOUBLE_EQ(world->GetTime().unscaledTime(), 1.5);
    EXPECT_EQ(world->GetTime().frameCount(), 3);
}

TEST_F(WorldTest, FixedStepsCatchUpWithGameTime) {
    auto& object = world->CreateObject("object");
    AddRecorder(object, "f");
    // Gets Start done, so the next frame can deliver fixed steps to a started component.
    world.Frame(0.001);
    TakeEvents();
    world.Frame(0.1);
    const auto frame = TakeEvents();
    // A single long frame makes up for the steps it covers: 0.1 seconds hold five steps of 0.02.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "f.FixedUpdate"), 5);
}

// One frame too short for a fixed step, so the events show the other phases only.
constexpr double kShortFrame = 0.001;

// Records like Recorder; `then` runs once, right after the hook it is armed for.
class Scripted : public Recorder {
public:
    using Recorder::Recorder;

    // Replaces whatever was armed before. The hook name must be "Start" or "Update", the two hooks
    // that call Act.
    void Arm(std::string hook, std::function<void()> action) {
        m_hook = std::move(hook);
        m_action = std::move(action);
    }

protected:
    void Start() override {
        // Records first, so the hook's own event stands before any event its action causes.
        Recorder::Start();
        Act("Start");
    }
    void Update() override {
        Recorder::Update();
        Act("Update");
    }

private:
    void Act(const std::string& hook) {
        if (hook == m_hook && m_action) {
            // The action is moved out before it is called, which makes it run once and leaves the
            // slot free for the action to arm a new one.
            std::exchange(m_action, nullptr)();
        }
    }

    std::string m_hook;
    std::function<void()> m_action;
};

// Each defines one per-frame method, declared in one of the ways a game script may declare it.
class PublicUpdate : public engine::Component {
public:
    void Update() override { Record("PublicUpdate.Update"); }
};
class PrivateLateUpdate final : public engine::Component {
    // Private and in a final class: the override must be noticed even though outside code can
    // neither call it nor derive from the class.
    void LateUpdate() override { Record("PrivateLateUpdate.LateUpdate"); }
};
class ProtectedFixedUpdate : public engine::Component {
protected:
    void FixedUpdate() override { Record(name + ".FixedUpdate"); }
    std::string name = "ProtectedFixedUpdate";
};
// Overrides nothing itself; the method comes from its base class and must count as defined all the
// same. The changed name tells the two apart in the events.
class InheritedFixedUpdate : public ProtectedFixedUpdate {
public:
    InheritedFixedUpdate() { name = "InheritedFixedUpdate"; }
};
// Naming the inherited Update in a using declaration makes it public but does not override it, so
// the type must count as having no phase.
class ReExposedDefault : public engine::Component {
public:
    using engine::Component::Update;
};
class RegisteredLateUpdate : public engine::Component {
protected:
    void LateUpdate() override { Record("RegisteredLateUpdate.LateUpdate"); }
};
// An empty field list is allowed. The type is found under "RegisteredLateUpdate", without any
// trace of the unnamed namespace.
KEEL_COMPONENT(RegisteredLateUpdate);
// Not registered: added as a bare component, its type is unknown to the world.
class UnknownUpdate : public engine::Component {
protected:
    void Update() override { Record("UnknownUpdate.Update"); }
};

using engine::ComponentPhases;
// Worked out from the type at compile time, so a mistake here stops the build. The three flags
// stand for FixedUpdate, Update and LateUpdate, in that order.
static_assert(ComponentPhases::Of<Recorder>() == ComponentPhases::All());
static_assert(ComponentPhases::Of<PublicUpdate>() == ComponentPhases{false, true, false});
static_assert(ComponentPhases::Of<PrivateLateUpdate>() == ComponentPhases{false, false, true});
static_assert(ComponentPhases::Of<InheritedFixedUpdate>() == ComponentPhases{true, false, false});
static_assert(ComponentPhases::Of<ReExposedDefault>() == ComponentPhases{false, false, false});

TEST_F(WorldTest, EachPhaseCallsTheComponentsWhoseTypeDefinesItInTheOrderTheyWereAdded) {
    auto& first = world->CreateObject("first");
    first.AddComponent<PrivateLateUpdate>();
    first.AddComponent<InheritedFixedUpdate>();
    first.AddComponent<ReExposedDefault>();
    // The registry keeps the phases next to the factory, so a component created by name is still
    // called in just the phases its type defines.
    const engine::ComponentRegistry::Type* registered =
        engine::ComponentRegistry::Instance().Find("RegisteredLateUpdate");
    ASSERT_NE(registered, nullptr);
    EXPECT_EQ(registered->phases, (ComponentPhases{false, false, true}));
    auto& second = world->CreateObject("second");
    second.AddComponent(registered->create());
    second.AddComponent<PublicUpdate>();
    // Passed as a ready-made object and not by type; its Update must be called although the
    // registry has no entry for it.
    second.AddComponent(std::make_unique<UnknownUpdate>());
    second.AddComponent<ProtectedFixedUpdate>();
    world.Frame(0.02);
    TakeEvents();

    world.Frame(0.02);
    // Within a phase the order is that of adding, across objects: the inherited one on "first"
    // runs before the one on "second". ReExposedDefault leaves no event.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{
                                "InheritedFixedUpdate.FixedUpdate", "ProtectedFixedUpdate.FixedUpdate",
                                "PublicUpdate.Update", "UnknownUpdate.Update", "PrivateLateUpdate.LateUpdate",
                                "RegisteredLateUpdate.LateUpdate"}));
}

TEST_F(WorldTest, ComponentsDestroyedDuringStartGetNoMoreCallsAndTheOthersRunOn) {
    auto& object = world->CreateObject("object");
    auto& early = AddRecorder(object, "e");
    AddRecorder(object, "s");
    // "e" and "s" are started here; "a" and "b" are added afterwards, so their Start falls in the
    // measured frame.
    world.Frame(kShortFrame);
    auto& destroyer = object.AddComponent<Scripted>("a");
    auto& waiting = AddRecorder(object, "b");
    // The requests cover three states: "b" has not started yet, "e" is already running, and "a" is
    // in the middle of its own Start.
    destroyer.Arm("Start", [&] {
        world->Destroy(waiting);
        world->Destroy(early);
        world->Destroy(destroyer);
    });
    TakeEvents();

    world.Frame(kShortFrame);
    // None of the three gets another Start or update. They are taken down in the order of the
    // Destroy calls, b, e, a, and not in the order they were added.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"a.Start", "s.Update", "s.LateUpdate", "b.OnDisable",
                                                     "b.OnDestroy", "e.OnDisable", "e.OnDestroy", "a.OnDisable",
                                                     "a.OnDestroy"}));
    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"s.Update", "s.LateUpdate"}));
}

TEST_F(WorldTest, ComponentsEnabledOrDisabledDuringUpdateFollowTheirNewStateInTheSameFrame) {
    auto& object = world->CreateObject("object");
    auto& actor = object.AddComponent<Scripted>("p");
    auto& disabled = AddRecorder(object, "q");
    auto& resumed = AddRecorder(object, "r");
    auto& neverStarted = AddRecorder(object, "w");
    // Disabled before the first frame, so unlike "r" it has no Start behind it when it is enabled
    // later.
    neverStarted.SetEnabled(false);
    world.Frame(kShortFrame);
    resumed.SetEnabled(false);
    // "p" was added first, so its Update runs while the others are still ahead in the same pass.
    actor.Arm("Update", [&] {
        disabled.SetEnabled(false);
        resumed.SetEnabled(true);
        neverStarted.SetEnabled(true);
    });
    TakeEvents();

    world.Frame(kShortFrame);
    // "q" drops out at once, "r" joins in because it started earlier, and "w" gets no more than
    // OnEnable for now.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"p.Update", "q.OnDisable", "r.OnEnable", "w.OnEnable",
                                                     "r.Update", "p.LateUpdate", "r.LateUpdate"}))
        << "a component that has not started waits for the next frame's Start";
    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"w.Start", "p.Update", "r.Update", "w.Update",
                                                     "p.LateUpdate", "r.LateUpdate", "w.LateUpdate"}));
}

TEST_F(WorldTest, StartsRunInTheOrderTheComponentsWereAdded) {
    auto& object = world->CreateObject("object");
    auto& earlier = AddRecorder(object, "k");
    earlier.SetEnabled(false);
    auto& starter = object.AddComponent<Scripted>("m");
    auto& later = AddRecorder(object, "n");
    later.SetEnabled(false);
    // "m" stands between the two: "n" is still ahead in the Start pass, "k" is already behind it.
    starter.Arm("Start", [&] {
        later.SetEnabled(true);
        earlier.SetEnabled(true);
    });
    TakeEvents();

    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"m.Start", "n.OnEnable", "k.OnEnable", "n.Start", "m.Update",
                                                     "n.Update", "m.LateUpdate", "n.LateUpdate"}))
        << "a component enabled by a Start before it is reached starts in the same pass, one already passed "
           "in the next frame";
    world.Frame(kShortFrame);
    // "k" started last but was added first, so it leads every phase from now on.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"k.Start", "k.Update", "m.Update", "n.Update",
                                                     "k.LateUpdate", "m.LateUpdate", "n.LateUpdate"}));
}

TEST_F(WorldTest, ReparentingAndActivationDuringUpdateMoveComponentsInAndOutOfTheFrame) {
    auto& shelf = world->CreateObject("shelf");
    shelf.SetActive(false);
    auto& moved = world->CreateObject("moved", &shelf);
    // The shelf is inactive, so "v" has not even woken up when the first frame has run.
    AddRecorder(moved, "v");
    auto& actor = world->CreateObject("runner").AddComponent<Scripted>("u");
    auto& other = world->CreateObject("other");
    AddRecorder(other, "o");
    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"u.Awake", "u.OnEnable", "o.Awake", "o.OnEnable", "u.Start",
                                                     "o.Start", "u.Update", "o.Update", "u.LateUpdate",
                                                     "o.LateUpdate"}));
    actor.Arm("Update", [&] {
        // Moving to the roots makes "v" active for the first time, which runs Awake and OnEnable
        // inside "u"'s Update. Its Start and updates follow in the next frame.
        moved.SetParent(nullptr);
        other.SetActive(false);
    });

    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(),
              (std::vector<std::string>{"u.Update", "v.Awake", "v.OnEnable", "o.OnDisable", "u.LateUpdate"}));
    world.Frame(kShortFrame);
    // "v" was added before "u" and takes its place ahead of it, however late it became active.
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"v.Start", "v.Update", "u.Update", "v.LateUpdate",
                                                     "u.LateUpdate"}));

    // Both changes happen between frames and both components have started, so the events are one
    // OnDisable, one OnEnable and then an ordinary frame without Start.
    moved.SetParent(&shelf);
    other.SetActive(true);
    world.Frame(kShortFrame);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"v.OnDisable", "o.OnEnable", "u.Update", "o.Update",
                                                     "u.LateUpdate", "o.LateUpdate"}));
}

// Records like Recorder, and throws from the hook whose event is `failing` each time it runs.
class Thrower : public Recorder {
public:
    Thrower(std::string name, std::string failing)
        : Recorder(std::move(name)), m_failing(std::move(failing)) {}

protected:
    void Awake() override {
        // Records before failing, as do the other hooks, so a call shows up in the events even
        // when it ends in an exception.
        Recorder::Awake();
        Fail("Awake");
    }
    void OnEnable() override {
        Recorder::OnEnable();
        Fail("OnEnable");
    }
    void Start() override {
        Recorder::Start();
        Fail("Start");
    }
    void Update() override {
        Recorder::Update();
        Fail("Update");
    }
    void LateUpdate() override {
        Recorder::LateUpdate();
        Fail("LateUpdate");
    }
    void FixedUpdate() override {
        Recorder::FixedUpdate();
        Fail("FixedUpdate");
    }
    void OnDisable() override {
        Recorder::OnDisable();
        Fail("OnDisable");
    }
    void OnDestroy() override {
        Recorder::OnDestroy();
        Fail("OnDestroy");
    }
    void OnApplicationPause(bool paused) override {
        Recorder::OnApplicationPause(paused);
        // Runs for pausing and resuming alike; the test below just pauses.
        Fail("Pause");
    }
    void OnApplicationQuit() override {
        Recorder::OnApplicationQuit();
        Fail("Quit");
    }

private:
    void Fail(const std::string& hook) const {
        // Compares with the bare hook name, while the message carries the tag too, as in "t.Update
        // failed", which the test looks for in the log.
        if (hook == m_failing) {
            throw engine::Exception(tag + "." + hook + " failed");
        }
    }

    std::string m_failing;
};

class WorldHookErrorTest : public WorldTest, public ::testing::WithParamInterface<const char*> {};

// As in a commercial engine, an error raised by a hook is logged with its stack trace and goes no
// further: the component keeps its place, the components after it still run, the frame goes on.
TEST_P(WorldHookErrorTest, AnErrorIsLoggedAndTheLifecycleGoesOn) {
    const std::string failing = GetParam();
    // One pass through the whole life of two components: adding, two frames, pausing, switching
    // off and on, and shutdown. An exception that escaped from any step would cut the rest short.
    EXPECT_NO_THROW({
        auto& object = world->CreateObject("object");
        object.AddComponent<Thrower>("t", failing);
        AddRecorder(object, "n");
        world.Frame(0.02);
        world.Frame(0.02);
        world->SetApplicationPaused(true);
        object.SetActive(false);
        object.SetActive(true);
        world->Shutdown();
    });

    // The same list holds for every failing hook, which is the point: a throwing hook changes
    // neither its own later calls nor those of "n". Switching off runs OnDisable for both in turn,
    // whereas shutdown finishes "t" before it begins with "n".
    const std::vector<std::string> expected{
        "t.Awake",     "t.OnEnable",  "n.Awake",      "n.OnEnable",   "t.Start",       "n.Start",
        "t.Update",    "n.Update",    "t.LateUpdate", "n.LateUpdate", "t.FixedUpdate", "n.FixedUpdate",
        "t.Update",    "n.Update",    "t.LateUpdate", "n.LateUpdate", "t.Pause",       "n.Pause",
        "t.OnDisable", "n.OnDisable", "t.OnEnable",   "n.OnEnable",   "t.Quit",        "n.Quit",
        "t.OnDisable", "t.OnDestroy", "n.OnDisable",  "n.OnDestroy"};
    EXPECT_EQ(TakeEvents(), expected);
    // A hook that runs several times fails each time: Update appears twice for "t" and must be
    // logged twice, Awake once.
    const auto calls = std::count(expected.begin(), expected.end(), "t." + failing);
    // Catches a parameter that matches no event; with a count of zero the loop below would check
    // nothing.
    ASSERT_GT(calls, 0);
    const std::vector<std::string> logged = world.log().Lines(engine::LogType::Exception);
    ASSERT_EQ(static_cast<long>(logged.size()), calls);
    for (const std::string& line : logged) {
        EXPECT_NE(line.find("t." + failing + " failed"), std::string::npos) << line;
        EXPECT_NE(line.find("'object'"), std::string::npos) << "names the scene object: " << line;
        EXPECT_NE(line.find("\n  at "), std::string::npos) << "carries the stack trace: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Hooks, WorldHookErrorTest,
                         ::testing::Values("Awake", "OnEnable", "Start", "FixedUpdate", "Update",
                                           "LateUpdate", "OnDisable", "OnDestroy", "Pause", "Quit"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // The hook's name becomes the last part of the test name, so a
                             // failing run shows which hook it was. Test names allow letters,
                             // digits and underscores, which these values keep to.
                             return std::string(info.param);
                         });

TEST_F(WorldTest, AStandardErrorOrAnythingElseThrownByAHookIsLoggedToo) {
    struct Failing : engine::Component {
        void Update() override { throw std::out_of_range("index 3 of 2"); }
        // Not derived from std::exception, so there is no message to log and the text "unknown
        // exception" stands in for it.
        void LateUpdate() override { throw 42; }
    };
    world->CreateObject("object").AddComponent<Failing>();
    EXPECT_NO_THROW(world.Frame());
    // Two entries from one frame: LateUpdate still ran, and failed in its own way, after Update
    // had thrown.
    EXPECT_EQ(world.log().Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(world.log().Contains("index 3 of 2"));
    EXPECT_TRUE(world.log().Contains("unknown exception"));
}

}  // namespace
