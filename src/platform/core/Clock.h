#pragma once

namespace engine {

// Source of real time for the frame loop. The player uses RealClock; tests use DrivenClock and
// step frames with exact durations.
class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock was made; never decreases.
    virtual double Now() const = 0;
    // True when frames are driven with explicit durations (World::Frame(seconds)).
    virtual bool IsDriven() const = 0;
};

}  // namespace engine
