#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace KSN {

// The platform side's local stand-in wherever the platform SDK is absent (every platform but
// Android): fixed answers, so the game runs in the editor and on desktop builds.
class LWindowsClass {
public:
    // What "DiskSize" reports: 500 MiB.
    static constexpr int64_t DiskSizeBytes = 500LL * 1024 * 1024;

    // "DiskSize": DiskSizeBytes as decimal text, whatever `strData`; any other method: no answer.
    static std::optional<std::string> CallPlatform(const std::string& methodName, const std::string& strData);
};

}  // namespace KSN
