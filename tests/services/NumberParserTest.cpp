#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "services/DataManager.h"

namespace GameDll {
namespace {

// One input read by all four parsers. The expected outputs hold on failure as well: the integer
// parsers leave the digits read so far, the real parsers leave 0.
struct ParseCase {
    std::string text;
    bool intOk;
    std::int32_t intValue;
    bool longOk;
    std::int64_t longValue;
    bool floatOk;
    float floatValue;
    bool doubleOk;
    double doubleValue;
};

constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();

const ParseCase kCases[] = {
    // text, then ok and value of FastParseInt, FastParseLong, FastParseFloat and FastParseDouble
    {"", false, 0, false, 0, false, 0.0F, false, 0.0},
    {"0", true, 0, true, 0, true, 0.0F, true, 0.0},
    {"123", true, 123, true, 123, true, 123.0F, true, 123.0},
    {"-123", true, -123, true, -123, true, -123.0F, true, -123.0},
    {" 7", false, 0, false, 0, false, 0.0F, false, 0.0},
    {"7 ", false, 7, false, 7, false, 0.0F, false, 0.0},
    {"+7", false, 0, false, 0, false, 0.0F, true, 7.0},
    {"7.0", false, 7, false, 7, true, 7.0F, true, 7.0},
    {"-", true, 0, true, 0, true, -0.0F, true, -0.0},
    {"+", false, 0, false, 0, false, 0.0F, true, 0.0},
    {".", false, 0, false, 0, true, 0.0F, true, 0.0},
    {"5.", false, 5, false, 5, true, 5.0F, true, 5.0},
    {".5", false, 0, false, 0, true, 0.5F, true, 0.5},
    {"-.5", false, 0, false, 0, true, -0.5F, true, -0.5},
    {"--1", false, 0, false, 0, false, 0.0F, false, 0.0},
    {"12x", false, 12, false, 12, false, 0.0F, false, 0.0},
    {"-12x", false, 12, false, 12, false, 0.0F, false, 0.0},
    {"1.25", false, 1, false, 1, true, 1.25F, true, 1.25},
    {"-0.5", false, 0, false, 0, true, -0.5F, true, -0.5},
    {"+1.5", false, 0, false, 0, false, 0.0F, true, 1.5},
    {"1e3", false, 1, false, 1, false, 0.0F, false, 0.0},
    {"1.2.3", false, 1, false, 1, false, 0.0F, false, 0.0},
    {"1,5", false, 1, false, 1, false, 0.0F, false, 0.0},
    {"2147483647", true, 2147483647, true, 2147483647, true, 2147483647.0F, true, 2147483647.0},
    {"2147483648", true, kIntMin, true, 2147483648LL, true, 2147483648.0F, true, 2147483648.0},
    {"-2147483648", true, kIntMin, true, -2147483648LL, true, -2147483648.0F, true, -2147483648.0},
    {"4294967297", true, 1, true, 4294967297LL, true, 4294967297.0F, true, 4294967297.0},
    {"9223372036854775807", true, -1, true, kLongMax, true, 9223372036854775807.0F, true,
     9223372036854775807.0},
    // Beyond the signed 64-bit range the mantissa wraps as well: the result is wrong, without error.
    {"9223372036854775808", true, 0, true, kLongMin, true, -9223372036854775808.0F, true,
     -9223372036854775808.0},
    {"-9223372036854775808", true, 0, true, kLongMin, true, 9223372036854775808.0F, true,
     9223372036854775808.0},
    // The last fraction length with a table entry, and the first one divided by a computed power.
    {"0.0000001", false, 0, false, 0, true, 1e-7F, true, 1e-7},
    {"0.00000001", false, 0, false, 0, true, 1e-8F, true, 1e-8},
    {"0.000000000000000001", false, 0, false, 0, true, 1e-18F, true, 1e-18},
    {"0.0000000000000000001", false, 0, false, 0, true, 1e-19F, true, 1e-19},
    {"-0.00000000000000000000123", false, 0, false, 0, true, -1.23e-21F, true, -1.23e-21},
};

class NumberParserTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NumberParserTest, ParsesLikeTheTable) {
    const ParseCase& c = GetParam();
    SCOPED_TRACE("text: \"" + c.text + "\"");
    std::int32_t intValue = 99;
    std::int64_t longValue = 99;
    float floatValue = 99.0F;
    double doubleValue = 99.0;

    EXPECT_EQ(DataManager::FastParseInt(c.text, intValue), c.intOk);
    EXPECT_EQ(intValue, c.intValue);
    EXPECT_EQ(DataManager::FastParseLong(c.text, longValue), c.longOk);
    EXPECT_EQ(longValue, c.longValue);
    EXPECT_EQ(DataManager::FastParseFloat(c.text, floatValue), c.floatOk);
    EXPECT_FLOAT_EQ(floatValue, c.floatValue);
    EXPECT_EQ(std::signbit(floatValue), std::signbit(c.floatValue));
    EXPECT_EQ(DataManager::FastParseDouble(c.text, doubleValue), c.doubleOk);
    EXPECT_DOUBLE_EQ(doubleValue, c.doubleValue);
    EXPECT_EQ(std::signbit(doubleValue), std::signbit(c.doubleValue));
}

INSTANTIATE_TEST_SUITE_P(Texts, NumberParserTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });

}  // namespace
}  // namespace GameDll
