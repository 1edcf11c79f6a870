#include "support/LogCapture.h"

#include <algorithm>
#include <functional>

#include "platform/core/Log.h"

namespace keel::test {

namespace {

std::vector<engine::CaptureLogSink*>& LiveCaptures() {
    static std::vector<engine::CaptureLogSink*> live;
    return live;
}

std::vector<std::string> LinesWhere(const engine::CaptureLogSink& log,
                                    const std::function<bool(const engine::CaptureLogSink::Entry&)>& keep) {
    std::vector<std::string> lines;
    for (const engine::CaptureLogSink::Entry& entry : log.Entries()) {
        if (keep(entry)) {
            lines.push_back(entry.line);
        }
    }
    return lines;
}

}  // namespace

LogCapture::LogCapture() : m_sink(std::make_shared<engine::CaptureLogSink>()) {
    if (LiveCaptures().empty()) {
        engine::Log::ClearSinks();
    }
    LiveCaptures().push_back(m_sink.get());
    engine::Log::AddSink(m_sink);
}

LogCapture::~LogCapture() {
    engine::Log::RemoveSink(m_sink);
    std::erase(LiveCaptures(), m_sink.get());
    if (LiveCaptures().empty()) {
        engine::Log::ResetSinks();
    }
}

std::vector<std::string> LogLines(const engine::CaptureLogSink& log) {
    return LinesWhere(log, [](const engine::CaptureLogSink::Entry&) { return true; });
}

std::vector<std::string> LogLines(const engine::CaptureLogSink& log, std::string_view piece) {
    return LinesWhere(log, [piece](const engine::CaptureLogSink::Entry& entry) {
        return entry.line.find(piece) != std::string::npos;
    });
}

std::vector<std::string> LogLines(const engine::CaptureLogSink& log, engine::LogType type) {
    return LinesWhere(log, [type](const engine::CaptureLogSink::Entry& entry) { return entry.type == type; });
}

}  // namespace keel::test
