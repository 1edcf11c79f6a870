#pragma once

#include "platform/scene/Component.h"
#include "platform/ui/ClickEvent.h"
#include "platform/ui/PointerHandlers.h"

namespace engine {

class Text;

// A button. Its label is the Text on its child object named "text". A left-button click of the
// event system on it (a graphic of its object or below it hit by the pointer) presses it.
// Main thread only.
class Button final : public Component, public IPointerClickHandler {
public:
    bool interactable = true;
    ClickEvent onClick;

    // A click, as from a pointer (tests and the player's --confirm-dialogs use it): when the button
    // is interactable and its object active and the component enabled, calls the onClick listeners
    // and answers true; otherwise does nothing and answers false. The listeners run inside this
    // call; the button may be destroyed by them, since destruction waits for the end of the frame.
    bool Press();

    // The Text on the child named "text"; null when there is no such child or it has no Text.
    Text* Label() const;

    void OnPointerClick(PointerEventData& data) override;
};

}  // namespace engine
