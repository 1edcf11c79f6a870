/*
 * Checks engine::Utf8, which repairs ill-formed bytes, counts code points and appends a code point
 * as UTF-8. Both Repair and Append put U+FFFD in place of what has no valid encoding.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/core/Utf8.h"

namespace {

struct RepairCase {
    const char* name;
    std::string bytes;
    std::string expected;
};

void PrintTo(const RepairCase& row, std::ostream* out) {
    *out << row.name;
}

class Utf8RepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(Utf8RepairTest, ReplacesEachMaximalIllFormedSubsequence) {
    EXPECT_EQ(engine::Utf8::Repair(GetParam().bytes), GetParam().expected);
}

const std::string kU = "\xEF\xBF\xBD";  // U+FFFD

// The start of a valid sequence that breaks off is replaced as a whole, so E6 8F gives one mark.
// Other bad bytes count singly: A0 may not follow ED, so ED A0 80 gives three. The literal before
// "b" is split because b would be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8RepairTest,
    ::testing::Values(RepairCase{"WellFormedUnchanged", "a提示\xF0\x9F\x98\x80", "a提示\xF0\x9F\x98\x80"},
                      RepairCase{"StrayContinuationBytes", "a\x80\xBFz", "a" + kU + kU + "z"},
                      RepairCase{"TruncatedSequenceIsOne",
                                 "a\xE6\x8F"
                                 "b",
                                 "a" + kU + "b"},
                      RepairCase{"TruncatedAtTheEnd", "a\xF0\x9F\x98", "a" + kU},
                      RepairCase{"OverlongForm", "\xC0\xAF", kU + kU},
                      RepairCase{"Surrogate", "\xED\xA0\x80", kU + kU + kU},
                      RepairCase{"BeyondUnicode", "\xF4\x90\x80\x80", kU + kU + kU + kU},
                      RepairCase{"InvalidLeadBytes", "\xF5\xFF", kU + kU}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return std::string(info.param.name); });

TEST(Utf8Test, CountsCodePoints) {
    EXPECT_EQ(engine::Utf8::CodePointCount(""), 0u);
    EXPECT_EQ(engine::Utf8::CodePointCount("ab提示\xF0\x9F\x98\x80"), 5u);
}

TEST(Utf8Test, AppendsEachLengthAndReplacesWhatIsNoCodePoint) {
    std::string out;
    // The last two are a surrogate and the first number past U+10FFFF, so each is appended as
    // U+FFFD.
    for (const char32_t codePoint : {U'a', U'\u00E9', U'提', U'\U0001F600', char32_t{0xD800}, char32_t{0x110000}}) {
        engine::Utf8::Append(out, codePoint);
    }
    EXPECT_EQ(out, "a\xC3\xA9提\xF0\x9F\x98\x80" + kU + kU);
    EXPECT_EQ(engine::Utf8::Repair(out), out);
}

}  // namespace
