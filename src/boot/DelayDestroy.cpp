#include "boot/DelayDestroy.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(DelayDestroy, m_Time, m_StartTime);

void DelayDestroy::Update() {
    m_StartTime += static_cast<float>(GetWorld().GetTime().deltaTime());
    if (m_StartTime >= m_Time) {
        m_StartTime = 0.0f;
        GetWorld().Destroy(GetSceneObject());
    }
}
