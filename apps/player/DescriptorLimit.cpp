/*
 * Lifts the process's soft limit of open files to its hard limit and reports the value reached, or
 * the system's reason for failing.
 */
#include "apps/player/DescriptorLimit.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace keel::player {

engine::Outcome<std::uint64_t> DescriptorLimit::RaiseToHard() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return engine::Failure{std::string("cannot read the descriptor limit: ") + std::strerror(errno)};
    }
    // Equal limits need no system call, so a process already at its hard limit succeeds without
    // setting anything.
    if (limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return engine::Failure{"cannot raise the descriptor limit to " + std::to_string(limit.rlim_max) + ": " +
                                   std::strerror(errno)};
        }
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace keel::player
