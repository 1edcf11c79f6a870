// The demo game's first-pass module: the part of a game that must run before the main module,
// here only announcing itself.

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/IGameDll.h"
#include "boot/UDebug.h"

namespace GameDll {

class GameDll_FirstPass_Main final : public IGameDll {
public:
    void Start() override { UDebug::Log("[GameDll_FirstPass] 启动"); }
    void Update() override { ++m_frames; }
    void FixedUpdate() override {}
    void OnDrawGizmos() override {}
    void OnDestroy() override { UDebug::Log("[GameDll_FirstPass] 结束，共 " + std::to_string(m_frames) + " 帧"); }
    void OnApplicationQuit() override {}
    std::any OnMono2GameDll(const std::string&, const std::vector<std::any>&) override { return {}; }

private:
    long m_frames = 0;
};

}  // namespace GameDll

extern "C" engine::ModuleObject* keel_create_instance(const char* typeName) {
    if (std::string_view(typeName) == "GameDll.GameDll_FirstPass_Main") {
        return std::make_unique<GameDll::GameDll_FirstPass_Main>().release();
    }
    return nullptr;
}
