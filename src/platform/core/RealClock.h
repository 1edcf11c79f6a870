#pragma once

#include <chrono>

#include "platform/core/Clock.h"

namespace engine {

// The monotonic wall clock of the machine.
class RealClock final : public Clock {
public:
    RealClock();
    double Now() const override;
    bool IsDriven() const override { return false; }

private:
    std::chrono::steady_clock::time_point m_start;
};

}  // namespace engine
