/*
 * Keeps the bytes of an unfinished download in a file, so that a later attempt can continue it,
 * and computes the SHA-256 of the whole content along the way. Open() keeps what the file already
 * holds; Start() then cuts it to the byte where the answer begins, digests the part that stays and
 * moves to its end. Write() extends file and digest together, and Digest() yields the result once.
 * File names are derived from an identity text, which lets SweepExcept() recognise leftovers by
 * name.
 */
#include "platform/net/PartialFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace engine {

namespace {

constexpr std::string_view kPrefix = ".keel-partial-";
constexpr std::size_t kNameDigits = 32;
constexpr std::size_t kReadBackBytes = std::size_t{1} << 20;

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string SystemReason() {
    return std::strerror(errno);
}

}  // namespace

// The same identity gives the same name each time, which is how a later attempt finds the file.
// With 14 characters of prefix and 32 hex digits, half of the SHA-256, a name is 46 characters
// long.
std::string PartialFile::NameFor(std::string_view identity) {
    const Sha256Digest::Value digest =
        Sha256Digest::OfBytes({reinterpret_cast<const std::uint8_t*>(identity.data()), identity.size()});
    return std::string(kPrefix) + Sha256Digest::ToHex(digest).substr(0, kNameDigits);
}

// Demands the exact form NameFor() produces, lower-case digits included, since a match may lead to
// the file being deleted.
bool PartialFile::IsPartial(std::string_view fileName) {
    if (!fileName.starts_with(kPrefix) || fileName.size() != kPrefix.size() + kNameDigits) {
        return false;
    }
    const std::string_view digits = fileName.substr(kPrefix.size());
    return std::all_of(digits.begin(), digits.end(), IsLowerHex);
}

Outcome<std::uint64_t> PartialFile::SweepExcept(const std::filesystem::path& folder,
                                                const std::vector<std::string>& keep) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        // A folder that does not exist holds nothing to sweep, so it counts as success with 0
        // files removed.
        if (error == std::errc::no_such_file_or_directory) {
            return std::uint64_t{0};
        }
        return Failure{"cannot sweep the partial downloads of " + folder.string() + ": " + error.message()};
    }
    std::uint64_t removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // is_regular_file() follows links, so symbolic links are ruled out separately. A file that
        // cannot be removed is passed over and not counted; the sweep goes on.
        if (IsPartial(name) && std::find(keep.begin(), keep.end(), name) == keep.end() &&
            entry.is_regular_file(error) && !entry.is_symlink(error) &&
            std::filesystem::remove(entry.path(), error)) {
            ++removed;
        }
    }
    return removed;
}

Outcome<std::shared_ptr<PartialFile>> PartialFile::Open(const std::filesystem::path& path) {
    // There is no O_TRUNC, because the bytes already held are what a resumed download builds on.
    // O_NOFOLLOW makes the call fail if the last part of the path is a symbolic link.
    UniqueFd file(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file.IsOpen()) {
        return Failure{path.string() + ": cannot open the partial download: " + SystemReason()};
    }
    struct stat status;
    // Asks the open descriptor rather than the path, so the answer is about the very file that
    // will be written, even if the path is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return Failure{path.string() + ": the partial download is not a regular file"};
    }
    return std::shared_ptr<PartialFile>(
        new PartialFile(path, std::move(file), static_cast<std::uint64_t>(status.st_size)));
}

PartialFile::PartialFile(std::filesystem::path path, UniqueFd file, std::uint64_t heldBytes)
    : m_path(std::move(path)), m_file(std::move(file)), m_heldBytes(heldBytes) {}

Outcome<> PartialFile::Start(std::uint64_t offset) {
    // With 500 bytes held, an answer from byte 600 would leave a gap and is refused with the file
    // untouched. One from byte 300 cuts the file to 300 bytes, and one from byte 0 starts it
    // afresh.
    if (offset > m_heldBytes) {
        m_rangeRefused = true;
        return Failure{"the answer starts at byte " + std::to_string(offset) + ", past the " +
                       std::to_string(m_heldBytes) + " bytes of " + m_path.string()};
    }
    if (::ftruncate(m_file.Get(), static_cast<off_t>(offset)) != 0) {
        return Failed("cut");
    }
    m_heldBytes = offset;
    m_digest = std::make_unique<Sha256Digest>();
    // The digest must cover the file from its first byte, and SHA-256 takes its input in order, so
    // the kept bytes go in before any new ones.
    if (const Outcome<> digested = DigestHeld(offset); !digested.IsSuccess()) {
        return digested;
    }
    // Reading back with pread() leaves the file position alone, so it has to be set for the writes
    // that follow.
    if (::lseek(m_file.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return Failed("seek in");
    }
    return Success();
}

// Reads in pieces of at most 1 MiB: 2,500,000 bytes take two full pieces and one of 402,848. For 0
// bytes the buffer is empty and the loop does not run.
Outcome<> PartialFile::DigestHeld(std::uint64_t bytes) {
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, kReadBackBytes)));
    for (std::uint64_t done = 0; done < bytes;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, chunk.size()));
        const ssize_t got = ::pread(m_file.Get(), chunk.data(), want, static_cast<off_t>(done));
        // A signal interrupted the read before it got anything, so the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A read of 0 means that the file ended before the expected length, so something
            // shortened it in the meantime. It sets no errno, hence the separate text.
            return got < 0 ? Failed("read back") : Failure{m_path.string() + ": shorter than it was"};
        }
        m_digest->Update({chunk.data(), static_cast<std::size_t>(got)});
        done += static_cast<std::uint64_t>(got);
    }
    return Success();
}

// Needs a Start() before it, which creates the digest. The digest is fed only after the write has
// succeeded, so it never includes bytes of a failed one.
Outcome<> PartialFile::Write(std::span<const std::uint8_t> bytes) {
    if (!UniqueFd::WriteAll(m_file.Get(), bytes)) {
        return Failed("write");
    }
    m_digest->Update(bytes);
    return Success();
}

std::optional<Sha256Digest::Value> PartialFile::Digest() {
    if (!m_digest) {
        return std::nullopt;
    }
    const Sha256Digest::Value value = m_digest->Final();
    // A finished digest cannot take more input, so it is dropped; further calls return nothing
    // until Start() makes a new one.
    m_digest.reset();
    return value;
}

Outcome<> PartialFile::Clear() {
    if (::ftruncate(m_file.Get(), 0) != 0) {
        return Failed("empty");
    }
    m_heldBytes = 0;
    return Success();
}

// Reads errno, so it must be called straight after the failing system call, before another call
// can change the value.
Failure PartialFile::Failed(std::string_view step) const {
    return Failure{"cannot " + std::string(step) + " the partial download " + m_path.string() + ": " +
                   SystemReason()};
}

}  // namespace engine
