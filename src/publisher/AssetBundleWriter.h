#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/assets/AssetSource.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"

namespace engine {

// Builds asset bundles, for the publisher and for tests: assets by name and kind, written as a zip
// archive that AssetBundle reads. Entries come out in the order they were added, with one fixed
// time stamp, so equal input gives equal bytes. Textures are stored as they are (PNG is compressed
// already), everything else is deflated. As an AssetSource it reads back the assets added so far.
// Not thread safe; one writer per bundle.
class AssetBundleWriter final : public AssetSource {
public:
    // Every Add throws engine::Exception for an empty name, a name ending in "/", an entry name
    // added before, and for content the matching asset type would refuse to load.
    AssetBundleWriter& AddText(std::string name, std::string_view text);                 // "NAME"
    AssetBundleWriter& AddBytes(std::string name, std::span<const std::uint8_t> bytes);  // "NAME.bytes"
    AssetBundleWriter& AddPrefab(std::string name, const nlohmann::json& document);      // "NAME.prefab"
    AssetBundleWriter& AddScene(std::string name, const nlohmann::json& document);       // "NAME.scene"
    AssetBundleWriter& AddTexture(std::string name, std::vector<std::uint8_t> png);      // "NAME.png"
    // "NAME.wav", ".ogg", ".mp3" or ".flac", as the bytes' container is.
    AssetBundleWriter& AddAudio(std::string name, std::vector<std::uint8_t> audio);
    AssetBundleWriter& AddMaterial(std::string name, const Material::Data& material);    // "NAME.mat"
    // "NAME.sprite", over a texture added before.
    AssetBundleWriter& AddSprite(std::string name, const Sprite::Layout& sprite);
    // An entry exactly as given, its content unchecked.
    AssetBundleWriter& AddEntry(std::string entryName, std::vector<std::uint8_t> bytes);

    std::optional<std::vector<std::uint8_t>> ReadAsset(std::string_view name, AssetKind kind) const override;

    // Throws engine::Exception when the zip library refuses the archive.
    std::vector<std::uint8_t> ToBytes() const;
    // Written with DurableFile: the bundle appears at `file` complete, or not at all.
    void WriteFile(const std::filesystem::path& file) const;

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool deflate;
    };

    AssetBundleWriter& Add(std::string name, std::string_view suffix, std::vector<std::uint8_t> bytes,
                           bool deflate);

    std::vector<Entry> m_entries;
    std::set<std::string, std::less<>> m_names;
};

}  // namespace engine
