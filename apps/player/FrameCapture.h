#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "apps/player/ContactSheet.h"
#include "apps/player/PlayerOptions.h"

namespace engine {
class World;
}

namespace keel::player {

// The frames a run is asked to keep: after each frame, when a capture time has come, the frame's
// pixels go to the capture folder as capture-SSSS.mmms.png (its time since the first frame), with
// an info line in the engine log naming the file, and, reduced, into the contact sheet that Finish
// writes. Several capture times passed within one frame give one capture. A world that has drawn
// nothing yet is captured as the black screen. Main thread only.
class FrameCapture {
public:
    explicit FrameCapture(const PlayerOptions& options);

    // `seconds` since the first frame, after the frame has been run.
    void AfterFrame(const engine::World& world, double seconds);
    // Writes the contact sheet when one was asked for; throws engine::Exception when no frame was
    // captured for it (the run stopped before the first capture time) or a file cannot be written.
    void Finish() const;

    // Whether any capture or a contact sheet was asked for.
    bool WantsFrames() const { return m_every.has_value() || !m_times.empty() || m_sheet.has_value(); }

    // The world's last frame, or the black screen when it has drawn nothing.
    static engine::Image FrameOf(const engine::World& world);

private:
    bool Due(double seconds) const;
    void Skip(double seconds);

    std::vector<double> m_times;
    std::optional<double> m_every;
    std::optional<std::filesystem::path> m_folder;
    std::optional<std::filesystem::path> m_sheet;
    size_t m_nextIndex = 0;
    double m_nextEvery = 0.0;
    std::vector<ContactSheet::Tile> m_tiles;
};

}  // namespace keel::player
