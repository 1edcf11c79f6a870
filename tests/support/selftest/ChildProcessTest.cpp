#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using keel::test::ChildProcess;

// More than a pipe holds on each stream, the error stream first: a reader that drained only one
// stream at a time would wait for ever on a program blocked writing the other.
TEST(ChildProcessTest, CapturingKeepsBothStreamsApartWhateverTheirSize) {
    const ChildProcess::Captured captured = ChildProcess::RunCapturingBoth(
        {"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 200000 /dev/zero | tr '\\0' o; exit 7"});

    EXPECT_EQ(captured.status, 7);
    EXPECT_EQ(captured.output, std::string(200000, 'o'));
    EXPECT_EQ(captured.errors, std::string(300000, 'e'));
}

TEST(ChildProcessTest, ArgumentsReachTheProgramUnchangedAndAMissingProgramIsMinusOne) {
    std::string output;
    const std::string awkward = "it's \"$HOME\" `id`; *";
    ASSERT_EQ(ChildProcess::RunCapturing({"printf", "%s|", awkward, ""}, output), 0);
    EXPECT_EQ(output, awkward + "||");

    EXPECT_EQ(ChildProcess::RunCapturingBoth({"/nonexistent/program"}).status, -1);
    EXPECT_EQ(ChildProcess::Run({"/nonexistent/program"}), -1);
}

}  // namespace
