/*
 * Drives GameMain through its life: a scene is instantiated, StartGame loads the modules, frames
 * and pause notices follow, and a shutdown ends it. Entries are started first pass first, while
 * updates, quit and destroy go to the main entry first. Tests on the plain GameMainTest use its
 * OSXEditor world and the recorded calls; those on GameMainSwitchesTest build their own TestWorld,
 * as the platform and the stored settings decide their result. Settings must be stored before
 * StartGame, which reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "boot/BaseEvent.h"
#include "boot/BootServices.h"
#include "boot/GameMain.h"
#include "boot/IGameDll.h"
#include "platform/core/Exception.h"
#include "platform/host/Application.h"
#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/host/Settings.h"
#include "platform/modules/ModuleRuntime.h"
#include "platform/scene/SceneDocument.h"
#include "platform/sdk/AndroidClassRegistry.h"
#include "services/CallPlatform.h"
#include "GameMainFixture.h"
#include "support/TestWorld.h"

namespace {

using engine::RuntimePlatform;
using keel::test::TestWorld;

using keel::test::g_calls;
using keel::test::g_failingCall;
using keel::test::GameMainTest;
using keel::test::kBootScene;
using keel::test::RegisterBuiltinGame;

TEST_F(GameMainTest, CreationActivatesTheUpdateDriverAndRecordsTheMainThread) {
    EXPECT_TRUE(world->FindRoot("GameMain")->Find("UpdateManager")->ActiveSelf());
    EXPECT_EQ(GameMain::m_MainThreadId, GameMain::CurrentThreadId());
    EXPECT_EQ(&GameMain::GetInstance(), world->FindRoot("GameMain")->GetComponent<GameMain>());
}

TEST_F(GameMainTest, StartGameStartsFirstPassFirstAndForwardsToTheMainEntryFirst) {
    // Mixed case here, lower case in the other tests; both are found, so the lookup does not hang
    // on the case of the name.
    RegisterBuiltinGame("GameDll_FirstPass", "GameDll");
    world.Frame();
    EXPECT_TRUE(TakeCalls().empty()) << "nothing reaches the game before StartGame";

    int loaded = 0;
    Boot().StartGame([&loaded] { ++loaded; });
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"first.Start", "main.Start"}));
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 热更程序集gamedll已加载"));
    EXPECT_TRUE(world.log().Contains("[GameDllLoader] 加载热更新程序集成功"));
    EXPECT_TRUE(world->FindRoot("Fit16_9UI")->ActiveSelf());
    EXPECT_TRUE(world->FindRoot("GlobalUI")->IsKeptAcrossScenes());
    EXPECT_EQ(world->GetScreen().SleepTimeout(), engine::Screen::NeverSleep);
    EXPECT_NE(Boot().GetDefaultCamera(), nullptr);

    Boot().OnGameStartWndLoaded();
    EXPECT_EQ(loaded, 1);
    world.Frame();
    world->SetApplicationPaused(true);
    // The entry answers with the number of arguments, so the 2 shows that {1, 2} arrived and that
    // the result came back through the call.
    EXPECT_EQ(std::any_cast<int>(Boot().CallGameDllFunction("ping", {1, 2})), 2);
    world->Shutdown();
    // The pause leaves no entry call, and ping appears once: a pause goes to BaseEvent, and the
    // function call goes to the main entry alone. Both entries get the quit before either is
    // destroyed.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"main.Update", "first.Update", "main.OnMono2GameDll(ping)",
                                                     "main.OnApplicationQuit", "first.OnApplicationQuit",
                                                     "main.OnDestroy", "first.OnDestroy"}));
    EXPECT_TRUE(world.log().Contains("[GameMain] OnApplicationQuit"));
    EXPECT_TRUE(world.log().Contains("[GameMain] OnDestroy"));
}

class GameMainModuleErrorTest : public GameMainTest, public ::testing::WithParamInterface<const char*> {};

// An error of one module's call is logged with its stack trace; the other module, the frame services
// and the following frames still run, as when the calls are a commercial engine's script messages.
TEST_P(GameMainModuleErrorTest, IsLoggedAndTheOtherCallsStillRun) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    int serviceFrames = 0;
    BootServices::Instance().AddFrameService([&serviceFrames] { ++serviceFrames; });
    g_failingCall = GetParam();

    EXPECT_NO_THROW({
        Boot().StartGame(nullptr);
        world.Frames(2);
        world->Shutdown();
    });

    // The same sequence is expected for each parameter, because RecordingEntry records a call
    // before it throws. A failing first.Start therefore still leads to main.Start, and a failing
    // update does not stop the next frame.
    const std::vector<std::string> expected{"first.Start",
                                            "main.Start",
                                            "main.Update",
                                            "first.Update",
                                            "main.Update",
                                            "first.Update",
                                            "main.OnApplicationQuit",
                                            "first.OnApplicationQuit",
                                            "main.OnDestroy",
                                            "first.OnDestroy"};
    EXPECT_EQ(TakeCalls(), expected);
    EXPECT_EQ(serviceFrames, 2);
    // A failing call is logged each time it is made: main.Update and first.Update occur twice in
    // the two frames and give 2 lines, the others 1.
    const auto calls = std::count(expected.begin(), expected.end(), g_failingCall);
    const std::vector<std::string> logged = world.log().Lines(engine::LogType::Exception);
    ASSERT_EQ(static_cast<long>(logged.size()), calls);
    for (const std::string& line : logged) {
        EXPECT_NE(line.find(g_failingCall + " failed"), std::string::npos) << line;
        EXPECT_NE(line.find("\n  at "), std::string::npos) << "carries the stack trace: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Calls, GameMainModuleErrorTest,
                         ::testing::Values("first.Start", "main.Start", "main.Update", "first.Update",
                                           "main.OnApplicationQuit", "first.OnApplicationQuit",
                                           "main.OnDestroy", "first.OnDestroy"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, '.');
                             return name;
                         });

// Pause is held back even though a handler is registered, and the shutdown reaches no entry and
// skips the OnDestroy log line.
TEST_F(GameMainTest, NoticesBeforeStartGameAreIgnored) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    bool paused = false;
    BaseEvent::GetInstance().OnApplicationPause.Add([&paused](bool value) { paused = value; });
    world->SetApplicationPaused(true);
    EXPECT_FALSE(paused);
    world->Shutdown();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(world.log().Contains("[GameMain] OnDestroy"));
}

TEST_F(GameMainTest, PauseReachesTheEventHubWhileTheGameRuns) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    Boot().StartGame(nullptr);
    std::vector<bool> seen;
    BaseEvent::GetInstance().OnApplicationPause.Add([&seen](bool value) { seen.push_back(value); });
    world->SetApplicationPaused(true);
    world->SetApplicationPaused(false);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(GameMainTest, AnEscapeFrameDrivesNeitherTheGameNorTheFrameServices) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    int serviceFrames = 0;
    std::vector<bool> backKeys;
    BootServices::Instance().AddFrameService([&serviceFrames] { ++serviceFrames; });
    BootServices::Instance().SetBackKeyHandler([&backKeys](bool useSdkPass) { backKeys.push_back(useSdkPass); });
    Boot().StartGame(nullptr);
    TakeCalls();

    // Escape takes the whole frame: the back-key handler runs once and neither the entries nor the
    // services are driven. After the release the next frame is an ordinary one again.
    PressEscape();
    world.Frame();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(serviceFrames, 0);
    EXPECT_EQ(backKeys, (std::vector<bool>{false}));

    ReleaseEscape();
    world.Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"main.Update", "first.Update"}));
    EXPECT_EQ(serviceFrames, 1);
}

TEST_F(GameMainTest, SettingsSwitchesAreReadAtStartGame) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    world->GetSettings().SetInt("GM使用SDK", 2);
    world->GetSettings().SetInt("unlock", 0);
    Boot().m_UseSDKPass = true;
    Boot().StartGame(nullptr);
    EXPECT_FALSE(Boot().m_UseSDKPass);
    EXPECT_TRUE(world.log().Contains("ksn 通过GM改变使用sdk为false"));
    EXPECT_TRUE(Boot().m_IsEnableSystemUnlock) << "any value of \"unlock\" enables it";
    EXPECT_TRUE(Boot().IsEnableServerIpList());
}

TEST(GameMainSwitchesTest, UseSdkPassFollowsTheStoredValueOrTheSceneWithoutIt) {
    // 1 turns the pass on and 2 turns it off, each against the opposite scene value; with nothing
    // stored the scene's value stays.
    const struct {
        std::optional<int> stored;
        bool scene;
        bool expected;
    } cases[] = {{1, false, true}, {2, true, false}, {std::nullopt, true, true}, {std::nullopt, false, false}};
    for (const auto& testCase : cases) {
        // A fresh world per case also means fresh settings: the 2 of the second case would
        // otherwise turn the third, which expects true, to false.
        TestWorld world(RuntimePlatform::Other);
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
        if (testCase.stored) {
            world->GetSettings().SetInt("GM使用SDK", *testCase.stored);
        }
        GameMain& boot = GameMain::GetInstance();
        boot.m_UseSDKPass = testCase.scene;
        boot.StartGame(nullptr);
        EXPECT_EQ(boot.m_UseSDKPass, testCase.expected);
        EXPECT_EQ(boot.IsEnableRealName(), false);
        EXPECT_EQ(world.log().Contains("[GameDllLoader] 加载热更新程序集失败"), true) << "no modules on 'other'";
    }
}

TEST(GameMainSwitchesTest, SystemUnlockIsAlwaysOnForPhones) {
    TestWorld world(RuntimePlatform::Android);
    engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
    GameMain& boot = GameMain::GetInstance();
    // The order matters: the field is false until IsEnableSystemUnlock is called, and on a phone
    // that call itself sets it.
    EXPECT_FALSE(boot.m_IsEnableSystemUnlock);
    EXPECT_TRUE(boot.IsEnableSystemUnlock());
    EXPECT_TRUE(boot.m_IsEnableSystemUnlock);
}

TEST(GameMainSwitchesTest, SystemUnlockIsSetByTheStoredKeyOfAnyValueAndOnlyByIt) {
    // Other is not a phone, so the stored key is the only source. StartGame reads it, and 0
    // enables the unlock just as 7 does because only the presence of the key counts.
    const struct {
        std::optional<int> stored;
        bool expected;
    } cases[] = {{std::nullopt, false}, {0, true}, {7, true}};
    for (const auto& testCase : cases) {
        TestWorld world(RuntimePlatform::Other);
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
        if (testCase.stored) {
            world->GetSettings().SetInt("unlock", *testCase.stored);
        }
        GameMain& boot = GameMain::GetInstance();
        boot.StartGame(nullptr);
        EXPECT_EQ(boot.m_IsEnableSystemUnlock, testCase.expected);
        EXPECT_EQ(boot.IsEnableSystemUnlock(), testCase.expected);
    }
}

TEST(GameMainSwitchesTest, SystemUnlockIsForcedOnOnlyOnPhones) {
    // StartGame is not called, so no stored key takes part and the platform alone decides. The
    // getter must come before the field check, since it writes the field.
    const struct {
        RuntimePlatform platform;
        bool expected;
    } cases[] = {{RuntimePlatform::IPhonePlayer, true},
                 {RuntimePlatform::WindowsPlayer, false},
                 {RuntimePlatform::OSXPlayer, false},
                 {RuntimePlatform::WindowsEditor, false}};
    for (const auto& testCase : cases) {
        TestWorld world(testCase.platform);
        engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
        GameMain& boot = GameMain::GetInstance();
        EXPECT_EQ(boot.IsEnableSystemUnlock(), testCase.expected);
        EXPECT_EQ(boot.m_IsEnableSystemUnlock, testCase.expected) << "a phone keeps it on";
    }
}

// A phone whose platform SDK records what the back key sends through the real bridge.
class GameMainBackKeyTest : public GameMainTest, public ::testing::WithParamInterface<bool> {
protected:
    GameMainBackKeyTest() : GameMainTest(RuntimePlatform::Android) {
        // Registered before a frame runs, as the back key is sent from a frame. The method holds
        // this, so it must not outlive the fixture.
        engine::AndroidClassRegistry::Instance().Register({
            .name = KSN::CallPlatform::BridgeClassName,
            .construct = {},
            .staticMethods = {{"VeskoCallPlatform",
                               [this](const std::string& text) {
                                   sent.push_back(text);
                                   return std::string();
                               }}},
        });
    }
    // The registry is a shared instance and its method writes to sent, so it is emptied before
    // sent goes.
    ~GameMainBackKeyTest() override { engine::AndroidClassRegistry::Instance().Reset(); }

    std::vector<std::string> sent;
};

// StartGame is not called: the back key is handled without a running game. The key stays down for
// two frames and is then released, yet the press counts once, so with the pass on exactly one exit
// message is sent and with it off none.
TEST_P(GameMainBackKeyTest, EscapeSendsExitToThePlatformOncePerPressOnlyWithTheSdkPass) {
    Boot().m_UseSDKPass = GetParam();
    PressEscape();
    world.Frame();
    world.Frame();
    ReleaseEscape();
    world.Frame();
    EXPECT_EQ(sent, GetParam() ? std::vector<std::string>{R"({"cmd":"exit"})"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(SdkPass, GameMainBackKeyTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

// No game is started here, so the queue does not depend on one. The count goes from 0 to 1 in the
// next frame and stays at 1, since a call is used up once run; the null one must not stop the
// frame.
TEST_F(GameMainTest, NextFrameCallRunsOneFrameLaterAndToleratesAnAbsentCallback) {
    int calls = 0;
    Boot().NextFrameCall([&calls] { ++calls; });
    Boot().NextFrameCall(nullptr);
    EXPECT_EQ(calls, 0);
    world.Frame();
    EXPECT_EQ(calls, 1);
    world.Frame();
    EXPECT_EQ(calls, 1);
}

}  // namespace
