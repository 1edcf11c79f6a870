/*
 * Keeps loaded bundles by name with a count of holders, and loads a bundle together with its
 * dependencies. Initialise must succeed first, since the manifest it fetches supplies dependencies
 * and hashes. GetAsync records a pending get and starts the missing fetches; each answer arrives
 * in OnFetched, which stores the bundle, settles the gets that are now complete or failed, and
 * unloads what nobody holds or awaits. Unload takes one hold back from the bundle and its
 * dependencies. A get and its Unload therefore have to be paired.
 */
#include "resources/BundleStore.h"

#include <algorithm>
#include <utility>

#include "boot/UDebug.h"
#include "platform/assets/ContentCache.h"
#include "platform/core/Exception.h"
#include "platform/files/SafeEntryPath.h"
#include "platform/host/Settings.h"
#include "platform/scene/World.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

BundleStore::BundleStore(engine::World& world) : m_World(world) {}

BundleStore::~BundleStore() {
    Dispose();
}

// The order matters: installed folder, writable address, writable path. Names are appended
// directly, so "data" becomes "data/" here and "data/" stays as it is.
void BundleStore::SetBaseLocations(std::vector<std::string> locations) {
    for (std::string& location : locations) {
        if (!location.ends_with('/')) {
            location += '/';
        }
    }
    m_BaseLocations = std::move(locations);
}

void BundleStore::Initialise(const std::string& listName, bool fetchFreshList,
                             std::function<void(bool)> done) {
    if (m_BaseLocations.size() != 3) {
        UDebug::LogError("You need to set the base uri before you can initialize.");
        return;
    }
    if (!IsSafeName(listName)) {
        if (done) {
            done(false);
        }
        return;
    }
    // Calls made while the list is being fetched share that one fetch: they add their callback,
    // and their own listName and fetchFreshList have no effect.
    m_ListCallbacks.push_back(std::move(done));
    if (m_ListFetching) {
        return;
    }
    m_ListFetching = true;
    const std::string listAddress = m_BaseLocations[1] + listName;
    std::uint32_t version = 1;
    // A fresh list needs a version number the cache does not hold, or the cached copy could be
    // served. With 4 stored and 5 already cached, the loop settles on 6. Otherwise version 1 is
    // used.
    if (fetchFreshList) {
        const engine::ContentCache cache = engine::ContentCache::ForWorld();
        version = static_cast<std::uint32_t>(m_World.GetSettings().GetInt(kManifestVersionKey, 0)) + 1;
        while (cache.IsVersionCached(listAddress, version)) {
            ++version;
        }
    }
    // The fetcher copies the locations, so locations set later reach it only after Dispose, when
    // the next Initialise makes a new one.
    if (!m_Fetcher) {
        m_Fetcher = std::make_unique<BundleFetcher>(m_World, m_BaseLocations[0], m_BaseLocations[1],
                                                    m_BaseLocations[2], m_SubFolder);
    }
    // The list has no known hash, so its file is not checked by MD5; the version, which is never 0
    // for a first or ordinary fetch, selects its cache entry. Capturing this is possible because
    // Dispose destroys the fetcher, after which no callback comes.
    m_Fetcher->Fetch({.name = listName,
                      .fullPath = false,
                      .hash = {},
                      .version = version,
                      .downloadable = true,
                      .done = [this, listName, version](std::unique_ptr<engine::AssetBundle> bundle) {
                          OnListFetched(listName, version, std::move(bundle));
                      }});
}

void BundleStore::OnListFetched(const std::string& listName, std::uint32_t version,
                                std::unique_ptr<engine::AssetBundle> bundle) {
    // Cleared before the callbacks run, so that one of them can call Initialise and start another
    // fetch.
    m_ListFetching = false;
    if (!bundle) {
        UDebug::LogError("[BundleStore] 资源列表没有找到: " + listName);
    } else {
        try {
            m_Manifest = engine::AssetBundleManifest::FromBundle(*bundle);
            if (!m_Manifest) {
                UDebug::LogError("[BundleStore] " + listName + " 里没有资源列表 " +
                                 std::string(engine::AssetBundleManifest::kAssetName));
            }
        } catch (const engine::Exception& error) {
            UDebug::LogError("[BundleStore] " + listName + ": " + error.what());
        }
        bundle.reset();
    }
    if (m_Manifest) {
        // The stored number is where the next fresh fetch starts counting; the other cached
        // versions of this address are dropped.
        m_World.GetSettings().SetInt(kManifestVersionKey, static_cast<std::int32_t>(version));
        engine::ContentCache::ForWorld().ClearOtherCachedVersions(m_BaseLocations[1] + listName, version);
    }
    const bool success = m_Manifest.has_value();
    // A callback may destroy the store. The weak pointer shows that without touching a member, and
    // the callbacks were moved into a temporary, so the loop does not depend on the store either.
    const std::weak_ptr<int> alive = m_Lifeline;
    for (auto& callback : std::exchange(m_ListCallbacks, {})) {
        if (alive.expired()) {
            return;
        }
        if (callback) {
            callback(success);
        }
    }
}

std::shared_ptr<BundleStoreRequest> BundleStore::GetAsync(const std::string& name, bool fullPath) {
    auto request = std::make_shared<BundleStoreRequest>();
    if (!IsInitialised()) {
        UDebug::LogError("[BundleStore] 请先初始化 (initialise first), 无法加载 " + name);
        request->Fail();
        return request;
    }
    const std::optional<std::vector<std::string>> closure = Closure(name, fullPath);
    if (!closure) {
        request->Fail();
        return request;
    }
    // With everything loaded, the holds are taken and the request is complete before the caller
    // receives it.
    if (std::all_of(closure->begin(), closure->end(), [&](const std::string& n) { return IsActive(n); })) {
        Hold(*closure);
        request->Succeed(*m_Active.at(name).bundle);
        return request;
    }
    // Recorded before the fetches start, because a fetch that ends at once must already find it in
    // SettlePendingGets. From here on it also keeps loaded members with no holder from being
    // unloaded.
    m_PendingGets.push_back({request, *closure});
    for (const std::string& member : *closure) {
        // A member being fetched for another get is not fetched twice; its one answer settles both
        // gets.
        if (!IsActive(member) && !m_Fetching.contains(member)) {
            StartFetch(member, fullPath && member == name);
        }
    }
    return request;
}

// The requested name comes first and its dependencies follow; SettlePendingGets and
// LinkDependencies rely on that order. A full address stands alone, without dependencies. One
// refused name refuses the whole get.
std::optional<std::vector<std::string>> BundleStore::Closure(const std::string& name, bool fullPath) {
    if (fullPath) {
        return std::vector<std::string>{name};
    }
    std::vector<std::string> closure{name};
    for (std::string& dep : m_Manifest->GetAllDependencies(name)) {
        closure.push_back(std::move(dep));
    }
    for (const std::string& member : closure) {
        if (!IsSafeName(member)) {
            return std::nullopt;
        }
    }
    return closure;
}

// The fetcher joins these names to folder paths and may delete the file found there, so names are
// checked before they reach it. A path that means the folder itself is refused as well.
bool BundleStore::IsSafeName(const std::string& name) {
    const engine::Outcome<engine::SafeEntryPath> path = engine::SafeEntryPath::Parse(name);
    if (path.IsSuccess() && !path.GetValue().IsFolderItself()) {
        return true;
    }
    // The insert reports whether the name is new, so a name requested repeatedly is logged once.
    if (m_RefusedNames.insert(name).second) {
        UDebug::LogError("[BundleStore] 资源名不安全, 不加载 \"" + name + "\" " +
                         (path.IsSuccess() ? std::string("(empty)") : path.GetError()));
    }
    return false;
}

void BundleStore::StartFetch(const std::string& name, bool fullPath) {
    // Marked before the fetch begins, since OnFetched removes the mark and may run before Fetch
    // returns.
    m_Fetching.insert(name);
    if (m_DebugLogging) {
        UDebug::Log("[BundleStore] fetch " + name);
    }
    // Version 0 makes the hash the cache key, and the same hash checks a downloaded file. A name
    // the manifest does not list may be read if its file is present, but is not asked of the
    // download manager.
    m_Fetcher->Fetch({.name = name,
                      .fullPath = fullPath,
                      .hash = fullPath ? engine::Hash128{} : m_Manifest->GetAssetBundleHash(name),
                      .version = 0,
                      .downloadable = !fullPath && m_Manifest->Contains(name),
                      .done = [this, name](std::unique_ptr<engine::AssetBundle> bundle) {
                          OnFetched(name, std::move(bundle));
                      }});
}

void BundleStore::OnFetched(const std::string& name, std::unique_ptr<engine::AssetBundle> bundle) {
    m_Fetching.erase(name);
    std::optional<std::string> failed;
    if (bundle) {
        std::vector<std::string> closure{name};
        for (std::string& dep : m_Manifest->GetAllDependencies(name)) {
            closure.push_back(std::move(dep));
        }
        bundle->SetListName(name);
        // Stored with no holder: the count rises only when a get that includes this bundle is
        // settled.
        m_Active.emplace(name, Active{std::move(bundle), 0, std::move(closure)});
    } else {
        failed = name;
    }
    // Settling must come before unloading, or the new bundle, still at 0, would be discarded.
    // After a failure the unloading removes members that had arrived for the failed get, unless
    // another get holds or awaits them.
    SettlePendingGets(failed);
    UnloadUnheld(true);
}

// A get fails as soon as one member fails, waits while one is missing, and succeeds otherwise. If
// A needs B and C, the arrival of B leaves it waiting; C then completes it, provided A is loaded
// too.
void BundleStore::SettlePendingGets(const std::optional<std::string>& failedName) {
    std::erase_if(m_PendingGets, [&](PendingGet& pending) {
        if (failedName && Contains(pending.closure, *failedName)) {
            pending.request->Fail();
            return true;
        }
        if (!std::all_of(pending.closure.begin(), pending.closure.end(),
                         [&](const std::string& n) { return IsActive(n); })) {
            return false;
        }
        // Counts and dependency links are in place before Succeed, so whoever receives the bundle
        // finds it ready to use.
        Hold(pending.closure);
        LinkDependencies(pending.closure);
        pending.request->Succeed(*m_Active.at(pending.closure.front()).bundle);
        return true;
    });
}

// Each member has to be active already, as at() throws for an absent name; both callers check this
// first.
void BundleStore::Hold(const std::vector<std::string>& closure) {
    for (const std::string& member : closure) {
        ++m_Active.at(member).references;
    }
}

void BundleStore::LinkDependencies(const std::vector<std::string>& closure) {
    for (const std::string& member : closure) {
        Active& active = m_Active.at(member);
        std::vector<engine::Ref<engine::AssetBundle>> dependencies;
        // Starts at the second entry because the first is the bundle itself. The references own
        // nothing; the bundles belong to m_Active.
        for (auto dep = std::next(active.closure.begin()); dep != active.closure.end(); ++dep) {
            dependencies.emplace_back(m_Active.at(*dep).bundle.get());
        }
        active.bundle->SetDependencies(std::move(dependencies));
    }
}

// If A needs B and both A and B were requested once, the counts are A 1 and B 2. Unloading A
// leaves A 0 and B 1, so A goes and B stays. With force, the named bundle goes whatever its count,
// while its dependencies still lose just one hold.
void BundleStore::Unload(const std::string& name, bool unloadAllLoadedObjects, bool force) {
    const auto found = m_Active.find(name);
    if (found == m_Active.end() || (found->second.references <= 0 && !force)) {
        return;
    }
    const std::vector<std::string> closure = found->second.closure;
    for (const std::string& member : closure) {
        Active& active = m_Active.at(member);
        // The floor keeps a forced unload of a bundle without holders from taking counts below 0,
        // which would swallow a later hold.
        active.references = std::max(0, active.references - 1);
    }
    if (force) {
        found->second.bundle->Unload(unloadAllLoadedObjects);
        m_Active.erase(found);
    }
    UnloadUnheld(unloadAllLoadedObjects);
}

// A count of 0 is not enough to unload: a bundle that arrived early for an unfinished get has no
// holder yet and must stay.
void BundleStore::UnloadUnheld(bool unloadAllLoadedObjects) {
    std::erase_if(m_Active, [&](auto& entry) {
        if (entry.second.references > 0 || IsNeededByPendingGet(entry.first)) {
            return false;
        }
        entry.second.bundle->Unload(unloadAllLoadedObjects);
        return true;
    });
}

bool BundleStore::IsNeededByPendingGet(const std::string& name) const {
    return std::any_of(m_PendingGets.begin(), m_PendingGets.end(),
                       [&](const PendingGet& pending) { return Contains(pending.closure, name); });
}

void BundleStore::Dispose() {
    // The fetcher goes first, so that no answer can reach the store while the rest is cleared.
    // Base locations are kept, so Initialise can be called again afterwards.
    m_Fetcher.reset();
    m_Manifest.reset();
    m_Fetching.clear();
    m_ListFetching = false;
    m_ListCallbacks.clear();
    // The list is moved out before the loop, so anything Fail sets off finds the store already
    // emptied of pending gets.
    for (PendingGet& pending : std::exchange(m_PendingGets, {})) {
        pending.request->Fail();
    }
    for (auto& [name, active] : std::exchange(m_Active, {})) {
        active.bundle->Unload(true);
    }
}

// Returns 0 both for a name that is not loaded and for a loaded bundle without holders.
std::int32_t BundleStore::ReferenceCount(const std::string& name) const {
    const auto found = m_Active.find(name);
    return found == m_Active.end() ? 0 : found->second.references;
}
