#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Component.h"

namespace engine {

class LogViewerSink;

// The in-game log viewer: hidden until the player taps the unlock sequence, a list of screen
// quadrants (1 top left, 2 top right, 3 bottom left, 4 bottom right). From then on it keeps the
// engine log's lines for display. A wrong tap starts the sequence over (counting the tap itself
// when it is a valid first step). Without a sequence it never unlocks.
class LogViewer final : public Component {
public:
    ~LogViewer() override;

    void SetUnlockSequence(std::vector<int> quadrants) { m_sequence = std::move(quadrants); m_matched = 0; }
    const std::vector<int>& UnlockSequence() const { return m_sequence; }
    bool IsUnlocked() const { return m_unlocked; }
    // The last kMaxLines log lines seen since unlocking, oldest first.
    std::vector<std::string> Lines() const;
    static constexpr size_t kMaxLines = 500;

    static int QuadrantOf(float x, float y, int screenWidth, int screenHeight);

protected:
    void Update() override;
    void OnDestroy() override;

private:
    void Tap(int quadrant);
    void Unlock();

    std::vector<int> m_sequence;
    size_t m_matched = 0;
    bool m_unlocked = false;
    std::shared_ptr<LogViewerSink> m_lines;
};

}  // namespace engine
