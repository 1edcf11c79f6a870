#pragma once

#include <string_view>

#include "apps/player/TerminalUpdateScreen.h"
#include "platform/core/LogSink.h"

namespace keel::player {

// The engine log's console output while the terminal update screen is drawn: each entry, in the
// console's decorated form, is printed above the progress line instead of across it. The screen
// must outlive the sink's place among the log's sinks.
class TerminalLogSink final : public engine::LogSink {
public:
    explicit TerminalLogSink(TerminalUpdateScreen& screen) : m_screen(screen) {}

    void Write(engine::LogType type, std::string_view line) override;

private:
    TerminalUpdateScreen& m_screen;
};

}  // namespace keel::player
