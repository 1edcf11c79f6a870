#pragma once

#include "platform/assets/AssetBundle.h"
#include "platform/scene/Ref.h"

// What a bundle store's get hands back: done once the bundle and everything it depends on are in
// (or the get failed), then failed or the bundle. A routine may `co_await` it. The bundle belongs to
// the store; the Ref reads as absent once the store has unloaded it. Main thread only.
class BundleStoreRequest {
public:
    bool IsDone() const { return m_Done; }
    bool IsFailed() const { return m_Failed; }
    engine::Ref<engine::AssetBundle> GetBundle() const { return m_Bundle; }

    // Called by the store, once.
    void Succeed(engine::AssetBundle& bundle);
    void Fail();

private:
    bool m_Done = false;
    bool m_Failed = false;
    engine::Ref<engine::AssetBundle> m_Bundle;
};
