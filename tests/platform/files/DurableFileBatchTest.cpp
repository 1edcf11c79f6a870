/*
 * Checks that engine::DurableFileBatch shows its files at their own paths only at Commit, and that
 * a batch destroyed without Commit removes what it made. The final checks compare the entire
 * folder tree, so temporary files left behind are noticed too.
 */
#include "platform/files/DurableFileBatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/ArchiveTestData.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using engine::DurableFileBatch;
using engine::ExistingFiles;
using engine::SafeEntryPath;
using keel::test::ReadTree;
using keel::test::TempFolder;
using keel::test::WriteText;
using Tree = std::map<std::string, std::string>;

SafeEntryPath PathOf(std::string_view name) {
    return SafeEntryPath::Parse(name).TakeValue();
}

// The producer keeps a view, not a copy, so the text must outlive it; the callers here pass string
// literals.
DurableFileBatch::Producer Content(std::string_view text) {
    return [text](const DurableFileBatch::Sink& sink) {
        sink({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    };
}

// Folders are let through, since a batch may create them before Commit; each file must be named
// .keel-*.tmp.
bool OnlyTemporaryFilesBelow(const fs::path& folder) {
    for (const auto& [path, content] : ReadTree(folder)) {
        if (content != "<folder>" &&
            !(fs::path(path).filename().string().starts_with(".keel-") && path.ends_with(".tmp"))) {
            return false;
        }
    }
    return true;
}

TEST(DurableFileBatchTest, FilesAppearAtTheirPathsOnlyAtCommit) {
    TempFolder temp;
    DurableFileBatch batch(temp.path(), ExistingFiles::Replace);
    batch.WriteFile(PathOf("a/b/one.txt"), Content("one"));
    batch.WriteFile(PathOf("two.txt"), Content("two"));
    EXPECT_TRUE(OnlyTemporaryFilesBelow(temp.path()));

    batch.Commit();
    EXPECT_EQ(ReadTree(temp.path()),
              (Tree{{"a", "<folder>"}, {"a/b", "<folder>"}, {"a/b/one.txt", "one"}, {"two.txt", "two"}}));
}

TEST(DurableFileBatchTest, KeptFilesSurviveAlsoWhenTheyAppearDuringTheBatch) {
    TempFolder temp;
    DurableFileBatch batch(temp.path(), ExistingFiles::Keep);
    batch.WriteFile(PathOf("late.txt"), Content("from the batch"));
    // The file appears after the batch has taken its own version, so Keep must notice it now and
    // again at Commit.
    WriteText(temp.path() / "late.txt", "written meanwhile");
    EXPECT_TRUE(batch.Keeps(PathOf("late.txt")));

    batch.Commit();
    EXPECT_EQ(ReadTree(temp.path()), (Tree{{"late.txt", "written meanwhile"}}));
}

TEST(DurableFileBatchTest, AnUncommittedBatchTakesBackWhatItMade) {
    TempFolder temp;
    fs::create_directories(temp.path() / "kept");
    {
        DurableFileBatch batch(temp.path(), ExistingFiles::Replace);
        batch.MakeFolder(PathOf("made/empty"));
        batch.WriteFile(PathOf("kept/new/file.txt"), Content("x"));
        // An error from the producer reaches the caller with its own type, and the failed file
        // must leave nothing behind.
        EXPECT_THROW(
            batch.WriteFile(PathOf("kept/failed.txt"),
                            [](const DurableFileBatch::Sink&) { throw std::runtime_error("decoder"); }),
            std::runtime_error);
    }
    // The folder named kept was there before the batch and stays; kept/new and made came from the
    // batch and go.
    EXPECT_EQ(ReadTree(temp.path()), (Tree{{"kept", "<folder>"}}));
}

}  // namespace
