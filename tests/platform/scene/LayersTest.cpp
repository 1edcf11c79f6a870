/*
 * Feeds a world's settings a layer table of good and bad entries and checks that lookups by name
 * and by index agree on which are accepted.
 */
#include <gtest/gtest.h>

#include "platform/scene/Layers.h"
#include "support/TestWorld.h"

namespace {

using engine::Layers;
using keel::test::TestWorld;

TEST(LayersTest, PackageLayersAreTheIndicesFrom0To31ThatTheSettingNamesExactly) {
    const TestWorld world(engine::RuntimePlatform::Android, [](engine::ApplicationConfig& config) {
        // "Wrapped" is 2^32 + 8, so a conversion that truncated it to 32 bits would pass it off as
        // layer 8.
        config.settings["layers"] = nlohmann::json::parse(
            R"({"Hero": 8, "Last": 31, "Wrapped": 4294967304, "Negative": -1, "Beyond": 32, "Text": "9",
                "Fraction": 10.5})");
    });

    EXPECT_EQ(Layers::NameToLayer("Hero"), 8);
    EXPECT_EQ(Layers::NameToLayer("Last"), 31);
    EXPECT_EQ(Layers::NameToLayer("UI"), 5);
    for (const char* refused : {"Wrapped", "Negative", "Beyond", "Text", "Fraction", "Nobody"}) {
        EXPECT_EQ(Layers::NameToLayer(refused), Layers::NoLayer) << refused;
    }
    EXPECT_EQ(Layers::LayerToName(8), "Hero");
    EXPECT_EQ(Layers::LayerToName(9), "");
    EXPECT_EQ(Layers::LayerToName(10), "");
}

}  // namespace
