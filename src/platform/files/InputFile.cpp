#include "platform/files/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace engine {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

Failure Problem(const std::filesystem::path& file, const std::string& problem) {
    return Failure{file.string() + ": " + problem};
}

Failure SystemProblem(const std::filesystem::path& file) {
    return Problem(
        file, errno == ENOENT ? "missing" : "cannot be read (" + std::string(std::strerror(errno)) + ")");
}

// Everything `file` holds, as bytes or as text.
template <class Buffer>
Outcome<Buffer> ReadAll(const std::filesystem::path& file) {
    Outcome<UniqueFd> opened = InputFile::Open(file);
    if (!opened.IsSuccess()) {
        return Failure{opened.GetError()};
    }
    const UniqueFd descriptor = std::move(opened).TakeValue();
    Buffer content;
    // Room for the whole file at once: a buffer that doubled as it grew would briefly hold its old
    // and its new memory, up to three times the file (a downloaded archive read back is large).
    if (struct stat status; ::fstat(descriptor.Get(), &status) == 0 && status.st_size > 0) {
        content.reserve(static_cast<std::size_t>(status.st_size));
    }
    std::array<char, kChunkBytes> chunk;
    for (;;) {
        const ssize_t got = ::read(descriptor.Get(), chunk.data(), chunk.size());
        if (got == 0) {
            return content;
        }
        if (got < 0 && errno != EINTR) {
            return SystemProblem(file);
        }
        if (got > 0) {
            content.insert(content.end(), chunk.begin(), chunk.begin() + got);
        }
    }
}

}  // namespace

Outcome<UniqueFd> InputFile::Open(const std::filesystem::path& file) {
    // Non-blocking, so that a pipe or a device planted at the path cannot stall the open.
    UniqueFd descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!descriptor.IsOpen()) {
        return SystemProblem(file);
    }
    struct stat status {};
    if (::fstat(descriptor.Get(), &status) != 0) {
        return SystemProblem(file);
    }
    if (S_ISDIR(status.st_mode)) {
        return Problem(file, "is a folder, not a file");
    }
    if (!S_ISREG(status.st_mode)) {
        return Problem(file, "is not a regular file");
    }
    return descriptor;
}

Outcome<std::vector<std::uint8_t>> InputFile::ReadBytes(const std::filesystem::path& file) {
    return ReadAll<std::vector<std::uint8_t>>(file);
}

Outcome<std::string> InputFile::ReadText(const std::filesystem::path& file) {
    return ReadAll<std::string>(file);
}

}  // namespace engine
