#include "services/TextLineReader.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace GameDll {
namespace {

std::vector<std::string> ReadAll(std::string_view text) {
    TextLineReader reader(text);
    std::vector<std::string> lines;
    while (const auto line = reader.ReadLine()) {
        lines.emplace_back(*line);
    }
    return lines;
}

TEST(TextLineReaderTest, SplitsAtEveryKindOfLineEnding) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r", {"a"}},
        {"\r\n", {""}},
        {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\n\r", {"", ""}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\xEF\xBB\xBF"
         "id\nx",
         {"id", "x"}},
        {"ab\xEF\xBB\xBF", {"ab\xEF\xBB\xBF"}},
        {"a long first line of the table,1,2,3\r\nsecond,4",
         {"a long first line of the table,1,2,3", "second,4"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.text), c.lines) << "text: " << c.text;
    }
}

TEST(TextLineReaderTest, EstimatesTheLinesLeftForEveryKindOfLineEnding) {
    for (const std::string_view text : {"h\na\nb\nc", "h\r\na\r\nb\r\nc\r\n", "h\ra\rb\rc\r", "h\n\n\n\n"}) {
        TextLineReader reader(text);
        reader.ReadLine();
        EXPECT_EQ(reader.RemainingLinesEstimate(), 3U) << text;
    }
}

TEST(TextLineReaderTest, RefusesUtf16AndUtf32Text) {
    for (const std::string& text : {std::string("\xFF\xFEi\0d\0", 6), std::string("\xFE\xFF\0i\0d", 6),
                                    std::string("\0\0\xFE\xFF", 4)}) {
        EXPECT_THROW(TextLineReader{text}, std::runtime_error);
    }
}

}  // namespace
}  // namespace GameDll
