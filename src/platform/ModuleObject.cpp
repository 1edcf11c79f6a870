#include "platform/ModuleObject.h"

namespace engine {

ModuleObject::~ModuleObject() = default;

}  // namespace engine
