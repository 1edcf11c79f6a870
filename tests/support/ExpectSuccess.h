#pragma once

#include <gtest/gtest.h>

#include <utility>

#include "platform/core/Outcome.h"

namespace keel::test {

// The value of an outcome the test expects to succeed; a failed expectation naming the error, and
// an empty value, when it did not.
template <class T>
T ExpectSuccess(engine::Outcome<T> outcome) {
    EXPECT_TRUE(outcome.IsSuccess()) << outcome.GetError();
    return outcome.IsSuccess() ? std::move(outcome).TakeValue() : T{};
}

}  // namespace keel::test
