#pragma once

#include <functional>
#include <vector>

// What the subsystems above the boot root add to its frame. The boot root sits at the bottom of
// keel's dependency order, yet its frame sends the back key through the platform bridge and
// drives the timer service; those subsystems register their part here when the library loads
// (see src/services/BootServiceRegistration.cpp), so boot never includes them. Main thread only.
class BootServices {
public:
    // Receives the back key; `useSdkPass` is the boot root's m_UseSDKPass.
    using BackKeyHandler = std::function<void(bool useSdkPass)>;
    using FrameService = std::function<void()>;

    static BootServices& Instance();

    void SetBackKeyHandler(BackKeyHandler handler) { m_backKey = std::move(handler); }
    // Frame services run in the order they were added, after the game modules' update.
    void AddFrameService(FrameService service) { m_frameServices.push_back(std::move(service)); }

    void HandleBackKey(bool useSdkPass) const;
    void RunFrameServices() const;

private:
    BackKeyHandler m_backKey;
    std::vector<FrameService> m_frameServices;
};
