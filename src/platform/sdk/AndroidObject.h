#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/sdk/AndroidClassRegistry.h"

namespace engine {

// An instance of an Android-side class from the AndroidClassRegistry, made with its constructor
// without arguments. Main thread only.
class AndroidObject {
public:
    // Throws engine::Exception when no class of that name is registered; an exception of the
    // class's constructor reaches the caller unchanged.
    explicit AndroidObject(std::string_view className);

    // Calls the class's static method `methodName` with one text. Throws engine::Exception when
    // the class has no such method; an exception of the method reaches the caller unchanged.
    std::string CallStatic(std::string_view methodName, const std::string& argument) const;

private:
    std::shared_ptr<const AndroidClassRegistry::Class> m_class;
};

}  // namespace engine
