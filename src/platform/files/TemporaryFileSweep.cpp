#include "platform/files/TemporaryFileSweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/UniqueFd.h"
#include "platform/files/TemporaryName.h"

namespace engine {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct CloseFolder {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// The entries of an open folder, read at once so the removals do not disturb the reading.
std::vector<std::string> EntryNames(int folder) {
    std::vector<std::string> names;
    const int reader = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (reader < 0) {
        return names;
    }
    const std::unique_ptr<DIR, CloseFolder> entries(::fdopendir(reader));
    if (!entries) {
        ::close(reader);
        return names;
    }
    while (const dirent* entry = ::readdir(entries.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

void SweepFolder(int folder, TemporaryFileSweep::Removed& removed) {
    for (const std::string& name : EntryNames(folder)) {
        struct stat status;
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // Opened without following a link, in case the folder was swapped for one meanwhile.
            const UniqueFd child(::openat(folder, name.c_str(), kFolderFlags));
            if (child.IsOpen()) {
                SweepFolder(child.Get(), removed);
            }
        } else if (S_ISREG(status.st_mode) && TemporaryName::IsTemporary(name) &&
                   !TemporaryName::IsOwn(name) && ::unlinkat(folder, name.c_str(), 0) == 0) {
            ++removed.files;
            removed.bytes += static_cast<std::uint64_t>(status.st_size);
        }
    }
}

}  // namespace

Outcome<TemporaryFileSweep::Removed> TemporaryFileSweep::Sweep(const std::filesystem::path& folder) {
    // The folder itself may be a link (a data folder placed elsewhere); nothing below it is followed.
    const UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.IsOpen()) {
        if (errno == ENOENT) {
            return Removed{};
        }
        return Failure{"cannot sweep the temporary files of " + folder.string() + ": " +
                       std::strerror(errno)};
    }
    Removed removed;
    SweepFolder(root.Get(), removed);
    return removed;
}

}  // namespace engine
