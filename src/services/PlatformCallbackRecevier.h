#pragma once

#include <string>

#include "platform/scene/Component.h"

namespace engine {
class Application;
}

namespace GameDll {

// The incoming half of the platform bridge: the platform side delivers its replies and
// notifications, "command|value", to OnReceivePlatformMessage of this component through
// engine::MessageDelivery, addressing the scene object by ObjectName(). Each message goes to the
// game as BaseEvent's OnPlatformMessageReceived and its command to Sdk2CpTongJi. The object
// survives scene changes so notifications keep arriving after the boot scene. Main thread only.
class PlatformCallbackRecevier : public engine::Component {
public:
    // The app.json setting that names the receiver's scene object, for the platform side and the
    // receiver alike.
    static constexpr const char* ObjectNameSetting = "platformReceiverObject";
    // Without the setting the object is named after the component.
    static constexpr const char* DefaultObjectName = "PlatformCallbackRecevier";

    // Set by the game when it asks the platform for switchAccount itself; the next "logout"
    // notification is then its own doing and is swallowed (and clears the flag).
    static inline bool m_IsVeskoCallSwitchLogin = false;

    static std::string ObjectName(const engine::Application& application);

    // Splits `data` at its bars: the command is the first piece; the value is the second when there
    // are exactly two, else the whole text. Logs the message, with the value hidden for account
    // and payment commands.
    void OnReceivePlatformMessage(const std::string& data);

protected:
    // Warns when the object's name is not the one the platform side addresses.
    void Awake() override;
    void OnEnable() override;
    void Start() override;
};

}  // namespace GameDll
