#pragma once

#include <string>

namespace KSN {

// The outgoing half of the platform bridge: calls a named static method of the platform SDK's
// Android-side class with one text and returns its answer. Main thread only; needs a live
// engine::World (the running platform decides where the call goes).
class CallPlatform {
public:
    static constexpr const char* BridgeClassName = "com.tollvarin.PlatformBridge";

    // On Android: a new instance of BridgeClassName at every call, then its static method
    // `methodName` with `strData`. Elsewhere: LWindowsClass::CallPlatform. Never fails towards the
    // caller: a missing class or method, an exception on the platform side and a missing answer
    // all give the empty string, and nothing is logged (arguments and answers may carry account
    // data). The method name is passed through unchanged.
    static std::string callFunc(const std::string& methodName, const std::string& strData);

private:
    static std::string CallAndroid(const std::string& methodName, const std::string& strData);
};

}  // namespace KSN
