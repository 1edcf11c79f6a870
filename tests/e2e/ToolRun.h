#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace keel::test {

// One run of keel-player or keel-publish (or any program) to its end, with what it printed.
struct ToolRun {
    int status = -1;  // the exit status; -1 when it did not start or end normally
    std::string out;
    std::string err;

    // The program KEEL_BINARY_DIR/bin/NAME.
    static std::string Program(const char* name);
    // Runs `arguments` (no shell) with standard error sent through `errorFile`, which it replaces.
    static ToolRun Run(std::vector<std::string> arguments, const std::filesystem::path& errorFile);
};

}  // namespace keel::test
