/*
 * Checks how a canvas scaler turns a screen size into pixels per canvas unit, and how a root
 * canvas is sized from that factor. The first two tests call ScaleFactorFor on a scaler that
 * stands alone, without a scene. The last one puts a scaler on a canvas, where a frame must run
 * after the setup and again after a resize before rects and positions are read.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "UiTestScene.h"
#include "platform/host/Screen.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/CanvasScaler.h"

namespace {

using engine::CanvasScaler;
using engine::Vector2;

struct ScreenCase {
    Vector2 screen;
    // The factor at matchWidthOrHeight 0, 0.5 and 1, for a reference resolution of 800 x 600.
    float byWidth;
    // The geometric mean of the other two, not their average: 2.4 and 1.8 give 2.078, where an
    // average would give 2.1.
    float halfway;
    float byHeight;
};

const ScreenCase kScreens[] = {
    {{800, 600}, 1.0f, 1.0f, 1.0f},         {{1600, 1200}, 2.0f, 2.0f, 2.0f},
    {{1920, 1080}, 2.4f, 2.0784610f, 1.8f},                                    // sqrt(2.4 * 1.8)
    {{1024, 768}, 1.28f, 1.28f, 1.28f},     {{2560, 1080}, 3.2f, 2.4f, 1.8f},  // sqrt(3.2 * 1.8)
};

TEST(CanvasScalerTest, ScaleWithScreenSizeMatchesWidthHeightOrBetween) {
    CanvasScaler scaler;
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    for (const ScreenCase& c : kScreens) {
        const float expected[] = {c.byWidth, c.halfway, c.byHeight};
        const float matches[] = {0.0f, 0.5f, 1.0f};
        for (int i = 0; i < 3; ++i) {
            scaler.matchWidthOrHeight = matches[i];
            EXPECT_NEAR(scaler.ScaleFactorFor(c.screen), expected[i], 1e-5f)
                << c.screen.x << "x" << c.screen.y << " match " << matches[i];
        }
    }
}

TEST(CanvasScalerTest, ExpandShrinkConstantAndDegenerateSizes) {
    CanvasScaler scaler;
    EXPECT_EQ(scaler.ScaleFactorFor({1920, 1080}), 1.0f) << "constant pixel size, factor 1";
    scaler.scaleFactor = 1.5f;
    EXPECT_EQ(scaler.ScaleFactorFor({1920, 1080}), 1.5f);
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    // Expand takes the smaller of the two ratios and Shrink the larger, here 1080 / 600 = 1.8 and
    // 2560 / 800 = 3.2.
    scaler.screenMatchMode = CanvasScaler::MatchMode::Expand;
    EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({2560, 1080}), 1.8f);
    scaler.screenMatchMode = CanvasScaler::MatchMode::Shrink;
    EXPECT_FLOAT_EQ(scaler.ScaleFactorFor({2560, 1080}), 3.2f);
    // A zero side in the reference makes the factor fall back to 1, whatever the other side would
    // give.
    scaler.referenceResolution = {0, 600};
    EXPECT_EQ(scaler.ScaleFactorFor({2560, 1080}), 1.0f);
}

TEST(CanvasScalerTest, ARootCanvasCoversTheScreenInScaledUnitsAndFollowsAResize) {
    keel::test::UiTestScene scene(1920, 1080);
    engine::Canvas& canvas = scene.AddCanvas("Canvas");
    auto& scaler = canvas.GetSceneObject().AddComponent<CanvasScaler>();
    scaler.uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
    scaler.matchWidthOrHeight = 1.0f;
    engine::SceneObject& corner = scene.Place(canvas.GetSceneObject(), "Corner", {0, 0, 10, 10});
    corner.GetRectTransform()->SetAnchorMin({1, 1});
    corner.GetRectTransform()->SetAnchorMax({1, 1});
    scene.Frame();

    const engine::RectTransform& rect = *canvas.GetSceneObject().GetRectTransform();
    EXPECT_NEAR(rect.GetRect().width, 1920.0f / 1.8f, 1e-3f);
    EXPECT_NEAR(rect.GetRect().height, 600.0f, 1e-3f);
    // The top-right anchor is the top-right pixel of the screen in world units.
    EXPECT_NEAR(corner.GetTransform().Position().x, 1920.0f, 1e-2f);
    EXPECT_NEAR(corner.GetTransform().Position().y, 1080.0f, 1e-2f);

    // Matching height now gives 768 / 600 = 1.28, so the canvas stays 600 units high while its
    // corner moves to the new top right.
    scene.world().GetScreen().SetResolution(1024, 768);
    scene.Frame();
    EXPECT_NEAR(rect.GetRect().height, 600.0f, 1e-3f);
    EXPECT_NEAR(corner.GetTransform().Position().x, 1024.0f, 1e-2f);
    EXPECT_NEAR(corner.GetTransform().Position().y, 768.0f, 1e-2f);
}

}  // namespace
