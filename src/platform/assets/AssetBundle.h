#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/archive/BundleArchive.h"
#include "platform/assets/AssetKind.h"
#include "platform/assets/AssetLoadRequest.h"
#include "platform/assets/BundleEntries.h"
#include "platform/assets/LoadedAssetTable.h"
#include "platform/core/Log.h"
#include "platform/core/Outcome.h"
#include "platform/core/Task.h"
#include "platform/scene/Object.h"
#include "platform/scene/Ref.h"

namespace engine {

class AnyAssetLoadRequest;
class AssetType;

// An asset bundle: a zip archive whose entries are assets, each named by the asset name (which may
// hold folders) followed by its kind's suffix (AssetKind). Names match exactly, case included.
//
// Ownership: the bundle owns every object loaded from it, one per asset type and name, and hands
// out Ref<T> to them; loading an asset again returns the same object. Unload(true), or destroying
// the bundle, frees them, so every Ref the game holds reads as absent. Unload(false) hands them to
// DetachedAssets, where they stay usable until no Ref observes them and DetachedAssets::UnloadUnused
// runs. Either way the archive is closed (once no load in flight reads it any more).
//
// Threads: main thread only. The work of LoadAssetAsync (reading, inflating, decoding) runs on the
// task pool on the archive alone; worker threads never make or touch engine objects.
class AssetBundle final : public Object {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    // A failure, "FILE: WHY", for a missing or unreadable file and for one that is not a zip
    // archive. Nothing is logged: the caller reports the failure in its own words. The file stays
    // open, and is read on demand, until the bundle is unloaded.
    static Outcome<std::unique_ptr<AssetBundle>> LoadFromFile(const std::filesystem::path& file);
    // `name` stands for the bundle in messages, a failure's included.
    static Outcome<std::unique_ptr<AssetBundle>> LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                                std::string name = "(memory)");
    // A bundle over an archive opened elsewhere (on a worker, by AssetBundleRequest).
    static std::unique_ptr<AssetBundle> FromArchive(std::shared_ptr<const BundleArchive> archive,
                                                    std::string name);

    AssetBundle(Passkey, std::shared_ptr<const BundleArchive> archive, std::string name);
    // As Unload(true).
    ~AssetBundle() override;

    const std::string& GetName() const { return m_name; }
    // The bundle's name in its bundle list ("ui/hero.jpg"), by which the documents of other bundles
    // name it in their asset references; empty until set.
    const std::string& ListName() const { return m_listName; }
    void SetListName(std::string listName) { m_listName = std::move(listName); }
    // The loaded bundles this bundle's documents may name in their asset references (BundleScope),
    // found by their list names; held weakly. Whoever loads a bundle together with the bundles it
    // needs (the bundle store) sets them.
    void SetDependencies(std::vector<Ref<AssetBundle>> dependencies) { m_dependencies = std::move(dependencies); }
    // The dependency of that list name, if it is still loaded.
    AssetBundle* FindDependency(std::string_view listName) const;
    // False once unloaded: from then on the bundle contains nothing and loads nothing.
    bool IsLoaded() const { return m_archive != nullptr; }

    bool Contains(std::string_view name, AssetKind kind) const { return Locate(name, kind).has_value(); }
    // Every entry name (asset name and suffix), in archive order.
    std::vector<std::string> GetAllAssetNames() const;
    // The entry names of the scenes ("NAME.scene").
    std::vector<std::string> GetAllScenePaths() const;

    // The asset, loaded now. Empty when the bundle has no such asset; also when the entry cannot be
    // read or decoded, which is then written to the engine log as an error naming the bundle, the
    // asset, the entry and the fault.
    template <BundleAsset T>
    Ref<T> LoadAsset(std::string_view name);
    // The same, with the work on the task pool; see AssetLoadRequest. An asset loaded already, or
    // absent, gives a request that is done at once.
    template <BundleAsset T>
    std::shared_ptr<AssetLoadRequest<T>> LoadAssetAsync(std::string_view name);
    // The same for an asset type chosen at run time (AssetType.h).
    std::shared_ptr<AnyAssetLoadRequest> LoadAssetAsync(const AssetType& type, std::string_view name);

    // Closes the archive. With `unloadAllLoadedObjects` the loaded objects are freed, otherwise they
    // go to DetachedAssets (see above). A second call does nothing.
    void Unload(bool unloadAllLoadedObjects);

private:
    std::optional<std::size_t> Locate(std::string_view name, AssetKind kind) const;
    std::string LoadContext(AssetKind kind, std::string_view name, std::size_t entry) const;

    std::shared_ptr<const BundleArchive> m_archive;
    std::shared_ptr<LoadedAssetTable> m_loaded;
    std::string m_name;
    std::string m_listName;
    std::vector<Ref<AssetBundle>> m_dependencies;
};

template <BundleAsset T>
Ref<T> AssetBundle::LoadAsset(std::string_view name) {
    if (!IsLoaded()) {
        return nullptr;
    }
    if (Asset* loaded = m_loaded->Find(typeid(T), name)) {
        return static_cast<T*>(loaded);
    }
    const std::optional<std::size_t> entry = Locate(name, T::kKind);
    if (!entry) {
        return nullptr;
    }
    try {
        return &m_loaded->KeepNew<T>(name, DecodeAsset<T>(m_archive->Read(*entry), BundleEntries(*m_archive)));
    } catch (const std::exception& error) {
        Log::Error(LoadContext(T::kKind, name, *entry) + ": " + error.what());
        return nullptr;
    }
}

template <BundleAsset T>
std::shared_ptr<AssetLoadRequest<T>> AssetBundle::LoadAssetAsync(std::string_view name) {
    using Request = AssetLoadRequest<T>;
    if (!IsLoaded()) {
        return std::make_shared<Request>(nullptr, "[AssetBundle] " + m_name + ": unloaded");
    }
    if (Asset* loaded = m_loaded->Find(typeid(T), name)) {
        return std::make_shared<Request>(static_cast<T*>(loaded), "");
    }
    const std::optional<std::size_t> entry = Locate(name, T::kKind);
    if (!entry) {
        return std::make_shared<Request>(nullptr, "[AssetBundle] " + m_name + ": no " +
                                                      std::string(AssetKindName(T::kKind)) + " " +
                                                      std::string(name));
    }
    auto work = Request::Work::Run(
        [archive = m_archive, at = *entry] { return DecodeAsset<T>(archive->Read(at), BundleEntries(*archive)); });
    return std::make_shared<Request>(m_loaded, std::string(name), LoadContext(T::kKind, name, *entry),
                                     std::move(work));
}

}  // namespace engine
