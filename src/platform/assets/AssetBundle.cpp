/*
 * Builds bundles over an opened archive and holds their untemplated half: entry lookup, listings,
 * dependency lookup and unloading. Both loaders put the file or name in front of an open failure,
 * and otherwise meet in FromArchive. The archive pointer doubles as the loaded flag, so once
 * Unload has reset it, lookups find nothing and listings come back empty.
 */
#include "platform/assets/AssetBundle.h"

#include <utility>

#include "platform/assets/BundleEntries.h"
#include "platform/assets/DetachedAssets.h"

namespace engine {

Outcome<std::unique_ptr<AssetBundle>> AssetBundle::LoadFromFile(const std::filesystem::path& file) {
    Outcome<std::shared_ptr<BundleArchive>> archive = BundleArchive::OpenFile(file);
    if (!archive.IsSuccess()) {
        return Failure{file.string() + ": " + archive.GetError()};
    }
    return FromArchive(std::move(archive).TakeValue(), file.string());
}

Outcome<std::unique_ptr<AssetBundle>> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                                  std::string name) {
    Outcome<std::shared_ptr<BundleArchive>> archive = BundleArchive::OpenMemory(std::move(bytes));
    if (!archive.IsSuccess()) {
        return Failure{name + ": " + archive.GetError()};
    }
    return FromArchive(std::move(archive).TakeValue(), std::move(name));
}

std::unique_ptr<AssetBundle> AssetBundle::FromArchive(std::shared_ptr<const BundleArchive> archive,
                                                      std::string name) {
    return std::make_unique<AssetBundle>(Passkey{}, std::move(archive), std::move(name));
}

AssetBundle::AssetBundle(Passkey, std::shared_ptr<const BundleArchive> archive, std::string name)
    : m_archive(std::move(archive)),
      m_loaded(std::make_shared<LoadedAssetTable>(Ref<AssetBundle>(this))),
      m_name(std::move(name)) {}

AssetBundle::~AssetBundle() = default;

AssetBundle* AssetBundle::FindDependency(std::string_view listName) const {
    for (const Ref<AssetBundle>& dependency : m_dependencies) {
        // A Ref reads as absent once its bundle is freed, but an unloaded bundle can still exist
        // as an object, so both are tested before the name. The first match wins.
        if (dependency && dependency->IsLoaded() && dependency->ListName() == listName) {
            return dependency.Get();
        }
    }
    return nullptr;
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    return m_archive ? m_archive->EntryNames() : std::vector<std::string>{};
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> scenes;
    for (const std::string& name : GetAllAssetNames()) {
        if (name.ends_with(AssetSuffixes(AssetKind::Scene).front())) {
            scenes.push_back(name);
        }
    }
    return scenes;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!IsLoaded()) {
        return;
    }
    // Drops only this bundle's share of the archive; a LoadAssetAsync task captured its own
    // pointer and can finish reading.
    m_archive.reset();
    std::vector<std::unique_ptr<Object>> loaded = m_loaded->TakeAll();
    m_loaded.reset();
    // With the flag set, `loaded` keeps the objects and frees them as the function returns.
    if (!unloadAllLoadedObjects) {
        DetachedAssets::Instance().Adopt(std::move(loaded));
    }
}

std::optional<std::size_t> AssetBundle::Locate(std::string_view name, AssetKind kind) const {
    if (!m_archive) {
        return std::nullopt;
    }
    return BundleEntries(*m_archive).Locate(name, kind);
}

// Reads the entry name through m_archive, so it may be called only while the bundle is loaded and
// with an index that Locate gave.
std::string AssetBundle::LoadContext(AssetKind kind, std::string_view name, std::size_t entry) const {
    return "[AssetBundle] " + m_name + ": cannot load " + std::string(AssetKindName(kind)) + " " +
           std::string(name) + " (entry " + m_archive->EntryNames()[entry] + ")";
}

}  // namespace engine
