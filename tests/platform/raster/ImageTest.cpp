/*
 * Checks how an image lays out its pixels and that coordinates or sizes out of range throw.
 */
#include <gtest/gtest.h>

#include "platform/core/Exception.h"
#include "platform/raster/Image.h"

namespace engine {
namespace {

TEST(ImageTest, HoldsRowsTopToBottomAndRefusesPixelsOutside) {
    Image image(3, 2, {1, 2, 3, 4});
    image.SetPixel(2, 1, {9, 9, 9, 9});
    EXPECT_EQ(image.Row(1)[2], (Color32{9, 9, 9, 9}));
    // Rows follow one another without a gap, so column 2 of row 1 in a width of 3 is index 1 * 3 +
    // 2 = 5.
    EXPECT_EQ(image.Pixels()[5], (Color32{9, 9, 9, 9}));
    EXPECT_EQ(image.GetPixel(0, 0), (Color32{1, 2, 3, 4}));
    EXPECT_THROW((void)image.GetPixel(3, 0), Exception);
    EXPECT_THROW((void)image.GetPixel(0, -1), Exception);
    EXPECT_THROW(image.SetPixel(-1, 0, {}), Exception);
    EXPECT_THROW(Image(-1, 4), Exception);
    EXPECT_THROW(Image(4, Image::kMaxSide + 1), Exception);
}

}  // namespace
}  // namespace engine
