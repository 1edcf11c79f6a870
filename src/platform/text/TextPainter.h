#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/math/Matrix4x4.h"
#include "platform/math/RectInt.h"
#include "platform/raster/Rasteriser.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayoutResult.h"

namespace engine {

// Draws laid-out text through the rasteriser: every visible character's quad textured with its
// atlas page, the glyph coverage as alpha times the character's colour, sampled bilinearly (a
// quad on whole pixels at scale 1 reads each coverage value exactly). Positions go through
// `localToImage` from the layout's space (y up) into the image's pixels (y down). The atlas must
// not change until the rasteriser has flushed these draws.
class TextPainter {
public:
    static void Draw(Rasteriser& rasteriser, const TextLayoutResult& layout, GlyphAtlas& atlas,
                     const Matrix4x4& localToImage, const std::optional<RectInt>& scissor = std::nullopt);

    // One glyph's quad, its corners in the layout's order (bottom left, top left, top right,
    // bottom right), textured with the atlas page `page`.
    static void DrawGlyph(Rasteriser& rasteriser, GlyphAtlas& atlas, int32_t page,
                          const std::array<TextVertex, 4>& corners, const Matrix4x4& localToImage,
                          const std::optional<RectInt>& scissor = std::nullopt);

    // The mapping of a layout laid out in `height` units with y up onto an image of that height.
    static Matrix4x4 FlipToImage(float imageHeight);
};

}  // namespace engine
