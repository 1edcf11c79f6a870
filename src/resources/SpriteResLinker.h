#pragma once

#include "platform/assets/Sprite.h"
#include "resources/ResLinker.h"

// The sprites a scene or template names directly, the source of sprites in link mode (ResLinker).
class SpriteResLinker final : public ResLinker<engine::Sprite> {};
