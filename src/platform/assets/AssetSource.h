#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/assets/AssetKind.h"

namespace engine {

// The assets of one bundle as bytes, for the decoding of an asset that is made over others of its
// bundle (a sprite reads its texture). Implementations are safe to read from any thread.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The entry bytes of the asset of that name and kind; nothing when the bundle has none. Throws
    // engine::Exception when the entry cannot be read.
    virtual std::optional<std::vector<std::uint8_t>> ReadAsset(std::string_view name, AssetKind kind) const = 0;
};

// The decoding of a T, with the source for the kinds that need one.
template <BundleAsset T>
typename T::Data DecodeAsset(std::vector<std::uint8_t> bytes, const AssetSource& source) {
    if constexpr (requires { T::Decode(std::move(bytes), source); }) {
        return T::Decode(std::move(bytes), source);
    } else {
        static_cast<void>(source);
        return T::Decode(std::move(bytes));
    }
}

}  // namespace engine
