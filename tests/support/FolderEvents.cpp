/*
 * Turns the inotify events below a folder into a growing list of changes that a test can wait on.
 * The constructor watches the existing tree; WaitForCount polls the inotify descriptor together
 * with one for the child's end, and ReadQueued maps each event to a relative path through
 * m_watched and adds watches for new folders. Events leave the kernel's queue only during
 * WaitForCount, so changes made between two calls wait there, and the count carries over from call
 * to call.
 */
#include "support/FolderEvents.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace keel::test {

namespace {

// The last two flags make the watch fail on a file or a link, even when one takes a folder's place
// between the listing and the watch.
constexpr std::uint32_t kWatched =
    IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_ONLYDIR | IN_DONT_FOLLOW;

// An event carries one of these bits, at times with IN_ISDIR, so the order of the tests does not
// matter; what is left over is IN_DELETE.
FolderEvents::Kind KindOf(std::uint32_t mask) {
    if ((mask & IN_CREATE) != 0) {
        return FolderEvents::Kind::Created;
    }
    if ((mask & IN_CLOSE_WRITE) != 0) {
        return FolderEvents::Kind::Written;
    }
    if ((mask & IN_MOVED_FROM) != 0) {
        return FolderEvents::Kind::MovedAway;
    }
    return (mask & IN_MOVED_TO) != 0 ? FolderEvents::Kind::MovedInto : FolderEvents::Kind::Removed;
}

// A descriptor that becomes readable once the process has ended.
engine::UniqueFd ProcessEnd(pid_t process) {
    // This also works for a child that has ended but is not reaped: its descriptor is readable at
    // once.
    engine::UniqueFd descriptor(static_cast<int>(::syscall(SYS_pidfd_open, process, 0)));
    if (!descriptor.IsOpen()) {
        throw std::system_error(errno, std::generic_category(), "pidfd_open");
    }
    return descriptor;
}

}  // namespace

// IN_NONBLOCK is what lets ReadQueued return false on an empty queue; without it the final
// draining in WaitForCount would block.
FolderEvents::FolderEvents(const std::filesystem::path& folder, Filter counted)
    : m_folder(folder), m_counted(std::move(counted)), m_inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (!m_inotify.IsOpen()) {
        throw std::system_error(errno, std::generic_category(), "inotify_init1");
    }
    // False because entries that exist already are not changes.
    WatchTree({}, false);
}

bool FolderEvents::WaitForCount(std::size_t count, pid_t process, std::chrono::milliseconds timeout) {
    const engine::UniqueFd ended = ProcessEnd(process);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_changes.size() < count) {
        // Computed anew each round from the fixed deadline, so neither events nor interrupted
        // polls prolong the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd polled[] = {{m_inotify.Get(), POLLIN, 0}, {ended.Get(), POLLIN, 0}};
        if (left.count() <= 0 || (::poll(polled, 2, static_cast<int>(left.count())) < 0 && errno != EINTR)) {
            break;
        }
        if (polled[0].revents != 0) {
            ReadQueued();
        } else if (polled[1].revents != 0) {
            // The last changes may still be queued behind the end.
            while (ReadQueued()) {
            }
            break;
        }
    }
    return m_changes.size() >= count;
}

void FolderEvents::WatchTree(const std::filesystem::path& relative, bool isNew) {
    // The watch comes before the listing so that nothing made in between is missed. In a new
    // folder such an entry can be both listed and reported, and so be kept twice.
    const int watch = ::inotify_add_watch(m_inotify.Get(), (m_folder / relative).c_str(), kWatched);
    if (watch < 0) {
        return;  // gone again already
    }
    // inotify returns the same descriptor for a folder it already watches, so a second visit only
    // renews its path.
    m_watched[watch] = relative;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / relative, error)) {
        const std::filesystem::path path = relative / entry.path().filename();
        // What appeared in a new folder before its watch did is counted as created at least.
        if (isNew && m_counted(path)) {
            m_changes.push_back({Kind::Created, path});
        }
        if (entry.is_directory(error) && !entry.is_symlink(error)) {
            WatchTree(path, isNew);
        }
    }
}

bool FolderEvents::ReadQueued() {
    alignas(inotify_event) char buffer[64 * 1024];
    const ssize_t got = ::read(m_inotify.Get(), buffer, sizeof buffer);
    if (got <= 0) {
        return false;
    }
    for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // The kernel sends this once a watch is gone, for example with its deleted folder;
        // dropping the entry keeps a stale path from being used.
        if ((event->mask & IN_IGNORED) != 0) {
            m_watched.erase(event->wd);
            continue;
        }
        const auto folder = m_watched.find(event->wd);
        // Skips events without a name, which concern the watched folder itself, and a queue
        // overflow, whose descriptor is -1.
        if (folder == m_watched.end() || event->len == 0) {
            continue;
        }
        const std::filesystem::path path = folder->second / event->name;
        // What WatchTree finds inside is kept before the folder's own change, which is added
        // below.
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && (event->mask & IN_ISDIR) != 0) {
            WatchTree(path, true);
        }
        if (m_counted(path)) {
            m_changes.push_back({KindOf(event->mask), path});
        }
    }
    return true;
}

}  // namespace keel::test
