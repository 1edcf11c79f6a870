/*
 * Defines the destructor that gives every module object its shared base type.
 */
#include "platform/modules/ModuleObject.h"

namespace engine {

ModuleObject::~ModuleObject() = default;

}  // namespace engine
