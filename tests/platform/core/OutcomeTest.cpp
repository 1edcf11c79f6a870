/*
 * Checks that engine::Outcome holds either a value or an error message, with and without a value
 * type, and that reading the value of a failure throws.
 */
#include "platform/core/Outcome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace engine {
namespace {

// Both results convert to Outcome<int> on return: 8 gives 4, and 7 gives the failure "7 is odd".
Outcome<int> Half(int value) {
    if (value % 2 != 0) {
        return Failure{std::to_string(value) + " is odd"};
    }
    return value / 2;
}

TEST(OutcomeTest, CarriesEitherTheValueOrTheMessage) {
    const Outcome<int> even = Half(8);
    ASSERT_TRUE(even.IsSuccess());
    EXPECT_EQ(even.GetValue(), 4);
    EXPECT_EQ(even.GetError(), "");

    const Outcome<int> odd = Half(7);
    EXPECT_FALSE(odd.IsSuccess());
    EXPECT_EQ(odd.GetError(), "7 is odd");
    EXPECT_THROW((void)odd.GetValue(), std::bad_variant_access);
}

TEST(OutcomeTest, MoveOnlyValueIsTakenOut) {
    Outcome<std::unique_ptr<int>> made = std::make_unique<int>(5);
    // TakeValue is called on an rvalue, which lets a value that cannot be copied move out.
    const std::unique_ptr<int> value = std::move(made).TakeValue();
    EXPECT_EQ(*value, 5);
}

TEST(OutcomeTest, VoidOutcomeIsSuccessOrFailure) {
    EXPECT_TRUE(Success().IsSuccess());
    const Outcome<> failed = Failure{"disk full"};
    EXPECT_FALSE(failed.IsSuccess());
    EXPECT_EQ(failed.GetError(), "disk full");
    // An empty message still fails: success is never read off the text.
    EXPECT_FALSE(Outcome<>(Failure{}).IsSuccess());
}

}  // namespace
}  // namespace engine
