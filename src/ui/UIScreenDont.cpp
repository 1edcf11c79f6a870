/*
 * Covers the screen with a mask for a short while after a tap. Update compares press and release
 * positions and starts MaskCycle when no cycle runs; m_IsActive keeps cycles from overlapping, and
 * EndCycle clears it.
 */
#include "ui/UIScreenDont.h"

#include <cmath>

#include "platform/host/Input.h"
#include "platform/scene/Awaitables.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(UIScreenDont, m_DelayTime, m_DragRange, m_Mask);

void UIScreenDont::Start() {
    m_IsActive = false;
    SetMaskShown(false);
}

void UIScreenDont::Update() {
    // The count is tested before the release below, so with m_FrameConfig at 10 the tenth counted
    // Update ends the cycle, and a tap released in that same Update can already start the next
    // one.
    if (m_IsActive && ++m_ActiveFrame >= m_FrameConfig) {
        EndCycle();
    }
    const engine::Input& input = GetWorld().GetInput();
    if (input.GetMouseButtonDown(0)) {
        m_MouseDownPosition = input.MousePosition();
    }
    if (input.GetMouseButtonUp(0)) {
        const engine::ScreenPoint up = input.MousePosition();
        const float distance = std::hypot(up.x - m_MouseDownPosition.x, up.y - m_MouseDownPosition.y);
        if (distance < m_DragRange && !m_IsActive) {
            m_IsActive = true;
            StartRoutine(MaskCycle());
        }
    }
}

engine::Routine UIScreenDont::MaskCycle() {
    m_ActiveFrame = 0;
    co_await engine::EndOfFrame();
    SetMaskShown(true);
    co_await engine::Seconds(m_DelayTime);
    if (m_IsActive && m_ActiveFrame >= m_FrameConfig) {
        EndCycle();
    }
}

void UIScreenDont::SetMaskShown(bool shown) const {
    if (engine::SceneObject* mask = m_Mask.Get()) {
        mask->SetActive(shown);
    }
}

void UIScreenDont::EndCycle() {
    SetMaskShown(false);
    m_IsActive = false;
}
