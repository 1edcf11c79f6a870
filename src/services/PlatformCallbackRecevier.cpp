#include "services/PlatformCallbackRecevier.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "boot/BaseEvent.h"
#include "boot/UDebug.h"
#include "platform/core/Log.h"
#include "platform/host/Application.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/World.h"
#include "services/Sdk2CpTongJi.h"

KEEL_COMPONENT(GameDll::PlatformCallbackRecevier);
KEEL_MESSAGE(GameDll::PlatformCallbackRecevier, OnReceivePlatformMessage);

namespace GameDll {

namespace {

struct PlatformMessage {
    std::string command;
    std::string value;
};

PlatformMessage Parse(const std::string& data) {
    const size_t bar = data.find('|');
    if (bar == std::string::npos) {
        return {data, data};
    }
    std::string command = data.substr(0, bar);
    if (data.find('|', bar + 1) != std::string::npos) {
        return {std::move(command), data};
    }
    return {std::move(command), data.substr(bar + 1)};
}

// Account notifications carry login tokens and account ids, payment notifications order data:
// neither may reach a log file in the clear. Matched in any letter case, so a platform side that
// writes "Login" does not leak either.
bool CarriesSecrets(std::string_view command) {
    constexpr std::array<std::string_view, 5> kSecretCommands = {"login", "switchAccount", "logout", "buy",
                                                                 "pay"};
    return std::ranges::any_of(kSecretCommands, [command](std::string_view secret) {
        return std::ranges::equal(command, secret, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

std::string RecvLine(const std::string& data, const std::string& command) {
    const std::string prefix = "[PlatformCallbackRecevier] Recv: ";
    const bool hasValue = command.size() < data.size();
    if (!hasValue || !CarriesSecrets(command)) {
        return prefix + data;
    }
    const size_t hidden = data.size() - command.size() - 1;
    return prefix + command + "|<hidden " + std::to_string(hidden) + " bytes>";
}

}  // namespace

std::string PlatformCallbackRecevier::ObjectName(const engine::Application& application) {
    return application.SettingString(ObjectNameSetting, DefaultObjectName);
}

void PlatformCallbackRecevier::OnReceivePlatformMessage(const std::string& data) {
    const PlatformMessage message = Parse(data);
    engine::Log::Info(RecvLine(data, message.command));
    if (message.command == "logout" && m_IsVeskoCallSwitchLogin) {
        UDebug::Log("我们研发自己调用的switchAccount, 不需要会给逻辑那边");
        m_IsVeskoCallSwitchLogin = false;
    } else {
        BaseEvent::GetInstance().OnPlatformMessageReceived.Invoke(message.command, message.value);
    }
    Sdk2CpTongJi::OnSystemTongJi(message.command);
}

void PlatformCallbackRecevier::Awake() {
    const std::string expected = ObjectName(GetWorld().GetApplication());
    if (GetSceneObject().GetName() != expected) {
        engine::Log::Warning("[PlatformCallbackRecevier] the scene object '" + GetSceneObject().GetName() +
                             "' is not named '" + expected + "' (setting " + ObjectNameSetting +
                             "); platform messages will not reach it");
    }
}

void PlatformCallbackRecevier::OnEnable() {
    GetSceneObject().DontDestroyOnLoad();
}

void PlatformCallbackRecevier::Start() {
    GetSceneObject().DontDestroyOnLoad();
}

}  // namespace GameDll
