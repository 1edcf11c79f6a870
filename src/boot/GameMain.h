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
#include "platform/scene/Routine.h"

namespace engine {
class SceneObject;
}

class GameDllLoader_SystemDll;

// The boot root, on the first scene's object "GameMain": activates the update driver, starts the
// game when the update hands over, and forwards every frame and the application's pause, quit and
// destroy notices to the game modules. One per process, reached by GetInstance(). Main thread only.
//
// The logic restart (RestartLogic) tears the running game down and starts the game modules again
// from a new loader, without the update flow: while it is pending (from the call to the routine
// phase of the next frame, after that frame's destructions) a frame only handles the back key and
// pause, quit and destroy notices do not reach the game. What the services tear down they register
// in BootServices.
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
    // Runs `call` (when present) one frame later; stops with the boot object, and at a restart.
    void NextFrameCall(std::function<void()> call);

    // Before StartGame only clears m_IsStartGame. Otherwise, in this order: shows the cover, ends
    // both game modules (OnDestroy), stops the routines the game started on the boot object, runs
    // the services' restart teardown stage by stage, sets m_IsRestartLogic, and starts the new game
    // in the next frame. Throws std::logic_error, with nothing changed, when the scene has no cover;
    // while a restart is pending (until the new game has started) a further call only warns.
    void RestartLogic();
    bool IsRestartLogic() const { return m_IsRestartLogic; }
    // Hides the cover the restart showed; the restarted game calls it once its first screen is up.
    // Throws std::logic_error when the scene has no cover.
    void CloseBackGameUI();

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
    // "BackGame" under "GlobalUI/GlobalCanvas/Mask", active or not.
    engine::SceneObject& RequireBackGame() const;
    engine::Routine StartGameAgainNextFrame();

    bool m_RestartPending = false;
};
