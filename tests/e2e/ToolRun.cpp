/*
 * Runs a program to its end and gathers its exit status and output, catching standard error by
 * pointing this whole process's descriptor at a file, so two runs must not overlap.
 */
#include "e2e/ToolRun.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "support/ChildProcess.h"
#include "support/TestFiles.h"

namespace keel::test {

std::string ToolRun::Program(const char* name) {
    return (std::filesystem::path(KEEL_BINARY_DIR) / "bin" / name).string();
}

ToolRun ToolRun::Run(std::vector<std::string> arguments, const std::filesystem::path& errorFile) {
    // The child inherits this process's standard error, pointed at the file while it runs.
    std::fflush(stderr);
    // A second descriptor for the real standard error, needed to put it back after the run.
    const int saved = ::dup(STDERR_FILENO);
    const int file = ::open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(file, STDERR_FILENO);
    ::close(file);
    ToolRun ran;
    ran.status = ChildProcess::RunCapturing(std::move(arguments), ran.out);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ran.err = ReadFile(errorFile);
    return ran;
}

}  // namespace keel::test
