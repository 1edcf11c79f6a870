#pragma once

#include "platform/core/Clock.h"

namespace engine {

// A clock that moves only when told to: tests step frames with exact durations.
class DrivenClock final : public Clock {
public:
    double Now() const override { return m_now; }
    bool IsDriven() const override { return true; }
    // Negative steps are refused with std::invalid_argument.
    void Advance(double seconds);

private:
    double m_now = 0.0;
};

}  // namespace engine
