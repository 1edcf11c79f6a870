/*
 * Reports the seconds since its own construction, from a clock that never goes backwards.
 */
#include "platform/core/RealClock.h"

namespace engine {

RealClock::RealClock() : m_start(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
}

}  // namespace engine
