#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/host/ApplicationConfig.h"
#include "platform/host/ApplicationOverrides.h"
#include "platform/host/RuntimePlatform.h"

namespace engine {

// The application as the engine reports it: platform, editor and debug flags, version, folders,
// trusted module keys and the package's service settings. Built once from the package; read on
// the main thread.
class Application {
public:
    explicit Application(ApplicationConfig config);

    // Reads PACKAGE/app.json, checks its settings (PackageSettings), applies the overrides and makes
    // sure the writable data folder exists and can be written. Throws engine::Exception with a
    // one-line message naming the file or folder and the problem for every unusable input.
    static Application FromPackage(const std::filesystem::path& packageDir,
                                   const ApplicationOverrides& overrides);
    // Defaults for tests: version "1.0.0", product "keel-tests", folders derived from the two
    // given ones as FromPackage derives them. Creates nothing.
    static Application ForTests(RuntimePlatform platform, const std::filesystem::path& writableDir,
                                const std::filesystem::path& packageDir);

    // Names: android, ios, windows, mac, windows-editor, mac-editor, other.
    static std::optional<RuntimePlatform> ParsePlatform(std::string_view name);
    static std::string_view PlatformName(RuntimePlatform platform);
    // Where the writable data folder goes when none is given: $XDG_DATA_HOME (or ~/.local/share)
    // followed by /keel/PRODUCT.
    static std::filesystem::path DefaultDataFolder(std::string_view productName);

    const ApplicationConfig& Config() const { return m_config; }
    RuntimePlatform Platform() const { return m_config.platform; }
    bool IsEditor() const;
    bool IsDebugBuild() const { return m_config.debugBuild; }
    const std::string& Version() const { return m_config.version; }
    const std::string& ProductName() const { return m_config.productName; }
    const std::string& PackagePath() const { return m_config.packagePath; }
    const std::string& PersistentDataPath() const { return m_config.persistentDataPath; }
    const std::string& StreamingAssetsPath() const { return m_config.streamingAssetsPath; }
    const std::string& DataPath() const { return m_config.dataPath; }
    const std::vector<std::string>& ModuleKeys() const { return m_config.moduleKeys; }

    // The "settings" object of app.json (an empty object when absent).
    const nlohmann::json& Settings() const { return m_config.settings; }
    // The fallback when the key is absent; also, with a warning in the log, when it has another type.
    std::string SettingString(std::string_view key, std::string_view fallback) const;
    int64_t SettingInt(std::string_view key, int64_t fallback) const;
    bool SettingBool(std::string_view key, bool fallback) const;

    void Quit() { m_quitRequested = true; }
    bool IsQuitRequested() const { return m_quitRequested; }

private:
    const nlohmann::json* FindSetting(std::string_view key) const;

    ApplicationConfig m_config;
    bool m_quitRequested = false;
};

}  // namespace engine
