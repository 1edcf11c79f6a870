/*
 * Watches mouse presses for a sequence of screen quadrants and, once it is complete, registers a
 * sink that collects log lines. Update feeds each press through QuadrantOf to Tap, which calls
 * Unlock after the last match. The sink is shared with the log until OnDestroy removes it.
 */
#include "platform/ui/LogViewer.h"

#include <deque>
#include <mutex>

#include "platform/core/Log.h"
#include "platform/host/Input.h"
#include "platform/host/Screen.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/World.h"

KEEL_COMPONENT(engine::LogViewer);

namespace engine {

// Keeps the newest lines only; any thread may log while the viewer reads.
class LogViewerSink final : public LogSink {
public:
    void Write(LogType, std::string_view line) override {
        const std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
        if (m_lines.size() > LogViewer::kMaxLines) {
            m_lines.pop_front();
        }
    }
    // Returns a copy made under the lock, so the caller can read it while other threads go on
    // writing.
    std::vector<std::string> Lines() const {
        const std::lock_guard lock(m_mutex);
        return {m_lines.begin(), m_lines.end()};
    }

private:
    mutable std::mutex m_mutex;
    std::deque<std::string> m_lines;
};

LogViewer::~LogViewer() = default;

int LogViewer::QuadrantOf(float x, float y, int screenWidth, int screenHeight) {
    // Screen positions start at the bottom left.
    const bool right = x >= static_cast<float>(screenWidth) / 2.0f;
    // A point on a middle line counts as right or top: on an 800 by 600 screen, (400, 300) gives
    // 2.
    const bool top = y >= static_cast<float>(screenHeight) / 2.0f;
    if (top) {
        return right ? 2 : 1;
    }
    return right ? 4 : 3;
}

std::vector<std::string> LogViewer::Lines() const {
    return m_lines ? m_lines->Lines() : std::vector<std::string>{};
}

void LogViewer::Update() {
    if (m_unlocked || m_sequence.empty()) {
        return;
    }
    const Input& input = GetWorld().GetInput();
    if (input.GetMouseButtonDown(0)) {
        const Screen& screen = GetWorld().GetScreen();
        const ScreenPoint at = input.MousePosition();
        Tap(QuadrantOf(at.x, at.y, screen.Width(), screen.Height()));
    }
}

// Needs a non-empty sequence, which Update checks. With the sequence 1, 2, 3, the taps 1, 2, 1
// reset m_matched to 0 and then raise it to 1, because the last tap is compared again with the
// first step.
void LogViewer::Tap(int quadrant) {
    if (quadrant != m_sequence[m_matched]) {
        m_matched = 0;
    }
    if (quadrant == m_sequence[m_matched]) {
        ++m_matched;
    }
    if (m_matched == m_sequence.size()) {
        Unlock();
    }
}

void LogViewer::Unlock() {
    m_unlocked = true;
    m_lines = std::make_shared<LogViewerSink>();
    Log::AddSink(m_lines);
}

void LogViewer::OnDestroy() {
    // There is no sink to remove when the viewer was never unlocked.
    if (m_lines) {
        Log::RemoveSink(m_lines);
    }
}

}  // namespace engine
