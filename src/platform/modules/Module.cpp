/*
 * Keeps a module's name, symbols and factory, and creates objects by passing the requested type
 * name straight to that factory.
 */
#include "platform/modules/Module.h"

#include <utility>

namespace engine {

Module::Module(std::string name, ModuleFactory factory, bool builtin, std::vector<std::uint8_t> symbols)
    : m_name(std::move(name)),
      m_factory(std::move(factory)),
      m_builtin(builtin),
      m_symbols(std::move(symbols)) {}

std::unique_ptr<ModuleObject> Module::CreateInstance(std::string_view typeName) const {
    return m_factory(typeName);
}

}  // namespace engine
