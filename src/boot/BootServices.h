#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What the subsystems above the boot root add to its frame and to its logic restart. The boot
// root sits at the bottom of keel's dependency order, yet its frame sends the back key through the
// platform bridge and drives the timer service, and its restart must tear down services it cannot
// name; those subsystems register their part here when the library loads (see
// src/services/BootServiceRegistration.cpp), so boot never includes them. Main thread only.
//
// Restart teardown: a service that holds state of the running game registers how to drop it, under
// the stage its kind belongs to. GameMain::RestartLogic runs every stage in the order below, after
// the game modules received OnDestroy and before the new game starts (one frame later, once the
// destructions of scene objects took effect); within a stage, teardowns run in the order they were
// added. A teardown must leave its service usable, since the restarted game uses it again. One
// that throws is logged with its stack trace and the rest still run: a half-done teardown would
// leave old-game state behind for the new game.
class BootServices {
public:
    // Receives the back key; `useSdkPass` is the boot root's m_UseSDKPass.
    using BackKeyHandler = std::function<void(bool useSdkPass)>;
    using FrameService = std::function<void()>;
    using RestartTeardown = std::function<void()>;

    enum class RestartStage {
        SoundHost,        // the game's sound service object
        Timers,           // the timer service
        ResourceLoaders,  // every asset bundle loader (in instance-id order), each disposing its store
        ResourceFacades,  // the resource managers' loaders and collected ids
        ServiceHosts,     // named host objects: shaders, the WebSocket client, the bundle fetch host
        GameState,        // other services holding game state (notification tree, texture container)
        EventHub,         // every event subscription, last: the stages above may still raise events
    };

    static BootServices& Instance();

    void SetBackKeyHandler(BackKeyHandler handler) { m_backKey = std::move(handler); }
    // Frame services run in the order they were added, after the game modules' update.
    void AddFrameService(FrameService service) { m_frameServices.push_back(std::move(service)); }

    // Returns an id for RemoveRestartTeardown; an absent teardown is not added and gives 0.
    uint64_t AddRestartTeardown(RestartStage stage, RestartTeardown teardown);
    // Removing an unknown id, or removing twice, does nothing.
    void RemoveRestartTeardown(uint64_t id);
    // A teardown that destroys every root scene object of that name, active or not.
    static RestartTeardown DestroyingRoots(std::string name);

    void HandleBackKey(bool useSdkPass) const;
    // Runs the frame services in order while `gameRunning()` holds: a service that ends the game
    // (a timer that restarts it) keeps the rest of this frame from running.
    void RunFrameServices(const std::function<bool()>& gameRunning) const;
    void RunRestartTeardown() const;

private:
    struct Teardown {
        uint64_t id;
        RestartStage stage;
        RestartTeardown run;
    };

    BackKeyHandler m_backKey;
    std::vector<FrameService> m_frameServices;
    std::vector<Teardown> m_teardowns;
    uint64_t m_nextTeardownId = 0;
};
