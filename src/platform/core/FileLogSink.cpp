/*
 * Appends decorated log lines to a file through a raw descriptor, with no buffer of its own. The
 * constructor throws if opening fails, so a constructed sink holds an open descriptor until its
 * destructor closes it.
 */
#include "platform/core/FileLogSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/core/Exception.h"

namespace engine {

FileLogSink::FileLogSink(const std::filesystem::path& path)
    : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644)) {
    if (m_fd < 0) {
        throw Exception("cannot open log file " + path.string() + ": " + std::strerror(errno));
    }
}

FileLogSink::~FileLogSink() {
    ::close(m_fd);
}

void FileLogSink::Write(LogType type, std::string_view line) {
    const std::string decorated = DecoratedLine(type, line);
    const char* next = decorated.data();
    size_t left = decorated.size();
    // write may accept only part of the entry, so the loop continues at the first unwritten byte.
    while (left > 0) {
        const ssize_t written = ::write(m_fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;  // nowhere left to report a failing log file
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
}

}  // namespace engine
