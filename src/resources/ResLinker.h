#pragma once

#include <vector>

#include "platform/assets/AssetKind.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

// Direct references to resources of one kind, filled in a scene or template document: the field
// "resList", a list of asset references (docs/formats.md). In link mode the game takes its
// resources from these instead of asking the resource facades for bundles. No behaviour of its
// own; a resource freed with its bundle reads as absent. A linker of a kind derives from it and is
// registered with KEEL_COMPONENT(Type, resList) in a source that includes
// platform/assets/AssetReference.h. Main thread only.
template <engine::BundleAsset T>
class ResLinker : public engine::Component {
public:
    std::vector<engine::Ref<T>> resList;
};
