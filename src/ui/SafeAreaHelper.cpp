/*
 * Turns the safe area's horizontal extent into the rectangle's anchors, and remembers the last
 * area and screen size so that an unchanged frame ends after the comparison.
 */
#include "ui/SafeAreaHelper.h"

#include "platform/host/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "ui/ScreenFitting.h"

KEEL_COMPONENT(SafeAreaHelper);

void SafeAreaHelper::RefreshSafeArea() {
    const engine::Screen& screen = GetWorld().GetScreen();
    const engine::Vector2Int screenSize{screen.Width(), screen.Height()};
    // The size is compared too, because the anchors are fractions of it: the same area on a wider
    // screen gives different ones.
    if (screen.SafeArea() == m_lastSafeArea && screenSize == m_lastScreenSize) {
        return;
    }
    m_lastSafeArea = screen.SafeArea();
    m_lastScreenSize = screenSize;
    if (engine::RectTransform* rect = GetSceneObject().GetRectTransform()) {
        const ScreenFitting::Anchors anchors =
            ScreenFitting::SafeAreaAnchors(m_lastSafeArea, screenSize.x, screenSize.y);
        rect->SetAnchorMin(anchors.min);
        rect->SetAnchorMax(anchors.max);
    }
}
