/*
 * Moves one rectangle within a container while this object is dragged, and forwards the screen
 * position of each drag stage to an optional callback. OnBeginDrag records the offset from pointer
 * to rectangle, OnDrag adds it to each new pointer position, and OnEndDrag clears the flag that
 * holds back clicks.
 */
#include "ui/UIDragButton.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/RectTransformUtility.h"

KEEL_COMPONENT(UIDragButton, m_DragUI, m_ContainerUI);

void UIDragButton::OnBeginDrag(engine::PointerEventData& data) {
    Tell(OnBeginDragCall, data);
    engine::RectTransform* drag = DragRect();
    if (drag == nullptr) {
        return;
    }
    // The rectangle is brought to this object's position before the offset is measured; the other
    // order would record an offset from its old place.
    drag->SetPosition(GetSceneObject().GetTransform().Position());
    if (const std::optional<engine::Vector2> local = ContainerPoint(data)) {
        // With the rectangle at (100, 50) and the pointer at (90, 45) the offset is (10, 5), so a
        // pointer at (190, 45) later puts it at (200, 50).
        m_offset = drag->AnchoredPosition() - *local;
    }
}

void UIDragButton::OnDrag(engine::PointerEventData& data) {
    // Set before the checks, so a drag with nothing to move still holds back a click that arrives
    // before OnEndDrag.
    m_IsDragged = true;
    engine::RectTransform* drag = DragRect();
    if (const std::optional<engine::Vector2> local = ContainerPoint(data); local && drag != nullptr) {
        drag->SetAnchoredPosition(m_offset + *local);
    }
    // Called after the move, so the callback finds the rectangle already in its new place.
    Tell(OnDraggingCall, data);
}

void UIDragButton::OnEndDrag(engine::PointerEventData& data) {
    m_IsDragged = false;
    Tell(OnEndDragCall, data);
}

void UIDragButton::OnPointerClick(engine::PointerEventData& /*data*/) {
    if (!m_IsDragged && OnClickCall) {
        OnClickCall();
    }
}

engine::RectTransform* UIDragButton::DragRect() const {
    engine::SceneObject* object = m_DragUI.Get();
    return object == nullptr ? nullptr : object->GetRectTransform();
}

std::optional<engine::Vector2> UIDragButton::ContainerPoint(const engine::PointerEventData& data) const {
    engine::SceneObject* object = m_ContainerUI.Get();
    engine::RectTransform* container = object == nullptr ? nullptr : object->GetRectTransform();
    if (container == nullptr) {
        return std::nullopt;
    }
    return engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(*container, data.position,
                                                                            data.pressEventCamera);
}

void UIDragButton::Tell(const PositionCall& call, const engine::PointerEventData& data) {
    if (call) {
        call(data.position.x, data.position.y);
    }
}
