#include "boot/UIDelayDestroy.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(UIDelayDestroy, m_DelayTime, m_PastTime, m_StartClosing);

void UIDelayDestroy::OpenUI() {
    m_PastTime = 0.0f;
    m_StartClosing = false;
}

void UIDelayDestroy::CloseUI() { m_StartClosing = true; }

void UIDelayDestroy::Start() {
    m_PastTime = 0.0f;
    m_StartClosing = false;
}

void UIDelayDestroy::Update() {
    if (!m_StartClosing) {
        return;
    }
    m_PastTime += static_cast<float>(GetWorld().GetTime().deltaTime());
    if (m_PastTime > m_DelayTime && m_ClosedCall) {
        m_ClosedCall();
    }
}
