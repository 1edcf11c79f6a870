#pragma once

#include <cstdint>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Asset.h"

namespace engine {

// A texture of a bundle: a PNG image, kept as its file bytes, with the size read from its header.
// Pixels are decoded by whoever draws it. Owned by the bundle it was loaded from (see AssetBundle);
// main thread only.
class Texture2D final : public Asset {
public:
    struct Data {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<std::uint8_t> png;
    };
    static constexpr AssetKind kKind = AssetKind::Texture;
    // Checks the PNG signature and the header chunk (its CRC, a size of at least 1 x 1, a valid
    // colour type and bit depth); throws engine::Exception naming the fault.
    static Data Decode(std::vector<std::uint8_t> bytes);

    explicit Texture2D(Data data) : m_data(std::move(data)) {}

    std::int32_t Width() const { return m_data.width; }
    std::int32_t Height() const { return m_data.height; }
    const std::vector<std::uint8_t>& PngData() const { return m_data.png; }

private:
    Data m_data;
};

}  // namespace engine
