#pragma once

#include <array>
#include <cstdint>

#include "platform/math/Color32.h"

namespace engine {

// Four neighbouring texels in the texture's memory: top left, top right, bottom left, bottom right.
using TexelSquare = std::array<const Color32*, 4>;

// The bilinear sample of four texels at (fx, fy) in 1/256 texel from the top left one. Each texel
// weighs its distance weight w (the four sum to 65536) times its alpha: the colour is
// sum(w a c) / sum(w a) and the alpha sum(w a) / 65536, each rounded to the nearest; transparent
// black where no texel carries any weight.
//
// That is a division per colour channel; three cases give the same bytes with less:
// - all four of one alpha a > 0: sum(w a) = 65536 a and a cancels from the quotient rounded down,
//   (a S + 32768 a) / (65536 a), so a channel is (S + 32768) >> 16 with S = sum(w c), the alpha a;
// - one colour c for every texel with weight: sum(w a c) = c sum(w a), so the colour is c;
// - otherwise each quotient n / d, with d = sum(w a) <= 65536 * 255 and n <= 255.5 d, is n times
//   m = floor(2^56 / d) + 1 shifted down by 56: that exceeds n / d by less than n / 2^56, which is
//   below 1 / d (n d <= 255.5 d^2 < 2^56), so it never reaches the next integer; and n m < 2^64.
//   One division per sample.
// Every sum fits 32 bits: sum(w a c) <= 65536 * 255 * 255.
class BilinearWeights {
public:
    BilinearWeights(uint32_t fx, uint32_t fy)
        : m_Distance{(256 - fx) * (256 - fy), fx * (256 - fy), (256 - fx) * fy, fx * fy} {}

    [[gnu::always_inline]] Color32 Weigh(const TexelSquare& texels) const {
        const uint8_t alpha = texels[0]->a;
        if (texels[1]->a == alpha && texels[2]->a == alpha && texels[3]->a == alpha) {
            return alpha == 0 ? Color32{} : WeighOneAlpha(texels);
        }
        const std::array<uint32_t, 4> weights{m_Distance[0] * texels[0]->a, m_Distance[1] * texels[1]->a,
                                              m_Distance[2] * texels[2]->a, m_Distance[3] * texels[3]->a};
        const uint32_t alphaSum = weights[0] + weights[1] + weights[2] + weights[3];
        if (alphaSum == 0) {
            return {};
        }
        const auto meanAlpha = static_cast<uint8_t>((alphaSum + 32768) >> 16);
        const Color32& first = *(weights[0]   ? texels[0]
                                 : weights[1] ? texels[1]
                                 : weights[2] ? texels[2]
                                              : texels[3]);
        if (SameColourWhereWeighed(texels, weights, first)) {
            return {first.r, first.g, first.b, meanAlpha};
        }
        const uint64_t reciprocal = (uint64_t{1} << 56) / alphaSum + 1;
        const auto mean = [&](uint32_t sum) {
            return static_cast<uint8_t>(((sum + uint64_t{alphaSum / 2}) * reciprocal) >> 56);
        };
        return {mean(Sum(weights, texels[0]->r, texels[1]->r, texels[2]->r, texels[3]->r)),
                mean(Sum(weights, texels[0]->g, texels[1]->g, texels[2]->g, texels[3]->g)),
                mean(Sum(weights, texels[0]->b, texels[1]->b, texels[2]->b, texels[3]->b)), meanAlpha};
    }

private:
    static uint32_t Sum(const std::array<uint32_t, 4>& weights, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return weights[0] * a + weights[1] * b + weights[2] * c + weights[3] * d;
    }

    Color32 WeighOneAlpha(const TexelSquare& texels) const {
        const auto channel = [this](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
            return static_cast<uint8_t>((Sum(m_Distance, a, b, c, d) + 32768) >> 16);
        };
        return {channel(texels[0]->r, texels[1]->r, texels[2]->r, texels[3]->r),
                channel(texels[0]->g, texels[1]->g, texels[2]->g, texels[3]->g),
                channel(texels[0]->b, texels[1]->b, texels[2]->b, texels[3]->b), texels[0]->a};
    }

    static bool SameColourWhereWeighed(const TexelSquare& texels, const std::array<uint32_t, 4>& weights,
                                       const Color32& colour) {
        const auto same = [&colour](const Color32& texel) {
            return texel.r == colour.r && texel.g == colour.g && texel.b == colour.b;
        };
        return (weights[0] == 0 || same(*texels[0])) && (weights[1] == 0 || same(*texels[1])) &&
               (weights[2] == 0 || same(*texels[2])) && (weights[3] == 0 || same(*texels[3]));
    }

    std::array<uint32_t, 4> m_Distance;
};

}  // namespace engine
