#include "platform/scene/Time.h"

#include <stdexcept>

namespace engine {

void Time::SetFixedDeltaTime(double seconds) {
    if (!(seconds > 0.0)) {
        throw std::invalid_argument("Time: the fixed step must be longer than 0 seconds");
    }
    m_fixedDeltaTime = seconds;
}

void Time::BeginFrame(double unscaledDelta, double realNow) {
    m_unscaledDeltaTime = unscaledDelta;
    m_unscaledTime += unscaledDelta;
    m_deltaTime = unscaledDelta * m_timeScale;
    m_time += m_deltaTime;
    m_realtimeSinceStartup = realNow;
    ++m_frameCount;
}

bool Time::TakeFixedStep() {
    // A small tolerance keeps exact driven frames (five frames of 0.02 s) from losing a step to
    // floating-point rounding.
    constexpr double tolerance = 1e-9;
    if (m_fixedTime + m_fixedDeltaTime > m_time + tolerance) {
        return false;
    }
    m_fixedTime += m_fixedDeltaTime;
    return true;
}

}  // namespace engine
