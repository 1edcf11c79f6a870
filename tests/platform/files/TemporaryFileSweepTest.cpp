/*
 * Checks a sweep that deletes temporary files left by other processes in a folder tree and reports
 * how many files and bytes went. The helpers forge names with a foreign token and list what
 * remains, so a test can compare the whole tree afterwards. Links, files with similar names and
 * this process's own unfinished writes have to survive.
 */
#include "platform/files/TemporaryFileSweep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/TemporaryName.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using engine::Outcome;
using engine::TemporaryFileSweep;
using keel::test::TempFolder;
using keel::test::WriteFile;

// Left by another process: a token this one does not have.
std::string LeftBehind(int counter) {
    // Characters 6 to 21 of a name, after ".keel-", are the token. If this process happens to have
    // the first fixed token, the other is used, so the result is foreign either way. The same
    // counter gives the same name again, which lets a test call this twice for one path.
    const std::string own = engine::TemporaryName::Next();
    const std::string token =
        own.substr(6, 16) == "0123456789abcdef" ? "fedcba9876543210" : "0123456789abcdef";
    return ".keel-" + token + "-" + std::to_string(counter) + ".tmp";
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_directory()) {
            files.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(TemporaryFileSweepTest, RemovesOnlyWhatInterruptedWritesLeftAtAnyDepth) {
    TempFolder data;
    const fs::path root = data.path() / "android";
    WriteFile(root / LeftBehind(1), "12345");
    WriteFile(root / "bundles/ui" / LeftBehind(2), "1234567");
    WriteFile(root / "codeconfig/gamedll/deep/er" / LeftBehind(3), "");
    // Near misses of the scheme: another suffix, no leading dot, capital hex digits, something
    // after ".tmp", no token, and a letter in front. Each differs in one respect, so loosening one
    // check in the matcher loses a file here.
    const std::vector<std::string> kept{
        "a.ab",
        "bundles/ui/a.ab.tmp",
        "bundles/ui/keel-0123456789abcdef-1.tmp",
        "bundles/ui/.keel-0123456789ABCDEF-1.tmp",
        "bundles/ui/.keel-0123456789abcdef-1.tmp.bak",
        "codeconfig/.keel-notes.tmp",
        "codeconfig/x" + LeftBehind(4),
    };
    for (const std::string& file : kept) {
        WriteFile(root / file, "user data");
    }
    const std::string own = engine::TemporaryName::Next();
    WriteFile(root / "bundles" / own, "a write of this process, still in flight");
    // A folder named like a temporary file is not one; what it holds is looked at all the same.
    WriteFile(root / LeftBehind(5) / LeftBehind(6), "123");

    const Outcome<TemporaryFileSweep::Removed> swept = TemporaryFileSweep::Sweep(root);
    ASSERT_TRUE(swept.IsSuccess()) << swept.GetError();
    // Files 1, 2, 3 and 6 go: 5 + 7 + 0 + 3 = 15 bytes. The empty one adds to the count alone.
    EXPECT_EQ(swept.GetValue().files, 4u);
    EXPECT_EQ(swept.GetValue().bytes, 15u);
    std::vector<std::string> expected = kept;
    expected.push_back("bundles/" + own);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesBelow(root), expected);
    EXPECT_TRUE(fs::is_directory(root / LeftBehind(5)));
}

TEST(TemporaryFileSweepTest, NeverFollowsALinkOutOfTheFolder) {
    TempFolder data;
    TempFolder outside;
    const fs::path root = data.path() / "android";
    WriteFile(outside.path() / LeftBehind(1), "outside");
    fs::create_directories(root);
    fs::create_directory_symlink(outside.path(), root / "linked");
    // The link itself has a foreign temporary name, so its name alone would make it a candidate;
    // it must stay because it is not a regular file.
    fs::create_symlink(outside.path() / LeftBehind(1), root / LeftBehind(2));

    const Outcome<TemporaryFileSweep::Removed> swept = TemporaryFileSweep::Sweep(root);
    ASSERT_TRUE(swept.IsSuccess()) << swept.GetError();
    EXPECT_EQ(swept.GetValue().files, 0u);
    EXPECT_TRUE(fs::exists(outside.path() / LeftBehind(1)));
    EXPECT_TRUE(fs::is_symlink(root / LeftBehind(2)));
}

// A missing folder counts as success with nothing removed, so a caller can sweep before the folder
// was ever made.
TEST(TemporaryFileSweepTest, AMissingFolderHoldsNothingAndAFileIsNoFolder) {
    TempFolder data;
    const Outcome<TemporaryFileSweep::Removed> missing = TemporaryFileSweep::Sweep(data.path() / "none");
    ASSERT_TRUE(missing.IsSuccess()) << missing.GetError();
    EXPECT_EQ(missing.GetValue().files, 0u);
    WriteFile(data.path() / "file", "x");
    EXPECT_FALSE(TemporaryFileSweep::Sweep(data.path() / "file").IsSuccess());
}

}  // namespace
