/*
 * Fires the click listeners when the button's state allows it; pointer clicks and direct calls
 * both go through Press.
 */
#include "platform/ui/Button.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Text.h"

KEEL_COMPONENT(engine::Button, interactable);

namespace engine {

bool Button::Press() {
    if (!interactable || !IsActiveAndEnabled()) {
        return false;
    }
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(PointerEventData& data) {
    if (data.button == PointerEventData::InputButton::Left) {
        // The answer is dropped, so a click on a disabled button simply does nothing.
        Press();
    }
}

Text* Button::Label() const {
    const SceneObject* child = GetSceneObject().Find("text");
    return child == nullptr ? nullptr : child->GetComponent<Text>();
}

}  // namespace engine
