#pragma once

#include <cstdint>
#include <string_view>

namespace GameDll {

// The commands of the platform SDK's command channel. A message carries the member's name
// (PlatformAPIName), never its number.
enum class PlatformAPI : int32_t {
    login = 0,
    switchAccount = 1,
    logout = 2,
    exit = 3,
    onResume = 4,
    onPause = 5,
    onDestroy = 6,
    buy = 7,
    START = 8,
    UPGRADE = 9,
    CREATE = 10,
    Channel = 11,
    test = 12,
};

// The member's name exactly as declared ("switchAccount", "START").
std::string_view PlatformAPIName(PlatformAPI command);

}  // namespace GameDll
