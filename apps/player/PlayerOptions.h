#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/player/UsageError.h"
#include "platform/host/ApplicationOverrides.h"

namespace keel::player {

// The player's command line.
struct PlayerOptions {
    std::filesystem::path package;
    engine::ApplicationOverrides overrides;
    std::vector<std::pair<std::string, int32_t>> settings;  // --set KEY=INT, in order
    std::optional<int64_t> frames;
    std::optional<double> seconds;
    bool headless = false;
    // Stop once the update has handed over and the game has started.
    bool untilStarted = false;
    // Press the confirm button of every dialog that appears.
    bool confirmDialogs = false;
    std::optional<std::filesystem::path> logFile;
    // --help (or -h) anywhere: print the usage and run nothing; no other flag is read.
    bool help = false;

    // Throws UsageError naming the flag for anything it cannot use.
    static PlayerOptions Parse(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::player
