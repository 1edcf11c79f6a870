/*
 * Pins down how GoldenImage judges a picture against a stored PNG: how far a pixel may be off, how
 * many may be further off, and what a mismatch, a missing golden or another size leads to. Each
 * test keeps goldens and artifacts in temporary folders of its own, so the real goldens stay
 * untouched. The last constructor argument decides whether Check compares or writes the golden.
 */
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/raster/Png.h"
#include "support/TempFolder.h"

namespace {

using keel::test::GoldenImage;
using keel::test::TempFolder;

// 40 x 50 = 2000 pixels: 0.1 % allows 2 pixels beyond the tolerance.
engine::Image Golden() {
    return engine::Image(40, 50, {100, 100, 100, 255});
}

struct ToleranceCase {
    const char* name;
    // How many pixels, counted from the first, get `change` added to their green value.
    int pixelsChanged;
    int change;
    bool matches;
};

TEST(GoldenImageTest, AllowsSmallDifferencesInFewPixels) {
    // The cases close in on both limits. A difference of 2 passes even in all 2000 pixels, while
    // one of 3 already counts as beyond: two such pixels would be 0.1 %, three are 0.15 % and
    // fail.
    const ToleranceCase cases[] = {
        {"identical", 0, 0, true},
        {"every pixel off by 2", 2000, 2, true},
        {"two pixels off by 50", 2, 50, true},
        {"three pixels off by 3", 3, 3, false},
    };
    for (const ToleranceCase& c : cases) {
        // New folders for each case, so an actual image left by a failing case cannot mislead the
        // file check of the next.
        const TempFolder goldens;
        const TempFolder artifacts;
        ASSERT_TRUE(engine::WritePng(Golden(), goldens.path() / "scene.png").IsSuccess());
        engine::Image actual = Golden();
        for (int i = 0; i < c.pixelsChanged; ++i) {
            actual.Pixels()[static_cast<std::size_t>(i)].g = static_cast<uint8_t>(100 + c.change);
        }
        const testing::AssertionResult result =
            GoldenImage(goldens.path(), artifacts.path(), false).Check(actual, "scene");
        EXPECT_EQ(static_cast<bool>(result), c.matches) << c.name << ": " << result.message();
        EXPECT_EQ(std::filesystem::exists(artifacts.path() / "scene.actual.png"), !c.matches) << c.name;
    }
}

TEST(GoldenImageTest, AMismatchWritesAndNamesTheActualAndDiffImages) {
    const TempFolder goldens;
    const TempFolder artifacts;
    ASSERT_TRUE(engine::WritePng(Golden(), goldens.path() / "scene.png").IsSuccess());
    engine::Image actual = Golden();
    // Ten pixels far beyond the tolerance are 0.5 % of the image, enough to fail.
    for (int32_t x = 0; x < 10; ++x) {
        actual.SetPixel(x, 3, {255, 0, 0, 255});
    }
    // Off by 1, so within the tolerance: the message must say 10 pixels, not 11, yet the diff
    // image still marks this one in its own colour.
    actual.SetPixel(0, 0, {101, 100, 100, 255});
    const testing::AssertionResult result =
        GoldenImage(goldens.path(), artifacts.path(), false).Check(actual, "scene");
    ASSERT_FALSE(result);
    const std::string actualFile = (artifacts.path() / "scene.actual.png").string();
    const std::string diffFile = (artifacts.path() / "scene.diff.png").string();
    EXPECT_NE(std::string(result.message()).find(actualFile), std::string::npos) << result.message();
    EXPECT_NE(std::string(result.message()).find(diffFile), std::string::npos) << result.message();
    EXPECT_NE(std::string(result.message()).find("10 of 2000 pixels"), std::string::npos) << result.message();

    const engine::Outcome<engine::Image> written = engine::ReadPng(actualFile);
    ASSERT_TRUE(written.IsSuccess()) << written.GetError();
    EXPECT_EQ(written.GetValue(), actual);
    const engine::Outcome<engine::Image> diff = engine::ReadPng(diffFile);
    ASSERT_TRUE(diff.IsSuccess()) << diff.GetError();
    EXPECT_EQ(diff.GetValue().GetPixel(5, 3), (engine::Color32{255, 0, 0, 255}));    // beyond the tolerance
    EXPECT_EQ(diff.GetValue().GetPixel(0, 0), (engine::Color32{255, 220, 0, 255}));  // within it
    EXPECT_NE(diff.GetValue().GetPixel(5, 4), diff.GetValue().GetPixel(5, 3));
}

TEST(GoldenImageTest, AMissingOrDifferentlySizedGoldenFailsAndUpdatingWritesIt) {
    const TempFolder goldens;
    const TempFolder artifacts;
    const GoldenImage checking(goldens.path(), artifacts.path(), false);
    const testing::AssertionResult missing = checking.Check(Golden(), "scene");
    ASSERT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("KEEL_UPDATE_GOLDENS=1"), std::string::npos)
        << missing.message();

    // Updating passes without a golden and writes it. The older `checking` object then finds it,
    // so the golden is looked up at each Check, not at construction.
    EXPECT_TRUE(GoldenImage(goldens.path(), artifacts.path(), true).Check(Golden(), "scene"));
    EXPECT_TRUE(checking.Check(Golden(), "scene"));
    // One row short of the golden: the sizes alone make it fail, though every pixel has the
    // golden's colour.
    const testing::AssertionResult resized =
        checking.Check(engine::Image(40, 49, {100, 100, 100, 255}), "scene");
    ASSERT_FALSE(resized);
    EXPECT_NE(std::string(resized.message()).find("40x49, its golden 40x50"), std::string::npos)
        << resized.message();
    EXPECT_FALSE(checking.Check(engine::Image(481, 10), "large"));
}

}  // namespace
