#pragma once

#include <memory>
#include <string>

#include "boot/MulticastEvent.h"

// The process-wide event hub through which the boot root and the platform bridge notify the game
// modules. Destroy() drops every subscription (a logic restart does this). Main thread only.
class BaseEvent {
public:
    // Raised while the game runs: true when the application goes to the background.
    MulticastEvent<bool> OnApplicationPause;
    // An analytics event to send, by name.
    MulticastEvent<const std::string&> OnSendTongjiTrack;
    // A platform command and its payload, for each received platform message passed on.
    MulticastEvent<const std::string&, const std::string&> OnPlatformMessageReceived;

    static BaseEvent& GetInstance();
    static void Destroy();

private:
    static inline std::unique_ptr<BaseEvent> m_Instance;
};
