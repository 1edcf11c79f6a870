#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host/RuntimePlatform.h"

namespace engine {

// The plain settings an Application reports. Application::FromPackage fills it from a package;
// tests may fill one directly. Paths are absolute, without a trailing separator.
struct ApplicationConfig {
    RuntimePlatform platform = RuntimePlatform::Other;
    bool editor = false;  // the editor switch; the two editor platforms are editors regardless
    bool debugBuild = false;
    std::string version;
    std::string productName;
    std::string packagePath;
    std::string persistentDataPath;       // the writable data folder
    std::string streamingAssetsPath;      // the package's data folder, PACKAGE/data
    std::string dataPath;                 // the application data path, PACKAGE/project/Assets by default
    std::vector<std::string> moduleKeys;  // trusted Ed25519 public keys of game modules, hex
    nlohmann::json settings = nlohmann::json::object();
};

}  // namespace engine
