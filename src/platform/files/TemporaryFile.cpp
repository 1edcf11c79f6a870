/*
 * Writes a file under a temporary name beside its target and moves it to the final name once its
 * content is on disk. Create opens the temporary file, Write fills it, and Place flushes it,
 * renames it and flushes the folder, in that order, so that the final name never refers to content
 * that was not flushed. m_Owned says whether the destructor still has to remove the temporary
 * name.
 */
#include "platform/files/TemporaryFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/files/DurableFolder.h"
#include "platform/files/RenameIntoPlace.h"
#include "platform/files/TemporaryName.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

constexpr mode_t kFileMode = 0644;

// A bare name such as "a.txt" has an empty parent path, which cannot be opened as a folder; "."
// stands for it.
fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

std::string SystemReason() {
    return std::strerror(errno);
}

}  // namespace

Outcome<TemporaryFile> TemporaryFile::Create(fs::path target) {
    const fs::path folder = FolderOf(target);
    fs::path path = folder / TemporaryName::Next();
    Outcome<UniqueFd> file = CreateIn(AT_FDCWD, path.string());
    if (!file.IsSuccess()) {
        return Failure{"cannot write " + target.string() + ": create a temporary file: " + file.GetError()};
    }
    return TemporaryFile(std::move(target), std::move(path), std::move(file).TakeValue());
}

Outcome<UniqueFd> TemporaryFile::CreateIn(int folder, const std::string& name) {
    UniqueFd file(
        ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!file.IsOpen()) {
        return Failure{SystemReason()};
    }
    // What keel writes is meant to be read (served, shipped, loaded by another process).
    if (::fchmod(file.Get(), kFileMode) != 0) {
        // Taken before the clean-up, whose own calls may overwrite errno.
        const std::string reason = SystemReason();
        file.Close();
        ::unlinkat(folder, name.c_str(), 0);
        return Failure{reason};
    }
    return file;
}

Outcome<bool> TemporaryFile::WriteAndPlace(const fs::path& target, std::span<const std::uint8_t> bytes,
                                           ExistingFiles existing) {
    Outcome<TemporaryFile> created = Create(target);
    if (!created.IsSuccess()) {
        return Failure{created.GetError()};
    }
    TemporaryFile& temporary = created.GetValue();
    if (Outcome<> written = temporary.Write(bytes); !written.IsSuccess()) {
        // Returning here destroys `created`, and with it the half-written temporary file.
        return Failure{written.GetError()};
    }
    return temporary.Place(existing);
}

TemporaryFile::TemporaryFile(fs::path target, fs::path path, UniqueFd file)
    : m_Target(std::move(target)), m_Path(std::move(path)), m_File(std::move(file)) {}

// The source gives up ownership; otherwise its destructor would unlink the file this object now
// writes.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_Target(std::move(other.m_Target)),
      m_Path(std::move(other.m_Path)),
      m_File(std::move(other.m_File)),
      m_Owned(std::exchange(other.m_Owned, false)) {}

TemporaryFile::~TemporaryFile() {
    m_File.Close();
    if (m_Owned) {
        ::unlink(m_Path.c_str());
    }
}

Outcome<> TemporaryFile::Write(std::span<const std::uint8_t> bytes) {
    if (!UniqueFd::WriteAll(m_File.Get(), bytes)) {
        return Failed("write", SystemReason());
    }
    return Success();
}

Outcome<> TemporaryFile::Close() {
    if (!m_File.Close()) {
        return Failed("close", SystemReason());
    }
    return Success();
}

Outcome<bool> TemporaryFile::Place(ExistingFiles existing) {
    if (Outcome<> flushed = FlushContent(); !flushed.IsSuccess()) {
        return Failure{flushed.GetError()};
    }
    Outcome<bool> renamed = RenameIntoPlace::Rename(AT_FDCWD, m_Path.c_str(), m_Target.c_str(), existing);
    if (!renamed.IsSuccess()) {
        return Failed("rename into place", renamed.GetError());
    }
    // Cleared only after the rename call succeeded: on a failure above, the destructor still
    // removes the temporary file. From here on the name is dealt with, by the rename or by the
    // unlink below.
    m_Owned = false;
    if (!renamed.GetValue()) {
        ::unlink(m_Path.c_str());
        return false;
    }
    // The new name is an entry of the folder, so it needs a flush of its own. A failure here is
    // reported although the file already has its final name.
    if (Outcome<> folder = DurableFolder::Flush(FolderOf(m_Target)); !folder.IsSuccess()) {
        return Failure{"cannot write " + m_Target.string() + ": " + folder.GetError()};
    }
    return true;
}

Outcome<> TemporaryFile::FlushContent() {
    // Closed earlier through Close(), so the descriptor is gone; reading access is enough for
    // fsync.
    if (!m_File.IsOpen()) {
        // Reopened by path: the writer may have put another file there.
        m_File = UniqueFd(::open(m_Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!m_File.IsOpen()) {
            return Failed("open the temporary file", SystemReason());
        }
    }
    if (::fsync(m_File.Get()) != 0) {
        return Failed("fsync", SystemReason());
    }
    // Closed before the rename, so that an error reported by close still keeps the file from being
    // placed.
    return Close();
}

Failure TemporaryFile::Failed(std::string_view step, std::string_view reason) const {
    return Failure{"cannot write " + m_Target.string() + ": " + std::string(step) + ": " +
                   std::string(reason)};
}

}  // namespace engine
