/*
 * Finds a bundle entry by trying the asset name with each suffix of its kind in order; ReadAsset
 * reads the entry Locate found.
 */
#include "platform/assets/BundleEntries.h"

#include <string>

namespace engine {

std::optional<std::size_t> BundleEntries::Locate(std::string_view name, AssetKind kind) const {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string entryName(name);
    for (const std::string_view suffix : AssetSuffixes(kind)) {
        // Cuts off the suffix tried before, so each lookup is the bare name plus one suffix.
        entryName.resize(name.size());
        entryName += suffix;
        if (const auto entry = m_archive.Find(entryName)) {
            return entry;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> BundleEntries::ReadAsset(std::string_view name, AssetKind kind) const {
    const std::optional<std::size_t> entry = Locate(name, kind);
    if (!entry) {
        return std::nullopt;
    }
    return m_archive.Read(*entry);
}

}  // namespace engine
