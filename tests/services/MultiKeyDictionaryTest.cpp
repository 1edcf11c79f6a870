#include "services/MultiKeyDictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace GameDll {
namespace {

TEST(MultiKeyDictionaryTest, ContainsKeyCreatesNothingAndTheIndexerCreatesAnEmptyInnerMap) {
    MultiKeyDictionary<std::string, int, std::string> dictionary;

    EXPECT_FALSE(dictionary.ContainsKey("a", 1));
    EXPECT_TRUE(dictionary.empty());

    EXPECT_TRUE(dictionary["a"].empty());
    ASSERT_EQ(dictionary.size(), 1U);
    EXPECT_TRUE(dictionary.contains("a"));
    EXPECT_FALSE(dictionary.ContainsKey("a", 1));

    dictionary["a"][1] = "one";
    dictionary["b"][2] = "two";
    EXPECT_TRUE(dictionary.ContainsKey("a", 1));
    EXPECT_FALSE(dictionary.ContainsKey("a", 2));
    EXPECT_FALSE(dictionary.ContainsKey("c", 1));
    EXPECT_EQ(dictionary.size(), 2U);

    dictionary.erase("a");
    EXPECT_FALSE(dictionary.ContainsKey("a", 1));
    EXPECT_EQ(dictionary.at("b").at(2), "two");
}

}  // namespace
}  // namespace GameDll
