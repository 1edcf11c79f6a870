#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modules/ModuleObject.h"

namespace engine {

// Makes a new object of the named type, or null when the module has no such type.
using ModuleFactory = std::function<std::unique_ptr<ModuleObject>(std::string_view typeName)>;

// One game module the ModuleRuntime knows: a library it loaded from bytes, or game code built into
// the process and registered by name. Made and owned by the runtime; everyone else holds a const
// reference, valid as long as the runtime. Main thread only.
class Module {
public:
    Module(std::string name, ModuleFactory factory, bool builtin, std::vector<std::uint8_t> symbols);

    // The simple name given at load or registration, e.g. "gamedll".
    const std::string& Name() const { return m_name; }
    bool IsBuiltin() const { return m_builtin; }
    // The debug symbols given with the library, empty when none (always for a built-in module).
    // The library has no file on disk, so debuggers and crash reports cannot find its separate
    // debug information by path; these bytes are what resolves addresses inside it.
    std::span<const std::uint8_t> SymbolBytes() const { return m_symbols; }

    // A new object of the named type, owned by the caller; null when the module has no such type.
    std::unique_ptr<ModuleObject> CreateInstance(std::string_view typeName) const;

private:
    std::string m_name;
    ModuleFactory m_factory;
    bool m_builtin;
    std::vector<std::uint8_t> m_symbols;
};

}  // namespace engine
