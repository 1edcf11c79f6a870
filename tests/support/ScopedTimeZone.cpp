#include "support/ScopedTimeZone.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace keel::test {

namespace {

std::optional<std::string> CurrentTimeZone() {
    const char* zone = std::getenv("TZ");
    return zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
}

}  // namespace

ScopedTimeZone::ScopedTimeZone(const std::string& zone) : m_Previous(CurrentTimeZone()) {
    if (!std::filesystem::exists(std::filesystem::path("/usr/share/zoneinfo") / zone)) {
        throw std::runtime_error("ScopedTimeZone: no zone \"" + zone + "\" in /usr/share/zoneinfo (tzdata)");
    }
    setenv("TZ", zone.c_str(), 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
    if (m_Previous) {
        setenv("TZ", m_Previous->c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

}  // namespace keel::test
