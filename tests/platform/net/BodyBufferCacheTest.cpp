#include "platform/net/BodyBufferCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace engine {
namespace {

constexpr std::size_t kLarge = BodyBufferCache::kMinBytes;

std::vector<std::uint8_t> Filled(std::size_t bytes) {
    return std::vector<std::uint8_t>(bytes, 7);
}

class BodyBufferCacheTest : public ::testing::Test {
protected:
    // The process's cache may hold a buffer of an earlier test; it starts empty here.
    BodyBufferCacheTest() { m_cache.Trim(BodyBufferCache::Clock::now() + BodyBufferCache::kKeepFor); }
    ~BodyBufferCacheTest() override {
        m_cache.Trim(BodyBufferCache::Clock::now() + BodyBufferCache::kKeepFor);
    }

    BodyBufferCache& m_cache = BodyBufferCache::Instance();
};

TEST_F(BodyBufferCacheTest, ALargeBodysMemoryServesTheNextLargeBodyOnce) {
    std::vector<std::uint8_t> body = Filled(2 * kLarge);
    const std::uint8_t* memory = body.data();
    m_cache.Give(std::move(body));

    const std::vector<std::uint8_t> next = m_cache.Take(kLarge + 1);
    EXPECT_EQ(next.data(), memory);
    EXPECT_TRUE(next.empty()) << "handed over empty";
    EXPECT_EQ(m_cache.Take(kLarge).capacity(), 0U) << "one body's memory serves one body";
}

TEST_F(BodyBufferCacheTest, KeepsOnlyWhatALargeBodyCanUseAndNotForLong) {
    m_cache.Give(Filled(kLarge - 1));
    EXPECT_EQ(m_cache.Take(kLarge).capacity(), 0U) << "a small body's memory is not kept";

    m_cache.Give(Filled(kLarge));
    EXPECT_EQ(m_cache.Take(kLarge - 1).capacity(), 0U) << "a small body gets fresh memory";
    EXPECT_EQ(m_cache.Take(2 * kLarge).capacity(), 0U) << "too small for this one, and let go";
    EXPECT_EQ(m_cache.Take(kLarge).capacity(), 0U);

    m_cache.Give(Filled(4 * kLarge));
    EXPECT_EQ(m_cache.Take(kLarge).capacity(), 0U) << "far larger than this body needs, and let go";
    EXPECT_EQ(m_cache.Take(4 * kLarge).capacity(), 0U);

    m_cache.Give(Filled(kLarge));
    m_cache.Trim(BodyBufferCache::Clock::now());
    EXPECT_GE(m_cache.Take(kLarge).capacity(), kLarge) << "kept while it waits less than kKeepFor";
    m_cache.Give(Filled(kLarge));
    m_cache.Trim(BodyBufferCache::Clock::now() + BodyBufferCache::kKeepFor);
    EXPECT_EQ(m_cache.Take(kLarge).capacity(), 0U) << "freed once it waited kKeepFor";
}

}  // namespace
}  // namespace engine
