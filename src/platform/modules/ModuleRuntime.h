#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modules/AotMetadata.h"
#include "platform/modules/HomologousImageMode.h"
#include "platform/modules/LoadImageErrorCode.h"
#include "platform/modules/Module.h"

namespace engine {

// Runs the game modules: checks their signatures, loads them from memory, lists them, and keeps
// the supplementary metadata of ahead-of-time compiled assemblies.
//
// A module is a shared library exporting keel_create_instance (see ModuleObject.h). It is loaded
// only after its detached Ed25519 signature has been verified against the application's trusted
// keys (app.json "moduleKeys"); before that its bytes are nowhere the process could run them. An
// unsigned or wrongly signed module is refused with an error in the engine log; only an editor or
// debug build loads it, with a warning.
//
// Loaded libraries are never unloaded, not even when the runtime is destroyed: objects a module
// made, their virtual functions, and anything the module's initialisers registered still point
// into its code. Reloading a module (a logic restart) therefore maps a second copy with fresh
// statics, and the list grows by one.
//
// One process-wide runtime is reached by Instance(); tests make their own. Main thread only.
class ModuleRuntime {
public:
    ModuleRuntime() = default;
    ModuleRuntime(const ModuleRuntime&) = delete;
    ModuleRuntime& operator=(const ModuleRuntime&) = delete;

    static ModuleRuntime& Instance();
    // How the runtime is named in log lines.
    static std::string_view ProductName() { return "keel-modules"; }

    // Verifies and loads a library from its bytes; symbols are its separate debug information,
    // optional (see Module::SymbolBytes). The trusted keys and the editor and debug flags come
    // from World::Instance().GetApplication(). Null when refused, with the reason, naming the
    // module, in the engine log: not signed, or not signed by a trusted key for this very name
    // (outside editor and debug builds), not loadable (the dynamic loader's message), or no keel_create_instance.
    // Throws engine::Exception when a trusted key is malformed or the system cannot provide the
    // memory to load from.
    const Module* LoadModule(std::string_view name, std::span<const std::uint8_t> bytes,
                             std::span<const std::uint8_t> signature,
                             std::span<const std::uint8_t> symbols = {});

    // Game code that is part of the process already, as in the editor. Throws engine::Exception
    // when a built-in module of that name (ignoring case) exists.
    const Module& RegisterBuiltinModule(std::string name, ModuleFactory factory);

    // Built-in and loaded modules, in the order they were registered or loaded.
    std::vector<const Module*> LoadedModules() const;

    // Checks a metadata blob (see AotMetadata) and keeps its metadata by assembly name.
    LoadImageErrorCode LoadMetadataForAOTAssembly(std::span<const std::uint8_t> blob,
                                                  HomologousImageMode mode);
    // The metadata loaded for an assembly (exact name), or null.
    const AotMetadata* FindMetadata(std::string_view assemblyName) const;

private:
    bool HasModule(std::string_view name) const;

    std::vector<std::unique_ptr<Module>> m_modules;
    std::map<std::string, AotMetadata, std::less<>> m_metadata;
};

}  // namespace engine
