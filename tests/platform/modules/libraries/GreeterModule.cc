// A game module for tests: "Test.Greeter" greets with KEEL_TEST_GREETING, given at build time so
// that two libraries from this source can be told apart; "Test.Stranger" is a module object that
// is no Greeter.

#include <memory>
#include <string>
#include <string_view>

#include "platform/modules/libraries/Greeter.h"

namespace {

class Greeting final : public keel::test::Greeter {
public:
    std::string Greet() const override { return KEEL_TEST_GREETING; }
};

class Stranger final : public engine::ModuleObject {};

}  // namespace

extern "C" engine::ModuleObject* keel_create_instance(const char* typeName) {
    const std::string_view type(typeName);
    if (type == "Test.Greeter") {
        return std::make_unique<Greeting>().release();
    }
    if (type == "Test.Stranger") {
        return std::make_unique<Stranger>().release();
    }
    return nullptr;
}
