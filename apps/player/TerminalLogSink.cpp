/*
 * Turns each log entry into its decorated line and hands it to the screen, whose PrintAbove does
 * the locking.
 */
#include "apps/player/TerminalLogSink.h"

namespace keel::player {

void TerminalLogSink::Write(engine::LogType type, std::string_view line) {
    m_screen.PrintAbove(DecoratedLine(type, line));
}

}  // namespace keel::player
