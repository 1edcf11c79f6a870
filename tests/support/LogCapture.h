#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CaptureLogSink.h"
#include "platform/core/LogType.h"

namespace keel::test {

// The engine log kept in memory for as long as this object lives, and kept off the console: while
// any capture lives, captures are the log's only sinks, each hearing every entry (a test world made
// inside a test that captures leaves the test's capture in place). Once the last capture is gone,
// the log is back to its start-up sink. Made and destroyed on the test's thread; the log may be
// written from any thread meanwhile.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    engine::CaptureLogSink& log() const { return *m_sink; }
    // The sink itself, for tests of the log's own sink list.
    const std::shared_ptr<engine::CaptureLogSink>& sink() const { return m_sink; }

private:
    std::shared_ptr<engine::CaptureLogSink> m_sink;
};

// The lines of the captured entries, in order: all of them, those containing `piece`, or those of
// one type.
std::vector<std::string> LogLines(const engine::CaptureLogSink& log);
std::vector<std::string> LogLines(const engine::CaptureLogSink& log, std::string_view piece);
std::vector<std::string> LogLines(const engine::CaptureLogSink& log, engine::LogType type);

}  // namespace keel::test
