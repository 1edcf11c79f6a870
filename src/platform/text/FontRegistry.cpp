/*
 * Maps names to font chains, falling back to one default chain made on first need. Register
 * overwrites in place and the default is kept once made, so pointers from Find stay valid.
 */
#include "platform/text/FontRegistry.h"

namespace engine {

FontRegistry& FontRegistry::Instance() {
    static FontRegistry registry;
    return registry;
}

void FontRegistry::Register(std::string name, FontChain chain) {
    m_Chains.insert_or_assign(std::move(name), std::move(chain));
}

Outcome<FontChain*> FontRegistry::Find(std::string_view name) {
    if (const auto found = m_Chains.find(name); found != m_Chains.end()) {
        return &found->second;
    }
    // A failure is remembered in m_DefaultError, so the font files are not tried again on later
    // calls.
    if (!m_Default && m_DefaultError.empty()) {
        Outcome<FontChain> system = FontChain::SystemDefault();
        if (system.IsSuccess()) {
            m_Default = std::make_unique<FontChain>(std::move(system).TakeValue());
        } else {
            m_DefaultError = system.GetError();
        }
    }
    if (!m_Default) {
        return Failure{"no default font: " + m_DefaultError};
    }
    return m_Default.get();
}

}  // namespace engine
