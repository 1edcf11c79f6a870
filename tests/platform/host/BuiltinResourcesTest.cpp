/*
 * Checks how a resource name becomes a file in one folder and which names are turned away. Each
 * test gets a temporary root with a resources folder inside, writes its files and then asks a
 * BuiltinResources for them by name. The root leaves room beside the folder for a file that no
 * name may reach.
 */
#include "platform/host/BuiltinResources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class BuiltinResourcesTest : public ::testing::Test {
protected:
    BuiltinResourcesTest() { fs::create_directories(Folder() / "sub"); }

    fs::path Folder() const { return m_Root.path() / "resources"; }
    void Write(const fs::path& path, const std::string& bytes) const {
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before a later Load reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    keel::test::TempFolder m_Root;
};

TEST_F(BuiltinResourcesTest, TriesTheNameThenTxtThenBytes) {
    Write(Folder() / "all", "plain");
    Write(Folder() / "all.txt", "txt");
    Write(Folder() / "all.bytes", "bytes");
    Write(Folder() / "two.txt", "txt");
    Write(Folder() / "two.bytes", "bytes");
    // The explicit length 3 keeps the zero byte; a plain literal would end after the a.
    Write(Folder() / "binary.bytes", std::string("a\0b", 3));
    fs::create_directory(Folder() / "folder");
    Write(Folder() / "folder.txt", "not the folder");
    Write(Folder() / "sub" / "inner.txt", "inner");
    const BuiltinResources resources(Folder());

    EXPECT_EQ(resources.Load("all"), "plain");
    EXPECT_EQ(resources.Load("two"), "txt");
    EXPECT_EQ(resources.Load("binary"), std::string("a\0b", 3));
    EXPECT_EQ(resources.Load("folder"), "not the folder");
    EXPECT_EQ(resources.Load("sub/inner"), "inner");
    EXPECT_EQ(resources.Load("all.txt"), "txt");
    EXPECT_EQ(resources.Load("absent"), std::nullopt);
}

TEST_F(BuiltinResourcesTest, NamesLeavingTheFolderAreRefused) {
    // With .txt appended, ../secret would name this file, so a nullopt below comes from a refusal
    // and not from a missing file.
    Write(m_Root.path() / "secret.txt", "secret");
    Write(Folder() / "sub" / "x.txt", "x");
    const BuiltinResources resources(Folder());

    // sub/../sub/x would end at the existing x.txt inside the folder and is refused all the same.
    const std::vector<std::string> names = {"../secret",
                                            "sub/../../secret",
                                            (m_Root.path() / "secret").string(),
                                            "sub/../sub/x",
                                            std::string("sub/x\0/../../secret", 18),
                                            std::string("..\\secret"),
                                            std::string()};
    for (const std::string& name : names) {
        EXPECT_EQ(resources.Load(name), std::nullopt) << name;
    }
}

}  // namespace
}  // namespace engine
