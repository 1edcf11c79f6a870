#include "services/CallPlatform.h"

#include "platform/host/Application.h"
#include "platform/scene/World.h"
#include "platform/sdk/AndroidObject.h"
#include "services/LWindowsClass.h"

namespace KSN {

std::string CallPlatform::callFunc(const std::string& methodName, const std::string& strData) {
    if (engine::World::Instance().GetApplication().Platform() == engine::RuntimePlatform::Android) {
        return CallAndroid(methodName, strData);
    }
    return LWindowsClass::CallPlatform(methodName, strData).value_or(std::string());
}

std::string CallPlatform::CallAndroid(const std::string& methodName, const std::string& strData) {
    try {
        const engine::AndroidObject bridge(BridgeClassName);
        return bridge.CallStatic(methodName, strData);
    } catch (...) {
        // The caller only learns that there is no answer; the platform side reports its own faults.
        return std::string();
    }
}

}  // namespace KSN
