/*
 * Compares an image pixel by pixel with a stored PNG, or stores it as that PNG in update mode.
 * Check tests the size limit, then the update flag, the reading of the golden and the equality of
 * sizes, and only then counts pixels; that order matters because CountDiffering and MakeDiff use
 * one index for both images. Each failed comparison goes through Mismatch, which saves the
 * pictures and builds the message, while a passing one writes nothing.
 */
#include "support/GoldenImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "platform/raster/Png.h"

namespace keel::test {
namespace {

// The largest difference of the four channels, not their sum, and alpha counts like a colour: (10,
// 20, 30, 255) against (12, 20, 29, 255) gives 2, still within the tolerance.
int ChannelDifference(const engine::Color32& a, const engine::Color32& b) {
    const auto difference = [](uint8_t x, uint8_t y) { return std::abs(int{x} - int{y}); };
    return std::max({difference(a.r, b.r), difference(a.g, b.g), difference(a.b, b.b), difference(a.a, b.a)});
}

}  // namespace

GoldenImage::GoldenImage(std::filesystem::path goldenFolder, std::filesystem::path artifactFolder,
                         bool updateGoldens)
    : m_GoldenFolder(std::move(goldenFolder)),
      m_ArtifactFolder(std::move(artifactFolder)),
      m_UpdateGoldens(updateGoldens) {}

GoldenImage GoldenImage::FromEnvironment() {
    // The variables are read on each call. An empty artifact folder counts as unset, and only the
    // exact value "1" turns updating on; "true" does not.
    const char* artifacts = std::getenv("KEEL_TEST_ARTIFACTS");
    const char* update = std::getenv("KEEL_UPDATE_GOLDENS");
    return GoldenImage(std::filesystem::path(KEEL_SOURCE_DIR) / "tests" / "golden",
                       artifacts && *artifacts ? std::filesystem::path(artifacts)
                                               : std::filesystem::path(KEEL_BINARY_DIR) / "test-artifacts",
                       update && std::strcmp(update, "1") == 0);
}

testing::AssertionResult GoldenImage::Check(const engine::Image& actual, const std::string& name) const {
    // Comes before the update branch, so that an image too large cannot become a golden. Exactly
    // 480x270 still passes.
    if (actual.Width() > kMaxWidth || actual.Height() > kMaxHeight) {
        return testing::AssertionFailure()
               << fmt::format("{}: {}x{} is larger than a golden may be ({}x{})", name, actual.Width(),
                              actual.Height(), kMaxWidth, kMaxHeight);
    }
    const std::filesystem::path golden = m_GoldenFolder / (name + ".png");
    // The old golden is not read or compared here, so in this mode a check fails only on the size
    // limit or a failed write.
    if (m_UpdateGoldens) {
        std::filesystem::create_directories(m_GoldenFolder);
        const engine::Outcome<> written = engine::WritePng(actual, golden);
        if (!written.IsSuccess()) {
            return testing::AssertionFailure() << written.GetError();
        }
        std::printf("golden rewritten: %s\n", golden.string().c_str());
        return testing::AssertionSuccess();
    }
    const engine::Outcome<engine::Image> expected = engine::ReadPng(golden);
    if (!expected.IsSuccess()) {
        // The null pointer means that there is nothing to draw a diff against; the actual image is
        // still saved for a look at it.
        return Mismatch(actual, nullptr, name,
                        expected.GetError() + " (KEEL_UPDATE_GOLDENS=1 writes the golden from this run)");
    }
    const engine::Image& goldenImage = expected.GetValue();
    if (goldenImage.Width() != actual.Width() || goldenImage.Height() != actual.Height()) {
        return Mismatch(actual, nullptr, name,
                        fmt::format("the image is {}x{}, its golden {}x{}", actual.Width(), actual.Height(),
                                    goldenImage.Width(), goldenImage.Height()));
    }
    const int64_t differing = CountDiffering(actual, goldenImage);
    // The cast rounds down: 480x270 has 129600 pixels, a thousandth is 129.6, and 129 may differ.
    // An image of fewer than 1000 pixels may have none.
    const auto allowed =
        static_cast<int64_t>(static_cast<double>(actual.Pixels().size()) * kDifferingShareAllowed);
    if (differing > allowed) {
        return Mismatch(actual, &goldenImage, name,
                        fmt::format("{} of {} pixels differ by more than {} (at most {} may)", differing,
                                    actual.Pixels().size(), kChannelTolerance, allowed));
    }
    return testing::AssertionSuccess();
}

int64_t GoldenImage::CountDiffering(const engine::Image& actual, const engine::Image& expected) {
    int64_t differing = 0;
    // The loop is bounded by `actual` alone, so a smaller `expected` would be read past its end.
    for (std::size_t i = 0; i < actual.Pixels().size(); ++i) {
        if (ChannelDifference(actual.Pixels()[i], expected.Pixels()[i]) > kChannelTolerance) {
            ++differing;
        }
    }
    return differing;
}

engine::Image GoldenImage::MakeDiff(const engine::Image& actual, const engine::Image& expected) {
    engine::Image diff(actual.Width(), actual.Height());
    for (std::size_t i = 0; i < actual.Pixels().size(); ++i) {
        const engine::Color32 golden = expected.Pixels()[i];
        const int difference = ChannelDifference(actual.Pixels()[i], golden);
        if (difference > kChannelTolerance) {
            // Opaque, so that the mark shows even where the pixels differ only in alpha.
            diff.Pixels()[i] = {255, 0, 0, 255};
        } else if (difference > 0) {
            diff.Pixels()[i] = {255, 220, 0, 255};
        } else {
            // A third of the average plus 40: black becomes 40 and white 765 / 9 + 40 = 125. The
            // golden stays recognizable in this narrow range while red and yellow stand out.
            const auto grey = static_cast<uint8_t>((golden.r + golden.g + golden.b) / 9 + 40);
            diff.Pixels()[i] = {grey, grey, grey, 255};
        }
    }
    return diff;
}

testing::AssertionResult GoldenImage::Mismatch(const engine::Image& actual, const engine::Image* expected,
                                               const std::string& name, const std::string& reason) const {
    std::filesystem::create_directories(m_ArtifactFolder);
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "golden " << name << ": " << reason;
    const std::filesystem::path actualFile = m_ArtifactFolder / (name + ".actual.png");
    // An empty image is not written. A failed write only leaves its line out of the message; the
    // result is a failure either way.
    if (actual.Width() > 0 && actual.Height() > 0 && engine::WritePng(actual, actualFile).IsSuccess()) {
        failure << "\n  actual: " << actualFile.string();
    }
    // Check passes a golden only when the sizes agree, which MakeDiff relies on.
    if (expected) {
        const std::filesystem::path diffFile = m_ArtifactFolder / (name + ".diff.png");
        if (engine::WritePng(MakeDiff(actual, *expected), diffFile).IsSuccess()) {
            failure << "\n  diff:   " << diffFile.string();
        }
    }
    return failure;
}

}  // namespace keel::test
