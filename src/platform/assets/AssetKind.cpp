#include "platform/assets/AssetKind.h"

#include <array>

namespace engine {

std::span<const std::string_view> AssetSuffixes(AssetKind kind) {
    static constexpr std::array<std::string_view, 3> kText{"", ".bytes", ".txt"};
    static constexpr std::array<std::string_view, 1> kPrefab{".prefab"};
    static constexpr std::array<std::string_view, 1> kScene{".scene"};
    static constexpr std::array<std::string_view, 1> kTexture{".png"};
    static constexpr std::array<std::string_view, 4> kAudio{".wav", ".ogg", ".mp3", ".flac"};
    static constexpr std::array<std::string_view, 1> kMaterial{".mat"};
    switch (kind) {
        case AssetKind::Text:
            return kText;
        case AssetKind::Prefab:
            return kPrefab;
        case AssetKind::Scene:
            return kScene;
        case AssetKind::Texture:
            return kTexture;
        case AssetKind::Audio:
            return kAudio;
        case AssetKind::Material:
            return kMaterial;
    }
    return {};
}

std::string_view AssetKindName(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "text asset";
        case AssetKind::Prefab:
            return "template";
        case AssetKind::Scene:
            return "scene";
        case AssetKind::Texture:
            return "texture";
        case AssetKind::Audio:
            return "audio clip";
        case AssetKind::Material:
            return "material";
    }
    return "asset";
}

std::string_view AssetKindKey(AssetKind kind) {
    switch (kind) {
        case AssetKind::Text:
            return "text";
        case AssetKind::Prefab:
            return "prefab";
        case AssetKind::Scene:
            return "scene";
        case AssetKind::Texture:
            return "texture";
        case AssetKind::Audio:
            return "audio";
        case AssetKind::Material:
            return "material";
    }
    return "asset";
}

}  // namespace engine
