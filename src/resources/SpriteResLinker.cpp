#include "resources/SpriteResLinker.h"

#include "platform/assets/AssetReference.h"
#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(SpriteResLinker, resList);
