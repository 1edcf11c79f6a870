/*
 * Maps class names to shared, unchangeable descriptions, which Register adds and Find hands out.
 */
#include "platform/sdk/AndroidClassRegistry.h"

#include "platform/core/Exception.h"

namespace engine {

AndroidClassRegistry& AndroidClassRegistry::Instance() {
    static AndroidClassRegistry registry;
    return registry;
}

void AndroidClassRegistry::Register(Class androidClass) {
    if (m_classes.contains(androidClass.name)) {
        throw Exception("AndroidClassRegistry: the class '" + androidClass.name + "' is registered twice");
    }
    // The key is copied out first, because moving androidClass in the same call could empty its
    // name before the key is made.
    std::string name = androidClass.name;
    m_classes.emplace(std::move(name), std::make_shared<const Class>(std::move(androidClass)));
}

std::shared_ptr<const AndroidClassRegistry::Class> AndroidClassRegistry::Find(std::string_view name) const {
    const auto found = m_classes.find(std::string(name));
    return found == m_classes.end() ? nullptr : found->second;
}

void AndroidClassRegistry::Reset() {
    m_classes.clear();
}

}  // namespace engine
