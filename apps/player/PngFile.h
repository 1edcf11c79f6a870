#pragma once

#include <filesystem>

#include "platform/raster/Image.h"

namespace keel::player {

// The player's pictures on disk. Each PNG is encoded in memory and written through a temporary
// file beside its path that is renamed over it once complete (engine::DurableFile), so a player
// that is killed leaves the earlier file or the whole new one, never half a PNG.
class PngFile {
public:
    // Throws engine::Exception naming the path when it cannot be written; `image` must not be empty.
    static void Write(const engine::Image& image, const std::filesystem::path& file);
};

}  // namespace keel::player
