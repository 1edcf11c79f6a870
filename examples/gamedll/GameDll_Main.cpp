// The demo game's main module: it says which resource version it runs on, keeps a timer going,
// and reports its first window a few frames after starting, which ends the update screen. With the
// setting "demo.restart" at 1 it restarts the game logic once, after its second tick; the restarted
// game removes the restart's cover when its first window is up.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/GameMain.h"
#include "boot/IGameDll.h"
#include "boot/UDebug.h"
#include "platform/host/Settings.h"
#include "platform/scene/World.h"
#include "services/CounterManager.h"

namespace GameDll {

class GameDll_Main final : public IGameDll {
public:
    void Start() override {
        const GameMain& boot = GameMain::GetInstance();
        UDebug::Log("[GameDll] 游戏启动，资源版本 " + std::to_string(boot.GameResVersion) +
                    (boot.IsRestartLogic() ? "，逻辑重启" : ""));
        m_timer = CounterManager::GetInstance().AddCounter(kTickMilliseconds, 0, [this] { Tick(); });
    }

    void Update() override {
        if (++m_frames == kFramesUntilFirstWindow) {
            UDebug::Log("[GameDll] 首个窗口已加载");
            GameMain& boot = GameMain::GetInstance();
            boot.OnGameStartWndLoaded();
            if (boot.IsRestartLogic()) {
                boot.CloseBackGameUI();
                UDebug::Log("[GameDll] 重启遮罩已关闭");
            }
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
    static constexpr int kTicksUntilRestart = 2;

    void Tick() {
        UDebug::Log("[GameDll] 计时器 " + std::to_string(++m_ticks));
        GameMain& boot = GameMain::GetInstance();
        if (m_ticks == kTicksUntilRestart && !boot.IsRestartLogic() &&
            engine::World::Instance().GetSettings().GetInt("demo.restart", 0) == 1) {
            UDebug::Log("[GameDll] 重启游戏逻辑");
            boot.RestartLogic();
        }
    }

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
