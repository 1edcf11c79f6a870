#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Camera.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

class GameDllLoader_SystemDll;

// The boot root, on the first scene's object "GameMain": activates the update driver, starts the
// game when the update hands over, and forwards every frame and the application's pause, quit and
// destroy notices to the game modules. One per process, reached by GetInstance(). Main thread only.
class GameMain : public engine::Component {
public:
    GameMain();
    ~GameMain() override;

    // Switches set in the first scene.
    bool m_EnableClickLog = false;
    bool m_ShowIp = true;
    bool m_GuideTest = false;
    bool m_OpenGuide = false;
    bool m_OutNetwork = true;
    bool m_EscapeCg = false;
    bool m_UseAB = true;
    bool m_PrintCityMapCell = false;
    std::string m_TestServerVersion;
    bool m_IsMinimalBundlesPackage = false;
    bool m_EnableRealName = false;
    bool m_IsEnableSystemUnlock = false;
    bool m_UseSDKPass = false;
    bool m_UnlockCloud = false;
    engine::Ref<engine::Camera> m_DefaultCamera;
    std::unique_ptr<GameDllLoader_SystemDll> m_Game;
    std::function<void()> onGameStartWndLoaded;
    bool m_IsStartGame = false;
    int32_t GameResVersion = 0;
    bool m_IsRestartLogic = false;

    static inline engine::Ref<GameMain> m_Instance;
    static inline std::string m_remoteAsssetsDownloadURLRoot;
    static inline int32_t m_WaitInstanceDownloadNum = 0;
    static inline int32_t m_MainThreadId = 0;

    // The analytics application identifier, the app.json setting "analyticsAppId".
    static std::string AppId();

    // Throws std::logic_error when there is no boot object.
    static GameMain& GetInstance();

    // Starts the game once; called by the update driver.
    void StartGame(std::function<void()> onGameStartWndLoaded);
    void OnGameStartWndLoaded();
    bool IsEnableRealName() const { return m_EnableRealName && !m_UseSDKPass; }
    bool IsEnableServerIpList() const { return !m_UseSDKPass; }
    bool IsEnableSystemUnlock();
    std::any CallGameDllFunction(const std::string& func, const std::vector<std::any>& data);
    engine::Camera* GetDefaultCamera() const { return m_DefaultCamera.Get(); }
    // Runs `call` (when present) one frame later; stops with the boot object.
    void NextFrameCall(std::function<void()> call);

    // A small id of the calling thread, comparable with m_MainThreadId.
    static int32_t CurrentThreadId();

protected:
    void Awake() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void ReadSettingsSwitches();
    void KeepBootObjects();
    void ArmLogViewer() const;
};
