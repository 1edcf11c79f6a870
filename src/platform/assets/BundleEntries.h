#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/archive/BundleArchive.h"
#include "platform/assets/AssetSource.h"

namespace engine {

// The assets of a bundle archive by name and kind: the entry named by the asset name followed by
// the first of its kind's suffixes that the archive holds. A view: the archive must outlive it.
// Safe from any thread, as the archive is.
class BundleEntries final : public AssetSource {
public:
    explicit BundleEntries(const BundleArchive& archive) : m_archive(archive) {}

    std::optional<std::size_t> Locate(std::string_view name, AssetKind kind) const;
    std::optional<std::vector<std::uint8_t>> ReadAsset(std::string_view name, AssetKind kind) const override;

private:
    const BundleArchive& m_archive;
};

}  // namespace engine
