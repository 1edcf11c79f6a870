/*
 * Collects the graphics under a screen point by walking the canvases in drawing order. Raycast
 * takes only the canvases whose nearest enabled raycaster is this one, so no canvas is answered by
 * two raycasters. It then tests the canvas's camera once, and after that each graphic's flag,
 * rect, groups and own Raycast.
 */
#include "platform/ui/GraphicRaycaster.h"

#include "platform/math/Rect.h"
#include "platform/scene/Camera.h"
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

// A disabled raycaster doesn't end the search: with one on the canvas's own object and an enabled
// one on its parent, the parent's serves the canvas.
const GraphicRaycaster* NearestRaycaster(const SceneObject& object) {
    for (const SceneObject* node = &object; node != nullptr; node = node->Parent()) {
        if (const auto* raycaster = node->GetComponent<GraphicRaycaster>();
            raycaster && raycaster->IsEnabled()) {
            return raycaster;
        }
    }
    return nullptr;
}

bool InPixelRect(const Camera& camera, const Vector2& screenPoint) {
    return Rect::Of(camera.PixelRect()).Contains(screenPoint);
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
    // The index counts skipped canvases too, so hits from different raycasters can be compared by
    // sortOrder.
    for (size_t sortOrder = 0; sortOrder < order.size(); ++sortOrder) {
        if (NearestRaycaster(order[sortOrder]->GetSceneObject()) != this) {
            continue;
        }
        Camera* camera = order[sortOrder]->EventCamera();
        // An overlay canvas has no camera and skips both tests. The projection is checked before
        // the camera is used to turn the point into a ray.
        if (camera != nullptr && (!camera->HasProjection() || !InPixelRect(*camera, screenPoint))) {
            continue;
        }
        for (Graphic* graphic : order[sortOrder]->CollectGraphics()) {
            SceneObject& object = graphic->GetSceneObject();
            // The walk up the canvas groups only for what the point is in.
            if (graphic->raycastTarget &&
                RectTransformUtility::RectangleContainsScreenPoint(graphic->GetRectTransform(), screenPoint,
                                                                   camera) &&
                CanvasGroup::BlocksRaycasts(object) && graphic->Raycast(screenPoint, camera)) {
                results.push_back(
                    {graphic, &object, camera, static_cast<int32_t>(sortOrder), graphic->Depth()});
            }
        }
    }
}

}  // namespace engine
