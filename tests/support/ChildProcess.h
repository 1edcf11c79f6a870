#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace keel::test {

// Programs that tests and benchmarks start directly, with fixed arguments and no shell. The first
// argument is the program, a path or a name looked up on PATH.
class ChildProcess {
public:
    // The started program's process id, or 0 when it could not be started.
    static pid_t Spawn(std::vector<std::string> arguments);
    // Runs the program to its end: its exit status, or -1 when it did not start or end normally.
    static int Run(std::vector<std::string> arguments);
    // The same, also giving the program's peak resident size in bytes.
    static int RunMeasured(std::vector<std::string> arguments, long& peakBytes);
};

}  // namespace keel::test
