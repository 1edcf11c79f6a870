#pragma once

#include <string>

#include "platform/modules/ModuleObject.h"

namespace keel::test {

// The interface the test modules implement, playing the part the game's entry contract plays for
// real modules. Its type information lives in a shared library of its own, as the real contract's
// lives in libkeel, so the host and every module share one type and dynamic_cast works across them.
class __attribute__((visibility("default"))) Greeter : public engine::ModuleObject {
public:
    ~Greeter() override;
    virtual std::string Greet() const = 0;
};

}  // namespace keel::test
