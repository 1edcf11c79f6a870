/*
 * Gives UnpackPlan::Make literal listings and checks the plan or the refusal that comes back,
 * without an archive or a disk. The accepted listing pins down order, normalised paths and folder
 * flags. The refused listings run through one parameterised test that compares the whole error
 * text, so a changed wording fails here as well as a changed rule.
 */
#include "platform/archive/UnpackPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine::ArchiveEntry;
using engine::UnpackPlan;
using Kind = ArchiveEntry::Kind;

TEST(UnpackPlanTest, KeepsEveryEntryInOrderWithItsPath) {
    // The root entry "./" becomes an empty path and a trailing slash is dropped, so "a/" reads
    // "a". Folder "a" is listed twice and "a/c/" comes after a file inside it; both are accepted,
    // unlike a file whose path repeats.
    const std::vector<ArchiveEntry> entries = {
        {"./", Kind::Folder, 0},      {"a/", Kind::Folder, 0},   {"a/b.txt", Kind::File, 3},
        {"a/c/d.txt", Kind::File, 1}, {"a/c/", Kind::Folder, 0}, {"a/", Kind::Folder, 0},
    };
    const engine::Outcome<UnpackPlan> plan = UnpackPlan::Make(entries);
    ASSERT_TRUE(plan.IsSuccess()) << plan.GetError();
    std::vector<std::string> texts;
    std::vector<bool> folders;
    for (const UnpackPlan::Item& item : plan.GetValue().Items()) {
        texts.push_back(item.path.Text());
        folders.push_back(item.folder);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"", "a", "a/b.txt", "a/c/d.txt", "a/c", "a"}));
    EXPECT_EQ(folders, (std::vector<bool>{true, true, false, false, true, true}));
}

struct RefusedListing {
    const char* label;
    std::vector<ArchiveEntry> entries;
    std::string refusal;
};

class UnpackPlanRefuses : public testing::TestWithParam<RefusedListing> {};

TEST_P(UnpackPlanRefuses, TheFirstEntryThatCannotBeWrittenIndependently) {
    const engine::Outcome<UnpackPlan> plan = UnpackPlan::Make(GetParam().entries);
    EXPECT_FALSE(plan.IsSuccess());
    EXPECT_EQ(plan.GetError(), GetParam().refusal);
}

// The label becomes the last part of the test name, so it must be unique and made of letters,
// digits or underscores. Clashes between a file and a deeper entry are listed in both orders
// because the refusal names the later entry: "a" then "a/b" blames "a/b", the reverse blames "a".
INSTANTIATE_TEST_SUITE_P(
    Listings, UnpackPlanRefuses,
    testing::Values(
        RefusedListing{"Symlink",
                       {{"ok", Kind::File, 1}, {"link", Kind::Symlink, 2}},
                       "entry \"link\" refused: a symbolic link"},
        RefusedListing{"Hardlink", {{"hard", Kind::Hardlink, 0}}, "entry \"hard\" refused: a hard link"},
        RefusedListing{
            "Device", {{"dev", Kind::Other, 0}}, "entry \"dev\" refused: neither a file nor a folder"},
        RefusedListing{"UnsafeName",
                       {{"ok", Kind::File, 1}, {"a/../../x", Kind::File, 1}},
                       "entry \"a/../../x\" refused: a \"..\" segment"},
        RefusedListing{
            "FileWithoutName", {{"./", Kind::File, 1}}, "entry \"./\" refused: a file without a name"},
        RefusedListing{"SameFileTwice",
                       {{"a/b", Kind::File, 1}, {"a//b", Kind::File, 1}},
                       "entry \"a//b\" refused: its path appears twice"},
        RefusedListing{"FileThenDeeperEntry",
                       {{"a", Kind::File, 1}, {"a/b", Kind::File, 1}},
                       "entry \"a/b\" refused: its path is both a file and a folder"},
        RefusedListing{"DeeperEntryThenFile",
                       {{"a/b", Kind::File, 1}, {"a", Kind::File, 1}},
                       "entry \"a\" refused: its path is both a file and a folder"},
        RefusedListing{"FileThenFolder",
                       {{"a", Kind::File, 1}, {"a/", Kind::Folder, 0}},
                       "entry \"a/\" refused: its path is both a file and a folder"}),
    [](const testing::TestParamInfo<RefusedListing>& info) { return std::string(info.param.label); });

}  // namespace
