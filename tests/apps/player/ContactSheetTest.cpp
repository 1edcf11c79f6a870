/*
 * Checks how a contact sheet is built from captured frames: Thumbnail shrinks a frame to the tile
 * width, and Compose lays tiles out in a grid with a time label under each picture. The expected
 * positions are computed from the class's own gap and label constants, so only the 320 by 180 tile
 * size and the four columns are fixed here.
 */
#include "apps/player/ContactSheet.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Exception.h"

namespace keel::player {
namespace {

TEST(ContactSheetTest, ThumbnailsAreAtMostTheTileWidthWithTheFramesShape) {
    // The height follows the frame's shape: 1080 * 320 / 1920 = 180, and for the 4:3 frame below
    // 768 * 320 / 1024 = 240.
    EXPECT_EQ(ContactSheet::Thumbnail(engine::Image(1920, 1080)).Width(), ContactSheet::kThumbnailWidth);
    EXPECT_EQ(ContactSheet::Thumbnail(engine::Image(1920, 1080)).Height(), 180);
    EXPECT_EQ(ContactSheet::Thumbnail(engine::Image(1024, 768)).Height(), 240);
    const engine::Image small(100, 50, {1, 2, 3, 4});
    EXPECT_EQ(ContactSheet::Thumbnail(small), small) << "a narrow frame is kept as it is";
}

TEST(ContactSheetTest, TilesInRowsOfFourEachAboveItsTimeLabel) {
    std::vector<ContactSheet::Tile> tiles;
    // Five tiles are the fewest that start a second row: the last has column 4 % 4 = 0 and row 4 /
    // 4 = 1.
    for (int i = 0; i < 5; ++i) {
        tiles.push_back({i * 0.5, engine::Image(320, 180, {0, 0, 200, 255})});
    }
    const engine::Image sheet = ContactSheet::Compose(tiles);
    constexpr int32_t kCellHeight = 180 + ContactSheet::kLabelHeight;
    ASSERT_EQ(sheet.Width(), ContactSheet::kGap + 4 * (320 + ContactSheet::kGap));
    ASSERT_EQ(sheet.Height(), ContactSheet::kGap + 2 * (kCellHeight + ContactSheet::kGap));
    const int32_t secondRow = ContactSheet::kGap + kCellHeight + ContactSheet::kGap;
    EXPECT_EQ(sheet.GetPixel(ContactSheet::kGap + 10, secondRow + 10), (engine::Color32{0, 0, 200, 255}));
    EXPECT_NE(sheet.GetPixel(ContactSheet::kGap + 320 + ContactSheet::kGap + 10, secondRow + 10),
              (engine::Color32{0, 0, 200, 255}))
        << "the second row holds one tile";
    // Every label strip has ink: light pixels of text on the dark background.
    for (int i = 0; i < 5; ++i) {
        const int32_t left = ContactSheet::kGap + (i % 4) * (320 + ContactSheet::kGap);
        const int32_t top = ContactSheet::kGap + (i / 4) * (kCellHeight + ContactSheet::kGap) + 180;
        int inked = 0;
        for (int32_t y = top; y < top + ContactSheet::kLabelHeight; ++y) {
            for (int32_t x = left; x < left + 320; ++x) {
                // The tiles have red 0, so a bright red channel can come only from the label.
                inked += sheet.GetPixel(x, y).r > 128 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, 20) << "label " << i;
    }
    EXPECT_THROW(ContactSheet::Compose({}), engine::Exception);
}

}  // namespace
}  // namespace keel::player
