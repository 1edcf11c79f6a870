/*
 * Checks a formatter for texts with numbered items such as "{0:F2}", following the rules of .NET.
 * Most of it is one table: a row has a text, its arguments and either the expected result or
 * nothing, which stands for a format error, and a single parameterised test runs over the rows.
 * Two further tests call the formatter with plain values instead of a list and look at what the
 * error message says.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/core/CompositeFormat.h"
#include "platform/core/FormatError.h"

namespace {

using engine::CompositeFormat;
using Argument = CompositeFormat::Argument;

struct FormatCase {
    // Becomes part of the test's name, for which GoogleTest allows letters, digits and
    // underscores. It must also be unique within the table.
    const char* name;
    const char* format;
    // Items refer to these by index from zero, so an argument may be used twice, out of order or
    // not at all.
    std::vector<Argument> arguments;
    // Absent: the text is malformed for these arguments and raises engine::FormatError.
    std::optional<std::string> expected;
};

// GoogleTest finds this through the namespace of FormatCase, so the two must stay together.
// Without it, a failed row would be printed as raw bytes.
void PrintTo(const FormatCase& row, std::ostream* out) {
    *out << row.name;
}

class CompositeFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CompositeFormatTest, FormatsAsDotNetDoes) {
    const FormatCase& row = GetParam();
    // The choice hangs on whether a value is present, not on the text being empty: an empty string
    // would be a valid expected result.
    if (row.expected) {
        EXPECT_EQ(CompositeFormat::Format(row.format, row.arguments), *row.expected);
    } else {
        EXPECT_THROW(CompositeFormat::Format(row.format, row.arguments), engine::FormatError);
    }
}

// Infinity and NaN have no digits to round or group, so their rows expect the bare words whatever
// the format is.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Rounding works on the stored binary value, and just exact ties go to the even digit. 0.25 is
// stored exactly, so F1 gives 0.2, and 0.75 gives 0.8. 1.005 is stored slightly below itself, so
// F2 gives 1.00 and not 1.01; likewise 0.35 gives 0.3. For alignment, "提示" is two code points but
// six bytes in UTF-8, so a width of 4 adds two blanks. The smallest int64_t is written as a
// subtraction because its digits alone do not fit the type.
INSTANTIATE_TEST_SUITE_P(
    Table, CompositeFormatTest,
    ::testing::Values(
        // Items, escapes and argument order.
        FormatCase{"TextWithoutItems", "plain text", {}, "plain text"},
        FormatCase{"EscapedBraces", "{{0}} }}{{ {0}", {7}, "{0} }{ 7"},
        FormatCase{"ArgumentsByPosition", "{1} {0} {1}", {std::string("a"), std::string("b")}, "b a b"},
        FormatCase{"TextIgnoresFormat", "{0:F2}", {std::string("abc")}, "abc"},
        // No format: whole numbers as they are, floating point as the shortest round-trip text.
        FormatCase{"Int", "{0} {1}", {42, int64_t{-9223372036854775807LL - 1}}, "42 -9223372036854775808"},
        FormatCase{"FloatWhole", "{0}", {25.0f}, "25"}, FormatCase{"FloatFraction", "{0}", {0.25f}, "0.25"},
        FormatCase{"FloatShortestOfFloatNotDouble", "{0}", {0.1f}, "0.1"},
        FormatCase{"FloatPositionalUpToNineDigits", "{0} {1}", {123456789.0f, 1e9f}, "123456790 1E+09"},
        FormatCase{"Double", "{0} {1}", {1.5, -1234.5678}, "1.5 -1234.5678"},
        FormatCase{"DoublePositionalUpToSeventeenDigits",
                   "{0} {1}",
                   {1e16, 123456789012345678.0},
                   "10000000000000000 1.2345678901234568E+17"},
        FormatCase{"SmallDoubles", "{0} {1} {2}", {0.0001, 0.00001, 2.5e-300}, "0.0001 1E-05 2.5E-300"},
        FormatCase{"NegativeZero", "{0} {1:F1}", {-0.0, -0.0}, "-0 -0.0"},
        FormatCase{"NotANumberAndInfinities",
                   "{0} {1:F2} {2:N0}",
                   {std::nan(""), kInfinity, -kInfinity},
                   "NaN Infinity -Infinity"},
        // F: fixed point on the exact binary value, exact ties to the even digit.
        FormatCase{"FixedDefaultsToTwoDecimals", "{0:F} {1:f3}", {3.14159, 2.0}, "3.14 2.000"},
        FormatCase{
            "FixedExactTiesToEven", "{0:F1} {1:F1} {2:F0} {3:F0}", {0.25, 0.75, 2.5, 3.5}, "0.2 0.8 2 4"},
        FormatCase{"FixedRoundsTheBinaryValue", "{0:F2} {1:F1}", {1.005, 0.35}, "1.00 0.3"},
        FormatCase{"FixedOfFloat", "{0:F2} {1:F1}", {0.1f, 20.25f}, "0.10 20.2"},
        FormatCase{"FixedKeepsTheSignOfARoundedNegative", "{0:F2}", {-0.001}, "-0.00"},
        FormatCase{"FixedOfWholeNumbers", "{0:F2} {1:F0}", {5, int64_t{-12}}, "5.00 -12"},
        // N: groups of three in the whole part.
        FormatCase{"NumberGroups", "{0:N0} {1:N} {2:N0}", {1234567, 1234.5, 999}, "1,234,567 1,234.50 999"},
        FormatCase{"NumberNegative",
                   "{0:N1} {1:n2}",
                   {-1234567.25, int64_t{-9876543210}},
                   "-1,234,567.2 -9,876,543,210.00"},
        // D: whole numbers, zero-padded.
        FormatCase{
            "DecimalPadding", "{0:D5} {1:d5} {2:D2} {3:D}", {42, -42, 12345, 7}, "00042 -00042 12345 7"},
        // Alignment pads to code points, not bytes.
        FormatCase{"AlignRight", "[{0,5}]", {42}, "[   42]"},
        FormatCase{"AlignLeft", "[{0,-5}]", {42}, "[42   ]"},
        FormatCase{"AlignWithFormat", "[{0,6:F1}]", {1.25}, "[   1.2]"},
        FormatCase{"AlignCountsCodePoints", "[{0,4}]", {std::string("提示")}, "[  提示]"},
        FormatCase{"AlignNarrowerThanValue", "[{0,2}]", {12345}, "[12345]"},
        FormatCase{"BlanksAroundAlignment", "[{0 , 3 }]", {42}, "[ 42]"},
        FormatCase{"UpdateScreenProgressLine",
                   "下载中 {0:F1}MB / {1:F1}MB",
                   {1.5f, 20.25f},
                   "下载中 1.5MB / 20.2MB"},
        // Malformed texts.
        FormatCase{"UnclosedItem", "progress {0", {1}, std::nullopt},
        FormatCase{"UnclosedFormat", "{0:F2", {1.0}, std::nullopt},
        FormatCase{"LoneOpeningBrace", "{", {}, std::nullopt},
        FormatCase{"LoneClosingBrace", "a}b", {}, std::nullopt},
        FormatCase{"ItemWithoutIndex", "{}", {1}, std::nullopt},
        FormatCase{"IndexNotANumber", "{a}", {1}, std::nullopt},
        FormatCase{"BlankBeforeIndex", "{ 0}", {1}, std::nullopt},
        FormatCase{"UnexpectedCharacter", "{0 x}", {1}, std::nullopt},
        FormatCase{"IndexWithoutArgument", "{0}", {}, std::nullopt},
        FormatCase{"IndexBeyondArguments", "{0} {2}", {1, 2}, std::nullopt},
        FormatCase{"HugeIndex", "{99999999999999999999}", {1}, std::nullopt},
        FormatCase{"BraceInFormat", "{0:F{1}}", {1.0, 2}, std::nullopt},
        FormatCase{"AlignmentWithoutWidth", "{0,}", {1}, std::nullopt},
        FormatCase{"WidthTooLarge", "{0,1000000}", {1}, std::nullopt},
        FormatCase{"PrecisionBeyond99", "{0:F100}", {1.0}, std::nullopt},
        FormatCase{"CustomFormat", "{0:0.00}", {1.0}, std::nullopt},
        FormatCase{"UnsupportedLetter", "{0:X}", {255}, std::nullopt},
        FormatCase{"DecimalOfFloatingPoint", "{0:D2}", {1.5f}, std::nullopt}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Passes the values directly, without building a list of arguments, to see that the types callers
// have at hand convert by themselves: short, unsigned int, float, std::string and a string
// literal.
TEST(CompositeFormatArgumentsTest, TakesTheLanguagesNumberAndTextTypes) {
    const std::string unit = "MB";
    // Above the largest int, 2147483647, so squeezing it into 32 signed bits would print a
    // negative number.
    const unsigned int entries = 4'000'000'000U;
    // 2.25 is stored exactly, so it is a true tie and F1 gives the even 2.2.
    EXPECT_EQ(CompositeFormat::Format("{0} {1} {2:F1}{3} {4}", short{-3}, entries, 2.25f, unit, "done"),
              "-3 4000000000 2.2MB done");
}

TEST(CompositeFormatArgumentsTest, ErrorNamesTheTextAndPosition) {
    try {
        // One argument is given, so index 1 has nothing to refer to.
        CompositeFormat::Format("ok {1}", 5);
        // Reached when no error was raised; it marks the test as failed and leaves it.
        FAIL() << "expected a format error";
    } catch (const engine::FormatError& error) {
        // The quotes are part of what is searched for, so the message has to show the text as a
        // quoted whole.
        EXPECT_NE(std::string(error.what()).find("\"ok {1}\""), std::string::npos) << error.what();
        // Positions count from zero: 'o', 'k' and the blank are 0 to 2, so 3 is the opening brace
        // of the faulty item.
        EXPECT_NE(std::string(error.what()).find("position 3"), std::string::npos) << error.what();
    }
}

}  // namespace
