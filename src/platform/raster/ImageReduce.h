#pragma once

#include <cstdint>

#include "platform/raster/Image.h"

namespace engine {

// A smaller copy of `image` for a person to look at (thumbnails, contact sheets, goldens of large
// screens): each pixel is the rounded average of the source pixels whose area it covers, so thin
// lines and text stay visible instead of being skipped. Exact integer arithmetic: the same bytes
// in every build. Sizes are clamped to 1..the source's; the source must not be empty.
Image ReduceImage(const Image& image, int32_t width, int32_t height);

}  // namespace engine
