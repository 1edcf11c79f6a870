#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/assets/Asset.h"

namespace engine {

// A text asset of a bundle: the entry's bytes as they are (a game module, metadata, a table).
// Owned by the bundle it was loaded from (see AssetBundle); main thread only.
class TextAsset final : public Asset {
public:
    using Data = std::vector<std::uint8_t>;
    static constexpr AssetKind kKind = AssetKind::Text;
    static Data Decode(std::vector<std::uint8_t> bytes) { return bytes; }

    explicit TextAsset(Data bytes) : m_bytes(std::move(bytes)) {}

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    // The bytes as UTF-8 text, without a leading byte-order mark.
    std::string Text() const;

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace engine
