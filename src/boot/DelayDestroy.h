#pragma once

#include "platform/scene/Component.h"

// Destroys its scene object once it has lived m_Time seconds of game time.
class DelayDestroy : public engine::Component {
public:
    float m_Time = 1.0f;
    float m_StartTime = 0.0f;

protected:
    void Update() override;
};
