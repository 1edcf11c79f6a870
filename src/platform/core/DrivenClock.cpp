/*
 * Moves the manual clock forward; the negated comparison makes NaN throw too.
 */
#include "platform/core/DrivenClock.h"

#include <stdexcept>

namespace engine {

void DrivenClock::Advance(double seconds) {
    if (!(seconds >= 0.0)) {
        throw std::invalid_argument("DrivenClock: a frame cannot last a negative or undefined time");
    }
    m_now += seconds;
}

}  // namespace engine
