/*
 * Turns a string and its style fields into glyph quads by way of a cached layout. Layout and
 * IsMeshOutdated both build their inputs with CurrentInputs, so a field that affects the layout
 * must be added there to be noticed. OnPopulateMesh also records an atlas page per triangle, which
 * TrianglePixels later reads, so its answers belong to the last mesh populated.
 */
#include "platform/ui/Text.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/RichText.h"

KEEL_DERIVED_COMPONENT(engine::Text, engine::Graphic, text, supportRichText, fontSize, font, fontStyle,
                       lineSpacing, alignment, horizontalOverflow, verticalOverflow);

namespace engine {

std::string Text::PlainText() const {
    return supportRichText ? RichText::PlainText(text) : text;
}

LabelLayout::Inputs Text::CurrentInputs() const {
    const TextSettings settings{fontSize,  fontStyle,          supportRichText,  color.ToColor32(),
                                alignment, horizontalOverflow, verticalOverflow, lineSpacing};
    return {text, font, settings, GetRectTransform().GetRect()};
}

const TextLayoutResult& Text::Layout() {
    return m_Layout.Get(CurrentInputs(), "Text on " + GetName());
}

bool Text::IsMeshOutdated() const {
    return !m_Layout.Matches(CurrentInputs());
}

void Text::OnPopulateMesh(VertexHelper& mesh) {
    const TextLayoutResult& layout = Layout();
    // Triangle numbers restart with each mesh, so pages left from the previous one would be
    // matched to the wrong glyphs.
    m_TrianglePages.clear();
    for (const TextVertex& vertex : layout.vertices) {
        // The mesh's texture coordinates start at the bottom left, the atlas's at the top left.
        mesh.AddVert({vertex.position, 0.0f}, vertex.color, {vertex.uv.x, 1.0f - vertex.uv.y});
    }
    // Vertex indices are used without an offset, which relies on the mesh being empty on entry.
    for (const TextCharacter& character : layout.characters) {
        if (character.isVisible && character.vertexIndex >= 0) {
            const auto first = static_cast<uint32_t>(character.vertexIndex);
            mesh.AddTriangle(first, first + 1, first + 2);
            mesh.AddTriangle(first + 2, first + 3, first);
            // One entry for each of the quad's two triangles: the third drawn glyph owns entries 4
            // and 5.
            m_TrianglePages.insert(m_TrianglePages.end(), 2, character.atlasPage);
        }
    }
}

const Image* Text::TrianglePixels(size_t triangle, const Image* /*mainPixels*/) const {
    if (triangle >= m_TrianglePages.size()) {
        return nullptr;
    }
    return &FontRegistry::Instance().Atlas().Page(m_TrianglePages[triangle]).AsImage();
}

}  // namespace engine
