#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/math/Vector.h"
#include "platform/scene/Camera.h"
#include "platform/scene/Component.h"
#include "platform/scene/FrameStageListener.h"
#include "platform/scene/Ref.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/PointerEventData.h"

namespace engine {

// Turns pointers into events on the objects under them (PointerHandlers.h). It runs in the frame's
// input phase, right after the input snapshot: with fingers on the screen it follows the touches,
// otherwise the mouse (its position, and buttons 0..2 as pointers -1, -2, -3). The same steps can
// be fed directly (tests, scripted input): PointerDown / PointerMove / PointerUp.
//
//   down   the pointer's target is the top hit of RaycastAll. Down goes to the first object upwards
//          with a down handler, which becomes pointerPress (or, without one, the first with a click
//          handler); the first with a drag handler becomes pointerDrag. A touch enters its target.
//   move   a mouse enters and exits what it hovers. Once the pointer has moved pixelDragThreshold
//          pixels or more from where it was pressed, BeginDrag goes to pointerDrag and the drag
//          starts; when pointerPress is another object, it gets Up and no click follows. Every move
//          of a drag sends Drag.
//   up     Up to pointerPress; then Click to it when it is also the first object upwards from the
//          release target with a click handler and the press is still eligible; then EndDrag when
//          a drag is on. A touch exits its target.
// Main thread only; one event system per world.
class EventSystem final : public Component, public FrameStageListener {
public:
    int32_t pixelDragThreshold = 10;

    // Every hit of every enabled raycaster, nearest first: by sortOrder, then depth, descending.
    std::vector<RaycastResult> RaycastAll(const Vector2& screenPoint) const;

    void PointerDown(int32_t pointerId, const Vector2& position,
                     PointerEventData::InputButton button = PointerEventData::InputButton::Left,
                     bool touch = true);
    // A pointer not known yet is a hovering mouse.
    void PointerMove(int32_t pointerId, const Vector2& position);
    void PointerUp(int32_t pointerId, const Vector2& position);

    void OnInputPhase() override;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    struct Pointer {
        PointerEventData data;
        bool touch = false;
        bool pressed = false;
        Ref<SceneObject> enter;
        Ref<SceneObject> press;
        Ref<SceneObject> drag;
        Ref<Camera> enterCamera;
        Ref<Camera> pressCamera;
    };

    // The nearest hit; no object when there is none.
    RaycastResult TopHit(const Vector2& position) const;
    // Enters `target`, hit through `camera`, after exiting what the pointer was over.
    void Hover(Pointer& pointer, SceneObject* target, Camera* camera);
    // Copies the live targets into the event data the handlers see.
    static PointerEventData& Synced(Pointer& pointer);
    void FeedTouches();
    void FeedMouse();

    std::map<int32_t, Pointer> m_pointers;
};

}  // namespace engine
