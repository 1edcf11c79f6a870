/*
 * Shrinks an image by averaging: each destination pixel is the rounded mean of the block of source
 * pixels its column and row spans cover. The target is clamped to the source size, so neighbouring
 * spans meet without gap or overlap.
 */
#include "platform/raster/ImageReduce.h"

#include <algorithm>
#include <array>

#include "platform/core/Exception.h"

namespace engine {

namespace {

// The source span [first, last) that destination index `index` of `count` covers along a side.
std::pair<int32_t, int32_t> Span(int32_t index, int32_t count, int32_t side) {
    // Reducing 10 to 4 gives [0, 2), [2, 5), [5, 7) and [7, 10).
    const auto first = static_cast<int32_t>(static_cast<int64_t>(index) * side / count);
    const auto last = static_cast<int32_t>(static_cast<int64_t>(index + 1) * side / count);
    return {first, std::max(last, first + 1)};
}

// Colour is not weighted by alpha, so transparent pixels count in full. Both spans must be
// non-empty, as their area is the divisor.
Color32 Average(const Image& image, std::pair<int32_t, int32_t> columns, std::pair<int32_t, int32_t> rows) {
    std::array<uint64_t, 4> sums{};
    for (int32_t y = rows.first; y < rows.second; ++y) {
        for (const Color32& pixel : image.Row(y).subspan(
                 static_cast<size_t>(columns.first), static_cast<size_t>(columns.second - columns.first))) {
            sums[0] += pixel.r;
            sums[1] += pixel.g;
            sums[2] += pixel.b;
            sums[3] += pixel.a;
        }
    }
    const auto count = static_cast<uint64_t>(columns.second - columns.first) *
                       static_cast<uint64_t>(rows.second - rows.first);
    // Half the count is added to round to the nearest: 10 over 4 pixels gives 3.
    const auto channel = [&](size_t i) { return static_cast<uint8_t>((sums[i] + count / 2) / count); };
    return {channel(0), channel(1), channel(2), channel(3)};
}

}  // namespace

Image ReduceImage(const Image& image, int32_t width, int32_t height) {
    if (image.Width() <= 0 || image.Height() <= 0) {
        throw Exception("an empty image cannot be reduced");
    }
    // A zero or negative request becomes 1.
    width = std::clamp(width, 1, image.Width());
    height = std::clamp(height, 1, image.Height());
    Image reduced(width, height);
    for (int32_t y = 0; y < height; ++y) {
        const auto rows = Span(y, height, image.Height());
        for (int32_t x = 0; x < width; ++x) {
            reduced.SetPixel(x, y, Average(image, Span(x, width, image.Width()), rows));
        }
    }
    return reduced;
}

}  // namespace engine
