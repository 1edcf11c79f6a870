#include "services/PlatformRoleInfoMessage.h"

namespace GameDll {

void to_json(nlohmann::ordered_json& json, const PlatformRoleInfoMessage& message) {
    to_json(json, static_cast<const PlatformBaseMessage&>(message));
    json["ServerID"] = message.ServerID;
    json["ServerName"] = message.ServerName;
    json["ServerStartTime"] = message.ServerStartTime;
    json["GameRoleName"] = message.GameRoleName;
    json["GameRoleID"] = message.GameRoleID;
    json["GameRoleLevel"] = message.GameRoleLevel;
    json["VipLevel"] = message.VipLevel;
    json["GameBalance"] = message.GameBalance;
    json["PartyName"] = message.PartyName;
    json["CreateRoleTime"] = message.CreateRoleTime;
}

}  // namespace GameDll
