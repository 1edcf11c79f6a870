/*
 * Casts the UI rays in the frame a lone touch begins; a touch that is held or moving fails the
 * phase test.
 */
#include "ui/UIClickChecker.h"

#include "platform/host/Input.h"
#include "platform/scene/World.h"
#include "platform/ui/EventSystem.h"

namespace GameDll {

void UIClickChecker::Update() {
    engine::World& world = engine::World::Instance();
    const engine::Input& input = world.GetInput();
    // The count is tested first, so GetTouch(0) is asked for only when a touch exists.
    if (input.TouchCount() != 1 || input.GetTouch(0).phase != engine::TouchPhase::Began) {
        return;
    }
    if (const engine::EventSystem* events = world.FindObjectOfType<engine::EventSystem>()) {
        const engine::ScreenPoint touch = input.GetTouch(0).position;
        static_cast<void>(events->RaycastAll({touch.x, touch.y}));
    }
}

}  // namespace GameDll
