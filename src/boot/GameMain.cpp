#include "boot/GameMain.h"

#include <stdexcept>

#include <unistd.h>

#include "boot/BaseEvent.h"
#include "boot/BootServices.h"
#include "boot/GameDllLoader_SystemDll.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/host/Settings.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"
#include "platform/ui/LogViewer.h"

KEEL_COMPONENT(GameMain, m_EnableClickLog, m_ShowIp, m_GuideTest, m_OpenGuide, m_OutNetwork, m_EscapeCg, m_UseAB,
               m_PrintCityMapCell, m_TestServerVersion, m_EnableRealName, m_IsEnableSystemUnlock, m_UseSDKPass,
               m_UnlockCloud);

namespace {

engine::SceneObject& RequireRoot(engine::World& world, const char* name) {
    engine::SceneObject* object = world.FindRoot(name);
    if (object == nullptr) {
        throw std::logic_error(std::string("[GameMain] the scene has no object \"") + name + "\"");
    }
    return *object;
}

constexpr const char* kCoverPath = "GlobalCanvas/Mask/BackGame";

engine::Routine CallNextFrame(std::function<void()> call) {
    co_await engine::NextFrame();
    if (call) {
        call();
    }
}

}  // namespace

GameMain::GameMain() = default;

GameMain::~GameMain() = default;

std::string GameMain::AppId() {
    return engine::World::Instance().GetApplication().SettingString("analyticsAppId", "");
}

GameMain& GameMain::GetInstance() {
    if (!m_Instance) {
        throw std::logic_error("GameMain: there is no boot object");
    }
    return *m_Instance;
}

int32_t GameMain::CurrentThreadId() { return static_cast<int32_t>(gettid()); }

void GameMain::Awake() {
    m_Instance = this;
    m_MainThreadId = CurrentThreadId();
    engine::SceneObject* updateManager = GetSceneObject().Find("UpdateManager");
    if (updateManager == nullptr) {
        throw std::logic_error("[GameMain] the boot object has no child \"UpdateManager\"");
    }
    updateManager->SetActive(true);
}

void GameMain::StartGame(std::function<void()> onWindowLoaded) {
    onGameStartWndLoaded = std::move(onWindowLoaded);
    m_IsStartGame = true;
    ReadSettingsSwitches();
    KeepBootObjects();
    engine::World& world = GetWorld();
    world.GetTime().SetTimeScale(1.0);
    world.GetScreen().SetSleepTimeout(engine::Screen::NeverSleep);
    m_Game = std::make_unique<GameDllLoader_SystemDll>();
    m_Game->Init();
    m_DefaultCamera = GetSceneObject().GetComponentInChildren<engine::Camera>();
    if (m_ShowIp || world.GetApplication().IsDebugBuild()) {
        ArmLogViewer();
    }
}

void GameMain::ReadSettingsSwitches() {
    engine::Settings& settings = GetWorld().GetSettings();
    if (settings.HasKey("GM使用SDK")) {
        m_UseSDKPass = settings.GetInt("GM使用SDK", 0) == 1;
        engine::Log::Info(m_UseSDKPass ? "ksn 通过GM改变使用sdk为true" : "ksn 通过GM改变使用sdk为false");
    }
    if (settings.HasKey("unlock")) {
        m_IsEnableSystemUnlock = true;
    }
}

void GameMain::KeepBootObjects() {
    engine::World& world = GetWorld();
    GetSceneObject().DontDestroyOnLoad();
    RequireRoot(world, "GlobalUI").DontDestroyOnLoad();
    engine::SceneObject& fit = RequireRoot(world, "Fit16_9UI");
    fit.DontDestroyOnLoad();
    fit.SetActive(true);
}

void GameMain::ArmLogViewer() const {
    auto* viewer = GetWorld().FindObjectOfType<engine::LogViewer>(true);
    if (viewer == nullptr) {
        return;
    }
    const nlohmann::json& settings = GetWorld().GetApplication().Settings();
    const auto sequence = settings.find("logViewerUnlockSequence");
    if (sequence == settings.end() || !sequence->is_array()) {
        engine::Log::Warning("[GameMain] the log viewer has no unlock sequence (setting \"logViewerUnlockSequence\")");
        return;
    }
    viewer->SetUnlockSequence(sequence->get<std::vector<int>>());
}

void GameMain::OnGameStartWndLoaded() {
    if (onGameStartWndLoaded) {
        onGameStartWndLoaded();
    }
}

bool GameMain::IsEnableSystemUnlock() {
    const engine::RuntimePlatform platform = GetWorld().GetApplication().Platform();
    if (platform == engine::RuntimePlatform::Android || platform == engine::RuntimePlatform::IPhonePlayer) {
        m_IsEnableSystemUnlock = true;
        return true;
    }
    return m_IsEnableSystemUnlock;
}

std::any GameMain::CallGameDllFunction(const std::string& func, const std::vector<std::any>& data) {
    return m_Game ? m_Game->OnMono2GameDll(func, data) : std::any();
}

void GameMain::NextFrameCall(std::function<void()> call) { StartRoutine(CallNextFrame(std::move(call))); }

void GameMain::RestartLogic() {
    if (m_RestartPending) {
        engine::Log::Warning("[GameMain] RestartLogic: a restart is already pending, this call is ignored");
        return;
    }
    if (!m_Game) {
        m_IsStartGame = false;
        return;
    }
    // Looked up first: a scene without the cover must not leave a game that is stopped but not restarted.
    engine::SceneObject& cover = RequireBackGame();
    m_IsStartGame = false;
    m_RestartPending = true;
    engine::Log::Info("[GameMain] RestartLogic");
    cover.SetActive(true);
    m_Game->Destroy();
    StopAllRoutines();
    BootServices::Instance().RunRestartTeardown();
    m_IsRestartLogic = true;
    StartRoutine(StartGameAgainNextFrame());
}

engine::Routine GameMain::StartGameAgainNextFrame() {
    // Past this frame's end and into the next frame: the destructions the teardown asked for
    // happen after the end-of-frame waits, and the new game must not meet the old loaders and
    // hosts. Asked for between frames, the destructions come at the end of the next frame.
    co_await engine::EndOfFrame();
    co_await engine::NextFrame();
    m_Game = std::make_unique<GameDllLoader_SystemDll>();
    try {
        m_Game->Init();
    } catch (...) {
        engine::Log::Write(engine::LogType::Exception,
                           "[GameMain] RestartLogic: " + engine::DescribeException(std::current_exception()));
    }
    m_IsStartGame = true;
    m_RestartPending = false;
}

void GameMain::CloseBackGameUI() {
    RequireBackGame().SetActive(false);
}

engine::SceneObject& GameMain::RequireBackGame() const {
    engine::SceneObject* globalUi = GetWorld().FindRoot("GlobalUI");
    engine::SceneObject* cover = globalUi == nullptr ? nullptr : globalUi->Find(kCoverPath);
    if (cover == nullptr) {
        throw std::logic_error(std::string("[GameMain] the scene has no cover \"GlobalUI/") + kCoverPath +
                               "\"");
    }
    return *cover;
}

void GameMain::Update() {
    if (GetWorld().GetInput().GetKeyDown(engine::KeyCode::Escape)) {
        // The back key belongs to the platform in this frame: neither the game nor the timers run.
        BootServices::Instance().HandleBackKey(m_UseSDKPass);
        return;
    }
    if (!m_IsStartGame) {
        return;
    }
    if (m_Game) {
        m_Game->Update();
    }
    // A module or a timer may restart the game: the rest of this frame then belongs to the restart.
    BootServices::Instance().RunFrameServices([this] { return m_IsStartGame; });
}

void GameMain::OnApplicationPause(bool paused) {
    if (m_IsStartGame) {
        BaseEvent::GetInstance().OnApplicationPause.Invoke(paused);
    }
}

void GameMain::OnApplicationQuit() {
    if (!m_IsStartGame) {
        return;
    }
    if (m_Game) {
        m_Game->OnApplicationQuit();
    }
    engine::Log::Info("[GameMain] OnApplicationQuit");
}

void GameMain::OnDestroy() {
    if (!m_IsStartGame) {
        return;
    }
    if (m_Game) {
        m_Game->Destroy();
    }
    engine::Log::Info("[GameMain] OnDestroy");
}
