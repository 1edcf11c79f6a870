/*
 * Sends each decorated log line to standard error and flushes it before returning.
 */
#include "platform/core/ConsoleLogSink.h"

#include <cstdio>

namespace engine {

void ConsoleLogSink::Write(LogType type, std::string_view line) {
    const std::string decorated = DecoratedLine(type, line);
    std::fwrite(decorated.data(), 1, decorated.size(), stderr);
    std::fflush(stderr);
}

}  // namespace engine
