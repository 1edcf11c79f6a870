/*
 * Shrinks captured frames and pastes them into one labelled grid. Thumbnail fixes a picture's size
 * at capture time; Compose later measures the tiles, derives one uniform cell from them and
 * allocates the sheet once. Pictures are copied in while the labels are laid out, and the label
 * text is drawn in a second pass from the kept layout results.
 */
#include "apps/player/ContactSheet.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/core/Exception.h"
#include "platform/raster/ImageReduce.h"
#include "platform/raster/Rasteriser.h"
#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayout.h"
#include "platform/text/TextPainter.h"

namespace keel::player {

namespace {

constexpr engine::Color32 kBackground{24, 24, 28, 255};
constexpr engine::Color32 kLabelColor{230, 230, 235, 255};
constexpr int32_t kLabelFontSize = 15;

// Copies whole rows with no clipping, so the picture must fit inside the sheet at this position;
// Compose ensures that by sizing its cells from the largest thumbnail.
void Paste(engine::Image& sheet, const engine::Image& picture, int32_t left, int32_t top) {
    for (int32_t y = 0; y < picture.Height(); ++y) {
        std::copy(picture.Row(y).begin(), picture.Row(y).end(), sheet.Row(top + y).begin() + left);
    }
}

}  // namespace

engine::Image ContactSheet::Thumbnail(const engine::Image& frame) {
    const int32_t width = std::min(kThumbnailWidth, frame.Width());
    // Keeps the aspect ratio, with half the divisor added to round to nearest: 1366x768 gives
    // (245760 + 683) / 1366 = 180, where plain division gives 179. The product is taken in 64 bits
    // so that it cannot overflow.
    const auto height = static_cast<int32_t>(
        (static_cast<int64_t>(frame.Height()) * width + frame.Width() / 2) / frame.Width());
    return engine::ReduceImage(frame, width, height);
}

engine::Image ContactSheet::Compose(const std::vector<Tile>& tiles) {
    if (tiles.empty()) {
        throw engine::Exception("a contact sheet needs at least one capture");
    }
    int32_t cellWidth = 0;
    int32_t pictureHeight = 0;
    for (const Tile& tile : tiles) {
        cellWidth = std::max(cellWidth, tile.thumbnail.Width());
        pictureHeight = std::max(pictureHeight, tile.thumbnail.Height());
    }
    const int32_t cellHeight = pictureHeight + kLabelHeight;
    const auto count = static_cast<int32_t>(tiles.size());
    const int32_t columns = std::min(count, kColumns);
    // Rounds up, so a part-filled last row still gets its space: 5 tiles in 4 columns give (5 + 3)
    // / 4 = 2 rows.
    const int32_t rows = (count + columns - 1) / columns;
    // One gap before the first cell and one after each: 4 cells of 320 give 8 + 4 * 328 = 1320
    // pixels.
    const int32_t width = kGap + columns * (cellWidth + kGap);
    const int32_t height = kGap + rows * (cellHeight + kGap);
    engine::Image sheet(width, height, kBackground);

    engine::FontRegistry& fonts = engine::FontRegistry::Instance();
    engine::Outcome<engine::FontChain*> chain = fonts.Find("");
    if (!chain.IsSuccess()) {
        throw engine::Exception("contact sheet: " + chain.GetError());
    }
    engine::TextLayout layout(*chain.GetValue(), fonts.Atlas());
    engine::TextSettings settings;
    settings.fontSize = kLabelFontSize;
    settings.color = kLabelColor;
    settings.alignment = engine::TextAnchor::MiddleCenter;
    settings.richText = false;
    std::vector<engine::TextLayoutResult> labels;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t left = kGap + (i % columns) * (cellWidth + kGap);
        const int32_t top = kGap + (i / columns) * (cellHeight + kGap);
        const Tile& tile = tiles[static_cast<size_t>(i)];
        // Centred across the cell but aligned to its top, so a shorter picture leaves its spare
        // space above the label.
        Paste(sheet, tile.thumbnail, left + (cellWidth - tile.thumbnail.Width()) / 2, top);
        // The layout's space has y up from the sheet's bottom edge.
        const engine::Rect labelRect{static_cast<float>(left), static_cast<float>(height - top - cellHeight),
                                     static_cast<float>(cellWidth), static_cast<float>(kLabelHeight)};
        labels.push_back(layout.Lay(fmt::format("{:.2f} s", tile.seconds), settings, labelRect));
    }
    // Laid out first, drawn after: the atlas must not change while the draws are pending.
    engine::Rasteriser rasteriser(sheet);
    for (const engine::TextLayoutResult& label : labels) {
        engine::TextPainter::Draw(rasteriser, label, fonts.Atlas(), engine::TextPainter::FlipToImage(height));
    }
    rasteriser.Flush();
    return sheet;
}

}  // namespace keel::player
