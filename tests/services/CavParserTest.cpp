#include "services/CavParser.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <string>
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

    EXPECT_EQ(std::vector<std::string>(row.begin(), row.end()), scanCase.fields) << scanCase.line;
}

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

TEST(CavParserViews, UnquotedFieldsPointIntoTheLineAndQuotedOnesIntoTheArena) {
    const std::string line = "plain,\"quo\"\"ted\",tail";
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);

    const Row row = parser.GetStringMemories(line);

    ASSERT_EQ(row.size(), 3U);
    EXPECT_EQ(row[0].data(), line.data());
    EXPECT_EQ(row[2].data(), line.data() + line.size() - 4);
    const bool quotedInLine = row[1].data() >= line.data() && row[1].data() < line.data() + line.size();
    EXPECT_FALSE(quotedInLine);
}

TEST(CavParserViews, RowsStayValidAfterLaterLines) {
    std::pmr::monotonic_buffer_resource arena;
    CavParser parser(arena);
    const std::string first = "1,\"a,b\"";
    const std::string second = "2,c,d,e,f";

    const Row firstRow = parser.GetStringMemories(first);
    const Row secondRow = parser.GetStringMemories(second);

    EXPECT_EQ(std::vector<std::string>(firstRow.begin(), firstRow.end()),
              (std::vector<std::string>{"1", "a,b"}));
    EXPECT_EQ(secondRow.size(), 5U);
}

}  // namespace
}  // namespace GameDll
