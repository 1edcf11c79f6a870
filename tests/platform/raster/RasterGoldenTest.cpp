#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "RasterScenes.h"
#include "platform/raster/Png.h"
#include "support/GoldenImage.h"

namespace engine::test {
namespace {

struct SceneCase {
    const char* name;
    std::function<Image(int32_t, int32_t, int)> draw;
};

const SceneCase kScenes[] = {
    {"raster_translucent_quads", DrawTranslucentQuads},
    {"raster_textured_quads", DrawTexturedQuads},
    {"raster_scissored_fan", DrawScissoredFan},
};

// The composed scenes against their goldens. Beyond the golden tolerance the rasteriser is exact:
// every build (the sanitizer build is unoptimised) draws the golden's very bytes.
TEST(RasterGoldenTest, ScenesMatchTheirGoldensExactly) {
    const keel::test::GoldenImage goldens = keel::test::GoldenImage::FromEnvironment();
    const char* update = std::getenv("KEEL_UPDATE_GOLDENS");
    for (const SceneCase& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const Image image = scene.draw(240, 135, 0);
        ASSERT_TRUE(goldens.Check(image, scene.name));
        if (update == nullptr || std::string(update) != "1") {
            const Outcome<Image> golden =
                ReadPng(std::string(KEEL_SOURCE_DIR) + "/tests/golden/" + scene.name + ".png");
            ASSERT_TRUE(golden.IsSuccess()) << golden.GetError();
            EXPECT_EQ(keel::test::GoldenImage::CountDiffering(image, golden.GetValue()), 0);
            EXPECT_TRUE(image == golden.GetValue()) << "not byte for byte";
        }
    }
}

// Tiles own their pixels and keep the draw order, so the thread count changes nothing.
TEST(RasterGoldenTest, ThreadCountDoesNotChangeABit) {
    const Image single = DrawBusyScene(300, 200, 1);
    for (const int threads : {2, 3, 8}) {
        EXPECT_TRUE(DrawBusyScene(300, 200, threads) == single) << threads << " threads";
    }
    for (const SceneCase& scene : kScenes) {
        EXPECT_TRUE(scene.draw(240, 135, 1) == scene.draw(240, 135, 4)) << scene.name;
    }
}

}  // namespace
}  // namespace engine::test
