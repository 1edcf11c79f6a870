#include "boot/UIUpdater.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(KSN::UIUpdater, m_IsFinish, m_Id, m_TotalUseTime, m_Interval, m_TotalTime, m_DeltTime);

namespace KSN {

void UIUpdater::StartUpdater() {
    m_IsFinish = false;
    m_TotalUseTime = 0.0f;
}

void UIUpdater::Update() {
    if (m_IsFinish) {
        return;
    }
    const auto delta = static_cast<float>(GetWorld().GetTime().deltaTime());
    m_TotalUseTime += delta;
    if (m_TotalTime > 0.0f && m_TotalUseTime > m_TotalTime) {
        m_IsFinish = true;
        if (m_FinishCall) {
            m_FinishCall();
        }
        return;
    }
    m_DeltTime += delta;
    if (m_DeltTime >= m_Interval) {
        m_DeltTime = 0.0f;
        if (m_IntervalCall) {
            m_IntervalCall();
        }
    }
    if (m_FrameCall) {
        m_FrameCall();
    }
}

}  // namespace KSN
