/*
 * Checks that RaiseToHard lifts the soft limit on open files to the hard one, in a child process
 * whose exit code tells which step failed.
 */
#include "apps/player/DescriptorLimit.h"

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// In a child process, so the test's own limit stays as it was.
void LowerThenRaise() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 32) {
        std::exit(3);
    }
    // Kept apart because the second getrlimit overwrites the structure.
    const rlim_t hard = limit.rlim_max;
    limit.rlim_cur = 32;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        std::exit(4);
    }
    const auto raised = keel::player::DescriptorLimit::RaiseToHard();
    if (!raised.IsSuccess() || raised.GetValue() != hard || getrlimit(RLIMIT_NOFILE, &limit) != 0 ||
        limit.rlim_cur != hard) {
        std::exit(5);
    }
    std::exit(0);
}

TEST(DescriptorLimitTest, SoftLimitIsRaisedToTheHardOne) {
    // This style starts the test binary afresh for the child instead of only forking.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(LowerThenRaise(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
