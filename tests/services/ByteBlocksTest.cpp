#include "services/ByteBlocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace GameDll {
namespace {

// Bits of the bytes of text[block, block + size) equal to `value`, computed one byte at a time.
std::uint64_t NaiveBits(const std::string& text, std::size_t block, char value,
                        std::size_t size = ByteBlocks::kSize) {
    std::uint64_t bits = 0;
    for (std::size_t k = 0; k < size && block + k < text.size(); ++k) {
        bits |= text[block + k] == value ? std::uint64_t{1} << k : 0U;
    }
    return bits;
}

// Texts of every length up to a wide block and two blocks more, drawn from an alphabet in which the two
// values are frequent, including bytes with the high bit set and neighbours of the values.
std::string RandomText(std::mt19937& random, std::size_t length) {
    static constexpr char kAlphabet[] = {',', '"',    '\n',   '\r',   'a',    '+',
                                         '-', '\xE5', '\xAC', '\x80', '\xFF', '!'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 1);
    std::string text(length, ' ');
    for (char& c : text) {
        c = kAlphabet[pick(random)];
    }
    return text;
}

TEST(ByteBlocksTest, MatchesAgreeWithAByteByByteTest) {
    std::mt19937 random(1);
    for (int round = 0; round < 200; ++round) {
        for (std::size_t length = 0; length <= ByteBlocks::kWideSize + 2 * ByteBlocks::kSize; ++length) {
            const std::string text = RandomText(random, length);
            for (std::size_t block = 0; block < length; ++block) {
                const ByteBlocks::Matches matches = ByteBlocks::Match(text, block, ',', '"');
                ASSERT_EQ(matches.first, NaiveBits(text, block, ',')) << text << " at " << block;
                ASSERT_EQ(matches.second, NaiveBits(text, block, '"')) << text << " at " << block;
                if (block + ByteBlocks::kSize <= length) {
                    const ByteBlocks::Matches portable =
                        ByteBlocks::MatchFullPortable(text.data() + block, '\n', '\xE5');
                    ASSERT_EQ(portable.first, NaiveBits(text, block, '\n')) << text << " at " << block;
                    ASSERT_EQ(portable.second, NaiveBits(text, block, '\xE5')) << text << " at " << block;
                }
                const ByteBlocks::WideMatches wide = ByteBlocks::MatchWide(text, block, ',', '"');
                ASSERT_EQ(wide.first, NaiveBits(text, block, ',', ByteBlocks::kWideSize))
                    << text << " at " << block;
                ASSERT_EQ(wide.second, NaiveBits(text, block, '"', ByteBlocks::kWideSize))
                    << text << " at " << block;
                ASSERT_EQ(ByteBlocks::FindEither(text, block, '\n', '\r'),
                          std::min(text.find_first_of("\n\r", block), text.size()));
            }
        }
    }
}

}  // namespace
}  // namespace GameDll
