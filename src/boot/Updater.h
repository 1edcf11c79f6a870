#pragma once

#include <functional>

#include "platform/scene/Component.h"

namespace GameDll {

// Calls the game's per-frame and per-fixed-step callbacks.
class Updater : public engine::Component {
public:
    std::function<void()> onUpdate;
    std::function<void()> onFixedUpdate;

protected:
    void Update() override;
    void FixedUpdate() override;
};

}  // namespace GameDll
