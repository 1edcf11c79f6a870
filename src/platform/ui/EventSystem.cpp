/*
 * Turns the frame's touches or mouse state into pointer events for scene objects. OnInputPhase
 * first lays out the canvases, then feeds each pointer through PointerDown, PointerMove and
 * PointerUp, which ray cast, pick a target and pass events up the tree through Execute. What a
 * pointer entered, pressed and may drag is kept in m_pointers between frames, and Synced copies it
 * into the event data before a handler sees it. Handlers run in the middle of these steps, so the
 * order of state changes and calls matters.
 */
#include "platform/ui/EventSystem.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/CanvasUpdate.h"
#include "platform/ui/PointerHandlers.h"

KEEL_COMPONENT(engine::EventSystem, pixelDragThreshold);

namespace engine {
namespace {

// A disabled handler does not count, so the event goes on to the object's ancestors.
template <class Handler>
bool Handles(const SceneObject& object) {
    for (size_t i = 0; i < object.ComponentCount(); ++i) {
        Component& component = object.ComponentAt(i);
        if (dynamic_cast<Handler*>(&component) != nullptr && component.IsActiveAndEnabled()) {
            return true;
        }
    }
    return false;
}

// The first object from `start` upwards that handles the event; null when none does.
template <class Handler>
SceneObject* FindHandler(SceneObject* start) {
    for (SceneObject* object = start; object != nullptr; object = object->Parent()) {
        if (Handles<Handler>(*object)) {
            return object;
        }
    }
    return nullptr;
}

// Sends the event to the handlers of the first object upwards that has any; answers that object.
template <class Handler, class Call>
SceneObject* Execute(SceneObject* start, const Call& call) {
    SceneObject* target = FindHandler<Handler>(start);
    if (target == nullptr) {
        return nullptr;
    }
    // Each active handler on this one object gets the call; objects further up get nothing.
    for (size_t i = 0; i < target->ComponentCount(); ++i) {
        Component& component = target->ComponentAt(i);
        if (auto* handler = dynamic_cast<Handler*>(&component); handler && component.IsActiveAndEnabled()) {
            call(*handler);
        }
    }
    return target;
}

}  // namespace

std::vector<RaycastResult> EventSystem::RaycastAll(const Vector2& screenPoint) const {
    // Only a raycaster serving a drawn canvas finds anything: asking those, each once, spares a walk
    // over every object of the world. The sort below makes the order of asking irrelevant.
    std::vector<const GraphicRaycaster*> raycasters;
    for (const Canvas* canvas : CanvasUpdate::Instance().DrawOrder()) {
        const GraphicRaycaster* raycaster = GraphicRaycaster::Serving(*canvas);
        if (raycaster != nullptr &&
            std::find(raycasters.begin(), raycasters.end(), raycaster) == raycasters.end()) {
            raycasters.push_back(raycaster);
        }
    }
    std::vector<RaycastResult> results;
    for (const GraphicRaycaster* raycaster : raycasters) {
        raycaster->Raycast(screenPoint, results);
    }
    // The canvas's order outranks depth: a hit with sort order 1 and depth 0 comes before one with
    // sort order 0 and depth 9.
    std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder > b.sortOrder : a.depth > b.depth;
    });
    return results;
}

RaycastResult EventSystem::TopHit(const Vector2& position) const {
    const std::vector<RaycastResult> hits = RaycastAll(position);
    return hits.empty() ? RaycastResult{} : hits.front();
}

// The pointer's own references are the lasting state and the event data holds copies. Callers run
// this inside the handler lambda, so a second handler sees what the first one changed; a value
// written only to the copied fields is lost at the next call.
PointerEventData& EventSystem::Synced(Pointer& pointer) {
    pointer.data.pointerEnter = pointer.enter.Get();
    pointer.data.pointerPress = pointer.press.Get();
    pointer.data.pointerDrag = pointer.drag.Get();
    pointer.data.enterEventCamera = pointer.enterCamera.Get();
    pointer.data.pressEventCamera = pointer.pressCamera.Get();
    return pointer.data;
}

void EventSystem::Hover(Pointer& pointer, SceneObject* target, Camera* camera) {
    SceneObject* previous = pointer.enter.Get();
    // Targets are compared, not their handlers: moving from a label to the button around it sends
    // the button an exit and an enter when it handles both for the label.
    if (previous == target) {
        return;
    }
    // The new target is stored before the exit event but its camera after it, so exit handlers see
    // the new pointerEnter together with the camera of the object being left.
    pointer.enter = target;
    Execute<IPointerExitHandler>(previous, [&](IPointerExitHandler& h) { h.OnPointerExit(Synced(pointer)); });
    pointer.enterCamera = target != nullptr ? camera : nullptr;
    Execute<IPointerEnterHandler>(target,
                                  [&](IPointerEnterHandler& h) { h.OnPointerEnter(Synced(pointer)); });
}

void EventSystem::PointerDown(int32_t pointerId, const Vector2& position,
                              PointerEventData::InputButton button, bool touch) {
    Pointer& pointer = m_pointers[pointerId];
    pointer.touch = touch;
    pointer.pressed = true;
    PointerEventData& data = pointer.data;
    data.pointerId = pointerId;
    data.delta = position - data.position;
    data.position = position;
    data.pressPosition = position;
    data.button = button;
    data.dragging = false;
    data.eligibleForClick = true;
    data.clickCount = 1;
    const RaycastResult hit = TopHit(position);
    SceneObject* target = hit.object;
    pointer.pressCamera = hit.camera;
    Hover(pointer, target, hit.camera);
    SceneObject* press = Execute<IPointerDownHandler>(
        target, [&](IPointerDownHandler& h) { h.OnPointerDown(Synced(pointer)); });
    // An object that handles only clicks can still be pressed: without a down handler the nearest
    // click handler takes that place.
    pointer.press = press != nullptr ? press : FindHandler<IPointerClickHandler>(target);
    // This only picks a candidate; the drag begins in PointerMove once the pointer has gone far
    // enough.
    pointer.drag = FindHandler<IDragHandler>(target);
}

void EventSystem::PointerMove(int32_t pointerId, const Vector2& position) {
    Pointer& pointer = m_pointers[pointerId];
    PointerEventData& data = pointer.data;
    data.pointerId = pointerId;
    data.delta = position - data.position;
    data.position = position;
    // A touch gets its enter event in PointerDown and its exit in PointerUp, so its moves need no
    // ray cast.
    if (!pointer.touch) {
        const RaycastResult hit = TopHit(position);
        Hover(pointer, hit.object, hit.camera);
    }
    SceneObject* drag = pointer.drag.Get();
    if (!pointer.pressed || drag == nullptr) {
        return;
    }
    // The distance counts from the press, so slow movement adds up. With a threshold of 10, a
    // press at (100, 100) starts dragging at (106, 108), which is exactly 10 away.
    if (!data.dragging &&
        glm::length(position - data.pressPosition) >= static_cast<float>(pixelDragThreshold)) {
        data.dragging = true;
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(Synced(pointer)); });
        // When another object takes the drag, the pressed one is released early and loses its
        // click, so dragging a list by one of its buttons does not click the button. Clearing
        // `press` keeps PointerUp from sending a second up event. An object that is both pressed
        // and dragged stays eligible for the click.
        if (SceneObject* press = pointer.press.Get(); press != nullptr && press != drag) {
            Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(Synced(pointer)); });
            data.eligibleForClick = false;
            pointer.press = nullptr;
        }
    }
    // Tested apart from the start above, so the move that begins a drag also delivers its first
    // OnDrag.
    if (data.dragging) {
        Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(Synced(pointer)); });
    }
}

void EventSystem::PointerUp(int32_t pointerId, const Vector2& position) {
    const auto found = m_pointers.find(pointerId);
    // A release without a press before it is ignored.
    if (found == m_pointers.end() || !found->second.pressed) {
        return;
    }
    Pointer& pointer = found->second;
    PointerEventData& data = pointer.data;
    data.delta = position - data.position;
    data.position = position;
    const RaycastResult hit = TopHit(position);
    SceneObject* target = hit.object;
    SceneObject* press = pointer.press.Get();
    Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(Synced(pointer)); });
    // The release must lead up to the pressed object, not hit the same graphic: pressing a
    // button's label and releasing over its icon still clicks, if neither handles pointer events
    // itself.
    if (press != nullptr && data.eligibleForClick && FindHandler<IPointerClickHandler>(target) == press) {
        Execute<IPointerClickHandler>(press,
                                      [&](IPointerClickHandler& h) { h.OnPointerClick(Synced(pointer)); });
    }
    if (SceneObject* drag = pointer.drag.Get(); drag != nullptr && data.dragging) {
        Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(Synced(pointer)); });
    }
    // Cleared only after the up, click and end-drag events, whose handlers still read the press
    // and the drag from the event data.
    pointer.pressed = false;
    pointer.press = nullptr;
    pointer.drag = nullptr;
    data.dragging = false;
    data.eligibleForClick = false;
    if (pointer.touch) {
        // The exit event has to come before the erase, because `pointer` refers to the entry being
        // removed.
        Hover(pointer, nullptr, nullptr);
        m_pointers.erase(found);
    } else if (pointerId == -1) {
        Hover(pointer, target, hit.camera);
    }
}

void EventSystem::OnInputPhase() {
    if (!IsActiveAndEnabled()) {
        return;
    }
    // Ray casts need the canvases laid over the screen as it is now.
    const Screen& screen = GetWorld().GetScreen();
    CanvasUpdate::Instance().Update(
        {static_cast<float>(screen.Width()), static_cast<float>(screen.Height())});
    // While there are touches the mouse is not read.
    if (GetWorld().GetInput().TouchCount() > 0) {
        FeedTouches();
    } else {
        FeedMouse();
    }
}

void EventSystem::FeedTouches() {
    const Input& input = GetWorld().GetInput();
    for (int32_t i = 0; i < input.TouchCount(); ++i) {
        const Touch& touch = input.GetTouch(i);
        const Vector2 position(touch.position.x, touch.position.y);
        switch (touch.phase) {
            case TouchPhase::Began:
                PointerDown(touch.fingerId, position);
                break;
            case TouchPhase::Moved:
                PointerMove(touch.fingerId, position);
                break;
            case TouchPhase::Ended:
                // The move delivers the finger's last stretch to drag handlers, and may still
                // start a drag, before the release.
                PointerMove(touch.fingerId, position);
                PointerUp(touch.fingerId, position);
                break;
            case TouchPhase::Stationary:
                break;
        }
    }
}

void EventSystem::FeedMouse() {
    const Input& input = GetWorld().GetInput();
    const Vector2 position(input.MousePosition().x, input.MousePosition().y);
    for (int32_t button = 0; button < 3; ++button) {
        // Buttons 0, 1 and 2 become pointers -1, -2 and -3, each with its own press and drag
        // state.
        const int32_t pointerId = -1 - button;
        const auto known = m_pointers.find(pointerId);
        // Only the first button's pointer follows the mouse while nothing is held, so idle
        // movement does not send hover events once per button.
        if (button == 0 || (known != m_pointers.end() && known->second.pressed)) {
            PointerMove(pointerId, position);
        }
        // Move, down, up in this order lets a press and release within one frame still make a
        // complete click at the current position.
        if (input.GetMouseButtonDown(button)) {
            PointerDown(pointerId, position, static_cast<PointerEventData::InputButton>(button), false);
        }
        if (input.GetMouseButtonUp(button)) {
            PointerUp(pointerId, position);
        }
    }
}

void EventSystem::OnEnable() {
    GetWorld().AddStageListener(*this);
}

void EventSystem::OnDisable() {
    GetWorld().RemoveStageListener(*this);
}

}  // namespace engine
