#pragma once

#include <cstdint>

namespace engine {

// Frame time of a world: scaled game time, unscaled time, time scale, real time since start-up
// and the frame count. Advanced by the world at the start of every frame; main thread only.
class Time {
public:
    double time() const { return m_time; }
    double deltaTime() const { return m_deltaTime; }
    double unscaledTime() const { return m_unscaledTime; }
    double unscaledDeltaTime() const { return m_unscaledDeltaTime; }
    double realtimeSinceStartup() const { return m_realtimeSinceStartup; }
    double fixedDeltaTime() const { return m_fixedDeltaTime; }
    double fixedTime() const { return m_fixedTime; }
    int64_t frameCount() const { return m_frameCount; }
    double timeScale() const { return m_timeScale; }

    // Negative scales are clamped to 0.
    void SetTimeScale(double scale) { m_timeScale = scale < 0.0 ? 0.0 : scale; }
    void SetFixedDeltaTime(double seconds);

    // Starts a new frame that lasted `unscaledDelta` seconds; `realNow` is the clock's reading.
    void BeginFrame(double unscaledDelta, double realNow);
    // Number of fixed steps due in this frame; each call to TakeFixedStep consumes one.
    bool TakeFixedStep();

private:
    double m_time = 0.0;
    double m_deltaTime = 0.0;
    double m_unscaledTime = 0.0;
    double m_unscaledDeltaTime = 0.0;
    double m_realtimeSinceStartup = 0.0;
    double m_fixedDeltaTime = 0.02;
    double m_fixedTime = 0.0;
    int64_t m_frameCount = 0;
    double m_timeScale = 1.0;
};

}  // namespace engine
