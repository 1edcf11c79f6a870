#include "platform/ui/GraphicRaycaster.h"

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasUpdate.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransformUtility.h"

KEEL_COMPONENT(engine::GraphicRaycaster);

namespace engine {
namespace {

const GraphicRaycaster* NearestRaycaster(const SceneObject& object) {
    for (const SceneObject* node = &object; node != nullptr; node = node->Parent()) {
        if (const auto* raycaster = node->GetComponent<GraphicRaycaster>();
            raycaster && raycaster->IsEnabled()) {
            return raycaster;
        }
    }
    return nullptr;
}

}  // namespace

const GraphicRaycaster* GraphicRaycaster::Serving(const Canvas& canvas) {
    return NearestRaycaster(canvas.GetSceneObject());
}

void GraphicRaycaster::Raycast(const Vector2& screenPoint, std::vector<RaycastResult>& results) const {
    if (!IsActiveAndEnabled()) {
        return;
    }
    const std::vector<Canvas*> order = CanvasUpdate::Instance().DrawOrder();
    for (size_t sortOrder = 0; sortOrder < order.size(); ++sortOrder) {
        if (NearestRaycaster(order[sortOrder]->GetSceneObject()) != this) {
            continue;
        }
        for (Graphic* graphic : order[sortOrder]->CollectGraphics()) {
            SceneObject& object = graphic->GetSceneObject();
            // The walk up the canvas groups only for what the point is in.
            if (graphic->raycastTarget &&
                RectTransformUtility::RectangleContainsScreenPoint(graphic->GetRectTransform(),
                                                                   screenPoint) &&
                CanvasGroup::BlocksRaycasts(object) && graphic->Raycast(screenPoint)) {
                results.push_back({graphic, &object, static_cast<int32_t>(sortOrder), graphic->Depth()});
            }
        }
    }
}

}  // namespace engine
