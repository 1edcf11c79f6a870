// The boot root's own part of the logic restart's teardown (see boot/BootServices.h): the named
// service objects of the game that no keel subsystem owns, and the event hub.

#include "boot/BaseEvent.h"
#include "boot/BootServices.h"

namespace {

// The host object the WebSocket client package makes for itself.
constexpr const char* kWebSocketHostName = "WebSocketClientHost";

const bool g_registered = [] {
    BootServices& services = BootServices::Instance();
    using Stage = BootServices::RestartStage;
    services.AddRestartTeardown(Stage::SoundHost, BootServices::DestroyingRoots("SoundManager"));
    services.AddRestartTeardown(Stage::ServiceHosts, BootServices::DestroyingRoots("ShaderManager"));
    services.AddRestartTeardown(Stage::ServiceHosts, BootServices::DestroyingRoots(kWebSocketHostName));
    services.AddRestartTeardown(Stage::EventHub, BaseEvent::Destroy);
    return true;
}();

}  // namespace
