#include "platform/modules/libraries/Greeter.h"

namespace keel::test {

Greeter::~Greeter() = default;

}  // namespace keel::test
