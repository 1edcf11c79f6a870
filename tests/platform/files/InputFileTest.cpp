/*
 * Checks InputFile against real files that each test makes in its own temporary folder. One test
 * reads whole contents as text and as bytes, including through a link and from an empty file. The
 * other feeds in paths that do not lead to a regular file and expects both ReadText and Open to
 * fail, with the ReadText error built from the path and a reason.
 */
#include "platform/files/InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using engine::InputFile;

TEST(InputFileTest, ReadsAWholeFileThroughLinksAsBytesOrText) {
    keel::test::TempFolder folder;
    // 200003 bytes with a tail unlike the filler, so a read that stops after a first chunk or
    // drops the last one changes the result.
    const std::string content = std::string(200000, 'x') + "end";
    keel::test::WriteFile(folder.path() / "file", content);
    keel::test::WriteFile(folder.path() / "empty", "");
    fs::create_symlink(folder.path() / "file", folder.path() / "link");

    const engine::Outcome<std::string> text = InputFile::ReadText(folder.path() / "link");
    ASSERT_TRUE(text.IsSuccess()) << text.GetError();
    EXPECT_EQ(text.GetValue(), content);
    const engine::Outcome<std::vector<std::uint8_t>> bytes = InputFile::ReadBytes(folder.path() / "file");
    ASSERT_TRUE(bytes.IsSuccess()) << bytes.GetError();
    EXPECT_EQ(std::string(bytes.GetValue().begin(), bytes.GetValue().end()), content);
    const engine::Outcome<std::string> empty = InputFile::ReadText(folder.path() / "empty");
    ASSERT_TRUE(empty.IsSuccess()) << empty.GetError();
    EXPECT_EQ(empty.GetValue(), "");
}

TEST(InputFileTest, WhatIsNoReadableFileFailsNamingThePath) {
    keel::test::TempFolder folder;
    fs::create_directories(folder.path() / "folder");
    // Nobody ever writes to this pipe. A plain blocking open for reading would wait for a writer,
    // so a reader without a guard would hang here instead of failing.
    ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
    keel::test::WriteFile(folder.path() / "file", "x");
    fs::create_symlink(folder.path() / "gone", folder.path() / "dangling");
    const struct {
        fs::path path;
        std::string problem;
    } cases[] = {
        {folder.path() / "missing", "missing"},
        {folder.path() / "dangling", "missing"},
        {folder.path() / "folder", "is a folder, not a file"},
        {folder.path() / "pipe", "is not a regular file"},
        {folder.path() / "file/below", "cannot be read (Not a directory)"},
    };
    // The whole message is compared, so "file/below", whose parent is a file, must report the
    // system's reason and not count as missing.
    for (const auto& c : cases) {
        const engine::Outcome<std::string> read = InputFile::ReadText(c.path);
        ASSERT_FALSE(read.IsSuccess()) << c.path;
        EXPECT_EQ(read.GetError(), c.path.string() + ": " + c.problem);
        EXPECT_FALSE(InputFile::Open(c.path).IsSuccess()) << c.path;
    }
}

}  // namespace
