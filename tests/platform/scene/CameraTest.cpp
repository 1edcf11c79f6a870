/*
 * Checks a camera's geometry, its loading from a document and its place in a rendered frame, all
 * through the public interface of a test world. The geometry tests turn one viewport rectangle
 * into pixels, project points through it, invert the projections and compare them with the
 * clip-space matrix, so they share one convention: z is the distance in front of the camera. The
 * rendering tests set the screen size, create cameras, run whole frames and read pixels back from
 * the framebuffer. Objects belong to the world in the fixture, which is built afresh for each
 * test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "platform/host/Screen.h"
#include "platform/raster/Image.h"
#include "platform/scene/Camera.h"
#include "platform/scene/FrameStageListener.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "support/TestWorld.h"

namespace {

using engine::Camera;
using engine::Vector2;
using engine::Vector3;
using keel::test::TestWorld;

// Compares component by component with an absolute tolerance, so a failure shows which axis is
// off. The text identifies the table row or point, since many cases run through the same call.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

class CameraTest : public ::testing::Test {
protected:
    // Sets the resolution before the camera exists, so whatever the camera takes from the screen
    // already has the size the test asks for. The reference points into the world, which keeps the
    // object alive until the test ends.
    Camera& MakeCamera(int32_t width, int32_t height) {
        world->GetScreen().SetResolution(width, height);
        return world->CreateObject("camera").AddComponent<Camera>();
    }

    TestWorld world;
};

// The viewport is given in fractions of the screen, and the part of it off the screen is cut away
// rather than moved inside.
TEST_F(CameraTest, PixelRectIsTheViewportClampedToTheScreenInWholePixels) {
    struct Case {
        engine::Rect viewport;
        int32_t width, height;
        engine::RectInt expected;
    };
    // With x -0.5 and width 1 on 200 pixels, the span -100..100 is cut to 0..100; with y 0.5 and
    // height 1 on 100 pixels, 50..150 is cut to 50..100. A quarter of 10 pixels is 2.5, which must
    // give 3, and a third of 100 gives 33. A negative width ends as 0 and leaves the height at
    // 100.
    const std::vector<Case> cases = {
        {{0, 0, 1, 1}, 1920, 1080, {0, 0, 1920, 1080}},
        {{0, 0.125f, 1, 0.75f}, 1024, 768, {0, 96, 1024, 576}},
        {{0.03125f, 0, 0.9375f, 1}, 2560, 1080, {80, 0, 2400, 1080}},
        {{-0.5f, 0.5f, 1, 1}, 200, 100, {0, 50, 100, 50}},
        {{0.25f, 0.25f, 0.3333f, 0.5f}, 100, 10, {25, 3, 33, 5}},
        {{0.5f, 0, -0.25f, 1}, 200, 100, {100, 0, 0, 100}},
    };
    Camera& camera = MakeCamera(16, 16);
    // The size is passed in here, so the 16x16 screen has no part in these results.
    for (const Case& c : cases) {
        camera.rect = c.viewport;
        EXPECT_EQ(camera.PixelRect(c.width, c.height), c.expected) << c.viewport.x << "," << c.viewport.width;
    }
    // Without arguments the size comes from the screen: 0.125 * 768 = 96 and 0.75 * 768 = 576.
    world->GetScreen().SetResolution(1024, 768);
    camera.rect = {0, 0.125f, 1, 0.75f};
    EXPECT_EQ(camera.PixelRect(), (engine::RectInt{0, 96, 1024, 576}));
}

// Known projections: the point, the camera and the screen point it lands on.
TEST_F(CameraTest, WorldToScreenPointProjectsThroughTheViewport) {
    struct Case {
        const char* name;
        bool orthographic;
        engine::Rect viewport;
        Vector3 cameraPosition, cameraEuler, world, screen;
    };
    // In the moved case the point is (0, -5, 10) from the camera. Half the view height at distance
    // 10 is 10, so it lies half way down from the centre: 50 - 25 = 25. In the turned case the
    // point is 10 ahead and 5 to the right of a half width of 20, so x is 100 + 100 * 5 / 20 =
    // 125.
    const std::vector<Case> cases = {
        // 90 degrees: at distance 10 the viewport is 20 high and 40 wide (aspect 2).
        {"perspective centre", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {100, 50, 10}},
        {"perspective corner", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {20, 10, 10}, {200, 100, 10}},
        {"perspective moved", false, {0, 0, 1, 1}, {1, 2, -10}, {0, 0, 0}, {1, -3, 0}, {100, 25, 10}},
        // Turned 90 degrees about Y it looks along +X, and -Z is to its right.
        {"perspective turned", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 90, 0}, {10, 0, -5}, {125, 50, 10}},
        // The right half of the screen: 100x100 pixels from x 100, aspect 1, 10 world units high.
        {"orthographic centre", true, {0.5f, 0, 0.5f, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 3}, {150, 50, 3}},
        {"orthographic corner", true, {0.5f, 0, 0.5f, 1}, {0, 0, 0}, {0, 0, 0}, {5, 5, 3}, {200, 100, 3}},
        {"orthographic far", true, {0.5f, 0, 0.5f, 1}, {0, 0, 0}, {0, 0, 0}, {-5, 0, 900}, {100, 50, 900}},
    };
    Camera& camera = MakeCamera(200, 100);
    // One camera serves all the rows, so each setting that differs between rows is assigned every
    // time. The orthographic size is not assigned: those rows rely on a default half height of 5,
    // which puts (5, 5) at the viewport's top right corner.
    for (const Case& c : cases) {
        camera.orthographic = c.orthographic;
        // The tangent of half of 90 degrees is 1, so half the view height equals the distance,
        // which keeps the expected values whole. Orthographic rows must come out the same whatever
        // this angle is.
        camera.fieldOfView = 90.0f;
        camera.rect = c.viewport;
        camera.GetSceneObject().GetTransform().SetPosition(c.cameraPosition);
        camera.GetSceneObject().GetTransform().SetLocalEulerAngles(c.cameraEuler);
        ExpectNear(camera.WorldToScreenPoint(c.world), c.screen, 1e-3f, c.name);
    }
}

// Every conversion has its inverse, for cameras of both kinds, moved and turned, on part of the
// screen; and the ray through a point's screen point passes through the point.
TEST_F(CameraTest, ConversionsRoundTripAndRaysPassThroughThePoint) {
    Camera& camera = MakeCamera(320, 180);
    engine::Transform& transform = camera.GetSceneObject().GetTransform();
    transform.SetPosition({3, -2, -20});
    transform.SetLocalEulerAngles({10, 30, 5});
    // On 320x180 this is 160x126 pixels starting at (32, 36). Its aspect differs from the screen's
    // and its origin is not zero, so a conversion that used the whole screen in one direction only
    // would not come back to the point.
    camera.rect = {0.1f, 0.2f, 0.5f, 0.7f};
    // The camera looks along its local +Z, so the rotated axis gives an independent measure of
    // depth for the check on screen.z below.
    const Vector3 forward = transform.Rotation() * Vector3(0, 0, 1);
    const std::vector<Vector3> points = {{0, 0, 0}, {4, 1, 2}, {-3, 5, 10}, {12, -1, 40}};
    for (bool orthographic : {false, true}) {
        camera.orthographic = orthographic;
        for (const Vector3& point : points) {
            const std::string what = std::string(orthographic ? "orthographic " : "perspective ") +
                                     std::to_string(point.x) + "," + std::to_string(point.z);
            const Vector3 screen = camera.WorldToScreenPoint(point);
            // The inverse needs the depth in screen.z: x and y alone fix a line, not a point.
            ExpectNear(camera.ScreenToWorldPoint(screen), point, 1e-3f, what);
            const Vector3 viewport = camera.WorldToViewportPoint(point);
            ExpectNear(camera.ViewportToScreenPoint(viewport), screen, 1e-3f, what);
            // Viewport units run from 0 to 1 across the rectangle, hence the smaller tolerance:
            // 1e-5 of 160 pixels is 0.0016 of a pixel.
            ExpectNear(camera.ScreenToViewportPoint(screen), viewport, 1e-5f, what);
            EXPECT_NEAR(screen.z, glm::dot(point - transform.Position(), forward), 1e-3f) << what;

            // Dropping z leaves only the pixel position, so the ray has to find the point without
            // being told its depth.
            const engine::Ray ray = camera.ScreenPointToRay(Vector2(screen));
            EXPECT_NEAR(glm::length(ray.direction), 1.0f, 1e-5f) << what;
            // The direction has unit length, so the dot product is the distance along the ray to
            // the place nearest the point. If the ray passes through the point, that place is the
            // point itself. A positive value also shows that the ray runs forwards.
            const float along = glm::dot(point - ray.origin, ray.direction);
            EXPECT_GT(along, 0.0f) << what;
            ExpectNear(ray.GetPoint(along), point, 1e-3f, what);
            // Rays start on the near plane, not at the camera's position, for both kinds of
            // projection.
            EXPECT_NEAR(camera.WorldToScreenPoint(ray.origin).z, camera.nearClipPlane, 1e-4f) << what;
            if (orthographic) {
                // Orthographic rays are parallel, so the direction is the same for each of the
                // points.
                ExpectNear(ray.direction, forward, 1e-5f, what);
            }
        }
    }
}

// The projection's depth runs from -1 at the near plane to 1 at the far plane, and its x and y
// span -1..1 over the viewport, as WorldToViewportPoint reads them.
TEST_F(CameraTest, ProjectionMapsTheViewVolumeToClipSpace) {
    Camera& camera = MakeCamera(200, 100);
    camera.nearClipPlane = 1.0f;
    camera.farClipPlane = 50.0f;
    for (bool orthographic : {false, true}) {
        camera.orthographic = orthographic;
        // The matrices apply from right to left: world to camera space first, then camera to clip
        // space.
        const engine::Matrix4x4 projection = camera.ProjectionMatrix() * camera.WorldToCameraMatrix();
        // The two corners are diagonal opposites: top right at the near distance 1 and bottom left
        // at the far distance 50. Together they touch both ends of each clip axis.
        const Vector3 nearCorner = camera.ViewportToWorldPoint({1, 1, 1});
        const Vector3 farCorner = camera.ViewportToWorldPoint({0, 0, 50});
        const engine::Vector4 nearClip = projection * engine::Vector4(nearCorner, 1);
        const engine::Vector4 farClip = projection * engine::Vector4(farCorner, 1);
        // Dividing by w brings the perspective result into the -1..1 range; the same division is
        // used for the orthographic one, so both kinds share the check.
        ExpectNear(Vector3(nearClip) / nearClip.w, {1, 1, -1}, 1e-4f, orthographic ? "ortho near" : "near");
        ExpectNear(Vector3(farClip) / farClip.w, {-1, -1, 1}, 1e-4f, orthographic ? "ortho far" : "far");
    }
}

TEST_F(CameraTest, EveryFieldIsReadFromADocument) {
    const nlohmann::json document = nlohmann::json::parse(R"({"objects": [{"name": "camera", "components": [
        {"type": "engine.Camera", "fields": {"clearFlags": 2, "backgroundColor": [0.5, 0.25, 1, 1],
         "cullingMask": 6, "orthographic": true, "orthographicSize": 3, "fieldOfView": 40,
         "nearClipPlane": 1, "farClipPlane": 50, "rect": [0.25, 0, 0.5, 1], "depth": -2}}]}]})");
    // The list returned by Instantiate is a temporary, but the object it points to lives in the
    // world, so the reference stays usable. at(0) throws if the document made no object.
    const Camera& camera =
        *engine::SceneDocument::Instantiate(world.world(), document).at(0)->GetComponent<Camera>();
    // Exact comparison works because the fractions used, 0.5 and 0.25, and the small whole numbers
    // have exact float values.
    EXPECT_EQ(camera.clearFlags, Camera::ClearFlags::Nothing);
    EXPECT_EQ(camera.backgroundColor, (engine::Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(camera.cullingMask, 6);
    EXPECT_TRUE(camera.orthographic);
    EXPECT_EQ(camera.orthographicSize, 3.0f);
    EXPECT_EQ(camera.fieldOfView, 40.0f);
    EXPECT_EQ(camera.nearClipPlane, 1.0f);
    EXPECT_EQ(camera.farClipPlane, 50.0f);
    EXPECT_EQ(camera.rect, (engine::Rect{0.25f, 0, 0.5f, 1}));
    EXPECT_EQ(camera.depth, -2.0f);
}

TEST_F(CameraTest, CullingMaskSelectsLayersByBit) {
    Camera& camera = MakeCamera(16, 16);
    // A new camera sees both the lowest and the highest layer before any mask is set.
    EXPECT_TRUE(camera.SeesLayer(0));
    EXPECT_TRUE(camera.SeesLayer(31));
    camera.cullingMask = 1 << 5;
    EXPECT_TRUE(camera.SeesLayer(5));
    EXPECT_FALSE(camera.SeesLayer(0));
    // Layers run from 0 to 31. Shifting a 32-bit value by 32 or by -1 is undefined in C++, so such
    // layers have to be refused before the mask is tested.
    EXPECT_FALSE(camera.SeesLayer(32));
    EXPECT_FALSE(camera.SeesLayer(-1));
}

// Records each render step with the pixel at the middle of the screen's left and right halves.
class RenderRecorder final : public engine::FrameStageListener {
public:
    std::vector<std::string> steps;

    void OnRenderBegin(engine::Image& frame, bool pixels) override { Step("begin", frame, pixels); }
    void OnCameraRender(Camera& camera, engine::Image& frame, bool pixels) override {
        Step(camera.GetSceneObject().GetName(), frame, pixels);
    }
    void OnOverlayRender(engine::Image& frame, bool pixels) override { Step("overlay", frame, pixels); }

private:
    // Samples x at a quarter and three quarters of the width, half way up: (10, 10) and (30, 10)
    // on a 40x20 frame. Red is enough because the cameras' backgrounds differ only there, so
    // "right 10/30" means the left half still holds 10.
    void Step(const std::string& name, const engine::Image& frame, bool pixels) {
        const auto red = [&](int32_t x) { return std::to_string(frame.GetPixel(x, frame.Height() / 2).r); };
        steps.push_back(name + (pixels ? "" : " (no pixels)") + " " + red(frame.Width() / 4) + "/" +
                        red(frame.Width() * 3 / 4));
    }
};

TEST_F(CameraTest, CamerasClearTheirPixelRectsByDepthAndTheOverlayComesLast) {
    world->GetScreen().SetResolution(40, 20);
    const auto add = [&](const char* name, float depth, engine::Rect rect, Camera::ClearFlags clear,
                         uint8_t red) -> Camera& {
        auto& camera = world->CreateObject(name).AddComponent<Camera>();
        camera.depth = depth;
        camera.rect = rect;
        camera.clearFlags = clear;
        camera.backgroundColor = engine::Color::FromColor32({red, 0, 0, 255});
        return camera;
    };
    // Created out of depth order, so the order of the steps can only match if the cameras are
    // sorted: whole 0, keeps 1, right 2, nothing 3. The reds 20 and 40 must not appear, because
    // those two cameras leave the colour alone.
    add("right", 2, {0.5f, 0, 0.5f, 1}, Camera::ClearFlags::SolidColor, 30);
    Camera& whole = add("whole", 0, {0, 0, 1, 1}, Camera::ClearFlags::SolidColor, 10);
    add("keeps", 1, {0, 0, 1, 1}, Camera::ClearFlags::DepthOnly, 20);
    add("nothing", 3, {0, 0, 1, 1}, Camera::ClearFlags::Nothing, 40);
    std::vector<std::string> hooks;
    whole.AddImageHook([&](Camera&) { hooks.push_back("whole hook"); });
    RenderRecorder recorder;
    world->AddStageListener(recorder);

    world.Frame();
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"begin 0/0", "whole 10/10", "keeps 10/10",
                                                        "right 10/30", "nothing 10/30", "overlay 10/30"}));
    EXPECT_EQ(hooks, std::vector<std::string>{"whole hook"});

    // A run that takes no picture clears nothing but still goes through every step.
    recorder.steps.clear();
    // The picture from the first frame stays in place: even the begin step now reads 10/30 where
    // it read 0/0 before.
    world->SetFramePixelsWanted(false);
    world.Frame();
    EXPECT_EQ(recorder.steps.front(), "begin (no pixels) 10/30");
    EXPECT_EQ(recorder.steps.back(), "overlay (no pixels) 10/30");
    EXPECT_EQ(recorder.steps.size(), 6u);
    // The recorder is a local while the world belongs to the fixture and outlives it, so it is
    // taken off the list before it goes away.
    world->RemoveStageListener(recorder);
}

TEST_F(CameraTest, ACameraAloneHasAScreenSizedFramebuffer) {
    auto& camera = MakeCamera(64, 32);
    camera.backgroundColor = {0, 1, 0, 1};
    // No framebuffer is allocated until a frame has run.
    EXPECT_EQ(world->Framebuffer().Width(), 0);
    world.Frame();
    // Stops the test on a wrong width, since the pixel reads below need a frame of this size. (63,
    // 31) is the last pixel of 64x32.
    ASSERT_EQ(world->Framebuffer().Width(), 64);
    EXPECT_EQ(world->Framebuffer().GetPixel(63, 31), (engine::Color32{0, 255, 0, 255}));
    EXPECT_EQ(camera.RenderedFrames(), 1);

    // Drawing half the screen, the other half is black again, not the last frame's green.
    camera.rect = {0.5f, 0, 0.5f, 1};
    world.Frame();
    EXPECT_EQ(world->Framebuffer().GetPixel(0, 0), (engine::Color32{0, 0, 0, 255}));
    EXPECT_EQ(world->Framebuffer().GetPixel(63, 0), (engine::Color32{0, 255, 0, 255}));
}

}  // namespace
