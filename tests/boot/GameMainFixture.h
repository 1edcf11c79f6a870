#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "boot/GameMain.h"
#include "boot/IGameDll.h"
#include "platform/host/Input.h"
#include "platform/host/RuntimePlatform.h"
#include "support/BootScene.h"
#include "support/TestWorld.h"

namespace keel::test {

// What reached the test game's entries, "first.Start", "main.Update", in order.
inline std::vector<std::string> g_calls;
// The call that throws each time it reaches an entry, "main.Update"; empty: none does.
inline std::string g_failingCall;
// Called with each call that reaches an entry, once it is recorded; empty: nothing.
inline std::function<void(const std::string& call)> g_onCall;
// Whether the modules registered by RegisterBuiltinGame make their entries; false: they have none.
inline bool g_entriesExist = true;

// An entry type of a game module built into the test process, recording what reaches it.
class RecordingEntry : public IGameDll {
public:
    explicit RecordingEntry(std::string name) : m_name(std::move(name)) {}
    void Start() override { Call("Start"); }
    void Update() override { Call("Update"); }
    void FixedUpdate() override { Call("FixedUpdate"); }
    void OnDrawGizmos() override { Call("OnDrawGizmos"); }
    void OnDestroy() override { Call("OnDestroy"); }
    void OnApplicationQuit() override { Call("OnApplicationQuit"); }
    std::any OnMono2GameDll(const std::string& func, const std::vector<std::any>& data) override;

private:
    void Call(const std::string& what) const;

    std::string m_name;
};

// The two game modules as modules of the test process, their entries RecordingEntry "first" and "main".
void RegisterBuiltinGame(const std::string& firstPassName, const std::string& mainName);

class GameMainTest : public ::testing::Test {
protected:
    explicit GameMainTest(engine::RuntimePlatform platform = engine::RuntimePlatform::OSXEditor);
    ~GameMainTest() override;

    GameMain& Boot() { return GameMain::GetInstance(); }
    void PressEscape() { world->GetInput().PressKey(engine::KeyCode::Escape); }
    void ReleaseEscape() { world->GetInput().ReleaseKey(engine::KeyCode::Escape); }
    std::vector<std::string> TakeCalls() { return std::exchange(g_calls, {}); }

    TestWorld world;
};

}  // namespace keel::test
