#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/Camera.h"
#include "platform/scene/Ref.h"
#include "support/TestWorld.h"

namespace {

using keel::test::TestWorld;

std::vector<std::string>* g_events = nullptr;

void Record(const std::string& event) { g_events->push_back(event); }

// Records every hook it receives, tagged with its name.
class Recorder : public engine::Component {
public:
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
    void OnApplicationPause(bool paused) override { Record(tag + (paused ? ".Pause" : ".Resume")); }
    void OnApplicationQuit() override { Record(tag + ".Quit"); }
};

class WorldTest : public ::testing::Test {
protected:
    // The world is declared after the events, so shutting it down at the end still records.
    WorldTest() { g_events = &events; }

    Recorder& AddRecorder(engine::SceneObject& object, std::string tag) {
        return object.AddComponent<Recorder>(std::move(tag));
    }

    std::vector<std::string> TakeEvents() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    TestWorld world;
};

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
    camera.AddImageHook([](engine::Camera&) { Record("camera.Render"); });
    auto& doomed = world->CreateObject("doomed");
    AddRecorder(doomed, "d");
    world.Frame(0.02);
    recorder.StartRoutine(FrameWaits());
    TakeEvents();

    world->Destroy(doomed);
    world.Frame(0.02);

    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{
                                "r.FixedUpdate", "r.Update", "routine.NextFrame", "r.LateUpdate", "camera.Render",
                                "routine.EndOfFrame", "d.OnDisable", "d.OnDestroy"}));
}

TEST_F(WorldTest, LifecycleFollowsActivationAndDestruction) {
    auto& parent = world->CreateObject("parent");
    parent.SetActive(false);
    auto& child = world->CreateObject("child", &parent);
    AddRecorder(child, "c");
    EXPECT_TRUE(TakeEvents().empty()) << "nothing wakes below an inactive parent";

    parent.SetActive(true);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.Awake", "c.OnEnable"}));

    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.Start", "c.Update", "c.LateUpdate"}));

    parent.SetActive(false);
    world.Frame(0.01);
    parent.SetActive(true);
    world.Frame(0.01);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"c.OnDisable", "c.OnEnable", "c.Update", "c.LateUpdate"}))
        << "Awake and Start run once";

    engine::Ref<engine::SceneObject> childRef(child);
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
    world->Destroy(recorder);
    world.Frame(0.01);
    EXPECT_FALSE(ref);
    EXPECT_EQ(object.ComponentCount(), 0u);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(WorldTest, ComponentAddedDuringUpdateStartsNextFrame) {
    struct Spawner : engine::Component {
        void Update() override {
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
    EXPECT_EQ(world->Find("Mask"), &mask);
    EXPECT_EQ(world->Find("BackGame"), nullptr) << "inactive objects are not found by the world";
    EXPECT_EQ(mask.Find("BackGame"), &hidden) << "but are found below an object";
    EXPECT_EQ(world->Find("GlobalUI/Nope"), nullptr);

    canvas.DontDestroyOnLoad();
    world->UnloadScene();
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

    object.SetParent(&inactive);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"o.OnDisable"}));
    EXPECT_EQ(world->RootCount(), 1u);
    EXPECT_THROW(inactive.SetParent(&object), std::invalid_argument);
    object.SetParent(nullptr);
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"o.OnEnable"}));
}

TEST_F(WorldTest, ApplicationNoticesAndShutdownReachActiveComponents) {
    auto& object = world->CreateObject("object");
    AddRecorder(object, "a");
    auto& sleeping = world->CreateObject("sleeping");
    AddRecorder(sleeping, "s");
    sleeping.SetActive(false);
    TakeEvents();

    world->SetApplicationPaused(true);
    world->SetApplicationPaused(false);
    world->Shutdown();
    world->Shutdown();
    EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"a.Pause", "a.Resume", "a.Quit", "a.OnDisable", "a.OnDestroy",
                                                     "s.OnDestroy"}));
}

TEST_F(WorldTest, TimeAdvancesAtTheStartOfTheFrameAndFollowsTheScale) {
    struct TimeProbe : engine::Component {
        void Update() override { seen.push_back(GetWorld().GetTime().time()); }
        std::vector<double> seen;
    };
    auto& probe = world->CreateObject("probe").AddComponent<TimeProbe>();
    world.Frame(0.5);
    world->GetTime().SetTimeScale(0.0);
    world.Frame(0.5);
    world->GetTime().SetTimeScale(2.0);
    world.Frame(0.5);
    EXPECT_EQ(probe.seen, (std::vector<double>{0.5, 0.5, 1.5}));
    EXPECT_DOUBLE_EQ(world->GetTime().unscaledTime(), 1.5);
    EXPECT_EQ(world->GetTime().frameCount(), 3);
}

TEST_F(WorldTest, FixedStepsCatchUpWithGameTime) {
    auto& object = world->CreateObject("object");
    AddRecorder(object, "f");
    world.Frame(0.001);
    TakeEvents();
    world.Frame(0.1);
    const auto frame = TakeEvents();
    EXPECT_EQ(std::count(frame.begin(), frame.end(), "f.FixedUpdate"), 5);
}

// Records like Recorder, and throws from the hook whose event is `failing` each time it runs.
class Thrower : public Recorder {
public:
    Thrower(std::string name, std::string failing)
        : Recorder(std::move(name)), m_failing(std::move(failing)) {}

protected:
    void Awake() override {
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
        Fail("Pause");
    }
    void OnApplicationQuit() override {
        Recorder::OnApplicationQuit();
        Fail("Quit");
    }

private:
    void Fail(const std::string& hook) const {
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

    const std::vector<std::string> expected{
        "t.Awake",     "t.OnEnable",  "n.Awake",      "n.OnEnable",   "t.Start",       "n.Start",
        "t.Update",    "n.Update",    "t.LateUpdate", "n.LateUpdate", "t.FixedUpdate", "n.FixedUpdate",
        "t.Update",    "n.Update",    "t.LateUpdate", "n.LateUpdate", "t.Pause",       "n.Pause",
        "t.OnDisable", "n.OnDisable", "t.OnEnable",   "n.OnEnable",   "t.Quit",        "n.Quit",
        "t.OnDisable", "t.OnDestroy", "n.OnDisable",  "n.OnDestroy"};
    EXPECT_EQ(TakeEvents(), expected);
    const auto calls = std::count(expected.begin(), expected.end(), "t." + failing);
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
                             return std::string(info.param);
                         });

TEST_F(WorldTest, AStandardErrorOrAnythingElseThrownByAHookIsLoggedToo) {
    struct Failing : engine::Component {
        void Update() override { throw std::out_of_range("index 3 of 2"); }
        void LateUpdate() override { throw 42; }
    };
    world->CreateObject("object").AddComponent<Failing>();
    EXPECT_NO_THROW(world.Frame());
    EXPECT_EQ(world.log().Count(engine::LogType::Exception), 2u);
    EXPECT_TRUE(world.log().Contains("index 3 of 2"));
    EXPECT_TRUE(world.log().Contains("unknown exception"));
}

}  // namespace
