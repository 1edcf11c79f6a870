#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace engine {
class World;
}

class UpdateUI;

namespace keel::player {

// The update screen drawn on a terminal: the information line with a progress bar on one line
// that is redrawn in place, and a dialog printed with its text and buttons when it appears.
// Draws only what changed since the last call. Lines printed while the bar is shown go through
// PrintAbove, which keeps the bar on the last line: it clears the bar, prints the line and draws
// the bar again below it.
//
// `terminal` receives the screen, `lines` what PrintAbove prints; both may be the same stream
// (standard output and standard error of one terminal). Draw and Finish on the main thread;
// PrintAbove from any thread.
class TerminalUpdateScreen {
public:
    TerminalUpdateScreen(std::FILE* terminal, std::FILE* lines) : m_terminal(terminal), m_lines(lines) {}

    void Draw(const engine::World& world);
    // `line` is complete, ending in a newline.
    void PrintAbove(std::string_view line);
    // Ends the redrawn line so later output starts on a fresh one.
    void Finish();

private:
    void DrawStatus(const UpdateUI& ui);
    void DrawDialog(const UpdateUI& ui);
    void EndStatusLine();

    std::FILE* m_terminal;
    std::FILE* m_lines;
    // Guards the streams and what the terminal shows.
    std::mutex m_mutex;
    std::string m_lastStatus;
    std::string m_lastDialog;
    bool m_statusOnLine = false;
};

}  // namespace keel::player
