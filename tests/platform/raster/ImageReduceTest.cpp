/*
 * Checks that shrinking an image averages the source pixels under each target pixel with rounding,
 * that target sizes are clamped, and that an empty image throws.
 */
#include "platform/raster/ImageReduce.h"

#include <gtest/gtest.h>

#include "platform/core/Exception.h"

namespace engine {
namespace {

TEST(ImageReduceTest, EachPixelIsTheRoundedAverageOfWhatItCovers) {
    // Columns alternate black and white on the left half; the right half is red.
    Image image(8, 2, {255, 0, 0, 255});
    for (int32_t x = 0; x < 4; ++x) {
        for (int32_t y = 0; y < 2; ++y) {
            image.SetPixel(x, y, x % 2 == 0 ? Color32{0, 0, 0, 255} : Color32{255, 255, 255, 255});
        }
    }
    // Each target pixel covers a 2 by 2 block. On the left that is two black and two white pixels:
    // 510 / 4 = 127.5, rounded up to 128.
    const Image halved = ReduceImage(image, 4, 1);
    EXPECT_EQ(halved.GetPixel(0, 0), (Color32{128, 128, 128, 255})) << "a one-pixel line is kept as grey";
    EXPECT_EQ(halved.GetPixel(1, 0), (Color32{128, 128, 128, 255}));
    EXPECT_EQ(halved.GetPixel(3, 0), (Color32{255, 0, 0, 255}));

    // 3 -> 2 columns: the second covers two source pixels.
    Image row(3, 1);
    row.SetPixel(0, 0, {30, 0, 0, 0});
    row.SetPixel(1, 0, {10, 0, 0, 0});
    row.SetPixel(2, 0, {21, 0, 0, 0});
    // The first column takes only the 30; the second averages 10 and 21 to 15.5, which becomes 16.
    const Image reduced = ReduceImage(row, 2, 1);
    EXPECT_EQ(reduced.GetPixel(0, 0).r, 30);
    EXPECT_EQ(reduced.GetPixel(1, 0).r, 16);
}

TEST(ImageReduceTest, SizesAreClampedAndAnEmptyImageIsRefused) {
    const Image image(6, 4, {9, 9, 9, 9});
    EXPECT_EQ(ReduceImage(image, 6, 4), image);
    EXPECT_EQ(ReduceImage(image, 100, 100), image) << "never enlarged";
    // Zero and negative sizes are raised to one pixel.
    EXPECT_EQ(ReduceImage(image, 0, -3).Width(), 1);
    EXPECT_THROW(ReduceImage(Image(), 1, 1), Exception);
}

}  // namespace
}  // namespace engine
