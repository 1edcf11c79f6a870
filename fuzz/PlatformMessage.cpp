// The platform bridge's messages: a text from the platform side delivered to the receiver the way
// the platform delivers it, and the same bytes sent back as the fields of an outgoing message. An
// account or payment value never reaches the log, and an outgoing message is always JSON.

#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzTarget.h"
#include "platform/scene/MessageDelivery.h"
#include "platform/scene/SceneObject.h"
#include "services/PlatformCallbackRecevier.h"
#include "services/PlatformPayMessage.h"

namespace {

using GameDll::PlatformCallbackRecevier;
using keel::fuzz::Require;

const std::string& ReceiverName() {
    static const std::string name = [] {
        keel::test::TestWorld& world = keel::fuzz::SharedWorld();
        const std::string objectName = PlatformCallbackRecevier::ObjectName(world->GetApplication());
        world->CreateObject(objectName).AddComponent<PlatformCallbackRecevier>();
        return objectName;
    }();
    return name;
}

bool IsSecretCommand(std::string_view data) {
    std::string command(data.substr(0, data.find('|')));
    for (char& c : command) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return command == "login" || command == "switchaccount" || command == "logout" || command == "buy" ||
           command == "pay";
}

void Receive(const std::string& data) {
    const std::string& receiver = ReceiverName();
    keel::test::TestWorld& world = keel::fuzz::SharedWorld();
    Require(engine::MessageDelivery::SendMessage(world.world(), receiver, "OnReceivePlatformMessage", data),
            "a platform message that reached no handler");
    const std::size_t bar = data.find('|');
    if (IsSecretCommand(data) && bar != std::string::npos && bar + 1 < data.size()) {
        const std::string clearLine = "[PlatformCallbackRecevier] Recv: " + data;
        for (const engine::CaptureLogSink::Entry& entry : world.log().Entries()) {
            Require(entry.line != clearLine, "an account or payment value in the log");
        }
    }
}

void Send(const std::string& data) {
    GameDll::PlatformPayMessage message;
    message.cmd = data;
    message.GameRoleName = data;
    message.ExtrasParams = data;
    const nlohmann::ordered_json sent =
        nlohmann::ordered_json::parse(GameDll::ToJsonText(message), nullptr, false);
    Require(sent.is_object() && sent.size() == 20, "an outgoing message that is not its record as JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(keel::fuzz::Text(data, size));
    Receive(text);
    Send(text);
    return 0;
}
