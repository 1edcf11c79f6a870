#include "services/RecycledBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace GameDll {
namespace {

constexpr std::size_t kBlock = 1 << 20;

TEST(RecycledBlocksTest, AGivenBackBlockServesTheNextRequestItFits) {
    RecycledBlocks blocks;
    void* const first = blocks.allocate(kBlock, 8);
    blocks.deallocate(first, kBlock, 8);
    EXPECT_EQ(blocks.KeptBytes(), kBlock);

    void* const larger = blocks.allocate(kBlock + 1, 8);
    EXPECT_NE(larger, first) << "a larger request needs a larger block";
    void* const smaller = blocks.allocate(kBlock / 2 + 1, 64);
    EXPECT_EQ(smaller, first);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(smaller) % 64, 0U);
    EXPECT_EQ(blocks.KeptBytes(), 0U);

    // Given back under the smaller size, the block keeps its whole capacity.
    blocks.deallocate(smaller, kBlock / 2 + 1, 64);
    EXPECT_EQ(blocks.KeptBytes(), kBlock);
    void* const again = blocks.allocate(kBlock, 8);
    EXPECT_EQ(again, first);
    blocks.deallocate(again, kBlock, 8);
    blocks.deallocate(larger, kBlock + 1, 8);
}

TEST(RecycledBlocksTest, ABlockIsNotWastedOnARequestOfLessThanHalfItsSize) {
    RecycledBlocks blocks;
    void* const large = blocks.allocate(kBlock, 8);
    blocks.deallocate(large, kBlock, 8);

    void* const small = blocks.allocate(kBlock / 2 - 1, 8);

    EXPECT_NE(small, large);
    EXPECT_EQ(blocks.KeptBytes(), kBlock);
    blocks.deallocate(small, kBlock / 2 - 1, 8);
}

TEST(RecycledBlocksTest, ReleaseFreesWhatIsKeptAndNothingHandedOut) {
    RecycledBlocks blocks;
    auto* const held = static_cast<char*>(blocks.allocate(kBlock, 8));
    blocks.deallocate(blocks.allocate(kBlock, 8), kBlock, 8);

    blocks.Release();

    EXPECT_EQ(blocks.KeptBytes(), 0U);
    std::memset(held, 1, kBlock);  // still ours: the sanitizer build would catch a freed block
    blocks.deallocate(held, kBlock, 8);
    EXPECT_EQ(blocks.KeptBytes(), kBlock);
}

TEST(RecycledBlocksTest, ThreadsNeverShareABlock) {
    RecycledBlocks blocks;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&blocks, t] {
            for (int round = 0; round < kRounds; ++round) {
                const std::size_t size = 256 + static_cast<std::size_t>((round * 7 + t) % 512);
                auto* const block = static_cast<unsigned char*>(blocks.allocate(size, 8));
                std::memset(block, t, size);
                for (std::size_t i = 0; i < size; ++i) {
                    ASSERT_EQ(block[i], t) << "another thread wrote into this block";
                }
                blocks.deallocate(block, size, 8);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_GT(blocks.KeptBytes(), 0U);
}

}  // namespace
}  // namespace GameDll
