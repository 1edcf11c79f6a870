/*
 * Drives UIDragButton with pointer events sent straight to the event system, and checks which
 * callbacks it makes and where the dragged element ends up. DragScene builds the canvas and
 * records the callbacks as text in one list, so a single comparison covers their order, number and
 * coordinates. A gesture is a press, some moves and a release by the same pointer, and the
 * distance moved decides between a click and a drag.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/host/Screen.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/GraphicRaycaster.h"
#include "support/TestWorld.h"
#include "ui/UIDragButton.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using testing::ElementsAre;

// With both anchors and the pivot at the parent's origin corner, the anchored position is the
// offset of the rect's own corner and the size delta is its size.
engine::RectTransform& PlaceRect(engine::SceneObject& object, Vector2 corner, Vector2 size) {
    engine::RectTransform& rect = object.AddRectTransform();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition(corner);
    rect.SetSizeDelta(size);
    return rect;
}

// A 400x300 screen: a canvas, a container over its left half with the draggable element, and the
// button (a graphic at 100..140 x 100..140) in the container.
struct DragScene {
    keel::test::TestWorld world;
    engine::EventSystem* events;
    engine::SceneObject* container;
    engine::SceneObject* element;
    UIDragButton* button;
    // The callbacks in the order they came, as "begin 130 110" or just "click".
    std::vector<std::string> calls;

    // The flags decide only whether the button is given its references. The container and the
    // element exist either way, so a test can read the element's position even when the button
    // does not know it.
    DragScene(bool withElement, bool withContainer) {
        world->GetScreen().SetResolution(400, 300);
        events = &world->CreateObject("EventSystem").AddComponent<engine::EventSystem>();
        engine::SceneObject& canvas = world->CreateObject("Canvas");
        canvas.AddComponent<engine::Canvas>();
        canvas.AddComponent<engine::GraphicRaycaster>();
        container = &world->CreateObject("Container", &canvas);
        PlaceRect(*container, {0, 0}, {200, 300});
        element = &world->CreateObject("Element", container);
        PlaceRect(*element, {10, 10}, {20, 20});
        engine::SceneObject& buttonObject = world->CreateObject("Button", container);
        PlaceRect(buttonObject, {100, 100}, {40, 40});
        // The only graphic in the scene, so a press at 110, 110 can hit nothing but the button.
        buttonObject.AddComponent<engine::Graphic>();
        button = &buttonObject.AddComponent<UIDragButton>();
        if (withElement) {
            button->m_DragUI = *element;
        }
        if (withContainer) {
            button->m_ContainerUI = *container;
        }
        // Makes a callback that notes its name and the pointer position. It captures this, so a
        // DragScene has to stay where it was built and must not be copied or moved.
        const auto record = [this](const char* what) {
            return [this, what](float x, float y) { calls.push_back(fmt::format("{} {} {}", what, x, y)); };
        };
        button->OnBeginDragCall = record("begin");
        button->OnDraggingCall = record("drag");
        button->OnEndDragCall = record("end");
        button->OnClickCall = [this] { calls.push_back("click"); };
        world.Frame();  // lays the canvas over the screen
    }

    Vector3 ElementPosition() const { return element->GetTransform().Position(); }
};

TEST(UIDragButtonTest, TapClicksOnceAndMovesNothing) {
    DragScene scene(true, true);
    const Vector3 before = scene.ElementPosition();
    scene.events->PointerDown(1, {110, 110});
    scene.events->PointerMove(1, {112, 111});  // below the drag threshold
    scene.events->PointerUp(1, {112, 111});
    EXPECT_THAT(scene.calls, ElementsAre("click"));
    EXPECT_EQ(scene.ElementPosition(), before);
}

// Moving 20 pixels passes the threshold, so that one move reports both the begin and the first
// drag, and the element jumps to the button's position.
TEST(UIDragButtonTest, DraggedElementKeepsTheGrabPointUnderTheFingerAndNoClickFollows) {
    DragScene scene(true, true);
    scene.events->PointerDown(1, {110, 110});
    scene.events->PointerMove(1, {130, 110});
    const Vector3 atStart = scene.ElementPosition();
    EXPECT_EQ(atStart, scene.button->GetSceneObject().GetTransform().Position());
    scene.events->PointerMove(1, {150, 125});
    scene.events->PointerUp(1, {150, 125});

    // Counted from where the drag began, not from the press: 150 - 130 = 20 and 125 - 110 = 15.
    // Counting from the press at 110 would give 40 across.
    EXPECT_EQ(scene.ElementPosition(), atStart + Vector3(20, 15, 0));
    EXPECT_THAT(scene.calls, ElementsAre("begin 130 110", "drag 130 110", "drag 150 125", "end 150 125"));
}

// Leaves out one reference at a time. The callbacks have to be the same as in a complete scene;
// only the movement of the element differs.
TEST(UIDragButtonTest, MissingElementOrContainerStillCallsBack) {
    for (const auto& [withElement, withContainer] :
         std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}) {
        SCOPED_TRACE(withElement ? "without a container" : "without an element");
        DragScene scene(withElement, withContainer);
        const Vector3 before = scene.ElementPosition();
        scene.events->PointerDown(1, {110, 110});
        scene.events->PointerMove(1, {130, 110});
        scene.events->PointerMove(1, {150, 125});
        scene.events->PointerUp(1, {150, 125});
        EXPECT_THAT(scene.calls, ElementsAre("begin 130 110", "drag 130 110", "drag 150 125", "end 150 125"));
        // Without a container the element still jumps to the button at the start, then stays.
        const Vector3 expected =
            withElement ? scene.button->GetSceneObject().GetTransform().Position() : before;
        // Without the container the second move must not shift the element, so it is still exactly
        // at the button after the release.
        EXPECT_EQ(scene.ElementPosition(), expected);
    }
}

}  // namespace
