#pragma once

#include <filesystem>

#include "platform/core/LogSink.h"

namespace engine {

// Appends each entry, decorated as by LogSink::DecoratedLine, to a file. Every entry goes to the
// kernel in one write before Write returns, so a crash of the process keeps what was logged.
// Owns the file descriptor; not copyable.
class FileLogSink final : public LogSink {
public:
    // Opens (creating if needed) the file for appending; throws engine::Exception naming the path
    // and the reason when it cannot be opened.
    explicit FileLogSink(const std::filesystem::path& path);
    ~FileLogSink() override;
    FileLogSink(const FileLogSink&) = delete;
    FileLogSink& operator=(const FileLogSink&) = delete;

    void Write(LogType type, std::string_view line) override;

private:
    int m_fd;
};

}  // namespace engine
