#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/player/UsageError.h"
#include "platform/host/ApplicationOverrides.h"
#include "platform/host/ScreenRect.h"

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
    // The simulated screen; the screen's defaults when absent. The safe area lies within it.
    std::optional<std::pair<int32_t, int32_t>> resolution;
    std::optional<engine::ScreenRect> safeArea;
    // The last frame's pixels, written when the run stops.
    std::optional<std::filesystem::path> screenshot;
    // Seconds since the first frame at which a frame is captured: the listed ones, ascending, or
    // one every captureEvery seconds from 0. Captures go to captureDir and/or the contact sheet.
    std::vector<double> captureAt;
    std::optional<double> captureEvery;
    std::optional<std::filesystem::path> captureDir;
    std::optional<std::filesystem::path> contactSheet;
    // Scripted taps, drags and keys (InputScript).
    std::optional<std::filesystem::path> inputFile;
    // --help (or -h) anywhere: print the usage and run nothing; no other flag is read.
    bool help = false;

    // Throws UsageError naming the flag for anything it cannot use.
    static PlayerOptions Parse(const std::vector<std::string>& arguments);
    static const char* Usage();
};

}  // namespace keel::player
