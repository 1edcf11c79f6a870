#pragma once

#include "platform/core/LogSink.h"

namespace engine {

// Writes each entry to standard error in the decorated form of LogSink::DecoratedLine.
class ConsoleLogSink final : public LogSink {
public:
    void Write(LogType type, std::string_view line) override;
};

}  // namespace engine
