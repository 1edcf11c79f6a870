#pragma once

#include <string>
#include <vector>

#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"

namespace engine {

// A scene loaded from a bundle by SceneManager, as a value: its name, its entry in the bundle
// ("levels/forest.scene"), whether it is loaded, and its root objects (absent once destroyed).
// A default Scene names nothing and is not valid. Main thread only (the Refs).
struct Scene {
    std::string name;
    std::string path;
    bool isLoaded = false;
    std::vector<Ref<SceneObject>> roots;

    bool IsValid() const { return !name.empty(); }
};

}  // namespace engine
