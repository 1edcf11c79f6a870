/*
 * Registers Renderer as a component, with sharedMaterials as its listed field.
 */
#include "platform/assets/Renderer.h"

#include "platform/assets/AssetReference.h"
#include "platform/scene/ComponentRegistry.h"

KEEL_COMPONENT(engine::Renderer, sharedMaterials);
