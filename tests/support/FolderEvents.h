#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "platform/core/UniqueFd.h"

namespace keel::test {

// The changes made below a folder, seen as they happen (inotify), for tests that stop a process at
// its N-th change: an entry created, a file written and closed, an entry renamed away or into place,
// an entry removed. Folders created below the folder are watched once their creation is seen; what
// was made inside one before that counts as created only, and its other changes are missed, so a
// count is a moment to act at, not an exact tally.
// One thread uses an object.
class FolderEvents {
public:
    enum class Kind { Created, Written, MovedAway, MovedInto, Removed };
    struct Change {
        Kind kind;
        std::filesystem::path path;  // relative to the folder
    };
    using Filter = std::function<bool(const std::filesystem::path& relative)>;

    // Watches `folder`, which must exist, and the folders below it; only changes whose relative path
    // passes `counted` are kept. Throws std::system_error when inotify cannot be set up.
    FolderEvents(const std::filesystem::path& folder, Filter counted);
    FolderEvents(const FolderEvents&) = delete;
    FolderEvents& operator=(const FolderEvents&) = delete;

    // Waits until `count` changes have been kept in all, the child `process` has ended (it is not
    // reaped) or `timeout` has passed; whether `count` was reached.
    bool WaitForCount(std::size_t count, pid_t process, std::chrono::milliseconds timeout);
    // Every change kept so far, in order, including those that arrived with the last one counted.
    const std::vector<Change>& Changes() const { return m_changes; }

private:
    // Watches the folder and the folders below it; for a folder that has just been created, what is
    // already in it is kept as created.
    void WatchTree(const std::filesystem::path& relative, bool isNew);
    // Reads what is queued; false when nothing was.
    bool ReadQueued();

    std::filesystem::path m_folder;
    Filter m_counted;
    engine::UniqueFd m_inotify;
    std::map<int, std::filesystem::path> m_watched;  // watch descriptor to relative folder
    std::vector<Change> m_changes;
};

}  // namespace keel::test
