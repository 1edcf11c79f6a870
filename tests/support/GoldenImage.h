#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/raster/Image.h"

namespace keel::test {

// Compares a drawn image with its golden, tests/golden/NAME.png:
//
//   EXPECT_TRUE(GoldenImage::FromEnvironment().Check(image, "translucent_quads"));
//
// The two match when they have the same size and at most 0.1 % of the pixels differ, each by at
// most 2 in every channel. On a mismatch (or a missing golden) it writes NAME.actual.png and, when
// the sizes agree, NAME.diff.png into the artifact folder and names both in the failure: red where
// a pixel is beyond the tolerance, yellow where it differs within it, the golden dimmed to grey
// elsewhere. With KEEL_UPDATE_GOLDENS=1 in the environment a check rewrites the golden instead
// and passes. Goldens are at most 480 x 270 pixels, so they stay small in the repository.
class GoldenImage {
public:
    static constexpr int kChannelTolerance = 2;
    static constexpr double kDifferingShareAllowed = 0.001;
    static constexpr int32_t kMaxWidth = 480;
    static constexpr int32_t kMaxHeight = 270;

    GoldenImage(std::filesystem::path goldenFolder, std::filesystem::path artifactFolder, bool updateGoldens);
    // tests/golden of the source tree; $KEEL_TEST_ARTIFACTS or the build folder's test-artifacts;
    // KEEL_UPDATE_GOLDENS=1.
    static GoldenImage FromEnvironment();

    testing::AssertionResult Check(const engine::Image& actual, const std::string& name) const;

    // The pixels of `actual` that differ from `expected` by more than the tolerance in a channel,
    // and the diff picture described above. The images must have the same size.
    static int64_t CountDiffering(const engine::Image& actual, const engine::Image& expected);
    static engine::Image MakeDiff(const engine::Image& actual, const engine::Image& expected);

private:
    testing::AssertionResult Mismatch(const engine::Image& actual, const engine::Image* expected,
                                      const std::string& name, const std::string& reason) const;

    std::filesystem::path m_GoldenFolder;
    std::filesystem::path m_ArtifactFolder;
    bool m_UpdateGoldens;
};

}  // namespace keel::test
