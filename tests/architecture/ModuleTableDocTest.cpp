#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace keel::test {
namespace {

// "NAME FOLDER DEP..." per module, as the build declares them (keel-modules.txt), each as
// "FOLDER: DEP, DEP".
std::map<std::string, std::string> DeclaredModules() {
    std::ifstream table(KEEL_MODULE_TABLE);
    std::map<std::string, std::string> modules;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string name;
        std::string folder;
        words >> name >> folder;
        std::string deps;
        for (std::string dep; words >> dep;) {
            deps += (deps.empty() ? "" : ", ") + dep;
        }
        modules[name] = folder + ": " + deps;
    }
    return modules;
}

// The rows "| NAME | `FOLDER` | DEP, DEP |" of docs/architecture.md, in the same form.
std::map<std::string, std::string> DocumentedModules() {
    std::ifstream document(KEEL_SOURCE_DIR "/docs/architecture.md");
    const std::regex row(R"(^\| (\w+) \| `([^`]+)` \| ([^|]*?) *\|$)");
    std::map<std::string, std::string> modules;
    std::string line;
    for (std::smatch match; std::getline(document, line);) {
        if (std::regex_match(line, match, row)) {
            modules[match[1]] = match[2].str() + ": " + match[3].str();
        }
    }
    return modules;
}

// The module table a reader sees is the one the build enforces.
TEST(ModuleTableDocTest, ArchitectureDocumentListsTheDeclaredModules) {
    const auto declared = DeclaredModules();
    ASSERT_FALSE(declared.empty());
    EXPECT_EQ(DocumentedModules(), declared);
}

}  // namespace
}  // namespace keel::test
