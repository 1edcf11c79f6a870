/*
 * Checks containment and intersection for the float and the integer rectangle. Both are given as
 * position and size, and both leave their far edges out, so neighbours that touch share no point.
 * The tables hold ordinary overlaps next to touching, empty and extreme cases.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/math/Rect.h"
#include "platform/math/RectInt.h"

namespace engine {
namespace {

struct ContainsCase {
    Vector2 point;
    bool inside;
};

// The minimum edges belong to the rectangle, the maximum edges to the next one.
TEST(RectTest, ContainsIsHalfOpen) {
    // The corners come in the wrong order on purpose: MinMax sorts them, so (30, 40) and (10, 20)
    // give position (10, 20) and size 20 by 20.
    const Rect rect = Rect::MinMax({30.0f, 40.0f}, {10.0f, 20.0f});
    EXPECT_EQ(rect, (Rect{10.0f, 20.0f, 20.0f, 20.0f}));
    const ContainsCase cases[] = {
        {{10.0f, 20.0f}, true},  {{29.99f, 39.99f}, true}, {{30.0f, 25.0f}, false},
        {{15.0f, 40.0f}, false}, {{9.99f, 25.0f}, false},  {{20.0f, 19.99f}, false},
    };
    for (const ContainsCase& c : cases) {
        EXPECT_EQ(rect.Contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
    }
}

struct IntersectionCase {
    Rect a;
    Rect b;
    Rect expected;
    bool overlaps;
};

TEST(RectTest, IntersectionIsTheCommonPartOrEmpty) {
    const IntersectionCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}, true},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {0, 0, 0, 0}, false},  // touching edges share nothing
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {0, 0, 0, 0}, false},
        {{0, 0, 10, 10}, {3, 3, 0, 4}, {0, 0, 0, 0}, false},  // an empty rectangle overlaps nothing
    };
    for (const IntersectionCase& c : cases) {
        EXPECT_EQ(c.a.Intersection(c.b), c.expected) << c.b.x << ", " << c.b.y;
        // Swapping the operands must not change whether anything is left, and Overlaps must agree
        // with that.
        EXPECT_EQ(c.b.Intersection(c.a).IsEmpty(), !c.overlaps);
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
    }
}

struct RectIntCase {
    RectInt a;
    RectInt b;
    RectInt expected;
};

TEST(RectIntTest, IntersectionClipsAndSurvivesTheIntegerLimits) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // In the first row x runs from 60 to 64 and y from 0 to 6, hence {60, 0, 4, 6}. A negative
    // width counts as empty. In the last row the right edges lie beyond int32_t, so adding x and
    // width in 32 bits would overflow; the common width is still 100.
    const RectIntCase cases[] = {
        {{0, 0, 64, 64}, {60, -4, 10, 10}, {60, 0, 4, 6}},
        {{0, 0, 64, 64}, {64, 0, 1, 1}, {0, 0, 0, 0}},
        {{0, 0, 64, 64}, {-5, -5, -1, 3}, {0, 0, 0, 0}},
        {{kMax - 10, 0, kMax, 10}, {kMax - 4, 5, 100, 100}, {kMax - 4, 5, 100, 5}},
    };
    for (const RectIntCase& c : cases) {
        EXPECT_EQ(c.a.Intersection(c.b), c.expected) << c.b.x << ", " << c.b.y;
    }
    // x covers 2 to 5 and y covers 3 to 7, so 6 and 8 are the first values outside.
    const RectInt pixels{2, 3, 4, 5};
    EXPECT_TRUE(pixels.Contains(2, 3));
    EXPECT_TRUE(pixels.Contains(5, 7));
    EXPECT_FALSE(pixels.Contains(6, 7));
    EXPECT_FALSE(pixels.Contains(5, 8));
    EXPECT_EQ(pixels.Area(), 20);
}

}  // namespace
}  // namespace engine
