#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace GameDll {

// Sixteen bytes of text tested at once for two byte values, for the line reader and the field
// scanner: SSE2 on x86-64, NEON on 64-bit ARM, plain 64-bit arithmetic elsewhere. Table lines are short and
// dense with commas: a library search call per field costs more than testing a whole block and walking its
// match bits.
class ByteBlocks {
public:
    static constexpr std::size_t kSize = 16;

    // Bit k of `first` (`second`) is set when byte k of a block equals the first (second) value.
    struct Matches {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
    };

    // The block of `text` that starts at `block`; bytes past the end of `text` match nothing. Never
    // reads outside `text`: a short last block is read as the last kSize bytes and shifted.
    static Matches Match(std::string_view text, std::size_t block, char first, char second) {
        if (block + kSize <= text.size()) {
            return MatchFull(text.data() + block, first, second);
        }
        if (text.size() >= kSize) {
            const std::size_t overlap = block + kSize - text.size();
            const Matches matches = MatchFull(text.data() + text.size() - kSize, first, second);
            return {matches.first >> overlap, matches.second >> overlap};
        }
        char padded[kSize] = {};
        std::memcpy(padded, text.data() + block, text.size() - block);
        const Matches matches = MatchFull(padded, first, second);
        const std::uint32_t inText = (1U << (text.size() - block)) - 1U;
        return {matches.first & inText, matches.second & inText};
    }

    // Four blocks at once, bit k for byte k of text[block, block + kWideSize); bytes past the end of
    // `text` match nothing. Fewer branches per byte than one block at a time where matches are dense.
    static constexpr std::size_t kWideSize = 4 * kSize;
    struct WideMatches {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
    };
    static WideMatches MatchWide(std::string_view text, std::size_t block, char first, char second) {
        if (block + kWideSize <= text.size()) {
            return MatchWideFull(text.data() + block, first, second);
        }
        WideMatches wide;
        for (std::size_t part = 0; part < kWideSize && block + part < text.size(); part += kSize) {
            const Matches matches = Match(text, block + part, first, second);
            wide.first |= static_cast<std::uint64_t>(matches.first) << part;
            wide.second |= static_cast<std::uint64_t>(matches.second) << part;
        }
        return wide;
    }

    // The kWideSize bytes at `bytes`.
    static WideMatches MatchWideFull(const char* bytes, char first, char second) {
        WideMatches wide;
        for (std::size_t part = 0; part < kWideSize; part += kSize) {
            const Matches matches = MatchFull(bytes + part, first, second);
            wide.first |= static_cast<std::uint64_t>(matches.first) << part;
            wide.second |= static_cast<std::uint64_t>(matches.second) << part;
        }
        return wide;
    }

    // Position of the first `first` or `second` byte of `text` at or after `from`, or text.size().
    static std::size_t FindEither(std::string_view text, std::size_t from, char first, char second) {
        for (std::size_t block = from; block < text.size(); block += kWideSize) {
            const WideMatches matches = MatchWide(text, block, first, second);
            if ((matches.first | matches.second) != 0) {
                return block + static_cast<std::size_t>(std::countr_zero(matches.first | matches.second));
            }
        }
        return text.size();
    }

    // The kSize bytes at `bytes`.
    static Matches MatchFull(const char* bytes, char first, char second) {
#if defined(__SSE2__)
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        const auto bits = [&](char value) {
            return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(value))));
        };
        return {bits(first), bits(second)};
#elif defined(__aarch64__) && defined(__ARM_NEON)
        // NEON has no byte mask move: weigh each equal byte by its bit within its half and add
        // the halves up.
        static constexpr std::uint8_t kWeights[kSize] = {1, 2, 4, 8, 16, 32, 64, 128,
                                                         1, 2, 4, 8, 16, 32, 64, 128};
        const uint8x16_t block = vld1q_u8(reinterpret_cast<const std::uint8_t*>(bytes));
        const uint8x16_t weights = vld1q_u8(kWeights);
        const auto bits = [&](char value) {
            const uint8x16_t weighed =
                vandq_u8(vceqq_u8(block, vdupq_n_u8(static_cast<std::uint8_t>(value))), weights);
            return static_cast<std::uint32_t>(vaddv_u8(vget_low_u8(weighed))) |
                   static_cast<std::uint32_t>(vaddv_u8(vget_high_u8(weighed))) << 8U;
        };
        return {bits(first), bits(second)};
#else
        return MatchFullPortable(bytes, first, second);
#endif
    }

    // Plain 64-bit arithmetic, for targets without a vector unit that we use; callable everywhere so
    // that every machine tests it.
    static Matches MatchFullPortable(const char* bytes, char first, char second) {
        Matches matches;
        for (std::size_t half = 0; half < kSize; half += sizeof(std::uint64_t)) {
            std::uint64_t word;
            std::memcpy(&word, bytes + half, sizeof(word));
            if constexpr (std::endian::native == std::endian::big) {
                word = __builtin_bswap64(word);
            }
            matches.first |= WordBits(word, first) << half;
            matches.second |= WordBits(word, second) << half;
        }
        return matches;
    }

private:
    // One bit per byte of `word` equal to `value`, byte 0 in bit 0. The high-bit test is exact (no
    // carry crosses a byte); the multiplication gathers bit 8k into bit 56 + k without collisions.
    static std::uint32_t WordBits(std::uint64_t word, char value) {
        constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
        const std::uint64_t zeroWhereEqual =
            word ^ (0x0101010101010101ULL * static_cast<unsigned char>(value));
        const std::uint64_t highBits = ~(((zeroWhereEqual & kLow7) + kLow7) | zeroWhereEqual | kLow7);
        return static_cast<std::uint32_t>(((highBits >> 7) * 0x0102040810204080ULL) >> 56);
    }
};

}  // namespace GameDll
