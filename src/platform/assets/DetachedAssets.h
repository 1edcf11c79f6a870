#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/scene/Object.h"

namespace engine {

// Holds the assets of bundles unloaded without their loaded objects (AssetBundle::Unload(false)),
// so the Refs the game holds stay valid after the bundle is gone. They stay until UnloadUnused()
// finds that no Ref<T> observes them any more. Process-wide (the engine's one place for such
// assets); main thread only.
class DetachedAssets {
public:
    static DetachedAssets& Instance();

    void Adopt(std::vector<std::unique_ptr<Object>> assets);
    // Frees every held asset that no Ref observes, so nothing can reach it again; returns how many.
    // A raw pointer is not an observer: hold a Ref to keep an asset.
    std::size_t UnloadUnused();
    std::size_t Count() const { return m_assets.size(); }

private:
    std::vector<std::unique_ptr<Object>> m_assets;
};

}  // namespace engine
