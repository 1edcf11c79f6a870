// The demo game's main module: it says which resource version it runs on, keeps a timer going,
// and reports its first window a few frames after starting, which ends the update screen. It opens
// the window HeroWindow out of the UI set's bundles (its image shows a texture of a dependency
// bundle) and closes it two ticks later, giving back its resources. With the setting
// "demo.restart" at 1 it restarts the game logic once, after its second tick; the restarted game
// opens the window again and removes the restart's cover once it is up. With "demo.missing" at 1
// it also asks for a window whose bundle the UI set's list lacks, which fails.

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "boot/GameMain.h"
#include "boot/IGameDll.h"
#include "boot/UDebug.h"
#include "platform/assets/PrefabAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/host/Settings.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/RawImage.h"
#include "resources/AssetbundleLoader.h"
#include "resources/UIResManager.h"
#include "services/CounterManager.h"

namespace GameDll {

class GameDll_Main final : public IGameDll {
public:
    void Start() override {
        const GameMain& boot = GameMain::GetInstance();
        UDebug::Log("[GameDll] 游戏启动，资源版本 " + std::to_string(boot.GameResVersion) +
                    (boot.IsRestartLogic() ? "，逻辑重启" : ""));
        m_timer = CounterManager::GetInstance().AddCounter(kTickMilliseconds, 0, [this] { Tick(); });
        KSN::UIResManager::Initialize([this](bool listRead) {
            if (listRead) {
                LoadHeroWindow();
            }
        });
    }

    void Update() override {
        if (++m_frames == kFramesUntilFirstWindow) {
            UDebug::Log("[GameDll] 首个窗口已加载");
            GameMain& boot = GameMain::GetInstance();
            boot.OnGameStartWndLoaded();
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
    static constexpr int kTicksUntilClose = 2;

    void LoadHeroWindow() {
        m_heroRequest = KSN::UIResManager::LoadPrefabAsync(
            engine::AssetType::Of<engine::PrefabAsset>(), "ui/hero.jpg", "HeroWindow",
            [this](const KSN::ResData& data, const std::any&) { OpenHeroWindow(data); },
            LoadFailed("HeroWindow"));
        // With "demo.missing" at 1 the game also asks for a window of a bundle its list lacks.
        if (engine::World::Instance().GetSettings().GetInt("demo.missing", 0) == 1) {
            KSN::UIResManager::LoadPrefabAsync(
                engine::AssetType::Of<engine::PrefabAsset>(), "ui/missing.jpg", "MissingWindow",
                [](const KSN::ResData&, const std::any&) {}, LoadFailed("MissingWindow"));
        }
    }

    static ABRequest::SharpErrorFunc LoadFailed(std::string window) {
        return [window = std::move(window)](ABRequestResult result) {
            UDebug::LogError("[GameDll] 界面加载失败 " + window + " " +
                             std::to_string(static_cast<int>(result)));
        };
    }

    void OpenHeroWindow(const KSN::ResData& data) {
        engine::World& world = engine::World::Instance();
        const auto& prefab = static_cast<const engine::PrefabAsset&>(*data.m_Obj);
        m_heroWindow = prefab.Instantiate(world, world.Find("GlobalUI/GlobalCanvas")).front();
        KSN::UIResManager::ResouceIdCollect(m_heroWindow.Get(), data.m_Id);
        const engine::RawImage* image = m_heroWindow->GetComponent<engine::RawImage>();
        const engine::Texture2D* texture = image != nullptr ? image->texture.Get() : nullptr;
        UDebug::Log(texture == nullptr
                        ? std::string("[GameDll] 界面已打开 HeroWindow 没有纹理")
                        : "[GameDll] 界面已打开 HeroWindow 纹理 " + texture->GetName() + " " +
                              std::to_string(texture->Width()) + "x" + std::to_string(texture->Height()));
        m_closeAtTick = m_ticks + kTicksUntilClose;
        GameMain& boot = GameMain::GetInstance();
        if (boot.IsRestartLogic()) {
            boot.CloseBackGameUI();
            UDebug::Log("[GameDll] 重启遮罩已关闭");
        }
    }

    void CloseHeroWindow() {
        // The window holds one id, the one its template's request was served with.
        KSN::UIResManager::ResouceIdReturn(
            m_heroWindow.Get(), [this](int64_t) { KSN::UIResManager::UnloadPrefab(m_heroRequest); });
        engine::World::Instance().Destroy(*m_heroWindow);
        m_heroRequest = nullptr;
        const AssetbundleLoader* loader = KSN::UIResManager::Loader();
        UDebug::Log(std::string("[GameDll] 界面已关闭 HeroWindow，HasLoading ") +
                    (loader != nullptr && loader->HasLoading() ? "true" : "false"));
    }

    void Tick() {
        UDebug::Log("[GameDll] 计时器 " + std::to_string(++m_ticks));
        if (m_heroWindow && m_ticks == m_closeAtTick) {
            CloseHeroWindow();
        }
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
    std::shared_ptr<ABRequest> m_heroRequest;
    engine::Ref<engine::SceneObject> m_heroWindow;
    int m_closeAtTick = 0;
};

}  // namespace GameDll

extern "C" engine::ModuleObject* keel_create_instance(const char* typeName) {
    if (std::string_view(typeName) == "GameDll.GameDll_Main") {
        return std::make_unique<GameDll::GameDll_Main>().release();
    }
    return nullptr;
}
