/*
 * Ties one loader's life to the callbacks waiting for its result. Attach starts a new generation
 * and hands its number to the loader's callback; Report compares that number before it stores the
 * result and answers the waiting callbacks. Reset moves the generation on, which cuts off whatever
 * the former loader still reports.
 */
#include "resources/ResourceFacade.h"

#include "boot/UDebug.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

void ResourceFacade::Attach(const std::string& extra, const std::string& manifestName, InitOK initOK) {
    if (LiveLoader() != nullptr) {
        UDebug::LogWarning(m_FacadeName +
                           ": Initialize again while its loader lives; the live loader is kept");
        if (m_InitResult.has_value()) {
            if (initOK) {
                initOK(*m_InitResult);
            }
        } else {
            m_PendingInitOK.push_back(std::move(initOK));
        }
        return;
    }
    engine::SceneObject* gameMain = engine::World::Instance().Find("GameMain");
    if (gameMain == nullptr) {
        UDebug::LogError("GameMain not find");
        return;
    }
    ++m_Generation;
    m_InitResult.reset();
    // Replaces the list, so callbacks still waiting on a loader that has since gone are dropped
    // uncalled.
    m_PendingInitOK = {std::move(initOK)};
    m_MissingLoaderLogged = false;
    AssetbundleLoader& loader = gameMain->AddComponent<AssetbundleLoader>();
    m_ResMgr = &loader;
    loader.Initialize(extra, manifestName,
                      [this, generation = m_Generation](bool success) { Report(generation, success); });
}

void ResourceFacade::Report(std::uint64_t generation, bool success) {
    // For example, a loader attached as generation 1 and dropped by Reset, which makes it 2,
    // reports with 1 and is ignored.
    if (generation != m_Generation) {
        return;
    }
    // Stored before the callbacks run, so one that attaches again while the loader lives is
    // answered at once.
    m_InitResult = success;
    // A callback may call Initialize again, which adds to the list.
    std::vector<InitOK> waiting = std::move(m_PendingInitOK);
    m_PendingInitOK.clear();
    for (const InitOK& initOK : waiting) {
        if (initOK) {
            initOK(success);
        }
    }
}

AssetbundleLoader* ResourceFacade::LiveLoader() const {
    AssetbundleLoader* loader = m_ResMgr.Get();
    // A loader whose destruction has been requested already counts as gone, so Attach may make its
    // successor.
    return loader != nullptr && !loader->IsDestroyRequested() ? loader : nullptr;
}

AssetbundleLoader* ResourceFacade::Loader() {
    AssetbundleLoader* loader = LiveLoader();
    if (loader == nullptr) {
        if (!m_MissingLoaderLogged) {
            m_MissingLoaderLogged = true;
            UDebug::LogError(m_FacadeName +
                             ": no live loader; call Initialize first (again after a logic restart)");
        }
        return nullptr;
    }
    return loader;
}

void ResourceFacade::Reset() {
    ++m_Generation;
    m_ResMgr = nullptr;
    m_InitResult.reset();
    m_PendingInitOK.clear();
    m_MissingLoaderLogged = false;
    m_Collectors.Clear();
}
