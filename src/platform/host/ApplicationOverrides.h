#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace engine {

// What the player's command line puts above the package's app.json. An absent value keeps the
// package's own. Meant to be made with designated initialisers of just the fields given.
struct ApplicationOverrides {
    std::optional<std::string> platform{};  // a name Application::ParsePlatform accepts
    std::optional<std::string> version{};
    std::optional<std::filesystem::path> dataFolder{};  // the writable data folder
    std::optional<bool> debugBuild{};
};

}  // namespace engine
