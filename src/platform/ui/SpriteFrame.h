#pragma once

#include "platform/assets/Texture2D.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"
#include "platform/scene/Ref.h"

namespace engine {

// The part of a texture an image shows: a rectangle of its pixels (origin at the texture's bottom
// left) and a border in pixels (left, bottom, right, top) that a sliced image keeps unscaled. One
// canvas unit shows kReferencePixelsPerUnit / pixelsPerUnit pixels of the border. Plain data.
struct SpriteFrame {
    static constexpr float kReferencePixelsPerUnit = 100.0f;

    Ref<Texture2D> texture;
    Rect rect;
    Vector4 border{0.0f};
    float pixelsPerUnit = 100.0f;

    // The whole texture, no border.
    static SpriteFrame Whole(Texture2D& texture);
};

}  // namespace engine
