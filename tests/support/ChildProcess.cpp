#include "support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace keel::test {

pid_t ChildProcess::Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : 0;
}

int ChildProcess::Run(std::vector<std::string> arguments) {
    long peakBytes = 0;
    return RunMeasured(std::move(arguments), peakBytes);
}

int ChildProcess::RunMeasured(std::vector<std::string> arguments, long& peakBytes) {
    const pid_t pid = Spawn(std::move(arguments));
    int status = 0;
    rusage usage{};
    if (pid == 0 || wait4(pid, &status, 0, &usage) != pid) {
        return -1;
    }
    peakBytes = usage.ru_maxrss * 1024L;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::Killed ChildProcess::KillAfter(const std::function<void()>& work) {
    int ready[2];
    if (pipe(ready) != 0) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        try {
            work();
            const char done = 1;
            if (write(ready[1], &done, 1) == 1) {
                for (;;) {
                    pause();
                }
            }
        } catch (...) {
        }
        _exit(1);
    }
    close(ready[1]);
    Killed killed;
    char done = 0;
    killed.workReturned = child > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, &killed.status, 0);
    }
    return killed;
}

}  // namespace keel::test
