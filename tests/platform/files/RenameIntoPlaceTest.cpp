#include "platform/files/RenameIntoPlace.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <ostream>
#include <string>

#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using engine::Outcome;
using engine::RenameIntoPlace;
using keel::test::ReadFile;
using keel::test::WriteFile;

// Answers as a kernel or file system does that has renameat2 but does not support the flag passed
// to it. No file is touched, so a move that still succeeds was done some other way.
int AnswerInvalid(int, const char*, int, const char*, unsigned int) {
    errno = EINVAL;
    return -1;
}

int AnswerNotImplemented(int, const char*, int, const char*, unsigned int) {
    errno = ENOSYS;
    return -1;
}

// An error that says nothing about missing support, so it has to reach the caller as a failure.
int AnswerInputOutputError(int, const char*, int, const char*, unsigned int) {
    errno = EIO;
    return -1;
}

struct System {
    std::string name;
    RenameIntoPlace::RenameCall renameCall;
    // Without this, googletest would print the parameter as raw bytes in its messages.
    friend void PrintTo(const System& system, std::ostream* out) { *out << system.name; }
};

class RenameIntoPlaceTest : public ::testing::TestWithParam<System> {
protected:
    Outcome<bool> Move() {
        return RenameIntoPlace::RenameNoReplace(AT_FDCWD, m_from.c_str(), m_to.c_str(),
                                                GetParam().renameCall);
    }

    keel::test::TempFolder m_folder;
    // Both paths are built from m_folder, so it must stay declared above them: members are
    // initialised in the order of declaration.
    const fs::path m_from = m_folder.path() / "from";
    const fs::path m_to = m_folder.path() / "to";
};

TEST_P(RenameIntoPlaceTest, MovesTheFileWhenTheNameIsFree) {
    WriteFile(m_from, "new");
    const Outcome<bool> moved = Move();
    ASSERT_TRUE(moved.IsSuccess()) << moved.GetError();
    EXPECT_TRUE(moved.GetValue());
    EXPECT_EQ(ReadFile(m_to), "new");
    EXPECT_FALSE(fs::exists(m_from));
}

TEST_P(RenameIntoPlaceTest, NeverReplacesWhatHasTheName) {
    WriteFile(m_from, "new");
    // A file and a folder are both tried, since a fallback could treat them differently. The taken
    // name is an answer of false inside a successful Outcome, not an error.
    for (const bool folder : {false, true}) {
        fs::remove_all(m_to);
        if (folder) {
            fs::create_directories(m_to);
        } else {
            WriteFile(m_to, "old");
        }
        const Outcome<bool> moved = Move();
        ASSERT_TRUE(moved.IsSuccess()) << moved.GetError();
        EXPECT_FALSE(moved.GetValue());
        if (folder) {
            EXPECT_TRUE(fs::is_directory(m_to));
        } else {
            EXPECT_EQ(ReadFile(m_to), "old");
        }
        EXPECT_EQ(ReadFile(m_from), "new");
    }
}

// The lambda makes each name part of the test's name, so names must be unique and hold letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Systems, RenameIntoPlaceTest,
                         ::testing::Values(System{"RenameNoReplace", &::renameat2},
                                           System{"NoFlagKnown", &AnswerInvalid},
                                           System{"NoCallKnown", &AnswerNotImplemented}),
                         [](const auto& info) { return info.param.name; });

TEST(RenameIntoPlaceFailureTest, OtherFailuresAreReportedWithoutFallingBack) {
    keel::test::TempFolder folder;
    WriteFile(folder.path() / "from", "new");
    const Outcome<bool> moved = RenameIntoPlace::RenameNoReplace(
        AT_FDCWD, (folder.path() / "from").c_str(), (folder.path() / "to").c_str(), &AnswerInputOutputError);
    EXPECT_FALSE(moved.IsSuccess());
    // The free name would have let a fallback succeed, so its absence shows that none was tried.
    EXPECT_FALSE(fs::exists(folder.path() / "to"));
}

TEST(RenameIntoPlaceFailureTest, ReplacingRenamesOverAnExistingFile) {
    keel::test::TempFolder folder;
    WriteFile(folder.path() / "from", "new");
    WriteFile(folder.path() / "to", "old");
    const Outcome<bool> moved = RenameIntoPlace::Rename(
        AT_FDCWD, (folder.path() / "from").c_str(), (folder.path() / "to").c_str(), ExistingFiles::Replace);
    ASSERT_TRUE(moved.IsSuccess()) << moved.GetError();
    EXPECT_TRUE(moved.GetValue());
    EXPECT_EQ(ReadFile(folder.path() / "to"), "new");
}

}  // namespace
