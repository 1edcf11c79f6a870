/*
 * Picks the frames to keep during a run and writes them out. AfterFrame asks Due whether a capture
 * time has come, moves the schedule on with Skip, then writes the full picture at once and keeps
 * only a thumbnail for the sheet, which Finish composes at the end. The schedule is either a list
 * walked by m_nextIndex or an interval tracked by m_nextEvery; an interval takes precedence in
 * Due.
 */
#include "apps/player/FrameCapture.h"

#include <fmt/format.h>

#include <cmath>

#include "apps/player/PngFile.h"
#include "platform/core/Exception.h"
#include "platform/core/Log.h"
#include "platform/host/Screen.h"
#include "platform/scene/World.h"

namespace keel::player {

FrameCapture::FrameCapture(const PlayerOptions& options)
    : m_times(options.captureAt),
      m_every(options.captureEvery),
      m_folder(options.captureDir),
      m_sheet(options.contactSheet) {
    if (m_folder) {
        std::filesystem::create_directories(*m_folder);
    }
}

bool FrameCapture::Due(double seconds) const {
    if (m_every) {
        // m_nextEvery starts at 0, so with an interval the first frame is already due.
        return seconds >= m_nextEvery;
    }
    return m_nextIndex < m_times.size() && seconds >= m_times[m_nextIndex];
}

void FrameCapture::Skip(double seconds) {
    if (m_every) {
        // The next multiple of the interval strictly after this time, however many were passed:
        // with 0.5 at 1.2 s, floor(2.4) + 1 = 3 gives 1.5. Computing it from the multiple keeps
        // late frames from shifting the later times.
        m_nextEvery = (std::floor(seconds / *m_every) + 1.0) * *m_every;
    }
    while (m_nextIndex < m_times.size() && m_times[m_nextIndex] <= seconds) {
        ++m_nextIndex;
    }
}

void FrameCapture::AfterFrame(const engine::World& world, double seconds) {
    if (!Due(seconds)) {
        return;
    }
    Skip(seconds);
    const engine::Image frame = FrameOf(world);
    if (m_folder) {
        const std::string name = fmt::format("capture-{:08.3f}s.png", seconds);
        PngFile::Write(frame, *m_folder / name);
        // In the log's order among the game's lines, so a capture can be matched to what it shows.
        engine::Log::Info("[keel-player] captured " + name);
    }
    if (m_sheet) {
        m_tiles.push_back({seconds, ContactSheet::Thumbnail(frame)});
    }
}

void FrameCapture::Finish() const {
    if (!m_sheet) {
        return;
    }
    // An empty sheet is reported here with the flag's name, before Compose would refuse it in more
    // general words.
    if (m_tiles.empty()) {
        throw engine::Exception(fmt::format(
            "--contact-sheet {}: the run stopped before the first capture time", m_sheet->string()));
    }
    PngFile::Write(ContactSheet::Compose(m_tiles), *m_sheet);
}

engine::Image FrameCapture::FrameOf(const engine::World& world) {
    const engine::Image& framebuffer = world.Framebuffer();
    if (framebuffer.Width() > 0 && framebuffer.Height() > 0) {
        return framebuffer;
    }
    return engine::Image(world.GetScreen().Width(), world.GetScreen().Height(), {0, 0, 0, 255});
}

}  // namespace keel::player
