#pragma once

#include <cstdio>
#include <string>

namespace engine {
class World;
}

class UpdateUI;

namespace keel::player {

// The update screen drawn on a terminal: the information line with a progress bar on one line
// that is redrawn in place, and a dialog printed with its text and buttons when it appears.
// Draws only what changed since the last call. Main thread.
class TerminalUpdateScreen {
public:
    explicit TerminalUpdateScreen(std::FILE* terminal) : m_terminal(terminal) {}

    void Draw(const engine::World& world);
    // Ends the redrawn line so later output starts on a fresh one.
    void Finish();

private:
    void DrawStatus(const UpdateUI& ui);
    void DrawDialog(const UpdateUI& ui);

    std::FILE* m_terminal;
    std::string m_lastStatus;
    std::string m_lastDialog;
    bool m_statusOnLine = false;
};

}  // namespace keel::player
