/*
 * Adds up frame time while checking is on, calls back and starts over when the limit is reached,
 * and clears the count after that test when the same frame has a touch.
 */
#include "ui/UIScreenClickListener.h"

#include "platform/host/Input.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(KSN::UIScreenClickListener, m_CheckTotalTime, m_StartCheck);

namespace KSN {

void UIScreenClickListener::Update() {
    if (!m_StartCheck) {
        return;
    }
    m_TimePast += static_cast<float>(GetWorld().GetTime().deltaTime());
    if (m_TimePast >= m_CheckTotalTime) {
        m_TimePast = 0.0f;
        if (OnLongTimeNoClickScreenCall) {
            OnLongTimeNoClickScreenCall();
        }
    }
    if (GetWorld().GetInput().TouchCount() > 0) {
        m_TimePast = 0.0f;
    }
}

}  // namespace KSN
