#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/ChildProcess.h"

namespace keel::test {

// The programs of this build (keel-publish, keel-player) as tests and benchmarks run them: started
// directly with an argument vector, never through a shell.

// The path of the program `name` of this build.
std::string KeelProgram(std::string_view name);

using ProgramResult = ChildProcess::Captured;

// Runs the program `name` of this build to its end with `arguments`, both its streams captured.
ProgramResult RunKeelProgram(std::string_view name, std::vector<std::string> arguments);
// keel-publish with `arguments`.
ProgramResult RunPublish(std::vector<std::string> arguments);

// One start of keel-player on a package and a data folder, headless, appending its engine log to
// `log`: until the game has started (exit status 3 if it never does) or for `seconds` of frames.
struct PlayerStart {
    std::filesystem::path package;
    std::filesystem::path data;
    std::filesystem::path log;
    int seconds = 60;
    bool untilStarted = true;
    // Settings written before the start, "KEY=INT" each (the player's --set).
    std::vector<std::string> settings = {};

    // The whole command, the program first.
    std::vector<std::string> Command() const;
};

struct PlayerResult {
    int status = -1;
    std::string log;  // what this start appended to the log file
    std::string errors;
};

PlayerResult RunPlayer(const PlayerStart& start);

}  // namespace keel::test
