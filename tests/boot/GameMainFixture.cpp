/*
 * Logs what reaches the two test entries into one shared list, so a test can compare the order of
 * calls across both modules. The two modules hand out a RecordingEntry when asked for their type,
 * and the fixture resets the shared state around each test.
 */
#include "GameMainFixture.h"

#include <memory>
#include <string_view>

#include "platform/core/Exception.h"
#include "platform/modules/ModuleRuntime.h"
#include "platform/scene/SceneDocument.h"

namespace keel::test {

std::any RecordingEntry::OnMono2GameDll(const std::string& func, const std::vector<std::any>& data) {
    g_calls.push_back(m_name + ".OnMono2GameDll(" + func + ")");
    return static_cast<int>(data.size());
}

void RecordingEntry::Call(const std::string& what) const {
    const std::string call = m_name + "." + what;
    // Recorded before the hook and the throw, so a failing call still shows in g_calls.
    g_calls.push_back(call);
    if (g_onCall) {
        g_onCall(call);
    }
    if (call == g_failingCall) {
        throw engine::Exception(call + " failed");
    }
}

void RegisterBuiltinGame(const std::string& firstPassName, const std::string& mainName) {
    engine::ModuleRuntime::Instance().RegisterBuiltinModule(firstPassName, [](std::string_view type) {
        return g_entriesExist && type == "GameDll.GameDll_FirstPass_Main"
                   ? std::make_unique<RecordingEntry>("first")
                   : std::unique_ptr<RecordingEntry>();
    });
    engine::ModuleRuntime::Instance().RegisterBuiltinModule(mainName, [](std::string_view type) {
        return g_entriesExist && type == "GameDll.GameDll_Main" ? std::make_unique<RecordingEntry>("main")
                                                                : std::unique_ptr<RecordingEntry>();
    });
}

GameMainTest::GameMainTest(engine::RuntimePlatform platform) : world(platform) {
    g_calls.clear();
    g_failingCall.clear();
    engine::SceneDocument::Instantiate(world.world(), nlohmann::json::parse(kBootScene));
}

GameMainTest::~GameMainTest() {
    // The hook may hold pointers into the test; it is dropped here, before the member world is
    // destroyed.
    g_onCall = nullptr;
    g_entriesExist = true;
}

}  // namespace keel::test
