#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace keel::test {

// The module order of src/ as declared in src/CMakeLists.txt (its keel-modules.txt: one line per
// module, "NAME FOLDER DEP..."), and the check of every `#include "..."` of a source tree against
// it. A file may include headers of its own module and of the modules its module depends on,
// directly or through others; every folder holding sources must be a module.
class IncludeOrder {
public:
    // Throws std::runtime_error for an unreadable table, a malformed line or an unknown dependency.
    static IncludeOrder FromTable(const std::filesystem::path& table);

    // One line per violation, "FILE:LINE: ...", FILE relative to the source root; empty when the
    // tree keeps the order.
    std::vector<std::string> Check(const std::filesystem::path& sourceRoot) const;

private:
    struct Module {
        std::string folder;
        std::set<std::string> reachable;  // itself and every module it may include
    };

    void CheckFile(const std::filesystem::path& sourceRoot, const std::filesystem::path& file,
                   const std::string& module, std::vector<std::string>& violations) const;
    const std::string* ModuleOfFolder(const std::string& folder) const;

    std::map<std::string, Module> m_Modules;
};

}  // namespace keel::test
