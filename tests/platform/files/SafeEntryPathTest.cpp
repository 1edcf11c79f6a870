/*
 * Checks how names of entries are turned into relative paths that stay inside a folder. Two tables
 * drive it: accepted names with their normalised text, and refused names with the exact reason.
 * Parse gives back an Outcome, so the first test looks at the text and the segments, and the
 * second at the error.
 */
#include "platform/files/SafeEntryPath.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using engine::SafeEntryPath;

// The label becomes the suffix of the test's name, which is why it is plain ASCII even where the
// name is not.
struct AcceptedName {
    const char* label;
    std::string_view name;
    std::string text;
};

class SafeEntryPathAccepts : public testing::TestWithParam<AcceptedName> {};

TEST_P(SafeEntryPathAccepts, KeepsPlainSegmentsOnly) {
    const engine::Outcome<SafeEntryPath> path = SafeEntryPath::Parse(GetParam().name);
    ASSERT_TRUE(path.IsSuccess()) << path.GetError();
    EXPECT_EQ(path.GetValue().Text(), GetParam().text);
    // The segments are checked apart from the text, because a caller that walks them one by one
    // relies on none being empty, a dot segment or split further by a slash.
    for (const std::string& segment : path.GetValue().Segments()) {
        EXPECT_FALSE(segment.empty() || segment == "." || segment == ".." ||
                     segment.find('/') != std::string::npos)
            << segment;
    }
}

// "./a//./b/" loses its dot and empty segments and becomes "a/b", while dots inside a longer
// segment, as in "b..c", are kept. A colon is fine unless it follows a single first letter: "ab:c"
// passes, "c:x" is refused below. "./" is accepted with an empty text, so a caller must be ready
// for a path that names the folder itself.
INSTANTIATE_TEST_SUITE_P(Names, SafeEntryPathAccepts,
                         testing::Values(AcceptedName{"Plain", "a.txt", "a.txt"},
                                         AcceptedName{"Nested", "a/b/c.jpg", "a/b/c.jpg"},
                                         AcceptedName{"DotAndEmptySegments", "./a//./b/", "a/b"},
                                         AcceptedName{"DotsInsideNames", "...a/b..c/..d", "...a/b..c/..d"},
                                         AcceptedName{"ColonAfterFirstLetter", "ab:c/d:e", "ab:c/d:e"},
                                         AcceptedName{"Chinese", "资源/配置.json", "资源/配置.json"},
                                         AcceptedName{"TheFolderItself", "./", ""}),
                         [](const testing::TestParamInfo<AcceptedName>& info) {
                             return std::string(info.param.label);
                         });

struct RefusedName {
    const char* label;
    std::string_view name;
    std::string reason;
};

class SafeEntryPathRefuses : public testing::TestWithParam<RefusedName> {};

TEST_P(SafeEntryPathRefuses, NamesWhyTheNameCouldLeaveTheFolder) {
    const engine::Outcome<SafeEntryPath> path = SafeEntryPath::Parse(GetParam().name);
    EXPECT_FALSE(path.IsSuccess());
    EXPECT_EQ(path.GetError(), GetParam().reason);
}

using namespace std::string_view_literals;

// Some names break two rules, and the expected reason fixes which is reported: "C:\x" and "..\x"
// both count as a backslash. "a/../b" would end up inside the folder but is refused all the same,
// as the rule is about the segment and not about where the path leads. The sv suffix keeps the
// length of the literal; without it the view would end at the NUL and hold just "a", which is
// acceptable.
INSTANTIATE_TEST_SUITE_P(
    Names, SafeEntryPathRefuses,
    testing::Values(RefusedName{"Absolute", "/etc/passwd", "an absolute path"},
                    RefusedName{"NetworkPath", "//server/share/x", "an absolute path"},
                    RefusedName{"ParentFirst", "../x", "a \"..\" segment"},
                    RefusedName{"ClimbsThroughOne", "a/../../x", "a \"..\" segment"},
                    RefusedName{"ClimbsThroughTwo", "a/b/../../../x", "a \"..\" segment"},
                    RefusedName{"StaysInsideButClimbs", "a/../b", "a \"..\" segment"},
                    RefusedName{"ParentLast", "a/..", "a \"..\" segment"},
                    RefusedName{"ParentOnly", "..", "a \"..\" segment"},
                    RefusedName{"BackslashParent", "..\\x", "a backslash"},
                    RefusedName{"BackslashClimb", "a\\..\\..\\x", "a backslash"},
                    RefusedName{"BackslashInName", "a\\b", "a backslash"},
                    RefusedName{"DriveWithSlash", "C:/Windows/x", "a drive letter"},
                    RefusedName{"DriveRelative", "c:x", "a drive letter"},
                    RefusedName{"DriveWithBackslash", "C:\\x", "a backslash"},
                    RefusedName{"Nul", "a\0/../../x"sv, "a NUL character"}),
    [](const testing::TestParamInfo<RefusedName>& info) { return std::string(info.param.label); });

}  // namespace
