#pragma once

#include <cstdint>
#include <vector>

#include "platform/raster/Image.h"

namespace keel::player {

// One picture of many frames, the way motion is looked at without a window: the captures in rows
// of up to kColumns, in the order given, each above a label with its time ("1.50 s") in the
// default font chain. Main thread only (it draws with the shared glyph atlas).
class ContactSheet {
public:
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kThumbnailWidth = 320;
    static constexpr int32_t kLabelHeight = 24;
    static constexpr int32_t kGap = 8;

    struct Tile {
        double seconds = 0.0;
        engine::Image thumbnail;
    };

    // `frame` reduced to kThumbnailWidth pixels wide (a narrower one kept as it is), each pixel the
    // average of the source pixels it covers. The frame must not be empty.
    static engine::Image Thumbnail(const engine::Image& frame);
    // The sheet of the tiles; each cell is as large as the largest thumbnail. At least one tile.
    // Throws engine::Exception when the default fonts cannot be read.
    static engine::Image Compose(const std::vector<Tile>& tiles);
};

}  // namespace keel::player
