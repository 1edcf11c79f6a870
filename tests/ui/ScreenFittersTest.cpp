/*
 * Checks how three components fit a camera, a canvas scaler and a panel to the screen. A test sets
 * up the screen of its own TestWorld first and adds the component afterwards, because the first
 * fit happens while the component is being added. Later screen changes reach the camera, scaler or
 * rect only through a further world frame, so the tests change the screen, run a frame and read
 * the value back. The last test renders a panel beside a notch and compares the picture with a
 * stored one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/host/Screen.h"
#include "platform/scene/Camera.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/UIImage.h"
#include "support/GoldenImage.h"
#include "support/TestWorld.h"
#include "ui/CameraScreenCanvasFitter.h"
#include "ui/CameraScreenFitter.h"
#include "ui/SafeAreaHelper.h"

namespace {

using keel::test::TestWorld;

// The camera is added before the fitter, which writes the viewport as soon as it is made. Set the
// resolution before calling this, or the first fit uses another screen size.
engine::Camera& FittedCamera(TestWorld& world) {
    engine::SceneObject& object = world->CreateObject("Camera");
    engine::Camera& camera = object.AddComponent<engine::Camera>();
    object.AddComponent<CameraScreenFitter>();
    return camera;
}

// Screens between 16:9 and 20:9 are filled, and others get bars. At 2560 x 1080 the widest picture
// is 1080 * 20 / 9 = 2400 pixels, leaving 160, so x is 80 / 2560 = 0.03125. At 1024 x 768 the
// height is 1024 * 9 / 16 = 576, leaving 192, so y is 96 / 768 = 0.125.
TEST(ScreenFittersTest, CameraViewportOfEachScreenIsSetWhenTheFitterIsMade) {
    struct Case {
        int32_t width, height;
        engine::Rect viewport;
        engine::RectInt pixels;
    };
    for (const Case& c : std::vector<Case>{{2400, 1080, {0, 0, 1, 1}, {0, 0, 2400, 1080}},
                                           {1920, 1080, {0, 0, 1, 1}, {0, 0, 1920, 1080}},
                                           {2340, 1080, {0, 0, 1, 1}, {0, 0, 2340, 1080}},
                                           {2560, 1080, {0.03125f, 0, 0.9375f, 1}, {80, 0, 2400, 1080}},
                                           {1024, 768, {0, 0.125f, 1, 0.75f}, {0, 96, 1024, 576}}}) {
        TestWorld world;
        world->GetScreen().SetResolution(c.width, c.height);
        const engine::Camera& camera = FittedCamera(world);
        // Exact comparison works because the fractions, such as 1/32 and 15/16, have exact float
        // values.
        EXPECT_EQ(camera.rect, c.viewport) << c.width << "x" << c.height;
        EXPECT_EQ(camera.PixelRect(), c.pixels) << c.width << "x" << c.height;
    }
}

// A new resolution is applied in the next frame's Update; an unchanged one leaves the viewport as
// it is, also when something else set it meanwhile.
TEST(ScreenFittersTest, CameraViewportFollowsAResolutionChangeOnTheNextFrame) {
    TestWorld world;
    world->GetScreen().SetResolution(1920, 1080);
    engine::Camera& camera = FittedCamera(world);
    world.Frame();
    world->GetScreen().SetResolution(1024, 768);
    EXPECT_EQ(camera.rect, (engine::Rect{0, 0, 1, 1})) << "not before the next frame";
    world.Frame();
    EXPECT_EQ(camera.rect, (engine::Rect{0, 0.125f, 1, 0.75f}));
    // The viewport starts at row 96, so row 95 is the last row of the bar and has to be opaque
    // black.
    EXPECT_EQ(world->Framebuffer().GetPixel(0, 95), (engine::Color32{0, 0, 0, 255}));

    // No screen gives a viewport half as wide as the target, so a needless refit in the next frame
    // would show here.
    camera.rect = {0, 0, 0.5f, 1};
    world.Frame();
    EXPECT_EQ(camera.rect, (engine::Rect{0, 0, 0.5f, 1}));

    // A real change of resolution wins over the value set by hand.
    world->GetScreen().SetResolution(2560, 1080);
    world.Frame();
    EXPECT_EQ(camera.rect, (engine::Rect{0.03125f, 0, 0.9375f, 1}));
}

// The match is 1 only for screens wider than 20:9 and 0 otherwise. 2560 / 1080 is about 2.37 and
// gives 1, while 2400 / 1080 is exactly 20:9 and still gives 0.
TEST(ScreenFittersTest, CanvasMatchFollowsTheScreenFromTheNextFrame) {
    TestWorld world;
    world->GetScreen().SetResolution(2560, 1080);
    engine::SceneObject& canvas = world->CreateObject("Canvas");
    auto& scaler = canvas.AddComponent<engine::CanvasScaler>();
    canvas.AddComponent<CameraScreenCanvasFitter>();
    EXPECT_EQ(scaler.matchWidthOrHeight, 1.0f);  // applied when made

    // The expected value flips with each entry, starting from the 1 above, so a value left over
    // from the step before fails.
    for (const auto& [width, height, match] :
         std::vector<std::tuple<int32_t, int32_t, float>>{{1024, 768, 0}, {2560, 1080, 1}, {2400, 1080, 0}}) {
        world->GetScreen().SetResolution(width, height);
        world.Frame();
        EXPECT_EQ(scaler.matchWidthOrHeight, match) << width << "x" << height;
    }
}

// The anchors are the edges of the safe area divided by the screen width: 100 / 2400 on the left
// and (100 + 2300) / 2400 = 1 on the right.
TEST(ScreenFittersTest, SafeAreaHelperAnchorsToTheNotchedSafeArea) {
    TestWorld world;
    engine::Screen& screen = world->GetScreen();
    screen.SetResolution(2400, 1080);
    screen.SetSafeArea({100, 0, 2300, 1080});
    engine::SceneObject& panel = world->CreateObject("Panel");
    engine::RectTransform& rect = panel.AddRectTransform();
    panel.AddComponent<SafeAreaHelper>();
    EXPECT_FLOAT_EQ(rect.AnchorMin().x, 100 / 2400.0f);
    EXPECT_EQ(rect.AnchorMin().y, 0.0f);
    EXPECT_EQ(rect.AnchorMax(), engine::Vector2(1, 1));

    // A safe area past the right edge is clamped to the screen.
    screen.SetSafeArea({100, 0, 2400, 1080});
    // The right edge would be (100 + 2400) / 2400, about 1.04, without the clamp.
    world.Frame();
    EXPECT_EQ(rect.AnchorMax(), engine::Vector2(1, 1));

    // Rotating: the whole portrait screen is safe again.
    screen.SetResolution(1080, 2400);
    // No safe area is set after this resolution, so the expected anchors rest on SetResolution
    // making the whole screen safe.
    world.Frame();
    EXPECT_EQ(rect.AnchorMin(), engine::Vector2(0, 0));
    EXPECT_EQ(rect.AnchorMax(), engine::Vector2(1, 1));

    // An unchanged safe area leaves anchors set meanwhile alone.
    rect.SetAnchorMin({0.25f, 0});
    world.Frame();
    EXPECT_EQ(rect.AnchorMin().x, 0.25f);
}

// The same rectangle means other anchors on another width: its right edge at 1200 is half of 2400
// but the whole of 1200. Comparing the safe area alone would miss the change and leave the anchor
// at 0.5.
TEST(ScreenFittersTest, SameSafeAreaOnAnotherScreenSizeIsAppliedAgain) {
    TestWorld world;
    engine::Screen& screen = world->GetScreen();
    screen.SetResolution(2400, 1080);
    screen.SetSafeArea({100, 0, 1100, 1080});
    engine::SceneObject& panel = world->CreateObject("Panel");
    engine::RectTransform& rect = panel.AddRectTransform();
    panel.AddComponent<SafeAreaHelper>();
    EXPECT_FLOAT_EQ(rect.AnchorMax().x, 1200 / 2400.0f);

    screen.SetResolution(1200, 1080);
    // Set again after the resolution, since a new resolution replaces the safe area.
    screen.SetSafeArea({100, 0, 1100, 1080});
    world.Frame();
    EXPECT_FLOAT_EQ(rect.AnchorMin().x, 100 / 1200.0f);
    EXPECT_EQ(rect.AnchorMax().x, 1.0f);
}

// Anchors in opposite corners of the parent with no size delta make the image exactly as large as
// its parent, and it follows when the parent's size changes.
engine::UIImage& StretchedImage(engine::SceneObject& object, const engine::Color& color) {
    engine::RectTransform& rect = object.AddRectTransform();
    rect.SetAnchorMin({0, 0});
    rect.SetAnchorMax({1, 1});
    rect.SetSizeDelta({0, 0});
    engine::UIImage& image = object.AddComponent<engine::UIImage>();
    image.SetColor(color);
    return image;
}

// A landscape phone of 2400 x 1080 at a fifth of its size, with a notch of 100 pixels (20 here) on
// the left: the panel starts right of the notch and spans the full height.
TEST(ScreenFittersTest, SafeAreaPanelBesideANotchDrawsAsItsGolden) {
    TestWorld world;
    world->GetScreen().SetResolution(480, 216);
    world->GetScreen().SetSafeArea({20, 0, 460, 216});
    engine::SceneObject& canvas = world->CreateObject("Canvas");
    canvas.AddComponent<engine::Canvas>();
    StretchedImage(world->CreateObject("Background", &canvas), {0.05f, 0.05f, 0.08f, 1});
    engine::SceneObject& panel = world->CreateObject("SafePanel", &canvas);
    const engine::Color panelColor{0.2f, 0.5f, 0.8f, 1};
    StretchedImage(panel, panelColor);
    // Added after StretchedImage, which creates the rect and sets its anchors to the full parent.
    // The other order would overwrite the fitted anchors.
    panel.AddComponent<SafeAreaHelper>();
    // As a child of the panel the bar also starts right of the notch. Anchors and pivot at the top
    // edge make it hang down 30 units over the panel's full width.
    engine::SceneObject& bar = world->CreateObject("TopBar", &panel);
    engine::RectTransform& barRect = bar.AddRectTransform();
    barRect.SetAnchorMin({0, 1});
    barRect.SetAnchorMax({1, 1});
    barRect.SetPivot({0.5f, 1});
    barRect.SetSizeDelta({0, 30});
    bar.AddComponent<engine::UIImage>().SetColor({0.95f, 0.75f, 0.2f, 1});
    world.Frame();

    const engine::Image& drawn = world->Framebuffer();
    ASSERT_EQ(drawn.Width(), 480);
    // Columns 19 and 20 lie on either side of the notch's edge, and row 100 is clear of the bar.
    EXPECT_EQ(drawn.GetPixel(19, 100), (engine::Color{0.05f, 0.05f, 0.08f, 1}.ToColor32()));
    EXPECT_EQ(drawn.GetPixel(20, 100), panelColor.ToColor32());
    EXPECT_EQ(drawn.GetPixel(479, 100), panelColor.ToColor32());
    EXPECT_TRUE(keel::test::GoldenImage::FromEnvironment().Check(drawn, "ui_safe_area_notch"));
}

}  // namespace
