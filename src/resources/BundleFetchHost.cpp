/*
 * Obtain hands out the remembered host until it or its scene object is marked for destruction. A
 * replacement is remembered at once, so that later callers share it.
 */
#include "resources/BundleFetchHost.h"

#include <string>

#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"

BundleFetchHost& BundleFetchHost::Obtain(engine::World& world) {
    BundleFetchHost* live = m_Instance.Get();
    if (live != nullptr && !live->IsDestroyRequested() && !live->GetSceneObject().IsDestroyRequested()) {
        return *live;
    }
    engine::SceneObject& object = world.CreateObject(std::string(kObjectName));
    object.DontDestroyOnLoad();
    BundleFetchHost& host = object.AddComponent<BundleFetchHost>();
    m_Instance = &host;
    return host;
}
