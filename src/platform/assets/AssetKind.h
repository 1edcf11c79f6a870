#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

class Asset;
class AssetSource;

// The kinds of asset a bundle holds. An asset is the zip entry named by the asset name followed by
// one of its kind's suffixes, tried in the order listed: a text asset "NAME", "NAME.bytes" or
// "NAME.txt"; a template "NAME.prefab"; a scene "NAME.scene"; a texture "NAME.png"; audio
// "NAME.wav", "NAME.ogg", "NAME.mp3" or "NAME.flac"; a material "NAME.mat"; a sprite "NAME.sprite".
enum class AssetKind : std::int32_t {
    Text = 0,
    Prefab = 1,
    Scene = 2,
    Texture = 3,
    Audio = 4,
    Material = 5,
    Sprite = 6,
};

std::span<const std::string_view> AssetSuffixes(AssetKind kind);
// "text asset", "template", ... for messages.
std::string_view AssetKindName(AssetKind kind);
// The kind's name in documents' asset references: "text", "prefab", "scene", "texture", "audio",
// "material", "sprite".
std::string_view AssetKindKey(AssetKind kind);

// What an asset type loadable from a bundle provides: its kind, a pure decoding of the entry's
// bytes into plain data (safe on any thread; throws engine::Exception with the reason when the bytes
// are malformed), and a constructor from that data (main thread, since it makes an engine object).
// A kind whose asset is made over other assets of its bundle (a sprite over its texture) decodes
// with the bundle's other assets at hand, as Decode(bytes, source); once the bundle keeps the new
// object it calls OnKept(table), on the main thread, so the object can take those assets from it.
template <class T>
concept BundleAsset = std::derived_from<T, Asset> &&
                      (requires(std::vector<std::uint8_t> bytes) {
                          { T::Decode(std::move(bytes)) } -> std::same_as<typename T::Data>;
                      } ||
                       requires(std::vector<std::uint8_t> bytes, const AssetSource& source) {
                           { T::Decode(std::move(bytes), source) } -> std::same_as<typename T::Data>;
                       }) &&
                      requires {
                          { T::kKind } -> std::convertible_to<AssetKind>;
                      } && std::constructible_from<T, typename T::Data>;

}  // namespace engine
