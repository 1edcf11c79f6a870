/*
 * Checks how screen points and pointer input find UI objects and which events those objects
 * receive. Recording components append a line to one shared log for each event, so a test can
 * compare the whole sequence, order included. Pointers are driven either directly through the
 * event system or through the input state, which is read when a frame runs. The tests run a frame
 * after building their objects, so that rects are laid out before points are tested against them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/host/Input.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Button.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/RectTransformUtility.h"
#include "platform/ui/UIImage.h"

namespace {

using engine::EventSystem;
using engine::PointerEventData;
using engine::SceneObject;
using engine::Vector2;
using Log = std::vector<std::string>;

// The component's name is that of its object, which is how log lines come to read "Down A". Only
// the right button is marked, so lines for the left button stay bare.
std::string Describe(const char* event, const engine::Component& component, const PointerEventData& data) {
    std::string line = std::string(event) + " " + component.GetName();
    if (data.button == PointerEventData::InputButton::Right) {
        line += " right";
    }
    return line;
}

// Takes presses and clicks only.
class Tappable : public engine::Component,
                 public engine::IPointerEnterHandler,
                 public engine::IPointerExitHandler,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler {
public:
    // Must be set before the first event, since the handlers use it unchecked; Recorder does this.
    Log* log = nullptr;
    void OnPointerEnter(PointerEventData& data) override { log->push_back(Describe("Enter", *this, data)); }
    void OnPointerExit(PointerEventData& data) override { log->push_back(Describe("Exit", *this, data)); }
    void OnPointerDown(PointerEventData& data) override { log->push_back(Describe("Down", *this, data)); }
    void OnPointerUp(PointerEventData& data) override { log->push_back(Describe("Up", *this, data)); }
    void OnPointerClick(PointerEventData& data) override { log->push_back(Describe("Click", *this, data)); }
};

// Takes drags as well.
class Draggable : public Tappable,
                  public engine::IBeginDragHandler,
                  public engine::IDragHandler,
                  public engine::IEndDragHandler {
public:
    void OnBeginDrag(PointerEventData& data) override { log->push_back(Describe("BeginDrag", *this, data)); }
    // The suffix appears only when the event data does not report a drag in progress, so a wrong
    // flag makes the log comparison fail.
    void OnDrag(PointerEventData& data) override {
        log->push_back(Describe("Drag", *this, data) + (data.dragging ? "" : " (not dragging)"));
    }
    void OnEndDrag(PointerEventData& data) override { log->push_back(Describe("EndDrag", *this, data)); }
};

class EventSystemTest : public ::testing::Test {
protected:
    EventSystemTest() { m_events = &m_scene.world().CreateObject("EventSystem").AddComponent<EventSystem>(); }

    // The graphic gives the object an area that ray casts can hit, and the recorder on the same
    // object receives the events. The object is looked up again by name, so names must be unique
    // under one parent.
    template <class T>
    T& Recorder(SceneObject& parent, const std::string& name, const engine::Rect& area) {
        m_scene.Add<engine::Graphic>(parent, name, area);
        T& recorder = parent.Find(name)->AddComponent<T>();
        recorder.log = &m_log;
        return recorder;
    }

    // Keeps the order of RaycastAll, with the topmost hit first.
    std::vector<std::string> HitNames(const Vector2& point) {
        std::vector<std::string> names;
        for (const engine::RaycastResult& hit : m_events->RaycastAll(point)) {
            names.push_back(hit.object->GetName());
        }
        return names;
    }

    keel::test::UiTestScene m_scene;
    EventSystem* m_events;
    Log m_log;
};

TEST_F(EventSystemTest, RaycastAllOrdersHitsByCanvasThenDepth) {
    engine::Canvas& low = m_scene.AddCanvas("Low", 0);
    SceneObject& lowObject = low.GetSceneObject();
    // Created first but drawn above: a higher sorting order.
    engine::Canvas& high = m_scene.AddCanvas("High", 5);
    m_scene.Add(high.GetSceneObject(), "HighBox", {0, 0, 200, 200});

    m_scene.Add(lowObject, "Back", {0, 0, 200, 200});
    m_scene.Add(lowObject, "Front", {0, 0, 200, 200});
    // This graphic and the inactive one after it cover the tested point but must be missing from
    // the hits.
    m_scene.Add(lowObject, "NotATarget", {0, 0, 200, 200}).raycastTarget = false;
    m_scene.Add(lowObject, "Inactive", {0, 0, 200, 200}).GetSceneObject().SetActive(false);
    SceneObject& group = m_scene.Place(lowObject, "PassThrough", {0, 0, 200, 200});
    group.AddComponent<engine::CanvasGroup>().blocksRaycasts = false;
    m_scene.Add(group, "InPassThrough", {0, 0, 200, 200});
    SceneObject& blockingGroup = m_scene.Place(lowObject, "Blocking", {0, 0, 200, 200});
    // Half transparency alone does not let points through: InBlocking is still expected among the
    // hits.
    blockingGroup.AddComponent<engine::CanvasGroup>().alpha = 0.5f;
    m_scene.Add(blockingGroup, "InBlocking", {0, 0, 200, 200});
    // A nested canvas of its own above everything; one without overrideSorting is part of Low.
    SceneObject& nested = m_scene.Place(lowObject, "Nested", {0, 0, 200, 200});
    auto& nestedCanvas = nested.AddComponent<engine::Canvas>();
    nestedCanvas.overrideSorting = true;
    nestedCanvas.sortingOrder = 10;
    m_scene.Add(nested, "InNested", {0, 0, 200, 200});
    SceneObject& inline_ = m_scene.Place(lowObject, "Inline", {0, 0, 200, 200});
    inline_.AddComponent<engine::Canvas>();
    m_scene.Add(inline_, "InInline", {0, 0, 200, 200});
    m_scene.Add(lowObject, "Elsewhere", {300, 200, 50, 50});
    // Drawn above everything, but its raycaster is off.
    engine::Canvas& silent = m_scene.AddCanvas("Silent", 20);
    silent.GetSceneObject().GetComponent<engine::GraphicRaycaster>()->SetEnabled(false);
    m_scene.Add(silent.GetSceneObject(), "InSilent", {0, 0, 200, 200});
    m_scene.Frame();

    // Sorting orders 10, 5 and 0 come first to last; within Low, the graphics come in reverse of
    // their drawing order, so the last one added is hit first.
    EXPECT_EQ(HitNames({100, 100}),
              (std::vector<std::string>{"InNested", "HighBox", "InInline", "InBlocking", "Front", "Back"}));
    EXPECT_EQ(HitNames({320, 220}), (std::vector<std::string>{"Elsewhere"}));
    EXPECT_EQ(HitNames({200, 100}), (std::vector<std::string>{})) << "the right edge is outside";
    // No frame runs after this change, so the ray cast has to use the current sorting order.
    // InNested keeps first place with 10, and Low's topmost graphic moves up to second.
    high.sortingOrder = -1;
    EXPECT_EQ(HitNames({100, 100}).at(1), "InInline") << "High went below Low";
}

// One pointer's path from press to release, with the exact log it must leave.
struct SequenceCase {
    const char* name;
    // Steps: 'd' down, 'm' move, 'u' up, at x (y is always 50).
    std::vector<std::pair<char, float>> steps;
    PointerEventData::InputButton button;
    Log expected;
};

TEST_F(EventSystemTest, PointerSequencesDeliverEventsInOrder) {
    engine::Canvas& canvas = m_scene.AddCanvas("Canvas");
    Recorder<Draggable>(canvas.GetSceneObject(), "A", {0, 0, 100, 100});
    Recorder<Tappable>(canvas.GetSceneObject(), "B", {100, 0, 100, 100});
    SceneObject& list = *canvas.GetSceneObject().Find("A");
    // The area is relative to A, so Item covers pixels 50 to 99 across and lies above A there.
    Recorder<Tappable>(list, "Item", {50, 0, 50, 100});  // right half of A, a child that only taps
    m_scene.Frame();

    const auto left = PointerEventData::InputButton::Left;
    // In the drag case, the move to 19 is 9 pixels from the press and starts nothing; 21 is 11
    // pixels away and gives both BeginDrag and the first Drag. In the child case, Item handles no
    // drags, so the 15 pixel move goes to A; Item gets its Up at once and no Click, although the
    // release is over it. The release at 150 starts no drag despite the distance, because no move
    // came before it.
    const SequenceCase cases[] = {
        {"tap", {{'d', 10}, {'u', 10}}, left, {"Enter A", "Down A", "Up A", "Click A", "Exit A"}},
        {"drag past 10 px, released over itself: Up, Click, EndDrag",
         {{'d', 10}, {'m', 19}, {'m', 21}, {'m', 30}, {'u', 30}},
         left,
         {"Enter A", "Down A", "BeginDrag A", "Drag A", "Drag A", "Up A", "Click A", "EndDrag A", "Exit A"}},
        {"release over another object: no click",
         {{'d', 10}, {'u', 150}},
         left,
         {"Enter A", "Down A", "Up A", "Exit A"}},
        {"drag of the parent from a child: the child's press is cancelled",
         {{'d', 60}, {'m', 75}, {'u', 75}},
         left,
         {"Enter Item", "Down Item", "BeginDrag A", "Up Item", "Drag A", "EndDrag A", "Exit Item"}},
        {"right button",
         {{'d', 150}, {'u', 150}},
         PointerEventData::InputButton::Right,
         {"Enter B right", "Down B right", "Up B right", "Click B right", "Exit B right"}},
    };
    for (const SequenceCase& c : cases) {
        // The cases share the scene and pointer id. Each ends with a release and an Exit, so only
        // the log has to be reset.
        m_log.clear();
        for (const auto& [kind, x] : c.steps) {
            if (kind == 'd') {
                m_events->PointerDown(1, {x, 50}, c.button);
            } else if (kind == 'm') {
                m_events->PointerMove(1, {x, 50});
            } else {
                // Neither a move nor a release names a button; the one given at the press is kept
                // for the pointer, which is why the right button case expects "Up B right".
                m_events->PointerUp(1, {x, 50});
            }
        }
        EXPECT_EQ(m_log, c.expected) << c.name;
    }
}

TEST_F(EventSystemTest, TheInputPhaseFeedsMouseAndTouchesToButtons) {
    engine::Canvas& canvas = m_scene.AddCanvas("Canvas");
    SceneObject& object = m_scene.Place(canvas.GetSceneObject(), "Ok", {0, 0, 100, 100});
    object.AddComponent<engine::UIImage>();
    auto& button = object.AddComponent<engine::Button>();
    int presses = 0;
    button.onClick.AddListener([&presses] { ++presses; });
    engine::Input& input = m_scene.world().GetInput();

    // Press and release are put in separate frames, so the event system sees the touch held in one
    // frame and ended in the next.
    input.BeginTouch(3, 40, 40);
    m_scene.Frame();
    input.EndTouch(3);
    m_scene.Frame();
    EXPECT_EQ(presses, 1) << "a tap";

    input.SetMousePosition(50, 50);
    input.PressMouseButton(1);
    m_scene.Frame();
    input.ReleaseMouseButton(1);
    m_scene.Frame();
    EXPECT_EQ(presses, 1) << "a right click does not press a button";

    input.PressMouseButton(0);
    m_scene.Frame();
    // The move and the release fall in the same frame. The release must count at the new position,
    // 300, which is outside the button's 0 to 100, so the press that began on it gives no click.
    input.SetMousePosition(300, 50);
    input.ReleaseMouseButton(0);
    m_scene.Frame();
    EXPECT_EQ(presses, 1) << "released elsewhere";

    input.SetMousePosition(50, 50);
    input.PressMouseButton(0);
    m_scene.Frame();
    input.ReleaseMouseButton(0);
    m_scene.Frame();
    EXPECT_EQ(presses, 2) << "a left click";
}

// The null camera makes screen points count directly as world points, as for an overlay canvas.
TEST_F(EventSystemTest, ScreenPointsMapIntoRectsUnlessTheyAreEdgeOn) {
    engine::Canvas& canvas = m_scene.AddCanvas("Canvas");
    auto& scaler = canvas.GetSceneObject().AddComponent<engine::CanvasScaler>();
    scaler.scaleFactor = 2.0f;
    SceneObject& panel = m_scene.Place(canvas.GetSceneObject(), "Panel", {10, 20, 50, 40});
    engine::RectTransform& rect = *panel.GetRectTransform();
    m_scene.Frame();

    // Canvas units are 2 pixels: the panel's bottom left is at pixel (20, 40).
    const auto local = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {30, 50}, nullptr);
    ASSERT_TRUE(local.has_value());
    // The point is 10 pixels right of and above the panel's corner, which is 5 units each way at 2
    // pixels a unit.
    EXPECT_NEAR(local->x, 5.0f, 1e-4f);
    EXPECT_NEAR(local->y, 5.0f, 1e-4f);
    EXPECT_TRUE(engine::RectTransformUtility::RectangleContainsScreenPoint(rect, {30, 50}, nullptr));
    EXPECT_FALSE(engine::RectTransformUtility::RectangleContainsScreenPoint(rect, {19, 50}, nullptr));

    rect.SetLocalEulerAngles({0, 0, 90});  // turned in its plane: still hit, at turned coordinates
    // The panel turns about its bottom left corner, so its x axis now points up the screen: 10
    // pixels above the corner is 5 units along x and 0 along y. No frame is needed after the turn.
    const auto turned = engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {20, 50}, nullptr);
    ASSERT_TRUE(turned.has_value());
    EXPECT_NEAR(turned->x, 5.0f, 1e-4f);
    EXPECT_NEAR(turned->y, 0.0f, 1e-4f);

    rect.SetLocalEulerAngles({0, 90, 0});  // edge-on: the screen's line runs in its plane
    EXPECT_FALSE(
        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {30, 50}, nullptr).has_value());
    EXPECT_FALSE(engine::RectTransformUtility::RectangleContainsScreenPoint(rect, {30, 50}, nullptr));
}

}  // namespace
