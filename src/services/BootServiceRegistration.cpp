// Hands the boot root its part of the game services (see boot/BootServices.h): the back key goes
// to the platform bridge, the timer service runs after the game modules every frame, and a logic
// restart drops every timer.

#include "boot/BootServices.h"
#include "services/CallPlatform.h"
#include "services/CounterManager.h"
#include "services/PlatformBaseMessage.h"

namespace {

void SendExitToPlatform(bool useSdkPass) {
    if (useSdkPass) {
        KSN::CallPlatform::callFunc("VeskoCallPlatform",
                                    GameDll::ToJsonText(GameDll::PlatformBaseMessage::ForCommand(GameDll::PlatformAPI::exit)));
    }
}

const bool g_registered = [] {
    BootServices::Instance().SetBackKeyHandler(SendExitToPlatform);
    BootServices::Instance().AddFrameService([] { GameDll::CounterManager::GetInstance().Update(); });
    BootServices::Instance().AddRestartTeardown(BootServices::RestartStage::Timers,
                                                [] { GameDll::CounterManager::GetInstance().Destroy(); });
    return true;
}();

}  // namespace
