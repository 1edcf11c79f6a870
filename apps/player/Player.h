#pragma once

#include <memory>

#include "apps/player/PlayerOptions.h"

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
    void ApplySettings(engine::World& world) const;
    void StartGameDirectly(const engine::World& world) const;
    bool ShouldStop(const engine::World& world, double startedAt) const;

    PlayerOptions m_options;
    std::shared_ptr<engine::LogSink> m_fileLog;
};

}  // namespace keel::player
