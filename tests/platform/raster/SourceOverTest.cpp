#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "platform/raster/SourceOver.h"

namespace engine {
namespace {

// (source * alpha + destination * (255 - alpha)) / 255 rounded to the nearest, the alpha with
// source 255.
uint8_t Over(uint32_t source, uint32_t alpha, uint32_t destination) {
    return static_cast<uint8_t>((source * alpha + destination * (255 - alpha) + 127) / 255);
}

// Every source alpha, source channel and destination channel, one pixel at a time and a row at a
// time: each channel of the result is the rounded formula, whatever the other channels hold.
TEST(SourceOverTest, BlendsEveryChannelValueAsTheFormulaSays) {
    int differences = 0;
    std::string first;
    std::array<Color32, 256> row{};
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t value = 0; value < 256; ++value) {
            const Color32 source{static_cast<uint8_t>(value), static_cast<uint8_t>(255 - value),
                                 static_cast<uint8_t>(value ^ 0x5a), static_cast<uint8_t>(alpha)};
            for (uint32_t under = 0; under < 256; ++under) {
                row[under] = {static_cast<uint8_t>(under), static_cast<uint8_t>(under ^ 0xa5),
                              static_cast<uint8_t>(255 - under), static_cast<uint8_t>(under)};
            }
            const std::array<Color32, 256> before = row;
            SourceOver(source).BlendInto(row.data(), static_cast<int32_t>(row.size()));
            for (uint32_t under = 0; under < 256; ++under) {
                const Color32 destination = before[under];
                const Color32 expected{Over(source.r, alpha, destination.r),
                                       Over(source.g, alpha, destination.g),
                                       Over(source.b, alpha, destination.b), Over(255, alpha, destination.a)};
                Color32 pixel = destination;
                BlendOver(pixel, source);
                if ((pixel != expected || row[under] != expected) && differences++ == 0) {
                    first = "alpha " + std::to_string(alpha) + ", source " + std::to_string(value) +
                            ", destination " + std::to_string(under);
                }
            }
        }
    }
    EXPECT_EQ(differences, 0) << "first at " << first;
}

}  // namespace
}  // namespace engine
