/*
 * Looks a class up once, on construction, and keeps a share of it, so later calls need no registry
 * and still work after it is reset.
 */
#include "platform/sdk/AndroidObject.h"

#include "platform/core/Exception.h"

namespace engine {

namespace {

// Turns a missing class into an exception, so m_class is never null in a constructed
// AndroidObject.
std::shared_ptr<const AndroidClassRegistry::Class> FindClass(std::string_view className) {
    auto found = AndroidClassRegistry::Instance().Find(className);
    if (!found) {
        throw Exception("AndroidObject: no Android class '" + std::string(className) + "'");
    }
    return found;
}

}  // namespace

AndroidObject::AndroidObject(std::string_view className) : m_class(FindClass(className)) {
    // Calling an empty std::function would throw, so a class without a construct function skips
    // this.
    if (m_class->construct) {
        m_class->construct();
    }
}

std::string AndroidObject::CallStatic(std::string_view methodName, const std::string& argument) const {
    const auto method = m_class->staticMethods.find(std::string(methodName));
    if (method == m_class->staticMethods.end()) {
        throw Exception("AndroidObject: the Android class '" + m_class->name + "' has no static method '" +
                        std::string(methodName) + "'");
    }
    return method->second(argument);
}

}  // namespace engine
