/*
 * Tests a parser that cuts comma-separated lines into fields, with quotes protecting commas and
 * doubled quotes standing for one. Fixed examples come first, then random lines on which the
 * copying, in-place and scan-then-store routes must agree with a plain reference scanner. The last
 * tests look at where the returned views point. Rows hold views, so the source text and the arena
 * have to outlive them.
 */
#include "services/CavParser.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace GameDll {
namespace {

struct ScanCase {
    std::string line;
    std::vector<std::string> fields;
};

class CavParserTest : public ::testing::TestWithParam<ScanCase> {};

TEST_P(CavParserTest, CutsLineIntoFields) {
    const ScanCase& scanCase = GetParam();
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);

    const Row row = parser.GetStringMemories(scanCase.line);

    // The views are copied into strings, so the comparison is by content and not by address.
    EXPECT_EQ(std::vector<std::string>(row.begin(), row.end()), scanCase.fields) << scanCase.line;
}

// An empty line has no fields, yet a single comma gives two. Outer quotes are removed when they
// are the field's first and last characters, so a leading space keeps them. An unclosed quote
// swallows later commas: 1,ab\"c,d gives 1 and ab\"c,d.
const ScanCase kScanCases[] = {
    {"", {}},
    {"7,\"a,b\",c", {"7", "a,b", "c"}},
    {"\"x\"\"y\"", {"x\"y"}},
    {"\"\"", {""}},
    {"a,", {"a", ""}},
    {",", {"", ""}},
    {" \"a\"", {" \"a\""}},
    {"1,ab\"c,d", {"1", "ab\"c,d"}},
    {"a,\"b,c", {"a", "\"b,c"}},
    {"a\"\"b,c", {"a\"b", "c"}},
    {"\"\"\"\"", {"\""}},
    {"\"a\"b,c", {"\"a\"b", "c"}},
    {" x , y ", {" x ", " y "}},
    {"名字,\"说明,更多\",等级", {"名字", "说明,更多", "等级"}},
    // Longer than one 16-byte block: a doubled quote across the first block boundary, commas inside
    // and outside quotes in the next blocks, and a short last block.
    {"0123456789abcde\"\"f,\"h,i,j,k,l,mn\",,tail-of-the-line-0123456789,",
     {"0123456789abcde\"f", "h,i,j,k,l,mn", "", "tail-of-the-line-0123456789", ""}},
};

INSTANTIATE_TEST_SUITE_P(Lines, CavParserTest, ::testing::ValuesIn(kScanCases));

// The scanning rule one character at a time, as the reference that the block scanner must match.
std::vector<std::string> ReferenceFields(std::string_view line) {
    std::vector<std::string> fields;
    if (line.empty()) {
        return fields;
    }
    // Fields without quotes are taken as they are; the rest lose their outer quotes first and then
    // have doubled quotes reduced.
    const auto process = [&](std::string_view field, bool hadQuotes) {
        if (!hadQuotes) {
            fields.emplace_back(field);
            return;
        }
        // The size check matters for a field that is a lone quote: it is both first and last
        // character, and size() - 2 would wrap around.
        if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
            field = field.substr(1, field.size() - 2);
        }
        std::string text;
        for (std::size_t i = 0; i < field.size(); ++i) {
            text += field[i];
            // The first quote of a pair has been added already, so stepping over the second leaves
            // one.
            if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"') {
                ++i;
            }
        }
        fields.push_back(text);
    };
    bool inQuotes = false;
    bool hadQuotes = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ',' && !inQuotes) {
            process(line.substr(start, i - start), hadQuotes);
            hadQuotes = false;
            start = i + 1;
        } else if (line[i] == '"') {
            hadQuotes = true;
            // A doubled quote is skipped whole and does not change the quoted state, inside or
            // outside quotes. So in a\"\"b,c the comma still separates.
            if (i + 1 < line.size() && line[i + 1] == '"') {
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
        }
    }
    // Whatever follows the last comma is a field, even if empty, so \"a,\" ends with an empty one.
    process(line.substr(start), hadQuotes);
    return fields;
}

// Lines up to a few wide blocks long, dense in commas and quotes, with UTF-8 bytes among them.
std::string RandomLine(std::mt19937& random) {
    // Commas and quotes are listed twice, making up four of the nine choices. No line-ending
    // characters occur, which the ScanLine check relies on.
    static constexpr char kAlphabet[] = {',', ',', '"', '"', 'a', '7', ' ', '\xE5', '\x90'};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 1);
    std::string line(std::uniform_int_distribution<std::size_t>(0, 200)(random), ' ');
    for (char& c : line) {
        c = kAlphabet[pick(random)];
    }
    return line;
}

TEST(CavParserDifferential, EveryWayOfScanningAgreesWithTheCharacterByCharacterRule) {
    // The fixed seed repeats the same lines on each run, so a failure can be reproduced.
    std::mt19937 random(5);
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);
    for (int round = 0; round < 20000; ++round) {
        const std::string line = RandomLine(random);
        const std::vector<std::string> expected = ReferenceFields(line);

        const Row copied = parser.GetStringMemories(line);
        ASSERT_EQ(std::vector<std::string>(copied.begin(), copied.end()), expected) << line;
        // Unescaping in place overwrites its input, so it works on a copy and leaves the line
        // intact for the later checks.
        std::string writable = line;
        const Row inPlace = parser.GetStringMemoriesInPlace(writable);
        ASSERT_EQ(std::vector<std::string>(inPlace.begin(), inPlace.end()), expected) << line;
        parser.Scan(line);
        ASSERT_EQ(std::string(parser.FirstField()), expected.empty() ? "" : expected.front()) << line;

        // Within a text, the line ends at its line ending, or at the end of the text.
        const char* const endings[] = {"\n", "\r", ""};
        // Rounds cycle through newline, carriage return and no ending. With no ending nothing may
        // follow, or the line would run on. The expected length is the same when a quote is still
        // open, so quotes do not carry a line past its ending.
        const std::string text = line + endings[round % 3] + (round % 3 == 2 ? "" : RandomLine(random));
        ASSERT_EQ(parser.ScanLine(text), line.size()) << text;
        std::string scanned = text;
        // Store uses the positions found by the preceding ScanLine, so it must be given text with
        // the same content.
        const Row inText = parser.Store(scanned);
        ASSERT_EQ(std::vector<std::string>(inText.begin(), inText.end()), expected) << text;
    }
}

TEST(CavParserViews, PlainLinesArePointedIntoAndQuotedOnesUnescapedInPlaceOrInACopy) {
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);
    const std::string plain = "plain,,tail";
    const Row plainRow = parser.GetStringMemories(plain);
    ASSERT_EQ(plainRow.size(), 3U);
    EXPECT_EQ(plainRow[0].data(), plain.data());
    // \"tail\" is four characters long, so its view starts four before the end of the source.
    EXPECT_EQ(plainRow[2].data(), plain.data() + plain.size() - 4);

    const std::string quoted = "a,\"quo\"\"ted\",\"x\"\"\",tail";
    const Row copied = parser.GetStringMemories(quoted);
    EXPECT_EQ(quoted, "a,\"quo\"\"ted\",\"x\"\"\",tail");
    // The first field has no quotes itself, yet it must lie outside the source: one quoted field
    // causes the whole line to be copied.
    const bool copiedInLine =
        copied[0].data() >= quoted.data() && copied[0].data() < quoted.data() + quoted.size();
    EXPECT_FALSE(copiedInLine);

    std::string line = quoted;
    const Row inPlace = parser.GetStringMemoriesInPlace(line);
    for (const Row& row : {copied, inPlace}) {
        EXPECT_EQ(std::vector<std::string>(row.begin(), row.end()),
                  (std::vector<std::string>{"a", "quo\"ted", "x\"", "tail"}));
    }
    EXPECT_EQ(inPlace[0].data(), line.data());
    // Each quoted field loses its two outer quotes and one of a doubled pair, 3 + 3 = 6
    // characters. What follows moves left, so the last field ends six characters earlier.
    EXPECT_EQ(inPlace[3].data() + inPlace[3].size(), line.data() + line.size() - 6);
}

TEST(CavParserViews, RowsStayValidAfterLaterLines) {
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);
    const std::string first = "1,\"a,b\"";
    const std::string second = "2,c,d,e,f";

    // This row needs unescaping, so its text is in the arena; parsing the second line must not
    // reuse that memory.
    const Row firstRow = parser.GetStringMemories(first);
    const Row secondRow = parser.GetStringMemories(second);

    EXPECT_EQ(std::vector<std::string>(firstRow.begin(), firstRow.end()),
              (std::vector<std::string>{"1", "a,b"}));
    EXPECT_EQ(secondRow.size(), 5U);
}

}  // namespace
}  // namespace GameDll
