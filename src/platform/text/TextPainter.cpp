/*
 * Submits one textured quad for each visible glyph of a laid-out text. Corners go through the
 * matrix, while colours and texture coordinates pass unchanged.
 */
#include "platform/text/TextPainter.h"

#include <algorithm>

namespace engine {

void TextPainter::Draw(Rasteriser& rasteriser, const TextLayoutResult& layout, GlyphAtlas& atlas,
                       const Matrix4x4& localToImage, const std::optional<RectInt>& scissor) {
    for (const TextCharacter& character : layout.characters) {
        // Skipping characters without a quad also keeps a vertexIndex of -1 from being used as an
        // offset below.
        if (!character.isVisible || character.vertexIndex < 0) {
            continue;
        }
        const auto first = layout.vertices.begin() + character.vertexIndex;
        std::array<TextVertex, 4> corners;
        std::copy(first, first + 4, corners.begin());
        DrawGlyph(rasteriser, atlas, character.atlasPage, corners, localToImage, scissor);
    }
}

void TextPainter::DrawGlyph(Rasteriser& rasteriser, GlyphAtlas& atlas, int32_t page,
                            const std::array<TextVertex, 4>& corners, const Matrix4x4& localToImage,
                            const std::optional<RectInt>& scissor) {
    RasterState state;
    // The state holds a pointer to the page's image, not a copy of its pixels.
    state.texture = &atlas.Page(page).AsImage();
    state.filter = TextureFilter::Bilinear;
    state.scissor = scissor;
    std::array<RasterVertex, 4> drawn;
    for (size_t corner = 0; corner < corners.size(); ++corner) {
        const Vector3 position = TransformPoint(localToImage, Vector3(corners[corner].position, 0.0f));
        drawn[corner] = {{position.x, position.y}, corners[corner].color, corners[corner].uv};
    }
    rasteriser.DrawQuad(drawn, state);
}

// Maps y to imageHeight - y and leaves x alone: with a height of 100, y = 30 lands at 70.
Matrix4x4 TextPainter::FlipToImage(float imageHeight) {
    Matrix4x4 flip(1.0f);
    flip[1][1] = -1.0f;
    flip[3][1] = imageHeight;
    return flip;
}

}  // namespace engine
