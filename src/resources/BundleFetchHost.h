#pragma once

#include <string_view>

#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace engine {
class World;
}

// The scene object the bundle fetchers run their routines on: one root object under a fixed name,
// kept across scene changes, made on first use and shared by every store. The logic restart
// destroys it by that name; the next fetch makes a new one. Destroying it stops every fetch routine
// on it (their callbacks never come), so whoever destroys it disposes the stores first.
//
// Main thread only.
class BundleFetchHost final : public engine::Component {
public:
    static constexpr std::string_view kObjectName = "AssetBundleFetchHost";

    // The live host, or a new one in `world` when there is none or the one there is being destroyed.
    static BundleFetchHost& Obtain(engine::World& world);

private:
    static inline engine::Ref<BundleFetchHost> m_Instance;
};
