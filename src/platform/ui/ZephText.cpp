/*
 * Turns a label's fields into laid-out characters and per-face quads, and draws those quads.
 * ForceMeshUpdate takes the layout result, fills textInfo with it and copies the meshes to
 * m_Drawn, the copy that Draw reads. Callers may then move vertices in textInfo.meshInfo, which
 * shows once UpdateVertexData has carried the positions over. LateUpdate redoes the layout when
 * the inputs no longer match, and that replaces such moved positions.
 */
#include "platform/ui/ZephText.h"

#include <algorithm>
#include <array>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextPainter.h"

KEEL_COMPONENT(engine::ZephText, text, font, fontSize, color, richText, alignment, wrapping);

namespace engine {

namespace {

Vector3 Flat(const Vector2& point) {
    return {point.x, point.y, 0.0f};
}

}  // namespace

// Looked up anew on each call, so a resized RectTransform shows up as a changed input in
// LateUpdate.
Rect ZephText::LayoutRect() const {
    const RectTransform* rectTransform = GetSceneObject().GetRectTransform();
    return rectTransform ? rectTransform->GetRect() : m_Rect;
}

// Both the layout and the test for a stale one use this, so a new field that affects the layout
// has to be put in here or in Settings, or LateUpdate will not notice it changing.
LabelLayout::Inputs ZephText::CurrentInputs() const {
    return {text, font, Settings(), LayoutRect()};
}

TextSettings ZephText::Settings() const {
    TextSettings settings;
    settings.fontSize = fontSize;
    settings.richText = richText;
    settings.color = color.ToColor32();
    settings.alignment = static_cast<TextAnchor>(alignment);
    settings.horizontalOverflow = wrapping ? HorizontalWrapMode::Wrap : HorizontalWrapMode::Overflow;
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    return settings;
}

void ZephText::ForceMeshUpdate() {
    const TextLayoutResult& result = m_Layout.Lay(CurrentInputs(), "ZephText on " + GetName());
    textInfo.meshInfo.clear();
    // Counts drawn characters apart from the layout's own index, because markup takes no entry: in
    // "<b>Hi</b>" read as rich text, H gets entry 0 and i entry 1.
    size_t count = 0;
    for (const TextCharacter& laid : result.characters) {
        if (laid.isMarkup) {
            continue;
        }
        if (count == textInfo.characterInfo.size()) {
            textInfo.characterInfo.emplace_back();
        }
        CharacterInfo& info = textInfo.characterInfo[count++];
        // Overwrites the whole entry, so nothing of an earlier text stays in a reused one;
        // vertexIndex remains -1 unless AddQuad sets it.
        info = {laid.character,
                laid.isVisible,
                0,
                -1,
                Flat(laid.bottomLeft),
                Flat(laid.topLeft),
                Flat(laid.topRight),
                Flat(laid.bottomRight),
                laid.lineNumber};
        if (laid.isVisible) {
            AddQuad(result, laid, info);
        }
    }
    textInfo.characterCount = static_cast<int32_t>(count);
    textInfo.lineCount = result.lineCount;
    ClearEntriesFrom(count);
    // A copy, so that changes to textInfo.meshInfo stay out of the drawing until UpdateVertexData.
    m_Drawn = textInfo.meshInfo;
}

void ZephText::AddQuad(const TextLayoutResult& result, const TextCharacter& laid, CharacterInfo& info) {
    const size_t face = static_cast<size_t>(laid.faceIndex);
    // Faces below this one get a mesh too, perhaps an empty one: a first quad on face 2 makes
    // three meshes, so that the face index is also the mesh index.
    if (textInfo.meshInfo.size() <= face) {
        textInfo.meshInfo.resize(face + 1);
    }
    MeshInfo& mesh = textInfo.meshInfo[face];
    info.materialReferenceIndex = laid.faceIndex;
    // Taken before the four corners are appended: the third quad of a mesh starts at vertex 8.
    info.vertexIndex = static_cast<int32_t>(mesh.vertices.size());
    for (size_t corner = 0; corner < 4; ++corner) {
        const TextVertex& vertex = result.vertices[static_cast<size_t>(laid.vertexIndex) + corner];
        mesh.vertices.push_back(Flat(vertex.position));
        mesh.colors32.push_back(vertex.color);
        mesh.uvs0.push_back(vertex.uv);
    }
    // One page per four vertices; Draw takes its number of quads from this list.
    mesh.quadPages.push_back(laid.atlasPage);
}

void ZephText::ClearEntriesFrom(size_t first) {
    for (size_t i = first; i < textInfo.characterInfo.size(); ++i) {
        textInfo.characterInfo[i] = CharacterInfo{};
    }
}

void ZephText::UpdateVertexData() {
    // Both lengths bound the loop because textInfo is public and its meshes may have been resized
    // by a caller.
    for (size_t m = 0; m < m_Drawn.size() && m < textInfo.meshInfo.size(); ++m) {
        const std::vector<Vector3>& changed = textInfo.meshInfo[m].vertices;
        std::vector<Vector3>& drawn = m_Drawn[m].vertices;
        // Only positions go across, and only as many as the drawn mesh has.
        std::copy_n(changed.begin(), std::min(changed.size(), drawn.size()), drawn.begin());
    }
}

void ZephText::LateUpdate() {
    if (!m_Layout.Matches(CurrentInputs())) {
        ForceMeshUpdate();
    }
}

void ZephText::Draw(Rasteriser& rasteriser, const Matrix4x4& localToImage) const {
    GlyphAtlas& atlas = FontRegistry::Instance().Atlas();
    for (const MeshInfo& mesh : m_Drawn) {
        for (size_t quad = 0; quad < mesh.quadPages.size(); ++quad) {
            std::array<TextVertex, 4> corners;
            for (size_t corner = 0; corner < corners.size(); ++corner) {
                // Quad 2 takes vertices 8 to 11, the order in which AddQuad appended them.
                const size_t at = 4 * quad + corner;
                corners[corner] = {
                    {mesh.vertices[at].x, mesh.vertices[at].y}, mesh.colors32[at], mesh.uvs0[at]};
            }
            TextPainter::DrawGlyph(rasteriser, atlas, mesh.quadPages[quad], corners, localToImage);
        }
    }
}

}  // namespace engine
