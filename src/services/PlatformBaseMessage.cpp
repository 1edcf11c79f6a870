#include "services/PlatformBaseMessage.h"

namespace GameDll {

PlatformBaseMessage PlatformBaseMessage::ForCommand(PlatformAPI command) {
    return PlatformBaseMessage{std::string(PlatformAPIName(command))};
}

void to_json(nlohmann::ordered_json& json, const PlatformBaseMessage& message) {
    json = nlohmann::ordered_json{{"cmd", message.cmd}};
}

}  // namespace GameDll
