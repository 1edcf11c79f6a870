/*
 * Maps each asset kind to its entry suffixes, its name in messages and its key in documents
 * through one constant table. The public functions look up their row through a shared bounds
 * check, so a value outside the table yields no suffixes or the word "asset" rather than a bad
 * read.
 */
#include "platform/assets/AssetKind.h"

#include <array>

namespace engine {

namespace {

struct KindInfo {
    std::span<const std::string_view> suffixes;
    std::string_view name;
    std::string_view key;
};

// The rows below hold spans over these arrays, so the arrays need static lifetime for the returned
// spans to stay valid.
constexpr std::array<std::string_view, 3> kTextSuffixes{"", ".bytes", ".txt"};
constexpr std::array<std::string_view, 1> kPrefabSuffixes{".prefab"};
constexpr std::array<std::string_view, 1> kSceneSuffixes{".scene"};
constexpr std::array<std::string_view, 1> kTextureSuffixes{".png"};
constexpr std::array<std::string_view, 4> kAudioSuffixes{".wav", ".ogg", ".mp3", ".flac"};
constexpr std::array<std::string_view, 1> kMaterialSuffixes{".mat"};
constexpr std::array<std::string_view, 1> kSpriteSuffixes{".sprite"};

// In the order of AssetKind's values.
constexpr std::array<KindInfo, 7> kKinds{{
    {kTextSuffixes, "text asset", "text"},
    {kPrefabSuffixes, "template", "prefab"},
    {kSceneSuffixes, "scene", "scene"},
    {kTextureSuffixes, "texture", "texture"},
    {kAudioSuffixes, "audio clip", "audio"},
    {kMaterialSuffixes, "material", "material"},
    {kSpriteSuffixes, "sprite", "sprite"},
}};

// A negative kind is covered by the one comparison too: cast to the unsigned std::size_t, -1
// becomes a huge index and gives null.
const KindInfo* Info(AssetKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < kKinds.size() ? &kKinds[index] : nullptr;
}

}  // namespace

std::span<const std::string_view> AssetSuffixes(AssetKind kind) {
    const KindInfo* info = Info(kind);
    return info ? info->suffixes : std::span<const std::string_view>{};
}

std::string_view AssetKindName(AssetKind kind) {
    const KindInfo* info = Info(kind);
    return info ? info->name : "asset";
}

std::string_view AssetKindKey(AssetKind kind) {
    const KindInfo* info = Info(kind);
    return info ? info->key : "asset";
}

}  // namespace engine
