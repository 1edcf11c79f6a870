#pragma once

#include <optional>
#include <string>

namespace keel::test {

// Makes `zone` (a name of the zone database, "UTC", "Asia/Shanghai") the process's time zone
// (TZ) for the object's lifetime and restores the previous setting after. The C library falls
// back to UTC for a zone it cannot find, which would hide every zone-dependent fault, so a name
// missing from /usr/share/zoneinfo throws std::runtime_error.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_Previous;
};

}  // namespace keel::test
