/*
 * Encodes the image in memory before the file is touched, so a failed encoding leaves the earlier
 * picture in place.
 */
#include "apps/player/PngFile.h"

#include "platform/files/DurableFile.h"
#include "platform/raster/Png.h"

namespace keel::player {

void PngFile::Write(const engine::Image& image, const std::filesystem::path& file) {
    engine::DurableFile::Write(file, engine::EncodePng(image));
}

}  // namespace keel::player
