#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "services/PlatformBaseMessage.h"

namespace GameDll {

// A command with the player's role, for the SDK's role reports (START, UPGRADE, CREATE).
// Numbers such as levels and times travel as text.
struct PlatformRoleInfoMessage : PlatformBaseMessage {
    std::string ServerID;
    std::string ServerName;
    std::string ServerStartTime;
    std::string GameRoleName;
    std::string GameRoleID;
    std::string GameRoleLevel;
    std::string VipLevel;
    std::string GameBalance;
    std::string PartyName;
    std::string CreateRoleTime;
};

// The base's members, then this record's in declaration order.
void to_json(nlohmann::ordered_json& json, const PlatformRoleInfoMessage& message);

}  // namespace GameDll
