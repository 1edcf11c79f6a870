// A package's app.json as the player reads it, then every setting as the services read theirs and
// the layer table as the scene reads it. FromPackage raises engine::Exception for anything unusable;
// what it accepts must be readable without another error.

#include <map>
#include <string>

#include "FuzzTarget.h"
#include "platform/core/Exception.h"
#include "platform/host/Application.h"
#include "platform/scene/Layers.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

void ReadSettings(const engine::Application& application) {
    for (const auto& [key, value] : application.Settings().items()) {
        (void)application.SettingString(key, "");
        (void)application.SettingInt(key, 0);
    }
}

// The layer table reads app.json's "layers" through the running world; without one it knows the
// built-in layers only, which the package's cannot rename.
void ReadLayers(const engine::Application& application) {
    const nlohmann::json layers = application.Settings().value("layers", nlohmann::json::object());
    std::map<std::string, int> builtin;
    if (layers.is_object()) {
        for (const auto& [name, index] : layers.items()) {
            builtin[name] = engine::Layers::NameToLayer(name);
        }
    }
    const keel::test::TestWorld world(
        application.Platform(), [&](engine::ApplicationConfig& config) { config = application.Config(); });
    for (const auto& [name, index] : builtin) {
        const int layer = engine::Layers::NameToLayer(name);
        keel::fuzz::Require(layer == engine::Layers::NoLayer || layer == index || layers[name] == layer,
                            "a package layer whose index is not the one the setting gives");
    }
    for (int layer = 0; layer < 32; ++layer) {
        (void)engine::Layers::LayerToName(layer);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const keel::test::TempFolder package;
    keel::test::WriteFile(package.path() / "app.json", keel::fuzz::Text(data, size));
    try {
        const engine::Application application =
            engine::Application::FromPackage(package.path(), {.dataFolder = package.path() / "writable"});
        ReadSettings(application);
        ReadLayers(application);
    } catch (const engine::Exception&) {
    }
    return 0;
}
