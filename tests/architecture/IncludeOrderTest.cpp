/*
 * Applies the include check to the real source tree and to small planted ones. The real tree must
 * give no violations; the planted trees show that the check finds what it should, since a check
 * that finds nothing would pass the first test as well. PlantedTreeTest starts from a tree that
 * keeps the order, and each test adds the files that break it.
 */
#include "architecture/IncludeOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/TestFiles.h"

namespace keel::test {
namespace {

using ::testing::ElementsAre;

// src/ as it is: every include runs downward in the declared order.
TEST(IncludeOrderTest, SourceTreeKeepsTheDeclaredModuleOrder) {
    const IncludeOrder order = IncludeOrder::FromTable(KEEL_MODULE_TABLE);
    const std::vector<std::string> violations = order.Check(KEEL_SOURCE_DIR "/src");
    // Joined into one text so that a failure lists every violation at once.
    std::string report;
    for (const std::string& violation : violations) {
        report += violation + "\n";
    }
    EXPECT_TRUE(violations.empty()) << report;
}

// A small tree of three modules, low < mid < high, where high reaches low only through mid.
class PlantedTreeTest : public ::testing::Test {
protected:
    PlantedTreeTest() {
        WriteFile(folder.path() / "modules.txt", "low low\nmid mid low\nhigh high mid\n");
        WriteFile(folder.path() / "src/low/A.h", "#pragma once\n");
        WriteFile(folder.path() / "src/mid/B.h", "#pragma once\n#include \"low/A.h\"\n");
        // Includes low/A.h directly although the table gives high only mid, so it passes only if
        // dependencies are followed through mid. The <vector> line must be ignored.
        WriteFile(folder.path() / "src/high/C.cpp", "#include \"mid/B.h\"\n#include \"low/A.h\"\n#include <vector>\n");
    }

    std::vector<std::string> Check() const {
        return IncludeOrder::FromTable(folder.path() / "modules.txt").Check(folder.path() / "src");
    }

    TempFolder folder;
};

TEST_F(PlantedTreeTest, DownwardAndTransitiveIncludesPass) { EXPECT_TRUE(Check().empty()); }

TEST_F(PlantedTreeTest, UpwardIncludeIsNamedWithFileAndLine) {
    WriteFile(folder.path() / "src/low/A.cpp", "#include \"low/A.h\"\n\n#include \"high/C.h\"\n");
    EXPECT_THAT(Check(), ElementsAre("low/A.cpp:3: module low includes \"high/C.h\" of module high, which it "
                                     "does not depend on"));
}

TEST_F(PlantedTreeTest, FolderThatIsNoModuleAndIncludeOfNoModuleAreViolations) {
    WriteFile(folder.path() / "src/stray/D.cpp", "\n");
    WriteFile(folder.path() / "src/mid/B.cpp", "#include \"nowhere/E.h\"\n");
    const std::vector<std::string> violations = Check();
    // The order in which a directory is walked is unspecified, so the test counts the violations
    // and searches for each one instead of comparing a sequence.
    EXPECT_EQ(violations.size(), 2u);
    EXPECT_NE(std::find(violations.begin(), violations.end(), "mid/B.cpp:1: \"nowhere/E.h\" is in no module"),
              violations.end());
    EXPECT_NE(std::find(violations.begin(), violations.end(),
                        "stray/D.cpp: the folder stray is not a module of src/CMakeLists.txt"),
              violations.end());
}

TEST(IncludeOrderTableTest, UnknownDependencyIsRefused) {
    TempFolder folder;
    // The name "lowest" is no module, though it begins like one, so the table is refused before
    // any source file is looked at.
    WriteFile(folder.path() / "modules.txt", "low low\nmid mid lowest\n");
    EXPECT_THROW(IncludeOrder::FromTable(folder.path() / "modules.txt"), std::runtime_error);
}

}  // namespace
}  // namespace keel::test
