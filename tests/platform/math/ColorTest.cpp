/*
 * Checks the conversion between float colours and byte colours, and the blending of two colours.
 * The conversion is tested at its rounding and clamping edges and then over every byte value, so
 * both directions must agree on the scale of 255.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/Color.h"

namespace engine {
namespace {

struct ChannelCase {
    float value;
    uint8_t expected;
};

// Rounding to the nearest byte at the half-way points, and clamping of what lies outside 0..1.
TEST(ColorTest, ToColor32RoundsAndClampsEachChannel) {
    // 0.5 scales to 127.5 and goes up to 128. NaN needs a rule of its own, because converting it
    // straight to an integer is undefined behaviour.
    const ChannelCase cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.5f, 128},
        {127.49f / 255.0f, 127},
        {127.51f / 255.0f, 128},
        {0.4f / 255.0f, 0},
        {0.6f / 255.0f, 1},
        {-0.5f, 0},
        {1.5f, 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 255},
    };
    for (const ChannelCase& c : cases) {
        const Color32 converted = Color{c.value, c.value, c.value, c.value}.ToColor32();
        EXPECT_EQ(converted, (Color32{c.expected, c.expected, c.expected, c.expected}))
            << "channel " << c.value;
    }
}

TEST(ColorTest, EveryByteSurvivesTheRoundTripThroughFloat) {
    for (int value = 0; value <= 255; ++value) {
        const auto byte = static_cast<uint8_t>(value);
        // The channels get different values, so swapped channels would show; for 10 they are 10,
        // 245, 10 and 5.
        const Color32 original{byte, static_cast<uint8_t>(255 - value), byte,
                               static_cast<uint8_t>(value / 2)};
        EXPECT_EQ(Color::FromColor32(original).ToColor32(), original) << value;
    }
}

TEST(ColorTest, LerpMovesEveryChannelByTheSameFraction) {
    const Color from{0.0f, 1.0f, 0.2f, 0.0f};
    const Color to{1.0f, 0.0f, 0.6f, 1.0f};
    EXPECT_EQ(Color::Lerp(from, to, 0.0f), from);
    EXPECT_EQ(Color::Lerp(from, to, 1.0f), to);
    // The fraction is a quarter, despite the variable's name: blue goes from 0.2 by 0.25 * 0.4 to
    // 0.3.
    const Color half = Color::Lerp(from, to, 0.25f);
    EXPECT_FLOAT_EQ(half.r, 0.25f);
    EXPECT_FLOAT_EQ(half.g, 0.75f);
    EXPECT_FLOAT_EQ(half.b, 0.3f);
    EXPECT_FLOAT_EQ(half.a, 0.25f);
}

}  // namespace
}  // namespace engine
