/*
 * Builds canvases and placed children in a test world whose screen size is set on construction.
 * Place makes the child object and its rect, and the header's Add then puts the graphic on it.
 */
#include "UiTestScene.h"

#include "platform/host/Screen.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/GraphicRaycaster.h"

namespace keel::test {

UiTestScene::UiTestScene(int32_t width, int32_t height) {
    m_world->GetScreen().SetResolution(width, height);
}

engine::Canvas& UiTestScene::AddCanvas(const std::string& name, int32_t sortingOrder) {
    engine::SceneObject& object = m_world->CreateObject(name);
    engine::Canvas& canvas = object.AddComponent<engine::Canvas>();
    canvas.sortingOrder = sortingOrder;
    object.AddComponent<engine::GraphicRaycaster>();
    return canvas;
}

engine::SceneObject& UiTestScene::Place(engine::SceneObject& parent, const std::string& name,
                                        const engine::Rect& area) {
    engine::SceneObject& object = m_world->CreateObject(name, &parent);
    engine::RectTransform& rect = object.AddRectTransform();
    // With both anchors and the pivot at the bottom left, the anchored position is the child's
    // corner and the size delta its full size: {8, 168, 116, 76} spans x 8 to 124.
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition(area.Min());
    rect.SetSizeDelta(area.Size());
    return object;
}

}  // namespace keel::test
