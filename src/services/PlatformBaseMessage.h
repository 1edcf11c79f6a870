#pragma once

#include <concepts>
#include <string>

#include <nlohmann/json.hpp>

#include "services/PlatformAPI.h"

namespace GameDll {

// The base of the command channel's messages: the command name alone. Sent as its JSON text
// (ToJsonText) through KSN::CallPlatform::callFunc("VeskoCallPlatform", ...).
struct PlatformBaseMessage {
    std::string cmd;

    // A message whose `cmd` is the command's name.
    static PlatformBaseMessage ForCommand(PlatformAPI command);
};

// {"cmd": ...}.
void to_json(nlohmann::ordered_json& json, const PlatformBaseMessage& message);

// The JSON text of a message record: one object whose members are named as the fields, the base
// records' fields first, each holding its text. Compact, UTF-8; bytes that are not UTF-8 become
// U+FFFD rather than failing the send.
template <class Message>
requires std::derived_from<Message, PlatformBaseMessage> std::string ToJsonText(const Message& message) {
    const nlohmann::ordered_json json = message;
    return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace GameDll
