#pragma once

#include <functional>

#include "platform/scene/Component.h"

// Calls a registered callback every frame once one is registered.
class PreFrameReflush : public engine::Component {
public:
    std::function<void()> FrameCall;
    bool inited = false;

    void RegisterFrameCall(std::function<void()> call);

protected:
    void Update() override;
};
