/*
 * Checks writing a file through a temporary one beside it that is then renamed into place.
 * WriteAndPlace does it in one call, Create followed by Close and Place lets another writer fill
 * the file by its path, and AtomicFile ties the clean-up to a scope. After success, refusal or
 * failure the tests look for leftover temporary files.
 */
#include "platform/files/TemporaryFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/AtomicFile.h"
#include "platform/files/TemporaryName.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using engine::ExistingFiles;
using engine::Outcome;
using engine::TemporaryFile;
using keel::test::ReadFile;
using keel::test::TemporaryFilesBelow;
using keel::test::WriteFile;

// The span only points into the text, so the characters must outlive the call that uses it.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class TemporaryFileTest : public ::testing::Test {
protected:
    Outcome<bool> WriteAndPlace(std::string_view text, ExistingFiles existing) {
        return TemporaryFile::WriteAndPlace(m_target, Bytes(text), existing);
    }

    keel::test::TempFolder m_folder;
    const fs::path m_target = m_folder.path() / "file.bin";
};

TEST_F(TemporaryFileTest, ReplacingPutsTheNewContentInPlaceReadableByOthersWhateverTheUmask) {
    // Longer than the new content, so writing over the old file without cutting it would leave a
    // tail behind.
    WriteFile(m_target, "old and longer");
    // The umask belongs to the whole process, so it is put back before the first assertion, which
    // could leave the test early. 077 takes away every right of group and others; the expected
    // mode is still 0644, so the rights cannot simply come from creating the file.
    const mode_t previous = ::umask(077);
    const Outcome<bool> placed = WriteAndPlace("new", ExistingFiles::Replace);
    ::umask(previous);
    ASSERT_TRUE(placed.IsSuccess()) << placed.GetError();
    EXPECT_TRUE(placed.GetValue());
    EXPECT_EQ(ReadFile(m_target), "new");
    EXPECT_EQ(
        fs::status(m_target).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(TemporaryFilesBelow(m_folder.path()), std::vector<fs::path>{});
}

TEST_F(TemporaryFileTest, KeepingLeavesWhatIsThereAndNoTemporaryFile) {
    WriteFile(m_target, "old");
    const Outcome<bool> placed = WriteAndPlace("new", ExistingFiles::Keep);
    ASSERT_TRUE(placed.IsSuccess()) << placed.GetError();
    // Keeping the old file is a success whose value is false; a caller must look at the value to
    // learn whether its content was placed.
    EXPECT_FALSE(placed.GetValue());
    EXPECT_EQ(ReadFile(m_target), "old");
    EXPECT_EQ(TemporaryFilesBelow(m_folder.path()), std::vector<fs::path>{});
}

TEST_F(TemporaryFileTest, AFailedPlacementNamesTheFileAndLeavesNoTemporaryFile) {
    // A file cannot be renamed over a folder, so writing succeeds and the last step fails. That is
    // the point where a finished temporary file could be left behind.
    fs::create_directories(m_target / "occupied");
    const Outcome<bool> placed = WriteAndPlace("new", ExistingFiles::Replace);
    ASSERT_FALSE(placed.IsSuccess());
    EXPECT_NE(placed.GetError().find("cannot write " + m_target.string() + ": rename into place"),
              std::string::npos)
        << placed.GetError();
    EXPECT_EQ(TemporaryFilesBelow(m_folder.path()), std::vector<fs::path>{});
    EXPECT_TRUE(fs::is_directory(m_target / "occupied"));
}

// What a writer that opens files by their paths needs: it may put a file of its own at the
// temporary path, and that is what is placed.
TEST_F(TemporaryFileTest, AClosedFileIsPlacedAsTheWriterLeftItAtItsPath) {
    Outcome<TemporaryFile> created = TemporaryFile::Create(m_target);
    ASSERT_TRUE(created.IsSuccess()) << created.GetError();
    TemporaryFile& temporary = created.GetValue();
    EXPECT_EQ(temporary.Path().parent_path(), m_folder.path());
    EXPECT_TRUE(engine::TemporaryName::IsOwn(temporary.Path().filename().string()));
    // Closing comes before the writer takes over the path. The rename below puts a different file
    // there, and an open descriptor would still refer to the first one.
    ASSERT_TRUE(temporary.Close().IsSuccess());
    WriteFile(m_folder.path() / "written-aside", "by the writer");
    // Some writers save by making a new file and renaming it. Place must therefore go by the path,
    // not by the file that Create opened.
    fs::rename(m_folder.path() / "written-aside", temporary.Path());
    const Outcome<bool> placed = temporary.Place(ExistingFiles::Replace);
    ASSERT_TRUE(placed.IsSuccess()) << placed.GetError();
    EXPECT_EQ(ReadFile(m_target), "by the writer");
}

TEST_F(TemporaryFileTest, AnAtomicFileTakesBackItsTemporaryFileUnlessCommitted) {
    {
        // The inner scope ends without Commit, so the destructor has to remove the half-written
        // file.
        AtomicFile abandoned(m_target);
        WriteFile(abandoned.TemporaryPath(), "half");
        EXPECT_EQ(TemporaryFilesBelow(m_folder.path()), std::vector<fs::path>{abandoned.TemporaryPath()});
    }
    // An iterator equal to the end iterator means the folder is empty: neither the temporary file
    // nor the target exists.
    EXPECT_EQ(fs::directory_iterator(m_folder.path()), fs::directory_iterator());
    AtomicFile committed(m_target);
    WriteFile(committed.TemporaryPath(), "whole");
    committed.Commit();
    EXPECT_EQ(ReadFile(m_target), "whole");
    EXPECT_EQ(TemporaryFilesBelow(m_folder.path()), std::vector<fs::path>{});
}

}  // namespace
