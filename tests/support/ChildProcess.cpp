#include "support/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace keel::test {

namespace {

// The null-terminated argv of posix_spawn, pointing into `arguments`.
std::vector<char*> ArgumentVector(std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

pid_t ChildProcess::Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv = ArgumentVector(arguments);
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

int ChildProcess::RunCapturing(std::vector<std::string> arguments, std::string& output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output.clear();
    char buffer[65536];
    for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno != EINTR) {
            break;
        }
        if (got > 0) {
            output.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(pipeFds[0]);
    int status = 0;
    if (!started || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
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
