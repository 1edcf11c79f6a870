#pragma once

#include <functional>
#include <optional>

#include "platform/math/Vector.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/PointerHandlers.h"

namespace engine {
class RectTransform;
}

// A button whose element can be dragged inside a container: at drag start m_DragUI jumps to this
// button and then follows the pointer, keeping the point it was grabbed at under it; positions are
// worked out in m_ContainerUI's local space. A tap without drag calls OnClickCall; the click that
// ends a drag arrives while the drag is still on and is dropped. The callbacks hear the pointer's
// screen position. Without m_DragUI nothing moves, and without m_ContainerUI (or one without a
// rect transform) m_DragUI does not follow; the callbacks fire either way. Main thread only.
class UIDragButton : public engine::Component,
                     public engine::IBeginDragHandler,
                     public engine::IDragHandler,
                     public engine::IEndDragHandler,
                     public engine::IPointerClickHandler {
public:
    using PositionCall = std::function<void(float x, float y)>;

    // Objects with rect transforms.
    engine::Ref<engine::SceneObject> m_DragUI;
    engine::Ref<engine::SceneObject> m_ContainerUI;
    PositionCall OnBeginDragCall;
    PositionCall OnDraggingCall;
    PositionCall OnEndDragCall;
    std::function<void()> OnClickCall;

    void OnBeginDrag(engine::PointerEventData& data) override;
    void OnDrag(engine::PointerEventData& data) override;
    void OnEndDrag(engine::PointerEventData& data) override;
    void OnPointerClick(engine::PointerEventData& data) override;

private:
    engine::RectTransform* DragRect() const;
    // The pointer in the container's local space; none without a container or for a parallel ray.
    std::optional<engine::Vector2> ContainerPoint(const engine::PointerEventData& data) const;
    static void Tell(const PositionCall& call, const engine::PointerEventData& data);

    engine::Vector2 m_offset{0.0f};
    bool m_IsDragged = false;
};
