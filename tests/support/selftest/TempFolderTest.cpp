/*
 * Checks that a temporary folder deletes its own tree exactly once, at scope end or when assigned
 * over, and that ownership follows a move.
 */
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

namespace {

using keel::test::TempFolder;
namespace fs = std::filesystem;

TEST(TempFolderTest, RemovesItsTreeButNotWhatItsLinksPointTo) {
    TempFolder outside;
    const fs::path target = outside.path() / "kept";
    std::ofstream(target) << "data";
    fs::path removed;
    {
        TempFolder folder;
        removed = folder.path();
        ASSERT_TRUE(fs::is_directory(removed));
        fs::create_directories(removed / "a" / "b");
        std::ofstream(removed / "a" / "b" / "file") << "data";
        // Both links lead out of the tree, so a removal that followed them would delete the kept
        // file.
        fs::create_directory_symlink(outside.path(), removed / "a" / "folder-link");
        fs::create_symlink(target, removed / "file-link");
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_TRUE(fs::exists(target));
}

TEST(TempFolderTest, EachFolderIsNewAndAMovedFolderIsRemovedOnce) {
    TempFolder first;
    TempFolder second;
    EXPECT_NE(first.path(), second.path());

    const fs::path path = first.path();
    TempFolder moved = std::move(first);
    EXPECT_EQ(moved.path(), path);
    // An empty path marks the moved-from folder as owning nothing.
    EXPECT_TRUE(first.path().empty());
    // Assignment first removes the folder that moved held, then takes over the second.
    moved = std::move(second);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(fs::is_directory(moved.path()));
}

}  // namespace
