/*
 * Restarts a running game from different places and checks that the old game ends once and that
 * one new game starts later. RestartLogic ends the entries and leaves a restart pending; the new
 * start comes in a later frame, so the tests step frames and then compare g_calls, the list of
 * starts and the old game's counters. The fixture starts the game first and then clears what that
 * start recorded. A hook in g_onCall runs inside an entry's call, which lets a test restart from
 * there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "GameMainFixture.h"
#include "boot/BaseEvent.h"
#include "boot/BootServices.h"
#include "platform/scene/SceneObject.h"
#include "services/CounterManager.h"

namespace {

using keel::test::g_calls;
using keel::test::g_entriesExist;
using keel::test::g_onCall;
using keel::test::GameMainTest;
using keel::test::RegisterBuiltinGame;

// The named service objects a restart takes away.
const std::vector<std::string> kNamedHosts{"SoundManager", "ShaderManager", "WebSocketClientHost",
                                           "AssetBundleFetchHost"};

// A running game with the named hosts (the sound manager inactive), an object the restart must
// leave, and an old timer, pause handler and next-frame call that count what reaches them.
class GameMainRestartTest : public GameMainTest {
public:
    void AddOldPauseHandler() {
        BaseEvent::GetInstance().OnApplicationPause.Add([this](bool) { ++oldGame.pauseCalls; });
    }
    void Pause() { world->SetApplicationPaused(true); }

protected:
    GameMainRestartTest() {
        RegisterBuiltinGame("gamedll_firstpass", "gamedll");
        for (const std::string& name : kNamedHosts) {
            world->CreateObject(name).DontDestroyOnLoad();
        }
        world->FindRoot("SoundManager")->SetActive(false);
        world->CreateObject("Kept").DontDestroyOnLoad();
        // Counts the hosts at the very moment the new first pass starts; a check after the frame
        // could not tell whether they went before or after it.
        g_onCall = [this](const std::string& call) {
            if (call == "first.Start") {
                starts.push_back({frame, NamedHostsLeft()});
            }
        };
        Boot().StartGame(nullptr);
        GameDll::CounterManager::GetInstance().AddCounter(0, 0, [this] { ++oldGame.timerFirings; });
        AddOldPauseHandler();
        Boot().NextFrameCall([this] { ++oldGame.nextFrameCalls; });
        // The StartGame above already noted a start in frame 0 and two Start calls; both lists are
        // emptied so a test sees only what follows.
        starts.clear();
        TakeCalls();
    }

    // What reached the old game's timer, pause handler and next-frame call.
    struct OldGameCalls {
        int timerFirings = 0;
        int pauseCalls = 0;
        int nextFrameCalls = 0;
        bool operator==(const OldGameCalls&) const = default;
    };
    // A new start of the first pass: the frame it came in and how many named hosts were left then.
    struct Start {
        int frame;
        long namedHostsLeft;
        bool operator==(const Start&) const = default;
    };

    // Restarts the game and notes what had reached the old game by then.
    void Restart() {
        // Taken before the call: whatever the old game received earlier in the same frame is
        // allowed, and the counts must stay at this snapshot from here on.
        atRestart = oldGame;
        Boot().RestartLogic();
    }
    long NamedHostsLeft() {
        // Inactive roots are found as well: the inactive sound manager counts, so a running game
        // gives 4.
        return std::count_if(kNamedHosts.begin(), kNamedHosts.end(),
                             [this](const std::string& name) { return world->FindRoot(name) != nullptr; });
    }
    bool CoverShown() {
        return world->FindRoot("GlobalUI")->Find("GlobalCanvas/Mask/BackGame")->ActiveSelf();
    }
    void Frame() {
        // Raised before the frame runs, so a start inside the first frame would note 1. Calling
        // world.Frame directly leaves this count alone.
        ++frame;
        world.Frame();
    }

    int frame = 0;
    std::vector<Start> starts;
    OldGameCalls oldGame;
    OldGameCalls atRestart;
};

// Where the game asks for the restart; each arranges it for frame 1 or does it before.
struct RestartPlace {
    const char* name;
    void (*arrange)(GameMainRestartTest& test, const std::function<void()>& restart);
};

void PrintTo(const RestartPlace& place, std::ostream* out) {
    *out << place.name;
}

class GameMainRestartPlaceTest : public GameMainRestartTest,
                                 public ::testing::WithParamInterface<RestartPlace> {};

// Each place leads to the same timeline: at the end of frame 1 the restart is pending, frame 2
// starts the new game, and frame 3 sends its first updates and would show a second start.
TEST_P(GameMainRestartPlaceTest, EndsTheOldGameOnceAndStartsTheNewOneAfterTheDestructions) {
    GetParam().arrange(*this, [this] { Restart(); });
    Frame();
    EXPECT_TRUE(Boot().IsRestartLogic());
    EXPECT_FALSE(Boot().m_IsStartGame);
    EXPECT_TRUE(starts.empty()) << "not in the frame of the call";
    // Sent while the restart is pending, so a pause handler of the old game that survived would
    // push pauseCalls past the snapshot.
    world->SetApplicationPaused(true);
    world->SetApplicationPaused(false);
    Frame();
    Frame();

    EXPECT_EQ(starts, (std::vector<Start>{{2, 0}})) << "one new game, in the next frame, the hosts gone";
    EXPECT_EQ(oldGame, atRestart) << "no old timer, pause handler or next-frame call after the restart";
    const std::vector<std::string> calls = TakeCalls();
    // Calls before the end differ with the place, such as the main.Update that asked for the
    // restart, so only the part from main.OnDestroy on is compared. It holds one pair of updates
    // because frame 2 only starts the game.
    const auto end = std::find(calls.begin(), calls.end(), "main.OnDestroy");
    ASSERT_NE(end, calls.end());
    EXPECT_EQ(std::vector<std::string>(end, calls.end()),
              (std::vector<std::string>{"main.OnDestroy", "first.OnDestroy", "first.Start", "main.Start",
                                        "main.Update", "first.Update"}))
        << "nothing reaches an old entry after its OnDestroy";
    EXPECT_TRUE(world.log().Contains("CounterManager Destroy"));
    // Kept has the same DontDestroyOnLoad mark as the hosts, so the mark alone does not decide
    // what goes.
    EXPECT_NE(world->FindRoot("Kept"), nullptr);
    EXPECT_TRUE(Boot().m_IsStartGame);
    EXPECT_TRUE(CoverShown()) << "the restart never hides the cover";
    Boot().CloseBackGameUI();
    EXPECT_FALSE(CoverShown());
}

INSTANTIATE_TEST_SUITE_P(
    Places, GameMainRestartPlaceTest,
    ::testing::Values(RestartPlace{"BetweenFrames", [](GameMainRestartTest&,
                                                       const std::function<void()>& restart) { restart(); }},
                      RestartPlace{"FromTheMainModulesUpdate",
                                   [](GameMainRestartTest&, const std::function<void()>& restart) {
                                       // Wraps the fixture's hook so that starts are still noted.
                                       // The exchange gives true for the first main.Update only;
                                       // without it the new game's update in frame 3 would restart
                                       // again.
                                       g_onCall = [previous = g_onCall, restart,
                                                   once = true](const std::string& call) mutable {
                                           previous(call);
                                           if (call == "main.Update" && std::exchange(once, false)) {
                                               restart();
                                           }
                                       };
                                   }},
                      RestartPlace{"FromATimer",
                                   [](GameMainRestartTest&, const std::function<void()>& restart) {
                                       GameDll::CounterManager::GetInstance().AddCounter(0, 1, restart);
                                   }},
                      RestartPlace{"FromANextFrameCall",
                                   [](GameMainRestartTest&, const std::function<void()>& restart) {
                                       GameMain::GetInstance().NextFrameCall(restart);
                                   }},
                      RestartPlace{"FromAPauseHandler",
                                   [](GameMainRestartTest& test, const std::function<void()>& restart) {
                                       // Old handlers stand on both sides of the restarting one:
                                       // one from the constructor, one added below. If they run in
                                       // the order added, pauseCalls is 1 in the snapshot and the
                                       // last handler must not make it 2. The lambda copies
                                       // restart because the argument does not outlive the arrange
                                       // call.
                                       BaseEvent::GetInstance().OnApplicationPause.Add(
                                           [restart](bool) { restart(); });
                                       test.AddOldPauseHandler();
                                       test.Pause();
                                   }}),
    [](const ::testing::TestParamInfo<RestartPlace>& info) { return info.param.name; });

// GameMainTest is used because its constructor does not start the game. The timer must survive the
// call: two frames without a running game fire nothing, and the single frame after StartGame
// brings the count to exactly 1.
TEST_F(GameMainTest, ARestartBeforeStartGameOnlyClearsTheStartFlag) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    world->CreateObject("SoundManager");
    int timerFirings = 0;
    GameDll::CounterManager::GetInstance().AddCounter(0, 0, [&timerFirings] { ++timerFirings; });
    Boot().RestartLogic();
    world.Frames(2);
    EXPECT_FALSE(Boot().IsRestartLogic());
    EXPECT_FALSE(Boot().m_IsStartGame);
    EXPECT_NE(world->FindRoot("SoundManager"), nullptr);
    EXPECT_FALSE(world.log().Contains("CounterManager Destroy"));
    EXPECT_TRUE(TakeCalls().empty());
    Boot().StartGame(nullptr);
    world.Frame();
    EXPECT_EQ(timerFirings, 1) << "the timers were left alone";
}

// The first pass restarting the game from its Start: the main entry of that game is never made.
TEST_F(GameMainTest, ARestartFromTheFirstPassesStartEndsItAndStartsOneNewGame) {
    RegisterBuiltinGame("gamedll_firstpass", "gamedll");
    // Only the first first.Start restarts; otherwise every new game would end itself the same way.
    g_onCall = [once = true](const std::string& call) mutable {
        if (call == "first.Start" && std::exchange(once, false)) {
            GameMain::GetInstance().RestartLogic();
        }
    };
    Boot().StartGame(nullptr);
    // The first frame passes with nothing reaching an entry, the second starts the new game and
    // the third updates it, hence one pair of updates.
    world.Frames(3);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"first.Start", "first.OnDestroy", "first.Start",
                                                     "main.Start", "main.Update", "first.Update"}));
}

// A second call while one is pending would end the entries twice and start two new games.
TEST_F(GameMainRestartTest, ASecondRestartWhileOneIsPendingIsRefusedAndOneAfterItIsNot) {
    g_onCall = [this, previous = g_onCall](const std::string& call) {
        previous(call);
        if (call == "main.Start") {
            Boot().RestartLogic();  // the new game restarting from its Start: still pending
        }
    };
    Restart();
    Restart();
    world.Frames(3);
    // One warning for the second Restart above, one for the call from main.Start.
    EXPECT_EQ(world.log().Lines(engine::LogType::Warning).size(), 2u);
    const std::vector<std::string> calls = TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "main.OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "first.Start"), 1);
    EXPECT_TRUE(Boot().m_IsStartGame);

    // Takes the restart out of main.Start, so the one below is the only request.
    g_onCall = nullptr;
    Restart();
    world.Frames(3);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"main.OnDestroy", "first.OnDestroy", "first.Start",
                                                     "main.Start", "main.Update", "first.Update"}));
}

// A scene without the cover is a fault of the scene: the call raises before anything is torn down,
// so the game keeps running instead of standing still without being restarted.
class GameMainRestartCoverTest : public GameMainRestartTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(GameMainRestartCoverTest, AMissingCoverRaisesWithTheGameStillRunning) {
    world->Destroy(*world->FindRoot("GlobalUI")->Find(GetParam()));
    world.Frame();
    TakeCalls();
    EXPECT_THROW(Boot().RestartLogic(), std::logic_error);
    EXPECT_THROW(Boot().CloseBackGameUI(), std::logic_error);
    EXPECT_TRUE(Boot().m_IsStartGame);
    EXPECT_FALSE(Boot().IsRestartLogic());
    EXPECT_EQ(NamedHostsLeft(), 4);
    world.Frame();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"main.Update", "first.Update"}));
}

// Removing Mask takes BackGame below it away too, so the path is cut one level higher.
INSTANTIATE_TEST_SUITE_P(Removed, GameMainRestartCoverTest,
                         ::testing::Values("GlobalCanvas/Mask/BackGame", "GlobalCanvas/Mask"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param).ends_with("BackGame") ? "BackGame" : "Mask";
                         });

TEST_F(GameMainRestartTest, ANewGameThatFailsToStartLeavesTheBootRootRunningUnderTheCover) {
    Restart();
    // Switched off after the old game has its entries, so only the new game finds none.
    g_entriesExist = false;
    world.Frames(2);
    EXPECT_TRUE(Boot().m_IsStartGame);
    EXPECT_TRUE(CoverShown());
    const std::vector<std::string> errors = world.log().Lines(engine::LogType::Exception);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("has no type GameDll.GameDll_FirstPass_Main"), std::string::npos) << errors[0];
    int timerFirings = 0;
    GameDll::CounterManager::GetInstance().AddCounter(0, 0, [&timerFirings] { ++timerFirings; });
    world.Frame();
    EXPECT_EQ(timerFirings, 1) << "Running: the timers go on without game modules";
}

TEST_F(GameMainRestartTest, DuringTheRestartOnlyTheBackKeyIsHandled) {
    std::vector<bool> backKeys;
    BootServices::Instance().SetBackKeyHandler(
        [&backKeys](bool useSdkPass) { backKeys.push_back(useSdkPass); });
    Restart();
    // Drops the OnDestroy calls of the restart, so the empty list at the end shows that the
    // shutdown ends nothing a second time.
    TakeCalls();
    PressEscape();
    world.Frame();
    EXPECT_EQ(backKeys, (std::vector<bool>{false}));
    world->Shutdown();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FALSE(world.log().Contains("[GameMain] OnApplicationQuit"));
    EXPECT_FALSE(world.log().Contains("[GameMain] OnDestroy"));
}

}  // namespace
