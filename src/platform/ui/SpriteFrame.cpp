/*
 * Builds a frame covering a texture's full pixel size, read at call time.
 */
#include "platform/ui/SpriteFrame.h"

namespace engine {

SpriteFrame SpriteFrame::Whole(Texture2D& texture) {
    return {&texture,
            {0.0f, 0.0f, static_cast<float>(texture.Width()), static_cast<float>(texture.Height())}};
}

}  // namespace engine
