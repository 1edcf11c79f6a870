/*
 * Starts programs with posix_spawnp and turns their end into one int: the exit status, or -1 for a
 * failed start, a failed wait or a death by signal. Run goes through RunMeasured, which waits with
 * wait4 to get the resource usage; the two capturing calls share RunWithPipes, which drains the
 * pipes before it waits. Spawn only starts the program, so its caller has to reap it. KillAfter
 * forks without an exec, because its child runs a function of this process.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

extern char** environ;

namespace keel::test {

namespace {

// The null-terminated argv of posix_spawn, pointing into `arguments`.
std::vector<char*> ArgumentVector(std::vector<std::string>& arguments) {
    // The pointers are valid only while `arguments` lives unchanged, so callers keep it until the
    // spawn has returned.
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return argv;
}

// Reads every pipe to its end, as the program writes them, into its text; read in turn as data
// arrives, so that a program filling one pipe never waits on a reader blocked on the other.
void DrainPipes(std::vector<std::pair<int, std::string*>> pipes) {
    char buffer[65536];
    while (!pipes.empty()) {
        std::vector<pollfd> polled;
        for (const auto& [fd, text] : pipes) {
            polled.push_back({fd, POLLIN, 0});
        }
        // There is no timeout: this waits as long as any process, a grandchild included, holds a
        // write end.
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Goes backwards because erasing a pipe shifts only those after it, so polled[i] and
        // pipes[i] still match for the lower indices.
        for (std::size_t i = polled.size(); i-- > 0;) {
            if (polled[i].revents == 0) {
                continue;
            }
            const ssize_t got = read(polled[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                pipes[i].second->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file or a real error; an interrupted read keeps the pipe for the next
                // round. The descriptor stays open here, since the caller closes it.
                pipes.erase(pipes.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
}

// Runs the program with its standard output, and its standard error when `errors` is given, each
// into a pipe of its own, and waits for its end.
int RunWithPipes(std::vector<std::string> arguments, std::string& output, std::string* errors) {
    output.clear();
    if (errors != nullptr) {
        errors->clear();
    }
    std::vector<std::pair<int, std::string*>> readEnds;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> writeEnds;
    bool piped = true;
    for (const auto& [target, text] : {std::pair{STDOUT_FILENO, &output}, std::pair{STDERR_FILENO, errors}}) {
        int pipeFds[2];
        if (text == nullptr) {
            continue;
        }
        // Close-on-exec keeps these descriptors out of programs started meanwhile by other
        // threads, which would delay the end of file. The copy that dup2 makes in the child does
        // not inherit the flag.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            piped = false;
            break;
        }
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], target);
        readEnds.emplace_back(pipeFds[0], text);
        writeEnds.push_back(pipeFds[1]);
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = 0;
    const bool started = piped && posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // Has to happen before the draining: while this process holds a write end, the pipe never
    // reports its end and DrainPipes would not return.
    for (const int fd : writeEnds) {
        close(fd);
    }
    if (started) {
        DrainPipes(readEnds);
    }
    for (const auto& [fd, text] : readEnds) {
        close(fd);
    }
    int status = 0;
    // Waits only after the pipes have ended; waiting first could deadlock with a program blocked
    // on a full pipe.
    if (!started || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

pid_t ChildProcess::Spawn(std::vector<std::string> arguments, Streams streams) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams == Streams::Discarded) {
        // The actions run in this order in the child: standard error copies standard output once
        // that already leads to /dev/null.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<char*> argv = ArgumentVector(arguments);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : 0;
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
    // Linux gives ru_maxrss in kilobytes, so 2048 becomes 2097152 bytes. When -1 is returned
    // above, `peakBytes` keeps its old value.
    peakBytes = usage.ru_maxrss * 1024L;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ChildProcess::RunCapturing(std::vector<std::string> arguments, std::string& output) {
    return RunWithPipes(std::move(arguments), output, nullptr);
}

ChildProcess::Captured ChildProcess::RunCapturingBoth(std::vector<std::string> arguments) {
    Captured captured;
    captured.status = RunWithPipes(std::move(arguments), captured.output, &captured.errors);
    return captured;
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
                // A handled signal makes pause return, hence the loop.
                for (;;) {
                    pause();
                }
            }
        } catch (...) {
        }
        // Reached when `work` threw or the byte could not be sent. _exit keeps the child from
        // running on into the test program and from flushing the stdio buffers it inherited.
        _exit(1);
    }
    // With the parent's write end closed, a child that dies without sending its byte makes the
    // read below return 0 instead of blocking.
    close(ready[1]);
    Killed killed;
    char done = 0;
    killed.workReturned = child > 0 && read(ready[0], &done, 1) == 1;
    close(ready[0]);
    if (child > 0) {
        // A child that has already left stays a zombie until waitpid, so its id cannot belong to
        // another process yet; the status then shows its own end and not SIGKILL.
        kill(child, SIGKILL);
        waitpid(child, &killed.status, 0);
    }
    return killed;
}

}  // namespace keel::test
