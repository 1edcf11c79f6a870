#include "platform/files/DurableFileBatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "platform/core/Exception.h"
#include "platform/files/RenameIntoPlace.h"
#include "platform/files/TemporaryFile.h"
#include "platform/files/TemporaryName.h"

namespace engine {

namespace {

constexpr mode_t kFolderMode = 0755;

std::string Joined(std::span<const std::string> segments) {
    std::string text;
    for (const std::string& segment : segments) {
        text += text.empty() ? segment : "/" + segment;
    }
    return text;
}

[[noreturn]] void Fail(const std::string& what, int error) {
    throw Exception(what + ": " + std::strerror(error));
}

// Why `name` in `parent` cannot be opened as a folder; the open fails alike for a link and a file.
[[noreturn]] void FailFolder(int parent, const std::string& name, std::span<const std::string> segments,
                             int error) {
    const std::string what = "folder \"" + Joined(segments) + "\"";
    struct stat status;
    if (error == ENOTDIR || error == ELOOP || error == EEXIST) {
        const bool link =
            ::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
        throw Exception(what + (link ? ": a symbolic link is in the way" : ": a file is in the way"));
    }
    Fail(what, error);
}

int OpenChildFolder(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder at `segments` below `root` one segment at a time, never following a link.
// When `created` is set, missing folders are made and `created(depth)` is told of each one this
// call made; otherwise a missing folder gives a closed descriptor.
UniqueFd WalkFolder(int root, std::span<const std::string> segments,
                    const std::function<void(std::size_t)>* created) {
    UniqueFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current.IsOpen()) {
        Fail("output folder", errno);
    }
    for (std::size_t depth = 0; depth < segments.size(); ++depth) {
        const std::string& name = segments[depth];
        int child = OpenChildFolder(current.Get(), name);
        if (child < 0 && errno == ENOENT) {
            if (created == nullptr) {
                return UniqueFd();
            }
            if (::mkdirat(current.Get(), name.c_str(), kFolderMode) == 0) {
                (*created)(depth + 1);
            } else if (errno != EEXIST) {
                FailFolder(current.Get(), name, segments.first(depth + 1), errno);
            }
            child = OpenChildFolder(current.Get(), name);
        }
        if (child < 0) {
            FailFolder(current.Get(), name, segments.first(depth + 1), errno);
        }
        current = UniqueFd(child);
    }
    return current;
}

UniqueFd OpenRoot(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        throw Exception("output folder " + folder.string() + ": " + error.message());
    }
    UniqueFd root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.IsOpen()) {
        Fail("output folder " + folder.string(), errno);
    }
    return root;
}

}  // namespace

DurableFileBatch::DurableFileBatch(const std::filesystem::path& folder, ExistingFiles existing)
    : m_Existing(existing), m_Root(OpenRoot(folder)) {}

DurableFileBatch::~DurableFileBatch() {
    if (!m_Committed) {
        Discard();
    }
}

void DurableFileBatch::MakeFolder(const SafeEntryPath& folder) {
    OpenFolder(folder.Segments(), true);
}

bool DurableFileBatch::Keeps(const SafeEntryPath& file) const {
    if (m_Existing != ExistingFiles::Keep) {
        return false;
    }
    const UniqueFd folder = OpenExistingFolder(file.ParentSegments());
    struct stat status;
    return folder.IsOpen() &&
           ::fstatat(folder.Get(), std::string(file.FileName()).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

void DurableFileBatch::WriteFile(const SafeEntryPath& file, const Producer& produce) {
    const UniqueFd folder = OpenFolder(file.ParentSegments(), true);
    // Found now rather than by the rename in Commit, when other files may be in place already.
    struct stat status;
    if (::fstatat(folder.Get(), std::string(file.FileName()).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(status.st_mode)) {
        throw Exception("a folder is in the way");
    }
    std::string temporaryName = TemporaryName::Next();
    Outcome<UniqueFd> created = TemporaryFile::CreateIn(folder.Get(), temporaryName);
    if (!created.IsSuccess()) {
        throw Exception("create a temporary file: " + created.GetError());
    }
    UniqueFd output = std::move(created).TakeValue();
    try {
        produce([&output](std::span<const std::uint8_t> chunk) {
            if (!UniqueFd::WriteAll(output.Get(), chunk)) {
                Fail("write", errno);
            }
        });
        // Starts writing the data back now, while later files are still being made, so the
        // syncfs of Commit finds little left to wait for.
        ::sync_file_range(output.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        if (!output.Close()) {
            Fail("close", errno);
        }
    } catch (...) {
        ::unlinkat(folder.Get(), temporaryName.c_str(), 0);
        throw;
    }
    std::lock_guard lock(m_Mutex);
    m_Pending.push_back({file, std::move(temporaryName)});
}

void DurableFileBatch::Commit() {
    std::lock_guard lock(m_Mutex);
    if (::syncfs(m_Root.Get()) != 0) {
        Fail("make the files durable", errno);
    }
    std::map<std::string, std::vector<std::size_t>> byFolder;
    for (std::size_t index = 0; index < m_Pending.size(); ++index) {
        byFolder[Joined(m_Pending[index].file.ParentSegments())].push_back(index);
    }
    for (const auto& [text, indices] : byFolder) {
        const UniqueFd folder = OpenExistingFolder(m_Pending[indices.front()].file.ParentSegments());
        if (!folder.IsOpen()) {
            Fail("folder \"" + text + "\"", ENOENT);
        }
        PlaceAll(indices, folder.Get());
    }
    // One journal commit for every folder at once; an fsync per folder costs one each.
    if (::syncfs(m_Root.Get()) != 0) {
        Fail("make the renames durable", errno);
    }
    m_Committed = true;
}

UniqueFd DurableFileBatch::OpenFolder(std::span<const std::string> segments, bool create) {
    if (!create) {
        return OpenExistingFolder(segments);
    }
    const std::function<void(std::size_t)> created = [this, segments](std::size_t depth) {
        std::lock_guard lock(m_Mutex);
        m_CreatedFolders.emplace_back(segments.begin(),
                                      segments.begin() + static_cast<std::ptrdiff_t>(depth));
    };
    return WalkFolder(m_Root.Get(), segments, &created);
}

UniqueFd DurableFileBatch::OpenExistingFolder(std::span<const std::string> segments) const {
    return WalkFolder(m_Root.Get(), segments, nullptr);
}

void DurableFileBatch::PlaceAll(const std::vector<std::size_t>& pending, int folder) {
    for (const std::size_t index : pending) {
        Pending& file = m_Pending[index];
        const std::string name(file.file.FileName());
        // A file that something put at the path while the batch ran is kept as it is.
        const Outcome<bool> renamed =
            RenameIntoPlace::Rename(folder, file.temporaryName.c_str(), name.c_str(), m_Existing);
        if (!renamed.IsSuccess()) {
            throw Exception("put \"" + file.file.Text() + "\" in place: " + renamed.GetError());
        }
        if (!renamed.GetValue()) {
            ::unlinkat(folder, file.temporaryName.c_str(), 0);
        }
        file.placed = true;
    }
}

void DurableFileBatch::Discard() noexcept {
    std::lock_guard lock(m_Mutex);
    for (const Pending& file : m_Pending) {
        if (file.placed) {
            continue;
        }
        try {
            const UniqueFd folder = OpenExistingFolder(file.file.ParentSegments());
            if (folder.IsOpen()) {
                ::unlinkat(folder.Get(), file.temporaryName.c_str(), 0);
            }
        } catch (const std::exception&) {
            // The folder went away or was replaced: its temporary file went with it.
        }
    }
    std::sort(m_CreatedFolders.begin(), m_CreatedFolders.end(),
              [](const auto& left, const auto& right) { return left.size() > right.size(); });
    for (const std::vector<std::string>& created : m_CreatedFolders) {
        const std::span<const std::string> segments(created);
        try {
            const UniqueFd parent = OpenExistingFolder(segments.first(segments.size() - 1));
            // Fails, as it should, for a folder that holds anything.
            if (parent.IsOpen()) {
                ::unlinkat(parent.Get(), segments.back().c_str(), AT_REMOVEDIR);
            }
        } catch (const std::exception&) {
            // Not removable: left in place, empty or not.
        }
    }
}

}  // namespace engine
