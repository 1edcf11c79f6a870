#pragma once

#include <memory>
#include <optional>

#include "apps/player/InputScript.h"
#include "apps/player/PlayerOptions.h"
#include "apps/player/TerminalUpdateScreen.h"

namespace engine {
class LogSink;
class World;
}  // namespace engine

namespace keel::player {

// Runs an application package: builds the world from the package and the command line, loads
// the first scene and runs frames on the real clock until the game quits or the stop condition
// holds.
class Player {
public:
    explicit Player(PlayerOptions options);
    ~Player();

    // Throws engine::Exception (or another std::exception) for a package or folder that cannot be
    // used; returns the exit status otherwise.
    int Run();

private:
    std::unique_ptr<engine::World> MakeWorld() const;
    // The command line's settings and screen.
    void ApplySettings(engine::World& world) const;
    // Throws engine::Exception for a script that cannot be read or used.
    std::optional<InputScript> ReadInputScript() const;
    bool ShouldStop(const engine::World& world, double startedAt) const;
    void ConfirmDialogs(const engine::World& world) const;

    // Exit status of a run that ended without the game starting although --until started asked
    // for it (the update failed, or the time ran out).
    static constexpr int kNotStarted = 3;

    PlayerOptions m_options;
    std::shared_ptr<engine::LogSink> m_fileLog;
    std::unique_ptr<TerminalUpdateScreen> m_screen;
    // Takes the console's place among the log's sinks while the screen is drawn.
    std::shared_ptr<engine::LogSink> m_screenLog;
};

}  // namespace keel::player
