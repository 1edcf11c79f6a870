#include "platform/core/Stopwatch.h"

#include <cmath>

namespace engine {

void Stopwatch::Restart(double now) {
    m_StartedAt = now;
    m_StoppedElapsed = 0.0;
    m_Running = true;
}

void Stopwatch::Stop(double now) {
    if (m_Running) {
        m_StoppedElapsed = now - m_StartedAt;
        m_Running = false;
    }
}

int64_t Stopwatch::ElapsedMilliseconds(double now) const {
    const double seconds = m_Running ? now - m_StartedAt : m_StoppedElapsed;
    // Rounded to whole microseconds first: clock readings in binary fractions would otherwise turn
    // 0.25 s made of frame steps into 249 ms.
    return std::llround(seconds * 1e6) / 1000;
}

}  // namespace engine
