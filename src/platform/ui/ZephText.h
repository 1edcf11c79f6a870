#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Color.h"
#include "platform/math/Matrix4x4.h"
#include "platform/math/Rect.h"
#include "platform/math/Vector.h"
#include "platform/raster/Rasteriser.h"
#include "platform/scene/Component.h"
#include "platform/text/TextSettings.h"
#include "platform/ui/LabelLayout.h"

namespace engine {

// The text package's label: the same layout as the plain label, read back the way the package
// shows it, one entry per drawn code point (tags have none) and one mesh per face of the font
// chain up to the last one the text uses. Effects change mesh vertices and hand them back with
// UpdateVertexData. Main thread only.
//
// The layout is redone by ForceMeshUpdate, and before drawing (LateUpdate) when a field or the
// rectangle changed since; it lays the text out in the label's rectangle (local space, y up): its
// object's RectTransform rect, or the one given with SetRect on an object without one.
class ZephText : public Component {
public:
    struct CharacterInfo {
        char32_t character = 0;
        bool isVisible = false;
        // The face of the chain whose mesh holds the quad.
        int32_t materialReferenceIndex = 0;
        // The first of its four vertices in that mesh; -1 for a character without a quad (white
        // space, a glyph without pixels, a line cut by truncation).
        int32_t vertexIndex = -1;
        Vector3 bottomLeft{};
        Vector3 topLeft{};
        Vector3 topRight{};
        Vector3 bottomRight{};
        int32_t lineNumber = 0;
    };
    struct MeshInfo {
        std::vector<Vector3> vertices;
        std::vector<Color32> colors32;
        std::vector<Vector2> uvs0;
        // The glyph atlas page of each quad (four vertices).
        std::vector<int32_t> quadPages;
    };
    struct TextInfo {
        int32_t characterCount = 0;
        int32_t lineCount = 0;
        // At least characterCount entries: it keeps its length when a shorter text follows, and
        // every entry past characterCount is reset to an invisible one.
        std::vector<CharacterInfo> characterInfo;
        std::vector<MeshInfo> meshInfo;
    };

    std::string text;
    // A font chain registered with FontRegistry; empty for the default.
    std::string font;
    int32_t fontSize = 36;
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    bool richText = true;
    // 0..8, UpperLeft to LowerRight (TextAnchor).
    int32_t alignment = 0;
    bool wrapping = true;

    TextInfo textInfo;

    void SetRect(const Rect& rect) { m_Rect = rect; }
    Rect LayoutRect() const;

    // Lays the text out now and fills textInfo and the drawn meshes. A font that cannot be had
    // leaves no characters and an error in the engine log.
    void ForceMeshUpdate();
    // Makes the drawn meshes take the vertex positions of textInfo.meshInfo.
    void UpdateVertexData();

    // Records the drawn meshes' quads (positions through `localToImage`) with the rasteriser.
    void Draw(Rasteriser& rasteriser, const Matrix4x4& localToImage) const;

    void LateUpdate() override;

private:
    LabelLayout::Inputs CurrentInputs() const;
    TextSettings Settings() const;
    void AddQuad(const TextLayoutResult& result, const TextCharacter& laid, CharacterInfo& info);
    void ClearEntriesFrom(size_t first);

    Rect m_Rect{-100.0f, -25.0f, 200.0f, 50.0f};
    LabelLayout m_Layout;
    std::vector<MeshInfo> m_Drawn;
};

}  // namespace engine
