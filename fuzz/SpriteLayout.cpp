// Sprite documents of a bundle, over a 64 x 32 atlas: decoding refuses with engine::Exception what
// is not a sprite of that atlas; what it accepts is a non-empty rectangle inside the texture, with
// a border that fits it and a positive pixels-per-unit.

#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "FuzzTarget.h"
#include "platform/assets/AssetSource.h"
#include "platform/assets/Sprite.h"
#include "platform/core/Exception.h"
#include "platform/raster/Image.h"
#include "platform/raster/Png.h"

namespace {

class Atlas final : public engine::AssetSource {
public:
    std::optional<std::vector<std::uint8_t>> ReadAsset(std::string_view name, engine::AssetKind kind) const override {
        if (name != "atlas" || kind != engine::AssetKind::Texture) {
            return std::nullopt;
        }
        static const std::vector<std::uint8_t> png = engine::EncodePng(engine::Image(64, 32));
        return png;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<engine::Sprite::Data> sprite;
    try {
        sprite = engine::Sprite::Decode(std::vector<std::uint8_t>(data, data + size), Atlas());
    } catch (const engine::Exception&) {
        return 0;
    }
    const engine::Sprite::Layout& layout = sprite->layout;
    const engine::Sprite::Rect& rect = layout.rect;
    keel::fuzz::Require(rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= 64 &&
                            rect.y + rect.height <= 32,
                        "an accepted sprite whose rectangle is empty or outside its texture");
    keel::fuzz::Require(layout.border.left + layout.border.right <= rect.width &&
                            layout.border.bottom + layout.border.top <= rect.height,
                        "an accepted sprite whose border does not fit");
    keel::fuzz::Require(layout.pixelsPerUnit > 0 && std::isfinite(layout.pixelsPerUnit),
                        "an accepted sprite without a positive pixels-per-unit");
    keel::fuzz::Require(sprite->texture.width == 64 && sprite->texture.height == 32, "the wrong texture");
    return 0;
}
