#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetKind.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/Ref.h"

namespace engine {

class AssetSource;
class LoadedAssetTable;

// A sprite: a rectangle of a texture of its bundle (an atlas is one texture with many sprites over
// it). In a bundle it is the JSON document
//   {"texture": "atlas", "rect": [x, y, w, h], "pivot": [0.5, 0.5], "border": [l, b, r, t],
//    "pixelsPerUnit": 100}
// in texels from the texture's bottom-left corner; the pivot is a fraction of the rectangle, the
// border (for nine-slicing) the texels kept unscaled at each edge. "pivot" (0.5, 0.5), "border"
// (none) and "pixelsPerUnit" (100) may be left out. Loading the sprite loads its texture too, which
// the bundle keeps as it keeps any texture. Owned by the bundle (see AssetBundle); main thread only.
class Sprite final : public Asset {
public:
    struct Rect {
        float x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };
    struct Border {
        float left = 0, bottom = 0, right = 0, top = 0;
        friend bool operator==(const Border&, const Border&) = default;
    };
    // What the document holds.
    struct Layout {
        std::string texture;
        Rect rect;
        std::array<float, 2> pivot{0.5f, 0.5f};
        Border border;
        float pixelsPerUnit = 100.0f;
    };
    struct Data {
        Layout layout;
        Texture2D::Data texture;
    };
    static constexpr AssetKind kKind = AssetKind::Sprite;

    // Reads the document alone; throws engine::Exception for one of another shape: no texture name,
    // a rectangle that is not four numbers or is empty, a negative border or one wider than the
    // rectangle, a pixels-per-unit that is not positive, an unknown member.
    static Layout ParseLayout(const std::vector<std::uint8_t>& bytes);
    // Also reads the texture from `source`; throws when the bundle has no such texture, or when
    // the rectangle reaches outside it.
    static Data Decode(std::vector<std::uint8_t> bytes, const AssetSource& source);
    static std::string Encode(const Layout& layout);

    explicit Sprite(Data data);

    // Absent once the bundle is unloaded with its objects.
    Texture2D* GetTexture() const { return m_texture.Get(); }
    const std::string& TextureName() const { return m_layout.texture; }
    const Rect& GetRect() const { return m_layout.rect; }
    const std::array<float, 2>& Pivot() const { return m_layout.pivot; }
    const Border& GetBorder() const { return m_layout.border; }
    float PixelsPerUnit() const { return m_layout.pixelsPerUnit; }

    // Takes its texture from the bundle's table (the one already loaded, or the one decoded with it).
    void OnKept(LoadedAssetTable& table);

private:
    Layout m_layout;
    std::optional<Texture2D::Data> m_decodedTexture;
    Ref<Texture2D> m_texture;
};

}  // namespace engine
