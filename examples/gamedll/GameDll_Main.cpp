// The demo game's main module: it says which resource version it runs on, keeps a timer going,
// and reports its first window a few frames after starting, which ends the update screen.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/GameMain.h"
#include "boot/IGameDll.h"
#include "boot/UDebug.h"
#include "services/CounterManager.h"

namespace GameDll {

class GameDll_Main final : public IGameDll {
public:
    void Start() override {
        UDebug::Log("[GameDll] 游戏启动，资源版本 " + std::to_string(GameMain::GetInstance().GameResVersion));
        m_timer = CounterManager::GetInstance().AddCounter(kTickMilliseconds, 0, [this] { Tick(); });
    }

    void Update() override {
        if (++m_frames == kFramesUntilFirstWindow) {
            UDebug::Log("[GameDll] 首个窗口已加载");
            GameMain::GetInstance().OnGameStartWndLoaded();
        }
    }

    void FixedUpdate() override {}
    void OnDrawGizmos() override {}

    void OnDestroy() override {
        CounterManager::GetInstance().RemoveCounter(m_timer);
        UDebug::Log("[GameDll] 游戏结束，计时器触发 " + std::to_string(m_ticks) + " 次");
    }

    void OnApplicationQuit() override { UDebug::Log("[GameDll] 应用退出"); }

    std::any OnMono2GameDll(const std::string& func, const std::vector<std::any>&) override {
        return func == "ticks" ? std::any(m_ticks) : std::any();
    }

private:
    static constexpr int32_t kTickMilliseconds = 500;
    static constexpr int kFramesUntilFirstWindow = 3;

    void Tick() { UDebug::Log("[GameDll] 计时器 " + std::to_string(++m_ticks)); }

    int64_t m_timer = 0;
    int m_frames = 0;
    int m_ticks = 0;
};

}  // namespace GameDll

extern "C" engine::ModuleObject* keel_create_instance(const char* typeName) {
    if (std::string_view(typeName) == "GameDll.GameDll_Main") {
        return std::make_unique<GameDll::GameDll_Main>().release();
    }
    return nullptr;
}
