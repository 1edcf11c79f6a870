#include "platform/Button.h"

#include "platform/ComponentRegistry.h"
#include "platform/SceneObject.h"
#include "platform/Text.h"

KEEL_COMPONENT(engine::Button, interactable);

namespace engine {

bool Button::Press() {
    if (!interactable || !IsActiveAndEnabled()) {
        return false;
    }
    onClick.Invoke();
    return true;
}

Text* Button::Label() const {
    const SceneObject* child = GetSceneObject().Find("text");
    return child == nullptr ? nullptr : child->GetComponent<Text>();
}

}  // namespace engine
