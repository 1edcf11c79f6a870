#include "boot/CoroutineCom.h"

#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(CoroutineCom);
