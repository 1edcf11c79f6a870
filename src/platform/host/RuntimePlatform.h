#pragma once

#include <cstdint>

namespace engine {

// The platform the application runs as. Every platform's behaviour is chosen by the package's
// app.json or the player's command line, so all of them run on one machine.
enum class RuntimePlatform : int32_t {
    Android = 0,
    IPhonePlayer = 1,
    WindowsPlayer = 2,
    OSXPlayer = 3,
    WindowsEditor = 4,
    OSXEditor = 5,
    Other = 6,
};

}  // namespace engine
