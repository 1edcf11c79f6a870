/*
 * Enforces the declared module order on the quoted includes of a source tree. FromTable reads the
 * modules and follows their dependencies once, storing for each module the full set it may include
 * from. Check walks the tree, maps each source file's folder to a module and passes the file to
 * CheckFile, which maps each included header the same way and looks it up in that set. Violations
 * are collected, not thrown, so one run reports them all.
 */
#include "architecture/IncludeOrder.h"

#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace keel::test {

namespace fs = std::filesystem;

IncludeOrder IncludeOrder::FromTable(const fs::path& table) {
    std::ifstream in(table);
    if (!in) {
        throw std::runtime_error("cannot read the module table " + table.string());
    }
    std::map<std::string, std::vector<std::string>> deps;
    IncludeOrder order;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        std::string folder;
        if (!(words >> name)) {
            continue;
        }
        if (!(words >> folder)) {
            throw std::runtime_error("module table line without a folder: " + line);
        }
        // A name on two lines keeps the last folder but gathers the dependencies of both.
        order.m_Modules[name].folder = folder;
        for (std::string dep; words >> dep;) {
            deps[name].push_back(dep);
        }
    }
    // Reachability over the declared edges, so a module may include what its dependencies may.
    std::function<void(const std::string&, std::set<std::string>&)> reach = [&](const std::string& name,
                                                                                  std::set<std::string>& seen) {
        // Checked only once the whole table is read, so a module may be listed before the ones it
        // depends on.
        if (!order.m_Modules.contains(name)) {
            throw std::runtime_error("module table names an unknown module " + name);
        }
        // The set doubles as the visited mark, so a cycle in the table ends the recursion. The
        // module itself goes in first, which is what allows includes within a module.
        if (!seen.insert(name).second) {
            return;
        }
        for (const std::string& dep : deps[name]) {
            reach(dep, seen);
        }
    };
    for (auto& [name, module] : order.m_Modules) {
        reach(name, module.reachable);
    }
    return order;
}

// The folder must match exactly: a subfolder does not belong to its parent's module and needs a
// line of its own.
const std::string* IncludeOrder::ModuleOfFolder(const std::string& folder) const {
    for (const auto& [name, module] : m_Modules) {
        if (module.folder == folder) {
            return &name;
        }
    }
    return nullptr;
}

std::vector<std::string> IncludeOrder::Check(const fs::path& sourceRoot) const {
    std::vector<std::string> violations;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) {
            continue;
        }
        const fs::path relative = fs::relative(entry.path(), sourceRoot);
        // For a file directly in the source root this is empty, and no table line can declare an
        // empty folder, so such a file is a violation.
        const std::string folder = relative.parent_path().generic_string();
        const std::string* module = ModuleOfFolder(folder);
        if (module == nullptr) {
            violations.push_back(relative.generic_string() + ": the folder " + folder +
                                 " is not a module of src/CMakeLists.txt");
            continue;
        }
        CheckFile(sourceRoot, relative, *module, violations);
    }
    return violations;
}

void IncludeOrder::CheckFile(const fs::path& sourceRoot, const fs::path& file, const std::string& module,
                             std::vector<std::string>& violations) const {
    // Matches only the quoted form, so system headers in angle brackets are not checked. Static,
    // so the pattern is compiled once and not for each file.
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::ifstream in(sourceRoot / file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::smatch match;
        if (!std::regex_search(line, match, kInclude)) {
            continue;
        }
        const std::string header = match[1];
        const std::string where = file.generic_string() + ":" + std::to_string(number) + ": ";
        // The header's path is taken as written, relative to the source root; a bare "A.h" has no
        // folder and so belongs to no module, even beside its own file.
        const std::string* target = ModuleOfFolder(fs::path(header).parent_path().generic_string());
        if (target == nullptr) {
            // The lookup with at() cannot fail, because Check passes a name that ModuleOfFolder
            // found in the same map.
            violations.push_back(where + "\"" + header + "\" is in no module");
        } else if (!m_Modules.at(module).reachable.contains(*target)) {
            violations.push_back(where + "module " + module + " includes \"" + header + "\" of module " +
                                 *target + ", which it does not depend on");
        }
    }
}

}  // namespace keel::test
