#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleManifest.h"
#include "resources/BundleFetcher.h"
#include "resources/BundleStoreRequest.h"

namespace engine {
class World;
}

// The bundles of one resource set in memory, shared by everyone who asked for them. It reads the
// set's bundle list (hashes and dependencies), loads a bundle together with every bundle it needs,
// and unloads each once nobody holds it any more.
//
// References are counted over the dependency closure: a successful get of N adds one to N and one
// to each bundle N reaches through the list's dependencies (each once, cycles included), and an
// unload of N takes the same away, so a cycle neither deadlocks nor keeps its bundles. All of the
// closure is fetched at once; a get is done when all of it is in. A get takes its references only
// when it succeeds: a bundle of the closure that cannot be had fails the get, and the bundles
// fetched for it alone are unloaded again. A name that is not a plain relative path (without the
// full-path flag, also when the list names it as a dependency) fails at once, with one error line
// per name for the store's life.
//
// The list is the text asset of the list's own bundle (AssetBundleManifest), fetched through the
// content cache under a version kept in the settings store (kManifestVersionKey): a fresh list
// takes the stored version + 1 (and more while the cache already holds that one), and a list that
// was read and parsed stores its version and clears the other cached versions. The store counts as
// initialised only then.
//
// Ownership and threads: main thread only, within a live world. The store owns the bundles it
// loaded; Dispose (and the destructor) stops its fetches, fails the gets still pending, unloads
// every bundle and calls no callback afterwards.
class BundleStore {
public:
    static constexpr std::string_view kManifestVersionKey = "__kvb_manifest_version__";

    explicit BundleStore(engine::World& world);
    ~BundleStore();
    BundleStore(const BundleStore&) = delete;
    BundleStore& operator=(const BundleStore&) = delete;

    // The installed copy, the writable address ("file://...") and the writable path, in this
    // order; "/" is appended to each that lacks it.
    void SetBaseLocations(std::vector<std::string> locations);
    void SetSubFolder(std::string subFolder) { m_SubFolder = std::move(subFolder); }
    void SetDebugLogging(bool enabled) { m_DebugLogging = enabled; }

    // Fetches the bundle list `listName`; `done` (may be empty) receives whether the list was read.
    // While a fetch of the list runs, a second call only adds its callback. Without the three base
    // locations an error is logged and `done` is not called; a list name that is not a plain
    // relative path is logged and reported false at once.
    void Initialise(const std::string& listName, bool fetchFreshList, std::function<void(bool)> done);
    bool IsInitialised() const { return m_Manifest.has_value(); }

    // One reference to `name` (and its closure) once done; see the class comment. With `fullPath`
    // the name is an address of its own, read as it is, with no dependencies.
    std::shared_ptr<BundleStoreRequest> GetAsync(const std::string& name, bool fullPath);
    // Gives one reference of `name` (and its closure) back; a bundle left without one is unloaded,
    // with its loaded objects when `unloadAllLoadedObjects`. `force` unloads `name` itself at once
    // whatever its count; the bundles it depends on still only lose one reference each, so a
    // dependency another live bundle needs stays. Nothing for a bundle that is not active.
    void Unload(const std::string& name, bool unloadAllLoadedObjects, bool force);
    void Dispose();

    bool IsActive(const std::string& name) const { return m_Active.contains(name); }
    std::int32_t ReferenceCount(const std::string& name) const;
    std::size_t ActiveCount() const { return m_Active.size(); }
    std::size_t PendingGets() const { return m_PendingGets.size(); }
    // Null before Initialise.
    const BundleFetcher* Fetcher() const { return m_Fetcher.get(); }

private:
    struct Active {
        std::unique_ptr<engine::AssetBundle> bundle;
        std::int32_t references = 0;
        std::vector<std::string> closure;  // the bundle itself first
    };
    struct PendingGet {
        std::shared_ptr<BundleStoreRequest> request;
        std::vector<std::string> closure;
    };

    std::optional<std::vector<std::string>> Closure(const std::string& name, bool fullPath);
    bool IsSafeName(const std::string& name);
    void StartFetch(const std::string& name, bool fullPath);
    void OnFetched(const std::string& name, std::unique_ptr<engine::AssetBundle> bundle);
    void OnListFetched(const std::string& listName, std::uint32_t version,
                       std::unique_ptr<engine::AssetBundle> bundle);
    // Hands out what the pending gets wait for: done ones take their references, failed ones none.
    void SettlePendingGets(const std::optional<std::string>& failedName);
    void Hold(const std::vector<std::string>& closure);
    // Gives each bundle of a closure the bundles of its own closure, all active, so
    // the asset references of its documents resolve in them (AssetBundle::SetDependencies).
    void LinkDependencies(const std::vector<std::string>& closure);
    // Unloads the bundles left without a reference that no pending get waits for.
    void UnloadUnheld(bool unloadAllLoadedObjects);
    bool IsNeededByPendingGet(const std::string& name) const;

    engine::World& m_World;
    std::vector<std::string> m_BaseLocations;
    std::string m_SubFolder;
    bool m_DebugLogging = true;
    std::optional<engine::AssetBundleManifest> m_Manifest;
    std::unique_ptr<BundleFetcher> m_Fetcher;
    bool m_ListFetching = false;
    std::vector<std::function<void(bool)>> m_ListCallbacks;
    std::map<std::string, Active> m_Active;
    std::set<std::string> m_Fetching;
    std::vector<PendingGet> m_PendingGets;
    std::set<std::string> m_RefusedNames;
    // Expires with the store, so a callback that destroyed it ends the callback loop.
    std::shared_ptr<int> m_Lifeline = std::make_shared<int>(0);
};
