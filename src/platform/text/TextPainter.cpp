#include "platform/text/TextPainter.h"

#include <array>

namespace engine {

void TextPainter::Draw(Rasteriser& rasteriser, const TextLayoutResult& layout, GlyphAtlas& atlas,
                       const Matrix4x4& localToImage, const std::optional<RectInt>& scissor) {
    for (const TextCharacter& character : layout.characters) {
        if (!character.isVisible || character.vertexIndex < 0) {
            continue;
        }
        RasterState state;
        state.texture = &atlas.Page(character.atlasPage).AsImage();
        state.filter = TextureFilter::Bilinear;
        state.scissor = scissor;
        std::array<RasterVertex, 4> corners;
        for (size_t corner = 0; corner < corners.size(); ++corner) {
            const TextVertex& vertex = layout.vertices[static_cast<size_t>(character.vertexIndex) + corner];
            const Vector3 position = TransformPoint(localToImage, Vector3(vertex.position, 0.0f));
            corners[corner] = {{position.x, position.y}, vertex.color, vertex.uv};
        }
        rasteriser.DrawQuad(corners, state);
    }
}

Matrix4x4 TextPainter::FlipToImage(float imageHeight) {
    Matrix4x4 flip(1.0f);
    flip[1][1] = -1.0f;
    flip[3][1] = imageHeight;
    return flip;
}

}  // namespace engine
