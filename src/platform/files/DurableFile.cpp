#include "platform/files/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/Exception.h"
#include "platform/core/UniqueFd.h"

namespace engine {

namespace {

// Closes the descriptor and, unless told the file was renamed into place, removes the temporary.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target) : m_path(target.string() + ".tmp.XXXXXX") {
        std::vector<char> pattern(m_path.begin(), m_path.end());
        pattern.push_back('\0');
        m_descriptor = ::mkstemp(pattern.data());
        m_path.assign(pattern.data());
        m_created = m_descriptor >= 0;
    }
    ~TemporaryFile() {
        Close();
        if (m_created && !m_renamed) {
            ::unlink(m_path.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool IsOpen() const { return m_descriptor >= 0; }
    int Descriptor() const { return m_descriptor; }
    const std::string& Path() const { return m_path; }
    bool Close() {
        if (m_descriptor < 0) {
            return true;
        }
        const bool closed = ::close(m_descriptor) == 0;
        m_descriptor = -1;
        return closed;
    }
    void MarkRenamed() { m_renamed = true; }

private:
    std::string m_path;
    int m_descriptor = -1;
    bool m_created = false;
    bool m_renamed = false;
};

[[noreturn]] void Fail(const std::filesystem::path& file, const char* step) {
    throw Exception("cannot write " + file.string() + ": " + step + ": " + std::strerror(errno));
}

}  // namespace

void DurableFile::Write(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    TemporaryFile temporary(file);
    if (!temporary.IsOpen()) {
        Fail(file, "create a temporary file");
    }
    // mkstemp makes the file private; what we write is meant to be read (served, shipped).
    if (::fchmod(temporary.Descriptor(), 0644) != 0) {
        Fail(file, "chmod");
    }
    if (!UniqueFd::WriteAll(temporary.Descriptor(), bytes)) {
        Fail(file, "write");
    }
    if (::fsync(temporary.Descriptor()) != 0) {
        Fail(file, "fsync");
    }
    if (!temporary.Close()) {
        Fail(file, "close");
    }
    if (::rename(temporary.Path().c_str(), file.c_str()) != 0) {
        Fail(file, "rename into place");
    }
    temporary.MarkRenamed();
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        Fail(folder, "open the folder");
    }
    const bool synced = ::fsync(descriptor) == 0;
    ::close(descriptor);
    if (!synced) {
        Fail(folder, "fsync the folder");
    }
}

}  // namespace engine
