#include "services/LWindowsClass.h"

namespace KSN {

std::optional<std::string> LWindowsClass::CallPlatform(const std::string& methodName,
                                                       const std::string& /*strData*/) {
    if (methodName == "DiskSize") {
        return std::to_string(DiskSizeBytes);
    }
    return std::nullopt;
}

}  // namespace KSN
