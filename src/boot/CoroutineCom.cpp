#include "boot/CoroutineCom.h"

#include "platform/ComponentRegistry.h"

KEEL_COMPONENT(CoroutineCom);
