#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "UiTestScene.h"
#include "platform/raster/Image.h"
#include "platform/scene/Camera.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/World.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/PointerHandlers.h"
#include "platform/ui/RectTransformUtility.h"
#include "platform/ui/UIImage.h"
#include "support/GoldenImage.h"

namespace {

using engine::Camera;
using engine::Canvas;
using engine::Color32;
using engine::UIImage;
using engine::Vector2;
using engine::Vector3;

constexpr Color32 kBlack{0, 0, 0, 255};
constexpr Color32 kBlue{0, 0, 255, 255};
constexpr Color32 kRed{255, 0, 0, 255};

// Counts presses and remembers the camera of the last one.
class PressProbe final : public engine::Component, public engine::IPointerDownHandler {
public:
    int presses = 0;
    const Camera* camera = nullptr;
    void OnPointerDown(engine::PointerEventData& data) override {
        ++presses;
        camera = data.pressEventCamera;
    }
};

// A 200x100 screen; a camera over its middle half (pixels 50..149 across) clearing to blue, and
// a canvas of that camera whose units are 2 pixels (50x50 units).
class CameraCanvasTest : public ::testing::Test {
protected:
    CameraCanvasTest() : m_scene(200, 100) {
        camera = &m_scene.world().CreateObject("Camera").AddComponent<Camera>();
        camera->rect = {0.25f, 0, 0.5f, 1};
        camera->backgroundColor = engine::Color::FromColor32(kBlue);
        canvas = &m_scene.AddCanvas("Canvas");
        canvas->renderMode = Canvas::RenderMode::ScreenSpaceCamera;
        canvas->worldCamera = camera;
        canvas->planeDistance = 10;
        canvas->GetSceneObject().AddComponent<engine::CanvasScaler>().scaleFactor = 2;
    }

    UIImage& AddImage(engine::SceneObject& parent, const engine::Rect& area, Color32 color) {
        UIImage& image = m_scene.Add<UIImage>(parent, "Image", area);
        image.SetColor(engine::Color::FromColor32(color));
        return image;
    }

    const engine::Image& Draw() {
        m_scene.Frame();
        return m_scene.world().Framebuffer();
    }

    keel::test::UiTestScene m_scene;
    Camera* camera = nullptr;
    Canvas* canvas = nullptr;
};

// The canvas covers the camera's view at planeDistance, whatever kind of camera and wherever it
// stands, so its graphics land on the same pixels; what reaches past the canvas is cut at the
// camera's pixel rect.
TEST_F(CameraCanvasTest, ACameraCanvasCoversTheViewportAndIsClippedToIt) {
    // The left half of the canvas red, reaching 20 units past its left edge and over its top.
    AddImage(canvas->GetSceneObject(), {-20, 0, 45, 60}, kRed);
    struct Case {
        const char* name;
        bool orthographic;
        Vector3 position, euler;
    };
    for (const Case& c : std::vector<Case>{{"perspective", false, {0, 0, 0}, {0, 0, 0}},
                                           {"orthographic", true, {0, 0, 0}, {0, 0, 0}},
                                           {"moved and turned", false, {5, -3, 40}, {20, -35, 10}}}) {
        camera->orthographic = c.orthographic;
        camera->GetSceneObject().GetTransform().SetPosition(c.position);
        camera->GetSceneObject().GetTransform().SetLocalEulerAngles(c.euler);
        const engine::Image& frame = Draw();
        const engine::RectTransform& rect = *canvas->GetSceneObject().GetRectTransform();
        EXPECT_EQ(rect.GetRect().Size(), Vector2(50, 50)) << c.name;
        const std::array<Vector3, 4> corners = rect.GetWorldCorners();
        const Vector3 topRight = camera->WorldToScreenPoint(corners[2]);
        EXPECT_NEAR(topRight.x, 150, 1e-2f) << c.name;
        EXPECT_NEAR(topRight.y, 100, 1e-2f) << c.name;
        EXPECT_NEAR(topRight.z, 10, 1e-3f) << c.name;

        const int32_t row = 50;
        EXPECT_EQ(frame.GetPixel(49, row), kBlack) << c.name << ": outside the viewport";
        EXPECT_EQ(frame.GetPixel(50, row), kRed) << c.name;
        EXPECT_EQ(frame.GetPixel(99, row), kRed) << c.name;
        EXPECT_EQ(frame.GetPixel(100, row), kBlue) << c.name;
        EXPECT_EQ(frame.GetPixel(149, row), kBlue) << c.name;
        EXPECT_EQ(frame.GetPixel(150, row), kBlack) << c.name;
        EXPECT_EQ(frame.GetPixel(75, 0), kRed) << c.name << ": cut at the viewport's top";
    }
}

TEST_F(CameraCanvasTest, WithoutACameraItIsAnOverlayCanvasOverEveryCamera) {
    AddImage(canvas->GetSceneObject(), {0, 0, 10, 50}, kRed);
    canvas->worldCamera = nullptr;
    const engine::Image& frame = Draw();
    EXPECT_EQ(canvas->GetSceneObject().GetRectTransform()->GetRect().Size(), Vector2(100, 50));
    EXPECT_EQ(frame.GetPixel(0, 50), kRed);
    EXPECT_EQ(frame.GetPixel(19, 50), kRed);
    EXPECT_EQ(frame.GetPixel(60, 50), kBlue);
}

// Ray casts see the canvas through its camera: a point outside the camera's pixel rect misses it
// even where a graphic reaches, and the press tells the camera.
TEST_F(CameraCanvasTest, PointsHitTheCanvasThroughItsCameraOnlyInsideThePixelRect) {
    camera->GetSceneObject().GetTransform().SetLocalEulerAngles({0, 30, 0});
    UIImage& image = AddImage(canvas->GetSceneObject(), {-20, 0, 70, 50}, kRed);
    PressProbe& probe = image.GetSceneObject().AddComponent<PressProbe>();
    auto& events = m_scene.world().CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    Draw();

    events.PointerDown(0, {60, 50});
    events.PointerUp(0, {60, 50});
    EXPECT_EQ(probe.presses, 1);
    EXPECT_EQ(probe.camera, camera);
    events.PointerDown(1, {45, 50});
    EXPECT_EQ(probe.presses, 1) << "left of the viewport";
    EXPECT_FALSE(events.RaycastAll({55, 50}).empty());
    EXPECT_EQ(events.RaycastAll({55, 50}).front().camera, camera);

    // The screen point in the image's units: 2 pixels a unit from the canvas's left edge at 50,
    // which the image starts 20 units before.
    const engine::RectTransform& rect = *image.GetSceneObject().GetRectTransform();
    const auto local =
        engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {60, 30}, camera);
    ASSERT_TRUE(local.has_value());
    EXPECT_NEAR(local->x, 25.0f, 1e-3f);
    EXPECT_NEAR(local->y, 15.0f, 1e-3f);
}

// A render mode a document gives that is none of the three: the canvas is neither drawn nor hit,
// whatever camera it names, so nothing invisible takes a tap.
TEST_F(CameraCanvasTest, ACanvasOfAnUnknownRenderModeIsNeitherDrawnNorHit) {
    AddImage(canvas->GetSceneObject(), {0, 0, 50, 50}, kRed);
    auto& events = m_scene.world().CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    for (const int32_t mode : {3, -1, std::numeric_limits<int32_t>::max()}) {
        canvas->renderMode = static_cast<Canvas::RenderMode>(mode);
        for (Camera* named : {camera, static_cast<Camera*>(nullptr)}) {
            canvas->worldCamera = named;
            const engine::Image& frame = Draw();
            EXPECT_EQ(frame.GetPixel(100, 50), kBlue) << mode;
            EXPECT_TRUE(events.RaycastAll({100, 50}).empty()) << mode;
        }
    }
}

TEST_F(CameraCanvasTest, ARectSeenEdgeOnOrBehindTheCameraHasNoPointForIt) {
    engine::RectTransform& rect =
        *AddImage(canvas->GetSceneObject(), {0, 0, 50, 50}, kRed).GetSceneObject().GetRectTransform();
    Draw();
    ASSERT_TRUE(engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {100, 50}, camera));
    // Edge-on to the ray through the viewport's centre.
    rect.SetLocalEulerAngles({0, 90, 0});
    EXPECT_FALSE(engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, {100, 50}, camera));
    EXPECT_FALSE(engine::RectTransformUtility::RectangleContainsScreenPoint(rect, {100, 50}, camera));
    // Facing the camera again, but behind it.
    rect.SetLocalEulerAngles({0, 0, 0});
    camera->GetSceneObject().GetTransform().SetPosition({0, 0, 100});  // no frame: the canvas stays
    EXPECT_FALSE(engine::RectTransformUtility::ScreenPointToWorldPointInRectangle(rect, {100, 50}, camera));
}

// A world-space canvas is drawn by each camera whose culling mask has its layer, through that
// camera's matrices; canvases of one camera stack by sortingOrder, cameras by depth, the overlay
// last; ray casts take them in the reverse order.
TEST_F(CameraCanvasTest, WorldCanvasesFollowTheCullingMaskAndEverythingStacksInDrawingOrder) {
    camera->rect = {0, 0, 0.5f, 1};
    camera->orthographic = true;
    camera->orthographicSize = 50;
    Camera& right = m_scene.world().CreateObject("Right").AddComponent<Camera>();
    right.rect = {0.5f, 0, 0.5f, 1};
    right.orthographic = true;
    right.orthographicSize = 50;
    right.depth = 1;
    right.cullingMask = ~(1 << 3);
    Canvas& world = m_scene.AddCanvas("World");
    world.renderMode = Canvas::RenderMode::WorldSpace;
    world.worldCamera = camera;
    world.GetSceneObject().SetLayer(3);
    engine::RectTransform& worldRect = *world.GetSceneObject().GetRectTransform();
    worldRect.SetSizeDelta({20, 20});
    worldRect.SetPosition({0, 0, 50});
    AddImage(world.GetSceneObject(), {0, 0, 20, 20}, {0, 255, 0, 255});
    const engine::Image& frame = Draw();
    // Each camera's view is 100 units high over 100 pixels: the 20-unit square at the centre.
    EXPECT_EQ(frame.GetPixel(50, 50), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(frame.GetPixel(150, 50), kBlack) << "the right camera does not see layer 3";

    // In front of the world canvas: this camera's canvas; then the right camera's canvas; then
    // an overlay canvas.
    AddImage(canvas->GetSceneObject(), {0, 0, 50, 50}, kRed);
    Canvas& rightCanvas = m_scene.AddCanvas("RightCanvas", -5);
    rightCanvas.renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    rightCanvas.worldCamera = &right;
    AddImage(rightCanvas.GetSceneObject(), {0, 0, 100, 100}, kRed);
    Canvas& overlay = m_scene.AddCanvas("Overlay", -10);
    AddImage(overlay.GetSceneObject(), {140, 0, 20, 100}, kBlue);
    Draw();
    EXPECT_EQ(frame.GetPixel(50, 50), kRed) << "sortingOrder 0 over the world canvas's 0, nearer";
    EXPECT_EQ(frame.GetPixel(120, 50), kRed);
    EXPECT_EQ(frame.GetPixel(145, 50), kBlue);

    auto& events = m_scene.world().CreateObject("EventSystem").AddComponent<engine::EventSystem>();
    const std::vector<engine::RaycastResult> hits = events.RaycastAll({50, 50});
    std::vector<std::string> names;
    for (const engine::RaycastResult& hit : hits) {
        names.push_back(hit.object->Parent()->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "World"}));
}

// A camera canvas and a tilted world-space canvas through a perspective camera that draws the right
// two thirds of a small screen.
TEST(CameraCanvasGoldenTest, PerspectiveCameraOverPartOfTheScreen) {
    keel::test::UiTestScene scene(320, 180);
    Camera& camera = scene.world().CreateObject("Camera").AddComponent<Camera>();
    camera.rect = {1.0f / 3.0f, 0.1f, 2.0f / 3.0f, 0.8f};
    camera.fieldOfView = 50;
    camera.backgroundColor = {0.12f, 0.14f, 0.22f, 1};
    Canvas& hud = scene.AddCanvas("Hud");
    hud.renderMode = Canvas::RenderMode::ScreenSpaceCamera;
    hud.worldCamera = &camera;
    hud.planeDistance = 5;
    const auto add = [&](engine::SceneObject& parent, engine::Rect area, engine::Color color) {
        scene.Add<UIImage>(parent, "Image", area).SetColor(color);
    };
    add(hud.GetSceneObject(), {4, 4, 60, 12}, {0.95f, 0.6f, 0.1f, 1});
    add(hud.GetSceneObject(), {-10, 120, 60, 40}, {0.9f, 0.9f, 0.95f, 0.8f});

    Canvas& board = scene.AddCanvas("Board");
    board.renderMode = Canvas::RenderMode::WorldSpace;
    engine::RectTransform& boardRect = *board.GetSceneObject().GetRectTransform();
    boardRect.SetSizeDelta({8, 6});
    boardRect.SetPosition({0, -0.5f, 12});
    boardRect.SetLocalEulerAngles({-55, 25, 0});
    add(board.GetSceneObject(), {0, 0, 8, 6}, {0.3f, 0.8f, 0.4f, 1});
    for (int i = 0; i < 4; ++i) {
        add(board.GetSceneObject(), {0.5f + 2.0f * i, 0.5f + 1.2f * i, 1.5f, 1.5f}, {0.2f, 0.3f, 0.9f, 1});
    }
    scene.Frame();
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(scene.world().Framebuffer(),
                                                                 "ui_camera_canvas_perspective"));
}

}  // namespace
