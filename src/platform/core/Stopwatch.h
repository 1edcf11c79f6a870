#pragma once

#include <cstdint>

namespace engine {

// Measures an interval between two readings of a clock in seconds (engine::Clock::Now()) and
// reports it in whole milliseconds. Starts stopped, at zero. The caller passes the readings, so the
// stopwatch runs on whichever clock the world runs on: real time in the player, driven time in
// tests. A plain value.
class Stopwatch {
public:
    // Back to zero, running from `now`.
    void Restart(double now);
    // Stops at `now`; stopping a stopped stopwatch keeps its reading.
    void Stop(double now);
    bool IsRunning() const { return m_Running; }
    // Whole milliseconds measured so far: up to `now` while running, the stopped reading otherwise.
    int64_t ElapsedMilliseconds(double now) const;

private:
    double m_StartedAt = 0.0;
    double m_StoppedElapsed = 0.0;
    bool m_Running = false;
};

}  // namespace engine
