#include "services/PlatformAPI.h"

#include "platform/core/Exception.h"

namespace GameDll {

std::string_view PlatformAPIName(PlatformAPI command) {
    switch (command) {
        case PlatformAPI::login:
            return "login";
        case PlatformAPI::switchAccount:
            return "switchAccount";
        case PlatformAPI::logout:
            return "logout";
        case PlatformAPI::exit:
            return "exit";
        case PlatformAPI::onResume:
            return "onResume";
        case PlatformAPI::onPause:
            return "onPause";
        case PlatformAPI::onDestroy:
            return "onDestroy";
        case PlatformAPI::buy:
            return "buy";
        case PlatformAPI::START:
            return "START";
        case PlatformAPI::UPGRADE:
            return "UPGRADE";
        case PlatformAPI::CREATE:
            return "CREATE";
        case PlatformAPI::Channel:
            return "Channel";
        case PlatformAPI::test:
            return "test";
    }
    throw engine::Exception("PlatformAPI: no command has the value " +
                            std::to_string(static_cast<int32_t>(command)));
}

}  // namespace GameDll
