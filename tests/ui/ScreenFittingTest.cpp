/*
 * Checks the arithmetic of ScreenFitting without a world or components: the camera viewport, the
 * canvas match and the safe area anchors. The tests are tables, and a trace with the screen size
 * or the case's description tells which entry failed.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ui/ScreenFitting.h"

namespace {

using engine::Rect;
using engine::ScreenRect;

// One screen size with the viewport, as fractions of the screen, and the canvas match expected for
// it.
struct ScreenCase {
    int32_t width;
    int32_t height;
    Rect viewport;
    float match;
};

TEST(ScreenFittingTest, ViewportAndCanvasMatchOfTheFiveScreens) {
    const std::vector<ScreenCase> cases{
        {2400, 1080, {0, 0, 1, 1}, 0},               // exactly 20:9
        {1920, 1080, {0, 0, 1, 1}, 0},               // exactly 16:9
        {2340, 1080, {0, 0, 1, 1}, 0},               // in between
        {2560, 1080, {0.03125f, 0, 0.9375f, 1}, 1},  // wider: pillarbox
        {1024, 768, {0, 0.125f, 1, 0.75f}, 0},       // narrower: letterbox
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const Rect viewport = ScreenFitting::CameraViewport(c.width, c.height);
        EXPECT_FLOAT_EQ(viewport.x, c.viewport.x);
        EXPECT_FLOAT_EQ(viewport.y, c.viewport.y);
        EXPECT_FLOAT_EQ(viewport.width, c.viewport.width);
        EXPECT_FLOAT_EQ(viewport.height, c.viewport.height);
        EXPECT_EQ(ScreenFitting::CanvasMatch(c.width, c.height), c.match);
    }
}

// Holds only the horizontal anchors, because the vertical ones are 0 and 1 in all cases.
struct SafeAreaCase {
    const char* what;
    ScreenRect safeArea;
    float minX;
    float maxX;
};

// The edges are x / 2400 and (x + width) / 2400, both limited to 0..1, and the maximum is not
// below the minimum. With x 200 and width -100 the right edge would be 100, so it is raised to 200
// / 2400. An area at 3000 gives 1.25, limited to 1.
TEST(ScreenFittingTest, SafeAreaAnchorsStayOnTheScreen) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<SafeAreaCase> cases{
        {"whole screen", {0, 0, 2400, 1080}, 0, 1},
        {"notch of 100 px on the left", {100, 0, 2300, 1080}, 100 / 2400.0f, 1},
        {"insets at the top and bottom are not applied", {0, 50, 2400, 900}, 0, 1},
        {"reaching past both sides", {-50, 0, 2500, 1080}, 0, 1},
        {"reaching past the right", {2300, 0, 500, 1080}, 2300 / 2400.0f, 1},
        {"wholly right of the screen", {3000, 0, 100, 1080}, 1, 1},
        {"negative width", {200, 0, -100, 1080}, 200 / 2400.0f, 200 / 2400.0f},
        {"not a number", {kNaN, 0, kNaN, 1080}, 0, 0},
    };
    for (const SafeAreaCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenFitting::Anchors anchors = ScreenFitting::SafeAreaAnchors(c.safeArea, 2400, 1080);
        EXPECT_FLOAT_EQ(anchors.min.x, c.minX);
        EXPECT_FLOAT_EQ(anchors.max.x, c.maxX);
        // Holds even for the area from 50 to 950, whose insets of 50 and 130 pixels are ignored.
        EXPECT_EQ(anchors.min.y, 0.0f);
        EXPECT_EQ(anchors.max.y, 1.0f);
    }
}

}  // namespace
