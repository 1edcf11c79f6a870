#include "platform/files/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "platform/core/Exception.h"
#include "platform/core/UniqueFd.h"

namespace {

constexpr int kNameAttempts = 100;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& file, int error) {
    throw engine::Exception("cannot " + what + " " + file.string() + ": " + std::strerror(error));
}

void Flush(const std::filesystem::path& file, int openFlags) {
    engine::UniqueFd fd(::open(file.c_str(), openFlags | O_CLOEXEC));
    if (!fd.IsOpen()) {
        Fail("open", file, errno);
    }
    if (::fsync(fd.Get()) != 0 || !fd.Close()) {
        Fail("flush", file, errno);
    }
}

std::string RandomSuffix() {
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string suffix(6, ' ');
    for (char& letter : suffix) {
        letter = kLetters[pick(generator)];
    }
    return suffix;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target)
    : m_target(std::move(target)), m_temporary(CreateTemporarySibling(m_target)) {}

AtomicFile::~AtomicFile() {
    if (!m_committed) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
    }
}

std::filesystem::path AtomicFile::CreateTemporarySibling(const std::filesystem::path& target) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += "." + RandomSuffix() + ".tmp";
        engine::UniqueFd fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd.IsOpen()) {
            // The umask must not make a file meant to be shipped or served unreadable to others.
            if (::fchmod(fd.Get(), 0644) != 0 || !fd.Close()) {
                const int error = errno;
                ::unlink(candidate.c_str());
                Fail("create", candidate, error);
            }
            return candidate;
        }
        if (errno != EEXIST) {
            Fail("create a temporary file for", target, errno);
        }
    }
    Fail("create a temporary file for", target, EEXIST);
}

void AtomicFile::Commit() {
    Flush(m_temporary, O_RDONLY);
    if (std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail("rename " + m_temporary.string() + " to", m_target, errno);
    }
    m_committed = true;
    const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
    Flush(folder, O_RDONLY | O_DIRECTORY);
}
