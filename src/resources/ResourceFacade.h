#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/Ref.h"
#include "resources/AssetbundleLoader.h"
#include "resources/ResourceIdCollectors.h"

// The state one resource facade (KSN::ResManager, KSN::UIResManager) keeps for the running game:
// its loader on the boot object, what that loader's initialisation reported, and the ids its windows
// hold. Reset drops all of it, as the logic restart does; afterwards nothing of the old game is
// called, not even an initialisation callback its loader was still to make.
//
// Attach makes the loader once: while one lives, a further Attach keeps it (with a warning) and
// hands the new callback the live loader's result, at once or when it arrives. Loader() is the live
// loader; when there is none (never attached, destroyed by a restart, or dropped) it logs one error
// until the next Attach or Reset, so calls between a restart and the new game's Initialize do
// nothing instead of reaching a destroyed loader. Main thread only.
class ResourceFacade {
public:
    using InitOK = std::function<void(bool)>;

    // `facadeName` prefixes this facade's own log lines.
    explicit ResourceFacade(std::string facadeName) : m_FacadeName(std::move(facadeName)) {}
    ResourceFacade(const ResourceFacade&) = delete;
    ResourceFacade& operator=(const ResourceFacade&) = delete;

    // Attaches a loader to the scene object "GameMain" and initialises it for sub-folder `extra`
    // and bundle list `manifestName`; `initOK` (may be empty) receives the result. Without that
    // object: the error "GameMain not find", and `initOK` is not called.
    void Attach(const std::string& extra, const std::string& manifestName, InitOK initOK);
    AssetbundleLoader* Loader();
    // The live loader, or null, without an error line.
    AssetbundleLoader* LiveLoader() const;
    ResourceIdCollectors& Collectors() { return m_Collectors; }
    void Reset();

private:
    void Report(std::uint64_t generation, bool success);

    std::string m_FacadeName;
    engine::Ref<AssetbundleLoader> m_ResMgr;
    std::optional<bool> m_InitResult;
    std::vector<InitOK> m_PendingInitOK;
    bool m_MissingLoaderLogged = false;
    // Bumped whenever the loader the callbacks belong to is given up, so a late report of an old
    // loader reaches nobody.
    std::uint64_t m_Generation = 0;
    ResourceIdCollectors m_Collectors;
};
