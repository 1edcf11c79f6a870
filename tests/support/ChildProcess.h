#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace keel::test {

// Programs that tests and benchmarks start directly, with fixed arguments and no shell. The first
// argument is the program, a path or a name looked up on PATH.
class ChildProcess {
public:
    enum class Streams {
        Inherited,  // the program writes to this process's standard output and error
        Discarded,  // to /dev/null
    };
    // The started program's process id, or 0 when it could not be started.
    static pid_t Spawn(std::vector<std::string> arguments, Streams streams = Streams::Inherited);
    // Runs the program to its end: its exit status, or -1 when it did not start or end normally.
    static int Run(std::vector<std::string> arguments);
    // The same, also giving the program's peak resident size in bytes.
    static int RunMeasured(std::vector<std::string> arguments, long& peakBytes);
    // The same, also giving what the program wrote to its standard output; its standard error is
    // this process's.
    static int RunCapturing(std::vector<std::string> arguments, std::string& output);

    struct Captured {
        int status = -1;  // as Run gives it
        std::string output;
        std::string errors;
    };
    // The same, giving its standard output and its standard error apart.
    static Captured RunCapturingBoth(std::vector<std::string> arguments);

    struct Killed {
        bool workReturned = false;  // `work` returned before the kill, without throwing
        int status = 0;             // as waitpid gives it
    };
    // Runs `work` in a forked child that, once it has returned, tells the parent and waits to be
    // killed; the parent then kills it with SIGKILL. Nothing the child would do after `work`
    // (closing, flushing, exit handlers) can be what a test sees afterwards.
    static Killed KillAfter(const std::function<void()>& work);
};

}  // namespace keel::test
